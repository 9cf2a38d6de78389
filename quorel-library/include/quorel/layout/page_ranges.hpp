#pragma once

// The pages an export was asked for: inclusive ranges of page numbers
// (counted from 1), each bound optional (open).

#include <cstdint>
#include <optional>
#include <span>

namespace quorel {

struct PageRange {
    std::optional<uint64_t> first;
    std::optional<uint64_t> last;
};

// Whether some range holds page `number`; an empty list holds none.
bool page_ranges_include(std::span<const PageRange> ranges, uint64_t number) noexcept;
// The same for a zero-based page index.
bool page_ranges_include_index(std::span<const PageRange> ranges, uint64_t index) noexcept;

}  // namespace quorel
