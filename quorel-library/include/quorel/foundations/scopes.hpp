#pragma once
// The evaluator's stack of scopes, with the standard library behind it.
#include <string_view>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/utils/inline_bit_set.hpp"

namespace quorel {

// What the lookups need of the assembled standard library.
class StandardLibrary {
  public:
    StandardLibrary(Module global, Module math, Binding std_binding, Styles styles = {},
                    InlineBitSet features = {})
        : global_(std::move(global)),
          math_(std::move(math)),
          std_(std::move(std_binding)),
          styles_(std::move(styles)),
          features_(std::move(features)) {}

    const Module& global() const { return global_; }
    const Module& math() const { return math_; }
    const Scope& global_scope() const { return global_.scope(); }
    const Scope& math_scope() const { return math_.scope(); }
    // The binding of the `std` module.
    const Binding& std_binding() const { return std_; }
    // The default styles of every document.
    const Styles& styles() const { return styles_; }
    const InlineBitSet& features() const { return features_; }

  private:
    Module global_;
    Module math_;
    Binding std_;
    Styles styles_;
    InlineBitSet features_;
};

struct Scopes {
    Scope current;              // where new definitions go
    std::vector<Scope> pushed;  // outermost first
    const StandardLibrary* library = nullptr;

    explicit Scopes(const StandardLibrary* library = nullptr) : library(library) {}
};

// Errors are messages with hints; the caller attaches the identifier's span.
HintedMessageResult<const Binding*> scopes_get(const Scopes& scopes, std::string_view name);
HintedMessageResult<const Binding*> scopes_get_in_math(const Scopes& scopes, std::string_view name);
HintedMessageResult<Binding*> scopes_get_mut(Scopes& scopes, std::string_view name);
void scopes_enter(Scopes& scopes);
void scopes_exit(Scopes& scopes);
bool scopes_is_shadowed_global(const Scopes& scopes, std::string_view name);

}  // namespace quorel
