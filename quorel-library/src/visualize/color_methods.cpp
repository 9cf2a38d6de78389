/*
 * Implements the operations on a colour: lightening, saturation, alpha, negation, hue rotation,
 * mixing, hex text and a component listing. None of them changes its input; those that can fail
 * return a ColorError. Where the work needs another space, the colour is converted, changed by
 * component index and converted back to the space it came from, except in mixing, whose result
 * stays in the requested space. What an index means depends on the colour's kind, so the switches
 * must match the component layout of Color.
 */
#include "quorel/visualize/color_methods.hpp"

#include <algorithm>
#include <cmath>

namespace quorel {

namespace {

float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

ColorError grey_saturation_error(const char* what) {
    return {std::string("cannot ") + what + " grayscale color",
            {"try converting your color to RGB first"}};
}

// Which components lighten and darken move.
bool is_lightness_like(ColorKind kind, int i) {
    switch (kind) {
        case ColorKind::Luma:
        case ColorKind::Oklab:
        case ColorKind::Oklch:
            return i == 0;
        case ColorKind::Rgb:
        case ColorKind::LinearRgb:
            return i < 3;
        case ColorKind::Hsl:
        case ColorKind::Hsv:
            return i == 2;
        // More ink is darker, the reverse of the other kinds, so lighten and darken treat CMYK in
        // branches of their own.
        case ColorKind::Cmyk:
            return false;
    }
    return false;
}

// Moves x towards 1 by the share f, or towards 0 if f is negative: raise(0.4, 0.5) is 0.7 and
// raise(0.4, -0.5) is 0.2. The fmax calls leave a value already past that end where it is.
float raise(float x, float f) {
    return f >= 0.0f ? x + std::fmax(1.0f - x, 0.0f) * f : x + std::fmax(x, 0.0f) * f;
}

// The mirror of raise: lower(0.4, 0.5) is 0.2, and a negative f goes up, so lower(0.4, -0.5) is
// 0.7.
float lower(float x, float f) {
    return f <= 0.0f ? x - std::fmax(1.0f - x, 0.0f) * f : x - std::fmax(x, 0.0f) * f;
}

// Saturation of HSL and HSV in place; any other colour goes through HSV.
Color change_saturation(const Color& color, float factor, bool up) {
    if (color.kind == ColorKind::Hsl || color.kind == ColorKind::Hsv) {
        Color out = color;
        out.c[1] = clamp01(up ? raise(out.c[1], factor) : lower(out.c[1], factor));
        return out;
    }
    // The recursion is one step deep, since color_to_hsv yields a kind the branch above handles.
    return color_to_space(change_saturation(color_to_hsv(color), factor, up),
                          color_space_of(color));
}

// The hue into (-180, 180], turned by half a circle.
float opposite_hue(float h) {
    // 30 gives 210; 200 is first brought to -160 and gives 20. The result lies in (0, 360].
    return h - 360.0f * std::ceil((h + 180.0f) / 360.0f - 1.0f) + 180.0f;
}

char hex_digit(unsigned v) {
    return "0123456789abcdef"[v & 15];
}

// Meaningful only for hue spaces; any other space also gets 0, so callers test is_hue_space first.
int hue_index(ColorSpace space) {
    return space == ColorSpace::Oklch ? 2 : 0;
}

}  // namespace

Color color_lighten(const Color& color, float factor) {
    Color out = color;
    if (color.kind == ColorKind::Cmyk) {
        // All four inks shrink by the same share, key included: 0.8 with factor 0.25 becomes 0.6.
        for (float& x : out.c) x = clamp01(x - factor * x);
        return out;
    }
    for (int i = 0; i < 4; ++i)
        if (is_lightness_like(color.kind, i)) out.c[i] = clamp01(raise(out.c[i], factor));
    return out;
}

Color color_darken(const Color& color, float factor) {
    Color out = color;
    if (color.kind == ColorKind::Cmyk) {
        for (float& x : out.c) x = clamp01(x + factor * (1.0f - x));
        return out;
    }
    for (int i = 0; i < 4; ++i)
        if (is_lightness_like(color.kind, i)) out.c[i] = clamp01(lower(out.c[i], factor));
    return out;
}

std::expected<Color, ColorError> color_saturate(const Color& color, float factor) {
    if (color.kind == ColorKind::Luma) return std::unexpected(grey_saturation_error("saturate"));
    return change_saturation(color, factor, true);
}

std::expected<Color, ColorError> color_desaturate(const Color& color, float factor) {
    if (color.kind == ColorKind::Luma) return std::unexpected(grey_saturation_error("desaturate"));
    return change_saturation(color, factor, false);
}

std::expected<Color, ColorError> color_opacify(const Color& color, float scale) {
    if (color.kind == ColorKind::Cmyk)
        return std::unexpected(ColorError{"CMYK does not have an alpha component", {}});
    if (std::isnan(scale)) scale = 0.0f;
    Color out = color;
    float& alpha = out.c[color.kind == ColorKind::Luma ? 1 : 3];
    // A positive scale closes part of the gap to 1, a negative one takes away part of alpha: 0.4
    // becomes 0.7 at 0.5 and 0.2 at -0.5.
    alpha = clamp01(scale > 0.0f ? alpha + scale * (1.0f - alpha) : alpha + scale * alpha);
    return out;
}

std::expected<Color, ColorError> color_transparentize(const Color& color, float scale) {
    if (std::isnan(scale)) scale = 0.0f;
    // Removing alpha is adding a negative share, so the CMYK refusal comes from color_opacify too.
    return color_opacify(color, -scale);
}

Color color_negate(const Color& color, ColorSpace space) {
    Color c = color_to_space(color, space);
    auto& v = c.c;
    switch (c.kind) {
        case ColorKind::Luma:
            v[0] = 1.0f - v[0];
            break;
        case ColorKind::Oklab:
            v[0] = 1.0f - v[0];
            v[1] = -v[1];
            v[2] = -v[2];
            break;
        case ColorKind::Oklch:
            v[0] = 1.0f - v[0];
            v[2] = opposite_hue(v[2]);
            break;
        case ColorKind::Hsl:
        case ColorKind::Hsv:
            v[0] = opposite_hue(v[0]);
            break;
        case ColorKind::Rgb:
        case ColorKind::LinearRgb:
        case ColorKind::Cmyk:
            // The fourth component, alpha or the CMYK key, is left alone.
            for (int i = 0; i < 3; ++i) v[i] = 1.0f - v[i];
            break;
    }
    return color_to_space(c, color_space_of(color));
}

std::expected<Color, ColorError> color_rotate(const Color& color, double radians,
                                              ColorSpace space) {
    if (!is_hue_space(space))
        return std::unexpected(ColorError{"this colorspace does not support hue rotation", {}});
    const auto degrees = static_cast<float>(radians / 0.017453292519943295);
    Color c = color_to_space(color, space);
    // The sum is not wrapped at this point: 300 plus 90 is 390, which color_components would list
    // as 30 degrees.
    c.c[hue_index(space)] = c.c[hue_index(space)] + degrees;
    return color_to_space(c, color_space_of(color));
}

std::string color_to_hex(const Color& color) {
    const Color rgb = color_to_rgb(color);
    unsigned bytes[4];
    for (int i = 0; i < 4; ++i) {
        // Halves go to even here, unlike the byte packing of the exporters.
        const float y = std::nearbyint(std::fmin(rgb.c[i] * 255.0f, 255.0f));
        // The fmin above has capped the top and turned NaN into 255; this test catches negatives,
        // for which the cast to unsigned would be undefined.
        bytes[i] = y > 0.0f ? static_cast<unsigned>(y) : 0u;
    }
    std::string out = "#";
    for (int i = 0; i < (bytes[3] == 255 ? 3 : 4); ++i) {
        out += hex_digit(bytes[i] >> 4);
        out += hex_digit(bytes[i]);
    }
    return out;
}

std::vector<ColorComponent> color_components(const Color& color, bool alpha) {
    using K = ColorComponent::Kind;
    auto value = [](float x) { return std::isnan(x) ? 0.0 : static_cast<double>(x); };
    auto hue = [&](float h) {
        // Two steps bring the hue into [0, 360) before it becomes radians: 390 turns into 30, and
        // -90 stays until 360 is added, giving 270.
        const float h1 = h - 360.0f * std::ceil((h + 180.0f) / 360.0f - 1.0f);
        double h2 = std::fmod(static_cast<double>(h1), 360.0);
        if (h2 < 0.0) h2 += 360.0;
        return ColorComponent{K::Angle, (std::isnan(h2) ? 0.0 : h2) * 0.017453292519943295};
    };
    const auto& c = color.c;
    std::vector<ColorComponent> out;
    switch (color.kind) {
        case ColorKind::Luma:
            out = {{K::Ratio, value(c[0])}, {K::Ratio, value(c[1])}};
            break;
        case ColorKind::Oklab:
            out = {{K::Ratio, value(c[0])},
                   {K::Float, value(c[1])},
                   {K::Float, value(c[2])},
                   {K::Ratio, value(c[3])}};
            break;
        case ColorKind::Oklch:
            out = {{K::Ratio, value(c[0])},
                   {K::Float, value(c[1])},
                   hue(c[2]),
                   {K::Ratio, value(c[3])}};
            break;
        case ColorKind::Rgb:
        case ColorKind::LinearRgb:
        case ColorKind::Cmyk:
            for (float x : c) out.push_back({K::Ratio, value(x)});
            break;
        case ColorKind::Hsl:
        case ColorKind::Hsv:
            out = {hue(c[0]),
                   {K::Ratio, value(c[1])},
                   {K::Ratio, value(c[2])},
                   {K::Ratio, value(c[3])}};
            break;
    }
    // Alpha is last in each list but the CMYK one, whose last item is the key.
    if (!alpha && color.kind != ColorKind::Cmyk) out.pop_back();
    return out;
}

std::expected<Color, ColorError> color_mix(std::span<const WeightedColor> colors,
                                           ColorSpace space) {
    if (is_hue_space(space) && colors.size() >= 3)
        return std::unexpected(
            ColorError{"cannot mix more than two colors in a hue-based space", {}});

    float total = 0.0f;
    for (const auto& wc : colors) total = total + wc.weight;
    // Written negated so that a NaN total fails as well; an empty list adds up to 0 and fails too.
    if (!(total > 0.0f)) return std::unexpected(ColorError{"sum of weights must be positive", {}});

    std::array<float, 4> sum{};
    auto add = [&](const std::array<float, 4>& v, float w) {
        for (int i = 0; i < 4; ++i) sum[i] = sum[i] + w * v[i];
    };
    if (is_hue_space(space) && colors.size() == 2) {
        auto a = color_components4(color_to_space(colors[0].color, space));
        auto b = color_components4(color_to_space(colors[1].color, space));
        // Along the shorter arc: lift the smaller hue by a full turn.
        const int h = hue_index(space);
        // 350 and 10 differ by 340, so 10 becomes 370 and equal weights meet at 360 instead of
        // 180.
        if (std::fabs(a[h] - b[h]) > 180.0f) (a[h] < b[h] ? a[h] : b[h]) += 360.0f;
        add(a, colors[0].weight);
        add(b, colors[1].weight);
    } else {
        for (const auto& wc : colors)
            add(color_components4(color_to_space(wc.color, space)), wc.weight);
    }
    // Only here do the weights become relative: 1 and 3 act as 1/4 and 3/4.
    for (float& x : sum) x = x / total;

    // Luma stores alpha at index 1, but these four-component sums carry it at index 3.
    if (space == ColorSpace::D65Gray) return Color::luma(sum[0], sum[3]);
    return Color{color_kind_of(space), sum};
}

}  // namespace quorel
