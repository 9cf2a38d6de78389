#include "tarvel/quorel/font_set.hpp"

#include <atomic>

namespace tarvel {
namespace {

std::atomic<bool> created{false};

}  // namespace

const FontSet& process_fonts(const std::filesystem::path& resource_dir) {
    // Function-local static: one creator, the others wait; never torn down
    // (its faces may be in use by a compilation still running at exit).
    static const FontSet& fonts = [&]() -> const FontSet& {
        alignas(FontSet) static unsigned char storage[sizeof(FontSet)];
        const FontSet* set = ::new (storage) FontSet{resource_dir, 0};
        created.store(true, std::memory_order_release);
        return *set;
    }();
    return fonts;
}

bool process_fonts_created() { return created.load(std::memory_order_acquire); }

}  // namespace tarvel
