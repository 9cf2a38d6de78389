/*
 * Turns a sequence of drawing calls into SVG elements on a shared XML writer. An outline call must
 * come before the paint or clip that uses it: it stores the path data together with the transform
 * in force at that moment, and later calls write both out. Clips and layers open a group that
 * stays open until the matching pop, so pushes and pops must nest strictly. Transforms live on a
 * stack of their own and only change how later outlines and gradients are placed.
 */
#include "color_glyph_painter.hpp"

#include <cmath>

#include <fmt/format.h>

namespace quorel {

namespace {

// Appends one path command per outline command, each followed by a space.
class SvgPathBuilder final : public OutlineSink {
  public:
    explicit SvgPathBuilder(std::string& out) : out_(out) {}
    void move_to(float x, float y) override { command('M', {x, y}); }
    void line_to(float x, float y) override { command('L', {x, y}); }
    void quad_to(float x1, float y1, float x, float y) override { command('Q', {x1, y1, x, y}); }
    void curve_to(float x1, float y1, float x2, float y2, float x, float y) override {
        command('C', {x1, y1, x2, y2, x, y});
    }
    void close() override { out_ += "Z "; }

  private:
    // outline_glyph removes exactly one character from the end of the finished path, so this
    // method and close must both keep ending with a single space.
    void command(char letter, std::initializer_list<float> numbers) {
        out_ += letter;
        out_ += ' ';
        for (float n : numbers) {
            out_ += format_number(n);
            out_ += ' ';
        }
    }
    std::string& out_;
};

// SVG lists the six numbers column by column, which is the order of the fields a to f, so nothing
// is transposed.
std::string matrix(const GlyphTransform& t) {
    return fmt::format("matrix({} {} {} {} {} {})", format_number(t.a), format_number(t.b),
                       format_number(t.c), format_number(t.d), format_number(t.e),
                       format_number(t.f));
}

std::string rgb(GlyphColor color) {
    return fmt::format("rgb({}, {}, {})", color.red, color.green, color.blue);
}

// SVG takes opacity as a fraction, so 255 becomes 1 and 51 becomes 0.2. rgb leaves alpha out, so
// every use of a colour needs both attributes.
std::string opacity(GlyphColor color) {
    return format_number(float(color.alpha) / 255.0f);
}

std::string_view spread_method(GradientExtend extend) {
    switch (extend) {
        case GradientExtend::Repeat:
            return "repeat";
        case GradientExtend::Reflect:
            return "reflect";
        case GradientExtend::Pad:
            break;
    }
    return "pad";
}

}  // namespace

// This is the matrix product with the argument on the right, so order matters. translate(10, 0)
// after scale(2, 2) maps x to 2x + 10, while the scale after the translation maps x to 2x + 20.
GlyphTransform GlyphTransform::then_after(const GlyphTransform& t) const {
    return {a * t.a + c * t.b, b * t.a + d * t.b,     a * t.c + c * t.d,
            b * t.c + d * t.d, a * t.e + c * t.f + e, b * t.e + d * t.f + f};
}

// Divides the adjugate matrix by the determinant. For scale(2, 4) the determinant is 8, and the
// result scales by 0.5 and 0.25.
GlyphTransform GlyphTransform::inverse_or_identity() const {
    float det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return {};
    float inv = 1.0f / det;
    GlyphTransform out{
        d * inv, -b * inv, -c * inv, a * inv, (c * f - d * e) * inv, (b * e - a * f) * inv};
    // A determinant can be nonzero and still so small that its reciprocal overflows a float, as
    // with 1e-40. This check keeps infinities and NaN out of the written attributes.
    for (float v : {out.a, out.b, out.c, out.d, out.e, out.f})
        if (!std::isfinite(v)) return {};
    return out;
}

std::string_view blend_mode_name(uint8_t mode) {
    static constexpr std::string_view kNames[] = {
        "screen",     "overlay",    "darken",     "lighten",    "color-dodge",
        "color-burn", "hard-light", "soft-light", "difference", "exclusion",
        "multiply",   "hue",        "saturation", "color",      "luminosity"};
    // Modes 13 to 27 index the table from 0 to 14, so mode 23 reads entry 10, "multiply". The
    // order of the names is therefore fixed, and any other mode blends as "normal".
    if (mode >= 13 && mode <= 27) return kNames[mode - 13];
    return "normal";
}

ColorGlyphPainter::ColorGlyphPainter(const LockedFace& face, XmlWriter& writer)
    : face_(face), writer_(writer) {
    path_.reserve(256);
}

// Replaces the stored path. If the face gives no outline, the path is left empty, and a paint that
// follows writes an element with no path data.
void ColorGlyphPainter::outline_glyph(uint16_t glyph) {
    path_.clear();
    SvgPathBuilder builder(path_);
    if (!face_.outline(glyph, builder)) {
        path_.clear();
        return;
    }
    if (!path_.empty()) path_.pop_back();  // the last command's space
    // Taken once per outline: transforms pushed between the outline and its fill must move the
    // gradient but not the shape.
    outline_transform_ = current_;
}

void ColorGlyphPainter::write_outline_transform() {
    if (!outline_transform_.is_identity())
        writer_.write_attribute("transform", matrix(outline_transform_));
}

void ColorGlyphPainter::fill_path(const std::string& fill) {
    writer_.start_element("path");
    writer_.write_attribute("fill", fill);
    write_outline_transform();
    writer_.write_attribute("d", path_);
    writer_.end_element();
}

void ColorGlyphPainter::paint_solid(GlyphColor color) {
    writer_.start_element("path");
    writer_.write_attribute("fill", rgb(color));
    writer_.write_attribute("fill-opacity", opacity(color));
    write_outline_transform();
    writer_.write_attribute("d", path_);
    writer_.end_element();
}

void ColorGlyphPainter::write_gradient_transform() {
    // The path element's own transform also applies to its gradient, so it is undone here before
    // the current one is applied. If the outline was taken under scale 2 and a translation by (10,
    // 0) was pushed later, what remains is the translation alone.
    GlyphTransform gradient = outline_transform_.inverse_or_identity().then_after(current_);
    if (!gradient.is_identity()) writer_.write_attribute("gradientTransform", matrix(gradient));
}

void ColorGlyphPainter::write_stops(const std::vector<GlyphColorStop>& stops) {
    for (const GlyphColorStop& stop : stops) {
        writer_.start_element("stop");
        writer_.write_attribute("offset", format_number(stop.offset));
        writer_.write_attribute("stop-color", rgb(stop.color));
        writer_.write_attribute("stop-opacity", opacity(stop.color));
        writer_.end_element();
    }
}

void ColorGlyphPainter::paint_linear(const LinearGlyphGradient& g) {
    // Both kinds of gradient share one counter, so a linear gradient followed by a radial one gets
    // lg1 and rg2. The number is used up at once and no id repeats within one painter.
    std::string id = fmt::format("lg{}", gradients_++);
    writer_.start_element("linearGradient");
    writer_.write_attribute("id", id);
    writer_.write_attribute("x1", format_number(g.x0));
    writer_.write_attribute("y1", format_number(g.y0));
    writer_.write_attribute("x2", format_number(g.x1));
    writer_.write_attribute("y2", format_number(g.y1));
    writer_.write_attribute("gradientUnits", "userSpaceOnUse");
    writer_.write_attribute("spreadMethod", spread_method(g.extend));
    write_gradient_transform();
    write_stops(g.stops);
    writer_.end_element();
    fill_path(fmt::format("url(#{})", id));
}

void ColorGlyphPainter::paint_radial(const RadialGlyphGradient& g) {
    std::string id = fmt::format("rg{}", gradients_++);
    writer_.start_element("radialGradient");
    writer_.write_attribute("id", id);
    // SVG names the end circle with cx, cy and r and the start circle with fx, fy and fr, so the
    // second circle of the gradient is written first.
    writer_.write_attribute("cx", format_number(g.x1));
    writer_.write_attribute("cy", format_number(g.y1));
    writer_.write_attribute("r", format_number(g.r1));
    writer_.write_attribute("fr", format_number(g.r0));
    writer_.write_attribute("fx", format_number(g.x0));
    writer_.write_attribute("fy", format_number(g.y0));
    writer_.write_attribute("gradientUnits", "userSpaceOnUse");
    writer_.write_attribute("spreadMethod", spread_method(g.extend));
    write_gradient_transform();
    write_stops(g.stops);
    writer_.end_element();
    fill_path(fmt::format("url(#{})", id));
}

void ColorGlyphPainter::clip_to(const std::string& path) {
    std::string id = fmt::format("cp{}", clip_paths_++);
    writer_.start_element("clipPath");
    writer_.write_attribute("id", id);
    writer_.start_element("path");
    write_outline_transform();
    writer_.write_attribute("d", path);
    writer_.end_element();
    writer_.end_element();
    // This group is left open on purpose: everything written until pop_clip lands inside it and is
    // clipped.
    writer_.start_element("g");
    writer_.write_attribute("clip-path", fmt::format("url(#{})", id));
}

void ColorGlyphPainter::push_clip() {
    std::string path = path_;
    clip_to(path);
}

void ColorGlyphPainter::push_clip_box(float x_min, float y_min, float x_max, float y_max) {
    auto n = [](float v) { return format_number(v); };
    clip_to(fmt::format("M {} {} L {} {} L {} {} L {} {} Z", n(x_min), n(y_min), n(x_max), n(y_min),
                        n(x_max), n(y_max), n(x_min), n(y_max)));
}

void ColorGlyphPainter::pop_clip() {
    // Closes the innermost open element, which is the clip's group only if everything opened after
    // the push has been closed.
    writer_.end_element();
}

void ColorGlyphPainter::push_layer(uint8_t composite_mode) {
    writer_.start_element("g");
    // Isolation makes the group a blending context of its own, so blend modes used inside it do
    // not reach what was painted before the group.
    writer_.write_attribute("style", fmt::format("mix-blend-mode: {}; isolation: isolate",
                                                 blend_mode_name(composite_mode)));
}

void ColorGlyphPainter::pop_layer() {
    writer_.end_element();
}

void ColorGlyphPainter::push_transform(const GlyphTransform& transform) {
    saved_.push_back(current_);
    // The new transform is applied to points first and the enclosing ones after it, so the
    // innermost push acts closest to the glyph.
    current_ = current_.then_after(transform);
}

void ColorGlyphPainter::pop_transform() {
    // The stack starts with one identity entry, so one pop too many resets the current transform
    // to the identity, and further pops do nothing.
    if (saved_.empty()) return;
    current_ = saved_.back();
    saved_.pop_back();
}

}  // namespace quorel
