// The casts of the paragraph settings with casts of their own, and their
// forms read back as values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/model/par.hpp"
#include "quorel/model/structure_elements.hpp"

namespace quorel {
namespace {

// Checks how the paragraph settings convert from dynamic values, how they turn back into values,
// and how they resolve through styles. Small builders make lengths, ratios and dictionaries, which
// the tests nest into the inputs a user could write. A failing cast is reduced by error_of to its
// first message, so that exact wording can be compared in tables. Successful casts are inspected
// directly or turned back into a value and compared by its printed form. The last test leaves
// casts aside and reads the fields of the paragraph element through style chains, with and without
// rules.
Value length(double pt, double em = 0) {
    return Value(Length{AbsoluteLength::pt(pt), EmLength::from(em)});
}
Value ratio(double percent) {
    return Value(Ratio::percent(percent));
}
Value relative(double percent, double pt) {
    return Value(Relative{Ratio::percent(percent), Length::pt(pt)});
}
// Takes the pairs by value so that the values can be moved into the dictionary. Nested calls build
// inner dictionaries first, so a whole setting can be written as one expression.
Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [k, v] : pairs) dictionary_insert(d, SharedString(k), std::move(v));
    return Value(std::move(d));
}

// Runs the cast and flattens its outcome to one string. An unexpected success gives "ok", which
// then shows up in the failed comparison instead of passing unnoticed. Just the first error is
// reported, without its hints.
template <class T>
std::string error_of(Value value) {
    HintedMessageResult<T> r = Castable<T>::cast_from_value(std::move(value));
    if (r) return "ok";
    // The empty check has to come before the index, since a failed result with no diagnostics
    // would have no element 0.
    return r.error().empty() ? "" : r.error()[0].str();
}

TEST(ParCasts, JustificationLimitsErrors) {
    using Limits = JustificationLimits;
    struct Case {
        Value value;
        std::string message;
    };
    // The checks run on the ratio part and the length part separately. A `min` of -0.01em counts
    // as a relative length with a 0% ratio, so it fails with the ratio message, just like a plain
    // 0%. For 90% + 1pt the ratio passes and the length is refused, because a minimum may only
    // shrink the space. Bad bounds are wrapped in a text naming the bound and its part, while
    // missing or unexpected keys are reported without that prefix.
    const std::vector<Case> cases = {
        {dict({{"spacing", dict({{"min", ratio(0)}, {"max", ratio(150)}})}}),
         "`min` value of `spacing` is invalid (ratio must be positive)"},
        {dict({{"spacing", dict({{"min", length(0, -0.01)}, {"max", ratio(150)}})}}),
         "`min` value of `spacing` is invalid (ratio must be positive)"},
        {dict({{"spacing", dict({{"min", relative(90, 1)}, {"max", ratio(150)}})}}),
         "`min` value of `spacing` is invalid (length must be negative or zero)"},
        {dict({{"spacing", dict({{"min", ratio(90)}, {"max", relative(120, -1)}})}}),
         "`max` value of `spacing` is invalid (length must be positive or zero)"},
        {dict({{"spacing", dict({{"max", ratio(150)}})}}),
         "dictionary does not contain key \"min\""},
        {dict({{"tracking", dict({{"min", ratio(1)}, {"max", length(0)}})}}),
         "`min` value of `tracking` is invalid (expected length, found ratio)"},
        {dict({{"tracking", dict({{"min", length(1)}, {"max", length(0)}})}}),
         "`min` value of `tracking` is invalid (length must be negative or zero)"},
        {dict({{"spacing", dict({{"min", ratio(90)}, {"max", ratio(110)}, {"x", length(0)}})}}),
         "unexpected key \"x\", valid keys are \"min\" and \"max\""},
        {dict({{"x", length(0)}}),
         "unexpected key \"x\", valid keys are \"spacing\" and \"tracking\""},
        {length(1), "expected dictionary, found length"},
        {dict({{"spacing", length(1)}}), "expected dictionary, found length"},
    };
    // The value is copied for the call, because the cast consumes its argument and the table is
    // const.
    for (const Case& c : cases) EXPECT_EQ(error_of<Limits>(c.value), c.message);
}

// Giving one part must leave the other one unset rather than filled with a default, since the
// merging of style rules relies on telling the two apart.
TEST(ParCasts, JustificationLimitsKeepOnlyTheGivenParts) {
    Value only_tracking =
        dict({{"tracking", dict({{"min", length(0, -0.01)}, {"max", length(0, 0.02)}})}});
    HintedMessageResult<JustificationLimits> limits =
        Castable<JustificationLimits>::cast_from_value(only_tracking);
    // The result must hold a value before the lines below look inside it.
    ASSERT_TRUE(limits);
    EXPECT_FALSE(limits->spacing);
    ASSERT_TRUE(limits->tracking);
    EXPECT_EQ(limits->tracking->max.em.get(), 0.02);
    // The part that was not given is left out of the dictionary altogether, so the printed form
    // equals the input.
    EXPECT_EQ(repr_value(Castable<JustificationLimits>::into_value(*limits)).str(),
              "(tracking: (min: -0.01em, max: 0.02em))");
    // Both parts, in that order; spacing bounds are relative lengths.
    Value both = Castable<JustificationLimits>::into_value(default_justification_limits());
    // This refers to the dictionary inside `both`, which must stay alive while the entries are
    // inspected.
    const Dictionary& d = both.get<Dictionary>();
    ASSERT_EQ(dictionary_len(d), 2u);
    EXPECT_EQ(dictionary_key_span(d)[0].view(), "spacing");
    const Value* spacing = dictionary_find(d, "spacing");
    EXPECT_TRUE(dictionary_find(spacing->get<Dictionary>(), "min")->is<Relative>());
    const Value* tracking = dictionary_find(d, "tracking");
    // Tracking bounds come back as plain lengths, in line with the refusal of a ratio for tracking
    // above.
    EXPECT_TRUE(dictionary_find(tracking->get<Dictionary>(), "max")->is<Length>());
}

TEST(ParCasts, FirstLineIndent) {
    // A bare length is shorthand for the amount, with `all` left at false; the value written back
    // is the full dictionary.
    HintedMessageResult<FirstLineIndent> plain =
        Castable<FirstLineIndent>::cast_from_value(length(0, 1));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->all);
    EXPECT_EQ(repr_value(Castable<FirstLineIndent>::into_value(*plain)).str(),
              "(amount: 1em, all: false)");
    HintedMessageResult<FirstLineIndent> all = Castable<FirstLineIndent>::cast_from_value(
        dict({{"amount", length(2)}, {"all", Value(true)}}));
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->all);

    // The amount is required in the dictionary form, even when `all` is present.
    EXPECT_EQ(error_of<FirstLineIndent>(dict({{"all", Value(true)}})),
              "dictionary does not contain key \"amount\"");
    // The amount is valid here, so the error can come only from `all`.
    EXPECT_EQ(error_of<FirstLineIndent>(dict({{"amount", length(1)}, {"all", length(1)}})),
              "expected boolean, found length");
    EXPECT_EQ(error_of<FirstLineIndent>(dict({{"amount", length(1)}, {"b", length(1)}})),
              "unexpected key \"b\", valid keys are \"amount\" and \"all\"");
    EXPECT_EQ(error_of<FirstLineIndent>(ratio(5)), "expected length or dictionary, found ratio");
}

TEST(ParCasts, LineBreaks) {
    EXPECT_EQ(
        Castable<Smart<LineBreakStrategy>>::cast_from_value(Value(SharedString("simple")))->custom,
        LineBreakStrategy::Simple);
    EXPECT_EQ(Castable<Smart<LineBreakStrategy>>::cast_from_value(Value(SharedString("optimized")))
                  ->custom,
              LineBreakStrategy::Optimized);
    EXPECT_TRUE(Castable<Smart<LineBreakStrategy>>::cast_from_value(Value(AutoValue{}))->is_auto());
    // Names are matched with their case, so the capital S makes this an unknown strategy.
    EXPECT_EQ(error_of<Smart<LineBreakStrategy>>(Value(SharedString("Simple"))),
              "expected \"simple\", \"optimized\", or auto");
}

TEST(ParElement, FieldsReadThroughStyles) {
    // Goes from the name to the field id, then to the value under the given chain, then to its
    // printed form. A field without a value reads as "nothing", which matches none of the
    // expectations.
    auto read = [](std::string_view name, const StyleChain& chain) {
        std::optional<FieldId> id = element_field_id(ParElem::record(), name);
        EXPECT_TRUE(id) << name;
        std::optional<Value> v = element_field_from_styles(ParElem::record(), *id, chain);
        return v ? repr_value(*v).str() : std::string("nothing");
    };
    // With no rules in the chain, the reads below give the defaults of the element.
    const StyleChain none;
    EXPECT_EQ(read("leading", none), "0.65em");
    EXPECT_EQ(read("spacing", none), "1.2em");
    EXPECT_EQ(read("linebreaks", none), "auto");
    EXPECT_EQ(read("first-line-indent", none), "(amount: 0pt, all: false)");

    // A rule that gives only tracking keeps the spacing from further out.
    Styles outer, inner;
    push_style_par_justification_limits(
        outer, {JustificationBounds<Relative>{Relative::from_ratio(Ratio::percent(90)),
                                              Relative::from_ratio(Ratio::percent(110))},
                std::nullopt});
    push_style_par_justification_limits(
        inner, {std::nullopt, JustificationBounds<Length>{Length::ems(-0.01), Length::ems(0.02)}});
    // The chain points into the entries of `outer`, so that list must stay alive and must not grow
    // while the chain is in use.
    StyleChain outer_chain{outer.entries.data(), outer.entries.size(), nullptr};
    StyleChain both = outer_chain.chain(inner);
    // Field 3 is addressed by its number here; the value it yields is the dictionary of
    // justification limits, merged from both rules.
    Value limits = *element_field_from_styles(ParElem::record(), 3, both);
    const Value* spacing = dictionary_find(limits.get<Dictionary>(), "spacing");
    ASSERT_TRUE(spacing);
    // The expected side is printed from a value as well, so the check does not depend on how 90%
    // is spelled.
    EXPECT_EQ(repr_value(*dictionary_find(spacing->get<Dictionary>(), "min")).str(),
              repr_value(Value(Relative::from_ratio(Ratio::percent(90)))).str());
    EXPECT_TRUE(dictionary_find(limits.get<Dictionary>(), "tracking"));
}

}  // namespace
}  // namespace quorel
