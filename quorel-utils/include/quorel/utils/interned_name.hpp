#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorel {

namespace pico_detail {
inline constexpr std::string_view kExceptions[] = {
#include "quorel/utils/interned_name_exceptions.inc"
};
inline constexpr size_t kExceptionCount = std::size(kExceptions);
static_assert(kExceptionCount == 61);

inline constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyz-1234";
inline constexpr uint64_t kPackedBit = uint64_t(1) << 63;
inline constexpr size_t kMaxPacked = 12;
inline constexpr uint64_t kFirstRuntime = kExceptionCount + 1;  // 62

constexpr unsigned code_of(char c) noexcept {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a') + 1;
    if (c == '-') return 27;
    if (c >= '1' && c <= '4') return static_cast<unsigned>(c - '1') + 28;
    return 0;
}

// The packed value, or 0 when the text cannot be packed.
constexpr uint64_t try_pack(std::string_view text) noexcept {
    if (text.size() > kMaxPacked) return 0;
    uint64_t value = kPackedBit;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned code = code_of(text[i]);
        if (code == 0) return 0;
        value |= uint64_t(code) << (5 * i);
    }
    return value;
}

// One plus the position in the exception list, or 0.
constexpr uint64_t find_exception(std::string_view text) noexcept {
    size_t lo = 0, hi = kExceptionCount;
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        auto c = kExceptions[mid] <=> text;
        if (c == 0) return mid + 1;
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return 0;
}

// Not constexpr on purpose: reaching it while evaluating a constant makes the
// build fail at the offending name.
[[noreturn]] void intern_constant_failed(std::string_view text);
}  // namespace pico_detail

// The text of an InternedName: inline bytes for a packed name, else a view of
// a text that lives as long as the process. Keep it in a variable while using
// its view: for a packed name the bytes are inside this object.
class ResolvedName {
  public:
    constexpr ResolvedName() noexcept = default;
    constexpr explicit ResolvedName(std::string_view stored) noexcept
        : external_(stored.data()), length_(static_cast<uint32_t>(stored.size())) {}

    constexpr std::string_view view() const noexcept {
        return external_ ? std::string_view(external_, length_)
                         : std::string_view(inline_.data(), length_);
    }
    constexpr operator std::string_view() const noexcept { return view(); }  // NOLINT
    std::string str() const { return std::string(view()); }

    friend constexpr bool operator==(const ResolvedName& a, const ResolvedName& b) noexcept {
        return a.view() == b.view();
    }
    friend constexpr bool operator==(const ResolvedName& a, std::string_view b) noexcept {
        return a.view() == b;
    }

  private:
    friend class InternedName;
    const char* external_ = nullptr;
    uint32_t length_ = 0;
    std::array<char, pico_detail::kMaxPacked> inline_{};
};

// A 64-bit handle for a short name (labels, tag and attribute names, style
// keys). Every text has exactly one value, so names compare as integers.
//  - packed (top bit set): up to 12 chars of "a-z", "-", "1-4", 5 bits each;
//  - 1..61: a fixed list of long names the program uses;
//  - 62 and up: a process-wide runtime table (never shrinks).
class InternedName {
  public:
    constexpr InternedName() noexcept = default;  // the empty text

    // Never fails; only names outside the first two forms take a lock.
    static InternedName intern(std::string_view text);

    // For names written into the program: must pack or be in the exception
    // list. Usable in constant expressions, where a bad name fails the build;
    // at run time it throws InternalError.
    static constexpr InternedName intern_constant(std::string_view text) {
        if (uint64_t packed = pico_detail::try_pack(text)) return InternedName(packed);
        if (uint64_t exception = pico_detail::find_exception(text)) return InternedName(exception);
        pico_detail::intern_constant_failed(text);
    }

    constexpr ResolvedName resolve() const {
        if (value_ & pico_detail::kPackedBit) {
            ResolvedName out;
            uint64_t bits = value_;
            size_t n = 0;
            for (; n < pico_detail::kMaxPacked; ++n) {
                unsigned code = static_cast<unsigned>(bits >> (5 * n)) & 31;
                if (code == 0) break;
                out.inline_[n] = pico_detail::kAlphabet[code - 1];
            }
            out.length_ = static_cast<uint32_t>(n);
            return out;
        }
        if (value_ == 0) return ResolvedName();
        if (value_ < pico_detail::kFirstRuntime)
            return ResolvedName(pico_detail::kExceptions[value_ - 1]);
        return resolve_runtime(value_);
    }

    // The text in double quotes, with escapes.
    std::string debug() const;

    constexpr uint64_t value() const noexcept { return value_; }
    static constexpr InternedName from_value(uint64_t value) noexcept {
        return InternedName(value);
    }

    friend constexpr bool operator==(InternedName, InternedName) = default;
    friend constexpr auto operator<=>(InternedName, InternedName) = default;

  private:
    constexpr explicit InternedName(uint64_t value) noexcept : value_(value) {}
    static ResolvedName resolve_runtime(uint64_t value);

    // 0 is never produced by interning; it reads as the empty text.
    uint64_t value_ = pico_detail::kPackedBit;
};

}  // namespace quorel

template <>
struct std::hash<quorel::InternedName> {
    size_t operator()(quorel::InternedName n) const noexcept {
        return std::hash<uint64_t>()(n.value());
    }
};
