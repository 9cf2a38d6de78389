/*
 * Resolves poppler's and GObject's functions by name from a library loaded at run time and gathers
 * them in one table of pointers, so that a caller needs a single null test before using them.
 */
#include "pdf_library.hpp"

#include "quorel/utils/loaded_library.hpp"

namespace quorel {

const PopplerCalls* poppler_calls() {
    // The static is initialised by the first call while concurrent callers wait; a null result
    // stays too, so a failed load is not tried again.
    static const PopplerCalls* const calls =
        loaded_calls<PopplerCalls>(QUOREL_POPPLER_LIBRARY, [](void* library, PopplerCalls& found) {
            return find_loaded_call(library, "poppler_document_new_from_bytes",
                                    found.document_new_from_bytes) &&
                   find_loaded_call(library, "poppler_document_get_n_pages",
                                    found.document_get_n_pages) &&
                   find_loaded_call(library, "poppler_document_get_page",
                                    found.document_get_page) &&
                   find_loaded_call(library, "poppler_page_get_size", found.page_get_size) &&
                   find_loaded_call(library, "poppler_page_render_for_printing",
                                    found.page_render_for_printing) &&
                   find_loaded_call(library, "g_object_unref", found.object_unref);
        });
    return calls;
}

}  // namespace quorel
