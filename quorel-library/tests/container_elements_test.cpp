// The containers and placement elements: records, constructors, set rules
// and styled reads with folding. Block spacing, block bodies, copies and
// hashes are in container_bodies_test.cpp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_support.hpp"
#include "element_args.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {
namespace {

using namespace element_tests;
using namespace container_support;

// Pins the data that styles, field reads and the other tests address elements by: titles, debug
// names, field ids and capabilities. The tests also use the ids as positions in `fields`, so
// moving a field means changing the numbers there too.
TEST(ContainerElements, RecordsFieldIdsAndCapabilities) {
    struct Row {
        const ElementRecord& record;
        std::string_view title;
        std::string_view debug_name;
        // nullopt stands for a name that must not resolve to an id.
        std::vector<std::pair<std::string_view, std::optional<FieldId>>> ids;
        bool locatable, query_exempt, tag_bearing;
    };
    // A row may leave fields out: the block's skips ids 3 to 6, of which 4 is the stroke that the
    // folding test reads.
    const Row rows[] = {
        {BoxElem::record(),
         "Box",
         "BoxElem",
         {{"width", 0},
          {"height", 1},
          {"baseline", 2},
          {"fill", 3},
          {"stroke", 4},
          {"radius", 5},
          {"inset", 6},
          {"outset", 7},
          {"clip", 8},
          {"body", 9}},
         false,
         false,
         false},
        {BlockElem::record(),
         "Block",
         "BlockElem",
         {{"width", 0},
          {"height", 1},
          {"breakable", 2},
          {"outset", 7},
          {"spacing", std::nullopt},
          {"above", 9},
          {"below", 10},
          {"clip", 11},
          {"sticky", 12},
          {"body", 13}},
         false,
         false,
         false},
        {InlineElem::record(),
         "Inline",
         "InlineElem",
         {{"body", std::nullopt}},
         false,
         false,
         false},
        {PlaceElem::record(),
         "Place",
         "PlaceElem",
         {{"alignment", 0},
          {"scope", 1},
          {"float", 2},
          {"clearance", 3},
          {"dx", 4},
          {"dy", 5},
          {"body", 6}},
         true,
         true,
         true},
        {FlushElem::record(), "Flush", "FlushElem", {{"body", std::nullopt}}, false, false, false},
        {ColumnsElem::record(),
         "Columns",
         "ColumnsElem",
         {{"count", 0}, {"gutter", 1}, {"body", 2}},
         false,
         false,
         false},
        {ColbreakElem::record(),
         "Column Break",
         "ColbreakElem",
         {{"weak", 0}},
         false,
         false,
         false},
        {RepeatElem::record(),
         "Repeat",
         "RepeatElem",
         {{"body", 0}, {"gap", 1}, {"justify", 2}},
         false,
         false,
         true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.record.title, row.title);
        EXPECT_EQ(row.record.debug_name, row.debug_name);
        for (const auto& [name, id] : row.ids)
            EXPECT_EQ(row.record.field_id_by_name(name), id) << row.record.name << "." << name;
        EXPECT_EQ(element_has_capability(row.record, capability::locatable), row.locatable);
        EXPECT_EQ(element_has_capability(row.record, capability::query_exempt), row.query_exempt);
        EXPECT_EQ(element_has_capability(row.record, capability::tag_bearing), row.tag_bearing)
            << row.record.name;
        // None of these elements is expected to have plain_text, so the rows carry no column for
        // it.
        EXPECT_EQ(element_has_capability(row.record, capability::plain_text), false);
    }
    // Ids run from 0 to 13. `spacing` takes position 8 in the list although its name gives no id,
    // which is why `above` starts at 9.
    EXPECT_EQ(BlockElem::record().fields.size(), 14u);
    // `spacing` is described but never stored.
    const ElementFieldEntry& spacing = BlockElem::record().fields[8];
    EXPECT_EQ(spacing.name, "spacing");
    // This has to stop the test on failure, because the next line calls through the pointer.
    ASSERT_NE(spacing.default_value, nullptr);
    EXPECT_EQ(repr_value(spacing.default_value()).str(), "1.2em");
    EXPECT_EQ(spacing.input_info().size(), 2u);
    Content spaced = built(BlockElem::record(), args_of({named("spacing", em(1))}));
    // The 1em was accepted by the constructor but went into `above` and `below`, so this entry
    // reports neither a set field nor a value.
    EXPECT_FALSE(spacing.has(spaced));
    EXPECT_EQ(repr_of(spacing.get(spaced)), "nothing");
    // With no fields at all, the inline element's `body` cannot resolve to an id, as its row above
    // expects.
    EXPECT_TRUE(InlineElem::record().fields.empty());
    // `place.flush` is the flush element's function.
    const Binding* flush = element_scope(PlaceElem::record()).get("flush");
    ASSERT_NE(flush, nullptr);
    EXPECT_EQ(repr_value(flush->value).str(), "flush");
    // The scope belongs to the one element: the box does not offer `flush`.
    EXPECT_EQ(element_scope(BoxElem::record()).get("flush"), nullptr);
}

// Each case runs one constructor and compares a single string, which is either the first error or
// the debug text of the built element. The second part looks at which positional arguments are
// taken and which stay behind.
TEST(ContainerElements, Constructors) {
    struct Case {
        const ElementRecord& record;
        Arguments args;
        const char* outcome;
    };
    // Some outcomes depend on the order of reading. A float is not taken as the column count, so
    // 2.0 is left as the first positional argument and fails as the body. Body and count may come
    // in either order. A repeat with a bad gap and no body reports the missing body, so the body
    // is read before the gap. When a name is given twice the last one wins: gap 1pt, then 3pt,
    // stores 3pt.
    const Case cases[] = {
        {BoxElem::record(), args_of({named("height", Value(Fraction::from(1)))}),
         "error: expected relative length or auto, found fraction"},
        {BoxElem::record(), args_of({named("width", Value(SharedString("x")))}),
         "error: expected auto, relative length, or fraction, found string"},
        {BoxElem::record(), args_of({named("fill", pt(1))}),
         "error: expected color, gradient, tiling, or none, found length"},
        // A dictionary without any corner key is not a corner dictionary.
        {BoxElem::record(), args_of({named("radius", dict({{"x", pt(1)}}))}),
         "error: unexpected key \"x\""},
        {BoxElem::record(), args_of({named("radius", dict({{"x", pt(1)}, {"rest", pt(1)}}))}),
         "error: unexpected key \"x\", valid keys are \"top-left\", \"top-right\", "
         "\"bottom-right\", \"bottom-left\", \"left\", \"top\", \"right\", \"bottom\", and "
         "\"rest\""},
        {BlockElem::record(), args_of({named("width", Value(Fraction::from(1)))}),
         "error: expected relative length or auto, found fraction"},
        {BlockElem::record(), args_of({named("above", Value(SharedString("x")))}),
         "error: expected relative length, fraction, or auto, found string"},
        {ColumnsElem::record(), args_of({pos(Value(int64_t{0})), pos(body())}),
         "error: number must be positive"},
        {ColumnsElem::record(), args_of({pos(Value(int64_t{-1})), pos(body())}),
         "error: number must be positive"},
        {ColumnsElem::record(), args_of({pos(Value(2.0)), pos(body())}),
         "error: expected content, found float"},
        {ColumnsElem::record(), args_of({named("gutter", Value(Fraction::from(1))), pos(body())}),
         "error: expected relative length, found fraction"},
        {ColumnsElem::record(), args_of({pos(Value(int64_t{2}))}), "error: missing argument: body"},
        {RepeatElem::record(), args_of({named("gap", Value(SharedString("x")))}),
         "error: missing argument: body"},
        {RepeatElem::record(), args_of({named("gap", Value(Ratio::percent(10))), pos(body())}),
         "error: expected length, found ratio"},
        {PlaceElem::record(), args_of({named("scope", Value(SharedString("Parent"))), pos(body())}),
         "error: expected \"column\" or \"parent\""},
        {PlaceElem::record(), args_of({named("clearance", Value(Ratio::percent(10))), pos(body())}),
         "error: expected length, found ratio"},
        {PlaceElem::record(), args_of({named("dx", pt(1))}), "error: missing argument: body"},
        {InlineElem::record(), args_of({}), "error: cannot be constructed manually"},
        {InlineElem::record(), args_of({pos(body())}), "error: cannot be constructed manually"},
        {FlushElem::record(), args_of({}), "FlushElem"},
        {ColbreakElem::record(), args_of({named("weak", Value(true))}),
         "ColbreakElem { weak: Some(true) }"},
        {ColumnsElem::record(), args_of({pos(body()), pos(Value(int64_t{3}))}),
         "ColumnsElem { count: Some(3), gutter: None, body: TextElem { text: \"X\" } }"},
        {RepeatElem::record(), args_of({pos(body()), named("gap", pt(1)), named("gap", pt(3))}),
         "RepeatElem { body: TextElem { text: \"X\" }, gap: Some(3pt), justify: None }"},
    };
    // The expected text is printed as well, since the loop would otherwise not show which case
    // failed.
    for (const Case& c : cases) EXPECT_EQ(construct(c.record, c.args), c.outcome) << c.outcome;

    // The body is the first content-like positional argument; others stay for
    // the caller to report.
    Arguments args = args_of({pos(pt(1)), pos(body())});
    auto boxed = BoxElem::record().construct(no_engine(), args);
    ASSERT_TRUE(boxed);
    // The constructor removes what it uses from the caller's list: of 1pt and the body, the body
    // is taken and 1pt is left over.
    EXPECT_EQ(args.items().size(), 1u);
    EXPECT_EQ(repr_value(args.items()[0].value).str(), "1pt");
    EXPECT_EQ(repr_of(BoxElem::record().fields[9].get(*boxed)), "[X]");
    // None is a set body; no argument leaves it unset.
    const ElementFieldEntry& box_body = BoxElem::record().fields[9];
    // Both boxes would read their body as none, so only `has` can tell a given none from a missing
    // argument.
    EXPECT_TRUE(box_body.has(built(BoxElem::record(), args_of({pos(Value(NoneValue{}))}))));
    EXPECT_FALSE(box_body.has(built(BoxElem::record(), args_of({}))));
    // The place alignment is found after the body too.
    Content placed =
        built(PlaceElem::record(),
              args_of({pos(body()),
                       pos(alignment_value(Alignment::both(HAlignment::Right, VAlignment::Top)))}));
    // The alignment is recognised by its type and not by its position: here it is the second
    // positional argument.
    EXPECT_EQ(repr_of(PlaceElem::record().fields[0].get(placed)), "right + top");
}

// A read takes the element's own value first, then the style chain, then the field's default. An
// empty chain therefore shows the defaults.
TEST(ContainerElements, DefaultsReadThroughEmptyStyles) {
    StyleChain root;
    Content placed = built(PlaceElem::record(), args_of({pos(body())}));
    std::vector<std::string> place_reads;
    for (const char* f : {"alignment", "scope", "float", "clearance", "dx", "dy"})
        place_reads.push_back(styled(placed, f, root));
    // `dx` and `dy` are relative lengths and print both parts even at zero, while `clearance` is a
    // plain length and prints one.
    EXPECT_EQ(place_reads, (std::vector<std::string>{"start", "\"column\"", "false", "1.5em",
                                                     "0% + 0pt", "0% + 0pt"}));
    // A placement's alignment does not combine axes with an outer one.
    Styles bottom = styles_of(PlaceElem::record(),
                              args_of({pos(alignment_value(Alignment::v(VAlignment::Bottom)))}));
    StyleChain under_bottom = root.chain(bottom);
    Content left =
        built(PlaceElem::record(),
              args_of({pos(alignment_value(Alignment::h(HAlignment::Left))), pos(body())}));
    // The element's own value replaces the styled one whole: left over bottom gives left, not left
    // + bottom.
    EXPECT_EQ(styled(left, "alignment", under_bottom), "left");
    // This placement was built without an alignment, so the chain's bottom reaches it in place of
    // the default start.
    EXPECT_EQ(styled(placed, "alignment", under_bottom), "bottom");
    Content boxed = built(BoxElem::record(), args_of({}));
    EXPECT_EQ(styled(boxed, "width", root), "auto");
    // "(:)" is an empty dictionary: no side or corner has been set. It differs from none, which is
    // a value on every side.
    EXPECT_EQ(styled(boxed, "stroke", root), "(:)");
    EXPECT_EQ(styled(boxed, "inset", root), "(:)");
    EXPECT_EQ(styled(boxed, "radius", root), "(:)");
    EXPECT_EQ(styled(boxed, "clip", root), "false");
    EXPECT_EQ(styled(boxed, "body", root), "none");
    Content block = built(BlockElem::record(), args_of({}));
    EXPECT_EQ(styled(block, "breakable", root), "true");
    EXPECT_EQ(styled(block, "above", root), "auto");
    Content cols = built(ColumnsElem::record(), args_of({named("gutter", pt(8)), pos(body())}));
    // `count` was not given, so nothing is stored and the 2 read below is the default.
    EXPECT_FALSE(ColumnsElem::record().fields[0].has(cols));
    EXPECT_EQ(styled(cols, "count", root), "2");
    // This reads field 1, `gutter`, from the styles alone. The 8pt set on `cols` plays no part,
    // and the empty chain gives the default of 4%.
    EXPECT_EQ(repr_of(element_field_from_styles(ColumnsElem::record(), 1, root)), "4% + 0pt");
    Content repeated = built(RepeatElem::record(), args_of({pos(body())}));
    EXPECT_EQ(styled(repeated, "gap", root), "0pt");
    EXPECT_EQ(styled(repeated, "justify", root), "true");
}

// Inset and stroke fold where other fields replace: sides the element sets go over the styled
// ones, and a stroke also combines its own parts, such as paint and thickness, within each side.
TEST(ContainerElements, BoxStrokesAndInsetsFoldOverTheStyles) {
    StyleChain root;
    // An own inset folds over the styled one side by side.
    Styles x_inset = styles_of(BoxElem::record(), args_of({named("inset", dict({{"x", pt(4)}}))}));
    StyleChain under_x = root.chain(x_inset);
    Content top_box = built(BoxElem::record(), args_of({named("inset", dict({{"top", pt(2)}}))}));
    // The styled `x` supplies 4pt left and right, and the box supplies 2pt on top. Nobody sets the
    // bottom, so it has no key in the result and is not shown as zero.
    EXPECT_EQ(styled(top_box, "inset", under_x),
              "(left: 0% + 4pt, top: 0% + 2pt, right: 0% + 4pt)");

    // A red stroke outside and a 2pt stroke inside give 2pt red on every side.
    Styles red = styles_of(BoxElem::record(), args_of({named("stroke", Value(kRed))}));
    StyleChain under_red = root.chain(red);
    // Only the thickness is given here. The paint stays auto in the box's own stroke, which is
    // what lets the outer red fill it.
    Content thick = built(BoxElem::record(), args_of({named("stroke", pt(2))}));
    auto stroke = BoxElem::record().fields[4].get_with_styles(thick, under_red);
    ASSERT_TRUE(stroke);
    // All four sides fold to the same stroke, so the field reads back as one stroke and not as a
    // dictionary of sides.
    const Stroke* single = value_stroke(*stroke);
    ASSERT_NE(single, nullptr) << repr_of(stroke);
    EXPECT_EQ(single->thickness.custom, Length::pt(2));
    // An auto paint has no custom value, so the test must stop here before the next line
    // dereferences it.
    ASSERT_FALSE(single->paint.is_auto());
    EXPECT_TRUE(paints_equal(*single->paint.custom, Paint(kRed)));
    // A none inside wins on every side.
    Content none = built(BoxElem::record(), args_of({named("stroke", Value(NoneValue{}))}));
    // None is a given value and not a gap, so the red is not folded in. The next line reads the
    // box's own field without any styles and finds the same none.
    EXPECT_EQ(styled(none, "stroke", under_red), "none");
    EXPECT_EQ(repr_of(BoxElem::record().fields[4].get(none)), "none");
    // An empty dictionary sets no side, so the styled red shows through on all four.
    Content unset = built(BoxElem::record(), args_of({}));
    Content empty = built(BoxElem::record(), args_of({named("stroke", dict({}))}));
    EXPECT_EQ(repr_of(BoxElem::record().fields[4].get(empty)), "(:)");
    EXPECT_EQ(styled(empty, "stroke", under_red), styled(unset, "stroke", under_red));
    // Without this check the comparison above would also hold if both boxes had lost the red and
    // read as "(:)".
    EXPECT_NE(styled(empty, "stroke", under_red), "(:)");
    // A block's own left side over red everywhere: 2pt red on the left, red
    // with no thickness elsewhere.
    Styles block_red = styles_of(BlockElem::record(), args_of({named("stroke", Value(kRed))}));
    StyleChain under_block_red = root.chain(block_red);
    Content left_block =
        built(BlockElem::record(), args_of({named("stroke", dict({{"left", pt(2)}}))}));
    auto sides = BlockElem::record().fields[4].get_with_styles(left_block, under_block_red);
    ASSERT_TRUE(sides && sides->is<Dictionary>()) << repr_of(sides);
    const Dictionary& by_side = sides->get<Dictionary>();
    // The sides differ this time, so the value is a dictionary. It has all four keys although the
    // block gave only `left`, because the styled red covers every side.
    EXPECT_EQ(dictionary_len(by_side), 4u);
    const Stroke* left_side = value_stroke(*dictionary_find(by_side, "left"));
    const Stroke* top_side = value_stroke(*dictionary_find(by_side, "top"));
    ASSERT_TRUE(left_side && top_side);
    EXPECT_EQ(left_side->thickness.custom, Length::pt(2));
    EXPECT_FALSE(left_side->paint.is_auto());
    // The top takes only what the outer stroke has: a paint, but no thickness. The left has both,
    // its 2pt from the block and its red from the styles.
    EXPECT_TRUE(top_side->thickness.is_auto());
    EXPECT_FALSE(top_side->paint.is_auto());
    // Unset and false differ; two unset fields agree.
    Content clipped = built(BoxElem::record(), args_of({named("clip", Value(false))}));
    // Field 8 of the box is `clip`. The comparison looks at what is stored, so an explicit false
    // differs from unset even though both would read as false under empty styles.
    EXPECT_FALSE(BoxElem::record().fields[8].eq(clipped, thick));
    EXPECT_TRUE(BoxElem::record().fields[8].eq(none, thick));
    // One side given reads back as a one-key dictionary.
    Content left = built(BoxElem::record(), args_of({named("stroke", dict({{"left", pt(2)}}))}));
    // The plain read does no folding and adds no missing sides, and a stroke with only a thickness
    // prints as that length.
    EXPECT_EQ(repr_of(BoxElem::record().fields[4].get(left)), "(left: 2pt)");
}

}  // namespace
}  // namespace quorel
