#pragma once
// What the shape and curve elements' constructors and set rules share: a
// field or a style set only where an argument gave a value.
#include <optional>
#include <utility>

#include "quorel/foundations/styles.hpp"

namespace quorel::shape_args {

template <class T>
void set_if(Settable<T>& field, std::optional<T> value) {
    if (value) field.set(std::move(*value));
}

template <class E, FieldId F, class T>
void push_if(Styles& styles, std::optional<T> value) {
    if (value) push_style<E, F>(styles, std::move(*value));
}

}  // namespace quorel::shape_args
