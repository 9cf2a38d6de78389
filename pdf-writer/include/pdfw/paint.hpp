#pragma once
// Colours, paints (solid colours, gradients, tiling patterns), fills and strokes.

#include <array>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "pdfw/geometry.hpp"

namespace pdfw {

// An ICC-based colour space registered with a document (Document::add_icc_space).
struct IccSpace {
    std::uint32_t index = 0;
    std::uint8_t components = 0;
    bool operator==(const IccSpace&) const = default;
};

// A colour: luma (1 component), RGB (3), CMYK (4) with 8-bit components, or
// components in [0, 1] of an ICC-based space. Under a validator that forces
// device-independent colour, luma and RGB are written in calibrated spaces.
struct Color {
    enum class Kind : std::uint8_t { Luma, Rgb, Cmyk, Icc };
    Kind kind = Kind::Rgb;
    std::array<std::uint8_t, 4> c{};
    IccSpace icc{};
    std::array<float, 4> icc_values{};

    static Color luma(std::uint8_t l) { return {Kind::Luma, {l, 0, 0, 0}, {}, {}}; }
    static Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {Kind::Rgb, {r, g, b, 0}, {}, {}};
    }
    static Color cmyk(std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
        return {Kind::Cmyk, {c, m, y, k}, {}, {}};
    }
    static Color in_icc(IccSpace space, std::array<float, 4> values) {
        return {Kind::Icc, {}, space, values};
    }
    bool operator==(const Color&) const = default;
};

struct GradientStop {
    float offset = 0;  // in [0, 1]
    Color color;       // RGB or CMYK
    float opacity = 1;
};

// Gradient geometry lives in a unit square that `transform` maps to user space.
struct LinearGradient {
    Point start, end;
    Transform transform;
    std::vector<GradientStop> stops;
    bool anti_alias = true;
};

struct RadialGradient {
    Point focal;
    float focal_radius = 0;
    Point center;
    float radius = 0;
    Transform transform;
    std::vector<GradientStop> stops;
    bool anti_alias = true;
};

// A conic (sweep) gradient: colour by angle around `center` (points), written
// as a function shading with a PostScript calculator function.
struct SweepGradient {
    Point center;
    float start_angle = 0, end_angle = 360;  // degrees
    Transform transform;
    std::vector<GradientStop> stops;
    bool anti_alias = true;
};

// Content recorded by a stream surface (Surface::finish_stream).
struct Stream {
    std::uint32_t index = 0;
    bool operator==(const Stream&) const = default;
};

struct TilingPattern {
    Stream content;
    Transform transform;
    float x_step = 0, y_step = 0;
};

using Paint = std::variant<Color, LinearGradient, RadialGradient, SweepGradient, TilingPattern>;

struct Fill {
    Paint paint = Color::luma(0);
    float opacity = 1;
    FillRule rule = FillRule::NonZero;
};

enum class LineCap : std::uint8_t { Butt, Round, Square };
enum class LineJoin : std::uint8_t { Miter, Round, Bevel };

struct Dash {
    std::vector<float> lengths;
    float offset = 0;
};

struct Stroke {
    Paint paint = Color::luma(0);
    float width = 1;
    float miter_limit = 4;
    LineCap cap = LineCap::Butt;
    LineJoin join = LineJoin::Miter;
    float opacity = 1;
    std::optional<Dash> dash;
};

}  // namespace pdfw
