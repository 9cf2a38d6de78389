#pragma once

#include <concepts>
#include <cstddef>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/nested_drop.hpp"
#include "quorel/utils/ref_count.hpp"

namespace quorel {

template <class T>
class Rc;

// Base for types that carry their own count. Only such types can be held as
// Rc<Base> while being a Derived (dynamic objects and similar hierarchies);
// any other type is wrapped in an RcBox with the count in front of it.
class RcObject {
  public:
    RcObject() noexcept = default;
    // A copy is a new object with a count of its own.
    RcObject(const RcObject&) noexcept {}
    RcObject& operator=(const RcObject&) noexcept { return *this; }

  protected:
    virtual ~RcObject() = default;

  private:
    template <class>
    friend class Rc;
    RefCount rc_count_;
};

template <class T>
struct RcBox {
    template <class... A>
    explicit RcBox(std::in_place_t, A&&... args) : value(std::forward<A>(args)...) {}
    RefCount count;
    T value;
};

namespace rc_detail {
template <class T>
inline constexpr bool kIntrusive = std::is_base_of_v<RcObject, T>;
// What the allocation holds: the object itself, or a box with the count.
template <class T>
using StoredOf = std::conditional_t<kIntrusive<T>, T, RcBox<T>>;

// A type may supply `Rc<T> rc_clone() const` to copy itself for make_mut
// (needed when T is a base whose objects are of derived types).
template <class T>
concept HasRcClone = requires(const T& v) {
    { v.rc_clone() } -> std::convertible_to<Rc<T>>;
};
}  // namespace rc_detail

// Shared, immutable-by-default handle with an atomic count in the allocation.
// May be empty (default-constructed or moved-from); copying an empty handle is free.
// It may be declared while `T` is incomplete: the handle keeps an untyped
// pointer and only its member functions look at `T`.
template <class T>
class Rc {
  public:
    using element_type = T;

    constexpr Rc() noexcept = default;
    constexpr Rc(std::nullptr_t) noexcept {}
    Rc(const Rc& other) noexcept : ptr_(other.ptr_) {
        if (ptr_) count(ptr_).increment();
    }
    Rc(Rc&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}

    // Upcast, for types that carry their own count.
    template <class U>
    // The sameness test comes first, so that a plain copy never asks whether
    // a possibly incomplete T carries its own count.
    requires(!std::is_same_v<U, T> && rc_detail::kIntrusive<T> && std::is_convertible_v<U*, T*>)
        Rc(Rc<U> other)
    noexcept : ptr_(static_cast<T*>(other.release_raw())) {}

    ~Rc() { reset(); }

    Rc& operator=(const Rc& other) noexcept {
        Rc(other).swap(*this);
        return *this;
    }
    Rc& operator=(Rc&& other) noexcept {
        Rc(std::move(other)).swap(*this);
        return *this;
    }

    // Allocates a new T with a count of one.
    template <class... A>
    static Rc make(A&&... args) {
        Rc rc;
        if constexpr (rc_detail::kIntrusive<T>) {
            rc.ptr_ = new T(std::forward<A>(args)...);
        } else {
            rc.ptr_ = new RcBox<T>(std::in_place, std::forward<A>(args)...);
        }
        return rc;
    }

    // Adopts an object just allocated by `new` that nobody else references.
    // Only for types that carry their own count (its count must be one).
    static Rc adopt(T* fresh) noexcept requires rc_detail::kIntrusive<T> {
        Rc rc;
        rc.ptr_ = fresh;
        return rc;
    }

    void reset() noexcept {
        if (void* p = std::exchange(ptr_, nullptr)) {
            if (count(p).decrement()) destroy(p);
        }
    }
    void swap(Rc& other) noexcept { std::swap(ptr_, other.ptr_); }

    const T* get() const noexcept { return ptr_ ? value_of(ptr_) : nullptr; }
    const T& operator*() const noexcept { return *value_of(ptr_); }
    const T* operator->() const noexcept { return value_of(ptr_); }
    explicit operator bool() const noexcept { return ptr_ != nullptr; }

    // True when this handle is the only one; then make_mut changes in place.
    bool is_unique() const noexcept { return ptr_ && count(ptr_).is_unique(); }
    // 0 for an empty handle. For tests and diagnostics only: racy by nature.
    uint64_t use_count() const noexcept { return ptr_ ? count(ptr_).load() : 0; }

    // Copy-on-write access: copies the value first when it is shared.
    T& make_mut() {
        if (!ptr_) throw_internal_error("make_mut on an empty Rc");
        if (!count(ptr_).is_unique()) {
            if constexpr (rc_detail::HasRcClone<T>) {
                *this = Rc(get()->rc_clone());
            } else if constexpr (std::is_copy_constructible_v<T>) {
                if constexpr (std::is_polymorphic_v<T>) {
                    if (typeid(*get()) != typeid(T))
                        throw_internal_error("make_mut would slice a derived object");
                }
                *this = make(*get());
            } else {
                throw_internal_error("make_mut on a shared value that cannot be copied");
            }
        }
        return const_cast<T&>(*value_of(ptr_));
    }

    // Mutable access without copying; only for a handle known to be unique.
    T* get_mut_if_unique() noexcept {
        return is_unique() ? const_cast<T*>(value_of(ptr_)) : nullptr;
    }

    // Same allocation?
    friend bool ptr_eq(const Rc& a, const Rc& b) noexcept { return a.ptr_ == b.ptr_; }
    friend bool operator==(const Rc& a, std::nullptr_t) noexcept { return a.ptr_ == nullptr; }

    // Raw round trip for storage in hand-packed structures: release_raw gives
    // up the reference without dropping it; from_raw takes it back.
    const void* release_raw_opaque() noexcept { return std::exchange(ptr_, nullptr); }
    static Rc from_raw_opaque(const void* raw) noexcept {
        Rc rc;
        rc.ptr_ = const_cast<void*>(raw);
        return rc;
    }

  private:
    template <class>
    friend class Rc;

    // `auto` keeps the stored type out of the class until a member is used.
    static auto* stored(const void* p) noexcept {
        return static_cast<rc_detail::StoredOf<T>*>(const_cast<void*>(p));
    }
    auto* release_raw() noexcept { return stored(std::exchange(ptr_, nullptr)); }

    static const RefCount& count(const void* p) noexcept {
        if constexpr (rc_detail::kIntrusive<T>) {
            return static_cast<const RcObject*>(stored(p))->rc_count_;
        } else {
            return stored(p)->count;
        }
    }
    static const T* value_of(const void* p) noexcept {
        if constexpr (rc_detail::kIntrusive<T>) {
            return stored(p);
        } else {
            return &stored(p)->value;
        }
    }
    static void destroy(void* p) noexcept {
        nested_drop(p, [](void* q) noexcept { delete stored(q); });
    }

    // Points at the allocation as `rc_detail::StoredOf<T>`.
    void* ptr_ = nullptr;
};

// Shorthand for Rc<T>::make.
template <class T, class... A>
Rc<T> make_rc(A&&... args) {
    return Rc<T>::make(std::forward<A>(args)...);
}

// Downcast within a hierarchy of counted objects; empty when the object is not a U.
template <class U, class T>
requires rc_detail::kIntrusive<T> && rc_detail::kIntrusive<U> Rc<U> rc_dynamic_cast(const Rc<T>& rc)
noexcept {
    if (dynamic_cast<const U*>(rc.get()) == nullptr) return Rc<U>();
    Rc<T> copy = rc;
    return Rc<U>::from_raw_opaque(
        static_cast<const U*>(static_cast<const T*>(copy.release_raw_opaque())));
}

}  // namespace quorel
