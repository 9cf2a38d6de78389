#include "quorel/foundations/context.hpp"

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {

// The element hashes, copies and shows its body function and nothing else.
template <>
struct FieldOps<ContextFunc> {
    static void hash(Hasher128& h, const ContextFunc& v) { hash_function_value(v.func, h); }
    static void debug(std::string& out, const ContextFunc& v) { out += debug_function(v.func); }
};

QUOREL_DEFINE_ELEMENT(ContextElem)

const void* ContextElem::capability(CapabilityId id) {
    if (id == capability::locatable) return &marker_capability;
    return nullptr;
}

HintedMessage context_error() {
    HintedMessage message;
    message.push_back(SharedString("can only be used when context is known"));
    message.push_back(SharedString("try wrapping this in a `context` expression"));
    message.push_back(SharedString(
        "the `context` expression should wrap everything that depends on this function"));
    return message;
}

HintedMessageResult<Location> context_location(const Context& context) {
    if (context.location) return *context.location;
    return std::unexpected(context_error());
}

HintedMessageResult<StyleChain> context_styles(const Context& context) {
    if (context.styles) return *context.styles;
    return std::unexpected(context_error());
}

HintedMessageResult<void> context_introspect(const Context& context) {
    if (context.location || context.styles) return {};
    return std::unexpected(context_error());
}

Content make_context_content(Function func) {
    NodeSpan span = func.span;
    return make_content(ContextElem{ContextFunc{std::move(func)}}).spanned(span);
}

DiagResult<Content> show_context(const Content& content, PassContext& engine,
                                 const StyleChain& styles) {
    const ContextElem* element = content_as<ContextElem>(content);
    if (!element) throw_internal_error("show_context: not a context element");
    // Realization locates every locatable element before its show rule runs.
    auto location = content_location(content);
    if (!location) throw_internal_error("show_context: the context element has no location");
    Context context{location, styles};
    const Function& func = element->body.func;
    Value value = QTRY(call_function(func, engine, context, Arguments::from_items(func.span, {})));
    return display_value(std::move(value));
}

}  // namespace quorel
