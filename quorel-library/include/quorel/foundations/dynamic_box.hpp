#pragma once
// The one dynamic object: a `T` held by value behind the `DynamicObject`
// interface. A dynamic type defines the box's entries for its `T` in its own
// unit (`template <> void DynamicBox<T>::debug(...) const`, and so on), before
// it first boxes a value; a type with fields also defines `field`.
#include <string>
#include <string_view>
#include <utility>

#include "quorel/foundations/dynamic.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

template <class T>
class DynamicBox final : public DynamicObject {
  public:
    template <class... Args>
    explicit DynamicBox(Args&&... args) : value_(std::forward<Args>(args)...) {}

    static const NativeTypeRecord& static_type();
    const T& get() const { return value_; }

    void debug(std::string& out, bool alternate) const override;
    SharedString repr() const override;
    const NativeTypeRecord& type() const override { return static_type(); }
    bool equals_same_type(const DynamicObject& other) const override {
        return equal(value_, static_cast<const DynamicBox&>(other).value_);
    }
    void hash(Hasher128& hasher) const override;
    std::expected<Value, SharedString> field(std::string_view name) const override {
        return DynamicObject::field(name);
    }

  private:
    static bool equal(const T& a, const T& b);

    T value_;
};

// A new dynamic value holding `T(args...)`.
template <class T, class... Args>
Value dynamic_value(Args&&... args) {
    return Value(DynamicValue::make<DynamicBox<T>>(std::forward<Args>(args)...));
}

}  // namespace quorel
