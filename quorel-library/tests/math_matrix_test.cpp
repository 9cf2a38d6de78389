// Matrices, vectors and case distinctions: delimiter partners, the folding
// augmentation under nested rules, padding and the debug texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/style_value.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/math/matrix.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::call_args;
using testing::Harness;
using testing::named;
using testing::pos;

// An empty chain to read against: a property looked up through it gives the element's default. The
// chains in the tests below grow from it through chain().
const StyleChain kRoot;

// Builds an element through its record's constructor, the path a call takes, with a fresh Harness
// each time. A failed call becomes an exception carrying the first diagnostic's text, so the test
// stops there and never reads a missing result.
Content construct(const ElementRecord& record, std::vector<Arg> args) {
    Harness h;
    Arguments list = call_args(std::move(args));
    auto out = record.construct(h.engine, list);
    if (!out) throw std::runtime_error(out.error()[0].message.str());
    return *out;
}
// Runs the record's set entry instead of its constructor, so the result holds style properties and
// no element. The tests keep each returned list in a named local for as long as a chain built on
// it is read.
Styles set_rule(const ElementRecord& record, std::vector<Arg> args) {
    Harness h;
    Arguments list = call_args(std::move(args));
    auto out = record.set(h.engine, list);
    if (!out) throw std::runtime_error(out.error()[0].message.str());
    return *out;
}
// Inserts the entries in the order given. The keys are views and are copied into shared strings
// here, so they need to live only until the call returns.
Value dict(std::vector<std::pair<std::string_view, Value>> entries) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : entries) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(std::move(d));
}

TEST(Delimiter, PartnersByClass) {
    // Brackets are listed in both directions, since a closing one given first must yield its
    // opening twin: ']' gives '['. The two kinds of bar are their own partners.
    const std::pair<char32_t, std::optional<char32_t>> cases[] = {
        {U'(', U')'}, {U'[', U']'},          {U']', U'['},           {U'{', U'}'},
        {U'}', U'{'}, {U')', U'('},          {U'\u27E8', U'\u27E9'}, {U'\u2308', U'\u2309'},
        {U'|', U'|'}, {U'\u2016', U'\u2016'}};
    for (auto [open, close] : cases) {
        // The character is traced as a number, so that a failure names the row by its code point.
        SCOPED_TRACE(static_cast<uint32_t>(open));
        EXPECT_EQ(matching_delimiter(open), close);
    }
    // No delimiter has no partner: the empty value passes through and does not fall back to a
    // default.
    EXPECT_EQ(matching_delimiter(std::nullopt), std::nullopt);
    // A symbol of two characters is no delimiter; a letter is none either.
    EXPECT_EQ(cast_delimiter(Value(NoneValue{}))->has_value(), false);
    // Unlike none, which casts successfully to an empty delimiter, a letter makes the cast itself
    // fail, and the message quotes the offending text.
    EXPECT_EQ(cast_delimiter(Value(SharedString("x"))).error()[0].str(),
              "invalid delimiter: \"x\"");
    // One string is enough for a pair: the opening side is taken as given and the closing side is
    // filled with its partner, so "(" yields "(" and ")".
    std::string debug;
    debug_delimiter_pair(debug, *cast_delimiter_pair(Value(SharedString("("))));
    EXPECT_EQ(debug, "DelimiterPair { open: Delimiter(Some('(')), close: Delimiter(Some(')')) }");
}

// A set rule's delimiter pair is boxed with its own type identity first,
// then presence flags and characters; the copy is a copy.
TEST(Delimiter, BoxedPairInSetRules) {
    // Sets `delim` alone, so entry 0 is certain to be its property. The box is returned by value
    // because the rule that holds it ends with the lambda.
    auto box_of = [](const char* delim) {
        Styles rule = set_rule(MatElem::record(), {named("delim", Value(SharedString(delim)))});
        return rule.entries[0].property()->value;
    };
    auto hash_of = [](const StyleValueBox& box) {
        Hasher128 h;
        box.hash(h);
        return h.finish128();
    };
    const StyleValueBox square = box_of("[");
    // Must stop the test on null, because the pointer is dereferenced in the last check.
    ASSERT_NE(square.get_if<DelimiterPair>(), nullptr);
    std::string debug;
    square.debug(debug);
    EXPECT_EQ(debug, "DelimiterPair { open: Delimiter(Some('[')), close: Delimiter(Some(']')) }");
    // The two boxes come from separate set rules, so equal hashes show that the content is hashed
    // and not the address it lives at.
    EXPECT_EQ(hash_of(square), hash_of(box_of("[")));
    EXPECT_NE(hash_of(square), hash_of(box_of("{")));
    // Different identities keep boxes of different types apart in the hash, even where the bytes
    // of their values agree.
    EXPECT_NE(style_type_id<DelimiterPair>.lo, style_type_id<Relative>.lo);
    // Copying must duplicate the boxed pair: the addresses differ while the values compare equal.
    const StyleValueBox copy = square;
    EXPECT_NE(copy.get_if<DelimiterPair>(), square.get_if<DelimiterPair>());
    EXPECT_EQ(*copy.get_if<DelimiterPair>(), *square.get_if<DelimiterPair>());
}

TEST(Augment, FoldsUnderNestedRules) {
    const Value red(Color::rgb(1.0f, 0.0f, 0.0f));
    // Each rule gives one half of the augmentation: this one only a stroke, the next one only a
    // line. A result with both can therefore come only from folding the two.
    Styles outer = set_rule(MatElem::record(), {named("augment", dict({{"stroke", red}}))});
    Styles inner =
        set_rule(MatElem::record(), {named("augment", dict({{"vline", Value(int64_t{2})}}))});
    Styles off = set_rule(MatElem::record(), {named("augment", Value(NoneValue{}))});
    // The order of chaining is the nesting: a rule chained later is the inner one and takes
    // precedence.
    const StyleChain outside = kRoot.chain(outer);
    const StyleChain inside = outside.chain(inner);

    // This matrix has no augmentation of its own, so whatever the getter returns for it comes from
    // the chain.
    Content plain = construct(MatElem::record(), {pos(Value(int64_t{1}))});
    const MatElem& fields = *content_as<MatElem>(plain);
    EXPECT_FALSE(mat_augment(fields, kRoot).has_value());
    // The inner rule's line, in the outer rule's red.
    auto lines = mat_augment(fields, inside);
    ASSERT_TRUE(lines.has_value());
    // The lines are copied into a standard vector so that one comparison covers both their number
    // and their values.
    EXPECT_EQ(std::vector<int64_t>(lines->vline.begin(), lines->vline.end()),
              std::vector<int64_t>{2});
    // Has to be an assertion, since the custom stroke is dereferenced right after it.
    ASSERT_FALSE(lines->stroke.is_auto());
    EXPECT_FALSE(lines->stroke.custom->paint.is_auto());
    // An inner none removes them; an own none keeps them off; an own line
    // takes the rules' stroke.
    EXPECT_FALSE(mat_augment(fields, inside.chain(off)).has_value());
    Content own_none = construct(MatElem::record(), {named("augment", Value(NoneValue{}))});
    EXPECT_FALSE(mat_augment(*content_as<MatElem>(own_none), inside).has_value());
    Content own_line = construct(MatElem::record(), {named("augment", Value(int64_t{1}))});
    // Read with the outer rule only, which draws no line: the 1 is the element's own, and the
    // stroke is the part that the chain adds.
    auto own = mat_augment(*content_as<MatElem>(own_line), outside);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->vline.front(), 1);
    EXPECT_FALSE(own->stroke.is_auto());

    // Materialize writes the folded chain value.
    const ElementFieldEntry& entry = MatElem::record().fields[2];
    // Starts as a second handle to the same content. Materializing must write to this one alone,
    // which the later check that `plain` still lacks the field confirms.
    Content written = plain;
    entry.materialize(written, inside);
    EXPECT_TRUE(entry.has(written));
    auto stored = content_as<MatElem>(written)->augment.get();
    ASSERT_TRUE(stored.has_value());
    // The 2 is the inner rule's line, so what was stored is the fold and not the nearest rule's
    // bare value.
    EXPECT_EQ(stored->vline.front(), 2);
    EXPECT_FALSE(stored->stroke.is_auto());
    EXPECT_FALSE(entry.has(plain));
    // Read back as a value, the stroke makes it a dictionary.
    EXPECT_TRUE(entry.get(written)->is<Dictionary>());
}

TEST(Augment, FoldKeepsInnerLinesAndMergesStrokes) {
    Augment inner;
    inner.hline.push_back(1);
    Stroke thick;
    // The inner stroke sets only a thickness, while the outer one sets paint and another
    // thickness. The thickness thus shows which side wins, and the paint shows that the gaps are
    // filled.
    thick.thickness = Smart<Length>::of(Length::pt(2.0));
    inner.stroke = Smart<Stroke>::of(thick);
    Augment outer;
    outer.vline.push_back(3);
    Stroke red;
    red.paint = Smart<Paint>::of(Paint(Color::rgb(1.0f, 0.0f, 0.0f)));
    red.thickness = Smart<Length>::of(Length::pt(9.0));
    outer.stroke = Smart<Stroke>::of(red);
    Augment folded = fold_augment(inner, outer);
    EXPECT_EQ(folded.hline.size(), 1u);
    // Lines are not merged: the outer 3 is dropped although the inner side has no vertical line at
    // all.
    EXPECT_TRUE(folded.vline.empty());
    // Strokes merge field by field: the inner 2pt beats the outer 9pt, and the paint comes from
    // the outer stroke because the inner one left it automatic.
    EXPECT_EQ(*folded.stroke.custom->thickness.custom, Length::pt(2.0));
    EXPECT_FALSE(folded.stroke.custom->paint.is_auto());
    // An automatic stroke yields on either side.
    EXPECT_FALSE(fold_augment(Augment{}, outer).stroke.is_auto());
    EXPECT_FALSE(fold_augment(inner, Augment{}).stroke.is_auto());
    std::string debug;
    // A bare integer means one vertical line. A negative offset is kept as written, as the cast
    // knows no column count to resolve it against.
    debug_augment(debug, *cast_augment(Value(int64_t{-2})));
    EXPECT_EQ(debug, "Augment { hline: [], vline: [-2], stroke: Auto }");
}

TEST(Matrix, PadsWithOneSharedEmptyCellAndHidesTheGap) {
    // Takes the items by value so that they can be moved into the array.
    auto row = [](std::vector<Value> items) {
        auto values = SharedVector<Value>::with_capacity(items.size());
        for (Value& v : items) values.push_back(std::move(v));
        return Value(Array::from_items(std::move(values)));
    };
    // The longest row sets the width: rows of one and three cells become two rows of three, the
    // first being 1, empty, empty.
    Content mat = construct(MatElem::record(),
                            {pos(row({Value(int64_t{1})})),
                             pos(row({Value(int64_t{2}), Value(int64_t{3}), Value(int64_t{4})})),
                             named("gap", Value(Length::ems(1.0)))});
    const MatElem& fields = *content_as<MatElem>(mat);
    ASSERT_EQ(fields.rows.size(), 2u);
    ASSERT_EQ(fields.rows[0].size(), 3u);
    EXPECT_TRUE(fields.rows[0][1].is_empty());
    // Equal header pointers mean one allocation: both padding cells are handles to the same empty
    // content.
    EXPECT_EQ(fields.rows[0][1].header(), fields.rows[0][2].header());
    EXPECT_EQ(mat_row_gap(fields, kRoot).length, Length::ems(1.0));
    EXPECT_EQ(mat_column_gap(fields, kRoot).length, Length::ems(1.0));
    // `gap` has no id, no value and no part in equality.
    EXPECT_FALSE(MatElem::record().field_id_by_name("gap").has_value());
    // It still takes up slot 3 of the field table, so the ids after it count it: the row gap is 4,
    // the column gap 5 and the rows 6.
    EXPECT_EQ(MatElem::record().fields[3].name, "gap");
    EXPECT_FALSE(MatElem::record().fields[3].has(mat));
    EXPECT_EQ(*MatElem::record().field_id_by_name("rows"), 6);

    // The rule's properties come in field order; `gap` fills the gap not given.
    Styles rule = set_rule(MatElem::record(), {named("column-gap", Value(Length::ems(3.0))),
                                               named("gap", Value(Length::ems(1.0))),
                                               named("delim", Value(SharedString("[")))});
    // Three arguments give three properties, but not one each by name: `gap` is turned into a row
    // gap and leaves no entry of its own.
    ASSERT_EQ(rule.entries.size(), 3u);
    EXPECT_EQ(rule.entries[0].property()->field, 0);
    EXPECT_EQ(rule.entries[1].property()->field, 4);
    EXPECT_EQ(rule.entries[2].property()->field, 5);
    Content bare = construct(MatElem::record(), {});
    const StyleChain chain = kRoot.chain(rule);
    EXPECT_EQ(mat_row_gap(*content_as<MatElem>(bare), chain).length, Length::ems(1.0));
    // The explicit column gap of 3em wins over the general 1em, whatever the order of the
    // arguments.
    EXPECT_EQ(mat_column_gap(*content_as<MatElem>(bare), chain).length, Length::ems(3.0));
}

TEST(VecAndCases, ReadTheirDefaultsAndRules) {
    Content cases = construct(CasesElem::record(), {pos(Value(SharedString("a")))});
    const CasesElem& fields = *content_as<CasesElem>(cases);
    // The closing brace is part of the default pair, even though a case distinction read without
    // rules is given no delimiter at all.
    EXPECT_EQ(cases_delim(fields, kRoot), (DelimiterPair{U'{', U'}'}));
    EXPECT_FALSE(cases_reverse(fields, kRoot));
    EXPECT_EQ(cases_gap(fields, kRoot).length, Length::ems(0.2));
    Styles rule = set_rule(CasesElem::record(), {named("delim", Value(SharedString("[")))});
    EXPECT_EQ(cases_delim(fields, kRoot.chain(rule)), (DelimiterPair{U'[', U']'}));
    // A vector without arguments is legal and simply has no children.
    Content vec = construct(VecElem::record(), {});
    EXPECT_TRUE(content_as<VecElem>(vec)->children.empty());
    EXPECT_EQ(vec_align(*content_as<VecElem>(vec), kRoot), HAlignment::Center);
    std::string debug;
    debug_content(vec, debug);
    // The debug text shows the fields as stored, not as resolved: the alignment prints None
    // although the getter above answers Center.
    EXPECT_EQ(debug, "VecElem { delim: None, align: None, gap: None, children: [] }");
}

}  // namespace
}  // namespace quorel
