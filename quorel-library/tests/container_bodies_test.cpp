// The containers and placement elements: the block spacing shorthand, block
// bodies, copies and hashes. Records, constructors and styled reads are in
// container_elements_test.cpp.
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

// `spacing` fills whichever of `above` and `below` was not given by name, wherever it stands in
// the argument list. With spacing 2em and above 1em, both orders read back as 1em above and 2em
// below.
TEST(ContainerElements, BlockSpacingShorthand) {
    StyleChain root;
    for (Arguments args : {args_of({named("spacing", em(2)), named("above", em(1))}),
                           args_of({named("above", em(1)), named("spacing", em(2))})}) {
        Content block = built(BlockElem::record(), args);
        EXPECT_EQ(styled(block, "above", root), "1em");
        EXPECT_EQ(styled(block, "below", root), "2em");
    }
    Content autos = built(BlockElem::record(), args_of({named("spacing", Value(AutoValue{}))}));
    // An explicit auto counts as given: field 9, `above`, is set, although it reads as the same
    // "auto" that an unset one gives under empty styles.
    EXPECT_TRUE(BlockElem::record().fields[9].has(autos));
    EXPECT_EQ(styled(autos, "below", root), "auto");
    Content half = built(BlockElem::record(), args_of({named("above", Value(Ratio::percent(50)))}));
    EXPECT_EQ(styled(half, "above", root), "50%");
    Content zero = built(BlockElem::record(), args_of({named("above", pt(0))}));
    EXPECT_EQ(styled(zero, "above", root), "0pt");

    // A set rule pushes above, then below, and nothing for spacing itself.
    Styles set = styles_of(BlockElem::record(), args_of({named("spacing", em(1))}));
    // The list holds field ids: 9 is `above` and 10 is `below`. An 8 here would mean that
    // `spacing` had been pushed as a property of its own.
    EXPECT_EQ(pushed_fields(set), (std::vector<int>{9, 10}));
    // Pushes follow the field order, not the argument order: `sticky` is given first, but its id
    // 12 comes last, after width 0 and the pair 9 and 10.
    Styles several = styles_of(
        BlockElem::record(),
        args_of({named("sticky", Value(true)), named("spacing", em(1)), named("width", pt(3))}));
    EXPECT_EQ(pushed_fields(several), (std::vector<int>{0, 9, 10, 12}));
    // A set rule does not ask for the body that the constructor of columns requires, so a count or
    // a gutter alone is enough.
    EXPECT_EQ(pushed_fields(styles_of(ColumnsElem::record(), args_of({pos(Value(int64_t{4}))}))),
              (std::vector<int>{0}));
    EXPECT_EQ(pushed_fields(styles_of(ColumnsElem::record(), args_of({named("gutter", em(1))}))),
              (std::vector<int>{1}));
    // A box has no spacing.
    auto refused =
        element_set_rule(BoxElem::record(), no_engine(), args_of({named("spacing", em(1))}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(first_error(refused.error()), "error: unexpected argument: spacing");
}

// This routine and other_frame share a signature and a body but must stay two functions:
// LayouterBodies needs two distinct routines to see that the hash takes the routine in.
DiagResult<Frame> one_frame(const Content&, PassContext&, Locator, StyleChain, LayoutRegion) {
    return Frame::soft(Dimensions::zero());
}
DiagResult<Frame> other_frame(const Content&, PassContext&, Locator, StyleChain, LayoutRegion) {
    return Frame::soft(Dimensions::zero());
}
DiagResult<Fragment> fragments(const Content&, PassContext&, Locator, StyleChain, LayoutRegions) {
    return Fragment();
}
DiagResult<std::vector<InlinePiece>> pieces(const Content&, PassContext&, Locator, StyleChain,
                                            Dimensions) {
    return std::vector<InlinePiece>{};
}

// A block body is either content or a layout routine together with the content captured for it.
// The checks fix what each builder stores, how such bodies compare and hash, and which text they
// read back as.
TEST(ContainerElements, LayouterBodies) {
    StyleChain root;
    Content moved = built(PlaceElem::record(), args_of({pos(body())}));
    Content single = block_single_layouter(moved, &one_frame);
    // The single-frame builder stores `breakable` as false itself; under the empty chain an unset
    // field would read true.
    EXPECT_EQ(styled(single, "breakable", root), "false");
    EXPECT_EQ(styled(single, "body", root), "auto");
    // Routines are not compared, but they are hashed.
    Content other = block_single_layouter(moved, &other_frame);
    EXPECT_TRUE(content_eq(single, other));
    // Equal blocks can therefore have different hashes, so a hash mismatch does not show that two
    // of these blocks compare unequal.
    EXPECT_NE(BlockElem::record().hash(single), BlockElem::record().hash(other));
    // A body of another kind or another content differs.
    Content multi = block_multi_layouter(moved, &fragments);
    EXPECT_FALSE(content_eq(single, multi));
    // The multi-region builder leaves `breakable` unset, so the true read below is the default and
    // not a stored value.
    EXPECT_FALSE(BlockElem::record().fields[2].has(multi));
    EXPECT_EQ(styled(multi, "breakable", root), "true");
    EXPECT_EQ(styled(multi, "body", root), "auto");
    EXPECT_FALSE(content_eq(
        single,
        block_single_layouter(built(PlaceElem::record(), args_of({pos(body("Y"))})), &one_frame)));

    Content plain = block_of_content(text_content_from_string(SharedString("Z")));
    EXPECT_EQ(styled(plain, "body", root), "[Z]");
    Content empty = block_new();
    EXPECT_FALSE(BlockElem::record().fields[13].has(empty));
    Content rewritten =
        block_with_body(empty, BlockBody{text_content_from_string(SharedString("W"))});
    EXPECT_EQ(styled(rewritten, "body", root), "[W]");
    EXPECT_EQ(styled(block_with_body(rewritten, std::nullopt), "body", root), "none");
    // A user block and a native one around the same content compare by kind.
    EXPECT_FALSE(content_eq(block_of_content(moved), block_multi_layouter(moved, &fragments)));

    // Inline elements carry the element and the routine; no set rule field exists.
    Content inl = inline_new(moved, &pieces);
    std::string debug;
    debug_content(inl, debug);
    // rfind with position 0 can match only at the start, so this is a prefix test; the text after
    // the captured element's name is left open.
    EXPECT_EQ(debug.rfind("InlineElem { body: InlineCallback { captured: PlaceElem", 0), 0u)
        << debug;
    auto inline_set =
        element_set_rule(InlineElem::record(), no_engine(), args_of({named("x", pt(1))}));
    ASSERT_FALSE(inline_set);
    EXPECT_EQ(first_error(inline_set.error()), "error: unexpected argument: x");
    Arguments nothing = args_of({});
    auto empty_set = InlineElem::record().set(no_engine(), nothing);
    // Without arguments the set rule succeeds and pushes nothing, so the refusal above comes from
    // the argument `x` that no field took.
    ASSERT_TRUE(empty_set);
    EXPECT_TRUE(empty_set->entries.empty());
}

TEST(ContainerElements, CopiesShareGradientsAndStrokes) {
    Gradient gradient{Rc<LinearGradient>::make()};
    const Rc<LinearGradient>& record = std::get<0>(gradient.record);
    Stroke dashed;
    dashed.paint = Smart<Paint>::of(Paint(gradient));
    DashPattern<Length> pattern;
    pattern.array = {Length::pt(1), Length::pt(2)};
    dashed.dash = Smart<std::optional<DashPattern<Length>>>::of(pattern);
    BoxElem e;
    e.fill.set(std::optional<Paint>(Paint(gradient)));
    // The splat puts the same stroke on all four sides, so the gradient is held through the
    // strokes as well as through the fill.
    e.stroke.set(sides_stroke_splat(dashed));
    Content boxed = make_content(std::move(e));
    // The baseline has to be read after the element has moved into the content and before the
    // clone, so that it covers the references the box itself holds and none of the copy's.
    uint64_t before = record.use_count();
    Content copy = BoxElem::record().clone(boxed);
    // The fill takes a reference of the gradient; the strokes, kept apart
    // from the element, are the original's, dashes and all.
    EXPECT_EQ(record.use_count(), before + 1);
    const BoxElem* original = content_as<BoxElem>(boxed);
    const BoxElem* copied = content_as<BoxElem>(copy);
    ASSERT_TRUE(original && copied);
    // Comparing addresses proves that the storage is shared; comparing values would also pass for
    // a deep copy.
    EXPECT_EQ(&original->stroke.get(), &copied->stroke.get());
    EXPECT_TRUE(content_eq(boxed, copy));
    copy = Content();
    EXPECT_EQ(record.use_count(), before);
}

TEST(ContainerElements, HashesAndDebugTexts) {
    auto hash_of = [](const ElementRecord& record, Arguments args) {
        return record.hash(built(record, std::move(args)));
    };
    // Unset and auto differ; every flush hashes alike.
    EXPECT_NE(hash_of(BoxElem::record(), args_of({})),
              hash_of(BoxElem::record(), args_of({named("width", Value(AutoValue{}))})));
    // None is stored as a value on all four sides, while an empty dictionary sets no side.
    EXPECT_NE(hash_of(BoxElem::record(), args_of({named("stroke", Value(NoneValue{}))})),
              hash_of(BoxElem::record(), args_of({named("stroke", dict({}))})));
    EXPECT_EQ(hash_of(FlushElem::record(), args_of({})), hash_of(FlushElem::record(), args_of({})));
    EXPECT_NE(hash_of(ColbreakElem::record(), args_of({})),
              hash_of(ColbreakElem::record(), args_of({named("weak", Value(false))})));

    // The debug text shows what is stored: Some marks a given field, None an unset one. A none
    // stroke is a given "no stroke" on each side, and an inset with only `left` keeps the other
    // three sides unset.
    EXPECT_EQ(construct(BoxElem::record(), args_of({named("inset", dict({{"left", pt(1)}})),
                                                    named("stroke", Value(NoneValue{}))})),
              "BoxElem { width: None, height: None, baseline: None, fill: None, stroke: "
              "Some(Sides::splat(Some(None))), radius: None, inset: Some(Sides { left: "
              "Some(1.0pt), top: None, "
              "right: None, bottom: None }), outset: None, clip: None, body: None }");
    // An auto in front of the body is taken as the alignment and stored as Some(Auto), which
    // differs from leaving it out.
    EXPECT_EQ(construct(PlaceElem::record(), args_of({pos(Value(AutoValue{})), pos(body())})),
              "PlaceElem { alignment: Some(Auto), scope: None, float: None, clearance: None, dx: "
              "None, dy: None, body: TextElem { text: \"X\" } }");
}

}  // namespace
}  // namespace quorel
