// Fonts with colour glyphs (colour layers, bitmaps or SVG documents) are written as Type 3
// fonts whose glyph procedures paint the colours themselves.
#include <hb-ot.h>
#include <png.h>

#include <cmath>

#include "state.hpp"

namespace pdfw {

namespace {

// Collects path operators as text. HarfBuzz hands it back to the callbacks below as their untyped
// draw data.
struct Outline {
    std::string out;
};

// Coordinates are written as HarfBuzz delivers them. The 1/upem font matrix in write_type3 scales
// them, which needs fd.font to be scaled in font units.
void move_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    static_cast<Outline*>(d)->out += detail::format_real(x) + " " + detail::format_real(y) + " m\n";
}
void line_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x, float y, void*) {
    static_cast<Outline*>(d)->out += detail::format_real(x) + " " + detail::format_real(y) + " l\n";
}
void cubic_to(hb_draw_funcs_t*, void* d, hb_draw_state_t*, float x1, float y1, float x2, float y2,
              float x, float y, void*) {
    auto r = [](float v) { return detail::format_real(v); };
    static_cast<Outline*>(d)->out +=
        r(x1) + " " + r(y1) + " " + r(x2) + " " + r(y2) + " " + r(x) + " " + r(y) + " c\n";
}
void quadratic_to(hb_draw_funcs_t* f, void* d, hb_draw_state_t* st, float cx, float cy, float x,
                  float y, void* u) {
    // A quadratic segment as the equivalent cubic.
    float x0 = st->current_x, y0 = st->current_y;
    // PDF has no quadratic operator. Each cubic control point lies two thirds of the way from an
    // end point to the quadratic control point: from (0,0) via (3,6) to (6,0) gives (2,4) and
    // (4,4).
    cubic_to(f, d, st, x0 + 2.f / 3 * (cx - x0), y0 + 2.f / 3 * (cy - y0), x + 2.f / 3 * (cx - x),
             y + 2.f / 3 * (cy - y), x, y, u);
}
void close_path(hb_draw_funcs_t*, void* d, hb_draw_state_t*, void*) {
    static_cast<Outline*>(d)->out += "h\n";
}

hb_draw_funcs_t* draw_funcs() {
    // Built once on first use and then shared. That works because the callbacks keep no state of
    // their own; the Outline comes in with each draw call.
    static hb_draw_funcs_t* funcs = [] {
        hb_draw_funcs_t* f = hb_draw_funcs_create();
        hb_draw_funcs_set_move_to_func(f, move_to, nullptr, nullptr);
        hb_draw_funcs_set_line_to_func(f, line_to, nullptr, nullptr);
        hb_draw_funcs_set_quadratic_to_func(f, quadratic_to, nullptr, nullptr);
        hb_draw_funcs_set_cubic_to_func(f, cubic_to, nullptr, nullptr);
        hb_draw_funcs_set_close_path_func(f, close_path, nullptr, nullptr);
        hb_draw_funcs_make_immutable(f);
        return f;
    }();
    return funcs;
}

// A glyph without contours, such as a space, gives an empty string.
std::string glyph_outline(const FontData& fd, std::uint16_t glyph) {
    Outline o;
    hb_font_get_glyph_shape(fd.font, glyph, draw_funcs(), &o);
    return o.out;
}

// Decodes a PNG into RGB and alpha planes.
bool decode_png(const char* data, unsigned len, std::uint32_t& w, std::uint32_t& h,
                std::string& rgb, std::string& alpha) {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&img, data, len)) return false;
    // Asking for RGBA makes libpng convert palette, grey and 16-bit images to four bytes a pixel.
    // It must be set before PNG_IMAGE_SIZE, which depends on the format.
    img.format = PNG_FORMAT_RGBA;
    std::string px(PNG_IMAGE_SIZE(img), '\0');
    if (!png_image_finish_read(&img, nullptr, px.data(), 0, nullptr)) {
        png_image_free(&img);
        return false;
    }
    w = img.width;
    h = img.height;
    // PDF keeps opacity in a separate soft mask image, so the samples are split. A 2 by 1 image
    // has 8 bytes in px, 6 in rgb and 2 in alpha. The outputs are first touched here, so a failed
    // decode leaves them unchanged.
    rgb.resize(std::size_t(w) * h * 3);
    alpha.resize(std::size_t(w) * h);
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        rgb[3 * i] = px[4 * i];
        rgb[3 * i + 1] = px[4 * i + 1];
        rgb[3 * i + 2] = px[4 * i + 2];
        alpha[i] = px[4 * i + 3];
    }
    return true;
}

}  // namespace

// Gives a glyph its font object and one-byte code, numbering glyphs in order of first use. The
// 300th distinct glyph has index 299, so it gets the second font and code 43. Asking again returns
// the same pair.
std::pair<std::uint32_t, std::uint8_t> DocState::type3_code(detail::DocFont& df,
                                                            std::uint16_t glyph) {
    auto it = df.t3_index.find(glyph);
    std::uint32_t idx;
    if (it != df.t3_index.end()) {
        idx = it->second;
    } else {
        idx = static_cast<std::uint32_t>(df.t3_order.size());
        df.t3_order.push_back(glyph);
        df.t3_index.emplace(glyph, idx);
        // A Type 3 font has 256 codes, so indices 0, 256, 512 and so on start a new one. Its
        // object number is reserved here so that it can be referred to before write_type3 fills in
        // the object.
        if (idx % 256 == 0) df.t3_ids.push_back(alloc());
    }
    return {df.t3_ids[idx / 256], static_cast<std::uint8_t>(idx % 256)};
}

// Draws a glyph's SVG document into a form and returns the form's object number, or 0 if there is
// nothing to show; 0 is never a usable object number in PDF. settings.svg_glyphs must be set, as
// it is called here without a test.
std::uint32_t DocState::svg_glyph_form(const Font& font, std::uint16_t glyph) {
    const FontData& fd = font.data();
    hb_blob_t* blob = hb_ot_color_glyph_reference_svg(fd.face, glyph);
    unsigned len = 0;
    const char* data = hb_blob_get_data(blob, &len);
    // Copied because the data belongs to the blob, which is released on the next line.
    std::string doc(data ? data : "", data ? len : 0);
    hb_blob_destroy(blob);
    if (doc.empty()) return 0;
    // These two bytes mark gzip data, which OpenType permits for SVG documents.
    if (doc.size() > 1 && doc[0] == '\x1F' && doc[1] == '\x8B') {
        // A compressed document may not unpack to more than a font file may hold.
        bool too_large = false;
        auto plain = detail::gunzip(doc, kMaxFontBytes, &too_large);
        if (too_large) fail(errors::FontFailed{font, "an SVG glyph document is too large"});
        // Data that cannot be unpacked counts as no SVG, so the glyph can fall back to its other
        // forms.
        if (!plain) return 0;
        doc = std::move(*plain);
    }
    // The form covers the font's bounding box, in the document's y-down units.
    float x0 = fd.bbox[0], y0 = fd.bbox[1], x1 = fd.bbox[2], y1 = fd.bbox[3];
    // An empty bounding box is replaced by one an em wide, reaching one em below and above the
    // baseline. write_type3 must use the same x0 and y1 or the form would be misplaced.
    if (!(x1 > x0 && y1 > y0))
        x0 = 0, y0 = -float(fd.units_per_em), x1 = y1 = float(fd.units_per_em);
    auto st = std::make_unique<SurfaceState>();
    st->doc = this;
    st->size = Size{x1 - x0, y1 - y0};
    Surface surface(std::move(st));
    // Moves the box's top left corner to the surface origin. With a box from (-100,-200) to
    // (900,800), the glyph origin lands at (100,800) on a 1000 by 1000 surface.
    surface.push_transform(Transform::translate(-x0, y1));
    // One SVG document may describe several glyphs, so the callback also needs the glyph number.
    bool drawn = settings.svg_glyphs(surface, doc, glyph);
    Stream stream = std::move(surface).finish_stream();
    return drawn ? form_for(stream) : 0;
}

// Writes one Type 3 font object for each block of 256 glyphs that type3_code handed out. Codes,
// names, widths and Unicode mappings must follow the order of t3_order, because text already
// refers to glyphs by those positions.
void DocState::write_type3(std::size_t font_index) {
    // The SVG glyphs were drawn before any font was written (write_fonts).
    const Font font = fonts[font_index].font;
    const std::vector<std::uint16_t> order = fonts[font_index].t3_order;
    const std::vector<std::uint32_t> ids = fonts[font_index].t3_ids;
    const FontData& fd = font.data();
    // Held as a float so that 1 / upem is not an integer division; 1000 units give 0.001.
    float upem = fd.units_per_em;
    // The call without an array returns the number of colours, and the second one fetches them.
    // Palette 0 is used throughout.
    unsigned palette_len = hb_ot_color_palette_get_colors(fd.face, 0, 0, nullptr, nullptr);
    std::vector<hb_color_t> palette(palette_len);
    if (palette_len) hb_ot_color_palette_get_colors(fd.face, 0, 0, &palette_len, palette.data());
    std::string matrix =
        "[" + detail::format_real(1 / upem) + " 0 0 " + detail::format_real(1 / upem) + " 0 0]";

    for (std::size_t chunk = 0; chunk < ids.size(); ++chunk) {
        // With 300 glyphs, the second font covers indices 256 to 299 and its LastChar is 43.
        std::size_t first = chunk * 256, last = std::min(order.size(), first + 256);
        // The leading 0 in diffs starts the names at code 0, and those that follow take
        // consecutive codes.
        std::string procs, diffs = "[0", widths, xobjects;
        std::map<std::uint16_t, std::u32string> unicode;
        // Starting from zero keeps the glyph origin inside the font's box.
        float l = 0, b = 0, r = 0, t = 0;
        for (std::size_t i = first; i < last; ++i) {
            std::uint16_t g = order[i];
            std::int32_t adv = font.advance(g);
            hb_glyph_extents_t ext{};
            bool has_ext = hb_font_get_glyph_extents(fd.font, g, &ext);
            if (has_ext) {
                l = std::min(l, float(ext.x_bearing));
                r = std::max(r, float(ext.x_bearing + ext.width));
                t = std::max(t, float(ext.y_bearing));
                // HarfBuzz measures height downwards from the top, so it is normally negative: a
                // bearing of 750 and a height of -950 put the bottom at -200.
                b = std::min(b, float(ext.y_bearing + ext.height));
            }
            // d0 sets the advance and lets the procedure choose colours; after d1, colour
            // operators would be ignored.
            std::string proc = std::to_string(adv) + " 0 d0\n";
            unsigned layers = hb_ot_color_glyph_get_layers(fd.face, g, 0, nullptr, nullptr);
            hb_blob_t* png = hb_ot_color_glyph_reference_png(fd.font, g);
            unsigned png_len = 0;
            const char* png_data = hb_blob_get_data(png, &png_len);
            std::uint32_t svg_form = 0;
            // SVG comes first, then colour layers, then a bitmap, and finally the plain outline. A
            // glyph with no form, or with form 0, moves on to the next source.
            if (fd.svg && settings.svg_glyphs) {
                const auto& forms = fonts[font_index].svg_forms;
                if (auto found = forms.find(g); found != forms.end()) svg_form = found->second;
            }
            if (svg_form) {
                // The document's y axis points down; glyph space points up.
                if (fd.bbox[2] > fd.bbox[0] && fd.bbox[3] > fd.bbox[1]) {
                    l = std::min(l, float(fd.bbox[0])), b = std::min(b, float(fd.bbox[1]));
                    r = std::max(r, float(fd.bbox[2])), t = std::max(t, float(fd.bbox[3]));
                }
                float x0 = fd.bbox[0], y1 = fd.bbox[3];
                if (!(fd.bbox[2] > fd.bbox[0] && fd.bbox[3] > fd.bbox[1]))
                    x0 = 0, y1 = float(fd.units_per_em);
                xobjects +=
                    " /Fm" + std::to_string(svg_form) + " " + std::to_string(svg_form) + " 0 R";
                // The matrix puts the form's top left corner at (x0, y1) and flips it. With y1 =
                // 800, a document point at y = -700 sits at 100 in the form and comes out at 800 -
                // 100 = 700.
                proc += "q 1 0 0 -1 " + detail::format_real(x0) + " " + detail::format_real(y1) +
                        " cm /Fm" + std::to_string(svg_form) + " Do Q\n";
            } else if (layers) {
                std::vector<hb_ot_color_layer_t> ls(layers);
                hb_ot_color_glyph_get_layers(fd.face, g, 0, &layers, ls.data());
                for (const auto& layer : ls) {
                    // Saving the state around a layer keeps its colour from reaching the next one.
                    proc += "q\n";
                    // Index 0xFFFF stands for the text colour. No rg is written then, nor for an
                    // index outside the palette, so the layer inherits the fill colour in force
                    // when the text is shown.
                    if (layer.color_index != 0xFFFF && layer.color_index < palette.size()) {
                        hb_color_t c = palette[layer.color_index];
                        proc += detail::format_real(hb_color_get_red(c) / 255.0) + " " +
                                detail::format_real(hb_color_get_green(c) / 255.0) + " " +
                                detail::format_real(hb_color_get_blue(c) / 255.0) + " rg\n";
                    }
                    proc += glyph_outline(fd, static_cast<std::uint16_t>(layer.glyph)) + "f\nQ\n";
                }
            } else if (png_len && has_ext) {
                std::uint32_t w = 0, h = 0;
                std::string rgb, alpha;
                if (decode_png(png_data, png_len, w, h, rgb, alpha)) {
                    // Both numbers are needed up front because the image dictionary refers to its
                    // mask.
                    std::uint32_t mask = alloc(), img = alloc();
                    std::string dims = "/Type /XObject /Subtype /Image /Width " +
                                       std::to_string(w) + " /Height " + std::to_string(h) +
                                       " /BitsPerComponent 8";
                    set_stream(mask, dims + " /ColorSpace /DeviceGray", alpha, true);
                    // Profiles that require device independent colour get the shared sRGB space
                    // instead of DeviceRGB.
                    std::string cs = profile.device_independent
                                         ? std::to_string(srgb_space()) + " 0 R"
                                         : "/DeviceRGB";
                    set_stream(
                        img,
                        dims + " /ColorSpace " + cs + " /SMask " + std::to_string(mask) + " 0 R",
                        rgb, true);
                    // The soft mask counts as transparency, which PDF/A-1 forbids, so it is
                    // reported.
                    if (profile.pdfa1)
                        validation.add({ValidationKind::Transparency, std::nullopt, {}, {}, 0, {}});
                    xobjects += " /Im" + std::to_string(img) + " " + std::to_string(img) + " 0 R";
                    // PDF paints an image into the unit square, so the matrix stretches it to the
                    // glyph's extents from the lower left corner. A width of 1000, height of -1000
                    // and top of 800 give a 1000 unit square whose base is at -200.
                    proc += "q " + std::to_string(ext.width) + " 0 0 " +
                            std::to_string(-ext.height) + " " + std::to_string(ext.x_bearing) +
                            " " + std::to_string(ext.y_bearing + ext.height) + " cm /Im" +
                            std::to_string(img) + " Do Q\n";
                }
            } else {
                // A glyph without colour data takes the fill colour of the text.
                proc += glyph_outline(fd, g) + "f\n";
            }
            // Released only now because png_data points into the blob. This runs whichever branch
            // was taken.
            hb_blob_destroy(png);
            std::uint32_t pid = alloc();
            set_stream(pid, "", proc, profile.compress);
            // The name must match the one in diffs, since a code leads to its procedure through
            // that name.
            procs += " /g" + std::to_string(g) + " " + std::to_string(pid) + " 0 R";
            diffs += " /g" + std::to_string(g);
            widths += std::to_string(adv) + " ";
            const auto& to_unicode = fonts[font_index].to_unicode;
            auto u = to_unicode.find(g);
            if (u != to_unicode.end())
                unicode.emplace(static_cast<std::uint16_t>(i - first), u->second);
        }
        syn.dict_size(last - first);
        std::string cmap =
            "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << "
            "/Registry (Adobe) "
            "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 "
            "def\n"
            "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
        if (!unicode.empty()) {
            cmap += std::to_string(unicode.size()) + " beginbfchar\n";
            for (const auto& [code, text] : unicode) {
                char buf[8];
                // Codes stay below 256, so two hex digits match the one-byte code space. Code 5
                // for the letter A gives <05> <0041>, and a ligature can map to several
                // characters.
                std::snprintf(buf, sizeof buf, "<%02X>", code);
                cmap += std::string(buf) + " <" + detail::hex(detail::utf16be(text)) + ">\n";
            }
            cmap += "endbfchar\n";
        }
        cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
        std::uint32_t tu = alloc();
        set_stream(tu, "", cmap, profile.compress);
        std::string font_dict =
            "<< /Type /Font /Subtype /Type3 /FontBBox [" + detail::format_real(l) + " " +
            detail::format_real(b) + " " + detail::format_real(r) + " " + detail::format_real(t) +
            "] /FontMatrix " + matrix + " /CharProcs <<" + procs +
            " >> /Encoding << /Type /Encoding " + "/Differences " + diffs +
            "] >> /FirstChar 0 /LastChar " + std::to_string(last - first - 1) + " /Widths [" +
            widths + "] /ToUnicode " + std::to_string(tu) + " 0 R /Resources << " +
            (xobjects.empty() ? "" : "/XObject <<" + xobjects + " >> ") + ">> >>";
        // Fills the object number that type3_code reserved, which completes references made
        // earlier.
        set_object(ids[chunk], font_dict);
    }
}

}  // namespace pdfw
