/*
 * Answers what is known at a point of the document, its location and its styles, or fails with a
 * hinted error, and shows context elements by calling their function. Each question can be put to
 * a plain Context or to a tracked one, which also records a hash of the answer. TrackTraits
 * computes that hash again for a given question, so both routes must hash alike for a recorded
 * answer to match. Showing an element supplies both its location and the styles, so the questions
 * succeed inside its function.
 */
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

// The first text states the failure, the two after it say how to avoid it.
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

// Either part is enough: a context with styles but no location passes here and still fails
// context_location.
HintedMessageResult<void> context_introspect(const Context& context) {
    if (context.location || context.styles) return {};
    return std::unexpected(context_error());
}

namespace {

// The leading 1 marks an error where a successful answer starts with 0, so the two cannot be
// confused. Errors are hashed by their texts, so changing a text changes the hash.
void hash_hinted(Hasher128& hasher, const HintedMessage& message) {
    hasher.write_u8(1);
    hasher.write_length_prefix(message.size());
    for (const SharedString& text : message) hasher.write_str(text.view());
}

// Every link, innermost first, by its entries' cached hashes.
void hash_chain(Hasher128& hasher, const StyleChain& chain) {
    // Writing each link's length makes the hash depend on how the entries are split into links,
    // not only on their order; an empty link still adds its 0.
    for (const StyleChain* link = &chain; link; link = link->tail) {
        hasher.write_length_prefix(link->len);
        for (std::size_t i = 0; i < link->len; ++i) hasher.write_hash(link->entries[i].hash());
    }
}

// The callback writes the value after the 0 byte, which lets one template serve locations and
// style chains.
template <class T>
Hash128 answer_hash(const HintedMessageResult<T>& result, void (*value)(Hasher128&, const T&)) {
    Hasher128 hasher;
    if (result) {
        hasher.write_u8(0);
        value(hasher, *result);
    } else {
        hash_hinted(hasher, result.error());
    }
    return hasher.finish128();
}
// Success carries no value here, so the 0 byte is the whole input.
Hash128 answer_hash(const HintedMessageResult<void>& result) {
    Hasher128 hasher;
    if (result)
        hasher.write_u8(0);
    else
        hash_hinted(hasher, result.error());
    return hasher.finish128();
}
void hash_location(Hasher128& hasher, const Location& location) {
    hasher.write_hash(location);
}

}  // namespace

void hash(Hasher128& hasher, const ContextCall& call) {
    hasher.write_u8(static_cast<uint8_t>(call));
}

// The introspect case leaves the switch for the final return, so the function returns a hash on
// every path.
Hash128 TrackTraits<Context>::answer(const Context& context, const ContextCall& call) {
    switch (call) {
        case ContextCall::location:
            return answer_hash(context_location(context), &hash_location);
        case ContextCall::styles:
            return answer_hash(context_styles(context), &hash_chain);
        case ContextCall::introspect:
            break;
    }
    return answer_hash(context_introspect(context));
}

// The answer is recorded even when it is an error, since a result built on the missing location
// depends on that too. The plain overload gives the answer, so tracked and untracked callers see
// the same.
HintedMessageResult<Location> context_location(const Tracked<Context>& context) {
    auto result = context_location(context.get());
    context.record(ContextCall::location, answer_hash(result, &hash_location));
    return result;
}

HintedMessageResult<StyleChain> context_styles(const Tracked<Context>& context) {
    auto result = context_styles(context.get());
    context.record(ContextCall::styles, answer_hash(result, &hash_chain));
    return result;
}

HintedMessageResult<void> context_introspect(const Tracked<Context>& context) {
    auto result = context_introspect(context.get());
    context.record(ContextCall::introspect, answer_hash(result));
    return result;
}

// The span is copied out first because `func` is moved into the element.
Content make_context_content(Function func) {
    NodeSpan span = func.span;
    return make_content(ContextElem{ContextFunc{std::move(func)}}).spanned(span);
}

DiagResult<Content> show_context(const Content& content, PassContext& engine,
                                 const StyleChain& styles) {
    // A wrong kind of content or a missing location is a broken internal rule and not a user's
    // mistake, so both raise internal errors instead of diagnostics.
    const ContextElem* element = content_as<ContextElem>(content);
    if (!element) throw_internal_error("show_context: not a context element");
    // Realization locates every locatable element before its show rule runs.
    auto location = content_location(content);
    if (!location) throw_internal_error("show_context: the context element has no location");
    Context context{location, styles};
    const Function& func = element->body.func;
    // The function is called without arguments; what it needs reaches it through `context`. Its
    // failure is passed on unchanged, and only a returned value is turned into content.
    Value value = QTRY(call_function(func, engine, context, Arguments::from_items(func.span, {})));
    return display_value(std::move(value));
}

}  // namespace quorel
