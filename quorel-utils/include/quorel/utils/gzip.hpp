#pragma once
// Inflating gzip data with a bound on what it may unpack to, so that a small
// compressed file cannot ask for gigabytes.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace quorel {

enum class GunzipError {
    broken,     // not gzip, damaged, or ending before the stream does
    too_large,  // would unpack to more than the limit
};

std::expected<std::string, GunzipError> gunzip(std::span<const uint8_t> data, std::size_t limit);

}  // namespace quorel
