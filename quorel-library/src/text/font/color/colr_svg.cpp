/*
 * Renders one colour glyph of a font as a complete SVG document, or gives nothing if it cannot be
 * painted in full. The entry function at the end writes the root element and a group that flips
 * the y axis, then runs the walk while the face is locked. The walk looks for a version 1 paint
 * graph first and recurses through it, and otherwise goes through the flat version 0 layers. A
 * false result from any step travels up to the entry function, which then drops everything written
 * so far. Pushes on the painter are matched by pops on failing paths too.
 */
#include "quorel/text/font/color/colr_svg.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_COLOR_H

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "../big_endian.hpp"
#include "color_glyph_painter.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/parsed_face.hpp"

namespace quorel {

namespace {

// Paint graphs nest at most this deep; deeper ones are not painted.
constexpr int kMaxPaintDepth = 64;

// The value has 16 integer and 16 fraction bits, so 98304 gives 1.5. The division is done in
// double because a float cannot hold all 32 bits exactly.
float from_fixed(FT_Fixed value) {
    return float(double(value) / 65536.0);
}

struct ClipBox {
    float x_min, y_min, x_max, y_max;
};

// The clip box of a glyph from the COLR table's clip list, in font units.
// Read from the table itself, like the paint graphs.
std::optional<ClipBox> find_clip_box(std::span<const uint8_t> colr, uint16_t glyph) {
    using namespace font_bytes;
    // The version 0 header ends before byte 22, so in such a table the offset read next would be
    // other data.
    if (u16_or_zero(colr, 0) < 1) return std::nullopt;
    uint32_t list = u32(colr, 22).value_or(0);
    // Must come before subspan, whose behaviour is undefined when the offset lies beyond the end
    // of the span.
    if (list == 0 || list >= colr.size()) return std::nullopt;
    std::span<const uint8_t> clips = colr.subspan(list);
    if (clips.empty() || clips[0] != 1) return std::nullopt;
    uint32_t count = u32(clips, 1).value_or(0);
    for (uint32_t i = 0; i < count; ++i) {
        // A 5-byte header (format and count) is followed by 7-byte records: first glyph, last
        // glyph and a 24-bit box offset. Record 2 thus starts at byte 19.
        std::size_t at = 5 + 7 * std::size_t(i);
        auto start = u16(clips, at);
        auto end = u16(clips, at + 2);
        auto offset = u24(clips, at + 4);
        // Also ends the loop when the stored count is larger than the table can hold: the first
        // record that is not wholly inside stops the search.
        if (!start || !end || !offset) return std::nullopt;
        if (glyph < *start || glyph > *end) continue;
        std::size_t box = *offset;
        // The offset counts from the start of the clip list, not of the COLR table. Format 2 only
        // adds a variation index after the same 9 bytes, so both formats are read alike.
        if (!fits(clips, box, 9) || (clips[box] != 1 && clips[box] != 2)) return std::nullopt;
        return ClipBox{float(i16_or_zero(clips, box + 1)), float(i16_or_zero(clips, box + 3)),
                       float(i16_or_zero(clips, box + 5)), float(i16_or_zero(clips, box + 7))};
    }
    return std::nullopt;
}

// Palette 0 of the face, in entry order; empty without CPAL.
std::vector<GlyphColor> first_palette(FT_Face face) {
    std::vector<GlyphColor> out;
    FT_Palette_Data data{};
    FT_Color* colors = nullptr;
    if (FT_Palette_Data_Get(face, &data) != 0 || data.num_palettes == 0) return out;
    // FreeType owns this colour array and may overwrite it on a later palette selection, so the
    // entries are copied. They are copied by field name because FT_Color stores blue first.
    if (FT_Palette_Select(face, 0, &colors) != 0 || !colors) return out;
    out.reserve(data.num_palette_entries);
    for (FT_UShort i = 0; i < data.num_palette_entries; ++i)
        out.push_back({colors[i].red, colors[i].green, colors[i].blue, colors[i].alpha});
    return out;
}

// Moves the centre to the origin, applies the transform and moves back. Scaling by 2 around (10,
// 0) maps x to 2(x - 10) + 10, which leaves x = 10 where it is.
GlyphTransform around(const GlyphTransform& t, float cx, float cy) {
    if (cx == 0 && cy == 0) return t;
    return GlyphTransform::translate(cx, cy).then_after(t).then_after(
        GlyphTransform::translate(-cx, -cy));
}

// The value has 14 fraction bits: 16384 is 1 and 8192 is 0.5, and the range runs from -2 to just
// under 2.
float from_f2dot14(int16_t value) {
    return float(value) / 16384.0f;
}

GradientExtend extend_of(uint8_t extend) {
    switch (extend) {
        case 1:
            return GradientExtend::Repeat;
        case 2:
            return GradientExtend::Reflect;
        default:
            return GradientExtend::Pad;
    }
}

// Paint formats of COLR version 1. A variable format (one more than its
// static twin) is read as its static twin: no variation coordinates are set,
// so every value is the default instance's.
enum PaintFormat : uint8_t {
    kColrLayers = 1,
    kSolid = 2,
    kLinear = 4,
    kRadial = 6,
    kSweep = 8,
    kGlyph = 10,
    kColrGlyph = 11,
    kTransform = 12,
    kTranslate = 14,
    kScale = 16,
    kScaleAroundCenter = 18,
    kScaleUniform = 20,
    kScaleUniformAroundCenter = 22,
    kRotate = 24,
    kRotateAroundCenter = 26,
    kSkew = 28,
    kSkewAroundCenter = 30,
    kComposite = 32,
};

// The static format of a paint and whether it was the variable form.
std::pair<uint8_t, bool> static_format(uint8_t format) {
    // Variable formats are the odd numbers from 3 to 31, except 11, which is a format in its own
    // right. So 5 becomes 4 and 13 becomes 12, while 11 stays as it is.
    bool variable = format >= 3 && format <= 31 && format % 2 == 1 && format != kColrGlyph;
    return {uint8_t(variable ? format - 1 : format), variable};
}

// Tells whether a glyph's paint can be drawn straight into its outline, or whether the outline has
// to become a clip first.
bool is_fill(uint8_t format) {
    uint8_t f = static_format(format).first;
    return f == kSolid || f == kLinear || f == kRadial || f == kSweep;
}

// Walks a colour glyph's definition and calls the painter in paint order:
// the layers of version 0 through FreeType, the paint graphs of version 1
// from the table itself (with bounds checks on every read). Every failure
// (a paint that cannot be read, a colour outside the palette, a cycle or too
// deep a graph) makes the whole glyph unpaintable.
class ColrWalk {
  public:
    ColrWalk(FT_Face face, std::span<const uint8_t> colr, ColorGlyphPainter& painter)
        : face_(face), colr_(colr), palette_(first_palette(face)), painter_(painter) {}

    bool paint_glyph(uint16_t glyph) {
        // The paint graph wins when a glyph has both forms. The layers are tried only if no root
        // paint is found, not when painting the graph fails.
        if (auto root = base_paint(glyph)) return paint_colr_glyph(glyph, *root, 0);
        return paint_layers(glyph);
    }

  private:
    std::optional<uint8_t> u8(std::size_t at) const {
        if (at >= colr_.size()) return std::nullopt;
        return colr_[at];
    }
    std::optional<uint16_t> u16(std::size_t at) const { return font_bytes::u16(colr_, at); }
    std::optional<int16_t> i16(std::size_t at) const {
        auto v = u16(at);
        if (!v) return std::nullopt;
        return int16_t(*v);
    }
    std::optional<uint32_t> u32(std::size_t at) const { return font_bytes::u32(colr_, at); }
    // A child table behind a 24-bit offset from `base`.
    std::optional<std::size_t> child(std::size_t base, std::size_t field) const {
        auto offset = font_bytes::u24(colr_, base + field);
        // An offset of 0 means that there is no child. A returned position always lies inside the
        // table, so callers may read its first byte without another check.
        if (!offset || *offset == 0 || base + *offset >= colr_.size()) return std::nullopt;
        return base + *offset;
    }

    // The root paint of a glyph in the base glyph list.
    std::optional<std::size_t> base_paint(uint16_t glyph) const {
        if (u16(0).value_or(0) < 1) return std::nullopt;
        uint32_t list = u32(14).value_or(0);
        if (list == 0) return std::nullopt;
        auto count = u32(list);
        if (!count) return std::nullopt;
        // Records are sorted by glyph id.
        uint32_t low = 0, high = *count;
        // Binary search over 6-byte records (glyph id and 32-bit offset) that follow a 4-byte
        // count. A count that is too large does no harm beyond a failed lookup, since a middle
        // record outside the table ends the search.
        while (low < high) {
            uint32_t mid = low + (high - low) / 2;
            std::size_t record = std::size_t(list) + 4 + 6 * std::size_t(mid);
            auto id = u16(record);
            if (!id) return std::nullopt;
            if (*id < glyph) {
                low = mid + 1;
            } else if (*id > glyph) {
                high = mid;
            } else {
                // The offset is measured from the start of the base glyph list, not from the
                // record.
                auto offset = u32(record + 2);
                if (!offset || *offset == 0 || std::size_t(list) + *offset >= colr_.size())
                    return std::nullopt;
                return std::size_t(list) + *offset;
            }
        }
        return std::nullopt;
    }

    std::optional<GlyphColor> color(uint16_t palette_index, int16_t alpha_f2dot14) const {
        GlyphColor base;  // the text colour: opaque black
        // Index 0xFFFF is COLR's marker for the text colour and must be tested before the range
        // check, which would otherwise reject it.
        if (palette_index != 0xFFFF) {
            if (palette_index >= palette_.size()) return std::nullopt;
            base = palette_[palette_index];
        }
        float alpha = float(base.alpha) * from_f2dot14(alpha_f2dot14);
        // The paint's alpha multiplies that of the palette entry: 128 with 8192 (0.5) gives 64.
        // The factor can be negative or reach almost 2, hence the clamp: 255 with 24576 (1.5)
        // would give 383 and becomes 255.
        base.alpha = uint8_t(std::clamp(std::lround(alpha), 0L, 255L));
        return base;
    }

    struct Line {
        GradientExtend extend;
        std::vector<GlyphColorStop> stops;
    };
    std::optional<Line> color_line(std::size_t at, bool variable) const {
        auto extend = u8(at);
        auto count = u16(at + 1);
        if (!extend || !count) return std::nullopt;
        // A variable stop carries 4 more bytes for its variation index, which are stepped over.
        // Stops begin after a 3-byte header, so the second static stop is at byte 9 and the second
        // variable one at byte 13.
        std::size_t size = variable ? 10 : 6;
        Line line{extend_of(*extend), {}};
        for (std::size_t i = 0; i < *count; ++i) {
            std::size_t stop = at + 3 + size * i;
            auto offset = i16(stop);
            auto index = u16(stop + 2);
            auto alpha = i16(stop + 4);
            if (!offset || !index || !alpha) return std::nullopt;
            auto c = color(*index, *alpha);
            if (!c) return std::nullopt;
            line.stops.push_back({from_f2dot14(*offset), *c});
        }
        return line;
    }

    // The layers of a glyph without a paint graph, each filled with one colour.
    bool paint_layers(uint16_t glyph) {
        FT_LayerIterator iterator{};
        // A null pointer tells FreeType to start at the glyph's first layer; each call then
        // advances the iterator.
        iterator.p = nullptr;
        FT_UInt layer = 0;
        FT_UInt color_index = 0;
        bool any = false;
        while (FT_Get_Color_Glyph_Layer(face_, glyph, &layer, &color_index, &iterator)) {
            any = true;
            // Version 0 layers have no alpha of their own, so 1.0 is passed and the palette's
            // alpha is kept unchanged.
            auto c = color(uint16_t(color_index), int16_t(1 << 14));
            if (!c || layer > 0xFFFF) return false;
            painter_.outline_glyph(uint16_t(layer));
            painter_.paint_solid(*c);
        }
        // False for a glyph without any layer, which is how a glyph with no colour definition ends
        // up with no document.
        return any;
    }

    bool paint_colr_glyph(uint16_t glyph, std::size_t root, int depth) {
        // Only glyphs still being painted are on this list, so using one glyph twice side by side
        // is allowed, while a glyph that contains itself fails.
        if (std::find(path_.begin(), path_.end(), glyph) != path_.end()) return false;
        path_.push_back(glyph);
        auto clip = find_clip_box(colr_, glyph);
        if (clip) painter_.push_clip_box(clip->x_min, clip->y_min, clip->x_max, clip->y_max);
        bool ok = paint(root, depth);
        if (clip) painter_.pop_clip();
        path_.pop_back();
        return ok;
    }

    // Draws into the outline the painter took last. Every field, including the colour line, is
    // read before the painter is called, so a broken paint writes nothing.
    bool fill(std::size_t at) {
        auto raw = u8(at);
        if (!raw) return false;
        auto [format, variable] = static_format(*raw);
        switch (format) {
            case kSolid: {
                auto index = u16(at + 1);
                auto alpha = i16(at + 3);
                if (!index || !alpha) return false;
                auto c = color(*index, *alpha);
                if (!c) return false;
                painter_.paint_solid(*c);
                return true;
            }
            case kLinear: {
                auto line_at = child(at, 1);
                auto x0 = i16(at + 4), y0 = i16(at + 6), x1 = i16(at + 8), y1 = i16(at + 10);
                if (!line_at || !x0 || !y0 || !x1 || !y1 || !i16(at + 14)) return false;
                auto line = color_line(*line_at, variable);
                if (!line) return false;
                painter_.paint_linear({float(*x0), float(*y0), float(*x1), float(*y1), line->extend,
                                       std::move(line->stops)});
                return true;
            }
            case kRadial: {
                auto line_at = child(at, 1);
                auto x0 = i16(at + 4), y0 = i16(at + 6), x1 = i16(at + 10), y1 = i16(at + 12);
                // Radii are unsigned, unlike the coordinates around them: read as signed, a radius
                // above 32767 would turn negative.
                auto r0 = u16(at + 8), r1 = u16(at + 14);
                if (!line_at || !x0 || !y0 || !r0 || !x1 || !y1 || !r1) return false;
                auto line = color_line(*line_at, variable);
                if (!line) return false;
                painter_.paint_radial({float(*x0), float(*y0), float(*r0), float(*x1), float(*y1),
                                       float(*r1), line->extend, std::move(line->stops)});
                return true;
            }
            case kSweep: {
                auto line_at = child(at, 1);
                // The colour line is parsed only to find errors: a damaged sweep makes the glyph
                // unpaintable, although a valid one writes nothing.
                if (!line_at || !i16(at + 10) || !color_line(*line_at, variable)) return false;
                painter_.paint_sweep();
                return true;
            }
            default:
                return false;
        }
    }

    // All the transform paints keep their child's offset at byte 1, so one helper serves them all.
    // The child is resolved before the push, so an early return leaves the transform stack
    // balanced.
    bool transformed(const GlyphTransform& t, std::size_t at, int depth) {
        auto next = child(at, 1);
        if (!next) return false;
        painter_.push_transform(t);
        bool ok = paint(*next, depth + 1);
        painter_.pop_transform();
        return ok;
    }

    bool paint(std::size_t at, int depth) {
        // The list of glyphs in progress does not see a layer list or a transform that leads back
        // to itself. Such loops end here, once the depth reaches 64.
        if (depth >= kMaxPaintDepth) return false;
        auto raw = u8(at);
        if (!raw) return false;
        auto f2 = [&](std::size_t field) -> std::optional<float> {
            auto v = i16(at + field);
            if (!v) return std::nullopt;
            return from_f2dot14(*v);
        };
        auto fword = [&](std::size_t field) -> std::optional<float> {
            auto v = i16(at + field);
            if (!v) return std::nullopt;
            return float(*v);
        };
        auto [format, variable] = static_format(*raw);
        (void)variable;
        switch (format) {
            case kSolid:
            case kLinear:
            case kRadial:
            case kSweep:
                return fill(at);
            case kColrLayers: {
                auto count = u8(at + 1);
                auto first = u32(at + 2);
                uint32_t list = u32(18).value_or(0);
                auto total = list ? u32(list) : std::nullopt;
                // The start is tested first so that the subtraction cannot wrap. With 10 layers in
                // total, a start of 8 and a count of 3 fails because only 2 are left. Passing the
                // test also means that start plus count fits in 32 bits.
                if (!count || !first || !total || *first > *total || *count > *total - *first)
                    return false;
                for (uint32_t i = *first; i < *first + *count; ++i) {
                    // Layer offsets count from the start of the layer list, and a 4-byte total
                    // comes before them.
                    auto offset = u32(std::size_t(list) + 4 + 4 * std::size_t(i));
                    if (!offset || std::size_t(list) + *offset >= colr_.size()) return false;
                    if (!paint(std::size_t(list) + *offset, depth + 1)) return false;
                }
                return true;
            }
            case kGlyph: {
                auto next = child(at, 1);
                auto glyph = u16(at + 4);
                // The depth is tested here as well because a direct fill does not go through paint
                // and would escape its check.
                if (!next || !glyph || depth + 1 >= kMaxPaintDepth) return false;
                painter_.outline_glyph(*glyph);
                // A plain fill colours the outline itself and needs no clip. Any other child may
                // draw shapes of its own, so the outline becomes a clip around them.
                if (is_fill(colr_[*next])) return fill(*next);
                painter_.push_clip();
                bool ok = paint(*next, depth + 1);
                painter_.pop_clip();
                return ok;
            }
            case kColrGlyph: {
                auto glyph = u16(at + 1);
                if (!glyph) return false;
                // Only glyphs with a paint graph can be referenced from a graph; there is no
                // fallback to version 0 layers here.
                auto root = base_paint(*glyph);
                if (!root) return false;
                return paint_colr_glyph(*glyph, *root, depth + 1);
            }
            case kTransform: {
                auto affine = child(at, 4);
                if (!affine) return false;
                float m[6];
                for (std::size_t i = 0; i < 6; ++i) {
                    auto v = u32(*affine + 4 * i);
                    if (!v) return false;
                    // The cast to a signed 32-bit value has to come first, because FT_Fixed can be
                    // 64 bits wide. Without it 0xFFFF0000 would read as 65535 instead of -1.
                    m[i] = from_fixed(FT_Fixed(int32_t(*v)));
                }
                // Stored as xx, yx, xy, yy, dx, dy.
                return transformed({m[0], m[1], m[2], m[3], m[4], m[5]}, at, depth);
            }
            case kTranslate: {
                auto dx = fword(4), dy = fword(6);
                if (!dx || !dy) return false;
                return transformed(GlyphTransform::translate(*dx, *dy), at, depth);
            }
            case kScale:
            case kScaleAroundCenter:
            case kScaleUniform:
            case kScaleUniformAroundCenter: {
                bool uniform = format == kScaleUniform || format == kScaleUniformAroundCenter;
                bool centred = format == kScaleAroundCenter || format == kScaleUniformAroundCenter;
                auto sx = f2(4);
                // The uniform forms store one factor for both axes, which moves the centre forward
                // from byte 8 to byte 6.
                auto sy = uniform ? sx : f2(6);
                std::size_t centre = uniform ? 6 : 8;
                // Forms without a centre use (0, 0), for which around returns the transform
                // unchanged.
                auto cx = centred ? fword(centre) : std::optional<float>(0);
                auto cy = centred ? fword(centre + 2) : std::optional<float>(0);
                if (!sx || !sy || !cx || !cy) return false;
                return transformed(around(GlyphTransform::scale(*sx, *sy), *cx, *cy), at, depth);
            }
            case kRotate:
            case kRotateAroundCenter: {
                bool centred = format == kRotateAroundCenter;
                auto angle = f2(4);
                auto cx = centred ? fword(6) : std::optional<float>(0);
                auto cy = centred ? fword(8) : std::optional<float>(0);
                if (!angle || !cx || !cy) return false;
                // Angles count half turns.
                double radians = double(*angle) * std::numbers::pi;
                float cos = float(std::cos(radians));
                float sin = float(std::sin(radians));
                // A positive angle turns counter-clockwise while y points up: 0.5 is a quarter
                // turn and takes (1, 0) to (0, 1).
                return transformed(around({cos, sin, -sin, cos, 0, 0}, *cx, *cy), at, depth);
            }
            case kSkew:
            case kSkewAroundCenter: {
                bool centred = format == kSkewAroundCenter;
                auto ax = f2(4), ay = f2(6);
                auto cx = centred ? fword(8) : std::optional<float>(0);
                auto cy = centred ? fword(10) : std::optional<float>(0);
                if (!ax || !ay || !cx || !cy) return false;
                float x = float(std::tan(double(*ax) * std::numbers::pi));
                float y = float(std::tan(double(*ay) * std::numbers::pi));
                // The x term is negated so that a positive angle leans counter-clockwise. An x
                // angle of 0.25 is 45 degrees, with a tangent of 1, and takes (0, 1) to (-1, 1).
                return transformed(around({1, y, -x, 1, 0, 0}, *cx, *cy), at, depth);
            }
            case kComposite: {
                auto source = child(at, 1);
                auto mode = u8(at + 4);
                auto backdrop = child(at, 5);
                if (!source || !mode || !backdrop) return false;
                // The outer layer isolates the pair, so the source blends with its backdrop alone
                // and not with what was painted earlier. The backdrop is painted first although
                // the source comes first in the table.
                painter_.push_layer(3);  // source over
                bool ok = paint(*backdrop, depth + 1);
                if (ok) {
                    painter_.push_layer(*mode);
                    ok = paint(*source, depth + 1);
                    painter_.pop_layer();
                }
                painter_.pop_layer();
                return ok;
            }
            default:
                return false;
        }
    }

    FT_Face face_;
    std::span<const uint8_t> colr_;
    std::vector<GlyphColor> palette_;
    ColorGlyphPainter& painter_;
    // The colour glyphs being painted, outermost first.
    std::vector<uint16_t> path_;
};

}  // namespace

std::optional<std::string> colr_glyph_to_svg(const Font& font, uint16_t glyph) {
    const ParsedFace& parsed = font.parsed_face();
    auto colr = parsed.table(font_tag("COLR"));
    if (!colr) return std::nullopt;
    // A face without this table gives an empty span, from which all four box values read as 0.
    std::span<const uint8_t> head =
        parsed.table(font_tag("head")).value_or(std::span<const uint8_t>());
    int32_t x_min = font_bytes::i16_or_zero(head, 36);
    int32_t y_min = font_bytes::i16_or_zero(head, 38);
    int32_t x_max = font_bytes::i16_or_zero(head, 40);
    int32_t y_max = font_bytes::i16_or_zero(head, 42);
    // In 32 bits: a box wider than 32767 units must not wrap.
    double width = double(x_max - x_min);
    double height = double(y_max - y_min);

    XmlWriter writer;
    writer.start_element("svg");
    writer.write_attribute("xmlns", "http://www.w3.org/2000/svg");
    writer.write_attribute("xmlns:xlink", "http://www.w3.org/1999/xlink");
    writer.write_attribute("width", format_number(width));
    writer.write_attribute("height", format_number(height));
    writer.write_attribute("viewBox",
                           fmt::format("0 0 {} {}", format_number(width), format_number(height)));
    writer.start_element("g");
    // The right-hand matrix applies first: it moves the top left corner of the box to the origin,
    // and the other then turns y downwards. With y from -200 to 800, the top edge 800 lands on 0
    // and the bottom edge -200 on 1000, the height.
    writer.write_attribute(
        "transform", fmt::format("matrix(1 0 0 -1 0 0) matrix(1 0 0 1 {} {})",
                                 format_number(-double(x_min)), format_number(-double(y_max))));

    // The painter and the walk both use the locked face, so they are created inside the callback
    // and do not outlive it. The writer lives outside and keeps the output.
    bool painted = parsed.with_face([&](const LockedFace& face) {
        ColorGlyphPainter painter(face, writer);
        ColrWalk walk(face.freetype(), *colr, painter);
        return walk.paint_glyph(glyph);
    });
    // By now the writer may hold part of a drawing. It is discarded, so callers never receive a
    // half-painted glyph.
    if (!painted) return std::nullopt;
    return writer.end_document();
}

}  // namespace quorel
