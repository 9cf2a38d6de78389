// The routines of moved, rotated, scaled, skewed and padded bodies, of stacks
// and of images, over bodies made of fixed-size blocks.
#include <gtest/gtest.h>

#include <cmath>

#include "../../quorel-library/tests/image_fixtures.hpp"
#include "flow_support.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/layout/block_routines.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/image/image_elem.hpp"

namespace quorel::layout::test {
namespace {

// Regions do not expand by default, so a frame shrinks to its content and its size can be checked
// against the body.
LayoutRegion region(double w, double h, Axes<bool> expand = {false, false}) {
    return LayoutRegion{dims(w, h), expand};
}

// The one group a transformed body is wrapped into.
const GroupEntry& only_group(const Frame& frame) {
    // A failed expectation does not stop the test, so the missing group is also thrown on below; a
    // reference could not stand for it.
    EXPECT_EQ(frame.item_count(), 1u);
    const GroupEntry* group = frame.items().empty() ? nullptr : frame.items()[0].second.group();
    if (!group) throw std::runtime_error("no group");
    return *group;
}

// Compared in points with a small tolerance, since rotations leave rounding errors in the
// coordinates.
void expect_point(Point got, double x, double y) {
    EXPECT_NEAR(got.x.to_pt(), x, 1e-6);
    EXPECT_NEAR(got.y.to_pt(), y, 1e-6);
}
void expect_size(Dimensions got, double w, double h) {
    EXPECT_NEAR(got.width.to_pt(), w, 1e-6);
    EXPECT_NEAR(got.height.to_pt(), h, 1e-6);
}

// Calls a layout routine directly on content evaluated from code. The outermost call in the code
// must build the element that the routine expects, because the routines cast their content without
// checking it. One engine serves all the calls made through the same value.
struct Laid {
    Doc doc{""};
    DiagResult<Frame> frame(SingleLayoutRoutine routine, const std::string& code,
                            LayoutRegion at = region(200, 200), StyleChain styles = {}) {
        return routine(code_content(code), doc.engine, Locator{}, styles, at);
    }
    DiagResult<Fragment> fragment(MultiLayoutRoutine routine, const std::string& code,
                                  LayoutRegions at, StyleChain styles = {}) {
        return routine(code_content(code), doc.engine, Locator{}, styles, at);
    }
};

// Width and height differ so that a swap of the axes shows up in the sizes.
const std::string kBody = "block(width: 10pt, height: 20pt, fill: blue)";

TEST(Transformed, RotationWithoutReflowKeepsTheBodySize) {
    Laid laid;
    auto frame = laid.frame(&layout_rotate, "rotate(90deg, " + kBody + ")");
    ASSERT_TRUE(frame.has_value());
    expect_size(frame->size(), 10, 20);
    // At 90 degrees a point (x, y) goes to (-y, x), which gives sx 0, kx -1 and ky 1. The matrix
    // is the same for every pivot; only the translation depends on it, so the pivot is checked
    // separately.
    const Transform& ts = only_group(*frame).transform;
    EXPECT_NEAR(ts.sx.get(), 0, 1e-12);
    EXPECT_NEAR(ts.ky.get(), 1, 1e-12);
    EXPECT_NEAR(ts.kx.get(), -1, 1e-12);
    // The default origin is the centre.
    expect_point(ts.apply(at(5, 10)), 5, 10);
}

// The content's box under the group's transform, in the frame.
std::pair<Point, Point> drawn_box(const Frame& frame) {
    // Expects a frame whose first item is a group, as the transform routines produce for a filled
    // body.
    const FrameItem& item = frame.items()[0];
    const GroupEntry& group = *item.second.group();
    auto [offset, size] =
        transformed_bounds(group.frame.width(), group.frame.height(), group.transform);
    // transformed_bounds returns the shift that would bring the box to zero, so the box itself
    // starts at the negated offset from the item's position.
    Point min = item.first - offset;
    return {min, min + size.to_point()};
}

TEST(Transformed, ReflowGivesTheTransformedBox) {
    Laid laid;
    auto turned = laid.frame(&layout_rotate, "rotate(90deg, reflow: true, " + kBody + ")");
    ASSERT_TRUE(turned.has_value());
    // The body's 10pt by 20pt become 20pt by 10pt. The size alone would also pass if the content
    // were drawn outside the frame, so the drawn box has to start at zero and fill the frame too.
    expect_size(turned->size(), 20, 10);
    auto [min, max] = drawn_box(*turned);
    expect_point(min, 0, 0);
    expect_point(max, 20, 10);

    // A square of 10pt on its corner is as wide as its diagonal, 10 times the square root of 2.
    // The expected value is rounded to three decimals, hence the wider tolerance.
    auto diamond = laid.frame(&layout_rotate,
                              "rotate(45deg, reflow: true, block(width: 10pt, height: 10pt, "
                              "fill: blue))");
    ASSERT_TRUE(diamond.has_value());
    EXPECT_NEAR(diamond->width().to_pt(), 14.142, 1e-3);
    EXPECT_NEAR(diamond->height().to_pt(), 14.142, 1e-3);

    // At 45 degrees each point of height shifts x by one point, so the width grows from 10pt by
    // the 20pt height to 30pt while the height stays.
    auto skewed = laid.frame(&layout_skew, "skew(ax: 45deg, reflow: true, " + kBody + ")");
    ASSERT_TRUE(skewed.has_value());
    expect_size(skewed->size(), 30, 20);
}

TEST(Transformed, ScaleFactors) {
    struct Case {
        std::string args;
        double sx, sy;
    };
    // Lengths are divided by the 10pt by 20pt body: 5pt in x gives 0.5, and 10pt in y with 20pt in
    // x gives 0.5 and 2. An omitted axis keeps the factor 1, whereas an auto axis follows the
    // other one.
    const Case cases[] = {
        {"x: 50%", 0.5, 1},           {"x: auto, y: 200%", 2, 2},
        {"x: 5pt", 0.5, 1},           {"x: 5pt, y: auto", 0.5, 0.5},
        {"y: 10pt, x: 20pt", 2, 0.5},
    };
    Laid laid;
    for (const Case& c : cases) {
        auto frame = laid.frame(&layout_scale, "scale(" + c.args + ", " + kBody + ")");
        ASSERT_TRUE(frame.has_value()) << c.args;
        // Reflow is off, so the frame keeps the body's size whatever the factors are.
        expect_size(frame->size(), 10, 20);
        const Transform& ts = only_group(*frame).transform;
        EXPECT_NEAR(ts.sx.get(), c.sx, 1e-12) << c.args;
        EXPECT_NEAR(ts.sy.get(), c.sy, 1e-12) << c.args;
    }
    // With both axes auto there is no factor to copy, so the routine fails before any layout, with
    // this exact message and no hints.
    auto both = laid.frame(&layout_scale, "scale(x: auto, y: auto, " + kBody + ")");
    ASSERT_FALSE(both.has_value());
    EXPECT_EQ(both.error()[0].message.str(), "x and y cannot both be auto");
    EXPECT_TRUE(both.error()[0].hints.empty());
}

// A length factor over a body without width would divide by zero.
TEST(Transformed, ScaleToALengthOfAnEmptyBodyStaysFinite) {
    Laid laid;
    // The first body has no content at all; the second has no width but keeps a height, so only
    // the scaled axis is empty.
    for (const std::string& body : {std::string("[]"), std::string("block(width: 0pt, height: "
                                                                   "10pt, fill: blue)")}) {
        // 10pt over a width of 0pt is infinite and becomes a factor of 0. Reflow also runs the
        // division of the region by that factor and the second layout pass, where another infinity
        // could appear.
        auto frame = laid.frame(&layout_scale, "scale(x: 10pt, reflow: true, " + body + ")");
        ASSERT_TRUE(frame.has_value()) << body;
        EXPECT_TRUE(frame->size().is_finite()) << body;
        // Groups are checked where they exist; an empty body may leave a frame without one.
        for (const FrameItem& item : frame->items()) {
            if (const GroupEntry* g = item.second.group()) {
                EXPECT_TRUE(std::isfinite(g->transform.sx.get())) << body;
                EXPECT_TRUE(std::isfinite(g->transform.sy.get())) << body;
            }
        }
    }
}

TEST(Transformed, MoveShiftsByItsRegionShare) {
    Laid laid;
    auto frame = laid.frame(&layout_move, "move(dx: 50%, dy: 3pt, " + kBody + ")");
    ASSERT_TRUE(frame.has_value());
    expect_size(frame->size(), 10, 20);
    ASSERT_GE(frame->item_count(), 1u);
    // 50% is taken from the 200pt wide region and gives 100pt; from the 10pt wide body it would be
    // 5pt. The shift lands on the item's position, and the frame's size does not grow with it.
    expect_point(frame->items()[0].first, 100, 3);
}

// The pivot is the one point a rotation leaves in place, so each case maps the expected pivot
// through the group's transform and expects it back unchanged. An angle of 30 degrees moves every
// other point.
TEST(Transformed, OriginsPivotWhereTheyPoint) {
    Laid laid;
    auto corner = laid.frame(&layout_rotate, "rotate(30deg, origin: top + left, " + kBody + ")");
    ASSERT_TRUE(corner.has_value());
    expect_point(only_group(*corner).transform.apply(at(0, 0)), 0, 0);

    // One axis only: the other stays at the centre.
    auto bottom = laid.frame(&layout_rotate, "rotate(30deg, origin: bottom, " + kBody + ")");
    ASSERT_TRUE(bottom.has_value());
    expect_point(only_group(*bottom).transform.apply(at(5, 20)), 5, 20);

    // In right-to-left text the start is the right side, so the pivot is x 10pt, with y at the
    // centre, 10pt. Without the direction from the style chain it would be on the left, at x 0pt.
    Styles rtl;
    push_style_text_dir(rtl, TextDir::of(Direction::RTL));
    StyleChain root;
    StyleChain chain = root.chain(rtl);
    auto start = laid.frame(&layout_rotate, "rotate(30deg, origin: start, " + kBody + ")",
                            region(200, 200), chain);
    ASSERT_TRUE(start.has_value());
    expect_point(only_group(*start).transform.apply(at(10, 10)), 10, 10);
}

// ---------------------------------------------------------------------------

LayoutRegions regions(double w, double h, std::vector<AbsoluteLength> backlog = {},
                      Axes<bool> expand = {false, false}) {
    // The backlog is static so that it outlives this call. The next call replaces it, so regions
    // from an earlier call must not be used after that.
    static std::vector<AbsoluteLength> storage;
    storage = std::move(backlog);
    return regions_of(dims(w, h), storage, expand);
}

TEST(Padding, GrowsTheFramesAroundTheBody) {
    Laid laid;
    auto all = laid.fragment(&layout_pad, "pad(10pt, block(width: 50pt, height: 20pt, fill: red))",
                             regions(200, 200));
    ASSERT_TRUE(all.has_value());
    ASSERT_EQ(all->size(), 1u);
    // The padding counts on both sides: 50pt and 20pt each grow by 20pt, and the body moves in by
    // 10pt.
    expect_size((*all)[0].size(), 70, 40);
    auto body = find_width((*all)[0], 50);
    ASSERT_TRUE(body.has_value());
    expect_point(*body, 10, 10);

    // The padding is 10% of the 200pt region, 20pt. The body's own 100% then refers to the 180pt
    // that are left, which is why it is looked up by that width.
    auto left =
        laid.fragment(&layout_pad, "pad(left: 10%, block(width: 100%, height: 20pt, fill: red))",
                      regions(200, 200));
    ASSERT_TRUE(left.has_value());
    expect_size((*left)[0].size(), 200, 20);
    auto filled = find_width((*left)[0], 180);
    ASSERT_TRUE(filled.has_value());
    expect_point(*filled, 20, 0);
}

TEST(Padding, EveryRegionsFrameGrows) {
    Laid laid;
    auto frames =
        laid.fragment(&layout_pad, "pad(10pt, block(width: 100%, height: 200pt, fill: red))",
                      regions(100, 100, {pt(100), pt(100)}));
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->size(), 3u);
    // Each region of 100pt leaves 80pt inside the padding, so the 200pt body splits into 80pt,
    // 80pt and 40pt. With 20pt of padding added back the frames are 100pt, 100pt and 60pt high.
    const double heights[] = {100, 100, 60};
    for (std::size_t i = 0; i < 3; ++i) {
        expect_size((*frames)[i].size(), 100, heights[i]);
        auto body = find_width((*frames)[i], 80);
        ASSERT_TRUE(body.has_value()) << i;
        expect_point(*body, 10, 10);
    }
}

// The two sides ask for 120pt and 100pt of a 200pt wide region, which leaves -20pt for the body.
// There is no vertical padding, so the height is the block's own 10pt.
TEST(Padding, RatiosOfAWholeAxisStillLayOut) {
    Laid laid;
    auto frames = laid.fragment(&layout_pad,
                                "pad(left: 60%, right: 50%, block(width: 10pt, height: 10pt, "
                                "fill: red))",
                                regions(200, 200));
    ASSERT_TRUE(frames.has_value());
    // The shrunk region is narrower than nothing; the sizes stay numbers.
    EXPECT_TRUE((*frames)[0].size().is_finite());
    EXPECT_NEAR((*frames)[0].height().to_pt(), 10, 1e-6);
}

// ---------------------------------------------------------------------------

std::string block(double w, double h) {
    return "block(width: " + std::to_string(w) + "pt, height: " + std::to_string(h) +
           "pt, fill: red)";
}

// The main positions of the stack's children, marked by their widths.
std::vector<double> positions(const Frame& frame, std::vector<double> widths, Axis axis) {
    // A child that is not found gives -1, which no expected position uses, so a missing child
    // fails the comparison instead of shortening the list.
    std::vector<double> out;
    for (double w : widths) {
        auto at = find_width(frame, w);
        out.push_back(at ? (axis == Axis::X ? at->x : at->y).to_pt() : -1);
    }
    return out;
}

TEST(Stack, SpacingBetweenAndAroundChildren) {
    // The expected positions follow the order of the children in the code, and the extent is the
    // frame's size along the case's axis.
    struct Case {
        std::string name;
        std::string code;
        double region_main;
        std::vector<double> at;
        double extent;
        Axis axis = Axis::Y;
    };
    // The widths 11, 12 and 13 serve as labels for finding the blocks again; the heights are
    // equal, so the positions depend on order and spacing alone.
    const std::string a = block(11, 20), b = block(12, 20), c = block(13, 20);
    // Explicit spacing replaces the default only where it stands: 5pt, a 20pt block, 3pt and a
    // block end at 48pt, then the default 10pt puts the last block at 58pt. Fractions divide what
    // the blocks leave over: 300pt minus 60pt is 240pt, so 1fr is 80pt and 2fr is 160pt. In
    // reversed directions the first child lies at the far end, at 20pt in both cases.
    const Case cases[] = {
        {"spacing between blocks",
         "stack(spacing: 10pt, " + a + ", " + b + ", " + c + ")",
         300,
         {0, 30, 60},
         80},
        {"spacing children replace it",
         "stack(spacing: 10pt, 5pt, " + a + ", 3pt, " + b + ", " + c + ")",
         300,
         {5, 28, 58},
         78},
        {"a v child is spacing", "stack(" + a + ", v(7pt), " + b + ")", 300, {0, 27}, 47},
        {"one fraction fills", "stack(" + a + ", 1fr, " + b + ")", 300, {0, 280}, 300},
        {"fractions share",
         "stack(" + a + ", 1fr, " + b + ", 2fr, " + c + ")",
         300,
         {0, 100, 280},
         300},
        {"btt", "stack(dir: btt, " + a + ", " + b + ")", 300, {20, 0}, 40},
        {"ltr",
         "stack(dir: ltr, block(width: 10pt, height: 5pt), h(4pt), block(width: 20pt, "
         "height: 5pt))",
         300,
         {0, 14},
         34,
         Axis::X},
        {"rtl",
         "stack(dir: rtl, block(width: 10pt, height: 5pt, fill: red), block(width: 20pt, "
         "height: 5pt, fill: red))",
         300,
         {20, 0},
         30,
         Axis::X},
    };
    Laid laid;
    for (const Case& t : cases) {
        auto frames = laid.fragment(&layout_stack, t.code, regions(300, t.region_main));
        ASSERT_TRUE(frames.has_value()) << t.name;
        ASSERT_EQ(frames->size(), 1u) << t.name;
        const Frame& frame = (*frames)[0];
        std::vector<double> widths =
            t.axis == Axis::X ? std::vector<double>{10, 20} : std::vector<double>{11, 12, 13};
        // Cases with two children drop the third label, which would otherwise be searched for in
        // vain and add a -1.
        widths.resize(t.at.size());
        EXPECT_EQ(positions(frame, widths, t.axis), t.at) << t.name;
        EXPECT_NEAR((t.axis == Axis::X ? frame.width() : frame.height()).to_pt(), t.extent, 1e-6)
            << t.name;
    }
}

// The blocks leave 60pt free, and horizon puts half of that before the first one, at 30pt. The
// second asks for top but stays behind the first, at 30pt plus 20pt. Going back to the top would
// put it at 20pt, over the first block.
TEST(Stack, TheRulerNeverMovesBack) {
    Laid laid;
    auto frames = laid.fragment(
        &layout_stack,
        "stack(align(horizon, " + block(11, 20) + "), align(top, " + block(12, 20) + "))",
        regions(100, 100, {}, {false, true}));
    ASSERT_TRUE(frames.has_value());
    // Only the height expands, so the width is that of the widest child.
    expect_size((*frames)[0].size(), 12, 100);
    EXPECT_EQ(positions((*frames)[0], {11, 12}, Axis::Y), (std::vector<double>{30, 50}));
}

// Expanding into an infinite height would need a frame without a finite size, so the routine
// reports an error instead of returning one.
TEST(Stack, InfiniteExpandedSpaceFails) {
    Laid laid;
    auto frames = laid.fragment(&layout_stack, "stack(" + block(11, 20) + ")",
                                regions(100, INFINITY, {}, {false, true}));
    ASSERT_FALSE(frames.has_value());
    EXPECT_EQ(frames.error()[0].message.str(), "stack spacing is infinite");
}

TEST(Stack, AChildOverTwoRegionsGivesTwoFrames) {
    Laid laid;
    auto frames = laid.fragment(
        &layout_stack, "stack(block(width: 11pt, height: 150pt, fill: red), " + block(12, 20) + ")",
        regions(100, 100, {pt(100)}));
    ASSERT_TRUE(frames.has_value());
    ASSERT_EQ(frames->size(), 2u);
    // The first frame is 11pt wide, not 12pt, because the second child has no part in this region.
    expect_size((*frames)[0].size(), 11, 100);
    // The first child puts 100pt into the first region and its remaining 50pt at the top of the
    // second, where the next child follows at 50pt.
    EXPECT_EQ(positions((*frames)[1], {11, 12}, Axis::Y), (std::vector<double>{0, 50}));
}

// ---------------------------------------------------------------------------

struct Drawn {
    // Position in the outermost frame, with the offsets of all enclosing groups added up.
    Point at;
    Dimensions size;
    // True if any enclosing group has a clip, not just the innermost one.
    bool clipped = false;
};

// Walks the groups recursively and sums up the item positions. Group transforms are not applied,
// so the positions hold only for groups that merely place their content.
void find_images(const Frame& frame, Point origin, bool clipped, std::vector<Drawn>& out) {
    for (const FrameItem& item : frame.items()) {
        Point at = origin + item.first;
        if (const ImageItem* image = item.second.image()) out.push_back({at, image->size, clipped});
        if (const GroupEntry* g = item.second.group())
            find_images(g->frame, at, clipped || g->clip.has_value(), out);
    }
}

struct Images {
    Laid laid;
    // Builds the image by calling the element's constructor with the raw bytes as its positional
    // argument. Without a fit the named argument is left out, so the element's default applies.
    Content make(Bytes data, std::optional<std::string> fit = std::nullopt) {
        SharedVector<ArgumentItem> items;
        items.push_back(
            {std::nullopt, Value(std::move(data)), NodeSpan::detached(), NodeSpan::detached()});
        if (fit)
            items.push_back({SharedString("fit"), Value(SharedString(*fit)), NodeSpan::detached(),
                             NodeSpan::detached()});
        auto value = call_function(
            Function{FunctionRepr(&ImageElem::record()), NodeSpan::detached()}, laid.doc.engine,
            Context{}, Arguments::from_items(NodeSpan::detached(), std::move(items)));
        EXPECT_TRUE(value.has_value());
        return *value->get_if<Content>();
    }
    // Expects exactly one image in the frame. On a failed layout it records the failure and
    // returns an empty result, leaving frame_size untouched.
    Drawn lay(const Content& image, LayoutRegion at, Dimensions* frame_size = nullptr) {
        auto frame = layout_image(image, laid.doc.engine, Locator{}, StyleChain{}, at);
        EXPECT_TRUE(frame.has_value());
        if (!frame) return {};
        if (frame_size) *frame_size = frame->size();
        std::vector<Drawn> found;
        find_images(*frame, Point{}, false, found);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? Drawn{} : found[0];
    }
};

// Four bytes per pixel, all of the same value, since only the dimensions matter here. The extra
// chunks can carry a density.
Bytes png(uint32_t width, uint32_t height, std::vector<image_fixtures::PngChunk> before = {}) {
    image_fixtures::ByteVec pixels(std::size_t(width) * height * 4, 128);
    return bytes_from_vector(image_fixtures::rgba_png(width, height, pixels, std::move(before)));
}

TEST(ImageLayout, NaturalSizeFromTheDensity) {
    Images images;
    // 300 DPI: 11811 pixels per metre.
    Drawn dense = images.lay(images.make(png(300, 150, {image_fixtures::phys(11811, 11811, 1)})),
                             region(1000, 1000));
    // 11811 pixels per metre are 299.9994 per inch, so 300 pixels come out slightly over one inch,
    // which is 9144 raw units. The tolerance of 0.1 covers this difference of about 0.02.
    EXPECT_NEAR(dense.size.width.to_raw(), 9144, 0.1);
    EXPECT_NEAR(dense.size.height.to_raw(), 4572, 0.1);

    Drawn plain = images.lay(images.make(png(300, 150)), region(1000, 1000));
    // Without a density a pixel counts as 1/72 inch, so 300 pixels are 300pt wide.
    EXPECT_NEAR(plain.size.width.to_inches(), 300.0 / 72, 1e-9);
    EXPECT_NEAR(plain.size.height.to_inches(), 150.0 / 72, 1e-9);

    Drawn svg = images.lay(images.make(bytes_from_string(
                               R"(<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96">)"
                               R"(<rect width="96" height="96"/></svg>)")),
                           region(1000, 1000));
    // SVG lengths count 96 to the inch, so 96 units give one inch, the same 9144 raw units as the
    // dense PNG's width.
    EXPECT_NEAR(svg.size.width.to_raw(), 9144, 1e-6);
    EXPECT_NEAR(svg.size.height.to_raw(), 9144, 1e-6);
}

TEST(ImageLayout, FitsIntoAnExpandedArea) {
    struct Case {
        std::string fit;
        Point at;
        Dimensions size;
        bool clipped;
    };
    // The image is twice as wide as high and the area is square. Cover scales it to the full
    // height, 200pt by 100pt, and centres it at (100 - 200) / 2 = -50pt with the overhang clipped.
    // Contain scales it to the full width, 100pt by 50pt, and leaves 25pt above and below. Stretch
    // gives up the proportions.
    const Case cases[] = {
        {"cover", at(-50, 0), dims(200, 100), true},
        {"contain", at(0, 25), dims(100, 50), false},
        {"stretch", at(0, 0), dims(100, 100), false},
    };
    Images images;
    for (const Case& c : cases) {
        Dimensions frame;
        Drawn drawn =
            images.lay(images.make(png(30, 15), c.fit), region(100, 100, {true, true}), &frame);
        // The frame fills the expanded area for every fit, even where the image is larger or
        // smaller.
        expect_size(frame, 100, 100);
        expect_point(drawn.at, c.at.x.to_pt(), c.at.y.to_pt());
        expect_size(drawn.size, c.size.width.to_pt(), c.size.height.to_pt());
        EXPECT_EQ(drawn.clipped, c.clipped) << c.fit;
    }
    // Here the area has the image's own proportions of 2 to 1, so all three fits give the same
    // result, and cover needs no clip because nothing hangs over.
    for (const std::string fit : {"cover", "contain", "stretch"}) {
        Drawn drawn = images.lay(images.make(png(30, 15), fit), region(200, 100, {true, true}));
        expect_point(drawn.at, 0, 0);
        expect_size(drawn.size, 200, 100);
        EXPECT_FALSE(drawn.clipped) << fit;
    }
}

}  // namespace
}  // namespace quorel::layout::test
