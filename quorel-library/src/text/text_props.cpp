// Setters and readers of the properties of `text`.
#include "quorel/text/text_props.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {

// Builds the setters and readers of the text properties from shared property lists, after checking
// at compile time that the main list agrees with the element's field table. A setter boxes its
// value and appends it to a Styles list under TextElem's record and a field id. A reader looks in
// a style chain for the same record and id, and falls back to a default when no level has set the
// property. Hidden properties take the same route, but their readers here name the stored type and
// any default or fold themselves.
static_assert(element_detail::field_table<TextElem>.size() == 34,
              "text has 32 properties, the body parameter and its text");
// Setters box a value as the listed Type, while style_get reads it as the type in the field table.
// These checks tie name, id and type together, so a property cannot be stored under one id or type
// and read under another.
#define QUOREL_TEXT_CHECK_ID(ident, name, id, Type, Result)                              \
    static_assert(element_field_id<TextElem>(name) == text_field::ident,                 \
                  "the field table and the property ids agree");                         \
    static_assert(std::is_same_v<element_field_type<TextElem, text_field::ident>, Type>, \
                  "the field table and the property types agree");
QUOREL_TEXT_PROPERTIES(QUOREL_TEXT_CHECK_ID)
#undef QUOREL_TEXT_CHECK_ID
static_assert(element_field_id<TextElem>("text") == text_field::text);

namespace {

// The box erases the type, so a reader has to ask for this same T. Only the address of the element
// record is stored, which means the record must outlive the styles.
template <class T>
void push_text_property(Styles& styles, FieldId field, T value, NodeSpan span) {
    StyleProperty property;
    property.element = &TextElem::record();
    property.field = field;
    property.value = StyleValueBox::make<T, FieldOps<T>>(std::move(value));
    property.span = span;
    styles.entries.push_back(StyleEntry(std::move(property)));
}

// Kept in a static because text_fill_in returns a reference; a local default would be gone by the
// time the caller read it.
const Paint& default_fill() {
    static const Paint fill = Color::luma(0.0f);
    return fill;
}

const TextStroke& default_stroke() {
    static const TextStroke stroke;
    return stroke;
}

template <class T, class Fold>
T fold_hidden(const StyleChain& chain, FieldId field, T fallback, Fold fold) {
    return style_get_folded<T>(chain, TextElem::record(), field, std::move(fallback), fold);
}

}  // namespace

#define QUOREL_TEXT_SETTER(ident, name, id, Type, Result)                     \
    void push_style_text_##ident(Styles& styles, Type value, NodeSpan span) { \
        push_text_property<Type>(styles, id, std::move(value), span);         \
    }
QUOREL_TEXT_PROPERTIES(QUOREL_TEXT_SETTER)
#undef QUOREL_TEXT_SETTER

#define QUOREL_TEXT_HIDDEN_SETTER(ident, id, Type, Result)                    \
    void push_style_text_##ident(Styles& styles, Type value, NodeSpan span) { \
        push_text_property<Type>(styles, id, std::move(value), span);         \
    }
QUOREL_TEXT_HIDDEN_PROPERTIES(QUOREL_TEXT_HIDDEN_SETTER)
#undef QUOREL_TEXT_HIDDEN_SETTER

// Shared values are read in place, never copied.
const FontList& text_font_in(const StyleChain& chain) {
    // The reference leads either into the chain's styles or to the static default, so a caller
    // must not hold it longer than those styles live.
    return style_get_ref<FontList>(chain, TextElem::record(), text_field::font,
                                   default_text_font());
}
const Paint& text_fill_in(const StyleChain& chain) {
    return style_get_ref<Paint>(chain, TextElem::record(), text_field::fill, default_fill());
}
const TextStroke& text_stroke_in(const StyleChain& chain) {
    return style_get_ref<TextStroke>(chain, TextElem::record(), text_field::stroke,
                                     default_stroke());
}

// The fold of the size ends with the default (absolute), so the em part is
// gone: a + e × 11pt.
AbsoluteLength text_size_in(const StyleChain& chain) {
    // A 2em text inside a 1.5em text, with nothing else set, gives 2 × 1.5 × 11pt = 33pt.
    return style_get<TextElem, text_field::size>(chain).abs;
}

// The rest: the innermost value (or for costs and features every level
// folded), else the default of the field table.
#define QUOREL_TEXT_READER(ident)                                                     \
    decltype(text_##ident##_in(std::declval<const StyleChain&>())) text_##ident##_in( \
        const StyleChain& chain) {                                                    \
        return style_get<TextElem, text_field::ident>(chain);                         \
    }
// The return type is taken from the reader's earlier declaration, so a name without one does not
// compile. Font, fill, stroke and size are absent from this list because they have their own
// readers above.
QUOREL_TEXT_READER(fallback)
QUOREL_TEXT_READER(style)
QUOREL_TEXT_READER(weight)
QUOREL_TEXT_READER(stretch)
QUOREL_TEXT_READER(tracking)
QUOREL_TEXT_READER(spacing)
QUOREL_TEXT_READER(cjk_latin_spacing)
QUOREL_TEXT_READER(baseline)
QUOREL_TEXT_READER(overhang)
QUOREL_TEXT_READER(top_edge)
QUOREL_TEXT_READER(bottom_edge)
QUOREL_TEXT_READER(lang)
QUOREL_TEXT_READER(region)
QUOREL_TEXT_READER(script)
QUOREL_TEXT_READER(dir)
QUOREL_TEXT_READER(hyphenate)
QUOREL_TEXT_READER(costs)
QUOREL_TEXT_READER(kerning)
QUOREL_TEXT_READER(alternates)
QUOREL_TEXT_READER(stylistic_set)
QUOREL_TEXT_READER(ligatures)
QUOREL_TEXT_READER(discretionary_ligatures)
QUOREL_TEXT_READER(historical_ligatures)
QUOREL_TEXT_READER(number_type)
QUOREL_TEXT_READER(number_width)
QUOREL_TEXT_READER(slashed_zero)
QUOREL_TEXT_READER(fractions)
QUOREL_TEXT_READER(features)
#undef QUOREL_TEXT_READER

Locale styles_lang_region(const StyleChain& chain) {
    // The two are looked up separately and may come from different levels: `lang: "de"` set inside
    // a scope with region "GB" gives German with GB.
    return Locale{text_lang_in(chain), text_region_in(chain)};
}

// --- Hidden properties ------------------------------------------------------------

uint64_t text_span_offset_in(const StyleChain& chain) {
    return style_get_typed<uint64_t>(chain, TextElem::record(), text_field::span_offset, 0);
}

// Nested deltas add up instead of replacing each other: 300 inside 300 reads as 600.
int64_t text_weight_delta_in(const StyleChain& chain) {
    return fold_hidden(chain, text_field::weight_delta, WeightDelta{},
                       &StyleFold<WeightDelta>::fold)
        .delta;
}

bool text_emph_in(const StyleChain& chain) {
    return fold_hidden(chain, text_field::emph, ItalicToggle{}, &StyleFold<ItalicToggle>::fold).on;
}

DecorationList text_decorations_in(const StyleChain& chain) {
    // An empty list is a neutral start, since the fold returns the other side unchanged when one
    // side is empty.
    return fold_hidden(chain, text_field::decorations, DecorationList{},
                       &StyleFold<DecorationList>::fold);
}

std::optional<LetterCase> text_letter_case_in(const StyleChain& chain) {
    return style_find_typed<LetterCase>(chain, TextElem::record(), text_field::letter_case);
}

// Empty means that no level has set it, which a caller can tell apart from an explicit false. The
// span offset above makes no such distinction: unset and 0 read alike.
std::optional<bool> text_smallcaps_in(const StyleChain& chain) {
    return style_find_typed<bool>(chain, TextElem::record(), text_field::smallcaps);
}

std::optional<ShiftSettings> text_shift_in(const StyleChain& chain) {
    return style_find_typed<ShiftSettings>(chain, TextElem::record(), text_field::shift);
}

}  // namespace quorel
