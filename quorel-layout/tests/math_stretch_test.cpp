// The stretching routine on its own, the weak spacing dropped at delimiters
// and the math layout's dispatch. Attachments and stretched glyphs in
// documents are in math_attach_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "layout_test_support.hpp"
#include "math/context.hpp"
#include "math/stretch.hpp"
#include "math_support.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/module.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/font/math_table.hpp"

namespace quorel::layout::test {
namespace {

TEST(MathAttach, DropWeakSpacingStaysInsideTheList) {
    auto list = [](std::vector<int> kinds) {
        // 0 a glyph stand-in (a space), 1 weak spacing, 2 strong spacing.
        std::vector<MathFragment> out;
        for (int k : kinds) {
            if (k == 0)
                out.emplace_back(MathSpace{pt(1)});
            else
                out.emplace_back(MathSpacing{pt(2), k == 1});
        }
        return out;
    };
    std::vector<MathFragment> one = list({0});
    drop_weak_spacing_at_delimiters(one, 0, 1, true, true);
    EXPECT_EQ(one.size(), 1u);
    std::vector<MathFragment> both = list({0, 1, 0, 2, 1, 0});
    drop_weak_spacing_at_delimiters(both, 0, 6, true, true);
    ASSERT_EQ(both.size(), 4u);
    EXPECT_EQ(both[2].kind(), MathFragment::Kind::spacing);
    EXPECT_FALSE(std::get<MathSpacing>(both[2].repr()).weak);
}

TEST(MathAttach, GlyphWithBothConstructionsWarnsAndStays) {
    const Font& base = dejavu_sans();
    const uint16_t x = glyph_of(base, U'x');
    const uint16_t wide = glyph_of(base, U'm');
    ConstructionSpec both;
    both.glyph = x;
    both.variants = {{x, 500}, {wide, 900}};
    const Font font = with_math_table(base, math_table({}, 0, {both}, {both}));
    DiagnosticSink sink;
    PassContext engine;
    engine.sink = &sink;
    MathContext ctx(engine, Locator{}, LayoutRegion{}, font);
    MathFragment fragment(fragment_of(font, U'x', 10));
    const AbsoluteLength width = fragment.width();
    for (int i = 0; i < 2; ++i)
        stretch_glyph(ctx, fragment, std::nullopt, std::nullopt,
                      {Ratio::from(3.0), AbsoluteLength()}, AbsoluteLength());
    EXPECT_EQ(fragment.glyph()->run.glyphs.front().id, x);
    EXPECT_EQ(fragment.width(), width);
    ASSERT_EQ(sink.warnings().size(), 1u);
    EXPECT_EQ(sink.warnings()[0].message.str(),
              "glyph has both vertical and horizontal constructions");
    ASSERT_EQ(sink.warnings()[0].hints.size(), 2u);
    EXPECT_EQ(sink.warnings()[0].hints[0].str(), "this is probably a font bug");

    // Given an axis, the font stretches it: vertically, centred on the axis.
    stretch_glyph(ctx, fragment, Axis::Y, std::nullopt, {Ratio::from(3.0), AbsoluteLength()},
                  AbsoluteLength());
    EXPECT_EQ(fragment.glyph()->run.glyphs.front().id, wide);
    const MathGlyphFragment& g = *fragment.glyph();
    const double a = math_constants(font).axis_height * 10;
    EXPECT_NEAR(g.baseline->to_pt(), (g.height.to_pt() + 2 * a) / 2, 1e-9);
    // A frame never changes.
    MathFragment frame(MathFrameFragment(frame_new_soft({pt(3), pt(4)})));
    stretch_glyph(ctx, frame, Axis::X, pt(100), {Ratio::one(), AbsoluteLength()}, AbsoluteLength());
    EXPECT_EQ(frame.width(), pt(3));
}

// Every element the math module binds that lays out as math has its own
// layout; one without would only reach the internal error.
TEST(MathDispatch, EveryMathElementHasARow) {
    std::vector<std::string> checked;
    const auto module = math_module();  // the loop reads its scope
    for (const Scope::Entry& entry : module.scope().entries()) {
        if (!entry.binding.value.is<Function>()) continue;
        const auto* record =
            std::get_if<const ElementRecord*>(&entry.binding.value.get<Function>().repr);
        if (!record || !element_has_capability(**record, capability::math_layout)) continue;
        EXPECT_NE(math_layout_row(**record), nullptr) << entry.name.str();
        checked.push_back(entry.name.str());
    }
    for (const char* name : {"lr", "frac", "mat", "cancel", "overbrace", "stretch"})
        EXPECT_NE(std::find(checked.begin(), checked.end(), name), checked.end()) << name;
    EXPECT_NE(math_layout_row(AlignPointElem::record()), nullptr);
    EXPECT_EQ(math_layout_row(EquationElem::record()), nullptr);
}

}  // namespace
}  // namespace quorel::layout::test
