#pragma once
// The content handle: three words that point at one shared element
// allocation (a header followed by the element's fields) and at the static
// record of its kind. Light on purpose: `Value` holds it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "quorel/syntax/span.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

using syntax::NodeSpan;
struct ElementRecord;
struct Label;

// Bits 0..63 inline; further bits in overflow words that grow with zeros on
// demand. The empty overflow list is the shared vector sentinel: new
// instances allocate nothing for it.
struct LifecycleFlags {
    uint64_t inline_word = 0;
    SharedVector<uint64_t> overflow;

    bool contains(std::size_t bit) const noexcept {
        if (bit < 64) return (inline_word >> bit) & 1;
        std::size_t word = (bit - 64) / 64;
        return word < overflow.size() && ((overflow[word] >> ((bit - 64) % 64)) & 1);
    }
    void insert(std::size_t bit);
};

// First in every element allocation. A copy of the header is a fresh
// allocation's header: the count starts again at 1.
//
// An allocation that lives as long as the process (the shared empty sequence
// and the other shared instances) counts no references at all: its count
// stays at `kUncounted`, so that threads copying it only read its header
// instead of all writing to the same word.
struct PackedElementHeader {
    static constexpr int64_t kUncounted = std::numeric_limits<int64_t>::min();

    uint64_t location_present = 0;
    Hash128 location;  // meaningful when location_present is 1
    LifecycleFlags lifecycle;
    uint64_t label = 0;                                    // the label's interned id; 0 = none
    alignas(16) mutable unsigned __int128 field_hash = 0;  // 0 = not computed
    std::atomic<int64_t> count{1};

    PackedElementHeader() = default;
    PackedElementHeader(const PackedElementHeader& other);
    PackedElementHeader& operator=(const PackedElementHeader&) = delete;
};

class Content {
  public:
    // A new reference to the shared empty sequence.
    Content();
    // Takes over one reference to `header`.
    Content(PackedElementHeader* header, const ElementRecord* record, NodeSpan span) noexcept
        : header_(header), record_(record), span_(span) {}
    Content(const Content& other)
        : header_(other.header_), record_(other.record_), span_(other.span_) {
        retain();
    }
    // The source is left without an allocation; it may only be assigned or destroyed.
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

    const PackedElementHeader* header() const noexcept { return header_; }
    const ElementRecord* record() const noexcept { return record_; }
    const ElementRecord& element() const noexcept { return *record_; }
    NodeSpan span() const noexcept { return span_; }
    // The span belongs to the value, never to the shared allocation.
    void set_span(NodeSpan span) noexcept { span_ = span; }
    Content spanned(NodeSpan span) && noexcept {
        span_ = span;
        return std::move(*this);
    }

    // Whether this is the shared empty sequence.
    bool is_empty() const noexcept;
    bool is_unique() const noexcept { return header_->count.load(std::memory_order_acquire) == 1; }
    // Copies a shared allocation first (the copy keeps header and fields,
    // count 1), then gives write access to the header.
    PackedElementHeader& make_unique();
    // Makes this allocation one that is never freed and counts no
    // references (see PackedElementHeader): for instances kept for the
    // whole process, made before any other thread can see them. Needs the
    // only reference.
    Content&& uncounted() &&;

  private:
    void retain();
    void release() noexcept {
        if (!header_) return;
        if (header_->count.load(std::memory_order_relaxed) == PackedElementHeader::kUncounted)
            return;
#if defined(__SANITIZE_THREAD__)
        // The sanitizer does not model fences; an acq_rel decrement is equivalent.
        if (header_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) drop_last();
#else
        if (header_->count.fetch_sub(1, std::memory_order_release) == 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            drop_last();
        }
#endif
    }
    void drop_last() noexcept;

    PackedElementHeader* header_ = nullptr;
    const ElementRecord* record_ = nullptr;
    NodeSpan span_;
};

static_assert(sizeof(Content) == 24, "content is three words");

}  // namespace quorel
