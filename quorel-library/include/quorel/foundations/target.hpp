#pragma once
// The output target of a compilation, held in style chains as the one field
// of the internal `target` element, and the `target` function that reads it.
#include <cstdint>
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/pass_context.hpp"

namespace quorel {

// As a language value "paged" or "html".
enum class Target : uint8_t { Paged = 0, Html = 1 };

struct TargetElem {
    static constexpr ElementInfo info{
        "target", "Target",
        "This element exists solely to host the `target` style chain field.\n"
        "It is never constructed and not visible to users.",
        "TargetElem"};
    Settable<Target> target;
    static constexpr auto fields();
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

// The target in force where the context was captured; paged when no entry
// sets it. Without styles: "can only be used when context is known".
HintedMessageResult<Target> target_of_context(const Context& context);
// The target of a chain; paged when no entry sets it.
Target target_of_chain(const StyleChain& styles);
// One style property setting the target, as a compilation puts it in front
// of the library's styles.
Styles target_styles(Target target);

// `target()`: contextual, no parameters. Bound only in libraries built with
// the HTML feature.
const NativeFuncRecord& target_function_record();

}  // namespace quorel
