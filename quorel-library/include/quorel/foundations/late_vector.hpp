#pragma once
// A `SharedVector<T>` that can be a member while `T` is still incomplete, as
// the element of `Array` (a `Value`) is inside `Value` itself. Every member
// that touches the vector is instantiated only where it is used, by which
// time `T` is complete.
#include <memory>
#include <new>
#include <utility>

#include "quorel/utils/shared_vector.hpp"

namespace quorel {

template <class T>
class LateVector {
  public:
    LateVector() noexcept { std::construct_at(ptr(), SharedVector<T>()); }
    LateVector(const LateVector& other) noexcept { std::construct_at(ptr(), other.get()); }
    LateVector(LateVector&& other) noexcept {
        std::construct_at(ptr(), std::move(other.get_mut()));
    }
    LateVector& operator=(const LateVector& other) noexcept {
        get_mut() = other.get();
        return *this;
    }
    LateVector& operator=(LateVector&& other) noexcept {
        get_mut() = std::move(other.get_mut());
        return *this;
    }
    ~LateVector() { std::destroy_at(ptr()); }

    const SharedVector<T>& get() const noexcept {
        return *std::launder(reinterpret_cast<const SharedVector<T>*>(storage_));
    }
    SharedVector<T>& get_mut() noexcept { return *ptr(); }

  private:
    SharedVector<T>* ptr() noexcept {
        return std::launder(reinterpret_cast<SharedVector<T>*>(storage_));
    }
    // A shared vector is one pointer.
    alignas(void*) unsigned char storage_[sizeof(void*)];
};

}  // namespace quorel
