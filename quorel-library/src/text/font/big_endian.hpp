#pragma once
// Bounds-checked big-endian reads of font table bytes: a number whose bytes
// do not lie wholly inside the span reads as 0 (or as none).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quorel::font_bytes {

inline bool fits(std::span<const uint8_t> bytes, std::size_t at, std::size_t size) {
    return at <= bytes.size() && size <= bytes.size() - at;
}

inline std::optional<uint16_t> u16(std::span<const uint8_t> bytes, std::size_t at) {
    if (!fits(bytes, at, 2)) return std::nullopt;
    return uint16_t(uint16_t(bytes[at]) << 8 | bytes[at + 1]);
}
inline std::optional<uint32_t> u24(std::span<const uint8_t> bytes, std::size_t at) {
    if (!fits(bytes, at, 3)) return std::nullopt;
    return uint32_t(bytes[at]) << 16 | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]);
}
inline std::optional<uint32_t> u32(std::span<const uint8_t> bytes, std::size_t at) {
    if (!fits(bytes, at, 4)) return std::nullopt;
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
}

inline uint16_t u16_or_zero(std::span<const uint8_t> bytes, std::size_t at) {
    return u16(bytes, at).value_or(0);
}
inline int16_t i16_or_zero(std::span<const uint8_t> bytes, std::size_t at) {
    return int16_t(u16(bytes, at).value_or(0));
}

}  // namespace quorel::font_bytes
