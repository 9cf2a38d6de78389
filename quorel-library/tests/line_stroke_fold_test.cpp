// The stroke of the explicit grid lines that meet one track, folded in the
// order of their chain, on a line record of the tests' own.
#include "quorel/layout/line_stroke_fold.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorel {
namespace {

enum class Side { Before, After };

struct TestLine {
    std::size_t start = 0;
    std::optional<std::size_t> end;
    std::optional<Rc<Stroke>> stroke;
    Side position = Side::Before;
};

const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);
const Color kBlue = Color::rgb(0.0f, 0.0f, 1.0f);

std::optional<Rc<Stroke>> stroke(std::optional<Color> paint, std::optional<double> thickness) {
    Stroke s;
    if (paint) s.paint = Smart<Paint>::of(*paint);
    if (thickness) s.thickness = Smart<Length>::of(Length::pt(*thickness));
    return make_rc<Stroke>(std::move(s));
}

TestLine line(std::optional<Rc<Stroke>> s, Side position = Side::Before) {
    return TestLine{0, std::nullopt, std::move(s), position};
}

// "none" when nothing meets the track or the lines leave no stroke.
std::string at_track(const std::vector<PlacedLines<TestLine>>& chain, std::size_t track = 0) {
    TrackLineStroke<Rc<Stroke>> got =
        line_stroke_at_track<TestLine>(std::span(chain), LineTrackContext{false, 1, track});
    if (!got.met) return "not met";
    return got.stroke ? repr_stroke(**got.stroke) : "none";
}

TEST(LineStrokeFold, LaterLinesWinInThePartsTheySet) {
    std::vector<TestLine> lines = {line(stroke(kRed, 1)), line(stroke(kBlue, std::nullopt))};
    std::vector<PlacedLines<TestLine>> chain = {{lines, Side::Before}};
    const std::string blue_1pt = repr_stroke(**stroke(kBlue, 1));
    EXPECT_EQ(at_track(chain), blue_1pt);

    // A line without a stroke discards what came before it; a stroked one
    // after that starts again from its own stroke alone.
    lines.push_back(line(std::nullopt));
    chain = {{lines, Side::Before}};
    EXPECT_EQ(at_track(chain), "none");
    lines.push_back(line(stroke(std::nullopt, 2)));
    chain = {{lines, Side::Before}};
    EXPECT_EQ(at_track(chain), "2pt");

    // A line of the other placement takes no part, even over the track.
    std::vector<TestLine> placed = {line(stroke(kRed, 1)), line(stroke(kBlue, 3), Side::After)};
    chain = {{placed, Side::Before}};
    EXPECT_EQ(at_track(chain), repr_stroke(**stroke(kRed, 1)));
}

TEST(LineStrokeFold, LaterListsOfTheChainWin) {
    // The boundary's own line, then the top border: the border wins where it
    // sets a part and keeps the boundary's thickness.
    std::vector<TestLine> boundary = {line(stroke(kRed, 1))};
    std::vector<TestLine> border = {line(stroke(kBlue, std::nullopt))};
    std::vector<PlacedLines<TestLine>> chain = {{boundary, Side::Before}, {border, Side::Before}};
    EXPECT_EQ(at_track(chain), repr_stroke(**stroke(kBlue, 1)));

    // The first list's only line has the wrong placement: the second list
    // starts the fold.
    std::vector<TestLine> after = {line(stroke(kRed, 5), Side::After)};
    chain = {{after, Side::Before}, {boundary, Side::Before}, {border, Side::Before}};
    EXPECT_EQ(at_track(chain), repr_stroke(**stroke(kBlue, 1)));
    chain = {{after, Side::Before}, {border, Side::After}};
    EXPECT_EQ(at_track(chain), "not met");
}

TEST(LineStrokeFold, RangeOfALine) {
    struct Case {
        std::size_t start;
        std::optional<std::size_t> end;
        bool gutter;
        std::size_t factor;
        std::size_t track;
        bool meets;
    };
    const Case cases[] = {
        {0, std::nullopt, false, 1, 9, true},
        {3, std::nullopt, false, 1, 2, false},
        {1, std::nullopt, false, 2, 1, false},
        {1, std::nullopt, false, 2, 2, true},
        {0, 2, false, 1, 1, true},
        {0, 2, false, 1, 2, false},
        {0, 2, true, 1, 2, true},
        {0, 2, true, 1, 3, false},
        {0, 0, true, 1, 0, false},
    };
    for (const Case& c : cases) {
        TestLine l{c.start, c.end, stroke(kRed, 1), Side::Before};
        EXPECT_EQ(line_meets_track(l, LineTrackContext{c.gutter, c.factor, c.track}), c.meets)
            << c.start << ".." << c.end.value_or(99) << " gutter " << c.gutter << " at " << c.track;
    }
    // A line past the track leaves the accumulated stroke alone.
    TestLine later{5, std::nullopt, std::nullopt, Side::Before};
    std::optional<Rc<Stroke>> kept = accumulate_line_stroke(
        later, LineTrackContext{false, 1, 2}, std::optional<Rc<Stroke>>(stroke(kRed, 1)));
    ASSERT_TRUE(kept);
    EXPECT_EQ(repr_stroke(**kept), repr_stroke(**stroke(kRed, 1)));
}

}  // namespace
}  // namespace quorel
