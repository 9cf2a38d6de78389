// Language, region and script codes, and the casts of the text property values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/dict.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/text/text_casts.hpp"

namespace quorel {
namespace {

Value str(std::string_view text) { return Value(SharedString(text)); }

Value array_of(std::vector<Value> items) {
    SharedVector<Value> out;
    for (Value& item : items) out.push_back(std::move(item));
    return Value(Array::from_items(std::move(out)));
}

Value dict_of(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary dict;
    for (auto& [key, value] : pairs) dictionary_insert(dict, SharedString(key), std::move(value));
    return Value(std::move(dict));
}

template <class T>
std::string first_error(const HintedMessageResult<T>& result) {
    return result ? std::string("<ok>") : std::string(result.error()[0].view());
}

TEST(TextLang, CastsFoldCaseAndCheckLengths) {
    auto en = cast_lang(str("EN"));
    ASSERT_TRUE(en);
    EXPECT_EQ(lang_as_str(*en), "en");
    EXPECT_EQ(en->code[2], ' ');
    EXPECT_EQ(lang_as_str(cast_lang(str("e1")).value()), "e1");
    EXPECT_EQ(region_as_str(cast_region(str("us")).value()), "US");
    EXPECT_EQ(region_as_str(cast_region(str("12")).value()), "12");
    auto latn = cast_writing_script(str("Latn")).value();
    EXPECT_EQ(std::string(latn.code.begin(), latn.code.end()), "latn");
    EXPECT_EQ(latn.length, 4);
    EXPECT_TRUE(cast_writing_script(str("math")));

    const std::string lang_error = "expected two or three letter language code (ISO 639-1/2/3)";
    for (const char* bad : {"english", "e", "en-USA", "\xc3\xbc"}) {
        auto result = cast_lang(str(bad));
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(first_error(result), lang_error) << bad;
        EXPECT_EQ(result.error().size(), 1u) << bad;
    }
    auto hinted = cast_lang(str("en-US"));
    ASSERT_FALSE(hinted);
    ASSERT_EQ(hinted.error().size(), 2u);
    EXPECT_EQ(hinted.error()[1].view(),
              "you should leave only \"en\" in the `lang` parameter and specify \"US\" in the "
              "`region` parameter");
    EXPECT_EQ(first_error(cast_lang(Value(int64_t(12)))), "expected string, found integer");
    EXPECT_EQ(first_error(cast_region(str("USA"))),
              "expected two letter region code (ISO 3166-1 alpha-2)");
    EXPECT_EQ(first_error(cast_writing_script(str("la"))),
              "expected three or four letter script code (ISO 15924 or 'math')");
    EXPECT_TRUE(cast_smart_writing_script(Value(AutoValue{})).value().is_auto());
    EXPECT_FALSE(cast_optional_region(Value(NoneValue{})).value().has_value());
}

TEST(TextLang, DirectionAndTags) {
    EXPECT_EQ(lang_direction(cast_lang(str("de")).value()), Direction::LTR);
    EXPECT_EQ(lang_direction(cast_lang(str("ar")).value()), Direction::RTL);
    EXPECT_EQ(lang_direction(cast_lang(str("yi")).value()), Direction::RTL);
    EXPECT_EQ(lang_direction(cast_lang(str("ara")).value()), Direction::LTR);
    Locale pt{cast_lang(str("pt")).value(), cast_region(str("PT")).value()};
    EXPECT_EQ(locale_tag(pt).view(), "pt-PT");
    EXPECT_EQ(lang_region_tag(cast_lang(str("de")).value(), std::nullopt).view(), "de");
}

TEST(TextPropertyCasts, ErrorsAndValues) {
    const std::string range = "stylistic set must be between 1 and 20";
    EXPECT_EQ(first_error(cast_stylistic_sets(Value(int64_t(21)))), range);
    EXPECT_EQ(first_error(cast_stylistic_sets(Value(int64_t(0)))), range);
    EXPECT_EQ(first_error(cast_stylistic_sets(array_of({Value(int64_t(2)), Value(int64_t(21))}))),
              range);
    // Items are all cast to integers before any range is tested.
    EXPECT_EQ(first_error(cast_stylistic_sets(array_of({Value(int64_t(21)), str("2")}))),
              "expected integer, found string");
    auto sets = cast_stylistic_sets(
                    array_of({Value(int64_t(1)), Value(int64_t(2)), Value(int64_t(3))}))
                    .value();
    EXPECT_EQ(sets.bits, 0b1110u);
    EXPECT_EQ(cast_stylistic_sets(array_of({})).value().bits, 0u);
    EXPECT_EQ(cast_stylistic_sets(Value(NoneValue{})).value().bits, 0u);

    EXPECT_EQ(first_error(cast_text_dir(direction_value(Direction::TTB))), "text direction must be horizontal");
    EXPECT_EQ(cast_text_dir(direction_value(Direction::RTL)).value(), TextDir::of(Direction::RTL));
    EXPECT_EQ(first_error(cast_text_dir(str("rtl"))), "expected direction or auto, found string");

    EXPECT_EQ(first_error(cast_top_edge(str("descender"))),
              "expected \"ascender\", \"cap-height\", \"x-height\", \"baseline\", \"bounds\", or "
              "length");
    EXPECT_TRUE(std::holds_alternative<TopEdgeMetric>(cast_top_edge(str("x-height")).value().edge));
    EXPECT_TRUE(std::holds_alternative<Length>(
        cast_bottom_edge(Value(Length::pt(1))).value().edge));
    EXPECT_FALSE(cast_bottom_edge(str("ascender")));
    EXPECT_FALSE(cast_smart_number_width(str("Tabular")));

    EXPECT_EQ(first_error(cast_costs(dict_of({{"widows", Value(Ratio::from(0.5))}}))),
              "unexpected key \"widows\", valid keys are \"hyphenation\", \"runt\", \"widow\", "
              "and \"orphan\"");
    EXPECT_EQ(first_error(cast_costs(dict_of({{"runt", Value(int64_t(2))}}))),
              "expected ratio, found integer");
    auto costs = cast_costs(dict_of({{"hyphenation", Value(Ratio::from(2.0))}})).value();
    EXPECT_TRUE(costs.hyphenation.has_value());
    EXPECT_FALSE(costs.runt.has_value());

    EXPECT_EQ(first_error(cast_font_features(dict_of({{"calt", Value(int64_t(-1))}}))),
              "number must be at least zero");
    EXPECT_EQ(first_error(cast_font_features(dict_of({{"calt", Value(int64_t(4294967296))}}))),
              "number too large");
    auto features = cast_font_features(array_of({str("frac"), str("ss"), str("abcdef")})).value();
    ASSERT_EQ(features.items.size(), 3u);
    EXPECT_EQ(features.items[0].value, 1u);
    EXPECT_EQ(features.items[1].tag, uint32_t('s') << 24 | uint32_t('s') << 16 | 0x2020u);
    EXPECT_EQ(features.items[2].tag, font_feature_tag("abcd"));
}

}  // namespace
}  // namespace quorel
