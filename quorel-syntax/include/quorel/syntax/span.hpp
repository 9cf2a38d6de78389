#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>

#include "quorel/syntax/file_id.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel::syntax {

// A place in source text in one word: the file id in bits 48-63 and either a
// node number (2 .. 2^47-1) or a raw byte range (2^47 and above, start in
// bits 23-46, end in bits 0-22). The value 1 is the detached span; 0 is never
// a span, so an optional span can use 0 for "none".
struct NodeSpan {
    std::uint64_t bits = 1;

    static constexpr std::uint64_t kNumberMask = (std::uint64_t{1} << 48) - 1;
    static constexpr std::uint64_t kRangeBase = std::uint64_t{1} << 47;
    static constexpr std::uint64_t kRangeLimit = (std::uint64_t{1} << 23) - 1;
    // The number a root leaf receives: the middle of [2, 2^47).
    static constexpr std::uint64_t kRootLeafNumber = 0x400000000001;

    static constexpr NodeSpan detached() { return NodeSpan{1}; }

    static constexpr std::optional<NodeSpan> from_number(FileId id, std::uint64_t number) {
        if (number < 2 || number >= kRangeBase) return std::nullopt;
        return NodeSpan{(std::uint64_t{id.value} << 48) | number};
    }

    static constexpr NodeSpan from_range(FileId id, std::size_t start, std::size_t end) {
        std::uint64_t s = start < kRangeLimit ? start : kRangeLimit;
        std::uint64_t e = end < kRangeLimit ? end : kRangeLimit;
        return NodeSpan{(std::uint64_t{id.value} << 48) | kRangeBase | (s << 23) | e};
    }

    constexpr std::optional<FileId> file_id() const {
        auto id = static_cast<std::uint16_t>(bits >> 48);
        if (id == 0) return std::nullopt;
        return FileId{id};
    }

    constexpr bool is_detached() const { return (bits >> 48) == 0; }

    constexpr std::uint64_t number() const { return bits & kNumberMask; }

    constexpr std::optional<std::pair<std::size_t, std::size_t>> raw_range() const {
        std::uint64_t n = number();
        if (n < kRangeBase) return std::nullopt;
        n -= kRangeBase;
        return std::pair<std::size_t, std::size_t>(n >> 23, n & kRangeLimit);
    }

    // The file named by a path written in this span's source, taken relative to
    // the directory of that file and in the same package.
    std::expected<FileId, SharedString> resolve_path(std::string_view path) const;

    friend constexpr bool operator==(NodeSpan, NodeSpan) = default;
};

static_assert(sizeof(NodeSpan) == 8);

}  // namespace quorel::syntax
