// Apart from the other font tests: the text properties' value types and the
// face description's variant types cannot share a translation unit yet.
#include <gtest/gtest.h>

#include "font_support.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/text/font/text_edges.hpp"

namespace quorel {
namespace {

using namespace font_test;

TEST(TextEdges, MetricsLengthsAndBounds) {
    Font font = load(dejavu_sans());
    const AbsoluteLength size = AbsoluteLength::pt(10);
    auto edges = [&](TopEdge top, BottomEdge bottom, TextEdgeBounds bounds = {}) {
        auto [t, b] = resolve_text_edges(font, top, bottom, size, bounds);
        return std::pair<double, double>(t.to_pt(), b.to_pt());
    };
    auto top = [](TopEdgeMetric m) { return TopEdge{m}; };
    auto bottom = [](BottomEdgeMetric m) { return BottomEdge{m}; };

    auto [cap, descender] =
        edges(top(TopEdgeMetric::CapHeight), bottom(BottomEdgeMetric::Descender));
    EXPECT_NEAR(cap, 7.598, 0.0005);
    EXPECT_NEAR(descender, 4920.0 / 2048, 1e-9);
    EXPECT_EQ(edges(top(TopEdgeMetric::Baseline), bottom(BottomEdgeMetric::Baseline)),
              (std::pair<double, double>(0, 0)));

    // A length resolves at the size; the bottom one counts downwards.
    auto [lt, lb] = edges(TopEdge{Length::pt(2) + Length::ems(0.5)}, BottomEdge{Length::pt(-3)});
    EXPECT_DOUBLE_EQ(lt, 7);
    EXPECT_DOUBLE_EQ(lb, 3);

    std::optional<uint16_t> space = 3, letter = 74;  // checked by the face tests
    EXPECT_EQ(edges(top(TopEdgeMetric::Bounds), bottom(BottomEdgeMetric::Bounds),
                    TextEdgeBounds::glyph(*space)),
              (std::pair<double, double>(0, 0)));
    auto box = font_glyph_bounds(font, *letter);
    ASSERT_TRUE(box);
    auto [gt, gb] = edges(top(TopEdgeMetric::Bounds), bottom(BottomEdgeMetric::Bounds),
                          TextEdgeBounds::glyph(*letter));
    EXPECT_DOUBLE_EQ(gt, box->y_max * 10.0 / 2048);
    EXPECT_DOUBLE_EQ(gb, -box->y_min * 10.0 / 2048);
    EXPECT_EQ(edges(top(TopEdgeMetric::Bounds), bottom(BottomEdgeMetric::Bounds)),
              (std::pair<double, double>(0, 0)));

    // A frame gives its baseline, else its height, unscaled.
    Frame frame = Frame::soft(Dimensions{AbsoluteLength::pt(5), AbsoluteLength::pt(12)});
    EXPECT_EQ(edges(top(TopEdgeMetric::Bounds), bottom(BottomEdgeMetric::Bounds),
                    TextEdgeBounds::frame(frame)),
              (std::pair<double, double>(12, 0)));
    frame.set_baseline(AbsoluteLength::pt(9));
    EXPECT_EQ(edges(top(TopEdgeMetric::Bounds), bottom(BottomEdgeMetric::Bounds),
                    TextEdgeBounds::frame(frame)),
              (std::pair<double, double>(9, 3)));
}

}  // namespace
}  // namespace quorel
