#pragma once
// The `--layout` listing: the file compiled into pages, each page's frame
// printed item by item.
#include <filesystem>
#include <string>

namespace quorel {
class StandardLibrary;
}  // namespace quorel

namespace quorel_cli {

// Prints each page and its items, then the warnings; 1 after an error.
int layout_file(const std::string& text, const std::filesystem::path& resources,
                const quorel::StandardLibrary& library);

}  // namespace quorel_cli
