#pragma once
// The native types without a variant of their own (alignment, direction,
// regex, selector, location, counter, state, stroke) live in a `Value` as a
// shared object behind this interface.
#include <atomic>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "quorel/foundations/standin_utils.hpp"
#include "quorel/foundations/type.hpp"

namespace quorel {

class Hasher128;

class DynamicObject {
 public:
  DynamicObject() = default;
  DynamicObject(const DynamicObject&) : count_(1) {}
  DynamicObject& operator=(const DynamicObject&) { return *this; }
  virtual ~DynamicObject() = default;

  virtual void debug(std::string& out, bool alternate) const = 0;
  virtual SharedString repr() const = 0;
  virtual const NativeTypeRecord& type() const = 0;
  // Called only with an object whose `type()` is the same record.
  virtual bool equals_same_type(const DynamicObject& other) const = 0;
  // Feeds the type identity word and then the object's fields.
  virtual void hash(Hasher128& hasher) const = 0;

 private:
  friend class DynamicValue;
  mutable std::atomic<int64_t> count_{1};
};

// A counted handle to a `DynamicObject`; the count lives in the object.
class DynamicValue {
 public:
  template <class T, class... Args>
  static DynamicValue make(Args&&... args) {
    return DynamicValue(new T(std::forward<Args>(args)...));
  }

  DynamicValue(const DynamicValue& other) : object_(other.object_) { retain(); }
  DynamicValue(DynamicValue&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  DynamicValue& operator=(DynamicValue other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~DynamicValue() { release(); }

  const DynamicObject& object() const { return *object_; }
  const DynamicObject* operator->() const { return object_; }
  const NativeTypeRecord& type() const { return object_->type(); }
  // Typed access for native code: `T` names its record with `static_type()`.
  template <class T>
  const T* downcast() const {
    return &object_->type() == &T::static_type() ? static_cast<const T*>(object_) : nullptr;
  }
  int64_t use_count() const { return object_->count_.load(std::memory_order_relaxed); }
  bool same_object(const DynamicValue& other) const { return object_ == other.object_; }

 private:
  explicit DynamicValue(const DynamicObject* object) : object_(object) {}
  void retain() const;
  void release() noexcept {
    if (object_ && object_->count_.fetch_sub(1, std::memory_order_release) == 1) {
      std::atomic_thread_fence(std::memory_order_acquire);
      delete object_;
    }
  }
  const DynamicObject* object_;
};

// False unless both objects have the same type, else their own equality.
bool dynamic_values_equal(const DynamicValue& a, const DynamicValue& b);

}  // namespace quorel
