/*
 * Looks up librsvg's functions at run time and hands them out as one table. The first call to
 * rsvg_calls fills it, and later calls return the same pointer, or the same null if the load
 * failed.
 */
#include "svg_library.hpp"

#include "quorel/utils/loaded_library.hpp"

namespace quorel {

const RsvgCalls* rsvg_calls() {
    static const RsvgCalls* const calls =
        loaded_calls<RsvgCalls>(QUOREL_RSVG_LIBRARY, [](void* library, RsvgCalls& found) {
            // Evaluation ends at the first name not found, and the table is then refused as a
            // whole. A caller holding a table can use each pointer in it without a test of its
            // own.
            return find_loaded_call(library, "rsvg_handle_new_from_data", found.new_from_data) &&
                   find_loaded_call(library, "rsvg_handle_get_intrinsic_size_in_pixels",
                                    found.intrinsic_size_in_pixels) &&
                   find_loaded_call(library, "rsvg_handle_get_intrinsic_dimensions",
                                    found.intrinsic_dimensions) &&
                   find_loaded_call(library, "rsvg_handle_get_geometry_for_element",
                                    found.geometry_for_element) &&
                   find_loaded_call(library, "rsvg_handle_get_geometry_for_layer",
                                    found.geometry_for_layer) &&
                   find_loaded_call(library, "rsvg_handle_render_document",
                                    found.render_document) &&
                   find_loaded_call(library, "rsvg_handle_render_layer", found.render_layer) &&
                   find_loaded_call(library, "g_object_unref", found.object_unref);
        });
    return calls;
}

}  // namespace quorel
