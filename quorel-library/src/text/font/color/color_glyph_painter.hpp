#pragma once
// Writes one colour glyph as SVG while the COLR walk calls it back in paint
// order: outlines become path data, paints become filled paths (with their
// gradients), clips become clip paths with a group holding what follows,
// layers become blend-mode groups. Transforms are tracked, not written: they
// reach the document through the outline and gradient transforms.
#include <cstdint>
#include <string>
#include <vector>

#include "quorel/text/font/parsed_face.hpp"
#include "xml_writer.hpp"

namespace quorel {

// (a, b, c, d, e, f) maps (x, y) to (a·x + c·y + e, b·x + d·y + f).
struct GlyphTransform {
    float a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    static GlyphTransform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static GlyphTransform scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
    bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
    // `this` after `first`: the point is mapped by `first`, then by `this`.
    GlyphTransform then_after(const GlyphTransform& first) const;
    // The identity when the transform cannot be inverted.
    GlyphTransform inverse_or_identity() const;
};

struct GlyphColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

struct GlyphColorStop {
    float offset = 0;
    GlyphColor color;
};

// How a gradient continues past its ends: 0 pad, 1 repeat, 2 reflect.
enum class GradientExtend : uint8_t { Pad = 0, Repeat = 1, Reflect = 2 };

struct LinearGlyphGradient {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    GradientExtend extend = GradientExtend::Pad;
    std::vector<GlyphColorStop> stops;
};

struct RadialGlyphGradient {
    float x0 = 0, y0 = 0, r0 = 0, x1 = 0, y1 = 0, r1 = 0;
    GradientExtend extend = GradientExtend::Pad;
    std::vector<GlyphColorStop> stops;
};

// The name of a COLR composite mode in CSS's mix-blend-mode.
std::string_view blend_mode_name(uint8_t composite_mode);

class ColorGlyphPainter {
  public:
    explicit ColorGlyphPainter(const LockedFace& face, XmlWriter& writer);

    void outline_glyph(uint16_t glyph);
    void paint_solid(GlyphColor color);
    void paint_linear(const LinearGlyphGradient& gradient);
    void paint_radial(const RadialGlyphGradient& gradient);
    // Sweep gradients have no SVG form: nothing is written.
    void paint_sweep() {}
    void push_clip();
    void push_clip_box(float x_min, float y_min, float x_max, float y_max);
    void pop_clip();
    void push_layer(uint8_t composite_mode);
    void pop_layer();
    void push_transform(const GlyphTransform& transform);
    void pop_transform();

  private:
    void write_outline_transform();
    void write_stops(const std::vector<GlyphColorStop>& stops);
    void write_gradient_transform();
    void fill_path(const std::string& fill);
    void clip_to(const std::string& path);

    const LockedFace& face_;
    XmlWriter& writer_;
    std::string path_;
    uint32_t gradients_ = 1;
    uint32_t clip_paths_ = 1;
    GlyphTransform current_;
    GlyphTransform outline_transform_;
    std::vector<GlyphTransform> saved_{GlyphTransform{}};
};

}  // namespace quorel
