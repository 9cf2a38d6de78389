// The `quote` element: its record, attribution cast, nesting count and
// built-in show-set styles.
#include "quorel/model/quote.hpp"

#include "quorel/model/cite.hpp"

#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/container_field_types.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/smartquote.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {

// User values come in through cast_quote_attribution, while hash and eq both build on into, so a
// change to the mapping in into also changes which attributions count as equal.
template <>
struct FieldOps<std::optional<QuoteAttribution>> {
    using V = std::optional<QuoteAttribution>;
    // Flattens the optional and the variant into one value: empty becomes none, and a label or
    // content stands as itself without a wrapper.
    static Value into(const V& v) {
        if (!v) return Value(NoneValue{});
        if (const Label* label = std::get_if<Label>(&*v)) return Value(*label);
        return Value(std::get<Content>(*v));
    }
    static HintedMessageResult<V> cast(const Value& v) { return cast_quote_attribution(v); }
    // Keeps just the first string of a hinted error, the message itself; the hints after it are
    // dropped because a MessageResult has room for one string.
    static MessageResult<V> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return std::move(*result);
    }
    static std::span<const NativeTypeId> accepts() {
        // cast also takes strings and symbols, turning them into content, so it accepts more than
        // this list names.
        static constexpr NativeTypeId ids[] = {NativeTypeId::content, NativeTypeId::label,
                                               NativeTypeId::none};
        return ids;
    }
    // None 0, content 1, label 2.
    static void hash(Hasher128& h, const V& v) {
        h.write_u8(v ? uint8_t(1 + v->index()) : 0);
        if (v) hash_value(into(v), h);
    }
    // Compares 128-bit digests instead of the contents themselves, so eq cannot disagree with
    // hash.
    static bool eq(const V& a, const V& b) {
        Hasher128 x, y;
        hash(x, a);
        hash(y, b);
        return x.finish128() == y.finish128();
    }
    static void debug(std::string& out, const V& v) {
        if (!v) {
            out += "None";
            return;
        }
        if (const Content* content = std::get_if<Content>(&*v)) {
            out += "Some(Content(";
            debug_content(*content, out);
            out += "))";
            return;
        }
        out += "Some(Label(" + repr_value(into(v)).str() + "))";
    }
};

QUOREL_DEFINE_ELEMENT(QuoteElem)

namespace {

struct NestingLevelOps {
    static void hash(Hasher128& h, uint64_t v) { h.write_u64(v); }
    static void debug(std::string& out, uint64_t v) { out += std::to_string(v); }
};

constexpr ShowSetCapability quote_show_set_capability{&quote_show_set};

}  // namespace

const void* QuoteElem::capability(CapabilityId id) {
    if (id == capability::show_set) return &quote_show_set_capability;
    return locatable_tagged_capability(id);
}

// Appends an entry and leaves earlier ones alone. The level is a step to add, not a total:
// quote_nesting_level sums the entries when it reads them.
void push_quote_nesting_level(Styles& styles, uint64_t levels) {
    StyleProperty property;
    property.element = &QuoteElem::record();
    property.field = quote_nesting_level_field;
    property.value = StyleValueBox::make<uint64_t, NestingLevelOps>(levels);
    styles.entries.push_back(StyleEntry(std::move(property)));
}

// Walks the whole style chain and adds up each pushed level, where an ordinary field would take
// one value. Three enclosing quotes that pushed 1 each give 3, and no entry gives 0.
uint64_t quote_nesting_level(const StyleChain& styles) {
    uint64_t sum = 0;
    StyleCursor cursor = style_cursor(styles);
    while (const StyleProperty* p =
               find_style_property_from(cursor, &QuoteElem::record(), quote_nesting_level_field)) {
        const uint64_t level = style_property_value<uint64_t>(*p);
        // The builtin stores the wrapped sum on overflow, so it is replaced by the maximum, and
        // further additions stay there.
        if (__builtin_add_overflow(sum, level, &sum)) sum = UINT64_MAX;
    }
    return sum;
}

HintedMessageResult<std::optional<QuoteAttribution>> cast_quote_attribution(Value value) {
    using V = std::optional<QuoteAttribution>;
    if (value.is<NoneValue>()) return V();
    if (const Label* label = value.get_if<Label>()) return V(QuoteAttribution(*label));
    if (value.is<Content>() || value.is<SharedString>() || value.is<Symbol>()) {
        // Strings and symbols end up as content too. A label was taken above and stays a label,
        // which quote_attribution later uses as a citation key.
        MessageResult<Content> content = content_from_value(value);
        if (!content) return std::unexpected(hinted_message_from_text(content.error()));
        return V(QuoteAttribution(std::move(*content)));
    }
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::content, NativeTypeId::label, NativeTypeId::none}), value));
}

Styles quote_show_set(const Content& content, const StyleChain& styles) {
    Styles out;
    const QuoteElem& quote = *content_as<QuoteElem>(content);
    // An inline quote gets no styles; the padding and block spacing below are for block quotes
    // alone.
    if (!resolved_field<QuoteElem, element_field_id<QuoteElem>("block")>(quote, styles)) return out;
    auto ems = [](double n) { return Relative::from_length(Length::ems(n)); };
    push_style<PadElem, element_field_id<PadElem>("left")>(out, ems(1.0));
    push_style<PadElem, element_field_id<PadElem>("right")>(out, ems(1.0));
    push_style<BlockElem, element_field_id<BlockElem>("above")>(
        out, Smart<Spacing>::of(Spacing::rel(ems(2.4))));
    push_style<BlockElem, element_field_id<BlockElem>("below")>(
        out, Smart<Spacing>::of(Spacing::rel(ems(1.8))));
    return out;
}

QuoteSettings quote_settings(const QuoteElem& quote, const StyleChain& styles) {
    using E = QuoteElem;
    return QuoteSettings{resolved_field<E, element_field_id<E>("block")>(quote, styles),
                         resolved_field<E, element_field_id<E>("quotes")>(quote, styles),
                         resolved_field<E, element_field_id<E>("attribution")>(quote, styles)};
}

Content quote_with_marks(const StyleChain& styles, Content body) {
    const QuoteMarks marks = smart_quotes_from_styles(styles);
    // The parity is read before this quote adds its own level: depth 0 gives double marks, depth 1
    // single, depth 2 double again.
    const bool single = quote_nesting_level(styles) % 2 == 1;
    Content open = text_content_from_string(single ? marks.single_open : marks.double_open);
    Content close = text_content_from_string(single ? marks.single_close : marks.double_close);
    Content quoted = sequence_from_items({std::move(open), std::move(body), std::move(close)});
    // Adding 1 around the quoted sequence is what makes a quote inside body see a greater depth
    // and switch marks.
    Styles deeper;
    push_quote_nesting_level(deeper, 1);
    return content_with_styles(std::move(quoted), std::move(deeper));
}

DiagResult<Content> quote_attribution(const QuoteAttribution& attribution, NodeSpan span) {
    Content who;
    if (const Content* content = std::get_if<Content>(&attribution)) {
        who = *content;
    } else {
        CiteElem cite;
        cite.key = std::get<Label>(attribution);
        who = make_content(std::move(cite));
        // A citation made here has no source of its own, so it takes the caller's span; given
        // content is passed on with the span it has.
        who.set_span(span);
    }
    return sequence_from_items(
        {text_content_from_string(SharedString("\u2014")), space_shared(), std::move(who)});
}

}  // namespace quorel
