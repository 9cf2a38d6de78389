#pragma once

#include <new>
#include <utility>

namespace quorel {

// Process-wide state that is built once and never torn down, so that threads
// still running at exit never see it destroyed. Use as a function-local
// static: `static NoDestructor<Table> table;` (initialisation is thread-safe).
template <class T>
class NoDestructor {
  public:
    template <class... A>
    explicit NoDestructor(A&&... args) {
        new (storage_) T(std::forward<A>(args)...);
    }
    NoDestructor(const NoDestructor&) = delete;
    NoDestructor& operator=(const NoDestructor&) = delete;
    ~NoDestructor() = default;  // deliberately leaves T alive

    T& get() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
    const T& get() const noexcept { return *std::launder(reinterpret_cast<const T*>(storage_)); }
    T* operator->() noexcept { return &get(); }
    T& operator*() noexcept { return get(); }

  private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

}  // namespace quorel
