#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace quorel {

// An immutable-by-default UTF-8 (or any byte) string of 16 bytes. Up to 15
// bytes live inline and copy without touching any count; longer texts share
// one counted block and are copied on write.
class SharedString {
  public:
    static constexpr size_t kInlineCapacity = 15;

    SharedString() noexcept { std::memset(bytes_, 0, sizeof bytes_); }
    SharedString(std::string_view text);  // NOLINT: implicit by design
    SharedString(const char* text) : SharedString(std::string_view(text)) {}         // NOLINT
    SharedString(const std::string& text) : SharedString(std::string_view(text)) {}  // NOLINT

    SharedString(const SharedString& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        if (!is_inline()) retain();
    }
    SharedString(SharedString&& other) noexcept {
        std::memcpy(bytes_, other.bytes_, sizeof bytes_);
        std::memset(other.bytes_, 0, sizeof bytes_);
    }
    SharedString& operator=(const SharedString& other) noexcept {
        SharedString(other).swap(*this);
        return *this;
    }
    SharedString& operator=(SharedString&& other) noexcept {
        SharedString(std::move(other)).swap(*this);
        return *this;
    }
    ~SharedString() {
        if (!is_inline()) release();
    }

    void swap(SharedString& other) noexcept {
        unsigned char tmp[16];
        std::memcpy(tmp, bytes_, 16);
        std::memcpy(bytes_, other.bytes_, 16);
        std::memcpy(other.bytes_, tmp, 16);
    }

    bool is_inline() const noexcept { return bytes_[15] != kHeapTag; }
    size_t size() const noexcept {
        if (is_inline()) return bytes_[15];
        uint64_t len_tag;
        std::memcpy(&len_tag, bytes_ + 8, 8);
        return len_tag & kLengthMask;
    }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept {
        return is_inline() ? reinterpret_cast<const char*>(bytes_) : heap_data();
    }
    std::string_view view() const noexcept { return {data(), size()}; }
    operator std::string_view() const noexcept { return view(); }  // NOLINT
    std::string str() const { return std::string(view()); }

    // 0 for an inline string (it has no count). For tests and diagnostics only.
    uint64_t use_count() const noexcept;

    // Appends in place when the block is unshared and has room, else copies.
    SharedString& append(std::string_view more);
    SharedString& operator+=(std::string_view more) { return append(more); }
    SharedString& push_back(char c) { return append(std::string_view(&c, 1)); }

    // A copy of the bytes [pos, pos + len) clamped to the string.
    SharedString substr(size_t pos, size_t len = std::string_view::npos) const {
        return SharedString(view().substr(pos < size() ? pos : size(), len));
    }

    friend SharedString operator+(const SharedString& a, std::string_view b) {
        SharedString out(a);
        out.append(b);
        return out;
    }

    friend bool operator==(const SharedString& a, const SharedString& b) noexcept {
        return a.view() == b.view();
    }
    friend std::strong_ordering operator<=>(const SharedString& a, const SharedString& b) noexcept {
        return a.view() <=> b.view();
    }
    // Against any text (string_view, std::string, const char*) without converting it first.
    template <class S>
    requires(!std::is_same_v<S, SharedString> &&
             std::is_convertible_v<const S&, std::string_view>) friend bool
    operator==(const SharedString& a, const S& b) noexcept {
        return a.view() == std::string_view(b);
    }
    template <class S>
    requires(!std::is_same_v<S, SharedString> &&
             std::is_convertible_v<const S&, std::string_view>) friend std::strong_ordering
    operator<=>(const SharedString& a, const S& b) noexcept {
        return a.view() <=> std::string_view(b);
    }

  private:
    static constexpr unsigned char kHeapTag = 0x80;
    static constexpr uint64_t kLengthMask = (uint64_t(1) << 56) - 1;

    struct Block;
    static Block* allocate_block(size_t capacity);
    static void free_block(Block* block) noexcept;
    const char* heap_data() const noexcept;
    Block* block() const noexcept {
        Block* b;
        std::memcpy(&b, bytes_, sizeof b);
        return b;
    }
    void set_heap(Block* b, size_t len) noexcept;
    void retain() const noexcept;
    void release() noexcept;

    alignas(8) unsigned char bytes_[16];
};

static_assert(sizeof(SharedString) == 16);

}  // namespace quorel

template <>
struct std::hash<quorel::SharedString> {
    size_t operator()(const quorel::SharedString& s) const noexcept {
        return std::hash<std::string_view>()(s.view());
    }
};
