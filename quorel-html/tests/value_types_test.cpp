/*
 * Tests how Quorel values become the text of HTML attributes, one value type at a time and without
 * going through an element function. Each table row gives a type, a piece of code and the expected
 * outcome; `cast` evaluates the code, converts the value and turns the result into a string that
 * can be compared. The tables move from single kinds through alternatives and lists to the
 * structured image types. The last test looks at the description of accepted input, from which the
 * type errors are worded.
 */
#include <gtest/gtest.h>

#include <string>

#include "html_test_support.hpp"
#include "quorel/html/value_types.hpp"

namespace quorel::html {
namespace {

using K = HtmlValueKind;

// `list_of` takes its item type by address, so item types are named constants at namespace scope.
// Their static storage is also what lets `&kPlain` appear in the constexpr array `kInputValue`.
constexpr HtmlValueType kPlain = HtmlValueType::of(K::PlainText);
constexpr HtmlValueType kNumber = HtmlValueType::of(K::AnyNumber);
constexpr HtmlKeywordEntry kUntilFound[] = {{"until-found", ""}};
constexpr HtmlKeywordEntry kCapitals[] = {{"sentences", ""}, {"words", ""}, {"characters", ""}};
// "additions text" is one keyword that contains a space, which clashes with the separator of a
// space-separated list. The list tests depend on that.
constexpr HtmlKeywordEntry kRelevant[] = {
    {"additions", ""}, {"additions text", ""}, {"all", ""}, {"removals", ""}, {"text", ""}};
constexpr HtmlKeywordEntry kAny[] = {{"any", ""}};
constexpr HtmlValueType kRelevantKeywords = HtmlValueType::keyword_range(kRelevant);
// A flag with one extra keyword: `true` gives an empty attribute, `false` gives none, and
// "until-found" is kept as text.
constexpr HtmlValueType kHidden[] = {HtmlValueType::of(K::Flag),
                                     HtmlValueType::keyword_range(kUntilFound)};
constexpr HtmlValueType kDir[] = {HtmlValueType::of(K::DirectionAsLtrRtl),
                                  HtmlValueType::of(K::AutoAsAuto)};
// Three alternatives that take different kinds of value: a boolean becomes "on" or "off", `none`
// becomes the word "none", and a string must be one of the keywords.
constexpr HtmlValueType kAutocapitalize[] = {HtmlValueType::of(K::BoolAsOnOff),
                                             HtmlValueType::of(K::NoneAsNone),
                                             HtmlValueType::keyword_range(kCapitals)};
constexpr HtmlValueType kExpanded[] = {HtmlValueType::of(K::BoolAsTrueFalse),
                                       HtmlValueType::of(K::NoneAsUndefined)};
// Here `none` becomes an empty string, so the attribute is still written, unlike a false flag.
constexpr HtmlValueType kLang[] = {kPlain, HtmlValueType::of(K::NoneAsBlank)};
constexpr HtmlValueType kStep[] = {HtmlValueType::of(K::NumberAboveZero),
                                   HtmlValueType::keyword_range(kAny)};
constexpr HtmlValueType kCharacter = HtmlValueType::of(K::SingleCharacter);
constexpr HtmlValueType kSrcset = HtmlValueType::of(K::SrcsetCandidate);
constexpr HtmlValueType kSizes = HtmlValueType::of(K::SizesEntry);
constexpr HtmlValueType kPixels = HtmlValueType::of(K::PixelPair);
// The list has no shorthand for a single item, but a bare string or number still passes through
// the earlier alternatives. An array such as `("a", "b")` is left to the list, which gives "a, b".
constexpr HtmlValueType kInputValue[] = {kPlain, kNumber, HtmlValueType::of(K::DateOrTime),
                                         HtmlValueType::of(K::ColorValue),
                                         HtmlValueType::list_of(&kPlain, U',', false)};

// The cast of the value `code` evaluates to: its text in quotes, "nothing",
// or "error: MESSAGE" with each hint after " | ".
std::string cast(const HtmlValueType& type, const std::string& code) {
    // The host's own source stays empty because the code is passed separately. The scope passed
    // below is empty too, so names such as `luma` or `datetime` have to come from the library.
    eval::StandInHost host("", "test.qrl", testing::html_library());
    DiagnosticSink sink;
    auto value = eval::eval_string(process_routines(), host, sink, code, NodeSpan::detached(),
                                   EvalMode::code, Scope());
    // Code that fails to evaluate yields a string that matches no expected value, so a typo in a
    // table shows up as a failed row together with its code.
    if (!value) return "bad test code: " + code;
    HtmlValueCast result = html_value_cast(type, *value);
    if (!result) {
        // The first entry of the error is the message and the rest are hints, in order.
        std::string out = "error: " + result.error()[0].str();
        for (std::size_t i = 1; i < result.error().size(); ++i)
            out += " | " + result.error()[i].str();
        return out;
    }
    // The cast can succeed without any text, meaning that the attribute is left out. The word has
    // no quotes, so it can't be confused with the empty attribute, which prints as `""`.
    if (!*result) return "nothing";
    return "\"" + (*result)->str() + "\"";
}

// `expected` is written in the form that `cast` returns, so text carries its quotes and errors
// carry their hints.
struct Case {
    HtmlValueType type;
    const char* code;
    const char* expected;
};

TEST(HtmlValueTypes, NativeKinds) {
    // Numbers are written without an exponent, so 1e21 becomes a 1 followed by 21 zeros. A year is
    // padded to four digits, 12 to "0012", and seconds are dropped when zero: 9:05:00 gives
    // "09:05" but 9:05:30 keeps them. Durations leave out zero parts, and an entirely zero one is
    // "0s". A number type takes the integer 5, while an integer type refuses 1.5.
    const Case cases[] = {
        {HtmlValueType::of(K::Flag), "true", "\"\""},
        {HtmlValueType::of(K::Flag), "false", "nothing"},
        {HtmlValueType::of(K::Flag), "\"x\"", "error: expected boolean, found string"},
        {HtmlValueType::of(K::AnyInteger), "-1", "\"-1\""},
        {HtmlValueType::of(K::AnyInteger), "1.5", "error: expected integer, found float"},
        {HtmlValueType::of(K::IntegerAtLeastZero), "0", "\"0\""},
        {HtmlValueType::of(K::IntegerAtLeastZero), "-1", "error: number must be at least zero"},
        {HtmlValueType::of(K::IntegerAboveZero), "0", "error: number must be positive"},
        {kNumber, "5", "\"5\""},
        {kNumber, "1e21", "\"1000000000000000000000\""},
        {kNumber, "float(\"nan\")", "\"NaN\""},
        {kNumber, "-float(\"inf\")", "\"-inf\""},
        {kNumber, "\"1\"", "error: expected float, found string"},
        {kCharacter, "\"é\"", "\"é\""},
        {kCharacter, "\"ab\"", "error: expected exactly one character"},
        {kPlain, "sym.pi", "\"π\""},
        {HtmlValueType::of(K::DateOrTime), "datetime(year: 2024, month: 3, day: 7)",
         "\"2024-03-07\""},
        {HtmlValueType::of(K::DateOrTime), "datetime(year: 12, month: 1, day: 2)",
         "\"0012-01-02\""},
        {HtmlValueType::of(K::DateOrTime), "datetime(hour: 9, minute: 5, second: 0)", "\"09:05\""},
        {HtmlValueType::of(K::DateOrTime), "datetime(hour: 9, minute: 5, second: 30)",
         "\"09:05:30\""},
        {HtmlValueType::of(K::DateOrTime),
         "datetime(year: 2024, month: 3, day: 7, hour: 9, minute: 5, second: 0)",
         "\"2024-03-07T09:05\""},
        {HtmlValueType::of(K::TimeSpan), "duration(weeks: 1, days: 2)", "\"1w 2d\""},
        {HtmlValueType::of(K::TimeSpan), "duration(hours: 3, minutes: 30, seconds: 5)",
         "\"3h 30m 5s\""},
        {HtmlValueType::of(K::TimeSpan), "duration()", "\"0s\""},
        {HtmlValueType::of(K::ColorValue), "luma(50%)", "\"rgb(50% 50% 50%)\""},
        {HtmlValueType::of(K::ColorValue), "red", "\"#ff4136\""},
    };
    for (const Case& c : cases) EXPECT_EQ(cast(c.type, c.code), c.expected) << c.code;
}

TEST(HtmlValueTypes, AlternativesInOrder) {
    // Two kinds of failure must stay apart. "x" fits neither alternative of `kHidden`, so the
    // error names both. A value of the right type but out of range keeps the specific message:
    // `ttb` is a direction, so it gives "direction must be horizontal", and 0 for `kStep` gives
    // "number must be positive".
    const Case cases[] = {
        {HtmlValueType::any_of(kHidden), "true", "\"\""},
        {HtmlValueType::any_of(kHidden), "false", "nothing"},
        {HtmlValueType::any_of(kHidden), "\"until-found\"", "\"until-found\""},
        {HtmlValueType::any_of(kHidden), "\"x\"", "error: expected boolean or \"until-found\""},
        {HtmlValueType::any_of(kDir), "rtl", "\"rtl\""},
        {HtmlValueType::any_of(kDir), "ttb", "error: direction must be horizontal"},
        {HtmlValueType::any_of(kDir), "auto", "\"auto\""},
        {HtmlValueType::any_of(kAutocapitalize), "true", "\"on\""},
        {HtmlValueType::any_of(kAutocapitalize), "none", "\"none\""},
        {HtmlValueType::any_of(kAutocapitalize), "\"words\"", "\"words\""},
        {HtmlValueType::any_of(kExpanded), "none", "\"undefined\""},
        {HtmlValueType::any_of(kLang), "none", "\"\""},
        {HtmlValueType::any_of(kStep), "\"any\"", "\"any\""},
        {HtmlValueType::any_of(kStep), "0.5", "\"0.5\""},
        {HtmlValueType::any_of(kStep), "0", "error: number must be positive"},
        {HtmlValueType::any_of(kInputValue), "5", "\"5\""},
        {HtmlValueType::any_of(kInputValue), "(\"a\", \"b\")", "\"a, b\""},
    };
    for (const Case& c : cases) EXPECT_EQ(cast(c.type, c.code), c.expected) << c.code;
}

TEST(HtmlValueTypes, Lists) {
    // The last argument decides whether a bare value may stand in for an array of one item. With
    // it, "a b" passes unchanged, since the separator check applies to array items; the same text
    // inside an array is refused, because it would read back as two items.
    const HtmlValueType blank = HtmlValueType::list_of(&kPlain, U' ', true);
    const HtmlValueType commas = HtmlValueType::list_of(&kPlain, U',', true);
    // Without the shorthand a lone 5 is a type error, although 5 is a valid item.
    const HtmlValueType numbers = HtmlValueType::list_of(&kNumber, U',', false);
    const HtmlValueType characters = HtmlValueType::list_of(&kCharacter, U' ', true);
    // Shows both sides of the keyword with a space: accepted as a bare string, refused as an array
    // item even though it is a valid keyword.
    const HtmlValueType relevant = HtmlValueType::list_of(&kRelevantKeywords, U' ', true);
    // A separator other than the space and the comma has no word of its own in messages and is
    // quoted as a character.
    const HtmlValueType semicolons = HtmlValueType::list_of(&kPlain, U';', false);
    // Items are joined with ", " for commas but a single space for spaces. An empty array gives an
    // empty attribute, not a missing one. Conversion reports the first bad item alone: in `(1,
    // "x", true)` that is "x".
    const Case cases[] = {
        {blank, "(\"a\", \"b\")", "\"a b\""},
        {blank, "\"a b\"", "\"a b\""},
        {blank, "(\"a b\",)",
         "error: array item may not contain a space | the array attribute will be encoded as a "
         "space-separated string"},
        {blank, "()", "\"\""},
        {commas, "(\"image/png\", \"image/jpeg\")", "\"image/png, image/jpeg\""},
        {commas, "(\"a,b\",)",
         "error: array item may not contain a comma | the array attribute will be encoded as "
         "a comma-separated string"},
        {semicolons, "(\"a;b\",)",
         "error: array item may not contain a ';' | the array attribute will be encoded "
         "as a ';'-separated string"},
        {numbers, "(0, 0, 10.5)", "\"0, 0, 10.5\""},
        {numbers, "5", "error: expected array, found integer"},
        {numbers, "(1, \"x\", true)", "error: expected float, found string"},
        {characters, "\"ab\"", "error: expected exactly one character"},
        {characters, "(\"a\", \"b\")", "\"a b\""},
        {relevant, "\"additions text\"", "\"additions text\""},
        {relevant, "(\"additions text\",)",
         "error: array item may not contain a space | the array attribute will "
         "be encoded as a space-separated string"},
    };
    for (const Case& c : cases) EXPECT_EQ(cast(c.type, c.code), c.expected) << c.code;
}

TEST(HtmlValueTypes, ImageCandidatesSizesAndPixelPairs) {
    // The same candidate types also appear in the table without a list around them, which
    // separates the checks of the item from those of the list.
    const HtmlValueType srcset = HtmlValueType::list_of(&kSrcset, U',', false);
    const HtmlValueType sizes = HtmlValueType::list_of(&kSizes, U',', false);
    const HtmlValueType pixels = HtmlValueType::list_of(&kPixels, U' ', false);
    // A width of 640 is written "640w" and a density of 1.5 "1.5x", and the two exclude each
    // other. A comma at the start of `src` is refused by the candidate itself, but one in the
    // middle, as in "a,b.png", by the list around it. Unknown keys are an error in a source
    // candidate, whereas `extra` in a sizes entry is ignored. The condition gets its parentheses
    // from the conversion.
    const Case cases[] = {
        {srcset, "((src: \"a.png\"),)", "\"a.png\""},
        {srcset, "((src: \"a.png\", width: 640), (src: \"b.png\", density: 1.5))",
         "\"a.png 640w, b.png 1.5x\""},
        {srcset, "((src: \"a.png\", width: 640, density: 2),)",
         "error: cannot specify both `width` and `density`"},
        {srcset, "((src: \"a,b.png\"),)",
         "error: array item may not contain a comma | the array attribute will be "
         "encoded as a comma-separated string"},
        {kSrcset, "(src: \",a.png\")", "error: `src` must not start or end with a comma"},
        {kSrcset, "(src: \"\")", "error: `src` must not be empty"},
        {kSrcset, "(width: 2)", "error: dictionary does not contain key \"src\""},
        {kSrcset, "(src: \"a.png\", x: 1)",
         "error: unexpected key \"x\", valid keys are \"src\", \"width\", and \"density\""},
        {kSrcset, "(src: \"a.png\", width: 0)", "error: number must be positive"},
        {sizes, "((condition: \"max-width: 600px\", size: 480pt, extra: 1),)",
         "\"(max-width: 600px) 480pt\""},
        {kSizes, "(condition: \"a\", size: 50%)",
         "error: expected length, found ratio | CSS lengths that are not expressible as Quorel "
         "lengths are not yet "
         "supported | you can use `html.elem` to create a raw attribute"},
        {pixels, "((16, 16), (32, 32))", "\"16x16 32x32\""},
        {pixels, "((16,),)",
         "error: array must contain exactly two items | the first item determines the value for "
         "the X axis and the second item the value for the Y axis"},
        {kPixels, "(16, -1)", "error: number must be at least zero"},
    };
    for (const Case& c : cases) EXPECT_EQ(cast(c.type, c.code), c.expected) << c.code;
}

TEST(HtmlValueTypes, Descriptions) {
    // Bytes fit none of the types described here, so the message has to list what the type
    // accepts. Index 0 is that message.
    auto described = [](const HtmlValueType& type) {
        return describe_cast_error(html_value_describe_input(type), Value(Bytes()))[0].str();
    };
    EXPECT_EQ(described(HtmlValueType::any_of(kHidden)),
              "expected boolean or \"until-found\", found bytes");
    // The shorthand also shows in the description: with it the item's type joins "array", without
    // it the array stands alone.
    EXPECT_EQ(described(HtmlValueType::list_of(&kPlain, U' ', true)),
              "expected array or string, found bytes");
    EXPECT_EQ(described(HtmlValueType::list_of(&kPlain, U' ', false)),
              "expected array, found bytes");
    // Asks just whether the type takes the value, without converting it. The bare string passes
    // thanks to the shorthand.
    EXPECT_TRUE(
        html_value_accepts(HtmlValueType::list_of(&kPlain, U' ', true), Value(SharedString("a"))));
    // Keywords are compared with case, so "ANY" does not match "any".
    EXPECT_FALSE(
        html_value_accepts(HtmlValueType::keyword_range(kAny), Value(SharedString("ANY"))));
}

}  // namespace
}  // namespace quorel::html
