// The feature, variant and language requests made from the text properties
// of a style chain.
#include <gtest/gtest.h>
#include <hb.h>

#include <string>
#include <vector>

#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/font/face_description.hpp"
#include "quorel/text/font/shaping_request.hpp"
#include "quorel/text/text_casts.hpp"
#include "quorel/text/text_props.hpp"
#include "style_levels.hpp"

namespace quorel {
namespace {

using Setter = testing::StyleSetter;
using Levels = testing::StyleLevels;

// Takes the bytes from the highest to the lowest, the order in which a tag is spelled: 0x6B65726E
// gives "kern".
std::string tag_text(uint32_t tag) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += char(tag >> shift & 0xFF);
    return out;
}

// "kern=0 smcp=1 …"
std::string features_text(const std::vector<ShapingFeature>& features) {
    std::string out;
    for (const ShapingFeature& f : features) {
        if (!out.empty()) out += ' ';
        out += tag_text(f.tag) + "=" + std::to_string(f.value);
        // The bounds 0 and 0xFFFFFFFF mean the whole text. The expected strings below have no
        // "(range)", so a feature limited to a part of the text would fail them.
        if (f.start != 0 || f.end != 0xFFFFFFFFu) out += "(range)";
    }
    return out;
}

// Tags go through `font_feature_tag`, so short ones are padded just as they would be for a
// document.
FontFeatures raw_features(std::vector<std::pair<std::string_view, uint32_t>> pairs) {
    FontFeatures out;
    for (auto [tag, value] : pairs) out.items.push_back(FontFeature{font_feature_tag(tag), value});
    return out;
}

StylisticSets sets(std::initializer_list<unsigned> numbers) {
    StylisticSets out;
    for (unsigned n : numbers) out.insert(n);
    return out;
}

// `levels` lists the style levels from the outermost to the innermost, each with the setters that
// fill it. `expected` is in the format of `features_text`, so it pins the order of the requests as
// well as their values.
struct FeatureCase {
    const char* what;
    std::vector<std::vector<Setter>> levels;
    std::string expected;
};

TEST(CollectFontFeatures, NamedPropertiesInOrderThenRawFeatures) {
    // Properties left at their default ask for nothing, so most cases show just the switches they
    // set. An empty string means that no feature is requested.
    const FeatureCase cases[] = {
        {"empty chain", {}, ""},
        {"kerning off", {{[](Styles& s) { push_style_text_kerning(s, false); }}}, "kern=0"},
        {"kerning on asks for nothing",
         {{[](Styles& s) { push_style_text_kerning(s, true); }}},
         ""},
        {"the innermost kerning wins",
         {{[](Styles& s) { push_style_text_kerning(s, false); }},
          {[](Styles& s) { push_style_text_kerning(s, true); }}},
         ""},
        {"ligatures off",
         {{[](Styles& s) { push_style_text_ligatures(s, false); }}},
         "liga=0 clig=0"},
        {"stylistic sets ascending",
         {{[](Styles& s) {
             // Given out of order on purpose: the requests come out by number, not in the order of
             // insertion.
             push_style_text_stylistic_set(s, sets({20, 2, 1}));
         }}},
         "ss01=1 ss02=1 ss20=1"},
        {"no stylistic sets",
         {{[](Styles& s) { push_style_text_stylistic_set(s, sets({})); }}},
         ""},
        {"lower-case small capitals",
         {{[](Styles& s) { push_style_text_smallcaps(s, false); }}},
         "smcp=1"},
        {"all small capitals",
         {{[](Styles& s) { push_style_text_smallcaps(s, true); }}},
         "smcp=1 c2sc=1"},
        {"slashed zero before a raw zero",
         {{[](Styles& s) {
             // The raw feature repeats what the named property asks for. Both requests are kept;
             // nothing removes duplicates.
             push_style_text_features(s, raw_features({{"zero", 1}}));
             push_style_text_slashed_zero(s, true);
         }}},
         "zero=1 zero=1"},
        {"every named switch in table order",
         {{[](Styles& s) {
             // The setters run in exactly the reverse of the expected order, so the result can
             // only come from the fixed order of the named properties and not from the order in
             // which they were set.
             push_style_text_fractions(s, true);
             push_style_text_slashed_zero(s, true);
             push_style_text_number_width(s, Smart<NumberWidth>::of(NumberWidth::Tabular));
             push_style_text_number_type(s, Smart<NumberType>::of(NumberType::OldStyle));
             push_style_text_historical_ligatures(s, true);
             push_style_text_discretionary_ligatures(s, true);
             push_style_text_alternates(s, true);
             push_style_text_kerning(s, false);
         }}},
         "kern=0 salt=1 dlig=1 hlig=1 onum=1 tnum=1 zero=1 frac=1"},
        {"lining and proportional",
         {{[](Styles& s) {
             push_style_text_number_type(s, Smart<NumberType>::of(NumberType::Lining));
             push_style_text_number_width(s, Smart<NumberWidth>::of(NumberWidth::Proportional));
         }}},
         "lnum=1 pnum=1"},
        {"auto number forms ask for nothing",
         {{[](Styles& s) {
             // Setting a property to automatic explicitly gives the same as not setting it.
             push_style_text_number_type(s, Smart<NumberType>::automatic());
             push_style_text_number_width(s, Smart<NumberWidth>::automatic());
         }}},
         ""},
        {"raw features outer level first",
         {{[](Styles& s) {
              push_style_text_features(s, raw_features({{"frac", 1}}));
          }},
          {[](Styles& s) {
              // Raw features of nested levels add up, whereas for kerning the inner level replaces
              // the outer one. "ss1" has three letters and is padded to four, hence the space
              // before "=" in the expected text.
              push_style_text_features(s, raw_features({{"calt", 0}, {"ss1", 3}}));
          }}},
         "frac=1 calt=0 ss1 =3"},
    };
    for (const FeatureCase& c : cases) {
        Levels levels(c.levels);
        EXPECT_EQ(features_text(collect_font_features(levels.chain())), c.expected) << c.what;
    }
}

// Like `FeatureCase`, with the levels from the outside in, but the outcome is a complete variant:
// style, weight and stretch are compared together, so a setter that disturbs another field fails
// too.
struct VariantCase {
    const char* what;
    std::vector<std::vector<Setter>> levels;
    FaceVariant expected;
};

TEST(VariantFromStyles, DeltaClampsAndEmphasisToggles) {
    // These helpers return setters that capture their argument by value, as the setters run long
    // after the helper call has ended.
    auto weight = [](uint16_t w) {
        return [w](Styles& s) { push_style_text_weight(s, FontWeight{w}); };
    };
    auto delta = [](int64_t d) {
        return [d](Styles& s) { push_style_text_weight_delta(s, WeightDelta{d}); };
    };
    // Emphasis is a toggle, not a style: each level that has it flips between slanted and upright.
    auto emph = [](Styles& s) { push_style_text_emph(s, ItalicToggle{true}); };
    auto style = [](FontStyle st) { return [st](Styles& s) { push_style_text_style(s, st); }; };
    const FaceVariant normal;
    auto with = [](FontStyle st, uint16_t w, uint16_t stretch) {
        return FaceVariant{st, FontWeight{w}, FontStretch{stretch}};
    };
    // The sum of weight and delta is held within 100 to 900: 900 + 300 stays 900 and 100 - 300
    // stays 100. The low 16 bits of 2^40 are zero, so a delta narrowed before the clamp would
    // vanish and leave 400 instead of 900 or 100. Two emphases cancel out, and one over an oblique
    // or italic style gives upright text.
    const VariantCase cases[] = {
        {"empty chain", {}, normal},
        {"strong adds 300", {{weight(400)}, {delta(300)}}, with(FontStyle::Normal, 700, 1000)},
        {"900 stays 900", {{weight(900)}, {delta(300)}}, with(FontStyle::Normal, 900, 1000)},
        {"100 stays 100", {{weight(100)}, {delta(-300)}}, with(FontStyle::Normal, 100, 1000)},
        {"a delta past 16 bits is clamped first",
         {{delta(int64_t(1) << 40)}},
         with(FontStyle::Normal, 900, 1000)},
        {"a very negative delta",
         {{delta(-(int64_t(1) << 40))}},
         with(FontStyle::Normal, 100, 1000)},
        {"emphasis", {{emph}}, with(FontStyle::Italic, 400, 1000)},
        {"emphasis inside emphasis", {{emph}, {emph}}, normal},
        {"emphasis over oblique", {{style(FontStyle::Oblique)}, {emph}}, normal},
        {"emphasis over italic", {{style(FontStyle::Italic), emph}}, normal},
        {"stretch",
         {{[](Styles& s) { push_style_text_stretch(s, FontStretch{1500}); }}},
         with(FontStyle::Normal, 400, 1500)},
    };
    for (const VariantCase& c : cases) {
        Levels levels(c.levels);
        FaceVariant got = variant_from_styles(levels.chain());
        EXPECT_EQ(got, c.expected) << c.what << ": " << int(got.style) << " " << got.weight.value
                                   << " " << got.stretch.value;
    }
}

TEST(ShapingLanguage, LanguageWithOptionalRegion) {
    // Goes through the cast that documents use; `value()` throws if a code is not accepted, so a
    // mistyped code cannot pass unnoticed.
    auto lang_of = [](std::string_view code) {
        return cast_lang(Value(SharedString(code))).value();
    };
    struct Case {
        std::vector<std::vector<Setter>> levels;
        const char* expected;
    };
    // An empty chain falls back to English. A region is lower-cased and joined to the language
    // with a hyphen, so "de" with "CH" gives "de-ch".
    const Case cases[] = {
        {{}, "en"},
        {{{[&](Styles& s) { push_style_text_lang(s, lang_of("fr")); }}}, "fr"},
        {{{[&](Styles& s) {
             push_style_text_lang(s, lang_of("de"));
             push_style_text_region(s, Region{{'C', 'H'}});
         }}},
         "de-ch"},
    };
    for (const Case& c : cases) {
        Levels levels(c.levels);
        const hb_language_impl_t* language = shaping_language(levels.chain());
        // HarfBuzz keeps one object per language, so equal languages have equal pointers and can
        // be compared by address. The length -1 marks a zero-terminated string.
        EXPECT_EQ(language, hb_language_from_string(c.expected, -1)) << c.expected;
        EXPECT_STREQ(hb_language_to_string(language), c.expected);
    }
}

}  // namespace
}  // namespace quorel
