// Text runs: one `use` per glyph, referring to the glyph's definition. A
// glyph is drawn from the first form its font gives it: colour layers, a
// document of the SVG table, a PNG bitmap, or the outline.
#include <hb-ot.h>
#include <hb.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "conversions.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/svg/svg.hpp"
#include "quorel/text/font/color/colr_svg.hpp"
#include "quorel/text/font/parsed_face.hpp"
#include "quorel/utils/gzip.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/visualize/image/raster.hpp"
#include "writer.hpp"

namespace quorel::svg {

namespace {

// Raised inside glyph_outline_path's cache lambda and read by glyph_outline_conversions. Relaxed
// order is enough because the count guards no other data.
std::atomic<uint64_t> outline_runs{0};

// Packs the first character into the top byte, so 'h','e','a','d' gives 0x68656164. The cast
// through uint8_t keeps a negative char from spreading its sign bits over the other bytes.
constexpr uint32_t tag(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 |
           uint32_t(uint8_t(d));
}

// Big-endian, as font tables are: the bytes 01 02 give 258. Nothing is checked here, so the caller
// must know that at + 2 lies within the data.
uint16_t read_u16(std::span<const uint8_t> data, std::size_t at) {
    return uint16_t(data[at] << 8 | data[at + 1]);
}
// Needs four bytes from `at`, checked by the caller. The widening to uint32_t comes before the
// shift, so a top byte of 0x80 or more does not run into the sign bit of int.
uint32_t read_u32(std::span<const uint8_t> data, std::size_t at) {
    return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 |
           data[at + 3];
}

// Turns NaN and both infinities into 0, so that one broken metric cannot spread through the sums
// it is added to.
double finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// The face's box from its `head` table (zeros without one).
struct HeadBox {
    int16_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};
HeadBox head_box(const Font& font) {
    HeadBox box;
    auto head = font.parsed_face().table(tag('h', 'e', 'a', 'd'));
    // The last field read starts at byte 42 and takes two bytes, hence 44.
    if (!head || head->size() < 44) return box;
    // The cast restores the sign of the raw 16 bits: 0xFF38 becomes -200.
    box.x_min = int16_t(read_u16(*head, 36));
    box.y_min = int16_t(read_u16(*head, 38));
    box.x_max = int16_t(read_u16(*head, 40));
    box.y_max = int16_t(read_u16(*head, 42));
    return box;
}

// The common part of the cache and definition keys. A result that depends on the text size must
// add the scale after it, as glyph_outline_path and draw_glyph's scaled_key do.
void feed_glyph(Hasher128& h, const Font& font, uint16_t glyph) {
    hash(h, font);
    h.write_u16(glyph);
}

// --- Documents of the SVG table --------------------------------------------------

// A glyph document unpacks to at most this much: a few glyphs of a font
// cannot need more, and a small table cannot ask for gigabytes.
constexpr std::size_t kGlyphDocumentLimit = std::size_t{64} << 20;

// The glyph's document: the first record whose range holds the glyph, when
// its bytes lie inside the document list.
std::optional<std::span<const uint8_t>> svg_table_document(const Font& font, uint16_t glyph) {
    auto table = font.parsed_face().table(tag('S', 'V', 'G', ' '));
    // The table's header is ten bytes, with the offset of the document list at byte 2.
    if (!table || table->size() < 10) return std::nullopt;
    const uint32_t list_at = read_u32(*table, 2);
    // Subtracting after the first comparison avoids a sum that could wrap. Two bytes must remain
    // for the record count.
    if (list_at > table->size() || table->size() - list_at < 2) return std::nullopt;
    const std::span<const uint8_t> list = table->subspan(list_at);
    const uint16_t count = read_u16(list, 0);
    for (uint32_t i = 0; i < count; ++i) {
        // Twelve-byte records follow the two-byte count, so record 3 starts at byte 38 of the
        // list.
        const std::size_t record = 2 + 12 * std::size_t(i);
        // The count may promise more records than the list holds; the search ends at the first one
        // that is cut off.
        if (record + 12 > list.size()) return std::nullopt;
        const uint16_t first = read_u16(list, record), last = read_u16(list, record + 2);
        if (glyph < first || glyph > last) continue;
        const uint32_t offset = read_u32(list, record + 4), length = read_u32(list, record + 8);
        // Offsets count from the start of the list, not of the table. A matching record with a bad
        // range ends the search, and later records are not tried.
        if (offset == 0 || offset > list.size() || list.size() - offset < length)
            return std::nullopt;
        return list.subspan(offset, length);
    }
    return std::nullopt;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// Looser than XML's own rule: whatever is not a delimiter counts, including the bytes of
// multi-byte UTF-8 characters.
bool is_name_char(char c) {
    return !is_space(c) && c != '/' && c != '>' && c != '=' && c != '<' && c != '"' && c != '\'';
}
// Drops a namespace prefix, so "svg:svg" gives "svg". The prefix is not checked against any
// declaration.
std::string_view local_name(std::string_view name) {
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Where a `viewBox` goes in the document (right after the root element's
// name), or none when the root has one already; the document itself when its
// first start tag is not a well-formed `svg` tag.
struct ViewBoxPlace {
    bool has_view_box = false;
    std::size_t insert_at = 0;
};
// The first loop steps over processing instructions, comments and a document type until it meets
// another '<'. The second reads the attributes of that tag up to its end. The positions are byte
// offsets into the text, valid until it is changed.
std::optional<ViewBoxPlace> find_root_tag(std::string_view text) {
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (true) {
        at = text.find('<', at);
        if (at == std::string_view::npos) return std::nullopt;
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<?")) {
            at = text.find("?>", at);
            if (at == std::string_view::npos) return std::nullopt;
            at += 2;
        } else if (rest.starts_with("<!--")) {
            // The search starts behind the four characters of the opener, so that its own dashes
            // cannot serve as part of the closing "-->".
            at = text.find("-->", at + 4);
            if (at == std::string_view::npos) return std::nullopt;
            at += 3;
        } else if (rest.starts_with("<!")) {
            // A document type, maybe with an internal subset in brackets.
            int brackets = 0;
            // A '>' inside the brackets belongs to a declaration of the subset. In `<!DOCTYPE svg
            // [<!ENTITY a "b">]>` the first '>' is met at depth 1 and skipped, the second at depth
            // 0 ends the loop.
            for (++at; at < text.size(); ++at) {
                if (text[at] == '[') ++brackets;
                if (text[at] == ']') --brackets;
                if (text[at] == '>' && brackets <= 0) break;
            }
            if (at >= text.size()) return std::nullopt;
            ++at;
        } else {
            break;
        }
    }
    std::size_t name_end = at + 1;
    while (name_end < text.size() && is_name_char(text[name_end])) ++name_end;
    // An empty name, as in "</svg>", fails here too.
    if (local_name(text.substr(at + 1, name_end - at - 1)) != "svg") return std::nullopt;
    // For a document starting with "<svg width" the place is 4, between the name and the space.
    // The inserted text therefore has to bring its own leading space.
    ViewBoxPlace place{false, name_end};
    std::size_t p = name_end;
    while (true) {
        while (p < text.size() && is_space(text[p])) ++p;
        if (p >= text.size()) return std::nullopt;
        if (text[p] == '>' || text.substr(p).starts_with("/>")) return place;
        const std::size_t attr = p;
        while (p < text.size() && is_name_char(text[p])) ++p;
        // No progress means a character that cannot start a name, such as a '/' without its '>'.
        // Returning here also keeps the loop from standing still.
        if (p == attr) return std::nullopt;
        // The scan goes on after a hit, because the rest of the tag must still prove well formed.
        if (local_name(text.substr(attr, p - attr)) == "viewBox") place.has_view_box = true;
        while (p < text.size() && is_space(text[p])) ++p;
        if (p >= text.size() || text[p] != '=') return std::nullopt;
        ++p;
        while (p < text.size() && is_space(text[p])) ++p;
        if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) return std::nullopt;
        // Only the same kind of quote closes the value, so a '>' or the other quote inside it is
        // passed over.
        const std::size_t close = text.find(text[p], p + 1);
        if (close == std::string_view::npos) return std::nullopt;
        p = close + 1;
    }
}

// Finds the document, unpacks it, checks it and makes sure that it has a `viewBox`, then wraps it
// as a data URL. Every failure returns none, which sends draw_glyph on to the next form.
std::optional<SharedString> svg_glyph_image_uncached(const Font& font, uint16_t glyph) {
    auto document = svg_table_document(font, glyph);
    if (!document) return std::nullopt;
    std::string text;
    // 1F 8B are the two bytes that open gzip data; documents in the table may be stored packed or
    // plain.
    if (document->size() > 1 && (*document)[0] == 0x1F && (*document)[1] == 0x8B) {
        auto inflated = gunzip(*document, kGlyphDocumentLimit);
        if (!inflated) return std::nullopt;
        text = std::move(*inflated);
    } else {
        text.assign(reinterpret_cast<const char*>(document->data()), document->size());
    }
    if (!is_valid_utf8(text)) return std::nullopt;
    auto place = find_root_tag(text);
    if (!place) return std::nullopt;
    // The added box is the em square with its top at the ascender. SVG's y axis points down, hence
    // the minus: 1000 units per em and an ascender of 0.8 give "0 -800 1000 1000". draw_glyph
    // places the picture by the same numbers, so the two must change together.
    if (!place->has_view_box) {
        const FaceMetrics& metrics = font.metrics();
        const double upem = metrics.units_per_em;
        const double ascender = finite_or_zero(metrics.ascender * upem);
        const std::string view_box = " viewBox=\"0 " + format_number(-ascender) + " " +
                                     format_number(upem) + " " + format_number(upem) + "\"";
        text.insert(place->insert_at, view_box);
    }
    return svg_data_url(text);
}

// The key holds no scale because the document is in font units. The cached value is itself
// optional, so it can also record that a glyph has no usable document.
std::optional<SharedString> svg_glyph_image(const Font& font, uint16_t glyph) {
    static NoDestructor<MemoCache<std::optional<SharedString>>> cache;
    return cache->call(key_hash([&](Hasher128& h) { feed_glyph(h, font, glyph); }),
                       [&] { return svg_glyph_image_uncached(font, glyph); });
}

std::optional<SharedString> color_glyph_image(const Font& font, uint16_t glyph) {
    // The colour walk is pure too; keeping its document spares walking the
    // paint graph again for every occurrence of the glyph.
    static NoDestructor<MemoCache<std::optional<SharedString>>> cache;
    return cache->call(key_hash([&](Hasher128& h) { feed_glyph(h, font, glyph); }),
                       [&]() -> std::optional<SharedString> {
                           auto document = colr_glyph_to_svg(font, glyph);
                           if (!document) return std::nullopt;
                           return svg_data_url(*document);
                       });
}

// --- Bitmaps ---------------------------------------------------------------------

struct BitmapGlyph {
    // Its pixel height is what draw_glyph divides the text size by to get points per pixel.
    Rc<DecodedImage> image;
    double bx = 0;  // pixels to the right
    double by = 0;  // pixels upwards, of the bitmap's lower edge
};

std::optional<BitmapGlyph> bitmap_glyph_image_uncached(const Font& font, uint16_t glyph) {
    // HarfBuzz picks the largest strike when the font sets no pixel size,
    // from the sbix table first, then the colour bitmap tables; only PNG data
    // comes back.
    hb_font_t* hb = font.shaping_font();
    // The returned blob is a reference that this function owns and must release; it is empty when
    // the glyph has no PNG.
    hb_blob_t* blob = hb_ot_color_glyph_reference_png(hb, glyph);
    unsigned length = 0;
    const char* data = hb_blob_get_data(blob, &length);
    std::vector<uint8_t> png;
    // Copied before the blob is destroyed, since the data pointer belongs to the blob.
    if (data && length > 0) png.assign(data, data + length);
    hb_blob_destroy(blob);
    if (png.empty()) return std::nullopt;

    RasterResult raster =
        load_raster_image(bytes_from_vector(std::move(png)),
                          RasterFormatSpec{ExchangeRasterFormat::Png}, std::nullopt);
    // A PNG that fails to decode counts as no bitmap, and the outline gets its turn.
    if (!raster) return std::nullopt;
    const double height_px = double((*raster)->height());

    // The offsets in pixels, from the glyph's extents in font units: the
    // bitmap's height in both units gives the strike's scale.
    double bx = 0, by = 0;
    hb_glyph_extents_t extents{};
    // Without usable extents both offsets stay 0, which puts the bitmap's lower edge on the
    // baseline.
    if (hb_font_get_glyph_extents(hb, glyph, &extents) && extents.height != 0) {
        // HarfBuzz extents run downwards from the top, so the height is normally negative and the
        // minus makes the scale positive. For 128 pixels and a height of -1024, one unit is 0.125
        // pixels. An x bearing of 80 gives bx 10, and a y bearing of 904 puts the lower edge at
        // -120 units, so by is -15.
        const double per_unit = height_px / -double(extents.height);
        bx = std::round(double(extents.x_bearing) * per_unit);
        by = std::round(double(extents.y_bearing + extents.height) * per_unit);
    }
    return BitmapGlyph{
        decoded_image_new(*raster, std::nullopt, Smart<ImageScalingHint>::automatic()),
        finite_or_zero(bx), finite_or_zero(by)};
}

std::optional<BitmapGlyph> bitmap_glyph_image(const Font& font, uint16_t glyph) {
    static NoDestructor<MemoCache<std::optional<BitmapGlyph>>> cache;
    return cache->call(key_hash([&](Hasher128& h) { feed_glyph(h, font, glyph); }),
                       [&] { return bitmap_glyph_image_uncached(font, glyph); });
}

// --- Outlines ----------------------------------------------------------------------

class PathSink final : public OutlineSink {
  public:
    // Passes the font's outline calls on to a path builder that applies the scale. The y axis is
    // not turned here; the transform of the run's group does that.
    explicit PathSink(double scale) : builder_(SvgPathBuilder::at(0, 0, scale)) {}
    void move_to(float x, float y) override { builder_.move_to(x, y); }
    void line_to(float x, float y) override { builder_.line_to(x, y); }
    void quad_to(float x1, float y1, float x, float y) override { builder_.quad_to(x1, y1, x, y); }
    void curve_to(float x1, float y1, float x2, float y2, float x, float y) override {
        builder_.curve_to(x1, y1, x2, y2, x, y);
    }
    void close() override { builder_.close(); }
    // Moves the text out of the builder, so call it once, after the outline is complete.
    std::string take() { return builder_.take(); }

  private:
    SvgPathBuilder builder_;
};

std::optional<SharedString> glyph_outline_path(const Font& font, uint16_t glyph, double scale) {
    static NoDestructor<MemoCache<std::optional<SharedString>>> cache;
    const Hash128 key = key_hash([&](Hasher128& h) {
        feed_glyph(h, font, glyph);
        // The path text holds scaled coordinates, so each scale needs an entry of its own.
        h.write_f64(scale);
    });
    return cache->call(key, [&]() -> std::optional<SharedString> {
        // Counted before the outline is read, so a glyph without one counts as well.
        outline_runs.fetch_add(1, std::memory_order_relaxed);
        PathSink sink(scale);
        if (!font.parsed_face().outline_glyph(glyph, sink)) return std::nullopt;
        return SharedString(sink.take());
    });
}

// --- Drawing -------------------------------------------------------------------------

struct RunContext {
    // Both references point at write_text's arguments, so a context must not outlive that call.
    const TextRun& run;
    const SvgWriteState& state;
    // The run's own transform (y up) and its scale from font units to points.
    Transform group_transform;
    double scale;
};

// Leaves the start tag open so that the caller can add attributes. The caller must then call
// end_element.
void start_use(XmlWriter& xml, const DedupId& id, double x, double y) {
    xml.start_element("use");
    xml.write_attribute("xlink:href", id.href());
    xml.write_attribute("x", format_number(x));
    xml.write_attribute("y", format_number(y));
}

// A picture whose translation (in the picture's own units, taken as points)
// comes first, then the run's scale with the y axis turned up.
Transform picture_transform(double scale, double tx, double ty) {
    // With scale 0.01 and a translation of (50, -800), the picture's corner (0, 0) moves to (50,
    // -800) and then to (0.5, 8). The negative y scale cancels the turned axis of the run's group,
    // so the picture stands upright.
    return transform_concat(Transform::scale(Ratio::from(scale), Ratio::from(-scale)),
                            Transform::translate(AbsoluteLength::pt(tx), AbsoluteLength::pt(ty)));
}

// Each form that succeeds writes its `use` and returns; one that yields nothing falls through to
// the next. x and y are the glyph's origin in points, in the run's coordinates with y up.
void draw_glyph(SvgPageWriter& writer, const RunContext& context, const PlacedGlyph& glyph,
                double x, double y) {
    const Font& font = context.run.font;
    const double s = context.scale;
    XmlWriter& xml = writer.xml;
    // For definitions whose transform or path includes the scale: the same glyph at two sizes gets
    // two of them. The colour, table and outline branches can share this key because a given font
    // and glyph ends in the same branch each time.
    auto scaled_key = [&] {
        return key_hash([&](Hasher128& h) {
            feed_glyph(h, font, glyph.id);
            h.write_f64(s);
        });
    };

    if (auto url = color_glyph_image(font, glyph.id)) {
        const HeadBox box = head_box(font);
        const DedupId id = writer.glyphs.insert(scaled_key(), [&] {
            // The picture covers the font's box, with its top left corner at (x_min, y_max). The y
            // is negated because the translation happens while y still points down.
            return GlyphDefinition(GlyphImage{*url, double(box.x_max - box.x_min),
                                              double(box.y_max - box.y_min),
                                              picture_transform(s, box.x_min, -double(box.y_max))});
        });
        start_use(xml, id, x, y);
        xml.end_element();
        return;
    }

    if (auto url = svg_glyph_image(font, glyph.id)) {
        const double upem = font.metrics().units_per_em;
        const double ascender = finite_or_zero(font.metrics().ascender * upem);
        const DedupId id = writer.glyphs.insert(scaled_key(), [&] {
            return GlyphDefinition(
                GlyphImage{*url, upem, upem, picture_transform(s, 0, -ascender)});
        });
        start_use(xml, id, x, y);
        xml.end_element();
        return;
    }

    if (auto bitmap = bitmap_glyph_image(font, glyph.id)) {
        const double width_px = bitmap->image->width(), height_px = bitmap->image->height();
        // Points per bitmap pixel: 12 pt text from a bitmap 48 pixels high gives 0.25.
        const double w = context.run.size.to_pt() / height_px;
        // The scale is left out of the key: the definition stays in pixels and the size is applied
        // on the `use`, so one embedded bitmap serves all sizes.
        const DedupId id = writer.glyphs.insert(
            key_hash([&](Hasher128& h) { feed_glyph(h, font, glyph.id); }), [&] {
                // Lifts the picture by its height and by, so its lower edge lands at -by with y
                // pointing down. A height of 128 and by of -15 make it span -113 to 15.
                return GlyphDefinition(
                    GlyphImage{image_data_url(*bitmap->image), width_px, height_px,
                               Transform::translate(AbsoluteLength::pt(bitmap->bx),
                                                    AbsoluteLength::pt(-height_px - bitmap->by))});
            });
        // The transform written next also scales x and y, so they are divided by w first, and y is
        // negated against the flip. With w at 0.25, an x of 6 is written as 24 and comes out as 6
        // again.
        start_use(xml, id, x / w, -y / w);
        xml.write_attribute("transform",
                            "scale(" + format_number(w) + " -" + format_number(w) + ")");
        xml.end_element();
        return;
    }

    auto path = glyph_outline_path(font, glyph.id, s);
    // No form is left to try, so the glyph is not drawn; write_text still moves the pen by its
    // advance.
    if (!path) return;
    const DedupId id =
        writer.glyphs.insert(scaled_key(), [&] { return GlyphDefinition(GlyphPath{*path}); });
    const std::optional<GlyphBounds> bounds = font_glyph_bounds(font, glyph.id);
    if (!bounds) return;
    start_use(xml, id, x, y);
    // The glyph's box in points, as the size that the fill and the stroke are given to paint.
    const AbsoluteLength w = AbsoluteLength::pt(double(bounds->x_max - bounds->x_min) * s);
    const AbsoluteLength h = AbsoluteLength::pt(double(bounds->y_max - bounds->y_min) * s);
    // Paints are placed from the glyph's own origin: the translation is applied within the run's
    // coordinates, before the group transform. The container size is passed on unchanged.
    const SvgWriteState glyph_state{
        transform_concat(context.group_transform,
                         Transform::translate(AbsoluteLength::pt(x), AbsoluteLength::pt(y))),
        context.state.size};
    write_fill(writer, context.run.fill, FillRuleMode::NonZero, w, h,
               text_paint_transform(glyph_state, context.run.fill));
    if (context.run.stroke) {
        write_stroke(writer, *context.run.stroke, w, h,
                     text_paint_transform(glyph_state, context.run.stroke->paint));
    }
    xml.end_element();
}

}  // namespace

// Counts conversions over the whole process and all fonts; outlines answered from the cache do not
// add to it.
uint64_t glyph_outline_conversions() {
    return outline_runs.load(std::memory_order_relaxed);
}

// Opens one group whose transform turns the y axis up, then walks the glyphs with a pen kept in
// points. Advances and offsets are in ems, so multiplying by the size converts them: an advance of
// 0.5 at 12 pt moves the pen by 6.
void write_text(SvgPageWriter& writer, const SvgWriteState& state, const TextRun& run) {
    const double size = run.size.to_pt();
    // At 12 pt and 1000 units per em, one font unit is 0.012 points.
    double scale = size / run.font.metrics().units_per_em;
    // Zero size over zero units per em is NaN, which would make the scale useless as a hash key
    // and a factor.
    if (std::isnan(scale)) scale = 0;
    const RunContext context{
        run, state,
        transform_concat(state.transform, Transform::scale(Ratio::one(), Ratio::from(-1.0))),
        scale};
    XmlWriter& xml = writer.xml;
    xml.start_element("g");
    xml.write_attribute("class", "quorel-text");
    xml.write_attribute("transform", matrix_text(context.group_transform));
    double x = 0, y = 0;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        const PlacedGlyph& glyph = run.glyphs[i];
        const GlyphShift shift = run.shift(i);
        // The offsets move this glyph alone; the pen below is not affected by them.
        draw_glyph(writer, context, glyph, x + finite_or_zero(shift.x_offset * size),
                   y + finite_or_zero(shift.y_offset * size));
        // A non-finite advance counts as 0, so the glyphs after it keep finite positions. The
        // horizontal advance comes from the glyph, the vertical one from its shift.
        x += finite_or_zero(glyph.x_advance * size);
        y += finite_or_zero(shift.y_advance * size);
    }
    xml.end_element();
}

}  // namespace quorel::svg
