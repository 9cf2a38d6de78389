#pragma once
// A byte-string value: a counted buffer with its content hash. The
// operations live in bytes_ops.hpp.
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/utils/cached_hash.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

class Hasher128;

// The bytes of a `Bytes` value with their content hash, computed once.
struct ByteBuffer {
    std::vector<uint8_t> bytes;
    // Static data the buffer stands for without a copy (the fonts compiled
    // into the program). When it is set, `bytes` stays empty.
    std::span<const uint8_t> borrowed;
    // A string the buffer views (text handed to a decoder as bytes): its
    // bytes are known to be UTF-8 and turn back into that very string. When
    // `is_text` is set, `bytes` stays empty.
    SharedString text;
    bool is_text = false;
    static constexpr uint64_t cached_hash_tag = 0x71726c2d62797465;

    bool is_borrowed() const noexcept { return borrowed.data() != nullptr; }
    // Whether `bytes` holds the data (and may be appended to).
    bool owns_bytes() const noexcept { return !is_borrowed() && !is_text; }
    std::span<const uint8_t> view() const noexcept {
        if (is_text) {
            std::string_view t = text.view();
            return {reinterpret_cast<const uint8_t*>(t.data()), t.size()};
        }
        return is_borrowed() ? borrowed : std::span<const uint8_t>(bytes.data(), bytes.size());
    }
};
// Feeds the length, then the bytes (defined with the value hashing).
void hash(Hasher128& hasher, const ByteBuffer& buffer);
struct ByteSource {
    CachedHash<ByteBuffer> buffer{std::in_place};
};
struct Bytes {
    Rc<ByteSource> source;
};

}  // namespace quorel
