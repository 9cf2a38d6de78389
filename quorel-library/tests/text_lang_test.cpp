// Language, region and script codes, and the casts of the text property values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/typed_list.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/text/text_casts.hpp"
#include "quorel/text/text_direction.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "style_levels.hpp"

namespace quorel {
namespace {

Value str(std::string_view text) {
    return Value(SharedString(text));
}

// Takes the vector by value so that its items can be moved into the shared storage instead of
// copied. An empty list is a valid input and gives an empty array, which several tests below rely
// on.
Value array_of(std::vector<Value> items) {
    SharedVector<Value> out;
    for (Value& item : items) out.push_back(std::move(item));
    return Value(Array::from_items(std::move(out)));
}

// Inserts the pairs one after another in the order given. The key is copied into a SharedString,
// while the value is moved out of the local vector.
Value dict_of(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary dict;
    for (auto& [key, value] : pairs) dictionary_insert(dict, SharedString(key), std::move(value));
    return Value(std::move(dict));
}

// Entry 0 of a hinted message is the error itself and later entries are hints, so this reads entry
// 0 alone. A success turns into "<ok>", which makes a cast that wrongly succeeds show up as a
// plain string mismatch instead of an access to a missing error.
template <class T>
std::string first_error(const HintedMessageResult<T>& result) {
    return result ? std::string("<ok>") : std::string(result.error()[0].view());
}

TEST(TextLang, CastsFoldCaseAndCheckLengths) {
    auto en = cast_lang(str("EN"));
    // ASSERT leaves the test on failure, so the dereferences below are not reached without a
    // value.
    ASSERT_TRUE(en);
    EXPECT_EQ(lang_as_str(*en), "en");
    // A two-letter code is padded to three bytes with a space: "EN" is stored as 'e', 'n', ' '.
    // lang_as_str drops the padding again, hence "en" above.
    EXPECT_EQ(en->code[2], ' ');
    // A digit passes here and in the region "12" below, so the casts look at length and not at
    // whether the characters are letters.
    EXPECT_EQ(lang_as_str(cast_lang(str("e1")).value()), "e1");
    // Regions fold to upper case, whereas languages and scripts fold to lower case.
    EXPECT_EQ(region_as_str(cast_region(str("us")).value()), "US");
    EXPECT_EQ(region_as_str(cast_region(str("12")).value()), "12");
    auto latn = cast_writing_script(str("Latn")).value();
    EXPECT_EQ(std::string(latn.code.begin(), latn.code.end()), "latn");
    EXPECT_EQ(latn.length, 4);
    EXPECT_TRUE(cast_writing_script(str("math")));

    const std::string lang_error = "expected two or three letter language code (ISO 639-1/2/3)";
    // The last entry is a single non-ASCII letter that takes two bytes in UTF-8. A check of the
    // byte length alone would accept it as a two-letter code. "en-USA" has the shape of a tag but
    // its second part has three letters, so it gets no hint, as the size of 1 below shows.
    for (const char* bad : {"english", "e", "en-USA", "\xc3\xbc"}) {
        auto result = cast_lang(str(bad));
        ASSERT_FALSE(result) << bad;
        EXPECT_EQ(first_error(result), lang_error) << bad;
        EXPECT_EQ(result.error().size(), 1u) << bad;
    }
    // A two-letter language, a hyphen and a two-letter region earn a second entry, a hint that
    // names both halves separately.
    auto hinted = cast_lang(str("en-US"));
    ASSERT_FALSE(hinted);
    ASSERT_EQ(hinted.error().size(), 2u);
    EXPECT_EQ(hinted.error()[1].view(),
              "you should leave only \"en\" in the `lang` parameter and specify \"US\" in the "
              "`region` parameter");
    // A value of the wrong type reports the type mismatch and not the text about code lengths.
    EXPECT_EQ(first_error(cast_lang(Value(int64_t(12)))), "expected string, found integer");
    EXPECT_EQ(first_error(cast_region(str("USA"))),
              "expected two letter region code (ISO 3166-1 alpha-2)");
    EXPECT_EQ(first_error(cast_writing_script(str("la"))),
              "expected three or four letter script code (ISO 15924 or 'math')");
    // The smart and optional variants take auto and none before the code itself is parsed, and
    // report them as an absent value.
    EXPECT_TRUE(cast_smart_writing_script(Value(AutoValue{})).value().is_auto());
    EXPECT_FALSE(cast_optional_region(Value(NoneValue{})).value().has_value());
}

TEST(TextLang, DirectionAndTags) {
    EXPECT_EQ(lang_direction(cast_lang(str("de")).value()), Direction::LTR);
    EXPECT_EQ(lang_direction(cast_lang(str("ar")).value()), Direction::RTL);
    EXPECT_EQ(lang_direction(cast_lang(str("yi")).value()), Direction::RTL);
    // "ara" resolves to LTR although "ar" is RTL, so a three-letter code is not mapped to its
    // two-letter form before the direction is chosen.
    EXPECT_EQ(lang_direction(cast_lang(str("ara")).value()), Direction::LTR);
    Locale pt{cast_lang(str("pt")).value(), cast_region(str("PT")).value()};
    EXPECT_EQ(locale_tag(pt).view(), "pt-PT");
    // With no region the tag is the bare language, with no trailing hyphen.
    EXPECT_EQ(lang_region_tag(cast_lang(str("de")).value(), std::nullopt).view(), "de");
}

TEST(TextPropertyCasts, ErrorsAndValues) {
    const std::string range = "stylistic set must be between 1 and 20";
    // 21 and 0 lie just outside the two ends of the range 1 to 20.
    EXPECT_EQ(first_error(cast_stylistic_sets(Value(int64_t(21)))), range);
    EXPECT_EQ(first_error(cast_stylistic_sets(Value(int64_t(0)))), range);
    // One item out of range rejects the whole array, even though the 2 before it is valid.
    EXPECT_EQ(first_error(cast_stylistic_sets(array_of({Value(int64_t(2)), Value(int64_t(21))}))),
              range);
    // Items are all cast to integers before any range is tested.
    EXPECT_EQ(first_error(cast_stylistic_sets(array_of({Value(int64_t(21)), str("2")}))),
              "expected integer, found string");
    auto sets =
        cast_stylistic_sets(array_of({Value(int64_t(1)), Value(int64_t(2)), Value(int64_t(3))}))
            .value();
    // Set n occupies bit n, so 1, 2 and 3 give 2 + 4 + 8 = 14, which is 0b1110. Bit 0 stays clear
    // because there is no set 0.
    EXPECT_EQ(sets.bits, 0b1110u);
    EXPECT_EQ(cast_stylistic_sets(array_of({})).value().bits, 0u);
    // None and an empty array both mean no sets.
    EXPECT_EQ(cast_stylistic_sets(Value(NoneValue{})).value().bits, 0u);

    // A vertical direction has the right type but is refused with its own message, unlike the
    // string below, which fails on its type.
    EXPECT_EQ(first_error(cast_text_dir(direction_value(Direction::TTB))),
              "text direction must be horizontal");
    EXPECT_EQ(cast_text_dir(direction_value(Direction::RTL)).value(), TextDir::of(Direction::RTL));
    // The direction has to be a direction value; its name as a string is not parsed.
    EXPECT_EQ(first_error(cast_text_dir(str("rtl"))), "expected direction or auto, found string");

    // A string that names no metric gets the list of accepted names without a "found string"
    // ending, since a string is an acceptable type here.
    EXPECT_EQ(first_error(cast_top_edge(str("descender"))),
              "expected \"ascender\", \"cap-height\", \"x-height\", \"baseline\", \"bounds\", or "
              "length");
    // The edge is a variant: a known name is stored as a metric, and a length is stored as it is.
    EXPECT_TRUE(std::holds_alternative<TopEdgeMetric>(cast_top_edge(str("x-height")).value().edge));
    EXPECT_TRUE(
        std::holds_alternative<Length>(cast_bottom_edge(Value(Length::pt(1))).value().edge));
    // Top and bottom edges have separate name sets, so "ascender" is refused for the bottom.
    EXPECT_FALSE(cast_bottom_edge(str("ascender")));
    // Names are matched with their case, unlike language codes: "tabular" would be accepted.
    EXPECT_FALSE(cast_smart_number_width(str("Tabular")));

    // Unknown keys are errors and are not skipped, so a near miss such as "widows" for "widow" is
    // reported.
    EXPECT_EQ(first_error(cast_costs(dict_of({{"widows", Value(Ratio::from(0.5))}}))),
              "unexpected key \"widows\", valid keys are \"hyphenation\", \"runt\", \"widow\", "
              "and \"orphan\"");
    // An integer is not converted to a ratio.
    EXPECT_EQ(first_error(cast_costs(dict_of({{"runt", Value(int64_t(2))}}))),
              "expected ratio, found integer");
    auto costs = cast_costs(dict_of({{"hyphenation", Value(Ratio::from(2.0))}})).value();
    // Keys left out stay empty instead of taking a default. This lets an outer level still supply
    // them when costs are folded along a style chain.
    EXPECT_TRUE(costs.hyphenation.has_value());
    EXPECT_FALSE(costs.runt.has_value());

    EXPECT_EQ(first_error(cast_font_features(dict_of({{"calt", Value(int64_t(-1))}}))),
              "number must be at least zero");
    // 4294967296 is 2^32, one more than a uint32_t can hold. It has to be refused, because a plain
    // narrowing would turn it into 0 and switch the feature off.
    EXPECT_EQ(first_error(cast_font_features(dict_of({{"calt", Value(int64_t(4294967296))}}))),
              "number too large");
    auto features = cast_font_features(array_of({str("frac"), str("ss"), str("abcdef")})).value();
    ASSERT_EQ(features.items.size(), 3u);
    // The array form carries tags without values, and each listed tag is switched on with 1.
    EXPECT_EQ(features.items[0].value, 1u);
    // Tags are four bytes with the first character highest. A short tag is filled up with spaces,
    // so "ss" ends in 0x2020.
    EXPECT_EQ(features.items[1].tag, uint32_t('s') << 24 | uint32_t('s') << 16 | 0x2020u);
    // A tag longer than four characters is cut, so "abcdef" equals "abcd".
    EXPECT_EQ(features.items[2].tag, font_feature_tag("abcd"));
}

using Setter = testing::StyleSetter;
using Levels = testing::StyleLevels;

// The cast runs when the setter is built, not when it is applied. The closure holds the finished
// value, so it does not depend on the lifetime of the string passed in.
Setter lang(std::string_view code) {
    Lang value = cast_lang(str(code)).value();
    return [value](Styles& s) { push_style_text_lang(s, value); };
}
// An empty optional still pushes a property whose value is no region. That differs from using no
// setter at all, because the pushed value hides the region of an outer level.
Setter region(std::optional<std::string_view> code) {
    std::optional<Region> value;
    if (code) value = cast_region(str(*code)).value();
    return [value](Styles& s) { push_style_text_region(s, value); };
}
Setter dir(Direction d) {
    return [d](Styles& s) { push_style_text_dir(s, TextDir::of(d)); };
}
Setter size(Length l) {
    return [l](Styles& s) { push_style_text_size(s, TextSize{l}); };
}

TEST(TextLocale, SizeAndLocaleOfAChain) {
    // The raw value counts 127 units to the point, so the default of 11pt reads as 11 * 127 =
    // 1397.
    EXPECT_EQ(text_size_in(StyleChain{}).to_raw(), 1397.0);
    Locale none = styles_lang_region(StyleChain{});
    EXPECT_EQ(lang_as_str(none.lang), "en");
    EXPECT_FALSE(none.region);

    // An em part is taken against the size of the level outside: 0.5 * 10pt + 2pt = 7pt.
    Levels seven({{size(Length::pt(10))}, {size(Length::ems(0.5) + Length::pt(2))}});
    EXPECT_DOUBLE_EQ(text_size_in(seven.chain()).to_pt(), 7.0);
    // Each level doubles the result of the one outside it, starting from the default: 11pt, 22pt,
    // 44pt, 88pt.
    Levels eighty_eight({{size(Length::ems(2))}, {size(Length::ems(2))}, {size(Length::ems(2))}});
    EXPECT_DOUBLE_EQ(text_size_in(eighty_eight.chain()).to_pt(), 88.0);

    Levels swiss({{lang("de"), region("CH")}});
    Locale de_ch = styles_lang_region(swiss.chain());
    EXPECT_EQ(locale_tag(de_ch).view(), "de-CH");
    // The inner level sets the region to none, which wins over "CH". The language is not set there
    // and still comes from the outer level.
    Levels hidden({{lang("de"), region("CH")}, {region(std::nullopt)}});
    Locale de = styles_lang_region(hidden.chain());
    EXPECT_EQ(locale_tag(de).view(), "de");
}

std::string fixed_name(FixedAlignment align) {
    switch (align) {
        case FixedAlignment::Start:
            return "Start";
        case FixedAlignment::Center:
            return "Center";
        // End leaves the switch so that the last return covers it and every path returns a string.
        // With no default label, compilers that check enum switches can point out an enumerator
        // that was not handled.
        case FixedAlignment::End:
            break;
    }
    return "End";
}

TEST(TextDirection, AlignmentsResolveAgainstTheDirectionInForce) {
    struct Case {
        const char* what;
        // An empty list stands for a chain with nothing set, where the language is "en" and the
        // direction is left to right.
        std::vector<std::vector<Setter>> levels;
        Alignment align;
        std::string expected;  // "x, y"
    };
    // Sets the horizontal axis alone, so the second name in the expected text shows how the
    // missing vertical axis is filled in.
    const Alignment start = Alignment::h(HAlignment::Start);
    // Start and End follow the direction in force, while Left and Right do not: under RTL, start
    // becomes End but left remains Start. An explicit direction outranks the one implied by the
    // language. A missing horizontal axis counts as start, so bottom gives "Start, End" in LTR and
    // "End, End" in RTL. A missing vertical axis gives Start.
    const Case cases[] = {
        {"start in ltr", {}, start, "Start, Start"},
        {"start under rtl", {{dir(Direction::RTL)}}, start, "End, Start"},
        {"start under ar", {{lang("ar")}}, start, "End, Start"},
        {"start under ar with ltr", {{lang("ar"), dir(Direction::LTR)}}, start, "Start, Start"},
        {"start under a three-letter code", {{lang("ara")}}, start, "Start, Start"},
        {"end under rtl", {{dir(Direction::RTL)}}, Alignment::h(HAlignment::End), "Start, Start"},
        {"left under rtl", {{dir(Direction::RTL)}}, Alignment::h(HAlignment::Left), "Start, Start"},
        {"right under rtl", {{dir(Direction::RTL)}}, Alignment::h(HAlignment::Right), "End, Start"},
        {"right in ltr", {}, Alignment::h(HAlignment::Right), "End, Start"},
        {"center + horizon",
         {{dir(Direction::RTL)}},
         Alignment::both(HAlignment::Center, VAlignment::Horizon),
         "Center, Center"},
        {"bottom in ltr", {}, Alignment::v(VAlignment::Bottom), "Start, End"},
        {"bottom in rtl", {{dir(Direction::RTL)}}, Alignment::v(VAlignment::Bottom), "End, End"},
    };
    for (const Case& c : cases) {
        Levels levels(c.levels);
        Axes<FixedAlignment> got = resolve_alignment_direction(c.align, levels.chain());
        // Both axes are joined into one string so that a failure shows the pair, and the case text
        // tells which row it was.
        EXPECT_EQ(fixed_name(got.x) + ", " + fixed_name(got.y), c.expected) << c.what;
    }

    // An automatic direction falls back to the language of the chain, here RTL for "he". An
    // explicit LTR ignores that language, and an empty chain answers through its default "en".
    Levels arabic({{lang("he")}});
    EXPECT_EQ(text_dir_or_lang_dir(TextDir::automatic(), arabic.chain()), Direction::RTL);
    EXPECT_EQ(text_dir_or_lang_dir(TextDir::of(Direction::LTR), arabic.chain()), Direction::LTR);
    EXPECT_EQ(text_dir_or_lang_dir(TextDir::automatic(), StyleChain{}), Direction::LTR);
}

TEST(TypedList, CastsEveryItemAndStopsAtTheFirstFailure) {
    auto ints = cast_to_typed_list<int64_t>(array_of({Value(int64_t(1)), Value(int64_t(2))}),
                                            &Castable<int64_t>::cast_from_value);
    ASSERT_TRUE(ints);
    ASSERT_EQ(ints->size(), 2u);
    EXPECT_EQ((*ints)[1], 2);
    // An empty array is a success with no items, not an error.
    EXPECT_EQ(
        cast_to_typed_list<int64_t>(array_of({}), &Castable<int64_t>::cast_from_value)->size(), 0u);
    // The second item is a string and the third a boolean. The error names the string, which shows
    // that casting ended there.
    EXPECT_EQ(first_error(
                  cast_to_typed_list<int64_t>(array_of({Value(int64_t(1)), str("x"), Value(true)}),
                                              &Castable<int64_t>::cast_from_value)),
              "expected integer, found string");
    // A lone value is not wrapped into a list of one.
    EXPECT_EQ(first_error(cast_to_typed_list<int64_t>(Value(int64_t(1)),
                                                      &Castable<int64_t>::cast_from_value)),
              "expected array, found integer");
    // A shared array is left as it was.
    Value shared = array_of({str("a")});
    // The copy and the original refer to the same array, so moving the copy into the cast must not
    // let it move strings out of storage that the original still uses.
    Value copy = shared;
    auto texts =
        cast_to_typed_list<SharedString>(std::move(copy), &Castable<SharedString>::cast_from_value);
    ASSERT_TRUE(texts);
    EXPECT_EQ(shared.get<Array>().items()[0].get<SharedString>().view(), "a");
}

// A host offering a book of three families: one that is only static, one
// whose first face is variable and one whose later face is.
class FontHost : public testing::TestHost {
  public:
    FontHost() {
        // Fills in the family and the flags; the other fields of the description keep their
        // initial values.
        auto face = [](std::string family, FaceFlags flags) {
            FaceDescription d;
            d.family = std::move(family);
            d.flags = flags;
            return d;
        };
        font_book_push(book_, face("Static Sans", 0));
        font_book_push(book_, face("Flex Sans", face_flag_variable));
        font_book_push(book_, face("Mixed Serif", 0));
        font_book_push(book_, face("Mixed Serif", face_flag_variable));
    }
    const FontBook& font_book() const override {
        // Counts the requests so that a test can tell whether a rule consulted the book at all.
        // The override is const, which is why the counter is mutable.
        ++asked;
        return book_;
    }
    mutable int asked = 0;

  private:
    FontBook book_;
};

// Holds its own copies of everything, because the harness that collected the warnings is gone once
// run_set returns.
struct SetOutcome {
    std::optional<Styles> styles;
    std::vector<Diagnostic> errors;
    std::vector<Diagnostic> warnings;
};

SetOutcome run_set(std::vector<testing::Arg> args, const CompileHost* host = nullptr) {
    testing::Harness harness;
    // The host is borrowed by pointer and must outlive the call. Without one, the harness keeps
    // the host it was built with.
    if (host) harness.engine.host = host;
    Arguments list = testing::call_args(std::move(args));
    SetOutcome out;
    auto styles = TextElem::set(harness.engine, list);
    if (styles)
        out.styles = std::move(*styles);
    else
        out.errors.assign(styles.error().begin(), styles.error().end());
    // Warnings are copied on both paths, so a failed rule still shows what was reported before the
    // failure.
    out.warnings.assign(harness.sink.warnings().begin(), harness.sink.warnings().end());
    return out;
}

Value families(std::vector<std::string_view> names) {
    std::vector<Value> items;
    for (std::string_view name : names) items.push_back(str(name));
    return array_of(std::move(items));
}

TEST(TextSetRule, FontFamiliesAreCheckedAgainstTheBook) {
    using testing::named;
    // No fonts at all: every family is unknown; a repeat is warned once.
    SetOutcome plain = run_set({named("font", families({"Nope Sans", "Nope Sans", "Other"}))});
    ASSERT_TRUE(plain.styles);
    ASSERT_EQ(plain.styles->entries.size(), 1u);
    // Three names give two warnings, because the repeated family is reported once. The messages
    // carry the names in lower case, whatever the spelling in the argument.
    ASSERT_EQ(plain.warnings.size(), 2u);
    EXPECT_EQ(plain.warnings[0].message.view(), "unknown font family: nope sans");
    EXPECT_EQ(plain.warnings[1].message.view(), "unknown font family: other");
    EXPECT_EQ(plain.warnings[0].span, testing::arg_span(0));
    EXPECT_EQ(plain.warnings[0].severity, Severity::warning);
    const StyleProperty* font = plain.styles->entries[0].property();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->field, text_field::font);
    EXPECT_EQ(font->span, testing::arg_span(0));

    FontHost host;
    SetOutcome checked = run_set(
        {named("font", families({"Static Sans", "Flex Sans", "Mixed Serif", "Missing"}))}, &host);
    ASSERT_TRUE(checked.styles);
    // The book is fetched once for the whole rule and not once per family; four names were given.
    EXPECT_EQ(host.asked, 1);
    // "Static Sans" is known and draws no warning. Neither does "Mixed Serif", although its second
    // face is variable: its first face is static. The warnings follow the order of the names in
    // the argument.
    ASSERT_EQ(checked.warnings.size(), 2u);
    EXPECT_EQ(checked.warnings[0].message.view(),
              "variable fonts are not currently supported and may render incorrectly");
    ASSERT_EQ(checked.warnings[0].hints.size(), 1u);
    EXPECT_EQ(checked.warnings[0].hints[0].view(),
              "try installing a static version of \"flex sans\" instead");
    EXPECT_EQ(checked.warnings[1].message.view(), "unknown font family: missing");

    // Without a font argument the book is not asked for.
    EXPECT_TRUE(run_set({named("size", Value(Length::pt(2)))}, &host).styles);
    // The count is unchanged since the run before, so setting a size alone did not touch the book.
    EXPECT_EQ(host.asked, 1);
}

TEST(TextSetRule, FirstFailingArgumentEndsTheRule) {
    using testing::named;
    // Warnings of the font check stand even when a later argument fails.
    SetOutcome out = run_set({named("font", str("Nope")), named("weight", str("bold")),
                              named("size", Value(int64_t(1)))});
    EXPECT_FALSE(out.styles);
    // The weight is valid and passes; the size is the argument that fails, which the span of
    // argument 2 confirms.
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_EQ(out.errors[0].message.view(), "expected length, found integer");
    ASSERT_EQ(out.errors[0].hints.size(), 1u);
    // The hint is built from the number that was passed, so 1 becomes 1pt.
    EXPECT_EQ(out.errors[0].hints[0].view(), "a length needs a unit - did you mean 1pt?");
    EXPECT_EQ(out.errors[0].span, testing::arg_span(2));
    EXPECT_EQ(out.warnings.size(), 1u);

    // Properties come in the table order, whatever the argument order.
    SetOutcome ordered =
        run_set({named("features", array_of({str("frac")})), named("lang", str("DE")),
                 named("fill", Value(Color::luma(0.5f))), named("font", str("A"))});
    ASSERT_TRUE(ordered.styles);
    std::vector<int> fields;
    for (const StyleEntry& entry : ordered.styles->entries)
        fields.push_back(entry.property()->field);
    // The arguments came as features, lang, fill, font, which is 31, 15, 6, 0. The entries come
    // out in ascending field order.
    EXPECT_EQ(fields, (std::vector<int>{0, 6, 15, 31}));
}

}  // namespace
}  // namespace quorel
