#pragma once
// A binding: a value with where it was defined and how it may be used.
#include <optional>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

struct Binding {
    Binding() = default;
    explicit Binding(Value value, NodeSpan span = NodeSpan::detached(),
                     BindingKind kind = BindingKind::normal)
        : value(std::move(value)), span(span), kind(kind) {}

    Value value;
    NodeSpan span = NodeSpan::detached();
    std::optional<Deprecation> deprecation;
    BindingKind kind = BindingKind::normal;
    std::optional<Category> category;
};

struct Scope::Entry {
    SharedString name;
    Binding binding;
};

// A normal binding's value for writing; a captured one is read-only.
MessageResult<Value*> binding_write(Binding& binding);

// A copy of `source` captured by a closure or a context expression: the same
// value, span, category and deprecation (a record of its own), whatever
// kind the source had.
Binding binding_capture(const Binding& source, BindingKind kind);

}  // namespace quorel
