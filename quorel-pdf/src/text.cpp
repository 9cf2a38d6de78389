/*
 * Draws a run of placed glyphs on the writer's surface, inside the tagging that belongs to the
 * run. Control goes from handle_text, which opens and closes the tagging, to draw_text, which
 * fetches the writer font, converts the paints and scales the glyphs. Fonts pass two caches under
 * the same hash key: the export's own map first, then the process-wide one in build_pdf_font.
 * Failures travel back as DiagResult values.
 */
#include "text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <memory>
#include <vector>

#include "page_record.hpp"
#include "paint.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/pdf/tagging.hpp"
#include "quorel/text/font/face_description.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/timing.hpp"
#include "util.hpp"

namespace quorel::pdf {

namespace {

Hash128 font_key(const Font& font) {
    Hasher128 hasher;
    hash(hasher, font);
    return hasher.finish128();
}

DiagResult<pdfw::Font> build_pdf_font_uncached(const Font& font) {
    // The writer keeps the face's own buffer alive through a copy of its
    // handle; the bytes are not copied.
    auto owner = std::make_shared<const Bytes>(font.data());
    pdfw::SharedBytes bytes{owner, font.bytes()};
    auto built = pdfw::Font::from_bytes(std::move(bytes), font.index());
    if (built) return *built;
    return error_at_span(NodeSpan::detached(),
                         SharedString("failed to process " + display_font(&font)));
}

// Glyph metrics are multiples of the font size: an advance of 0.5 at size 12 becomes 6. The
// product is taken in double and rounded to float once.
std::vector<pdfw::Glyph> writer_glyphs(const TextRun& run, float size) {
    std::vector<pdfw::Glyph> glyphs;
    glyphs.reserve(run.glyphs.size());
    // The writer advances along the line only; glyphs that advance upwards
    // (the parts of a vertical assembly) are raised by the advances before
    // them instead.
    double rise = 0;
    for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
        const PlacedGlyph& g = run.glyphs[i];
        const GlyphShift shift = run.shift(i);
        pdfw::Glyph out;
        out.id = g.id;
        out.text_start = g.range_start;
        out.text_end = g.range_end;
        out.x_advance = float(g.x_advance * double(size));
        out.x_offset = float(shift.x_offset * double(size));
        out.y_offset = float((shift.y_offset + rise) * double(size));
        // Added after use, so a glyph is not raised by its own advance: three y-advances of 0.5 at
        // size 10 raise the glyphs by 0, 5 and 10.
        rise += shift.y_advance;
        out.location = location_token(run.span(i));
        glyphs.push_back(out);
    }
    return glyphs;
}

// Whether the run's first character of strong direction is right-to-left:
// its glyphs then stand in visual order.
bool right_to_left(std::string_view text) {
    // U8_NEXT moves `i` past what it reads, so the loop has no step of its own. Ill-formed bytes
    // come out negative and are skipped. Digits and spaces are not strong: "12 ab" goes on to `a`
    // and gives false, as does empty text.
    for (int32_t i = 0; i < int32_t(text.size());) {
        UChar32 c;
        U8_NEXT(text.data(), i, int32_t(text.size()), c);
        if (c < 0) continue;
        switch (u_charDirection(c)) {
            case U_RIGHT_TO_LEFT:
            case U_RIGHT_TO_LEFT_ARABIC:
                return true;
            case U_LEFT_TO_RIGHT:
                return false;
            default:
                break;
        }
    }
    return false;
}

DiagResult<void> draw_text(PageContext& page, const TextRun& run, pdfw::Surface& surface,
                           ExportContext& context) {
    const Hash128 key = font_key(run.font);
    // One handle per face and export: the writer tells fonts apart by it.
    pdfw::Font font = QTRY([&]() -> DiagResult<pdfw::Font> {
        FontCaches caches = font_caches(context);
        auto cached = caches.context.font_cache.find(key);
        if (cached == caches.context.font_cache.end()) {
            pdfw::Font built = QTRY(build_pdf_font(run.font));
            cached = caches.context.font_cache.emplace(key, built).first;
            // The reverse map lets an error that holds just the writer's handle name the face.
            // Both maps are filled after a successful build, so a failed font enters neither.
            caches.context.fonts.emplace(built, run.font);
        }
        return cached->second;
    }());

    const DrawState& state = page.state();
    // Paint and stroke are converted before the transform is pushed: a failure here returns with
    // nothing left to pop.
    ConvertedPaint paint =
        QTRY(convert_paint(context, run.fill, true, surface, state, Dimensions{}));
    pdfw::Fill fill{std::move(paint.paint), float(paint.alpha) / 255.0f, pdfw::FillRule::NonZero};
    std::optional<pdfw::Stroke> stroke;
    if (run.stroke)
        stroke = QTRY(convert_stroke(context, *run.stroke, true, surface, state, Dimensions{}));

    const float size = to_pt(run.size);
    surface.push_transform(to_pdf_transform(state.transform));
    std::vector<pdfw::Glyph> glyphs = writer_glyphs(run, size);
    surface.draw_glyphs({0, 0}, glyphs, font, run.text.view(), size, fill, stroke,
                        right_to_left(run.text.view()));
    surface.pop();
    return {};
}

}  // namespace

std::string display_font(const Font* font) {
    if (!font) return "a font";
    std::string out = "font `";
    out += repr_string(font->description().family).view();
    out += '`';
    return out;
}

DiagResult<pdfw::Font> build_pdf_font(const Font& font) {
    // The whole result is the cached value, so a failure is remembered like a font.
    static NoDestructor<MemoCache<DiagResult<pdfw::Font>>> cache;
    return cache->call(font_key(font), [&] { return build_pdf_font_uncached(font); });
}

DiagResult<void> handle_text(PageContext& page, const TextRun& run, pdfw::Surface& surface,
                             ExportContext& context) {
    TimingScope timing("handle text");
    TaggedSurface tagged = update_text_tagging(context, page, surface, run);
    // The run is drawn on the surface the tagging hands back. The outcome is kept until the
    // tagging is closed, so a failed draw still ends its item.
    DiagResult<void> drawn = draw_text(page, run, *tagged.surface, context);
    end_item_tagging(context, tagged);
    return drawn;
}

}  // namespace quorel::pdf
