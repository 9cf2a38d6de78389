#pragma once
// Payloads whose real definitions belong to the collections, numbers,
// content, geometry and colour code. Each is a small stand-in with the real
// payload's size and sharing class, so that replacing it changes neither the
// order nor the size of `Value`.
#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "quorel/foundations/decimal.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/utils/interned_name.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/scalar.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

using syntax::NodeSpan;
class Value;

// Inline scalars.
struct Length {
    Scalar abs;
    Scalar em;
};  // abs in 1/127 pt
struct Angle {
    Scalar radians;
};
struct Ratio {
    Scalar value;
};  // 1.0 = 100%
struct Relative {
    Ratio rel;
    Length abs;
};
struct Fraction {
    Scalar value;
};
struct Color {
    uint32_t space = 0;
    std::array<float, 4> components{};
};
struct Label {
    InternedName name;
};
struct Datetime {
    uint64_t words[2] = {0, 0};
};
struct Duration {
    int64_t seconds = 0;
    int64_t nanoseconds = 0;
};

// Counted allocations. The bodies are empty stand-ins.
struct LinearGradient {};
struct RadialGradient {};
struct ConicGradient {};
// The alternative index is the kind word: 0 linear, 1 radial, 2 conic.
struct Gradient {
    std::variant<Rc<LinearGradient>, Rc<RadialGradient>, Rc<ConicGradient>> record;
};
struct TilingBody {};
struct Tiling {
    Rc<TilingBody> body;
};
struct ByteSource {};
struct Bytes {
    Rc<ByteSource> source;
};
struct DictionaryMap {};
struct Dictionary {
    Rc<DictionaryMap> map;
};

// The alternative index is the kind word: one static text, a static variant
// list of the symbol tables, or a shared record with chosen modifiers.
struct StaticSymbolText {
    const char* text = nullptr;
    std::size_t len = 0;
};
struct StaticSymbolList {
    const void* variants = nullptr;
    std::size_t count = 0;
};
struct SymbolBody {};
struct Symbol {
    std::variant<StaticSymbolText, StaticSymbolList, Rc<SymbolBody>> repr;
};

// Shared vectors.
struct Version {
    SharedVector<uint32_t> components;
};
struct StyleEntry {
    uint64_t placeholder = 0;
};
struct Styles {
    SharedVector<StyleEntry> entries;
};
struct Array {
    SharedVector<Value> storage;

    // Factories rather than constructors, so that overload resolution never
    // needs `SharedVector<Value>` before `Value` is complete.
    static Array from_items(SharedVector<Value> items);
    const SharedVector<Value>& items() const { return storage; }
    SharedVector<Value>& items_mut() { return storage; }
};

// Content: the element allocation starts with a header that holds the count;
// the record's drop entry destroys the element when the last reference goes.
struct PackedElementHeader {
    std::atomic<int64_t> count{1};
};
struct ElementRecord {
    std::string_view name;
    void (*drop)(PackedElementHeader*) noexcept = nullptr;
};

class Content {
  public:
    // The shared empty content.
    Content() = default;
    // Takes over one reference to `header`.
    Content(PackedElementHeader* header, const ElementRecord* record, NodeSpan span)
        : header_(header), record_(record), span_(span) {}
    Content(const Content& other)
        : header_(other.header_), record_(other.record_), span_(other.span_) {
        retain();
    }
    Content(Content&& other) noexcept
        : header_(std::exchange(other.header_, nullptr)),
          record_(other.record_),
          span_(other.span_) {}
    Content& operator=(Content other) noexcept {
        std::swap(header_, other.header_);
        std::swap(record_, other.record_);
        std::swap(span_, other.span_);
        return *this;
    }
    ~Content() { release(); }

    bool is_empty() const { return header_ == nullptr; }
    const PackedElementHeader* header() const { return header_; }
    const ElementRecord* record() const { return record_; }
    NodeSpan span() const { return span_; }

  private:
    void retain();
    void release() noexcept {
        if (header_ && header_->count.fetch_sub(1, std::memory_order_release) == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            record_->drop(header_);
        }
    }
    PackedElementHeader* header_ = nullptr;
    const ElementRecord* record_ = nullptr;
    NodeSpan span_;
};

}  // namespace quorel
