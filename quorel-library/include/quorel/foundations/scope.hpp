#pragma once
// Named bindings, the evaluator's scope stack and their lookup errors.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <absl/container/flat_hash_map.h>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// Documentation category of a binding.
enum class Category : uint8_t {
  foundations = 0, introspection = 1, layout = 2, data_loading = 3, math = 4,
  model = 5, symbols = 6, text = 7, visualize = 8, pdf = 9,
};

// How a binding may be written: captured bindings are read-only.
enum class BindingKind : uint8_t { captured_by_closure = 0, captured_by_context = 1, normal = 2 };

struct Deprecation {
  SharedString message;
  std::optional<SharedString> until;  // the version that removes it
};

struct Binding {
  Value value;
  NodeSpan span;
  std::optional<Deprecation> deprecation;
  BindingKind kind = BindingKind::normal;
  std::optional<Category> category;
};

// Insertion-ordered names to bindings.
class Scope {
 public:
  struct Entry {
    SharedString name;
    Binding binding;
  };

  // Replaces an existing binding of that name in place.
  Binding& define(std::string_view name, Value value);
  Binding& define_native_function(const NativeFuncRecord& record);
  Binding& define_binding(std::string_view name, Binding binding);

  const Binding* get(std::string_view name) const;
  Binding* get_mut(std::string_view name);

  std::span<const Entry> entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }

  std::optional<Category> category() const { return category_; }
  void set_category(Category category) { category_ = category; }
  void clear_category() { category_.reset(); }
  bool deduplicate() const { return deduplicate_; }
  void set_deduplicate(bool on) { deduplicate_ = on; }

 private:
  std::optional<std::size_t> find(std::string_view name) const;

  std::vector<Entry> entries_;
  // Built once the scope outgrows a linear search.
  absl::flat_hash_map<std::string, uint32_t> index_;
  std::optional<Category> category_;
  bool deduplicate_ = false;
};

Scope empty_scope();

// A normal binding's value for writing; a captured one is read-only.
MessageResult<Value*> binding_write(Binding& binding);

class StandardLibrary;

// The evaluator's scope stack, with the library behind it.
struct Scopes {
  Scope current;
  std::vector<Scope> pushed;  // outermost first
  const StandardLibrary* library = nullptr;

  explicit Scopes(const StandardLibrary* library = nullptr) : library(library) {}
};

HintedMessageResult<const Binding*> scopes_get(const Scopes& scopes, std::string_view name);
HintedMessageResult<const Binding*> scopes_get_in_math(const Scopes& scopes, std::string_view name);
HintedMessageResult<Binding*> scopes_get_mut(Scopes& scopes, std::string_view name);
void scopes_enter(Scopes& scopes);
void scopes_exit(Scopes& scopes);
bool scopes_is_shadowed_global(const Scopes& scopes, std::string_view name);

}  // namespace quorel
