#pragma once
// What scope lookups need of the assembled standard library.
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/scope.hpp"

namespace quorel {

class StandardLibrary {
 public:
  StandardLibrary(Module global, Module math, Binding std_binding)
      : global_(std::move(global)), math_(std::move(math)), std_(std::move(std_binding)) {}

  const Scope& global_scope() const;
  const Scope& math_scope() const;
  // The binding of the `std` module.
  const Binding& std_binding() const { return std_; }

 private:
  Module global_;
  Module math_;
  Binding std_;
};

}  // namespace quorel
