// Distribution and composition over hand-made children: lines are marked
// frames (told apart by their width), blocks have fixed sizes.
#include <gtest/gtest.h>

#include <deque>

#include "flow_support.hpp"
#include "quorel/layout/flow/compose.hpp"

namespace quorel::layout::test {
namespace {

const Axes<FixedAlignment> kStart{FixedAlignment::Start, FixedAlignment::Start};

// Builds the child list of one flow; the order of the calls is the order in the flow. The children
// point into the arena and the contents, so a Kids object has to outlive the run that uses its
// list.
struct Kids {
    FlowArena arena;
    // The blocks' contents, as the pairs hold them for the flow's children.
    std::deque<Content> contents;
    std::vector<FlowChild> list;
    uint64_t next_key = 1;

    // A negative need stands for the line's own height. A larger need asks for more room than the
    // line fills, as in line(20, 20, 60), which is 20pt high but wants 60pt.
    void line(double w, double h, double need = -1, Axes<FixedAlignment> align = kStart) {
        FlowLine* l = FlowLine::make(arena, marked(w, h), pt(need < 0 ? h : need), align);
        list.push_back(FlowChild::line(l));
    }
    // The frame has no size but still holds an end tag, so count_tags can show in which region it
    // landed.
    void empty_line() {
        Frame f = frame_new_hard(dims(0, 0));
        frame_push_item(f, Point{}, FrameEntry(Tag::end(Hash128{9, 9}, Hash128{}, TagFlags{})));
        list.push_back(FlowChild::line(FlowLine::make(arena, f, pt(0), kStart)));
    }
    // A line of no size holding only a link, as an empty linked box leaves.
    void link_line() {
        Frame f = frame_new_hard(dims(0, 0));
        frame_push_item(f, Point{},
                        FrameEntry(LinkItem{LinkTarget(LinkUrl{SharedString("x")}), dims(0, 0)}));
        list.push_back(FlowChild::line(FlowLine::make(arena, f, pt(0), kStart)));
    }
    void spacing(double amount, uint8_t weakness) {
        list.push_back(FlowChild::spacing(rel_pt(amount), weakness));
    }
    void block(double w, double h, bool sticky = false, Axes<FixedAlignment> align = kStart) {
        FlowSingleBlock* b = arena.make<FlowSingleBlock>();
        // The block keeps the address of its content. A deque leaves earlier elements in place
        // when it grows at the end; a vector could move them and leave these pointers dangling.
        b->element = &contents.emplace_back(sized_block(w, h));
        // The counter is shared by all block kinds and goes up with each use, so no two blocks of
        // one Kids get the same locator.
        b->locator = Locator{Hash128{next_key++, 0}};
        b->align = align;
        b->sticky = sticky;
        list.push_back(FlowChild::single(b));
    }
    void breakable(double w, double h) {
        FlowBreakableBlock* b = arena.make<FlowBreakableBlock>();
        b->element = &contents.emplace_back(sized_block(w, h));
        b->locator = Locator{Hash128{next_key++, 2}};
        b->align = kStart;
        list.push_back(FlowChild::breakable(b));
    }
    // A float whose body is a w × h block.
    void floating(double w, double h, PlacedVAlign side, double clearance,
                  PlacementScope scope = PlacementScope::Column) {
        FlowPlaced* p = arena.make<FlowPlaced>();
        BlockElem body;
        body.width = Smart<Relative>::of(Relative::from_length(Length::pt(w)));
        body.height = SizeSpec::rel(Relative::from_length(Length::pt(h)));
        body.fill = std::optional<Paint>(Paint(kRed));
        PlaceElem place;
        place.body = make_content(std::move(body));
        p->element = make_content(std::move(place));
        p->locator = Locator{Hash128{next_key++, 1}};
        p->clearance = pt(clearance);
        p->align_x = FixedAlignment::Start;
        p->align_y = side;
        p->scope = scope;
        p->floating = true;
        list.push_back(FlowChild::placed(p));
    }
    void tag() {
        // The child is given the tag's address, so the tag has static storage; a local would be
        // gone once this method returns.
        static const Tag t = Tag::end(Hash128{3, 3}, Hash128{}, TagFlags{});
        list.push_back(FlowChild::tag(&t));
    }
};

struct Runner {
    Doc doc{""};
    // Heights of the regions after the first. A test that needs later regions sets this before it
    // calls regions_of; when {} is passed instead, there is no backlog.
    std::vector<AbsoluteLength> backlog;

    // Lays out the list with the same regions in the configuration and in the call. With count
    // columns the gap between them is 10pt: a width of 210pt and two columns give (210 - 10) / 2 =
    // 100pt each, the second one starting at 110pt.
    Fragment run(Kids& kids, LayoutRegions regions, uint64_t count = 1,
                 Direction dir = Direction::LTR) {
        FlowConfig config = flow_config(StyleChain{}, regions, count, rel_pt(10), FlowMode::Block);
        config.columns.dir = dir;
        auto fragment = flow_regions(doc.engine, kids.list, config, Locator{}, regions);
        // A fatal ASSERT_ needs a function that returns void, so a failed layout is only recorded
        // here and an empty Fragment goes back to the test.
        EXPECT_TRUE(fragment.has_value());
        return fragment ? std::move(*fragment) : Fragment();
    }
};

// Position of the marked frame of width `w` in region `i`, if it is there.
std::size_t count_links(const Frame& frame) {
    std::size_t n = 0;
    for (const FrameItem& item : frame.items()) {
        if (item.second.link()) ++n;
        // Descends into groups, since a link may end up inside a nested frame rather than at the
        // top level.
        if (const GroupEntry* g = item.second.group()) n += count_links(g->frame);
    }
    return n;
}

std::optional<Point> where(const Fragment& f, std::size_t i, double w) {
    // A missing region gives nullopt, so an expectation on it fails in the normal way instead of
    // reading past the end.
    if (i >= f.size()) return std::nullopt;
    return find_width(f[i], w);
}

// The first line leaves 50pt. The second is 20pt high and would fit, but its need of 60pt does
// not. A next region of 100pt holds the 60pt, so the line moves there; one of 40pt does not, so
// moving would gain nothing and the line stays at 50pt.
TEST(FlowDistribute, LineMovesOnWithItsNeedOnlyWhenTheNextRegionHoldsIt) {
    for (double next : {100.0, 40.0}) {
        Runner r;
        r.backlog = {pt(next)};
        Kids kids;
        kids.line(10, 50);
        kids.line(20, 20, 60);
        Fragment f = r.run(kids, regions_of(dims(100, 100), r.backlog));
        if (next == 100) {
            EXPECT_EQ(where(f, 1, 20), at(0, 0));
        } else {
            EXPECT_EQ(where(f, 0, 20), at(0, 50));
        }
    }
}

TEST(FlowDistribute, WeakSpacing) {
    struct Row {
        std::vector<std::pair<double, uint8_t>> between;  // spacings between two lines
        // The first line's height of 10pt plus the spacing that survives, so 13 means that only
        // the 3pt remained.
        double second_at;
    };
    // In the last row the 2pt of leading loses to the 4pt of paragraph spacing although strong
    // spacing stands between them: 10 + 4 + 6 = 20.
    std::vector<Row> rows = {
        // A weak `v` beats paragraph spacing whatever its size.
        {{{20, weakness::paragraph}, {3, weakness::weak_v}}, 13},
        {{{3, weakness::weak_v}, {20, weakness::paragraph}}, 13},
        // Equal weakness: the larger amount.
        {{{5, weakness::paragraph}, {8, weakness::paragraph}}, 18},
        {{{8, weakness::paragraph}, {5, weakness::paragraph}}, 18},
        // Strong spacing adds up and does not stop the weak rule.
        {{{4, weakness::paragraph}, {6, weakness::strong}, {2, weakness::leading}}, 20},
    };
    for (const Row& row : rows) {
        Runner r;
        Kids kids;
        kids.line(10, 10);
        for (auto [amount, weakness] : row.between) kids.spacing(amount, weakness);
        kids.line(20, 10);
        Fragment f = r.run(kids, regions_of(dims(100, 100), {}));
        EXPECT_EQ(where(f, 0, 20), at(0, row.second_at));
    }

    // Weak spacing never starts a region and never ends one; strong does both.
    Runner r;
    Kids kids;
    kids.spacing(10, weakness::weak_v);
    kids.line(10, 10);
    kids.spacing(10, weakness::paragraph);
    Fragment f = r.run(kids, regions_of(dims(100, 100), {}));
    EXPECT_EQ(where(f, 0, 10), at(0, 0));
    // The region is not stretched, so its height shows whether the trailing spacing was kept: 20pt
    // if it had been.
    EXPECT_EQ(f[0].height(), pt(10));
    Kids strong;
    strong.spacing(10, weakness::strong);
    strong.line(10, 10);
    strong.spacing(5, weakness::strong);
    Fragment g = r.run(strong, regions_of(dims(100, 100), {}));
    EXPECT_EQ(where(g, 0, 10), at(0, 10));
    // 10pt of spacing, the 10pt line and 5pt of spacing.
    EXPECT_EQ(g[0].height(), pt(25));
}

// Fractional spacing shares what the region has left; weak spacing next to it
// (either side) is dropped.
TEST(FlowDistribute, WeakSpacingNextToFractionalSpacingIsDropped) {
    struct Row {
        bool weak_before, weak_after;
    };
    for (Row row : {Row{false, false}, Row{true, false}, Row{false, true}}) {
        Runner r;
        Kids kids;
        kids.line(10, 10);
        if (row.weak_before) kids.spacing(20, weakness::weak_v);
        kids.list.push_back(FlowChild::fractional(Fraction::from(1)));
        if (row.weak_after) kids.spacing(20, weakness::paragraph);
        kids.line(20, 10);
        kids.list.push_back(FlowChild::fractional(Fraction::from(1)));
        kids.line(30, 10);
        // The second flag makes the region fill its height, which gives the fractions something to
        // share. Had the 20pt of weak spacing been kept, 50pt would be left, 25pt for each
        // fraction, and the second line would sit at 55pt in either variant.
        Fragment f = r.run(kids, regions_of(dims(100, 100), {}, {false, true}));
        // 70pt left, 35pt for each fraction.
        EXPECT_EQ(where(f, 0, 20), at(0, 45)) << row.weak_before << row.weak_after;
        EXPECT_EQ(where(f, 0, 30), at(0, 90));
    }
}

// The two blocks need 60pt and the region has 50pt. The sticky block would fit alone, but it must
// not be parted from the block after it, so both move and the first region stays empty.
TEST(FlowDistribute, StickyBlockMovesWithWhatFollows) {
    Runner r;
    r.backlog = {pt(100)};
    Kids kids;
    kids.block(10, 30, true);
    kids.block(20, 30);
    Fragment f = r.run(kids, regions_of(dims(100, 50), r.backlog));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_FALSE(f[0].has_items());
    EXPECT_EQ(where(f, 1, 10), at(0, 0));
    EXPECT_EQ(where(f, 1, 20), at(0, 30));

    // In the last region the group stays (and what follows overflows).
    Kids last;
    last.block(10, 30, true);
    last.block(20, 30);
    Fragment g = r.run(last, regions_of(dims(100, 50), {}));
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(where(g, 0, 10), at(0, 0));
    EXPECT_EQ(where(g, 0, 20), at(0, 30));
}

TEST(FlowDistribute, BreakableBlockSpillsOverRepeatingRegions) {
    Runner r;
    Kids kids;
    kids.line(10, 20);
    kids.breakable(40, 250);
    kids.line(20, 10);
    // The last argument is the height of the regions that repeat once the backlog, empty here, is
    // used up. It lets the block go on into a second and a third region.
    Fragment f = r.run(kids, regions_of(dims(100, 100), {}, {false, false}, pt(100)));
    ASSERT_EQ(f.size(), 3u);
    // The block's fixed height is spread from the region it starts in: 80pt
    // there, then 100pt, then the last 70pt with the line after it.
    std::vector<double> pieces;
    // Picks out the block's pieces by their width of 40pt, in region order. Comparing the whole
    // vector also checks that there are exactly three.
    for (std::size_t i = 0; i < f.size(); ++i)
        for (const Placed& p : groups(f[i]))
            if (p.size.width == pt(40)) pieces.push_back(p.size.height.to_pt());
    EXPECT_EQ(pieces, (std::vector<double>{80, 100, 70}));
    EXPECT_EQ(where(f, 0, 40), at(0, 20));
    EXPECT_EQ(where(f, 1, 40), at(0, 0));
    EXPECT_EQ(where(f, 2, 20), at(0, 70));
}

// The block is 200pt high and does not fit after the sizeless children. Without a break these do
// not count as content worth keeping in the first region, so they travel with the block. A strong
// break ends the region by force and they stay behind.
TEST(FlowDistribute, OnlyTagsAndEmptyFramesMoveOnUnlessForced) {
    for (bool forced : {false, true}) {
        Runner r;
        r.backlog = {pt(100)};
        Kids kids;
        kids.tag();
        kids.empty_line();
        kids.link_line();
        if (forced) kids.list.push_back(FlowChild::column_break(false));
        kids.block(10, 200);
        Fragment f = r.run(kids, regions_of(dims(100, 100), r.backlog));
        // Both cases give two regions, so only the place of the tags and of the link tells them
        // apart.
        ASSERT_EQ(f.size(), 2u);
        EXPECT_EQ(count_tags(f[0]) > 0, forced);
        EXPECT_EQ(count_tags(f[1]) > 0, !forced);
        EXPECT_EQ(count_links(f[0]), forced ? 1u : 0u);
        EXPECT_EQ(count_links(f[1]), forced ? 0u : 1u);
        EXPECT_TRUE(where(f, 1, 10).has_value());
    }
}

TEST(FlowDistribute, ColumnBreaks) {
    Runner r;
    r.backlog = {pt(100)};
    // Weak in an empty region: nothing; strong: the rest starts anew.
    Kids kids;
    // The argument says whether the break is weak. If this one took effect, the first line would
    // land in the second region.
    kids.list.push_back(FlowChild::column_break(true));
    kids.line(10, 10);
    kids.list.push_back(FlowChild::column_break(false));
    kids.line(20, 10);
    Fragment f = r.run(kids, regions_of(dims(100, 100), r.backlog));
    EXPECT_EQ(where(f, 0, 10), at(0, 0));
    EXPECT_EQ(where(f, 1, 20), at(0, 0));
    // No region follows: the break does nothing.
    Kids last;
    last.line(10, 10);
    last.list.push_back(FlowChild::column_break(false));
    last.line(20, 10);
    Fragment g = r.run(last, regions_of(dims(100, 100), {}));
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(where(g, 0, 20), at(0, 10));
}

TEST(FlowDistribute, BottomAlignedBlockPullsLaterBlocksDown) {
    Runner r;
    Kids kids;
    // Both blocks end up at the bottom although only the first asks for it, because the second
    // must stay below it: 100 - 20 - 20 = 60 for the first and 80 for the second. This needs the
    // region to fill its height.
    kids.block(10, 20, false, {FixedAlignment::Start, FixedAlignment::End});
    kids.block(20, 20);
    Fragment f = r.run(kids, regions_of(dims(100, 100), {}, {false, true}));
    EXPECT_EQ(where(f, 0, 10), at(0, 60));
    EXPECT_EQ(where(f, 0, 20), at(0, 80));
}

// The line of 90pt leaves 10pt, too little for the float of 30pt, so the float waits. With the
// flush the region ends there and the 5pt line opens the next one. Without it the line still fits
// at 90pt and the float is alone in the second region.
TEST(FlowDistribute, FlushEndsTheRegionOnlyWhileFloatsWait) {
    for (bool flush : {true, false}) {
        Runner r;
        r.backlog = {pt(100)};
        Kids kids;
        kids.line(10, 90);
        kids.floating(30, 30, PlacedVAlign::End, 10);
        if (flush) kids.list.push_back(FlowChild::flush());
        kids.line(20, 5);
        Fragment f = r.run(kids, regions_of(dims(100, 100), r.backlog));
        ASSERT_EQ(f.size(), 2u);
        // The float did not fit: it opens the next region, compared without
        // its clearance, at the bottom (after the clearance).
        std::optional<Point> fl = where(f, 1, 30);
        ASSERT_TRUE(fl);
        if (flush) {
            EXPECT_EQ(where(f, 1, 20), at(0, 0));
            // 5pt of line plus 10pt of clearance. The region is not stretched, so the bottom lies
            // right below the content and not at 100pt.
            EXPECT_EQ(fl->y, pt(15));
        } else {
            EXPECT_EQ(where(f, 0, 20), at(0, 90));
            EXPECT_EQ(fl->y, pt(10));
        }
    }
}

// Letting the 5pt float into the 10pt that are left would place it ahead of the one queued before
// it. Both go to the second region instead, stacked at the top in their order, the second one at
// 30pt.
TEST(FlowCompose, QueuedFloatsKeepTheirOrder) {
    Runner r;
    r.backlog = {pt(100)};
    Kids kids;
    kids.line(10, 90);
    kids.floating(30, 30, PlacedVAlign::Start, 0);
    // Small enough to fit, but a float waits: it goes behind the first.
    kids.floating(40, 5, PlacedVAlign::Start, 0);
    Fragment f = r.run(kids, regions_of(dims(100, 100), r.backlog));
    ASSERT_EQ(f.size(), 2u);
    EXPECT_FALSE(where(f, 0, 40).has_value());
    EXPECT_EQ(where(f, 1, 30), at(0, 0));
    EXPECT_EQ(where(f, 1, 40), at(0, 30));
}

// The side follows from the height already used plus half the float's height, as a share of the
// region's height. The two cases lie well to either side of the middle, so the test does not pin
// down the exact limit.
TEST(FlowCompose, AutomaticFloatSide) {
    for (double before : {20.0, 60.0}) {
        Runner r;
        Kids kids;
        kids.line(10, before);
        kids.floating(30, 20, PlacedVAlign::Auto, 0);
        // The region must fill its height, or a float at the bottom would not come to rest at 100
        // - 20 = 80.
        Fragment f = r.run(kids, regions_of(dims(100, 100), {}, {false, true}));
        std::optional<Point> fl = where(f, 0, 30);
        ASSERT_TRUE(fl);
        if (before == 20) {
            // (100 − 80 + 10) / 100 = 0.3: the top; the line moves below it.
            EXPECT_EQ(fl->y, pt(0));
            EXPECT_EQ(where(f, 0, 10), at(0, 20));
        } else {
            // (100 − 40 + 10) / 100 = 0.7: the bottom.
            EXPECT_EQ(fl->y, pt(80));
            EXPECT_EQ(where(f, 0, 10), at(0, 0));
        }
    }
}

// The float is 200pt wide while each column has 100pt, so it spans both. Its 20pt and the 5pt of
// clearance push the two columns down to 25pt. The count of one checks that laying out the second
// column does not place the float again.
TEST(FlowCompose, ParentFloatIsPlacedOnceAboveAllColumns) {
    Runner r;
    Kids kids;
    kids.floating(200, 20, PlacedVAlign::Start, 5, PlacementScope::Parent);
    kids.line(10, 10);
    // The next column counts as the place to go on, so the break needs no further region and the
    // result is still a single frame.
    kids.list.push_back(FlowChild::column_break(false));
    kids.line(20, 10);
    Fragment f = r.run(kids, regions_of(dims(210, 100), {}), 2);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(count_parented(f[0]), 1u);
    EXPECT_EQ(where(f, 0, 200), at(0, 0));
    EXPECT_EQ(where(f, 0, 10), at(0, 25));
    EXPECT_EQ(where(f, 0, 20), at(110, 25));
}

// Only the horizontal place of the columns is mirrored. The first one is still filled first but
// sits at 110pt, and the text after the break goes to the left one at 0.
TEST(FlowCompose, RightToLeftColumnsStartAtTheRight) {
    Runner r;
    Kids kids;
    kids.line(10, 10);
    kids.list.push_back(FlowChild::column_break(false));
    kids.line(20, 10);
    Fragment f = r.run(kids, regions_of(dims(210, 100), {}), 2, Direction::RTL);
    EXPECT_EQ(where(f, 0, 10), at(110, 0));
    EXPECT_EQ(where(f, 0, 20), at(0, 0));
}

}  // namespace
}  // namespace quorel::layout::test
