// Fuzz target for the SVG reader: the input is the file. It is prepared
// (sizes, fonts, linked images, text), handed to librsvg and drawn; the same
// text is drawn once more as a font's glyph document. Any bytes give a
// picture or an error, never a crash, a hang or exhausted memory.
#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "empty_host.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/visualize/image/svg.hpp"

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

struct Canvas {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16);
    cairo_t* cr = cairo_create(surface);
    ~Canvas() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fuzz::EmptyHost host;
    static const quorel::FileId base = fuzz::project_file("/images/drawing.svg");
    quorel::Bytes bytes = quorel::bytes_from_vector(std::vector<uint8_t>(data, data + size));
    auto image = quorel::parse_svg_tree(bytes, host, {}, base);
    if (image) {
        const quorel::DecodedSvg& decoded = **image;
        check(decoded.width() > 0 && decoded.height() > 0);
        Canvas canvas;
        (void)quorel::svg_render(decoded, canvas.cr, 16, 16);
    } else {
        check(!image.error().message.view().empty());
    }
    Canvas glyph;
    (void)quorel::svg_render_glyph(std::string_view(reinterpret_cast<const char*>(data), size), 1,
                                   [&](const quorel::SvgGlyphBox&) { return glyph.cr; });
    quorel::evict_memo_caches(0);
    return 0;
}
