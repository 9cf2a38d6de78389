// Collection: the errors and warnings of elements a flow cannot place, the
// spacing and block children it makes, and the line needs of paragraphs.
#include <gtest/gtest.h>
#include <oneapi/tbb/task_arena.h>

#include "flow/plan_counts.hpp"
#include "flow_support.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/flow/region_ops.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/memo.hpp"

namespace quorel::layout::test {
namespace {

const char* const kFloatHint = "you can enable floating placement with `place(float: true, ..)`";

TEST(FlowCollect, ElementsWithoutAPlaceFail) {
    struct Row {
        const char* source;
        std::vector<Error> errors;
    };
    std::vector<Row> rows = {
        {"#block[#pagebreak()]",
         {{"pagebreaks are not allowed inside of containers",
           {"try using a `#colbreak()` instead"},
           "pagebreak()"}}},
        {"#place(float: true)[x]",
         {{"vertical floating placement must be `auto`, `top`, or `bottom`",
           {},
           "place(float: true)[x]"}}},
        {"#place(horizon, float: true)[x]",
         {{"vertical floating placement must be `auto`, `top`, or `bottom`",
           {},
           "place(horizon, float: true)[x]"}}},
        {"#place(auto)[x]",
         {{"automatic positioning is only available for floating placement",
           {kFloatHint},
           "place(auto)[x]"}}},
        {"#place(top, scope: \"parent\")[x]",
         {{"parent-scoped positioning is currently only available for floating placement",
           {kFloatHint},
           "place(top, scope: \"parent\")[x]"}}},
        // Valid placements pass collection (and lay out their bodies).
        {"#block[x]", {}},
        {"#place(bottom, float: true)[]", {}},
        {"#place(auto, float: true)[]", {}},
        {"#place(top + right)[]", {}},
    };
    for (const Row& row : rows) {
        Doc doc(row.source);
        EXPECT_EQ(doc.layout_errors(), row.errors) << row.source;
    }
}

TEST(FlowCollect, UnplaceableElementWarnsAndIsDropped) {
    Doc doc("#heading[x]");
    HeadingElem heading;
    heading.body = Content();
    Content c = make_content(std::move(heading));
    c.set_span(doc.content.span());
    ContentWithChain pair{&c, StyleChain{}};
    FlowArena arena;
    auto children = flow_collect(doc.engine, arena, std::span(&pair, 1), Locator{}, dims(100, 100),
                                 false, FlowMode::Block);
    ASSERT_TRUE(children.has_value());
    EXPECT_TRUE(children->empty());
    ASSERT_EQ(doc.sink.warnings().size(), 1u);
    EXPECT_EQ(doc.sink.warnings()[0].message.str(), "heading was ignored during paged export");
    EXPECT_EQ(doc.sink.warnings()[0].severity, Severity::warning);
}

TEST(FlowCollect, BlocksAndSpacing) {
    Content blocks[] = {code_content("block(below: 2pt, breakable: false)"),
                        code_content("block(height: 1fr)"),
                        code_content("v(5pt, weak: true)"),
                        code_content("v(1fr)"),
                        code_content("colbreak(weak: true)"),
                        code_content("block()")};
    std::vector<ContentWithChain> pairs;
    for (const Content& c : blocks) pairs.push_back({&c, StyleChain{}});
    Doc doc("");
    FlowArena arena;
    auto children =
        flow_collect(doc.engine, arena, pairs, Locator{}, dims(100, 100), false, FlowMode::Block);
    ASSERT_TRUE(children.has_value());
    std::vector<FlowChildKind> kinds;
    for (const FlowChild& c : *children) kinds.push_back(c.kind());
    using K = FlowChildKind;
    EXPECT_EQ(kinds, (std::vector<K>{K::Spacing, K::SingleBlock, K::Spacing, K::Spacing,
                                     K::SingleBlock, K::Spacing, K::Spacing, K::Fractional,
                                     K::ColumnBreak, K::Spacing, K::BreakableBlock, K::Spacing}));
    const auto& c = *children;
    // `above` auto: paragraph spacing (1.2em of 11pt); `below` given: weakness 3.
    EXPECT_EQ(c[0].weakness(), weakness::paragraph);
    EXPECT_NEAR(c[0].as_spacing().abs.to_pt(), 13.2, 1e-9);
    EXPECT_EQ(c[2].weakness(), weakness::block_given);
    EXPECT_NEAR(c[2].as_spacing().abs.to_pt(), 2.0, 1e-9);
    // A breakable block sized in fractions is a single block with its fraction.
    ASSERT_TRUE(c[4].as_single()->fr.has_value());
    EXPECT_EQ(c[4].as_single()->fr->get(), 1.0);
    EXPECT_EQ(c[6].weakness(), weakness::weak_v);
    EXPECT_TRUE(c[8].break_weak());
    EXPECT_FALSE(c[1].as_single()->alone);

    ContentWithChain one{&blocks[5], StyleChain{}};
    auto alone = flow_collect(doc.engine, arena, std::span(&one, 1), Locator{}, dims(100, 100),
                              false, FlowMode::Block);
    ASSERT_TRUE(alone.has_value());
    EXPECT_TRUE((*alone)[1].as_breakable()->alone);
}

// Collection reads a chain's alignment, text size, paragraph spacing and
// block fields once for each chain: a block's by its links, where a link
// that sets none of them reads as the links outside it (those of the block
// before, or others) and one that sets any is read for itself, a
// paragraph's by what its chain holds; wherever in the flow the chains meet
// again, the reads are those of the piece's own chain, and a block's own
// fields win over its chain's.
TEST(FlowCollect, BlocksReadTheirOwnChains) {
    Styles outer;
    push_style_property(outer, AlignElem::record(), element_field_id<AlignElem>("alignment"),
                        Alignment::h(HAlignment::Right));
    push_style_text_size(outer, TextSize{Length::pt(20)});
    Styles clipped;  // a block field collection does not read
    push_style_property<bool>(clipped, BlockElem::record(), element_field_id<BlockElem>("clip"),
                              true);
    Styles boxed;  // nothing collection reads
    push_style_property<bool>(boxed, BoxElem::record(), element_field_id<BoxElem>("clip"), true);
    const Styles boxed_again = boxed;
    Styles centered;
    push_style_property(centered, AlignElem::record(), element_field_id<AlignElem>("alignment"),
                        Alignment::h(HAlignment::Center));
    Styles small;
    push_style_text_size(small, TextSize{Length::pt(10)});
    Styles tight;
    push_style_property(tight, ParElem::record(), element_field_id<ParElem>("spacing"),
                        Length::pt(5));
    Styles held;
    push_style_property<bool>(held, BlockElem::record(), element_field_id<BlockElem>("breakable"),
                              false);
    push_style_property<bool>(held, BlockElem::record(), element_field_id<BlockElem>("sticky"),
                              true);

    const StyleChain root{outer.entries.data(), outer.entries.size(), nullptr};
    const StyleChain at_clipped = root.chain(clipped);
    const StyleChain at_centered = root.chain(centered);
    const StyleChain at_small = root.chain(small);
    const Styles small_again = small;
    const StyleChain at_small_again = root.chain(small_again);
    const StyleChain clipped_in_small = at_small.chain(clipped);
    const StyleChain at_tight = clipped_in_small.chain(tight);
    const StyleChain at_held = root.chain(held);
    const StyleChain centered_in_held = at_held.chain(centered);
    const StyleChain empty;
    const StyleChain clipped_outside = empty.chain(clipped);
    const StyleChain small_outside = empty.chain(small_again);
    const StyleChain boxed_in_root = root.chain(boxed);
    const StyleChain boxed_again_in_root = root.chain(boxed_again);
    const StyleChain boxed_in_small = at_small.chain(boxed);
    const StyleChain boxed_in_held = at_held.chain(boxed);
    const StyleChain held_in_boxed = boxed_in_root.chain(held);

    const Content block = code_content("block()");
    const Content given = code_content("block(above: 2em)");
    const Content own = code_content("block(breakable: true, sticky: false)");
    using A = FixedAlignment;
    using K = FlowChildKind;
    struct Row {
        const Content* content;
        const StyleChain* chain;
        double above;  // pt; auto is the paragraph spacing, 1.2em
        A align;
        K kind = K::BreakableBlock;
        bool sticky = false;
    };
    const std::vector<Row> rows = {
        {&block, &at_clipped, 24, A::End},
        {&block, &root, 24, A::End},
        {&block, &at_centered, 24, A::Center},
        {&given, &at_small, 20, A::End},
        {&block, &clipped_in_small, 12, A::End},
        {&block, &at_small_again, 12, A::End},
        {&given, &clipped_in_small, 20, A::End},
        {&block, &at_tight, 5, A::End},
        {&given, &at_tight, 20, A::End},
        {&block, &at_held, 24, A::End, K::SingleBlock, true},
        {&own, &at_held, 24, A::End},
        {&block, &centered_in_held, 24, A::Center, K::SingleBlock, true},
        {&block, &at_clipped, 24, A::End},
        {&given, &root, 40, A::End},
        {&block, &clipped_outside, 13.2, A::Start},
        {&block, &small_outside, 12, A::Start},
        {&given, &at_small_again, 20, A::End},
        {&own, &centered_in_held, 24, A::Center},
        {&block, &at_centered, 24, A::Center},
        {&block, &boxed_in_root, 24, A::End},
        {&given, &boxed_again_in_root, 40, A::End},
        {&block, &boxed_in_held, 24, A::End, K::SingleBlock, true},
        {&own, &boxed_in_held, 24, A::End},
        {&block, &held_in_boxed, 24, A::End, K::SingleBlock, true},
        {&block, &boxed_in_small, 12, A::End},
        {&block, &boxed_in_root, 24, A::End},
    };
    std::vector<ContentWithChain> pairs;
    for (const Row& row : rows) pairs.push_back({row.content, *row.chain});
    // Without and with a base region for the blocks, which the plan reads
    // the blocks' fields for.
    for (const std::optional<Axes<bool>> expand :
         {std::optional<Axes<bool>>(), std::optional<Axes<bool>>(Axes<bool>{false, false})}) {
        Doc doc("");
        FlowArena arena;
        auto children = flow_collect(doc.engine, arena, pairs, Locator{}, dims(100, 100), false,
                                     FlowMode::Block, expand);
        ASSERT_TRUE(children.has_value());
        ASSERT_EQ(children->size(), 3 * rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const FlowChild& above = (*children)[3 * i];
            const FlowChild& child = (*children)[3 * i + 1];
            ASSERT_EQ(child.kind(), rows[i].kind) << i;
            EXPECT_NEAR(above.as_spacing().abs.to_pt(), rows[i].above, 1e-9) << i;
            if (child.kind() == K::SingleBlock) {
                EXPECT_EQ(child.as_single()->align.x, rows[i].align) << i;
                EXPECT_EQ(child.as_single()->sticky, rows[i].sticky) << i;
            } else {
                EXPECT_EQ(child.as_breakable()->align.x, rows[i].align) << i;
                EXPECT_EQ(child.as_breakable()->sticky, rows[i].sticky) << i;
            }
        }
    }
}

TEST(FlowCollect, ParagraphsReadTheirOwnChains) {
    Styles outer;
    push_style_property(outer, AlignElem::record(), element_field_id<AlignElem>("alignment"),
                        Alignment::h(HAlignment::Right));
    push_style_text_size(outer, TextSize{Length::pt(20)});
    Styles small;
    push_style_text_size(small, TextSize{Length::pt(10)});
    const Styles small_again = small;
    Styles tight;
    push_style_property(tight, ParElem::record(), element_field_id<ParElem>("spacing"),
                        Length::pt(5));
    Styles centered;
    push_style_property(centered, AlignElem::record(), element_field_id<AlignElem>("alignment"),
                        Alignment::h(HAlignment::Center));

    const StyleChain root{outer.entries.data(), outer.entries.size(), nullptr};
    const StyleChain at_small = root.chain(small);
    const StyleChain at_small_again = root.chain(small_again);
    const StyleChain tight_in_small = at_small.chain(tight);
    const StyleChain at_tight = root.chain(tight);
    const StyleChain small_in_tight = at_tight.chain(small_again);
    const StyleChain at_centered = root.chain(centered);
    const StyleChain empty;
    const StyleChain small_outside = empty.chain(small);

    using A = FixedAlignment;
    struct Row {
        const StyleChain* chain;
        double spacing;  // pt, 1.2em when not set
        A align;
    };
    const std::vector<Row> rows = {
        {&root, 24, A::End},           {&at_small, 12, A::End},
        {&at_small_again, 12, A::End}, {&tight_in_small, 5, A::End},
        {&at_tight, 5, A::End},        {&small_in_tight, 5, A::End},
        {&at_centered, 24, A::Center}, {&small_outside, 12, A::Start},
        {&root, 24, A::End},           {&at_small, 12, A::End},
    };
    const Content par = code_content("par[x]");
    std::vector<ContentWithChain> pairs;
    for (const Row& row : rows) pairs.push_back({&par, *row.chain});
    Doc doc("");
    FlowArena arena;
    auto children =
        flow_collect(doc.engine, arena, pairs, Locator{}, dims(100, 100), false, FlowMode::Block);
    ASSERT_TRUE(children.has_value());
    // Each paragraph: its spacing, its one line, its spacing.
    ASSERT_EQ(children->size(), 3 * rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FlowChild& line = (*children)[3 * i + 1];
        ASSERT_EQ(line.kind(), FlowChildKind::Line) << i;
        EXPECT_EQ(line.as_line()->align.x, rows[i].align) << i;
        for (std::size_t k : {3 * i, 3 * i + 2}) {
            EXPECT_EQ((*children)[k].weakness(), weakness::paragraph) << i;
            EXPECT_NEAR((*children)[k].as_spacing().abs.to_pt(), rows[i].spacing, 1e-9) << i;
        }
    }
}

// A page flow's plan gives a breakable block to the pool to be warmed up in
// a whole column unless the flow's last plans of earlier compilations met a
// block of the same digest in a column of the same size and expansion (its
// calls were made then), or the memo holds a run under its key there, a key
// the plan takes from those plans. After each step its blocks are laid out,
// in its column or in a lower height as distribution lays them out where a
// page is partly filled; each step is a compilation of its own unless it
// says otherwise, and a compilation drops what it did not use: the blocks
// neither met nor held must be given, the others not.
TEST(FlowCollect, BlocksAreWarmedUpUnlessMetOrTheirKeyInTheColumnIsHeld) {
    evict_memo_caches(0);
    evict_memo_caches(0);
    Doc doc("x");
    doc.engine.route = &doc.route;
    const Content a = code_content("block[warmed up: a]");
    const Content b = code_content("block[warmed up: b]");
    const Content c = code_content("block[warmed up: c]");
    const Content d = code_content("block[warmed up: d]");
    struct Step {
        const char* name;
        std::vector<const Content*> blocks;
        double width;
        uint64_t given;
        // The height the blocks are laid out in after the plan.
        double laid_out_in = 100;
        // Compilations ended before the plan.
        uint64_t compilations = 1;
    };
    const std::vector<Step> steps = {
        {"first", {&a, &b, &d}, 100, 3, 60},
        {"met in a lower height", {&a, &b, &d}, 100, 0, 60},
        {"again", {&a, &b, &d}, 100, 0},
        {"a wider column", {&a, &b}, 120, 2, 60},
        {"a block of a plan before, in another column", {&a, &b, &d}, 120, 1, 60},
        {"another element in a kept one's place", {&c, &b, &d}, 120, 1, 60},
        {"met in the same compilation alone", {&c, &b, &d}, 120, 1, 60, 0},
        {"the same elements reordered", {&b, &d, &c}, 120, 0},
        {"met past the cache's eviction age", {&b, &d, &c}, 120, 3, 100, kDefaultMemoMaxAge},
        {"met, a compilation later", {&b, &d, &c}, 120, 0, 60},
        // Alone in the flow, a block is expanded to the column's height.
        {"one alone", {&b}, 120, 1},
    };
    const Axes<bool> expand{false, true};
    // With a pool, so that the flow is planned.
    tbb::task_arena pooled(4);
    pooled.execute([&] {
        for (const Step& step : steps) {
            for (uint64_t i = 0; i < step.compilations; ++i) evict_memo_caches(0);
            std::vector<ContentWithChain> pairs;
            for (const Content* block : step.blocks) pairs.push_back({block, StyleChain{}});
            const uint64_t before = planned_warm_ups();
            FlowArena arena;
            auto children = flow_collect(doc.engine, arena, pairs, Locator{}, dims(step.width, 100),
                                         false, FlowMode::Block, expand);
            ASSERT_TRUE(children.has_value()) << step.name;
            EXPECT_EQ(planned_warm_ups() - before, step.given) << step.name;
            LayoutRegions regions;
            regions.size = dims(step.width, step.laid_out_in);
            regions.full = pt(100);
            regions.expand = {false, pairs.size() == 1};
            for (const ContentWithChain& pair : pairs)
                (void)layout_multi_block_memoized(doc.engine, *pair.content, Locator{}, pair.chain,
                                                  regions, block_digest(*pair.content, pair.chain));
        }
    });
}

// A page's flow hands its blocks locators made of the flow's locator, the
// block's span and how often the flow met that span before; the plan takes
// them from the flow's last three plans while its spans are, one by one, a
// kept plan's, and counts the spans met so far where they part. The same
// flow is collected in steps, each against the plans of the steps before:
// a block is shown three times, and the steps put a block in after it was met
// twice, leave one out, show it once more and once less, move it to the
// front, and come back to a plan three steps old. Every step's locators must
// be those of a collection that keeps no plans.
TEST(FlowCollect, BlocksTakeTheLocatorsOfTheirSpansMetAsOften) {
    evict_memo_caches(0);
    evict_memo_caches(0);
    Doc doc("x");
    doc.engine.route = &doc.route;
    // Each with a span of its own.
    auto at = [](const char* code, uint64_t number) {
        return code_content(code).spanned(*NodeSpan::from_number(FileId{1}, number));
    };
    const Content a = at("block(breakable: false)[a]", 11);
    const Content r = at("block[repeated, breakable]", 12);
    const Content b = at("block(height: 1pt)[the block b]", 13);
    const Content x = at("block[x, put in after the repeated one twice]", 14);
    struct Step {
        const char* name;
        std::vector<const Content*> blocks;
    };
    const std::vector<Step> steps = {
        {"first", {&a, &r, &b, &r, &a, &r}},
        {"again", {&a, &r, &b, &r, &a, &r}},
        {"one put in after the repeated one twice", {&a, &r, &b, &r, &x, &a, &r}},
        {"one left out", {&a, &r, &r, &a, &r}},
        {"the repeated one once more", {&a, &r, &b, &r, &r, &a, &r}},
        {"the repeated one once less", {&a, &r, &b, &a, &r}},
        {"the repeated one first", {&r, &a, &r, &b, &r, &a, &r}},
        {"a plan three steps old", {&a, &r, &b, &a, &r}},
    };
    auto locators = [&](const Step& step) {
        std::vector<ContentWithChain> pairs;
        for (const Content* block : step.blocks) pairs.push_back({block, StyleChain{}});
        FlowArena arena;
        auto children = flow_collect(doc.engine, arena, pairs, Locator{}, dims(100, 100), false,
                                     FlowMode::Block, Axes<bool>{false, true});
        std::vector<Hash128> out;
        if (!children) return out;
        for (const FlowChild& child : *children)
            if (child.kind() == FlowChildKind::SingleBlock)
                out.push_back(child.as_single()->locator.local);
            else if (child.kind() == FlowChildKind::BreakableBlock)
                out.push_back(child.as_breakable()->locator.local);
        return out;
    };
    // With a pool, so that the flow is planned.
    tbb::task_arena pooled(4);
    pooled.execute([&] {
        for (const Step& step : steps) {
            const std::vector<Hash128> kept = locators(step);
            set_memo_single_compilation(true);
            const std::vector<Hash128> derived = locators(step);
            set_memo_single_compilation(false);
            EXPECT_EQ(kept.size(), step.blocks.size()) << step.name;
            EXPECT_EQ(kept, derived) << step.name;
        }
    });
}

// The needs of a paragraph's lines under the widow and orphan rules.
TEST(FlowCollect, LineNeeds) {
    struct Row {
        std::vector<double> heights;  // a negative height: an empty line of that size
        std::vector<double> needs;
    };
    // Leading 2pt.
    std::vector<Row> rows = {
        {{10}, {10}},
        {{10, 12}, {24, 12}},
        {{10, 12, 14}, {10 + 2 + 12 + 2 + 14, 12, 14}},
        {{10, 12, 14, 16}, {24, 12, 32, 16}},
        // An empty second line switches the orphan rule off (and, for three
        // lines, the rule for all of them).
        {{10, -12, 14}, {10, 12, 14}},
        {{10, 12, -14, 16}, {24, 12, 14, 16}},
    };
    for (const Row& row : rows) {
        Fragment lines;
        for (double h : row.heights)
            lines.push_back(h < 0 ? frame_new_soft(dims(50, -h)) : marked(50, h));
        FlowArena arena;
        std::vector<FlowChild> out;
        collect_lines(arena, out, std::move(lines), pt(2), StyleChain{});
        std::vector<double> needs;
        for (const FlowChild& c : out)
            if (c.kind() == FlowChildKind::Line)
                needs.push_back(c.as_line()->need.to_pt());
            else
                EXPECT_EQ(c.weakness(), weakness::leading);
        EXPECT_EQ(needs, row.needs) << row.heights.size() << " lines";
    }
}

TEST(FlowCollect, ScaleByRatio) {
    EXPECT_EQ(scale_by_ratio(Fraction::from(1), Fraction::from(3), pt(300)), pt(100));
    EXPECT_EQ(scale_by_ratio(Fraction::from(1), Fraction::zero(), pt(300)), pt(0));
    EXPECT_EQ(scale_by_ratio(Fraction::from(1), Fraction::from(1), AbsoluteLength::inf()), pt(0));
    EXPECT_EQ(scale_by_ratio(Fraction::from(1), Fraction::from(2), pt(-10)), pt(0));
}

TEST(FlowCollect, ShrinkRegionsBySides) {
    std::vector<AbsoluteLength> backlog{pt(100)};
    LayoutRegions regions = regions_of(dims(200, 50), backlog, {true, false}, pt(80));
    SidesResolved padding{rel_percent(10), rel_pt(5), ResolvedRelative{}, rel_pt(5)};
    OwnedRegions shrunk = regions_shrink_by_sides(regions, padding);
    EXPECT_EQ(shrunk.size, dims(180, 40));
    EXPECT_EQ(shrunk.full, pt(40));
    EXPECT_EQ(shrunk.backlog, std::vector<AbsoluteLength>{pt(90)});
    EXPECT_EQ(shrunk.last, pt(70));
    EXPECT_EQ(shrunk.expand, (Axes<bool>{true, false}));
}

}  // namespace
}  // namespace quorel::layout::test
