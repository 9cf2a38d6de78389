#pragma once
// Builds a `FontSet`: the faces of the font files below some directories,
// then those of the system's font folders, then the built-in faces. The walk
// is depth-first with entries sorted by name, so the book's order (and with
// it every face id) is the same on every run over the same files.
#include <filesystem>
#include <span>
#include <vector>

#include "quorel/kit/font_set.hpp"

namespace quorel::kit {

// The system's font folders, in search order: /usr/share/fonts,
// /usr/local/share/fonts, $XDG_DATA_HOME/fonts (by default
// $HOME/.local/share/fonts) and $HOME/.fonts.
std::vector<std::filesystem::path> system_font_directories();

// Whether the scan takes a file by its name: `ttf`, `ttc`, `otf` or `otc`,
// written all in lower or all in upper case.
bool font_file_name_taken(const std::filesystem::path& name);

class FontScanner {
  public:
    FontScanner();

    bool search_system_fonts = true;
    bool add_builtin_faces = true;
    // Searched when `search_system_fonts` is on; `system_font_directories()`
    // unless the host names others.
    std::vector<std::filesystem::path> system_directories;

    FontBook book;
    std::vector<LazyFontSlot> slots;

    // Scans and hands over the set; the scanner is empty afterwards.
    // Directories that do not exist or cannot be read, files that are not
    // fonts and faces without a description are left out without a word.
    FontSet search(std::span<const std::filesystem::path> directories);
};

}  // namespace quorel::kit
