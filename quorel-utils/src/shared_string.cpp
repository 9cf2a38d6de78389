/*
 * Keeps short text inside the handle itself, with its length in byte 15, and longer text in a
 * counted heap block that handles share. An append writes in place when the result fits inline, or
 * when the handle is its block's sole owner and the block has room. Otherwise it copies the text
 * into a new block and lets go of the old one.
 */
#include "quorel/utils/shared_string.hpp"

#include <new>
#include <stdexcept>

#include "quorel/utils/ref_count.hpp"

namespace quorel {

// The shared form: count and capacity, then the bytes. The length lives in the
// handle, so handles sharing a block always agree on it (only a unique handle
// appends in place).
struct SharedString::Block {
    RefCount count;
    uint64_t capacity;
    char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
};

SharedString::Block* SharedString::allocate_block(size_t capacity) {
    // The length must fit in 56 bits, since set_heap puts the tag in the top byte; the bound also
    // keeps the sum below from wrapping.
    if (capacity > (uint64_t(1) << 56) - 1 - sizeof(SharedString::Block))
        throw std::length_error("string too long");
    void* raw = ::operator new(sizeof(SharedString::Block) + capacity);
    auto* block = new (raw) SharedString::Block{};
    block->capacity = capacity;
    return block;
}

void SharedString::free_block(Block* block) noexcept {
    block->~Block();
    ::operator delete(block);
}

SharedString::SharedString(std::string_view text) {
    std::memset(bytes_, 0, sizeof bytes_);
    if (text.size() <= kInlineCapacity) {
        if (!text.empty()) std::memcpy(bytes_, text.data(), text.size());
        bytes_[15] = static_cast<unsigned char>(text.size());
        return;
    }
    Block* b = allocate_block(text.size());
    std::memcpy(b->bytes(), text.data(), text.size());
    set_heap(b, text.size());
}

const char* SharedString::heap_data() const noexcept {
    return block()->bytes();
}

void SharedString::set_heap(Block* b, size_t len) noexcept {
    std::memcpy(bytes_, &b, sizeof b);
    // The tag's byte is byte 15 of the handle on a little-endian machine, where an inline string
    // keeps its length.
    uint64_t len_tag = uint64_t(len) | (uint64_t(kHeapTag) << 56);
    std::memcpy(bytes_ + 8, &len_tag, 8);
}

void SharedString::retain() const noexcept {
    block()->count.increment();
}

void SharedString::release() noexcept {
    Block* b = block();
    if (b->count.decrement()) free_block(b);
}

uint64_t SharedString::use_count() const noexcept {
    return is_inline() ? 0 : block()->count.load();
}

SharedString& SharedString::append(std::string_view more) {
    if (more.empty()) return *this;
    size_t len = size();
    size_t total;
    if (__builtin_add_overflow(len, more.size(), &total))
        throw std::length_error("string too long");
    if (total <= kInlineCapacity) {
        // `more` may point into this very string: memmove.
        std::memmove(bytes_ + len, more.data(), more.size());
        bytes_[15] = static_cast<unsigned char>(total);
        return *this;
    }
    if (!is_inline() && block()->count.is_unique() && block()->capacity >= total) {
        std::memmove(block()->bytes() + len, more.data(), more.size());
        set_heap(block(), total);
        return *this;
    }
    // A heap string at least doubles: 20 bytes plus 5 get room for 40, so repeated appends seldom
    // copy. A string leaving the inline form gets exactly its total.
    size_t capacity = total;
    if (!is_inline()) {
        size_t doubled = 0;
        if (!__builtin_mul_overflow(len, size_t(2), &doubled) && doubled > capacity)
            capacity = doubled;
    }
    Block* b = allocate_block(capacity);
    std::memcpy(b->bytes(), data(), len);
    // `more` may point into the old text, so both copies come before release and set_heap. The
    // release reads the old block's pointer from the handle, so it must run before set_heap
    // overwrites it.
    std::memcpy(b->bytes() + len, more.data(), more.size());
    if (!is_inline()) release();
    set_heap(b, total);
    return *this;
}

}  // namespace quorel
