// The decoration, script and small-capitals elements: their fields through
// set rules, the decorations and shift settings their show rules add, their
// capabilities, and case conversion of strings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/case.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::Harness;
using testing::named;

Value pt(double n) {
    return Value(Length::pt(n));
}
Value em(double n) {
    return Value(Length::ems(n));
}
const Value kRed = Value(Color::rgb(1, 0, 0));
// The entries come in by value, so each value can be moved into the dictionary. The keys stay
// plain C strings until they are inserted.
Value dict(std::vector<std::pair<const char*, Value>> entries) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : entries) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(d);
}

// Builds elements and set rules through a harness of its own. A call hands its error back for the
// test to inspect, while make and rule throw the first diagnostic's message, so a broken setup
// stops the test at once instead of being read as a result.
struct Elements {
    Harness harness;

    DiagResult<Value> call(const ElementRecord& record, std::vector<Arg> args) {
        return harness.call(Function{FunctionRepr(&record), NodeSpan::detached()}, std::move(args));
    }
    // The element with a body of "x" after the given arguments.
    Content make(const ElementRecord& record, std::vector<Arg> args) {
        // The body goes in last as a positional argument. The list is this function's own copy, so
        // the caller's case table is left as it was.
        args.push_back(testing::pos(Value(text_content_from_string(SharedString("x")))));
        auto value = call(record, std::move(args));
        if (!value) throw std::runtime_error(value.error()[0].message.str());
        return *value->get_if<Content>();
    }
    // Turns the arguments into styles without making an element. An empty argument list is
    // allowed, and the case tables below rely on it for rows with no outer setting.
    Styles rule(const ElementRecord& record, std::vector<Arg> args) {
        auto styles = element_set_rule(record, harness.engine, testing::call_args(std::move(args)));
        if (!styles) throw std::runtime_error(styles.error()[0].message.str());
        return *styles;
    }
};

// Gives the chain a known text size, which em lengths are then measured against.
Styles text_size(double points) {
    Styles styles;
    push_style_text_size(styles, TextSize{Length::pt(points)});
    return styles;
}

// An absent value prints as "unset", so it stays distinct from a field whose value is none or
// auto.
std::string repr_of(const std::optional<Value>& value) {
    return value ? repr_value(*value).str() : "unset";
}

// The field as the element reads it under the chain.
std::string styled(const Content& content, std::string_view field, const StyleChain& chain) {
    // The record comes from the content itself, so the same helper serves every element type. An
    // unknown field name gives "no field", which fails the comparison with a readable text instead
    // of dereferencing an empty id.
    const ElementRecord& record = *content.record();
    auto id = element_field_id(record, field);
    if (!id) return "no field";
    return repr_of(record.fields[*id].get_with_styles(content, chain));
}

std::string debug_of(const Decoration& decoration) {
    std::string out;
    debug_decoration(out, decoration);
    return out;
}

TEST(TextDecoElements, HighlightDefaults) {
    const ElementRecord& record = HighlightElem::record();
    // The looked-up id is dereferenced unchecked, so the name passed in must be a field of the
    // record.
    auto field_default = [&](std::string_view name) {
        return repr_of(record.fields[*element_field_id(record, name)].default_value());
    };
    EXPECT_EQ(field_default("fill"),
              repr_value(Value(Color::rgb(1.0f, 253.0f / 255, 17.0f / 255, 161.0f / 255))).str());
    // Each channel is a byte over 255: 1 is ff, 253 is fd, 17 is 11 and the alpha 161 is a1.
    EXPECT_EQ(field_default("fill"), "rgb(\"#fffd11a1\")");
    EXPECT_EQ(field_default("top-edge"), "\"ascender\"");
    EXPECT_EQ(field_default("bottom-edge"), "\"descender\"");
    EXPECT_EQ(field_default("extent"), "0pt");
    // Read through an empty chain, an element without settings shows the same.
    Elements elements;
    Content plain = elements.make(record, {});
    StyleChain root;
    EXPECT_EQ(styled(plain, "fill", root), "rgb(\"#fffd11a1\")");
    EXPECT_EQ(styled(plain, "top-edge", root), "\"ascender\"");
    EXPECT_EQ(styled(plain, "bottom-edge", root), "\"descender\"");
}

TEST(TextDecoElements, FieldsFoldOverSetRules) {
    const std::string red = repr_value(kRed).str();
    // The set arguments become an outer set rule and the own arguments go on the element, so the
    // expected text shows how the inner value combines with the outer one.
    struct Case {
        const ElementRecord* record;
        std::vector<Arg> set;
        std::vector<Arg> own;
        const char* field;
        std::string expected;
    };
    // Some fields merge and others replace. A red stroke outside and a 2pt stroke inside give "2pt
    // + " and the red, because each supplies a part the other lacks. Sides and corners merge by
    // key: a radius of 3pt with top-left 1pt inside changes that corner alone. An offset is a
    // single value, so the inner 2em simply replaces 1pt, and a fill of none replaces the red.
    const std::vector<Case> cases = {
        {&UnderlineElem::record(),
         {named("stroke", kRed)},
         {named("stroke", pt(2))},
         "stroke",
         "2pt + " + red},
        {&OverlineElem::record(), {named("stroke", kRed)}, {}, "stroke", red},
        // An inner auto hides the outer stroke.
        {&StrikeElem::record(),
         {named("stroke", kRed)},
         {named("stroke", Value(AutoValue{}))},
         "stroke",
         "auto"},
        {&UnderlineElem::record(), {}, {}, "stroke", "auto"},
        {&UnderlineElem::record(), {named("evade", Value(false))}, {}, "evade", "false"},
        {&UnderlineElem::record(),
         {named("offset", pt(1))},
         {named("offset", em(2))},
         "offset",
         "2em"},
        {&HighlightElem::record(),
         {named("stroke", dict({{"top", kRed}}))},
         {named("stroke", dict({{"left", pt(2)}}))},
         "stroke",
         "(left: 2pt, top: " + red + ")"},
        {&HighlightElem::record(),
         {named("radius", pt(3))},
         {named("radius", dict({{"top-left", pt(1)}}))},
         "radius",
         "(\n  top-left: 0% + 1pt,\n  top-right: 0% + 3pt,\n  bottom-right: 0% + 3pt,\n  "
         "bottom-left: 0% + 3pt,\n)"},
        {&HighlightElem::record(),
         {named("fill", kRed)},
         {named("fill", Value(NoneValue{}))},
         "fill",
         "none"},
        {&HighlightElem::record(),
         {named("top-edge", Value(SharedString("x-height")))},
         {},
         "top-edge",
         "\"x-height\""},
        {&HighlightElem::record(), {}, {named("bottom-edge", pt(-2))}, "bottom-edge", "-2pt"},
        {&SuperElem::record(), {named("size", pt(5))}, {}, "size", "5pt"},
        {&SubElem::record(), {}, {}, "baseline", "auto"},
        {&SmallcapsElem::record(), {named("all", Value(true))}, {}, "all", "true"},
    };
    // Each case gets a new harness and a chain holding just its own rule, so no setting leaks from
    // one row to the next.
    for (const Case& c : cases) {
        Elements elements;
        Styles styles = elements.rule(*c.record, c.set);
        StyleChain root;
        StyleChain chain = root.chain(styles);
        Content own = elements.make(*c.record, c.own);
        EXPECT_EQ(styled(own, c.field, chain), c.expected) << c.record->name << "." << c.field;
    }
}

TEST(TextDecoElements, ArgumentErrors) {
    // These cases use the raw call rather than make, since the error itself is what is compared
    // and make would throw it.
    struct Case {
        const ElementRecord* record;
        std::vector<Arg> args;
        const char* message;
    };
    const Value text = Value(text_content_from_string(SharedString("x")));
    // Apart from the two rows about a missing body, every row passes a valid body, which leaves
    // the named value as the only fault. The two edges accept different names: "descender" is
    // refused for the top edge and "ascender" for the bottom one.
    const std::vector<Case> cases = {
        {&SubElem::record(), {}, "missing argument: body"},
        {&HighlightElem::record(), {}, "missing argument: body"},
        {&UnderlineElem::record(),
         {named("stroke", Value(int64_t{1})), text},
         "expected length, color, gradient, tiling, dictionary, stroke, or auto, found integer"},
        {&StrikeElem::record(),
         {named("offset", Value(true)), text},
         "expected length or auto, found boolean"},
        {&HighlightElem::record(),
         {named("top-edge", Value(SharedString("descender"))), text},
         "expected \"ascender\", \"cap-height\", \"x-height\", \"baseline\", \"bounds\", or "
         "length"},
        {&HighlightElem::record(),
         {named("bottom-edge", Value(SharedString("ascender"))), text},
         "expected \"baseline\", \"descender\", \"bounds\", or length"},
        {&HighlightElem::record(),
         {named("fill", Value(int64_t{1})), text},
         "expected color, gradient, tiling, or none, found integer"},
        {&SuperElem::record(),
         {named("typographic", Value(int64_t{1})), text},
         "expected boolean, found integer"},
        {&SmallcapsElem::record(),
         {named("all", Value(SharedString("yes"))), text},
         "expected boolean, found string"},
    };
    for (const Case& c : cases) {
        Elements elements;
        auto result = elements.call(*c.record, c.args);
        // The message is printed on failure to tell which row broke, and the assertion keeps
        // error() from being read on a successful result.
        ASSERT_FALSE(result) << c.message;
        EXPECT_EQ(result.error()[0].message.str(), c.message);
    }
    // A leftover argument is named; strike has no `evade`.
    Elements elements;
    auto strike = elements.call(StrikeElem::record(), {named("evade", Value(true)), text});
    ASSERT_FALSE(strike);
    EXPECT_EQ(strike.error()[0].message.str(), "unexpected argument: evade");
    // A length without its unit keeps the cast's hint.
    auto offset =
        elements.call(UnderlineElem::record(), {named("offset", Value(int64_t{1})), text});
    ASSERT_FALSE(offset);
    EXPECT_EQ(offset.error()[0].message.str(), "expected length or auto, found integer");
    // Only the number of hints is checked, so their wording can change without touching this test.
    EXPECT_EQ(offset.error()[0].hints.size(), 1u);
}

// The groups need separate loops because they differ: the four line decorations are both locatable
// and tag-bearing, sub and super are tag-bearing but not locatable, and small capitals have none
// of the three.
TEST(TextDecoElements, Capabilities) {
    for (const ElementRecord* record : {&UnderlineElem::record(), &OverlineElem::record(),
                                        &StrikeElem::record(), &HighlightElem::record()}) {
        EXPECT_TRUE(element_has_capability(*record, capability::locatable)) << record->name;
        EXPECT_TRUE(element_has_capability(*record, capability::tag_bearing)) << record->name;
        EXPECT_FALSE(element_has_capability(*record, capability::plain_text)) << record->name;
    }
    for (const ElementRecord* record : {&SubElem::record(), &SuperElem::record()}) {
        EXPECT_TRUE(element_has_capability(*record, capability::tag_bearing)) << record->name;
        EXPECT_FALSE(element_has_capability(*record, capability::locatable)) << record->name;
    }
    for (CapabilityId id : {capability::locatable, capability::tag_bearing, capability::plain_text})
        EXPECT_FALSE(element_has_capability(SmallcapsElem::record(), id));
}

// At a text size of 10pt: every length comes out absolute.
TEST(TextDecoElements, DecorationsOfTheShowRules) {
    // An auto stroke reaches the decoration as a stroke whose parts are all Auto, not as a missing
    // stroke.
    const std::string kNoParts =
        "Stroke { paint: Auto, thickness: Auto, cap: Auto, join: Auto, dash: Auto, miter_limit: "
        "Auto }";
    struct Case {
        const ElementRecord* record;
        std::vector<Arg> set;
        std::vector<Arg> own;
        std::string expected;
    };
    // With 10pt text, a stroke of 0.1em becomes 1pt, an offset of -1em becomes -10pt and an extent
    // of -0.5em becomes -5pt. A radius of 50% + 1em becomes 50% + 10pt: the em part resolves but
    // the ratio is kept. The highlight's red top stroke is filled in with fixed defaults such as a
    // 1pt thickness, while the line decorations leave their unset parts Auto.
    const std::vector<Case> cases = {
        {&UnderlineElem::record(),
         {},
         {},
         "Decoration { line: Underline { stroke: " + kNoParts +
             ", offset: None, evade: true, background: false }, extent: 0.0pt }"},
        {&OverlineElem::record(),
         {named("stroke", kRed)},
         {named("stroke", em(0.1)), named("offset", em(-1)), named("evade", Value(false))},
         "Decoration { line: Overline { stroke: Stroke { paint: Custom(Solid(rgb(\"#ff0000\"))), "
         "thickness: Custom(1pt), cap: Auto, join: Auto, dash: Auto, miter_limit: Auto }, "
         "offset: Some(-10.0pt), evade: false, background: false }, extent: 0.0pt }"},
        {&StrikeElem::record(),
         {},
         {named("extent", pt(2)), named("background", Value(true))},
         "Decoration { line: Strikethrough { stroke: " + kNoParts +
             ", offset: None, background: true }, extent: 2.0pt }"},
        {&HighlightElem::record(),
         {},
         {},
         "Decoration { line: Highlight { fill: Some(rgb(\"#fffd11a1\")), stroke: Sides { left: "
         "None, top: None, right: None, bottom: None }, top_edge: \"ascender\", bottom_edge: "
         "\"descender\", radius: Corners { top_left: 0.0pt, top_right: 0.0pt, bottom_right: "
         "0.0pt, bottom_left: 0.0pt } }, extent: 0.0pt }"},
        {&HighlightElem::record(),
         {named("stroke", dict({{"top", kRed}}))},
         {named("radius", dict({{"top-left", Value(Relative{Ratio::from(0.5), Length::ems(1)})}})),
          named("fill", Value(NoneValue{})), named("extent", em(-0.5))},
         "Decoration { line: Highlight { fill: None, stroke: Sides { left: None, top: "
         "Some(FixedStroke { paint: Solid(rgb(\"#ff0000\")), thickness: 1pt, cap: Butt, join: "
         "Miter, dash: None, miter_limit: 4.0 }), right: None, bottom: None }, top_edge: "
         "\"ascender\", bottom_edge: \"descender\", radius: Corners { top_left: 50.0% + "
         "10.0pt, top_right: 0.0pt, bottom_right: 0.0pt, bottom_left: 0.0pt } }, extent: "
         "-5.0pt }"},
    };
    for (const Case& c : cases) {
        Elements elements;
        Styles set = elements.rule(*c.record, c.set);
        Styles size = text_size(10);
        StyleChain root;
        // The text size sits below the set rule, and both the rule's values and the element's own
        // are resolved against this combined chain.
        StyleChain sized = root.chain(size);
        StyleChain chain = sized.chain(set);
        Content own = elements.make(*c.record, c.own);
        EXPECT_EQ(debug_of(element_decoration(own, chain)), c.expected) << c.record->name;
    }
}

// Plays through an overline nested in an underline by hand: each level's styles are chained onto
// the level outside it before the next body is built.
TEST(TextDecoElements, DecoratedBodyAddsOneDecoration) {
    Elements elements;
    Content outer = elements.make(UnderlineElem::record(), {});
    Content inner = elements.make(OverlineElem::record(), {});
    StyleChain root;
    Content shown = decorated_body(outer, root);
    const StyledElem* styled_outer = content_as<StyledElem>(shown);
    ASSERT_NE(styled_outer, nullptr);
    // The child is the bare text, so the underline element itself is gone and its effect lives on
    // in the styles.
    EXPECT_EQ(styled_outer->child.record(), &TextElem::record());
    StyleChain outer_chain = root.chain(styled_outer->styles);
    // The inner body is built under the outer chain, yet its styles must add only its own line. If
    // they repeated the underline, the list below would hold three items.
    Content inner_shown = decorated_body(inner, outer_chain);
    const StyledElem* styled_inner = content_as<StyledElem>(inner_shown);
    ASSERT_NE(styled_inner, nullptr);
    // Read through both levels, the outer decoration comes first.
    StyleChain inner_chain = outer_chain.chain(styled_inner->styles);
    DecorationList list = text_decorations_in(inner_chain);
    // The size is asserted before the items are indexed, because a shorter list would be read out
    // of bounds.
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<UnderlineDecoration>(list.items[0].line));
    EXPECT_TRUE(std::holds_alternative<OverlineDecoration>(list.items[1].line));
}

TEST(TextShiftElements, ShiftSettings) {
    struct Case {
        const ElementRecord* record;
        std::vector<Arg> own;
        double text_size;
        std::string expected;
    };
    // Baseline and size come out as multiples of the text size, and the baseline also changes
    // sign. At 11pt, -0.5em gives 0.5 and 5.5pt gives 5.5 / 11 = 0.5, stored as -0.5. At 10pt, a
    // baseline of 2pt gives -0.2 and a size of 6pt gives 0.6 with its sign kept. Settings left at
    // auto become None. The last row has no size to divide by, so its 3pt drops out and 0.25em
    // alone gives -0.25.
    const std::vector<Case> cases = {
        {&SubElem::record(),
         {},
         11,
         "ShiftSettings { typographic: true, shift: None, size: None, kind: Sub }"},
        {&SuperElem::record(),
         {named("baseline", em(-0.5))},
         11,
         "ShiftSettings { typographic: true, shift: Some(0.5), size: None, kind: Super }"},
        {&SuperElem::record(),
         {named("baseline", pt(5.5))},
         11,
         "ShiftSettings { typographic: true, shift: Some(-0.5), size: None, kind: Super }"},
        {&SubElem::record(),
         {named("baseline", pt(2)), named("size", pt(6))},
         10,
         "ShiftSettings { typographic: true, shift: Some(-0.2), size: Some(0.6), kind: Sub }"},
        // An absolute part over a zero size counts as nothing.
        {&SubElem::record(),
         {named("baseline", Value(Length::pt(3) + Length::ems(0.25))),
          named("typographic", Value(false))},
         0,
         "ShiftSettings { typographic: false, shift: Some(-0.25), size: None, kind: Sub }"},
    };
    for (const Case& c : cases) {
        Elements elements;
        Styles size = text_size(c.text_size);
        StyleChain root;
        StyleChain chain = root.chain(size);
        Content own = elements.make(*c.record, c.own);
        std::string out;
        debug_shift_settings(out, element_shift_settings(own, chain));
        EXPECT_EQ(out, c.expected) << c.record->name;
        // The same settings must survive the trip through styles: they are stored on the body,
        // read back from the extended chain and compared as debug text.
        Content result = shifted_body(own, chain);
        const StyledElem* shown = content_as<StyledElem>(result);
        ASSERT_NE(shown, nullptr);
        auto stored = text_shift_in(chain.chain(shown->styles));
        // An empty result would mean the body carries no shift at all, and the dereference below
        // depends on this check.
        ASSERT_TRUE(stored.has_value());
        std::string again;
        debug_shift_settings(again, *stored);
        EXPECT_EQ(again, out);
    }
}

TEST(TextCaseElements, SmallcapsValue) {
    Elements elements;
    StyleChain root;
    Content all = elements.make(SmallcapsElem::record(), {named("all", Value(true))});
    Content plain = elements.make(SmallcapsElem::record(), {});
    // The value is true when all letters are to be small capitals and false when the field is left
    // at its default.
    EXPECT_TRUE(smallcaps_value(*content_as<SmallcapsElem>(all), root));
    EXPECT_FALSE(smallcaps_value(*content_as<SmallcapsElem>(plain), root));
    // With no element around, the property is unset, which is different from false.
    EXPECT_EQ(text_smallcaps_in(root), std::nullopt);
    // Even the plain element stores a value, an explicit false. A reader of the chain can
    // therefore tell small capitals that leave some letters alone from no small capitals at all.
    for (auto [content, expected] : {std::pair{all, true}, std::pair{plain, false}}) {
        Content result = smallcaps_body(content, root);
        const StyledElem* shown = content_as<StyledElem>(result);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(text_smallcaps_in(root.chain(shown->styles)), std::optional<bool>(expected));
    }
}

TEST(TextCaseElements, StringsInCase) {
    struct Case {
        const char* text;
        LetterCase letter_case;
        const char* expected;
    };
    // These rows need full Unicode mapping rather than a letter-by-letter table. A capital sigma
    // at the end of a word becomes ς and elsewhere σ, so "ΟΔΟΣ ΣΑ" shows both forms. The ß grows
    // into two letters, and the dotted capital İ becomes an i followed by a combining dot, so the
    // output can be longer than the input. Empty text stays empty.
    const Case cases[] = {
        {"abc", LetterCase::Upper, "ABC"},
        {"ΟΔΟΣ", LetterCase::Lower, "οδος"},
        {"ΟΔΟΣ ΣΑ", LetterCase::Lower, "οδος σα"},
        {"straße", LetterCase::Upper, "STRASSE"},
        {"İ", LetterCase::Lower, "i̇"},
        {"", LetterCase::Upper, ""},
    };
    for (const Case& c : cases) {
        auto out = string_in_case(c.text, c.letter_case);
        // The conversion returns a result that can be empty or failed, so it is checked before it
        // is dereferenced.
        ASSERT_TRUE(out) << c.text;
        EXPECT_EQ(*out, c.expected) << c.text;
    }
}

// The two functions treat their argument by type: a string is converted at once and returned as a
// string, while content is wrapped in styles that carry the letter case.
TEST(TextCaseElements, UpperAndLowerFunctions) {
    auto upper = testing::call_native(upper_record(), {Value(SharedString("abc"))});
    ASSERT_TRUE(upper);
    EXPECT_EQ(repr_value(*upper).str(), "\"ABC\"");
    Content body = text_content_from_string(SharedString("a"));
    auto lowered = testing::call_native(lower_record(), {Value(body)});
    ASSERT_TRUE(lowered);
    const Content* content = lowered->get_if<Content>();
    ASSERT_NE(content, nullptr);
    const StyledElem* styled_elem = content_as<StyledElem>(*content);
    ASSERT_NE(styled_elem, nullptr);
    StyleChain root;
    // The case is read back through a chain, which shows that the request is held as a style on
    // the content.
    EXPECT_EQ(text_letter_case_in(root.chain(styled_elem->styles)),
              std::optional<LetterCase>(LetterCase::Lower));
    auto wrong = testing::call_native(upper_record(), {Value(int64_t{1})});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error()[0].message.str(), "expected string or content, found integer");
    // The first string is valid on its own, so the error comes from the second one being left
    // over.
    auto extra =
        testing::call_native(upper_record(), {Value(SharedString("a")), Value(SharedString("b"))});
    ASSERT_FALSE(extra);
    EXPECT_EQ(extra.error()[0].message.str(), "unexpected argument");
}

}  // namespace
}  // namespace quorel
