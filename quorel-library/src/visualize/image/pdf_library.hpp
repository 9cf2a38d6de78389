#pragma once
// Poppler's calls, found when the first PDF page is drawn (quorel/utils/loaded_library.hpp).
#include <poppler.h>

namespace quorel {

struct PopplerCalls {
    decltype(&poppler_document_new_from_bytes) document_new_from_bytes;
    decltype(&poppler_document_get_n_pages) document_get_n_pages;
    decltype(&poppler_document_get_page) document_get_page;
    decltype(&poppler_page_get_size) page_get_size;
    decltype(&poppler_page_render_for_printing) page_render_for_printing;
    // GObject's, found through poppler-glib, which links it.
    decltype(&g_object_unref) object_unref;
};

// Found once; null when poppler cannot be loaded or lacks one of them.
const PopplerCalls* poppler_calls();

// What a PDF page that cannot be drawn for want of poppler says.
inline constexpr const char* kPopplerMissing =
    "poppler could not be loaded (" QUOREL_POPPLER_LIBRARY ")";

}  // namespace quorel
