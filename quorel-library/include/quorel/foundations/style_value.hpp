#pragma once
// Type-erased boxes for the values of style properties. One list holds
// values of many types, so each box carries a static table that can release,
// print, hash and copy it, and the 128-bit identity of the value's type that
// typed reads compare before they touch the value.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quorel/utils/hasher128.hpp"

namespace quorel {

struct StyleTypeId {
    uint64_t lo = 0;
    uint64_t hi = 0;
    friend constexpr bool operator==(StyleTypeId, StyleTypeId) = default;
};

namespace style_value_detail {
constexpr uint64_t fnv1a(std::string_view text, uint64_t seed) {
    uint64_t h = seed;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001b3ULL;
    }
    return h;
}
// The compiler's spelling of T names the type; it is stable across runs, so
// hashes of style lists do not depend on where tables were laid out.
template <class T>
constexpr StyleTypeId type_id_of() {
    std::string_view name = __PRETTY_FUNCTION__;
    return {fnv1a(name, 0xcbf29ce484222325ULL), fnv1a(name, 0x84222325cbf29ce4ULL)};
}
}  // namespace style_value_detail

// One identity per value type, whatever table a box carries.
template <class T>
inline constexpr StyleTypeId style_type_id =
    style_value_detail::type_id_of<std::remove_cvref_t<T>>();

// The operations a box needs of its value, in table order.
struct StyleValueVTable {
    void (*release)(void* value) noexcept;  // nullptr: nothing to clean up
    std::size_t size;
    std::size_t align;
    void (*debug)(const void* value, std::string& out);
    StyleTypeId type_id;
    // Writes the low half of the type identity, then the value.
    void (*hash)(const void* value, Hasher128& hasher);
    void* (*clone)(const void* value);
};

namespace style_value_detail {
template <class T>
void* allocate_for() {
    return ::operator new(sizeof(T), std::align_val_t(alignof(T)));
}
template <class T>
void free_for(void* raw) noexcept {
    ::operator delete(raw, sizeof(T), std::align_val_t(alignof(T)));
}
template <class T>
void* clone_into_box(const void* value) {
    void* raw = allocate_for<T>();
    try {
        return new (raw) T(*static_cast<const T*>(value));
    } catch (...) {
        free_for<T>(raw);
        throw;
    }
}
template <class T>
void release_in_place(void* value) noexcept {
    static_cast<T*>(value)->~T();
}
template <class T, class Ops>
void debug_value(const void* value, std::string& out) {
    Ops::debug(out, *static_cast<const T*>(value));
}
template <class T, class Ops>
void hash_value(const void* value, Hasher128& hasher) {
    hasher.write_u64(style_type_id<T>.lo);
    Ops::hash(hasher, *static_cast<const T*>(value));
}
}  // namespace style_value_detail

// The table of T, with `Ops::hash(Hasher128&, const T&)` and
// `Ops::debug(std::string&, const T&)` supplying the value's own parts.
template <class T, class Ops>
inline constexpr StyleValueVTable style_value_vtable{
    std::is_trivially_destructible_v<T> ? nullptr : &style_value_detail::release_in_place<T>,
    sizeof(T),
    alignof(T),
    &style_value_detail::debug_value<T, Ops>,
    style_type_id<T>,
    &style_value_detail::hash_value<T, Ops>,
    &style_value_detail::clone_into_box<T>,
};

// Owns one boxed value: exactly the value's size and alignment, never shared.
class StyleValueBox {
  public:
    StyleValueBox() noexcept = default;
    template <class T, class Ops>
    static StyleValueBox make(T value) {
        using V = std::remove_cvref_t<T>;
        void* raw = style_value_detail::allocate_for<V>();
        try {
            new (raw) V(std::move(value));
        } catch (...) {
            style_value_detail::free_for<V>(raw);
            throw;
        }
        return StyleValueBox(raw, &style_value_vtable<V, Ops>);
    }
    StyleValueBox(const StyleValueBox& other)
        : value_(other.value_ ? other.vtable_->clone(other.value_) : nullptr),
          vtable_(other.vtable_) {}
    StyleValueBox(StyleValueBox&& other) noexcept
        : value_(std::exchange(other.value_, nullptr)), vtable_(other.vtable_) {}
    StyleValueBox& operator=(StyleValueBox other) noexcept {
        std::swap(value_, other.value_);
        std::swap(vtable_, other.vtable_);
        return *this;
    }
    ~StyleValueBox() { reset(); }

    bool empty() const noexcept { return value_ == nullptr; }
    const StyleValueVTable* vtable() const noexcept { return vtable_; }
    StyleTypeId type_id() const noexcept { return vtable_ ? vtable_->type_id : StyleTypeId{}; }
    // The value when it is a T; nullptr otherwise.
    template <class T>
    const T* get_if() const noexcept {
        if (!value_ || vtable_->type_id != style_type_id<T>) return nullptr;
        return static_cast<const T*>(value_);
    }
    void debug(std::string& out) const {
        if (value_) vtable_->debug(value_, out);
    }
    void hash(Hasher128& hasher) const {
        if (value_) vtable_->hash(value_, hasher);
    }

  private:
    StyleValueBox(void* value, const StyleValueVTable* vtable) noexcept
        : value_(value), vtable_(vtable) {}
    void reset() noexcept {
        if (!value_) return;
        if (vtable_->release) vtable_->release(value_);
        ::operator delete(value_, vtable_->size, std::align_val_t(vtable_->align));
        value_ = nullptr;
    }

    void* value_ = nullptr;
    const StyleValueVTable* vtable_ = nullptr;
};

}  // namespace quorel
