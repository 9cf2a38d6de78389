#include "quorel/text/run_bounds.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quorel/text/text_run.hpp"

namespace quorel {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Glyph {
    PlacedGlyph placed;
    GlyphShift shift;
};

Glyph glyph(uint16_t id, double x_advance, double y_offset = 0, double y_advance = 0) {
    Glyph g;
    g.placed.id = id;
    g.placed.x_advance = x_advance;
    g.shift.y_offset = y_offset;
    g.shift.y_advance = y_advance;
    return g;
}

// Glyph 1 has the box (100, -20, 500, 700); glyph 0 (a space) has none.
std::optional<GlyphBounds> outline(uint16_t id) {
    if (id == 1) return GlyphBounds{100, -20, 500, 700};
    return std::nullopt;
}

RunBounds measure(const std::vector<Glyph>& glyphs) {
    std::vector<PlacedGlyph> placed;
    std::vector<GlyphShift> shifts;
    for (const Glyph& g : glyphs) {
        placed.push_back(g.placed);
        shifts.push_back(g.shift);
    }
    return glyph_run_bounds(placed, shifts, AbsoluteLength::pt(10), 1000, outline);
}

TEST(TextRunBounds, OneGlyphFlipsItsBoxIntoFrameCoordinates) {
    const RunBounds b = measure({glyph(1, 0.6)});
    EXPECT_NEAR(b.min.x.to_pt(), 1, 1e-9);
    EXPECT_NEAR(b.min.y.to_pt(), 0.2, 1e-9);
    EXPECT_NEAR(b.max.x.to_pt(), 5, 1e-9);
    EXPECT_NEAR(b.max.y.to_pt(), -7, 1e-9);
}

TEST(TextRunBounds, WithoutOutlinesTheBoxStaysInverted) {
    for (const std::vector<Glyph>& glyphs :
         {std::vector<Glyph>{}, std::vector<Glyph>{glyph(0, 0.3), glyph(0, 0.3)}}) {
        const RunBounds b = measure(glyphs);
        EXPECT_EQ(b.min.x.to_raw(), kInf);
        EXPECT_EQ(b.min.y.to_raw(), -kInf);
        EXPECT_EQ(b.max.x.to_raw(), -kInf);
        EXPECT_EQ(b.max.y.to_raw(), kInf);
    }
}

TEST(TextRunBounds, AdvancesAndOffsetsMoveLaterBoxes) {
    // A space advances 0.3 em without widening; the second letter sits 0.1 em
    // higher (y offset) after a y advance of 0.2 em.
    const RunBounds b = measure({glyph(1, 0.6, 0, 0.2), glyph(0, 0.3), glyph(1, 0.6, 0.1)});
    EXPECT_NEAR(b.min.x.to_pt(), 1, 1e-9);
    EXPECT_NEAR(b.max.x.to_pt(), 9 + 5, 1e-9);
    EXPECT_NEAR(b.min.y.to_pt(), 0.2, 1e-9);       // the first letter's bottom
    EXPECT_NEAR(b.max.y.to_pt(), -(7 + 3), 1e-9);  // the second one's top, 3 pt up
}

}  // namespace
}  // namespace quorel
