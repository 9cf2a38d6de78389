#pragma once
// Payloads whose real definitions belong to the collections, bytes,
// label, gradient and tiling code. Each is a small stand-in with the real
// payload's size and sharing class, so that replacing it changes neither the
// order nor the size of `Value`.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <span>
#include <variant>
#include <vector>

#include "quorel/foundations/content.hpp"
#include "quorel/foundations/decimal.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/foundations/version.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/utils/cached_hash.hpp"
#include "quorel/utils/interned_name.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/scalar.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

using syntax::NodeSpan;
class Value;

// Inline.
struct Label {
    InternedName name;
};

// Counted allocations. The gradient records (visualize/gradient.hpp) and the
// tiling record (visualize/tiling.hpp) are only declared here; the handles
// copy and release them out of line, so that a tiling can hold a frame.
struct LinearGradient;
struct RadialGradient;
struct ConicGradient;
// The alternative index is the kind word: 0 linear, 1 radial, 2 conic.
struct Gradient {
    using Record = std::variant<Rc<LinearGradient>, Rc<RadialGradient>, Rc<ConicGradient>>;
    Record record;

    explicit Gradient(Rc<LinearGradient> linear);
    explicit Gradient(Rc<RadialGradient> radial);
    explicit Gradient(Rc<ConicGradient> conic);
    Gradient(const Gradient& other);
    Gradient(Gradient&& other) noexcept;
    Gradient& operator=(const Gradient& other);
    Gradient& operator=(Gradient&& other) noexcept;
    ~Gradient();
};
struct TilingRecord;
struct Tiling {
    Rc<TilingRecord> record;

    explicit Tiling(Rc<TilingRecord> record);
    Tiling(const Tiling& other);
    Tiling(Tiling&& other) noexcept;
    Tiling& operator=(const Tiling& other);
    Tiling& operator=(Tiling&& other) noexcept;
    ~Tiling();
};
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
// String keys to values in the order the keys first arrived, with a hash
// index from key to position. The operations live in dict.hpp; an empty
// handle is the empty dictionary.
struct DictionaryMap {
    SharedVector<SharedString> keys;
    SharedVector<Value> values;  // parallel to `keys`
    std::unordered_map<std::string, uint64_t> index;
};
struct Dictionary {
    Rc<DictionaryMap> map;
};

// Shared vectors.
struct Array {
    SharedVector<Value> storage;

    // Factories rather than constructors, so that overload resolution never
    // needs `SharedVector<Value>` before `Value` is complete.
    static Array from_items(SharedVector<Value> items);
    const SharedVector<Value>& items() const { return storage; }
    SharedVector<Value>& items_mut() { return storage; }
};

}  // namespace quorel
