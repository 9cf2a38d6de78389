#include "tarvel/quorel/font_set.hpp"

#include "quorel/kit/font_scanner.hpp"
#include "quorel/utils/no_destructor.hpp"

#include <atomic>
#include <vector>

namespace tarvel {
namespace {

std::atomic<bool> created{false};

FontSet scan_fonts(const std::filesystem::path& resource_dir) {
    quorel::kit::FontScanner scanner;
    scanner.search_system_fonts = true;
    const std::vector<std::filesystem::path> directories{resource_dir};
    return scanner.search(directories);
}

}  // namespace

const FontSet& process_fonts(const std::filesystem::path& resource_dir) {
    // Function-local static: one creator, the others wait; never torn down
    // (its faces may be in use by a compilation still running at exit).
    static const quorel::NoDestructor<FontSet> fonts(scan_fonts(resource_dir));
    created.store(true, std::memory_order_release);
    return fonts.get();
}

bool process_fonts_created() {
    return created.load(std::memory_order_acquire);
}

}  // namespace tarvel
