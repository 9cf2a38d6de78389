#pragma once
// The process-wide font set, built once by the first compilation that needs
// it, with that request's resource directory, and never torn down.
//
// Font search has not landed yet: the set records its directory and holds no
// faces. Book and slots join here when it does.

#include <cstddef>
#include <filesystem>

namespace tarvel {

struct FontSet {
    std::filesystem::path directory;
    std::size_t face_count = 0;
};

// Creates the set on first use (other callers wait for it), then answers the
// same set to everyone, whatever directory they pass.
const FontSet& process_fonts(const std::filesystem::path& resource_dir);

// Whether the set has been created in this process.
bool process_fonts_created();

}  // namespace tarvel
