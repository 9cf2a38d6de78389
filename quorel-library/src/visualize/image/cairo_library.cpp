/*
 * Looks up the cairo functions at run time and hands them out as a table of pointers. Callers go
 * through cairo_calls, and kCairoMissing holds the text for the case where loading fails.
 */
#include "quorel/utils/loaded_library.hpp"
#include "quorel/visualize/image/cairo_calls.hpp"

namespace quorel {

// Adjacent literals are joined by the compiler, so QUOREL_CAIRO_LIBRARY must expand to a string
// literal.
const char* const kCairoMissing = "cairo could not be loaded (" QUOREL_CAIRO_LIBRARY ")";

const CairoCalls* cairo_calls() {
    // The static local makes the lookup run once, even with several threads calling. Its result is
    // then kept, so a later call does not try again.
    static const CairoCalls* const calls =
        loaded_calls<CairoCalls>(QUOREL_CAIRO_LIBRARY, [](void* library, CairoCalls& found) {
            // The chain stops at the first name not found and reports false, so one absent
            // function fails the whole lookup. A new member of CairoCalls needs its own line here.
            return find_loaded_call(library, "cairo_create", found.create) &&
                   find_loaded_call(library, "cairo_destroy", found.destroy) &&
                   find_loaded_call(library, "cairo_translate", found.translate) &&
                   find_loaded_call(library, "cairo_rotate", found.rotate) &&
                   find_loaded_call(library, "cairo_scale", found.scale) &&
                   find_loaded_call(library, "cairo_image_surface_create",
                                    found.image_surface_create) &&
                   find_loaded_call(library, "cairo_svg_surface_create_for_stream",
                                    found.svg_surface_create_for_stream) &&
                   find_loaded_call(library, "cairo_svg_surface_restrict_to_version",
                                    found.svg_surface_restrict_to_version) &&
                   find_loaded_call(library, "cairo_pdf_surface_create_for_stream",
                                    found.pdf_surface_create_for_stream) &&
                   find_loaded_call(library, "cairo_pdf_surface_restrict_to_version",
                                    found.pdf_surface_restrict_to_version) &&
                   find_loaded_call(library, "cairo_surface_finish", found.surface_finish) &&
                   find_loaded_call(library, "cairo_surface_status", found.surface_status) &&
                   find_loaded_call(library, "cairo_surface_destroy", found.surface_destroy) &&
                   find_loaded_call(library, "cairo_status_to_string", found.status_to_string);
        });
    return calls;
}

}  // namespace quorel
