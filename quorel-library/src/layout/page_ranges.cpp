#include "quorel/layout/page_ranges.hpp"

namespace quorel {

bool page_ranges_include(std::span<const PageRange> ranges, uint64_t number) noexcept {
    for (const PageRange& range : ranges)
        if ((!range.first || *range.first <= number) && (!range.last || *range.last >= number))
            return true;
    return false;
}

bool page_ranges_include_index(std::span<const PageRange> ranges, uint64_t index) noexcept {
    uint64_t number = 0;
    // No document has that many pages; the last number stands in.
    if (__builtin_add_overflow(index, 1, &number)) number = UINT64_MAX;
    return page_ranges_include(ranges, number);
}

}  // namespace quorel
