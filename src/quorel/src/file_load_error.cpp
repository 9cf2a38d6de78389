/*
 * Words a file load failure by its kind; the kind other leaves the switch and adds the detail in
 * parentheses only when there is one.
 */
#include "tarvel/quorel/file_load_error.hpp"

namespace tarvel {

std::string FileLoadError::message() const {
    switch (kind) {
        case Kind::not_found: return "file not found (searched at " + detail + ")";
        case Kind::access_denied: return "failed to load file (access denied)";
        case Kind::invalid_utf8: return "file is not valid utf-8";
        case Kind::package: return detail;
        case Kind::other: break;
    }
    return detail.empty() ? std::string("failed to load file") : "failed to load file (" + detail + ")";
}

}  // namespace tarvel
