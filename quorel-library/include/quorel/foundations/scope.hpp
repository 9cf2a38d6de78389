#pragma once
// A table of named bindings. The bindings themselves (which hold values) are
// in binding.hpp; a scope can be declared before `Value` is complete, so that
// a module body can sit behind a value.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorel/utils/shared_string.hpp"

namespace quorel {

class Value;
struct Binding;
struct NativeFuncRecord;

// Documentation category of a binding.
enum class Category : uint8_t {
    foundations = 0,
    introspection = 1,
    layout = 2,
    data_loading = 3,
    math = 4,
    model = 5,
    symbols = 6,
    text = 7,
    visualize = 8,
    pdf = 9,
    html = 10,
};

// How a binding may be written: captured bindings are read-only.
enum class BindingKind : uint8_t { captured_by_closure = 0, captured_by_context = 1, normal = 2 };

struct Deprecation {
    SharedString message;
    std::optional<SharedString> until;  // the version that removes it
};

// Insertion-ordered names to bindings.
class Scope {
  public:
    struct Entry;

    // Defined where `Entry` is complete.
    Scope() noexcept;
    Scope(const Scope& other);
    Scope(Scope&& other) noexcept;
    Scope& operator=(const Scope& other);
    Scope& operator=(Scope&& other) noexcept;
    ~Scope();

    // Every define replaces an existing binding of that name in place (it keeps
    // its position) and stamps the scope's current category.
    Binding& define(std::string_view name, Value value);
    Binding& define_native_function(const NativeFuncRecord& record);
    // Stores `binding` as it is, category included.
    Binding& define_binding(std::string_view name, Binding binding);

    const Binding* get(std::string_view name) const;
    Binding* get_mut(std::string_view name);

    std::span<const Entry> entries() const;
    std::size_t size() const;

    std::optional<Category> category() const { return category_; }
    void set_category(Category category) { category_ = category; }
    void clear_category() { category_.reset(); }
    // Recorded for the scope's hash; changes nothing else.
    bool deduplicate() const { return deduplicate_; }
    void set_deduplicate(bool on) { deduplicate_ = on; }

  private:
    std::optional<std::size_t> find(std::string_view name) const;

    std::vector<Entry> entries_;
    // Entry indexes sorted by name, for the large library scopes.
    std::vector<uint32_t> sorted_;
    std::optional<Category> category_;
    bool deduplicate_ = false;
};

Scope empty_scope();
// The start of a library type's or module's members: empty, with the
// deduplicate flag set (so that it hashes apart from `empty_scope`).
Scope empty_member_scope();

}  // namespace quorel
