/*
 * Answers questions about a laid-out piece of a formula whatever its kind, and turns such a piece
 * into a plain frame. Glyphs and frames carry their own metrics, class and limits, while the other
 * kinds mostly fall back to fixed neutral answers. For a glyph the order matters: metrics are
 * computed from its run and font, centring on the axis then rewrites the baseline, and the
 * conversion to a frame reads the result of both.
 */
#include "quorel/layout/math/fragment.hpp"

#include <cmath>

#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel::layout {

namespace {

AbsoluteLength half(AbsoluteLength v) {
    return finite_length(v.to_raw() / 2.0);
}

}  // namespace

AbsoluteLength MathFragment::width() const noexcept {
    switch (kind()) {
        case Kind::glyph:
            return glyph()->width;
        case Kind::frame:
            return frame()->frame.width();
        case Kind::spacing:
            return std::get<MathSpacing>(repr_).amount;
        case Kind::space:
            return std::get<MathSpace>(repr_).width;
        default:
            return {};
    }
}

AbsoluteLength MathFragment::height() const noexcept {
    switch (kind()) {
        case Kind::glyph:
            return glyph()->height;
        case Kind::frame:
            return frame()->frame.height();
        default:
            return {};
    }
}

AbsoluteLength MathFragment::ascent() const noexcept {
    switch (kind()) {
        case Kind::glyph:
            return glyph()->baseline.value_or(glyph()->height);
        case Kind::frame:
            return frame()->frame.baseline().value_or(frame()->frame.height());
        default:
            return {};
    }
}

AbsoluteLength MathFragment::descent() const noexcept {
    return height() - ascent();
}

MathClass MathFragment::math_class() const noexcept {
    switch (kind()) {
        case Kind::glyph:
            return glyph()->math_class;
        case Kind::frame:
            return frame()->math_class;
        case Kind::spacing:
        case Kind::space:
        case Kind::linebreak:
            return MathClass::Space;
        default:
            return MathClass::Special;
    }
}

// Only glyphs and frames store a class; on any other kind the call has no effect.
void MathFragment::set_math_class(MathClass math_class) noexcept {
    if (MathGlyphFragment* g = glyph()) g->math_class = math_class;
    if (MathFrameFragment* f = frame()) f->math_class = math_class;
}

std::optional<MathSizeStyle> MathFragment::math_size() const noexcept {
    if (const MathGlyphFragment* g = glyph()) return g->math_size;
    if (const MathFrameFragment* f = frame()) return f->math_size;
    return std::nullopt;
}

std::optional<AbsoluteLength> MathFragment::font_size() const noexcept {
    if (const MathGlyphFragment* g = glyph()) return g->run.size;
    if (const MathFrameFragment* f = frame()) return f->font_size;
    return std::nullopt;
}

AbsoluteLength MathFragment::italics_correction() const noexcept {
    if (const MathGlyphFragment* g = glyph()) return g->italics_correction;
    if (const MathFrameFragment* f = frame()) return f->italics_correction;
    return {};
}

std::pair<AbsoluteLength, AbsoluteLength> MathFragment::accent_attach() const noexcept {
    if (const MathGlyphFragment* g = glyph())
        return {g->accent_attach_top, g->accent_attach_bottom};
    if (const MathFrameFragment* f = frame())
        return {f->accent_attach_top, f->accent_attach_bottom};
    // A blank takes accents at its middle, the same point above and below; the kinds that remain
    // give zero for both.
    if (kind() == Kind::spacing || kind() == Kind::space) {
        AbsoluteLength mid = half(width());
        return {mid, mid};
    }
    return {};
}

LimitsMode MathFragment::limits() const noexcept {
    if (const MathGlyphFragment* g = glyph()) return g->limits;
    if (const MathFrameFragment* f = frame()) return f->limits;
    return LimitsMode::Never;
}

// A fence counts as spaced in both kinds. The word_spaced flag is looked at for frames alone, and
// matters only with class Normal or Alphabetic.
bool MathFragment::is_spaced() const noexcept {
    if (const MathGlyphFragment* g = glyph()) return g->math_class == MathClass::Fence;
    if (const MathFrameFragment* f = frame()) {
        return f->math_class == MathClass::Fence ||
               (f->word_spaced &&
                (f->math_class == MathClass::Normal || f->math_class == MathClass::Alphabetic));
    }
    return false;
}

// An empty result means the question does not apply, which a caller must keep apart from a plain
// no.
std::optional<bool> MathFragment::is_text_like() const noexcept {
    if (const MathGlyphFragment* g = glyph()) return !g->extended_shape;
    if (const MathFrameFragment* f = frame()) return f->text_like;
    return std::nullopt;
}

bool MathFragment::is_transparent() const noexcept {
    if (const MathFrameFragment* f = frame()) return f->transparent;
    return kind() == Kind::tag;
}

// Bounds, italics correction and accent point come from the first glyph, the width from the sum
// over the run. The first glyph's advance is widened in place, so the run must arrive with its
// plain advances: a second call on the same run would add the correction again. The baseline is
// reset but axis_offset is left alone, so center_on_axis belongs after this.
void glyph_fragment_update_metrics(MathGlyphFragment& g) {
    TextRun& run = g.run;
    if (run.glyphs.empty()) return;
    const Font& font = run.font;
    const double s = run.size.to_raw();
    const double u = font.metrics().units_per_em;
    const uint16_t id = run.glyphs.front().id;

    std::optional<MathTableView> math = MathTableView::of(font);
    bool extended = false;
    double italics_em = 0.0;
    std::optional<int16_t> top_accent;
    if (math) {
        extended = math->is_extended_shape(id);
        italics_em = finite_or_zero(double(math->italics_correction(id).value_or(0)) / u);
        top_accent = math->top_accent_attachment(id);
    }

    // The accent fallbacks need the width before the correction is added. With advance 0.5 em,
    // correction 0.1 em and size 10, w0 is 5 and the final width 6; the fallback points are (5 +
    // 1) / 2 = 3 above and (5 - 1) / 2 = 2 below. An extended shape keeps width 5.
    double w0_em = 0.0;
    for (const PlacedGlyph& p : run.glyphs) w0_em += p.x_advance;
    const double w0 = finite_or_zero(w0_em * s);
    if (!extended) run.glyphs.front().x_advance += italics_em;
    double width_em = 0.0;
    for (const PlacedGlyph& p : run.glyphs) width_em += p.x_advance;

    const double italics = finite_or_zero(italics_em * s);
    double ascent_em = 0.0;
    double descent_em = 0.0;
    if (std::optional<GlyphBounds> box = font_glyph_bounds(font, id)) {
        ascent_em = double(box->y_max) / u;
        // Negative when the ink starts above the baseline: y_max 700 and y_min 200 at 1000 units
        // per em and size 10 give ascent 7, descent -2 and height 5, the height of the ink itself.
        descent_em = -double(box->y_min) / u;
    }

    g.accent_attach_top = top_accent ? finite_length(double(*top_accent) / u * s)
                                     : finite_length((w0 + italics) / 2.0);
    g.accent_attach_bottom = finite_length((w0 - italics) / 2.0);
    const AbsoluteLength ascent = finite_length(ascent_em * s);
    const AbsoluteLength descent = finite_length(descent_em * s);
    g.baseline = ascent;
    g.width = finite_length(width_em * s);
    g.height = ascent + descent;
    g.italics_correction = AbsoluteLength::raw(italics);
    g.extended_shape = extended;
}

// Moves the baseline to half the height plus the axis height, and keeps the difference in
// axis_offset so that the glyph stays put inside its box. With height 10, baseline 8 and axis 2
// the baseline becomes 7 and axis_offset 1, and math_fragment_into_frame still draws at 7 + 1 = 8.
// A second call changes nothing.
void center_on_axis(MathGlyphFragment& g) {
    const double axis =
        finite_or_zero(math_constants(g.run.font).axis_height * g.run.size.to_raw());
    g.axis_offset += g.baseline.value_or(g.height);
    AbsoluteLength baseline = finite_length((g.height.to_raw() + 2.0 * axis) / 2.0);
    g.baseline = baseline;
    g.axis_offset -= baseline;
}

AbsoluteLength glyph_fragment_kern_at_height(const MathGlyphFragment& g, Corner corner,
                                             AbsoluteLength height) {
    const TextRun& run = g.run;
    if (run.glyphs.empty()) return {};
    std::optional<MathTableView> math = MathTableView::of(run.font);
    if (!math) return {};
    // A run is vertical only if every glyph has a non-zero y_advance, so one zero makes it
    // horizontal. For a single glyph the choice is moot, as first and last are the same.
    bool vertical = true;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i)
        vertical = vertical && run.shift(i).y_advance != 0.0;
    const bool left = corner == Corner::top_left || corner == Corner::bottom_left;
    const bool top = corner == Corner::top_left || corner == Corner::top_right;
    // Across a vertical assembly the last part is the top one.
    const bool last = vertical ? top : !left;
    const uint16_t id = last ? run.glyphs.back().id : run.glyphs.front().id;
    const double s = run.size.to_raw();
    const double u = run.font.metrics().units_per_em;
    // The lookup takes the height in em, while the kern comes back in font units: -50 at 1000
    // units per em and size 10 is -0.5.
    const double h = finite_or_zero(height.to_raw() / s);
    std::optional<int16_t> kern = math->kern_at(id, corner, h, u);
    if (!kern) return {};
    return finite_length(double(*kern) / u * s);
}

AbsoluteLength math_fragment_kern_at_height(const MathFragment& fragment, Corner corner,
                                            AbsoluteLength height) {
    const MathGlyphFragment* g = fragment.glyph();
    return g ? glyph_fragment_kern_at_height(*g, corner, height) : AbsoluteLength();
}

// Consumes the fragment: its run, frame or tag is moved out. Class, limits and accent points do
// not survive, so a caller that needs them must read them first.
Frame math_fragment_into_frame(MathFragment fragment) {
    switch (fragment.kind()) {
        case MathFragment::Kind::glyph: {
            MathGlyphFragment& g = *fragment.glyph();
            Frame frame = frame_new_soft({g.width, g.height});
            const AbsoluteLength baseline = g.baseline.value_or(g.height);
            frame.set_baseline(baseline);
            const AbsoluteLength y = baseline + g.shift + g.axis_offset;
            frame_push_item(frame, Point{AbsoluteLength(), y},
                            FrameEntry(make_rc<TextRun>(std::move(g.run))));
            // Only glyphs need this here; a frame wrapped by frame_fragment_new had its modifiers
            // applied there.
            apply_frame_modifiers(frame, g.link_and_hide, std::nullopt);
            return frame;
        }
        case MathFragment::Kind::frame:
            return std::move(fragment.frame()->frame);
        case MathFragment::Kind::spacing:
        case MathFragment::Kind::space:
            return frame_new_soft({finite_length(fragment.width().to_raw()), AbsoluteLength()});
        // A tag takes no room but must not get lost, so it travels in an empty frame of its own.
        case MathFragment::Kind::tag: {
            Frame frame = frame_new_soft({});
            frame_push_item(frame, Point{},
                            FrameEntry(std::get<Tag>(std::move(fragment.repr_mut()))));
            return frame;
        }
        default:
            return frame_new_soft({});
    }
}

// Relations take limits always, large operators only in display size, integrals and the rest
// never: `=` gives Always, U+2211 DisplayOnly and U+222B Never. A character without a class also
// gets Never.
LimitsMode limits_for_char(char32_t c) {
    std::optional<MathClass> math_class = math_class_of(c);
    if (math_class == MathClass::Large) {
        const bool integral = (c >= 0x222B && c <= 0x2233) || (c >= 0x2A0B && c <= 0x2A1C);
        return integral ? LimitsMode::Never : LimitsMode::DisplayOnly;
    }
    if (math_class == MathClass::Relation) return LimitsMode::Always;
    return LimitsMode::Never;
}

MathFrameFragment frame_fragment_new(const StyleChain& styles, Frame frame) {
    apply_frame_modifiers(frame, link_hide_modifiers_from_styles(styles), std::nullopt);
    MathFrameFragment f(std::move(frame));
    f.font_size = scale_for_math_size(text_size_in(styles), EmLength::zero(), styles);
    f.math_class = style_get_equation_forced_class(styles).value_or(MathClass::Normal);
    f.math_size = style_get_equation_math_size(styles);
    // `frame` has been moved from by now, so the measures are read from the frame held in f.
    const Frame& laid = f.frame;
    f.base_ascent = laid.baseline().value_or(laid.height());
    f.base_descent = laid.height() - f.base_ascent;
    f.accent_attach_top = half(laid.width());
    f.accent_attach_bottom = f.accent_attach_top;
    return f;
}

}  // namespace quorel::layout
