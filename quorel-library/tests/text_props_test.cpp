// The properties of `text`: field table, stored forms, readers, folds and
// the language values read through the field entries.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/default_ignorable.hpp"
#include "quorel/text/text_casts.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {
namespace {

// Levels of styles, the outermost first, chained in place.
class Levels {
  public:
    explicit Levels(std::vector<Styles> levels) : levels_(std::move(levels)) {
        // The chain starts with an empty link. It is the result when no level is given, and it
        // makes back() valid in the loop below.
        links_.emplace_back();
        for (const Styles& level : levels_) links_.push_back(links_.back().chain(level));
    }
    const StyleChain& chain() const { return links_.back(); }

  private:
    // Filled before the first link is made and not changed afterwards, so the styles that the
    // links were built from stay in place.
    std::vector<Styles> levels_;
    // A deque does not move its elements on push_back. A link that refers to the one before it
    // therefore stays valid while the chain grows, which a vector could not promise.
    std::deque<StyleChain> links_;
};

using Setter = std::function<void(Styles&)>;
// Applies the setters in order to one Styles value, so all of them end up on the same level of a
// chain.
Styles level(const std::vector<Setter>& setters) {
    Styles styles;
    for (const Setter& set : setters) set(styles);
    return styles;
}

// The value of a field read through its entry, as the language prints it.
std::string read_field(const StyleChain& chain, std::string_view name) {
    const ElementRecord& text = TextElem::record();
    auto id = text.field_id_by_name(name);
    // Failures come back as words instead of stopping the test, so the caller's comparison shows
    // which step went wrong.
    if (!id) return "no field";
    auto value = text.fields[*id].get_from_styles(chain);
    if (!value) return "no value";
    // The instance is plain text with no property of its own, so reading a property through it has
    // to fall through to the chain. The two ways of reading must print the same, otherwise
    // "differs" is returned.
    Content instance = text_content_from_string(SharedString("x"));
    auto with = text.fields[*id].get_with_styles(instance, chain);
    if (!with || repr_value(*with).view() != repr_value(*value).view()) return "differs";
    return repr_value(*value).str();
}

FontList families(std::vector<FontFamily> list) {
    auto items = SharedVector<FontFamily>::with_capacity(list.size());
    for (FontFamily& f : list) items.push_back(std::move(f));
    return FontList{std::move(items)};
}

// Packs each tag into its four-byte form and appends it. Repeated tags are kept, which leaves
// their merging to the code under test.
FontFeatures features(std::vector<std::pair<std::string_view, uint32_t>> pairs) {
    FontFeatures out;
    for (auto [tag, value] : pairs) out.items.push_back(FontFeature{font_feature_tag(tag), value});
    return out;
}

// Differs from the default fill, luma(0%), so a test can tell a fill that was set from one that
// was not.
const Color kRed = Color::rgb(1.0f, 0.254902f, 0.211765f);

TEST(TextProps, FieldTable) {
    const ElementRecord& text = TextElem::record();
    // Fields 0 to 31 are the settable properties, 32 is the body and 33 is the text itself.
    ASSERT_EQ(text.fields.size(), 34u);
    EXPECT_EQ(text.fields[0].name, "font");
    EXPECT_EQ(text.fields[10].name, "cjk-latin-spacing");
    EXPECT_EQ(text.fields[31].name, "features");
    EXPECT_EQ(text.fields[32].name, "body");
    EXPECT_EQ(text.field_id_by_name("features"), FieldId(31));
    EXPECT_EQ(text.field_id_by_name("text"), FieldId(33));
    // Field names are matched with their case.
    EXPECT_EQ(text.field_id_by_name("Font"), std::nullopt);
    // The body is a parameter; the hidden properties have no names at all.
    EXPECT_EQ(text.field_id_by_name("body"), std::nullopt);
    // These names must not resolve, or a lookup by name would reach properties that are meant for
    // internal use.
    for (std::string_view hidden :
         {"span-offset", "delta", "emph", "decorations", "case", "smallcaps", "shift"})
        EXPECT_EQ(text.field_id_by_name(hidden), std::nullopt) << hidden;

    // Properties live only in styles.
    Content a = text_content_from_string(SharedString("a"));
    Content b = text_content_from_string(SharedString("b"));
    // Stops before the body and the text, which follow other rules than the properties.
    for (FieldId id = 0; id < 32; ++id) {
        const ElementFieldEntry& entry = text.fields[id];
        EXPECT_TRUE(entry.settable && !entry.positional && !entry.required) << entry.name;
        // An element never stores a property, so it reports none and returns none. Two elements
        // with different text still compare equal on such a field, because neither holds a value
        // for it.
        EXPECT_FALSE(entry.has(a)) << entry.name;
        EXPECT_FALSE(entry.get(a)) << entry.name;
        EXPECT_TRUE(entry.eq(a, b)) << entry.name;
        // Each property needs a default, since a chain with nothing set has to answer with
        // something.
        EXPECT_NE(entry.default_value, nullptr) << entry.name;
    }
    // The text is the reverse of a property: it is stored in the element, must be given, and
    // cannot be set by a rule. That is why "a" and "b" differ on it.
    const ElementFieldEntry& own = text.fields[33];
    EXPECT_TRUE(own.positional && own.required && !own.settable);
    EXPECT_FALSE(own.eq(a, b));
    // The default is produced by a call, and its printed form uses the weight's name instead of
    // the number 400.
    EXPECT_EQ(repr_value(text.fields[3].default_value()).view(), "\"regular\"");
    EXPECT_EQ(repr_value(text.fields[5].default_value()).view(), "11pt");
}

struct ReadCase {
    const char* what;
    std::vector<std::vector<Setter>> levels;  // outermost first
    std::string_view field;
    std::string expected;
};

TEST(TextProps, ReadsThroughTheFieldEntries) {
    // Sizes fold from the outside in: 1.5em in 20pt is 30pt, adding 2pt gives 32pt, and 1.5em over
    // the 11pt default is 16.5pt. A weight prints as a name where one exists, so 700 is "bold"
    // while 450 stays a number. A stretch counts thousandths, so 2000 prints as 200%.
    const ReadCase cases[] = {
        {"size default", {}, "size", "11pt"},
        {"em against the outer size",
         {{[](Styles& s) { push_style_text_size(s, TextSize{Length::pt(20)}); }},
          {[](Styles& s) { push_style_text_size(s, TextSize{Length::ems(1.5)}); }}},
         "size",
         "30pt"},
        {"em and points",
         {{[](Styles& s) { push_style_text_size(s, TextSize{Length::pt(20)}); }},
          {[](Styles& s) { push_style_text_size(s, TextSize{Length::ems(1.5) + Length::pt(2)}); }}},
         "size",
         "32pt"},
        {"em alone",
         {{[](Styles& s) { push_style_text_size(s, TextSize{Length::ems(1.5)}); }}},
         "size",
         "16.5pt"},
        {"font default", {}, "font", "\"libertinus serif\""},
        {"two families",
         {{[](Styles& s) {
             // Family names are folded to lower case, so "A" and "B" read back as "a" and "b".
             push_style_text_font(s, families({font_family_new("A"), font_family_new("B")}));
         }}},
         "font",
         "(\"a\", \"b\")"},
        {"one family with coverage",
         {{[](Styles& s) {
             // The coverage does not appear in the printed value, and a list of one family prints
             // as a bare string without parentheses.
             push_style_text_font(
                 s, families({font_family_with_covers("X", CoverageSelector::latin_in_cjk())}));
         }}},
         "font",
         "\"x\""},
        {"weight default", {}, "weight", "\"regular\""},
        {"weight 700",
         {{[](Styles& s) { push_style_text_weight(s, FontWeight{700}); }}},
         "weight",
         "\"bold\""},
        {"weight 450",
         {{[](Styles& s) { push_style_text_weight(s, FontWeight{450}); }}},
         "weight",
         "450"},
        {"stretch",
         {{[](Styles& s) { push_style_text_stretch(s, FontStretch{2000}); }}},
         "stretch",
         "200%"},
        {"stylistic sets default", {}, "stylistic-set", "()"},
        {"stylistic sets",
         {{[](Styles& s) {
             StylisticSets sets;
             // Inserted out of order on purpose: the sets are bits, so they read back in ascending
             // order.
             for (unsigned n : {3u, 1u, 2u}) sets.insert(n);
             push_style_text_stylistic_set(s, sets);
         }}},
         "stylistic-set",
         "(1, 2, 3)"},
        {"costs default",
         {},
         "costs",
         "(\n  hyphenation: 100%,\n  runt: 100%,\n  widow: 100%,\n  orphan: 100%,\n)"},
        {"costs key by key",
         {{[](Styles& s) {
              // Sets the runt cost alone and leaves the other three keys empty.
              Costs c;
              c.runt = Ratio::percent(50);
              push_style_text_costs(s, c);
          }},
          {[](Styles& s) {
              // Sets the hyphenation cost alone. The fold works key by key, so the outer 50% for
              // runt survives, and widow and orphan, which neither level sets, take the default
              // 100%.
              Costs c;
              c.hyphenation = Ratio::percent(200);
              push_style_text_costs(s, c);
          }}},
         "costs",
         "(\n  hyphenation: 200%,\n  runt: 50%,\n  widow: 100%,\n  orphan: 100%,\n)"},
        {"features default", {}, "features", "(:)"},
        {"features outer list first",
         {{[](Styles& s) {
              push_style_text_features(s, features({{"frac", 1}}));
          }},
          {[](Styles& s) {
              // The inner list does not replace the outer one but is appended to it, so "frac"
              // comes first in the result.
              push_style_text_features(s, features({{"calt", 0}}));
          }}},
         "features",
         "(frac: 1, calt: 0)"},
        {"features short tag and duplicates",
         {{[](Styles& s) {
              // "ss1" is filled up to four characters with a space. The space keeps the tag from
              // printing as a bare key, hence the quotes around it in the expected text.
              push_style_text_features(s, features({{"ss1", 1}, {"kern", 1}}));
          }},
          {[](Styles& s) {
              // The same tag occurs in both levels. The printed dictionary has one entry for it,
              // and the inner value 0 replaces the outer 1.
              push_style_text_features(s, features({{"kern", 0}}));
          }}},
         "features",
         "(\"ss1 \": 1, kern: 0)"},
        {"dir", {}, "dir", "auto"},
        {"dir set",
         {{[](Styles& s) { push_style_text_dir(s, TextDir::of(Direction::RTL)); }}},
         "dir",
         "rtl"},
        {"script", {}, "script", "auto"},
        {"hyphenate", {}, "hyphenate", "auto"},
        {"number-type", {}, "number-type", "auto"},
        {"number-type set",
         {{[](Styles& s) {
             // A chosen number type prints as its name in quotes, where the unset property prints
             // as auto.
             push_style_text_number_type(s, Smart<NumberType>::of(NumberType::OldStyle));
         }}},
         "number-type",
         "\"old-style\""},
        {"number-width", {}, "number-width", "auto"},
        {"cjk-latin-spacing", {}, "cjk-latin-spacing", "auto"},
        {"region", {}, "region", "none"},
        {"stroke", {}, "stroke", "none"},
        {"lang", {}, "lang", "\"en\""},
        {"top-edge", {}, "top-edge", "\"cap-height\""},
        {"bottom-edge", {}, "bottom-edge", "\"baseline\""},
        {"fill", {}, "fill", "luma(0%)"},
        {"spacing", {}, "spacing", "100% + 0pt"},
        {"innermost wins",
         {{[](Styles& s) { push_style_text_kerning(s, false); }},
          {[](Styles& s) { push_style_text_kerning(s, true); }}},
         "kerning",
         "true"},
    };
    // Each row is turned into one Styles per level and then chained. Both read paths of read_field
    // have to agree before the text is compared.
    for (const ReadCase& c : cases) {
        std::vector<Styles> styles;
        for (const auto& setters : c.levels) styles.push_back(level(setters));
        Levels levels(std::move(styles));
        EXPECT_EQ(read_field(levels.chain(), c.field), c.expected) << c.what;
    }
}

TEST(TextProps, TypedReaders) {
    Styles outer = level({[](Styles& s) { push_style_text_size(s, TextSize{Length::pt(20)}); },
                          [](Styles& s) { push_style_text_fill(s, Paint(kRed)); }});
    Styles inner = level({[](Styles& s) { push_style_text_size(s, TextSize{Length::ems(2)}); }});
    // Passes copies, because the outer level is used again further down.
    Levels levels({outer, inner});
    // The inner 2em is resolved against the outer 20pt, which gives 40pt. The fill is not set on
    // the inner level, so the outer red is found.
    EXPECT_EQ(text_size_in(levels.chain()), AbsoluteLength::pt(40));
    EXPECT_TRUE(paints_equal(text_fill_in(levels.chain()), Paint(kRed)));
    // Reading from an empty chain returns the default of each property.
    StyleChain empty;
    EXPECT_EQ(text_size_in(empty), AbsoluteLength::pt(11));
    EXPECT_EQ(text_weight_in(empty), FontWeight{400});
    EXPECT_TRUE(text_fallback_in(empty));
    EXPECT_TRUE(text_dir_in(empty).is_auto());
    EXPECT_FALSE(text_stroke_in(empty).stroke);

    // Nothing is NaN, whatever a level holds.
    Styles nan = level({[](Styles& s) {
        // An em factor that is not a number would spread through the multiplication with the outer
        // size, unless it is dealt with on the way.
        push_style_text_size(
            s, TextSize{Length{AbsoluteLength::raw(0.0),
                               EmLength::from(std::numeric_limits<double>::quiet_NaN())}});
    }});
    Levels with_nan({outer, nan});
    double raw = text_size_in(with_nan.chain()).to_raw();
    // NaN is the one floating-point value that does not equal itself, so this comparison fails for
    // NaN and holds for any other result.
    EXPECT_EQ(raw, raw);
}

TEST(TextProps, FamilySequenceReadsTheProperties) {
    Styles outer = level({[](Styles& s) {
        push_style_text_font(s, families({font_family_new("A"), font_family_new("B")}));
    }});
    Styles inner = level({[](Styles& s) { push_style_text_fallback(s, false); }});
    Levels with_fallback({outer});
    // The two families of the property are followed by five more while fallback is on. With
    // fallback switched off below, the same two remain alone.
    EXPECT_EQ(style_font_families(with_fallback.chain()).size(), 7u);
    Levels without({outer, inner});
    std::vector<std::string> names;
    // The sequence yields the families in the order of the property.
    for (const FontFamily& f : style_font_families(without.chain()))
        names.emplace_back(font_family_name(f));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST(TextProps, HiddenProperties) {
    StyleChain empty;
    // Unset hidden properties read as neutral values: a zero delta, no toggle, an empty list or no
    // value.
    EXPECT_EQ(text_weight_delta_in(empty), 0);
    EXPECT_FALSE(text_emph_in(empty));
    EXPECT_TRUE(text_decorations_in(empty).items.empty());
    EXPECT_FALSE(text_letter_case_in(empty));
    EXPECT_FALSE(text_smallcaps_in(empty));
    EXPECT_FALSE(text_shift_in(empty));
    EXPECT_EQ(text_span_offset_in(empty), 0u);

    // The extent serves as a mark that tells the decorations apart once the lists are joined.
    auto underline = [](double extent) {
        return Decoration{UnderlineDecoration{}, AbsoluteLength::pt(extent)};
    };
    Styles outer = level({[](Styles& s) { push_style_text_weight_delta(s, WeightDelta{300}); },
                          [](Styles& s) { push_style_text_emph(s, ItalicToggle{true}); },
                          [&](Styles& s) {
                              DecorationList list;
                              list.items.push_back(underline(1));
                              push_style_text_decorations(s, list);
                          },
                          [](Styles& s) { push_style_text_letter_case(s, LetterCase::Lower); },
                          [](Styles& s) { push_style_text_span_offset(s, 7); }});
    // Sets most of the same properties again with other values but leaves the span offset out, so
    // both folding and falling through to the outer level are covered.
    Styles inner =
        level({[](Styles& s) { push_style_text_weight_delta(s, WeightDelta{400}); },
               [](Styles& s) { push_style_text_emph(s, ItalicToggle{true}); },
               [&](Styles& s) {
                   DecorationList list;
                   list.items.push_back(underline(2));
                   list.items.push_back(Decoration{HighlightDecoration{}, AbsoluteLength::pt(3)});
                   push_style_text_decorations(s, list);
               },
               [](Styles& s) { push_style_text_letter_case(s, LetterCase::Upper); },
               [](Styles& s) { push_style_text_smallcaps(s, true); },
               [](Styles& s) {
                   ShiftSettings shift;
                   shift.kind = ShiftKind::Super;
                   shift.shift = 0.5;
                   push_style_text_shift(s, shift);
               }});
    Levels one({outer});
    EXPECT_TRUE(text_emph_in(one.chain()));
    Levels both({outer, inner});
    const StyleChain& chain = both.chain();
    // Weight deltas add up along the chain: 300 + 400 = 700.
    EXPECT_EQ(text_weight_delta_in(chain), 700);
    // Emphasis is a toggle, so the second level switches off what the first switched on. The chain
    // with one level above reads true.
    EXPECT_FALSE(text_emph_in(chain));
    // The letter case does not fold; the innermost value replaces the outer one.
    EXPECT_EQ(text_letter_case_in(chain), LetterCase::Upper);
    EXPECT_EQ(text_smallcaps_in(chain), true);
    // The inner level has no span offset, so the outer 7 is still visible.
    EXPECT_EQ(text_span_offset_in(chain), 7u);
    ASSERT_TRUE(text_shift_in(chain));
    EXPECT_EQ(text_shift_in(chain)->kind, ShiftKind::Super);
    DecorationList list = text_decorations_in(chain);
    // One outer decoration and two inner ones make three, with the outer one in front.
    ASSERT_EQ(list.items.size(), 3u);
    EXPECT_EQ(list.items[0].extent, AbsoluteLength::pt(1));
    EXPECT_EQ(list.items[1].extent, AbsoluteLength::pt(2));
    EXPECT_TRUE(std::holds_alternative<HighlightDecoration>(list.items[2].line));

    // The strong delta saturates instead of overflowing.
    Styles huge = level({[](Styles& s) {
        push_style_text_weight_delta(s, WeightDelta{std::numeric_limits<int64_t>::max()});
    }});
    // Two levels at the maximum would overflow a signed 64-bit sum, which is undefined behaviour
    // in C++. The fold has to stop at the limit instead.
    Levels saturated({huge, huge});
    EXPECT_EQ(text_weight_delta_in(saturated.chain()), std::numeric_limits<int64_t>::max());

    // Hidden entries print and hash like any property.
    std::string debug;
    // The delta has no public field name, so the debug text shows it as text.internal together
    // with its type and value.
    debug_styles(inner, debug);
    EXPECT_NE(debug.find("Set(text.internal: WeightDelta(400))"), std::string::npos) << debug;
}

// Entry 0 is the error and the rest are hints, so the argument must hold at least one entry.
// Joining them lets one string comparison check the message and its hints together.
std::string message(const HintedMessage& error) {
    std::string out = error[0].str();
    for (std::size_t i = 1; i < error.size(); ++i) out += " | hint: " + error[i].str();
    return out;
}

// Works for any result type whose error is a hinted message, which lets casts with different value
// types share the table below.
template <class R>
std::string error_of(const R& result) {
    if (result) return "ok";
    return message(result.error());
}

TEST(TextCasts, AutoOrCastsAndTheirErrors) {
    // A string that matches no name gets the list of choices alone, while a value of an unsuitable
    // type also gets "found" and its type. The smart casts add auto to the list of their plain
    // form, as the two paint rows show. An integer where a length is expected brings a hint built
    // from that number: 2 becomes 2pt.
    const std::pair<std::string, std::string> cases[] = {
        {error_of(cast_cjk_latin_spacing(Value(false))), "expected none or auto, found boolean"},
        {error_of(cast_cjk_latin_spacing(Value(int64_t{1}))),
         "expected none or auto, found integer"},
        {error_of(cast_smart_number_type(Value(SharedString("Lining")))),
         "expected \"lining\", \"old-style\", or auto"},
        {error_of(cast_smart_number_type(Value(int64_t{1}))),
         "expected \"lining\", \"old-style\", or auto, found integer"},
        {error_of(cast_smart_number_width(Value(SharedString("Tabular")))),
         "expected \"proportional\", \"tabular\", or auto"},
        {error_of(cast_paint(Value(int64_t{1}))),
         "expected color, gradient, or tiling, found integer"},
        {error_of(cast_smart_paint(Value(int64_t{1}))),
         "expected color, gradient, tiling, or auto, found integer"},
        {error_of(cast_smart_stroke(Value(SharedString("x")))),
         "expected length, color, gradient, tiling, dictionary, stroke, or auto, found string"},
        {error_of(cast_smart_length(Value(int64_t{2}))),
         "expected length or auto, found integer | hint: a length needs a unit - did you mean "
         "2pt?"},
        {error_of(cast_caseable(Value(int64_t{1}))), "expected string or content, found integer"},
    };
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);

    // None and auto are two distinct settings here; none is not treated as an absent value.
    EXPECT_EQ(cast_cjk_latin_spacing(Value(NoneValue{})).value(), CjkLatinSpacing::None);
    EXPECT_EQ(cast_cjk_latin_spacing(Value(AutoValue{})).value(), CjkLatinSpacing::Auto);
    EXPECT_EQ(cast_smart_number_type(Value(SharedString("old-style"))).value().custom,
              NumberType::OldStyle);
    EXPECT_TRUE(cast_smart_number_width(Value(AutoValue{})).value().is_auto());
    EXPECT_EQ(cast_smart_number_width(Value(SharedString("tabular"))).value().custom,
              NumberWidth::Tabular);
    EXPECT_EQ(cast_smart_length(Value(Length::pt(2))).value().custom, Length::pt(2));
    auto stroke = cast_smart_stroke(Value(Length::pt(2)));
    ASSERT_TRUE(stroke && !stroke->is_auto());
    // A bare length becomes the thickness of the stroke. Two layers are unwrapped here: the smart
    // stroke, then the smart thickness inside it.
    EXPECT_EQ(*stroke->custom->thickness.custom, Length::pt(2));

    auto text = cast_caseable(Value(SharedString("abc")));
    ASSERT_TRUE(text);
    EXPECT_EQ(std::get<SharedString>(*text).view(), "abc");
    // None becomes empty content, so callers find one of the two alternatives of the variant in
    // this case too.
    auto none = cast_caseable(Value(NoneValue{}));
    ASSERT_TRUE(none);
    EXPECT_TRUE(std::get<Content>(*none).is_empty());
}

TEST(TextCasts, FoldSmartStroke) {
    Stroke red;
    red.paint = Smart<Paint>::of(Paint(kRed));
    Stroke thick;
    thick.thickness = Smart<Length>::of(Length::pt(2));

    // An automatic first argument wins outright and does not pick up the stroke in the second.
    EXPECT_TRUE(fold_smart_stroke(Smart<Stroke>::automatic(), Smart<Stroke>::of(red)).is_auto());
    // The parts are merged one by one: the thickness comes from the first stroke, and its missing
    // paint is filled from the second.
    Smart<Stroke> folded = fold_smart_stroke(Smart<Stroke>::of(thick), Smart<Stroke>::of(red));
    ASSERT_FALSE(folded.is_auto());
    // Builds the expected stroke by hand and compares the printed forms, which covers all the
    // parts that are printed and not just the two set here.
    EXPECT_EQ(repr_stroke(*folded.custom), repr_stroke([&] {
                  Stroke both = thick;
                  both.paint = red.paint;
                  return both;
              }()));
    EXPECT_EQ(*folded.custom->thickness.custom, Length::pt(2));
    Smart<Stroke> over_auto =
        fold_smart_stroke(Smart<Stroke>::of(thick), Smart<Stroke>::automatic());
    // An automatic second argument has nothing to fill in, so the paint stays automatic.
    EXPECT_TRUE(over_auto.custom->paint.is_auto());
}

TEST(TextValues, FeatureTagsAndSets) {
    // The text form keeps the padding space, so it is always four characters for a readable tag.
    EXPECT_EQ(font_feature_tag_text(font_feature_tag("ss1")).view(), "ss1 ");
    EXPECT_EQ(font_feature_tag_text(font_feature_tag("kern")).view(), "kern");
    // The top byte 0xFF is outside ASCII, so the tag has no text form and the result is empty.
    EXPECT_EQ(font_feature_tag_text(0xFF000000u | 'a' << 16 | 'b' << 8 | 'c').view(), "");
    StylisticSets sets;
    // Values outside 1 to 20 are ignored without an error, unlike in the cast from a language
    // value. The zero bits below prove that neither was stored.
    sets.insert(0);
    sets.insert(21);
    EXPECT_EQ(sets.bits, 0u);
    // 20 is the highest set that is still accepted.
    sets.insert(20);
    EXPECT_TRUE(sets.has(20));
}

TEST(TextValues, UnicodeSets) {
    // U+200B is the zero width space, and U+00AD on the next line is the soft hyphen.
    EXPECT_TRUE(is_default_ignorable(0x200B));
    EXPECT_TRUE(is_default_ignorable(0x00AD));
    EXPECT_FALSE(is_default_ignorable('a'));
    // One past the last Unicode code point, 0x10FFFF. The lookup has to answer false for such a
    // value.
    EXPECT_FALSE(is_default_ignorable(0x110000));

    // The first test checks that the search ran, the second that it found a match. The match must
    // also cover the whole string, and since the end is compared with size(), offsets count bytes
    // and not characters.
    auto matches = [](std::string_view s) {
        auto m = regex_search(latin_in_cjk_regex(), s, 0);
        return m && *m && (*m)->start == 0 && (*m)->end == s.size();
    };
    EXPECT_TRUE(matches("a"));
    // The left double quotation mark, the middle dot and the two-em dash are left out of the set,
    // although they occur in Latin text too.
    EXPECT_FALSE(matches("\u201c"));
    EXPECT_FALSE(matches("\u00b7"));
    EXPECT_FALSE(matches("\u2e3a"));
}

// Every thread sees the one value built on first use.
TEST(TextValues, SharedDefaultsAcrossThreads) {
    // Keeps addresses and not values, because the test is about sharing one object. Equal copies
    // would pass a comparison of values.
    struct Seen {
        const void* font = nullptr;
        const void* fill = nullptr;
        const void* stroke = nullptr;
        const void* fallback = nullptr;
        const void* latin = nullptr;
        bool ignorable = false;
    };
    // The slots exist before any thread starts and the vector is not resized, so the references
    // held by the threads stay valid. Each thread writes its own slot, so no lock is needed.
    std::vector<Seen> seen(8);
    std::vector<std::thread> threads;
    for (Seen& s : seen)
        threads.emplace_back([&s] {
            // Each thread has its own empty chain, yet the readers return references to defaults
            // that live outside it. The addresses can therefore be compared after the chain is
            // gone.
            StyleChain empty;
            s.font = &text_font_in(empty);
            s.fill = &text_fill_in(empty);
            s.stroke = &text_stroke_in(empty);
            s.fallback = &default_font_list();
            s.latin = &latin_in_cjk_regex();
            s.ignorable = is_default_ignorable(0x200B);
        });
    // Joining comes before the reads below: it makes the threads' writes visible here, and a
    // thread still joinable at destruction would end the program.
    for (std::thread& t : threads) t.join();
    for (const Seen& s : seen) {
        // Slot 0 is the reference for all slots, itself included.
        EXPECT_EQ(s.font, seen[0].font);
        EXPECT_EQ(s.fill, seen[0].fill);
        EXPECT_EQ(s.stroke, seen[0].stroke);
        EXPECT_EQ(s.fallback, seen[0].fallback);
        EXPECT_EQ(s.latin, seen[0].latin);
        EXPECT_TRUE(s.ignorable);
    }
}

}  // namespace
}  // namespace quorel
