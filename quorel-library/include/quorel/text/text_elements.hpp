/*
 * Describes running text, single symbols and smart quotes as plain structs, each paired with a
 * compile-time table of its fields. A table entry ties a user-visible name and help text to a
 * struct member or, for most properties of text, to a value that exists only in styles. Arguments
 * enter through `construct`, which yields content, or `set`, which yields styles. Settable values
 * are later read through the style chain, with the default from the table when nothing set them.
 * The static hooks take type-erased `Content`, so they find the concrete element at run time.
 */
#pragma once
// The text elements that markup and the display of values build: text,
// symbol, smart quotes and raw text.
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "quorel/foundations/element.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/text/smartquote.hpp"
#include "quorel/text/text_values.hpp"
#include "quorel/visualize/color.hpp"

namespace quorel {

// Plain text. The instance holds only its text; the 32 properties live only
// in styles (see text_props.hpp for their setters and readers).
struct TextElem {
    static constexpr ElementInfo info{
        "text", "Text", "Customizes the look and layout of text in a variety of ways.", "TextElem"};
    // The sole per-instance state. The same string under two different set rules is therefore
    // stored alike, and its font, size or fill is known only once a style chain is at hand.
    SharedString text;
    // Three kinds of entry meet here. `style_field` names a value type but no member, so a new
    // text property needs an entry and no struct change. `param` documents an argument that is
    // neither stored nor given a default. `field` binds a real member. The defaults are
    // captureless lambdas run on demand, which lets the table be constexpr although values such as
    // the font list are built at run time.
    static constexpr auto fields() {
        // Several defaults are auto and depend on another property when read. With `dir` left on
        // auto, `text_dir_or_lang_dir` takes the direction of the language in force, so setting
        // `lang` alone can also turn the text around; an explicit `dir` ends that link. The size
        // default of 11pt is likewise only a base: inside an equation whose script percentage is
        // 50, `math_font_size_in` gives 11pt × 0.5 = 5.5pt.
        return std::tuple{
            style_field<FontList>(
                "font",
                "A font family name or priority list of font family names; a family may be "
                "restricted to the code points it covers.",
                [] { return default_text_font(); }),
            style_field<bool>("fallback",
                              "Whether to allow last resort font fallback when the primary font "
                              "list contains no match.",
                              [] { return true; }),
            style_field<FontStyle>("style", "The desired font style.",
                                   [] { return FontStyle::Normal; }),
            style_field<FontWeight>("weight", "The desired thickness of the font's glyphs.",
                                    [] { return FontWeight{400}; }),
            style_field<FontStretch>("stretch", "The desired width of the glyphs.",
                                     [] { return FontStretch{1000}; }),
            style_field<TextSize>("size", "The size of the glyphs.",
                                  [] { return TextSize{Length::pt(11.0)}; }),
            style_field<Paint>("fill", "The glyph fill paint.",
                               [] { return Paint(Color::luma(0.0f)); }),
            style_field<TextStroke>("stroke", "How to stroke the text.",
                                    [] { return TextStroke{}; }),
            style_field<Length>("tracking",
                                "The amount of space that should be added between "
                                "characters.",
                                [] { return Length::zero(); }),
            style_field<TextSpacing>("spacing", "The amount of space between words.",
                                     [] { return TextSpacing{Relative::one()}; }),
            style_field<CjkLatinSpacing>("cjk-latin-spacing",
                                         "Whether to automatically insert spacing between CJK "
                                         "and Latin characters.",
                                         [] { return CjkLatinSpacing::Auto; }),
            style_field<Length>("baseline", "An amount to shift the text baseline by.",
                                [] { return Length::zero(); }),
            style_field<bool>("overhang",
                              "Whether certain glyphs can hang over into the margin in "
                              "justified text.",
                              [] { return true; }),
            style_field<TopEdge>("top-edge",
                                 "The top end of the conceptual frame around the text used for "
                                 "layout and positioning.",
                                 [] { return TopEdge{}; }),
            style_field<BottomEdge>("bottom-edge",
                                    "The bottom end of the conceptual frame around the text used "
                                    "for layout and positioning.",
                                    [] { return BottomEdge{}; }),
            style_field<Lang>("lang",
                              "An ISO 639-1/2/3 language code, which chooses hyphenation, "
                              "quotes, localized terms and the default direction.",
                              [] { return Lang{}; }),
            style_field<std::optional<Region>>("region", "An ISO 3166-1 alpha-2 region code.",
                                               [] { return std::optional<Region>(); }),
            style_field<Smart<WritingScript>>("script", "The OpenType writing script.",
                                              [] { return Smart<WritingScript>::automatic(); }),
            style_field<TextDir>("dir", "The dominant direction for text and inline objects.",
                                 [] { return TextDir::automatic(); }),
            style_field<Smart<bool>>("hyphenate",
                                     "Whether to hyphenate text to improve line "
                                     "breaking.",
                                     [] { return Smart<bool>::automatic(); }),
            style_field<Costs>("costs", "The costs of various layout decisions.",
                               [] { return Costs{}; }),
            style_field<bool>("kerning", "Whether to apply kerning.", [] { return true; }),
            style_field<bool>("alternates", "Whether to apply stylistic alternates.",
                              [] { return false; }),
            style_field<StylisticSets>("stylistic-set", "Which stylistic sets to apply.",
                                       [] { return StylisticSets{}; }),
            style_field<bool>("ligatures", "Whether standard ligatures are active.",
                              [] { return true; }),
            style_field<bool>("discretionary-ligatures",
                              "Whether ligatures that should be used sparingly are active.",
                              [] { return false; }),
            style_field<bool>("historical-ligatures", "Whether historical ligatures are active.",
                              [] { return false; }),
            style_field<Smart<NumberType>>("number-type",
                                           "Which kind of numbers / figures to "
                                           "select.",
                                           [] { return Smart<NumberType>::automatic(); }),
            style_field<Smart<NumberWidth>>("number-width", "The width of numbers / figures.",
                                            [] { return Smart<NumberWidth>::automatic(); }),
            style_field<bool>("slashed-zero", "Whether to have a slash through the zero glyph.",
                              [] { return false; }),
            style_field<bool>("fractions", "Whether to turn numbers into fractions.",
                              [] { return false; }),
            style_field<FontFeatures>("features", "Raw OpenType features to apply.",
                                      [] { return FontFeatures{}; }),
            param("body", "Content in which all text is styled according to the other arguments."),
            field<&TextElem::text>("text", "The text.",
                                   field_flag::positional | field_flag::required)};
    }
    // The property arguments have no member to go to, so they become styles on the `body` content.
    // The result is thus styled content of whatever kind the body is, not necessarily a `text`
    // element.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    // Produces styles without touching an instance. The required `text` field is not marked
    // settable, so it is no part of a set rule.
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    // The result is untyped: the caller casts it to the type that belongs to `id`, so the object
    // returned for an id must have exactly that type.
    static const void* capability(CapabilityId id);
    // Gets no style chain, so the comparison cannot take into account properties inherited from
    // surrounding styles.
    static bool eq(const Content& a, const Content& b);
    static std::string repr(const Content& content, const ReprHooks& hooks);
    static const ElementRecord& record();
};

// The text of one symbol as content.
struct SymbolElem {
    static constexpr ElementInfo info{"symbol", "Symbol", "A single character.", "SymbolElem"};
    // A string rather than one code point, because a symbol's value may need several, such as a
    // base character followed by a variation selector.
    SharedString text;
    // The only field is required and not settable, so a symbol takes nothing from the style chain
    // and declares no `set` hook.
    static constexpr auto fields() {
        return std::tuple{field<&SymbolElem::text>("text", "The symbol's value.",
                                                   field_flag::positional | field_flag::required)};
    }
    // symbol(text): a string, or a symbol value's current text.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static std::string repr(const Content& content, const ReprHooks& hooks);
    static const ElementRecord& record();
};

// One straight quote in the source, stored without its final mark. The mark depends on the
// preceding character and the quotes still open, which `QuoteNesting::quote` weighs paragraph by
// paragraph.
struct SmartQuoteElem {
    static constexpr ElementInfo info{"smartquote", "Smartquote",
                                      "A language-aware quote that reacts to its context.",
                                      "SmartQuoteElem"};
    // These four constants are the positions of the entries in `fields()`, counted from 0:
    // "double" comes first and "quotes" fourth, at 3. Reordering or inserting entries there means
    // renumbering here, or a lookup by index reads another field.
    static constexpr uint8_t double_field = 0;
    static constexpr uint8_t enabled_field = 1;
    static constexpr uint8_t alternative_field = 2;
    static constexpr uint8_t quotes_field = 3;
    // The underscore avoids the C++ keyword; users see the name "double". False means a single
    // quote.
    Settable<bool> double_;
    Settable<bool> enabled;
    // Picks the form of the language's table row, so it matters only for kinds that `quotes`
    // leaves on auto. Once both kinds are set by the user, it changes no mark.
    Settable<bool> alternative;
    // Overrides the language's marks kind by kind. Given (double: "«»"), the two grapheme clusters
    // become the opening and closing double marks, while the single marks still come from the row
    // for `lang` and `region`.
    Settable<SmartQuotes> quotes;
    static constexpr auto fields() {
        // With nothing set, the element is an enabled double quote using the standard marks of the
        // language in force.
        return std::tuple{
            field<&SmartQuoteElem::double_>("double", "Whether this should be a double quote.",
                                            field_flag::settable, [] { return true; }),
            field<&SmartQuoteElem::enabled>("enabled", "Whether smart quotes are enabled.",
                                            field_flag::settable, [] { return true; }),
            field<&SmartQuoteElem::alternative>("alternative", "Whether to use alternative quotes.",
                                                field_flag::settable, [] { return false; }),
            field<&SmartQuoteElem::quotes>("quotes", "The quotes to use.", field_flag::settable,
                                           [] { return SmartQuotes::automatic(); })};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Content of one `text` element; what strings become when joined with content.
Content text_content_from_string(SharedString text);

}  // namespace quorel
