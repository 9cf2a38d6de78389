// Colour space conversions. Everything is single precision and built with
// -ffp-contract=off: the only fused operation is the explicit fmaf of the
// sRGB decoding, so results are the same on every machine.

#include "quorel/visualize/color.hpp"

#include "quorel/visualize/color_cmyk.hpp"

#include <algorithm>
#include <cmath>

namespace quorel {

namespace {

using Rgb3 = std::array<float, 3>;

float clamp01(float x) {
    return std::clamp(x, 0.0f, 1.0f);
}

// --- transfer function ---------------------------------------------------

float srgb_decode(float x) {
    // The factor is 1 / 12.92, the inverse of the straight part of srgb_encode. Negative input
    // takes this branch as well, so pow never sees a negative base: -0.1 gives about -0.0077.
    if (x <= 0.04045f) return x * 0.0773993805f;
    return std::pow(std::fmaf(x, 0.947867274f, 0.0521326996f), 2.4f);
}

// The inverse of srgb_decode. Values below 0 stay on the straight part and values above 1 follow
// the curve, so out-of-range channels survive until a caller clamps them.
float srgb_encode(float x) {
    if (x <= 0.0031308f) return x * 12.92f;
    return std::pow(x, 0.416666657f) * 1.055f - 0.055f;
}

Rgb3 decode3(Rgb3 v) {
    return {srgb_decode(v[0]), srgb_decode(v[1]), srgb_decode(v[2])};
}
Rgb3 encode3(Rgb3 v) {
    return {srgb_encode(v[0]), srgb_encode(v[1]), srgb_encode(v[2])};
}

// --- Oklab ---------------------------------------------------------------

// Oklab's cube-rooted LMS to Lab, shared by the colour and the grey paths.
Rgb3 lms_root_to_lab(float l, float m, float s) {
    // The first row sums to 1 and the other two to 0, so equal roots give that value as lightness
    // with a and b at about 0, which is how greys stay neutral.
    return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
            1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
            0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// Linear sRGB to Oklab.
Rgb3 linear_to_oklab(Rgb3 v) {
    // Each row sums to about 1, so white (1, 1, 1) gives l, m and s near 1 and ends as lightness 1
    // without colour.
    const float l = 0.4122214708f * v[0] + 0.5363325363f * v[1] + 0.0514459929f * v[2];
    const float m = 0.2119034982f * v[0] + 0.6806995451f * v[1] + 0.1073969566f * v[2];
    const float s = 0.0883024619f * v[0] + 0.2817188376f * v[1] + 0.6299787005f * v[2];
    // cbrt is defined for negative input, where pow with a fractional exponent would give NaN;
    // out-of-range linear channels can make these sums negative.
    return lms_root_to_lab(std::cbrt(l), std::cbrt(m), std::cbrt(s));
}

// Oklab to linear sRGB.
Rgb3 oklab_to_linear(float lightness, float a, float b) {
    const float l_ = lightness + 0.3963377774f * a + 0.2158037573f * b;
    const float m_ = lightness - 0.1055613458f * a - 0.0638541728f * b;
    const float s_ = lightness - 0.0894841775f * a - 1.2914855480f * b;
    // Plain products keep the sign, undoing cbrt for negative values too. The result may lie
    // outside 0 to 1, and clamping is left to the callers.
    const float l = l_ * l_ * l_;
    const float m = m_ * m_ * m_;
    const float s = s_ * s_ * s_;
    return {4.0767416621f * l - 3.3077115913f * m + 0.2309699292f * s,
            -1.2684380046f * l + 2.6097574011f * m - 0.3413193965f * s,
            -0.0041960863f * l - 0.7034186147f * m + 1.7076147010f * s};
}

// Oklch's (chroma, hue) to Oklab's (a, b); a negative chroma counts as 0.
std::array<float, 2> polar_to_ab(float chroma, float hue) {
    const float c = std::fmax(chroma, 0.0f);
    // Degrees to radians. The hue needs no wrapping first, as sine and cosine are periodic.
    const float angle = hue * 0.0174532924f;
    return {c * std::cos(angle), c * std::sin(angle)};
}

// The grey path has matrices of its own (not the published Oklab ones), so
// that grey to Oklab and back keeps its lightness.
Rgb3 grey_to_oklab(float lightness) {
    // The lightness is an encoded value, so it is decoded to a luminance first. Grey is a scaled
    // white, which is why x and z are fixed multiples of y.
    const float y = srgb_decode(lightness);
    const float x = 0.95047f * y;
    const float z = 1.08883f * y;
    const float l = 0.819022417f * x + 0.36190626f * y - 0.12887378f * z;
    const float m = 0.0329836681f * x + 0.929286838f * y + 0.0361446664f * z;
    const float s = 0.0481772013f * x + 0.26423952f * y + 0.633547843f * z;
    return lms_root_to_lab(std::cbrt(l), std::cbrt(m), std::cbrt(s));
}

// Only the luminance is computed. Its three weights sum to 1, so lightness 0.5 with a and b at 0
// gives y = 0.125, which encodes to about 0.389.
float oklab_to_grey(float lightness, float a, float b) {
    const float l_ = lightness + 0.3963377774f * a + 0.2158037573f * b;
    const float m_ = lightness - 0.1055613458f * a - 0.0638541728f * b;
    // The factor of a differs in its last digits from the one in oklab_to_linear, so sharing that
    // code would change results.
    const float s_ = lightness - 0.089484185f * a - 1.2914855480f * b;
    const float l = l_ * l_ * l_;
    const float m = m_ * m_ * m_;
    const float s = s_ * s_ * s_;
    const float y = -0.0405757613f * l + 1.11228681f * m - 0.0717110634f * s;
    return srgb_encode(y);
}

// Luma lightness of linear sRGB.
float linear_to_grey(Rgb3 v) {
    return srgb_encode(0.2126729f * v[0] + 0.7151522f * v[1] + 0.0721750f * v[2]);
}

// --- HSL and HSV ---------------------------------------------------------

// Hue, chroma and the offset to add: the shared part of HSL and HSV to sRGB.
Rgb3 hue_chroma_to_rgb(float hue, float chroma, float offset) {
    // Wraps the hue by whole turns: -60 becomes 300 and 420 becomes 60.
    const float h = hue - 360.0f * std::floor(hue / 360.0f);
    float x = h / 60.0f;
    // Rounding can lift a tiny negative hue to exactly 360, which belongs to the first sector, as
    // 0 does.
    if (h >= 360.0f || std::fpclassify(h) == FP_SUBNORMAL) x = 0.0f;
    // The second strongest channel rises and falls once over each 120 degrees. Hue 90 gives x =
    // 1.5 and half the chroma, so the sector from 1 to 2 yields (chroma / 2, chroma, 0).
    const float second = chroma * (1.0f - std::fabs(x - 2.0f * std::floor(x / 2.0f) - 1.0f));
    Rgb3 v;
    if (x >= 0.0f && x < 1.0f)
        v = {chroma, second, 0.0f};
    else if (x >= 1.0f && x < 2.0f)
        v = {second, chroma, 0.0f};
    else if (x >= 2.0f && x < 3.0f)
        v = {0.0f, chroma, second};
    else if (x >= 3.0f && x < 4.0f)
        v = {0.0f, second, chroma};
    else if (x >= 4.0f && x < 5.0f)
        v = {second, 0.0f, chroma};
    else
        v = {chroma, 0.0f, second};
    return {v[0] + offset, v[1] + offset, v[2] + offset};
}

// HSL or HSV to sRGB, not clamped.
Rgb3 hsx_to_rgb(const Color& c) {
    if (c.kind == ColorKind::Hsl) {
        // Chroma is largest at lightness 0.5 and shrinks to 0 at black and white. With lightness
        // 0.75 and saturation 1 it is 0.5, the offset is 0.5, and the channels span 0.5 to 1.
        const float chroma = (1.0f - std::fabs(2.0f * c.c[2] - 1.0f)) * c.c[1];
        return hue_chroma_to_rgb(c.c[0], chroma, c.c[2] - chroma / 2.0f);
    }
    // In HSV the value is the strongest channel, so the offset is what remains of it below the
    // chroma.
    const float chroma = c.c[2] * c.c[1];
    return hue_chroma_to_rgb(c.c[0], chroma, c.c[2] - chroma);
}

// The extremes travel with the hue because HSL and HSV derive saturation and lightness or value
// from them.
struct HueParts {
    float hue, max, min;
};

// Hue, maximum and minimum of sRGB channels raised to at least 0. The hue is
// not wrapped: red with more blue than green gives a hue in (-60, 0).
HueParts rgb_hue_parts(Rgb3 v) {
    const float r = std::fmax(v[0], 0.0f), g = std::fmax(v[1], 0.0f), b = std::fmax(v[2], 0.0f);
    struct Pick {
        float max, min, offset, diff;
    };
    // The offset is the strongest channel's place on the wheel in steps of 60 degrees: red 0,
    // green 2, blue 4. Ties matter: magenta (1, 0, 1) counts as red, since blue is not greater,
    // and gets hue -60.
    const Pick p = r > g ? (b > r ? Pick{b, g, 4.0f, r - g} : Pick{r, std::min(b, g), 0.0f, g - b})
                         : (b > g ? Pick{b, r, 4.0f, r - g} : Pick{g, std::min(b, r), 2.0f, b - r});
    const float max = p.max, min = p.min, offset = p.offset, diff = p.diff;
    // A grey has no hue, and the division below would be by zero.
    if (max == min) return {0.0f, max, min};
    return {(offset + diff / (max - min)) * 60.0f, max, min};
}

Color rgb_to_hsl(Rgb3 v, float alpha) {
    const HueParts p = rgb_hue_parts(v);
    const float sum = p.max + p.min;
    float s = 0.0f;
    // The divisor is the widest spread possible at this lightness. For (1, 0.5, 0.5) the sum is
    // 1.5 and the spread 0.5, so saturation is 0.5 / 0.5 = 1 and lightness 0.75.
    if (p.max != p.min) s = (p.max - p.min) / (sum > 1.0f ? 2.0f - sum : sum);
    return Color::hsl(p.hue, clamp01(s), clamp01(sum * 0.5f), clamp01(alpha));
}

Color rgb_to_hsv(Rgb3 v, float alpha) {
    const HueParts p = rgb_hue_parts(v);
    float s = 0.0f;
    // Both extremes are at least 0, so a maximum that differs from the minimum is above 0 and can
    // divide.
    if (p.max != p.min) s = (p.max - p.min) / p.max;
    return Color::hsv(p.hue, clamp01(s), clamp01(p.max), clamp01(alpha));
}

// Turns down zero, subnormals, infinities and NaN, for which the callers fall back to a saturation
// of 0.
bool usable_divisor(float x) {
    return std::isnormal(x);
}

// Works without going through RGB, so the hue is kept even for greys and black. Here t is twice
// the lightness: s = 0.5 and v = 1 give t = 1.5, divisor 0.5, saturation 1 and lightness 0.75.
// White gives a divisor of 0 and so saturation 0.
Color hsv_to_hsl(const Color& c) {
    const float s = c.c[1], v = c.c[2];
    const float t = (2.0f - s) * v;
    const float divisor = t < 1.0f ? t : 2.0f - t;
    float sat = 0.0f;
    if (usable_divisor(v) && usable_divisor(divisor)) sat = s * v / divisor;
    return Color::hsl(c.c[0], clamp01(sat), clamp01(t * 0.5f), clamp01(c.c[3]));
}

// The reverse of hsv_to_hsl: saturation 1 and lightness 0.75 give t = 0.25, value 1 and saturation
// 0.5.
Color hsl_to_hsv(const Color& c) {
    const float s = c.c[1], l = c.c[2];
    const float t = s * (l < 0.5f ? l : 1.0f - l);
    const float value = l + t;
    float sat = 0.0f;
    if (usable_divisor(value)) sat = 2.0f * t / value;
    return Color::hsv(c.c[0], clamp01(sat), clamp01(value), clamp01(c.c[3]));
}

// --- CMYK ----------------------------------------------------------------

std::uint8_t unit_to_byte(float x) {
    // Halves round away from zero, so 0.5 becomes 127.5 and then 128. The range checks must come
    // before the cast, because converting an out-of-range float to an integer is undefined.
    const float y = std::round(x * 255.0f);
    if (!(y >= 0.0f)) return 0;  // NaN too
    if (y >= 255.0f) return 255;
    return static_cast<std::uint8_t>(y);
}

// The conversion works on bytes, so ink amounts that round to the same 1/255 step give the same
// colour.
Rgb3 cmyk_to_rgb3(const Color& c) {
    const auto rgb = cmyk_bytes_to_srgb(
        {unit_to_byte(c.c[0]), unit_to_byte(c.c[1]), unit_to_byte(c.c[2]), unit_to_byte(c.c[3])});
    return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
}

Color rgb_to_cmyk(Rgb3 v) {
    // Black takes up what the strongest channel lacks, and the inks are rescaled to the rest. For
    // (0.5, 0.25, 0), k and d are 0.5 and the inks are 0, 0.5 and 1.
    const float k = 1.0f - std::max({v[0], v[1], v[2]});
    // Pure black would make d zero, so it is written as black ink alone.
    if (k == 1.0f) return Color::cmyk(0.0f, 0.0f, 0.0f, 1.0f);
    const float d = 1.0f - k;
    return Color::cmyk((1.0f - v[0] - k) / d, (1.0f - v[1] - k) / d, (1.0f - v[2] - k) / d, k);
}

Rgb3 first3(const Color& c) {
    return {c.c[0], c.c[1], c.c[2]};
}
Rgb3 clamp3(Rgb3 v) {
    return {clamp01(v[0]), clamp01(v[1]), clamp01(v[2])};
}

// sRGB channels without clamping, for the paths that read them as such.
Rgb3 unclamped_srgb(const Color& c) {
    // Switches on the stored kind and leaves alpha out; callers that need it ask Color::alpha.
    switch (c.kind) {
        case ColorKind::Oklab:
            return encode3(oklab_to_linear(c.c[0], c.c[1], c.c[2]));
        case ColorKind::Oklch: {
            auto ab = polar_to_ab(c.c[1], c.c[2]);
            return encode3(oklab_to_linear(c.c[0], ab[0], ab[1]));
        }
        case ColorKind::Hsl:
        case ColorKind::Hsv:
            return hsx_to_rgb(c);
        case ColorKind::LinearRgb:
            return encode3(first3(c));
        case ColorKind::Cmyk:
            return cmyk_to_rgb3(c);
        case ColorKind::Luma:
            // Luma already holds an encoded grey, so it is repeated as it is, with no transfer
            // function.
            return {c.c[0], c.c[0], c.c[0]};
        case ColorKind::Rgb:
            break;
    }
    return first3(c);
}

}  // namespace

// The slot depends on the kind: luma keeps alpha right after its one channel, and the fourth
// component of CMYK is black ink, so such a colour counts as opaque.
float Color::alpha() const {
    switch (kind) {
        case ColorKind::Luma:
            return c[1];
        case ColorKind::Cmyk:
            return 1.0f;
        default:
            return c[3];
    }
}

float normalize_hue(float hue) {
    // Brings the hue into -180 to 180 first; the steps below move the negative half up. For
    // example, 270 becomes -90 and then 270 again, and -60 becomes 300.
    const float h1 = hue - 360.0f * std::ceil((hue + 180.0f) / 360.0f - 1.0f);
    float h2 = std::fmod(h1, 360.0f);
    if (h2 < 0.0f) h2 = h2 + 360.0f;
    // A tiny negative hue rounds up to 360; it is 0 (and so are -0 and the
    // subnormals), so that equal hues feed one pattern into the hash.
    if (h2 >= 360.0f || h2 == 0.0f || std::fpclassify(h2) == FP_SUBNORMAL) h2 = 0.0f;
    return h2;
}

// Luma is widened to three equal channels and its alpha moves to the fourth place. For CMYK the
// fourth value is black ink, not alpha.
std::array<float, 4> color_components4(const Color& color) {
    const auto& c = color.c;
    switch (color.kind) {
        case ColorKind::Luma:
            return {c[0], c[0], c[0], c[1]};
        case ColorKind::Oklch:
            return {c[0], c[1], normalize_hue(c[2]), c[3]};
        case ColorKind::Hsl:
        case ColorKind::Hsv:
            return {normalize_hue(c[0]), c[1], c[2], c[3]};
        default:
            return c;
    }
}

// The first component goes into the lowest byte: sRGB (1, 0.5, 0, 1) gives 0xFF0080FF. The
// components are packed in the colour's own space, so convert beforehand if sRGB bytes are wanted.
std::uint32_t color_to_rgba8(const Color& color) {
    const auto v = color_components4(color);
    std::uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= static_cast<std::uint32_t>(unit_to_byte(v[i])) << (8 * i);
    return word;
}

// The inverse of color_kind_of. There is no default case, so a compiler can warn when a new kind
// is not handled.
ColorSpace color_space_of(const Color& color) {
    switch (color.kind) {
        case ColorKind::Luma:
            return ColorSpace::D65Gray;
        case ColorKind::Oklab:
            return ColorSpace::Oklab;
        case ColorKind::Oklch:
            return ColorSpace::Oklch;
        case ColorKind::Rgb:
            return ColorSpace::Srgb;
        case ColorKind::LinearRgb:
            return ColorSpace::LinearRgb;
        case ColorKind::Cmyk:
            return ColorSpace::Cmyk;
        case ColorKind::Hsl:
            return ColorSpace::Hsl;
        case ColorKind::Hsv:
            return ColorSpace::Hsv;
    }
    return ColorSpace::Srgb;
}

ColorKind color_kind_of(ColorSpace space) {
    switch (space) {
        case ColorSpace::Oklab:
            return ColorKind::Oklab;
        case ColorSpace::Oklch:
            return ColorKind::Oklch;
        case ColorSpace::Srgb:
            return ColorKind::Rgb;
        case ColorSpace::D65Gray:
            return ColorKind::Luma;
        case ColorSpace::LinearRgb:
            return ColorKind::LinearRgb;
        case ColorSpace::Hsl:
            return ColorKind::Hsl;
        case ColorSpace::Hsv:
            return ColorKind::Hsv;
        case ColorSpace::Cmyk:
            return ColorKind::Cmyk;
    }
    return ColorKind::Rgb;
}

// A true answer does not say where the hue is stored: it is the third component in Oklch and the
// first in HSL and HSV.
bool is_hue_space(ColorSpace space) {
    return space == ColorSpace::Oklch || space == ColorSpace::Hsl || space == ColorSpace::Hsv;
}

// A colour already in the target space comes back unchanged and unclamped, since each converter
// returns its own kind as it is.
Color color_to_space(const Color& color, ColorSpace space) {
    switch (space) {
        case ColorSpace::Oklab:
            return color_to_oklab(color);
        case ColorSpace::Oklch:
            return color_to_oklch(color);
        case ColorSpace::Srgb:
            return color_to_rgb(color);
        case ColorSpace::D65Gray:
            return color_to_luma(color);
        case ColorSpace::LinearRgb:
            return color_to_linear_rgb(color);
        case ColorSpace::Hsl:
            return color_to_hsl(color);
        case ColorSpace::Hsv:
            return color_to_hsv(color);
        case ColorSpace::Cmyk:
            return color_to_cmyk(color);
    }
    return color;
}

Color color_to_rgb(const Color& color) {
    const auto& c = color.c;
    switch (color.kind) {
        case ColorKind::Rgb:
            return color;
        // Encoded without clamping, so linear channels outside 0 to 1 stay outside, while the
        // kinds under default are clamped.
        case ColorKind::LinearRgb: {
            auto v = encode3(first3(color));
            return Color::rgb(v[0], v[1], v[2], c[3]);
        }
        case ColorKind::Cmyk: {
            auto v = cmyk_to_rgb3(color);
            return Color::rgb(v[0], v[1], v[2], 1.0f);
        }
        default: {
            auto v = clamp3(unclamped_srgb(color));
            return Color::rgb(v[0], v[1], v[2], clamp01(color.alpha()));
        }
    }
}

Color color_to_linear_rgb(const Color& color) {
    const auto& c = color.c;
    Rgb3 v;
    // Used by the converting branches; a linear colour returns before it matters and keeps its own
    // alpha.
    float alpha = clamp01(color.alpha());
    switch (color.kind) {
        case ColorKind::LinearRgb:
            return color;
        case ColorKind::Luma: {
            const float y = clamp01(srgb_decode(c[0]));
            return Color::linear_rgb(y, y, y, alpha);
        }
        case ColorKind::Oklab:
            v = clamp3(oklab_to_linear(c[0], c[1], c[2]));
            break;
        case ColorKind::Oklch: {
            auto ab = polar_to_ab(c[1], c[2]);
            v = clamp3(oklab_to_linear(c[0], ab[0], ab[1]));
            break;
        }
        case ColorKind::Rgb:
            v = clamp3(decode3(first3(color)));
            break;
        case ColorKind::Cmyk:
            v = clamp3(decode3(cmyk_to_rgb3(color)));
            break;
        case ColorKind::Hsl:
        case ColorKind::Hsv:
            // Here the clamp comes before the decoding, unlike in the other branches; 0 to 1
            // decodes to 0 to 1, so no second clamp follows.
            v = decode3(clamp3(hsx_to_rgb(color)));
            break;
    }
    return Color::linear_rgb(v[0], v[1], v[2], alpha);
}

Color color_to_luma(const Color& color) {
    const auto& c = color.c;
    float l = 0.0f;
    switch (color.kind) {
        case ColorKind::Luma:
            return color;
        // Goes straight from Oklab to luminance, so colours outside the sRGB range are not clipped
        // per channel on the way.
        case ColorKind::Oklab:
            l = oklab_to_grey(c[0], c[1], c[2]);
            break;
        case ColorKind::Oklch: {
            auto ab = polar_to_ab(c[1], c[2]);
            l = oklab_to_grey(c[0], ab[0], ab[1]);
            break;
        }
        case ColorKind::LinearRgb:
            l = linear_to_grey(first3(color));
            break;
        case ColorKind::Rgb:
        case ColorKind::Cmyk:
            l = linear_to_grey(decode3(unclamped_srgb(color)));
            break;
        case ColorKind::Hsl:
        case ColorKind::Hsv: {
            const Rgb3 rgb = unclamped_srgb(color);
            // srgb_to_xyz does the decoding itself, so the channels go in encoded. Element 1 is
            // the luminance Y, which is encoded again as lightness.
            l = srgb_encode(srgb_to_xyz(rgb[0], rgb[1], rgb[2])[1]);
            break;
        }
    }
    return Color::luma(clamp01(l), clamp01(color.alpha()));
}

Color color_to_oklab(const Color& color) {
    const auto& c = color.c;
    Rgb3 lab;
    switch (color.kind) {
        case ColorKind::Oklab:
            return color;
        case ColorKind::Oklch: {
            auto ab = polar_to_ab(c[1], c[2]);
            // Only lightness and alpha are clamped; a and b are signed and have no fixed bounds
            // here.
            return Color::oklab(clamp01(c[0]), ab[0], ab[1], clamp01(c[3]));
        }
        case ColorKind::Luma:
            // Must stay paired with oklab_to_grey, whose matrices match these, for the lightness
            // to survive a round trip.
            lab = grey_to_oklab(c[0]);
            break;
        case ColorKind::LinearRgb:
            lab = linear_to_oklab(first3(color));
            break;
        case ColorKind::Rgb:
        case ColorKind::Cmyk:
        case ColorKind::Hsl:
        case ColorKind::Hsv:
            lab = linear_to_oklab(decode3(unclamped_srgb(color)));
            break;
    }
    return Color::oklab(clamp01(lab[0]), lab[1], lab[2], clamp01(color.alpha()));
}

Color color_to_oklch(const Color& color) {
    if (color.kind == ColorKind::Oklch) return color;
    const Color lab = color_to_oklab(color);
    const float a = lab.c[1], b = lab.c[2];
    const float chroma = std::hypot(a, b);
    // Negating both arguments and adding pi moves the range from around zero to 0 through 360
    // degrees. With a = 0 and b = 0.1 the angle is -90 + 180 = 90, and a grey with both at
    // positive zero gets hue 0.
    const float hue = (std::atan2(-b, -a) + 3.14159274f) * 57.2957802f;
    return Color::oklch(clamp01(lab.c[0]), chroma, hue, clamp01(lab.c[3]));
}

Color color_to_hsl(const Color& color) {
    switch (color.kind) {
        case ColorKind::Hsl:
            return color;
        case ColorKind::Hsv:
            // Converted directly, since a trip through RGB would reset the hue of a grey to 0.
            return hsv_to_hsl(color);
        case ColorKind::Luma:
            return Color::hsl(0.0f, 0.0f, clamp01(color.c[0]), clamp01(color.c[1]));
        default:
            // The hue can come out negative, from -60 up; color_components4 and color_eq normalize
            // it when they read it.
            return rgb_to_hsl(unclamped_srgb(color), color.alpha());
    }
}

Color color_to_hsv(const Color& color) {
    switch (color.kind) {
        case ColorKind::Hsv:
            return color;
        case ColorKind::Hsl:
            return hsl_to_hsv(color);
        case ColorKind::Luma:
            return Color::hsv(0.0f, 0.0f, clamp01(color.c[0]), clamp01(color.c[1]));
        default:
            // Channels above 1 are still whole when the hue is taken, so the clamp on the value
            // does not shift it.
            return rgb_to_hsv(unclamped_srgb(color), color.alpha());
    }
}

Color color_to_cmyk(const Color& color) {
    switch (color.kind) {
        case ColorKind::Cmyk:
            return color;
        // Greys use a fixed mix of all four inks, so luma black becomes (0.75, 0.68, 0.67, 0.90),
        // whereas RGB black becomes black ink alone.
        case ColorKind::Luma: {
            const float g = 1.0f - color.c[0];
            return Color::cmyk(0.75f * g, 0.68f * g, 0.67f * g, 0.90f * g);
        }
        case ColorKind::Rgb:
        case ColorKind::LinearRgb:
            return rgb_to_cmyk(unclamped_srgb(color));
        default:
            // These kinds can leave the sRGB range, and a channel above 1 would make the black
            // amount negative.
            return rgb_to_cmyk(clamp3(unclamped_srgb(color)));
    }
}

namespace {

// Rounds as unit_to_byte does, and NaN counts as 0 here too.
int eq_byte(float x) {
    const float y = std::round(x * 255.0f);
    if (!(y >= 0.0f)) return 0;
    return y >= 255.0f ? 255 : static_cast<int>(y);
}

}  // namespace

// Colours of different kinds are unequal even if they look the same; convert them to one space
// first to compare appearance.
bool color_eq(const Color& x, const Color& y) {
    if (x.kind != y.kind) return false;
    const auto& a = x.c;
    const auto& b = y.c;
    switch (x.kind) {
        case ColorKind::Luma:
            return eq_byte(a[0]) == eq_byte(b[0]);
        // RGB is compared as bytes, alpha included, so 0.5 and 0.501 are equal because both round
        // to 128.
        case ColorKind::Rgb:
            for (int i = 0; i < 4; ++i)
                if (eq_byte(a[i]) != eq_byte(b[i])) return false;
            return true;
        // Hues are compared after wrapping, so -60 equals 300; the other components must match
        // exactly.
        case ColorKind::Oklch:
            return a[0] == b[0] && a[1] == b[1] && normalize_hue(a[2]) == normalize_hue(b[2]) &&
                   a[3] == b[3];
        case ColorKind::Hsl:
        case ColorKind::Hsv:
            return normalize_hue(a[0]) == normalize_hue(b[0]) && a[1] == b[1] && a[2] == b[2] &&
                   a[3] == b[3];
        default:
            return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
    }
}

std::string_view color_space_function_name(ColorSpace space) {
    switch (space) {
        case ColorSpace::Oklab:
            return "oklab";
        case ColorSpace::Oklch:
            return "oklch";
        case ColorSpace::Srgb:
            return "rgb";
        case ColorSpace::D65Gray:
            return "luma";
        case ColorSpace::LinearRgb:
            return "linear-rgb";
        case ColorSpace::Hsl:
            return "hsl";
        case ColorSpace::Hsv:
            return "hsv";
        case ColorSpace::Cmyk:
            return "cmyk";
    }
    return "";
}

// Three of the spaces are reached through the color scope and get its prefix; the others use the
// bare function name.
std::string_view color_space_path(ColorSpace space) {
    switch (space) {
        case ColorSpace::LinearRgb:
            return "color.linear-rgb";
        case ColorSpace::Hsl:
            return "color.hsl";
        case ColorSpace::Hsv:
            return "color.hsv";
        default:
            return color_space_function_name(space);
    }
}

// These spell the enumerators themselves, unlike the lower-case names of
// color_space_function_name.
std::string_view color_space_debug_name(ColorSpace space) {
    switch (space) {
        case ColorSpace::Oklab:
            return "Oklab";
        case ColorSpace::Oklch:
            return "Oklch";
        case ColorSpace::Srgb:
            return "Srgb";
        case ColorSpace::D65Gray:
            return "D65Gray";
        case ColorSpace::LinearRgb:
            return "LinearRgb";
        case ColorSpace::Hsl:
            return "Hsl";
        case ColorSpace::Hsv:
            return "Hsv";
        case ColorSpace::Cmyk:
            return "Cmyk";
    }
    return "";
}

// Takes lightness, chroma and hue in degrees. Nothing is clamped, so a strong chroma can give
// channels below 0 or above 1.
std::array<float, 3> oklch_to_srgb(std::array<float, 3> lch) {
    const auto ab = polar_to_ab(lch[1], lch[2]);
    return encode3(oklab_to_linear(lch[0], ab[0], ab[1]));
}

// Takes encoded channels and decodes them here, so linear input would be decoded twice. The
// brackets spell out the order of the additions, which affects the last bits of a float sum.
std::array<float, 3> srgb_to_xyz(float r, float g, float b) {
    const float lr = srgb_decode(r);
    const float lg = srgb_decode(g);
    const float lb = srgb_decode(b);
    const float x = (0.4124564f * lr + 0.3575761f * lg) + 0.1804375f * lb;
    const float y = (0.2126729f * lr + 0.7151522f * lg) + 0.0721750f * lb;
    const float z = (0.0193339f * lr + 0.1191920f * lg) + 0.9503041f * lb;
    return {x, y, z};
}

// Neither the input nor the result is clamped, unlike color_to_oklab, which limits the lightness
// to 0 to 1.
std::array<float, 3> srgb_to_oklab(std::array<float, 3> rgb) {
    return linear_to_oklab(decode3(rgb));
}

}  // namespace quorel
