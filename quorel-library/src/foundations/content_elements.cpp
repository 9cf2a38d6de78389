// The generic elements, the shared singletons, and the operations that
// build sequences, attach styles and walk content.
#include "quorel/foundations/content_elements.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/stack_growth.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(SequenceElem)
QUOREL_DEFINE_ELEMENT(StyledElem)
QUOREL_DEFINE_ELEMENT(SpaceElem)
QUOREL_DEFINE_ELEMENT(LinebreakElem)
QUOREL_DEFINE_ELEMENT(ParbreakElem)
QUOREL_DEFINE_ELEMENT(AlignPointElem)

// Math content: outside an equation it is wrapped in one.
const void* AlignPointElem::capability(CapabilityId id) {
    // The marker only signals support by being non-null.
    return id == capability::math_layout ? &marker_capability : nullptr;
}

namespace {

// Shared instances live as long as the process and count no references.
template <class E>
Content shared_instance() {
    // Each element type gets its own static, built on the first call. The fresh element has one
    // reference, as uncounted() requires, and the copies returned afterwards leave the count
    // untouched.
    static NoDestructor<Content> instance(make_content(E{}).uncounted());
    return *instance;
}

void space_plain_text(const Content&, std::string& out) {
    out += ' ';
}
constexpr PlainTextCapability space_text{&space_plain_text};

}  // namespace

std::string SequenceElem::repr(const Content& content, const ReprHooks& hooks) {
    const auto& children = content_as<SequenceElem>(content)->children;
    // An empty sequence prints as empty content; otherwise each child goes through repr_content(),
    // so the depth limit applies to it too.
    if (children.empty()) return "[]";
    std::vector<std::string> items;
    items.reserve(children.size());
    for (const Content& child : children) items.push_back(repr_content(child, hooks));
    return "sequence" + hooks.list(items, false);
}

void SequenceElem::debug(const Content& content, std::string& out) {
    out += "Sequence ";
    FieldOps<SharedVector<Content>>::debug(out, content_as<SequenceElem>(content)->children);
}

// Only the children count: two elements with equal children are equal even if their styles differ.
bool StyledElem::eq(const Content& a, const Content& b) {
    return content_eq(content_as<StyledElem>(a)->child, content_as<StyledElem>(b)->child);
}

std::string StyledElem::repr(const Content& content, const ReprHooks& hooks) {
    // The styles are shown just as "..", so the text does not tell differently styled copies
    // apart.
    return "styled(child: " + repr_content(content_as<StyledElem>(content)->child, hooks) + ", ..)";
}

void StyledElem::debug(const Content& content, std::string& out) {
    const StyledElem& styled = *content_as<StyledElem>(content);
    // Each style entry gets its own line starting with '#', and the child follows after the last
    // one.
    for (const auto& entry : styled.styles.entries) {
        out += '#';
        debug_style_entry(entry, out);
        out += '\n';
    }
    debug_content(styled.child, out);
}

// The pointer's real type depends on the id. plain_text_walk() casts the answer for plain_text to
// PlainTextCapability, so that id must return exactly such an object.
const void* SpaceElem::capability(CapabilityId id) {
    if (id == capability::plain_text) return &space_text;
    if (id == capability::unlabellable) return &marker_capability;
    return nullptr;
}

std::string SpaceElem::repr(const Content&, const ReprHooks&) {
    return "[ ]";
}

const void* ParbreakElem::capability(CapabilityId id) {
    return id == capability::unlabellable ? &marker_capability : nullptr;
}

// Has to return the same shared instance on each call, because Content::is_empty() recognises it
// by address.
Content empty_content() {
    return shared_instance<SequenceElem>();
}
Content space_shared() {
    return shared_instance<SpaceElem>();
}
Content linebreak_shared() {
    return shared_instance<LinebreakElem>();
}
Content parbreak_shared() {
    return shared_instance<ParbreakElem>();
}
Content align_point_shared() {
    return shared_instance<AlignPointElem>();
}

// None becomes the shared empty content, existing content passes through as it is, and strings
// become text content. Any other type except a symbol yields an error.
MessageResult<Content> content_from_value(const Value& value) {
    if (value.is<NoneValue>()) return empty_content();
    if (const Content* content = value.get_if<Content>()) return *content;
    if (const SharedString* text = value.get_if<SharedString>())
        return text_content_from_string(*text);
    // A symbol stays a symbol element, so that math lays it out as a glyph
    // (`$stretch(->)$`); realization outside math turns it into text.
    if (const Symbol* symbol = value.get_if<Symbol>())
        return make_content(SymbolElem{SharedString(symbol_text(*symbol))});
    static constexpr NativeTypeId accepted[] = {NativeTypeId::content};
    return std::unexpected(field_cast_error(accepted, value));
}

// No pieces give the shared empty content and a single piece is returned without a wrapper. Nested
// sequences are kept as they are: three pieces, one of them a sequence of two, make three
// children.
Content sequence_from_items(std::vector<Content> pieces) {
    if (pieces.empty()) return empty_content();
    if (pieces.size() == 1) return std::move(pieces.front());
    auto children = SharedVector<Content>::with_capacity(pieces.size());
    for (Content& piece : pieces) children.push_back(std::move(piece));
    return make_content(SequenceElem{std::move(children)});
}

// Joins without nesting a sequence operand: [a, b] with [c, d] gives [a, b, c, d], and a with [b,
// c] gives [a, b, c]. Empty content is a sequence as well, so joining it with a gives a sequence
// of one child and not a itself.
Content content_concat(Content left, Content right) {
    bool left_seq = content_is<SequenceElem>(left);
    bool right_seq = content_is<SequenceElem>(right);
    if (left_seq) {
        auto& children = content_fields_mut<SequenceElem>(left).children;
        if (right_seq) {
            children.extend(content_as<SequenceElem>(right)->children.as_span());
        } else {
            children.push_back(std::move(right));
        }
        return left;
    }
    if (right_seq) {
        content_fields_mut<SequenceElem>(right).children.insert(0, std::move(left));
        return right;
    }
    // Neither side is a sequence here, so the result is a new sequence of exactly two children.
    std::vector<Content> pieces;
    pieces.push_back(std::move(left));
    pieces.push_back(std::move(right));
    return sequence_from_items(std::move(pieces));
}

Content content_with_styles(Content content, Styles styles) {
    // Without styles the content comes back unwrapped.
    if (styles.entries.empty()) return content;
    if (content_is<StyledElem>(content)) {
        // Merges into the existing wrapper to avoid nesting a second one. The new styles go in
        // front: new [x] over own [y, z] gives [x, y, z]. The order matters, so the incoming list
        // is extended and then put in place of the old one.
        auto& own = content_fields_mut<StyledElem>(content).styles;
        styles.entries.extend(own.entries.as_span());
        own = std::move(styles);
        return content;
    }
    return make_content(StyledElem{std::move(content), std::move(styles)});
}

namespace {

// Content nests as deep as a document makes it: each level makes sure of
// its stack first.
void walk_value_plain_text(const Value& value, std::string& out) {
    with_stack([&] {
        if (const Content* content = value.get_if<Content>()) {
            plain_text_walk(*content, out);
        } else if (const Array* array = value.get_if<Array>()) {
            // Arrays are searched to any depth. Values that are neither content nor an array add
            // no text, so a plain string in a field is skipped.
            for (const Value& item : array->items()) walk_value_plain_text(item, out);
        }
    });
}

std::optional<Content> walk_value_query_first(const Value& value, ContentMatcher matches,
                                              const void* selector) {
    // Returns at the first hit, so later array items are not visited.
    return with_stack([&]() -> std::optional<Content> {
        if (const Content* content = value.get_if<Content>())
            return content_query_first(*content, matches, selector);
        if (const Array* array = value.get_if<Array>()) {
            for (const Value& item : array->items())
                if (auto found = walk_value_query_first(item, matches, selector)) return found;
        }
        return std::nullopt;
    });
}

}  // namespace

// The element's own text comes first, then that of its fields in content_fields() order. Elements
// without the capability still have their fields walked.
void plain_text_walk(const Content& content, std::string& out) {
    if (auto* text = static_cast<const PlainTextCapability*>(
            content.element().capability(capability::plain_text)))
        text->plain_text(content, out);
    for (const auto& [name, value] : content_fields(content)) walk_value_plain_text(value, out);
}

std::string content_plain_text(const Content& content) {
    std::string out;
    plain_text_walk(content, out);
    return out;
}

std::optional<Content> content_query_first(const Content& content, ContentMatcher matches,
                                           const void* selector) {
    // The content itself is tested before its fields, so an outer match wins over one nested
    // inside it. The selector is handed on to the matcher unchanged.
    if (matches(content, selector)) return content;
    for (const auto& [name, value] : content_fields(content))
        if (auto found = walk_value_query_first(value, matches, selector)) return found;
    return std::nullopt;
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(LinebreakElem, "justify");
}  // namespace quorel
