#pragma once
// librsvg's calls, found when the first SVG is decoded (quorel/utils/loaded_library.hpp).
#include <librsvg/rsvg.h>

namespace quorel {

struct RsvgCalls {
    decltype(&rsvg_handle_new_from_data) new_from_data;
    decltype(&rsvg_handle_get_intrinsic_size_in_pixels) intrinsic_size_in_pixels;
    decltype(&rsvg_handle_get_intrinsic_dimensions) intrinsic_dimensions;
    decltype(&rsvg_handle_get_geometry_for_element) geometry_for_element;
    decltype(&rsvg_handle_get_geometry_for_layer) geometry_for_layer;
    decltype(&rsvg_handle_render_document) render_document;
    decltype(&rsvg_handle_render_layer) render_layer;
    // GObject's, found through librsvg, which links it: handles are its objects.
    decltype(&g_object_unref) object_unref;
};

// Found once; null when librsvg cannot be loaded or lacks one of them.
const RsvgCalls* rsvg_calls();

// What an SVG that cannot be drawn for want of librsvg says.
inline constexpr const char* kRsvgMissing = "librsvg could not be loaded (" QUOREL_RSVG_LIBRARY ")";

}  // namespace quorel
