#pragma once
// What a function may ask of its call context, and the `context` element that
// a context expression yields: its body runs when realization shows it, with
// the element's location and the styles in force.
#include <string>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/utils/tracked.hpp"

namespace quorel {

// "can only be used when context is known" with its two hints, in order.
HintedMessage context_error();

// The location, the styles, or either: the context error when unknown.
HintedMessageResult<Location> context_location(const Context& context);
HintedMessageResult<StyleChain> context_styles(const Context& context);
HintedMessageResult<void> context_introspect(const Context& context);

// The same queries through a tracked context: each asked question is
// recorded with the hash of its answer (the value, or the error with its
// hints), so that a memoised caller depends only on what it asked.
enum class ContextCall : uint8_t { location = 0, styles = 1, introspect = 2 };
void hash(Hasher128& hasher, const ContextCall& call);
template <>
struct TrackTraits<Context> {
    using Call = ContextCall;
    static Hash128 answer(const Context& context, const ContextCall& call);
};
HintedMessageResult<Location> context_location(const Tracked<Context>& context);
HintedMessageResult<StyleChain> context_styles(const Tracked<Context>& context);
HintedMessageResult<void> context_introspect(const Tracked<Context>& context);

// The body of a context expression, a closure over it.
struct ContextFunc {
    Function func;
};

// Made only by context expressions; located by realization like any
// locatable element.
struct ContextElem {
    static constexpr ElementInfo info{"context", "Context", "Executes a `context` block.",
                                      "ContextElem"};
    static constexpr bool internal = true;
    ContextFunc body;
    static constexpr auto fields() {
        return std::tuple{internal_field<&ContextElem::body>("func")};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// A context element around `func`, with the span of `func`.
Content make_context_content(Function func);

// The native show rule of `context`: calls the body with the element's
// location and `styles`, and shows what it returns.
DiagResult<Content> show_context(const Content& content, PassContext& engine,
                                 const StyleChain& styles);

}  // namespace quorel
