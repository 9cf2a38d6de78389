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

float from_fixed(FT_Fixed value) {
    return float(double(value) / 65536.0);
}

struct ClipBox {
    float x_min, y_min, x_max, y_max;
};

// The clip box of a glyph from the COLR table's clip list, in font units.
// Read from the table itself: FreeType hands it out scaled to the face's size.
std::optional<ClipBox> find_clip_box(std::span<const uint8_t> colr, uint16_t glyph) {
    using namespace font_bytes;
    if (u16_or_zero(colr, 0) < 1) return std::nullopt;
    uint32_t list = u32(colr, 22).value_or(0);
    if (list == 0 || list >= colr.size()) return std::nullopt;
    std::span<const uint8_t> clips = colr.subspan(list);
    if (clips.empty() || clips[0] != 1) return std::nullopt;
    uint32_t count = u32(clips, 1).value_or(0);
    for (uint32_t i = 0; i < count; ++i) {
        std::size_t at = 5 + 7 * std::size_t(i);
        auto start = u16(clips, at);
        auto end = u16(clips, at + 2);
        auto offset = u24(clips, at + 4);
        if (!start || !end || !offset) return std::nullopt;
        if (glyph < *start || glyph > *end) continue;
        std::size_t box = *offset;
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
    if (FT_Palette_Select(face, 0, &colors) != 0 || !colors) return out;
    out.reserve(data.num_palette_entries);
    for (FT_UShort i = 0; i < data.num_palette_entries; ++i)
        out.push_back({colors[i].red, colors[i].green, colors[i].blue, colors[i].alpha});
    return out;
}

GlyphTransform around(const GlyphTransform& t, float cx, float cy) {
    if (cx == 0 && cy == 0) return t;
    return GlyphTransform::translate(cx, cy).then_after(t).then_after(
        GlyphTransform::translate(-cx, -cy));
}

bool is_fill(FT_PaintFormat format) {
    return format == FT_COLR_PAINTFORMAT_SOLID || format == FT_COLR_PAINTFORMAT_LINEAR_GRADIENT ||
           format == FT_COLR_PAINTFORMAT_RADIAL_GRADIENT ||
           format == FT_COLR_PAINTFORMAT_SWEEP_GRADIENT;
}

GradientExtend extend_of(FT_PaintExtend extend) {
    switch (extend) {
        case FT_COLR_PAINT_EXTEND_REPEAT: return GradientExtend::Repeat;
        case FT_COLR_PAINT_EXTEND_REFLECT: return GradientExtend::Reflect;
        default: return GradientExtend::Pad;
    }
}

// Walks a colour glyph's definition and calls the painter in paint order.
// Every failure (a paint FreeType cannot read, a colour outside the palette,
// a cycle or too deep a graph) makes the whole glyph unpaintable.
class ColrWalk {
  public:
    ColrWalk(FT_Face face, std::span<const uint8_t> colr, ColorGlyphPainter& painter)
        : face_(face), colr_(colr), palette_(first_palette(face)), painter_(painter) {}

    bool paint_glyph(uint16_t glyph) {
        FT_OpaquePaint root{};
        if (FT_Get_Color_Glyph_Paint(face_, glyph, FT_COLOR_NO_ROOT_TRANSFORM, &root))
            return paint_colr_glyph(glyph, root, 0);
        return paint_layers(glyph);
    }

  private:
    std::optional<GlyphColor> color(const FT_ColorIndex& index) const {
        GlyphColor base;  // the text colour: opaque black
        if (index.palette_index != 0xFFFF) {
            if (index.palette_index >= palette_.size()) return std::nullopt;
            base = palette_[index.palette_index];
        }
        float alpha = float(base.alpha) * (float(index.alpha) / 16384.0f);
        base.alpha = uint8_t(std::clamp(std::lround(alpha), 0L, 255L));
        return base;
    }

    std::optional<std::vector<GlyphColorStop>> stops(const FT_ColorLine& line) const {
        std::vector<GlyphColorStop> out;
        FT_ColorStopIterator iterator = line.color_stop_iterator;
        FT_ColorStop stop{};
        while (FT_Get_Colorline_Stops(face_, &stop, &iterator)) {
            auto c = color(stop.color);
            if (!c) return std::nullopt;
            out.push_back({float(stop.stop_offset) / 16384.0f, *c});
        }
        return out;
    }

    // The layers of a glyph without a paint graph, each filled with one colour.
    bool paint_layers(uint16_t glyph) {
        FT_LayerIterator iterator{};
        iterator.p = nullptr;
        FT_UInt layer = 0;
        FT_UInt color_index = 0;
        bool any = false;
        while (FT_Get_Color_Glyph_Layer(face_, glyph, &layer, &color_index, &iterator)) {
            any = true;
            auto c = color(FT_ColorIndex{FT_UInt16(color_index), FT_F2Dot14(1 << 14)});
            if (!c || layer > 0xFFFF) return false;
            painter_.outline_glyph(uint16_t(layer));
            painter_.paint_solid(*c);
        }
        return any;
    }

    bool paint_colr_glyph(uint16_t glyph, FT_OpaquePaint root, int depth) {
        if (std::find(path_.begin(), path_.end(), glyph) != path_.end()) return false;
        path_.push_back(glyph);
        auto clip = find_clip_box(colr_, glyph);
        if (clip) painter_.push_clip_box(clip->x_min, clip->y_min, clip->x_max, clip->y_max);
        bool ok = paint(root, depth);
        if (clip) painter_.pop_clip();
        path_.pop_back();
        return ok;
    }

    bool paint(FT_OpaquePaint opaque, int depth) {
        if (depth >= kMaxPaintDepth) return false;
        FT_COLR_Paint p{};
        if (!FT_Get_Paint(face_, opaque, &p)) return false;
        return paint_read(p, depth);
    }

    bool fill(const FT_COLR_Paint& p) {
        switch (p.format) {
            case FT_COLR_PAINTFORMAT_SOLID: {
                auto c = color(p.u.solid.color);
                if (!c) return false;
                painter_.paint_solid(*c);
                return true;
            }
            case FT_COLR_PAINTFORMAT_LINEAR_GRADIENT: {
                const FT_PaintLinearGradient& g = p.u.linear_gradient;
                auto s = stops(g.colorline);
                if (!s) return false;
                painter_.paint_linear({from_fixed(g.p0.x), from_fixed(g.p0.y), from_fixed(g.p1.x),
                                       from_fixed(g.p1.y), extend_of(g.colorline.extend),
                                       std::move(*s)});
                return true;
            }
            case FT_COLR_PAINTFORMAT_RADIAL_GRADIENT: {
                const FT_PaintRadialGradient& g = p.u.radial_gradient;
                auto s = stops(g.colorline);
                if (!s) return false;
                painter_.paint_radial({from_fixed(g.c0.x), from_fixed(g.c0.y), from_fixed(g.r0),
                                       from_fixed(g.c1.x), from_fixed(g.c1.y), from_fixed(g.r1),
                                       extend_of(g.colorline.extend), std::move(*s)});
                return true;
            }
            case FT_COLR_PAINTFORMAT_SWEEP_GRADIENT: painter_.paint_sweep(); return true;
            default: return false;
        }
    }

    bool transformed(const GlyphTransform& t, FT_OpaquePaint child, int depth) {
        painter_.push_transform(t);
        bool ok = paint(child, depth + 1);
        painter_.pop_transform();
        return ok;
    }

    bool paint_read(const FT_COLR_Paint& p, int depth) {
        switch (p.format) {
            case FT_COLR_PAINTFORMAT_SOLID:
            case FT_COLR_PAINTFORMAT_LINEAR_GRADIENT:
            case FT_COLR_PAINTFORMAT_RADIAL_GRADIENT:
            case FT_COLR_PAINTFORMAT_SWEEP_GRADIENT: return fill(p);
            case FT_COLR_PAINTFORMAT_COLR_LAYERS: {
                FT_LayerIterator iterator = p.u.colr_layers.layer_iterator;
                FT_OpaquePaint layer{};
                while (FT_Get_Paint_Layers(face_, &iterator, &layer))
                    if (!paint(layer, depth + 1)) return false;
                return true;
            }
            case FT_COLR_PAINTFORMAT_GLYPH: {
                FT_UInt glyph = p.u.glyph.glyphID;
                if (glyph > 0xFFFF || depth + 1 >= kMaxPaintDepth) return false;
                FT_COLR_Paint child{};
                if (!FT_Get_Paint(face_, p.u.glyph.paint, &child)) return false;
                painter_.outline_glyph(uint16_t(glyph));
                if (is_fill(child.format)) return fill(child);
                painter_.push_clip();
                bool ok = paint_read(child, depth + 1);
                painter_.pop_clip();
                return ok;
            }
            case FT_COLR_PAINTFORMAT_COLR_GLYPH: {
                FT_UInt glyph = p.u.colr_glyph.glyphID;
                FT_OpaquePaint root{};
                if (glyph > 0xFFFF ||
                    !FT_Get_Color_Glyph_Paint(face_, glyph, FT_COLOR_NO_ROOT_TRANSFORM, &root))
                    return false;
                return paint_colr_glyph(uint16_t(glyph), root, depth + 1);
            }
            case FT_COLR_PAINTFORMAT_TRANSFORM: {
                const FT_Affine23& m = p.u.transform.affine;
                return transformed({from_fixed(m.xx), from_fixed(m.yx), from_fixed(m.xy),
                                    from_fixed(m.yy), from_fixed(m.dx), from_fixed(m.dy)},
                                   p.u.transform.paint, depth);
            }
            case FT_COLR_PAINTFORMAT_TRANSLATE:
                return transformed(GlyphTransform::translate(from_fixed(p.u.translate.dx),
                                                             from_fixed(p.u.translate.dy)),
                                   p.u.translate.paint, depth);
            case FT_COLR_PAINTFORMAT_SCALE: {
                const FT_PaintScale& s = p.u.scale;
                GlyphTransform t =
                    GlyphTransform::scale(from_fixed(s.scale_x), from_fixed(s.scale_y));
                return transformed(around(t, from_fixed(s.center_x), from_fixed(s.center_y)),
                                   s.paint, depth);
            }
            case FT_COLR_PAINTFORMAT_ROTATE: {
                const FT_PaintRotate& r = p.u.rotate;
                // Angles count half turns.
                double angle = double(r.angle) / 65536.0 * std::numbers::pi;
                float cos = float(std::cos(angle));
                float sin = float(std::sin(angle));
                return transformed(around({cos, sin, -sin, cos, 0, 0}, from_fixed(r.center_x),
                                          from_fixed(r.center_y)),
                                   r.paint, depth);
            }
            case FT_COLR_PAINTFORMAT_SKEW: {
                const FT_PaintSkew& s = p.u.skew;
                float x = float(std::tan(double(s.x_skew_angle) / 65536.0 * std::numbers::pi));
                float y = float(std::tan(double(s.y_skew_angle) / 65536.0 * std::numbers::pi));
                return transformed(
                    around({1, y, -x, 1, 0, 0}, from_fixed(s.center_x), from_fixed(s.center_y)),
                    s.paint, depth);
            }
            case FT_COLR_PAINTFORMAT_COMPOSITE: {
                const FT_PaintComposite& c = p.u.composite;
                painter_.push_layer(3);  // source over
                bool ok = paint(c.backdrop_paint, depth + 1);
                if (ok) {
                    painter_.push_layer(uint8_t(std::clamp<int>(c.composite_mode, 0, 255)));
                    ok = paint(c.source_paint, depth + 1);
                    painter_.pop_layer();
                }
                painter_.pop_layer();
                return ok;
            }
            default: return false;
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
    std::span<const uint8_t> head = parsed.table(font_tag("head")).value_or(std::span<const uint8_t>());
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
    writer.write_attribute("transform",
                           fmt::format("matrix(1 0 0 -1 0 0) matrix(1 0 0 1 {} {})",
                                       format_number(-double(x_min)), format_number(-double(y_max))));

    bool painted = parsed.with_face([&](const LockedFace& face) {
        ColorGlyphPainter painter(face, writer);
        ColrWalk walk(face.freetype(), *colr, painter);
        return walk.paint_glyph(glyph);
    });
    if (!painted) return std::nullopt;
    return writer.end_document();
}

}  // namespace quorel
