// Stretching glyphs to a size: the `stretch` element and the shared routine
// that delimiters and attachments use with sizes of their own.
#include "stretch.hpp"

#include <cmath>

#include "quorel/layout/math/assembly.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/math/stretch.hpp"
#include "quorel/text/font/math_variants.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

void warn_both_constructions(MathContext& ctx, const MathGlyphFragment& glyph) {
    // Without a sink the warning is dropped and layout goes on.
    if (!ctx.engine.sink) return;
    Diagnostic warning;
    warning.span = glyph.base_span;
    warning.severity = Severity::warning;
    warning.message = SharedString("glyph has both vertical and horizontal constructions");
    warning.hints = SharedVector<SharedString>{
        SharedString("this is probably a font bug"),
        SharedString("consider reporting this to the font's maintainers")};
    ctx.engine.sink->warn(std::move(warning));
}

}  // namespace

// Settles the axis first, then works out the target length and hands it to glyph_assembly, which
// changes the glyph in place.
void stretch_glyph(MathContext& ctx, MathFragment& fragment, std::optional<Axis> axis,
                   std::optional<AbsoluteLength> reference, ResolvedRelative amount,
                   AbsoluteLength shortfall) {
    MathGlyphFragment* glyph = fragment.glyph();
    if (!glyph) return;
    const GlyphConstructionAxes axes =
        math_glyph_constructions(glyph->run.font, glyph->base_glyph.id);
    if (axis) {
        // A requested axis is not swapped for the other one: if the font has no construction along
        // it, the glyph keeps its size. A request also bypasses the warning about two
        // constructions.
        if (!(*axis == Axis::X ? axes.horizontal : axes.vertical)) return;
    } else if (axes.horizontal && axes.vertical) {
        warn_both_constructions(ctx, *glyph);
        return;
    } else if (axes.horizontal) {
        axis = Axis::X;
    } else if (axes.vertical) {
        axis = Axis::Y;
    } else {
        return;
    }

    const AbsoluteLength own = *axis == Axis::X ? glyph->width : glyph->height;
    // A NaN ratio counts as zero, which leaves the absolute part as the target.
    const double ratio = std::isnan(amount.ratio.get()) ? 0.0 : amount.ratio.get();
    const double scaled = finite_or_zero(ratio * reference.value_or(own).to_raw());
    // A ratio of 1.5, a reference of 10 and an absolute part of 2 give a target of 17.
    const AbsoluteLength target = finite_length(scaled + amount.abs.to_raw());
    glyph_assembly(*glyph, ctx.engine.sink, target, shortfall, *axis);
    if (*axis == Axis::Y) center_on_axis(*glyph);
}

// Only a body that comes down to one glyph can grow. A longer body is turned into a frame by
// math_run_to_fragment, which stretch_glyph leaves alone, and it is pushed at its natural size.
MathStep layout_math_stretch(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.stretch", element.span().bits);
    const StretchElem& e = *content_as<StretchElem>(element);
    MathFragment fragment =
        math_run_to_fragment(QTRY(math_collect_run(ctx, e.body, styles)), styles);
    const Relative size = stretch_size(e, styles);
    // Em units are resolved here because stretch_glyph takes a plain length next to the ratio.
    const AbsoluteLength abs = resolve_em_in_math(size.length.abs, size.length.em, styles);
    stretch_glyph(ctx, fragment, std::nullopt, std::nullopt, {size.ratio, abs}, AbsoluteLength());
    ctx.push(std::move(fragment));
    return std::monostate{};
}

}  // namespace quorel::layout
