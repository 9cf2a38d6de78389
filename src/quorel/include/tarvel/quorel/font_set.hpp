#pragma once
// The process-wide font set, built once by the first compilation that needs
// it, with that request's resource directory, and never torn down: the faces
// below the resource directory, then the system's, then the built-in ones.

#include "quorel/kit/font_set.hpp"

#include <filesystem>

namespace tarvel {

using FontSet = quorel::kit::FontSet;

// Scans on first use (other callers wait for it), then answers the same set
// to everyone, whatever directory they pass. A missing or unreadable
// directory contributes no faces.
const FontSet& process_fonts(const std::filesystem::path& resource_dir);

// Whether the set has been created in this process.
bool process_fonts_created();

}  // namespace tarvel
