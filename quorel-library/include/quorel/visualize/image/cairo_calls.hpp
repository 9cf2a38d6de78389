#pragma once
// cairo's calls, found when a compile first draws an SVG image or a PDF page,
// or turns a drawing into a PDF of its own (quorel/utils/loaded_library.hpp):
// a document that does neither spares cairo and the libraries it pulls in.
// Only the sources that draw include this header, with cairo's.
#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>

namespace quorel {

struct CairoCalls {
    decltype(&cairo_create) create;
    decltype(&cairo_destroy) destroy;
    decltype(&cairo_translate) translate;
    decltype(&cairo_rotate) rotate;
    decltype(&cairo_scale) scale;
    decltype(&cairo_image_surface_create) image_surface_create;
    decltype(&cairo_svg_surface_create_for_stream) svg_surface_create_for_stream;
    decltype(&cairo_svg_surface_restrict_to_version) svg_surface_restrict_to_version;
    decltype(&cairo_pdf_surface_create_for_stream) pdf_surface_create_for_stream;
    decltype(&cairo_pdf_surface_restrict_to_version) pdf_surface_restrict_to_version;
    decltype(&cairo_surface_finish) surface_finish;
    decltype(&cairo_surface_status) surface_status;
    decltype(&cairo_surface_destroy) surface_destroy;
    decltype(&cairo_status_to_string) status_to_string;
};

// Found once; null when cairo cannot be loaded or lacks one of them.
const CairoCalls* cairo_calls();

// What a drawing that cannot be made for want of cairo says.
extern const char* const kCairoMissing;

}  // namespace quorel
