#pragma once
// The native types without a variant of their own (alignment, direction,
// regex, selector, location, counter, state, stroke) live in a `Value` as a
// shared object behind this interface: a `DynamicBox<T>`
// (foundations/dynamic_box.hpp).
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quorel/foundations/type.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

class Hasher128;
class Value;
template <class T>
class DynamicBox;

// The shared object; `Rc<DynamicObject>` holds any derived type, and the
// virtual destructor is its release entry.
class DynamicObject : public RcObject {
  public:
    ~DynamicObject() override = default;

    virtual void debug(std::string& out, bool alternate) const = 0;
    virtual SharedString repr() const = 0;
    virtual const NativeTypeRecord& type() const = 0;
    // Called only with an object whose `type()` is the same record.
    virtual bool equals_same_type(const DynamicObject& other) const = 0;
    // Feeds the type identity word and then the object's fields.
    virtual void hash(Hasher128& hasher) const = 0;
    // The field-read entry (`value.name`); the message when there is no
    // such field. By default the type has no fields at all.
    virtual std::expected<Value, SharedString> field(std::string_view name) const;
};

class DynamicValue {
  public:
    explicit DynamicValue(Rc<DynamicObject> object) : object_(std::move(object)) {}
    template <class T, class... Args>
    static DynamicValue make(Args&&... args) {
        return DynamicValue(Rc<DynamicObject>(Rc<T>::make(std::forward<Args>(args)...)));
    }

    const DynamicObject& object() const { return *object_; }
    const DynamicObject* operator->() const { return object_.get(); }
    const Rc<DynamicObject>& rc() const { return object_; }
    const NativeTypeRecord& type() const { return object_->type(); }
    // Typed access for native code: the `T` a `DynamicBox<T>` holds, or an
    // object class `T` that names its record with `static_type()`.
    template <class T>
    const T* downcast() const {
        if constexpr (std::is_base_of_v<DynamicObject, T>) {
            return &object_->type() == &T::static_type() ? static_cast<const T*>(object_.get())
                                                         : nullptr;
        } else {
            const DynamicBox<T>* box = downcast<DynamicBox<T>>();
            return box ? &box->get() : nullptr;
        }
    }

  private:
    Rc<DynamicObject> object_;
};

// False unless both objects have the same type, else their own equality.
bool dynamic_values_equal(const DynamicValue& a, const DynamicValue& b);

}  // namespace quorel
