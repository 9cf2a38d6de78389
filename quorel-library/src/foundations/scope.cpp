/*
 * Stores named bindings and resolves names through a stack of scopes. A Scope keeps its entries in
 * definition order and, once it outgrows the linear limit, a second list of entry indexes sorted
 * by name for binary search. The scopes_ functions look in the current scope, then in the pushed
 * ones from newest to oldest, and only then in the library. Binding kinds decide whether a
 * variable found this way may be written.
 */
#include "quorel/foundations/scope.hpp"

#include <algorithm>
#include <limits>

#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/scopes.hpp"

namespace quorel {
namespace {
// Small scopes (blocks, closures) are searched linearly.
constexpr std::size_t linear_limit = 16;
}  // namespace

Scope::Scope() noexcept = default;
Scope::Scope(const Scope& other) = default;
Scope::Scope(Scope&& other) noexcept = default;
Scope& Scope::operator=(const Scope& other) = default;
Scope& Scope::operator=(Scope&& other) noexcept = default;
Scope::~Scope() = default;

// The view follows definition order and does not survive a definition that makes the entries grow.
std::span<const Scope::Entry> Scope::entries() const {
    return entries_;
}
std::size_t Scope::size() const {
    return entries_.size();
}

Scope empty_scope() {
    return Scope();
}

Scope empty_member_scope() {
    Scope scope;
    scope.set_deduplicate(true);
    return scope;
}

// Returns a position in entries_. Up to 16 entries are scanned in order; beyond that sorted_ must
// hold one index per entry, which define_binding ensures.
std::optional<std::size_t> Scope::find(std::string_view name) const {
    if (entries_.size() <= linear_limit) {
        for (std::size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].name.view() == name) return i;
        return std::nullopt;
    }
    // The comparison goes through the index to the entry's name, so sorted_ stores no names of its
    // own.
    auto it = std::lower_bound(
        sorted_.begin(), sorted_.end(), name,
        [&](uint32_t i, std::string_view n) { return entries_[i].name.view() < n; });
    if (it != sorted_.end() && entries_[*it].name.view() == name) return *it;
    return std::nullopt;
}

// Redefining a name replaces its binding but keeps its position, so names stay unique. The
// returned reference is good only until a later definition grows the entries.
Binding& Scope::define_binding(std::string_view name, Binding binding) {
    if (auto at = find(name)) {
        entries_[*at].binding = std::move(binding);
        return entries_[*at].binding;
    }
    // Indexes are stored as 32-bit numbers, so the entry count has to fit in one.
    if (entries_.size() >= std::numeric_limits<uint32_t>::max())
        throw InternalError("scope too large");
    auto index = static_cast<uint32_t>(entries_.size());
    entries_.push_back(Entry{SharedString(name), std::move(binding)});
    // Small scopes (every call's parameters) are searched in order and keep
    // no index; the index is built once a scope grows past them.
    auto by_name = [&](uint32_t i, std::string_view n) { return entries_[i].name.view() < n; };
    if (entries_.size() <= linear_limit) return entries_.back().binding;
    // Happens on the 17th entry. The new entry is already in entries_ and so is sorted along with
    // the rest, which is why this branch returns without inserting its index again.
    if (sorted_.empty()) {
        sorted_.resize(entries_.size());
        for (uint32_t i = 0; i < sorted_.size(); ++i) sorted_[i] = i;
        std::stable_sort(sorted_.begin(), sorted_.end(), [&](uint32_t a, uint32_t b) {
            return entries_[a].name.view() < entries_[b].name.view();
        });
        return entries_.back().binding;
    }
    // The new index is not in sorted_ yet, so the search compares only older entries and finds the
    // place that keeps the order.
    sorted_.insert(std::lower_bound(sorted_.begin(), sorted_.end(), name, by_name), index);
    return entries_.back().binding;
}

// Stamps the binding with the scope's current category; calling define_binding directly leaves the
// category as the caller set it.
Binding& Scope::define(std::string_view name, Value value) {
    Binding binding(std::move(value));
    binding.category = category_;
    return define_binding(name, std::move(binding));
}

// The function keeps a pointer to the record, which therefore has to outlive the binding.
Binding& Scope::define_native_function(const NativeFuncRecord& record) {
    return define(record.name, Value(Function{&record, NodeSpan::detached()}));
}

const Binding* Scope::get(std::string_view name) const {
    auto at = find(name);
    return at ? &entries_[*at].binding : nullptr;
}

Binding* Scope::get_mut(std::string_view name) {
    auto at = find(name);
    return at ? &entries_[*at].binding : nullptr;
}

// The capture is a separate binding: assigning to the source later does not change it, and its
// kind makes binding_write refuse it.
Binding binding_capture(const Binding& source, BindingKind kind) {
    Binding copy = source;
    copy.kind = kind;
    return copy;
}

// Hands out the value for writing only for normal bindings; captured ones give an error that names
// the kind of capture.
MessageResult<Value*> binding_write(Binding& binding) {
    switch (binding.kind) {
        case BindingKind::normal:
            return &binding.value;
        case BindingKind::captured_by_closure:
            return std::unexpected(SharedString(
                "variables from outside the function are read-only and cannot be modified"));
        case BindingKind::captured_by_context:
            return std::unexpected(
                SharedString("variables from outside the context expression are read-only and "
                             "cannot be modified"));
    }
    throw InternalError("invalid binding kind");
}

namespace {

// Searches from the innermost scope outwards, so the newest definition of a name wins.
Binding* find_local_mut(Scopes& scopes, std::string_view name) {
    if (auto* hit = scopes.current.get_mut(name)) return hit;
    for (auto it = scopes.pushed.rbegin(); it != scopes.pushed.rend(); ++it)
        if (auto* hit = it->get_mut(name)) return hit;
    return nullptr;
}

const Binding* find_local(const Scopes& scopes, std::string_view name) {
    if (auto* hit = scopes.current.get(name)) return hit;
    for (auto it = scopes.pushed.rbegin(); it != scopes.pushed.rend(); ++it)
        if (auto* hit = it->get(name)) return hit;
    return nullptr;
}

}  // namespace

HintedMessageResult<const Binding*> scopes_get(const Scopes& scopes, std::string_view name) {
    if (const auto* hit = find_local(scopes, name)) return hit;
    if (scopes.library) {
        if (const auto* hit = scopes.library->global_scope().get(name)) return hit;
        // Tested after the global scope, so a global entry or a local variable called std takes
        // precedence.
        if (name == "std") return &scopes.library->std_binding();
    }
    return std::unexpected(unknown_variable_hints(name));
}

// Uses the math scope in place of the global one. The global scope is consulted only after a miss,
// to tell the error whether the name would have worked in code.
HintedMessageResult<const Binding*> scopes_get_in_math(const Scopes& scopes,
                                                       std::string_view name) {
    if (const auto* hit = find_local(scopes, name)) return hit;
    if (!scopes.library) return std::unexpected(unknown_variable_math_hints(name, false));
    if (const auto* hit = scopes.library->math_scope().get(name)) return hit;
    if (name == "std") return &scopes.library->std_binding();
    bool in_code = scopes.library->global_scope().get(name) != nullptr;
    return std::unexpected(unknown_variable_math_hints(name, in_code));
}

// Library names can be read but not changed, so they get their own error instead of being reported
// as unknown. A local variable that shadows one is found first and can be written.
HintedMessageResult<Binding*> scopes_get_mut(Scopes& scopes, std::string_view name) {
    if (auto* hit = find_local_mut(scopes, name)) return hit;
    if ((scopes.library && scopes.library->global_scope().get(name)) || name == "std")
        return std::unexpected(hinted_message_from_text(cannot_mutate_constant(name)));
    return std::unexpected(unknown_variable_hints(name));
}

// Each call has to be matched by a scopes_exit, which restores the scope set aside here and drops
// the bindings made in between.
void scopes_enter(Scopes& scopes) {
    scopes.pushed.push_back(std::move(scopes.current));
    // The old scope was moved from, so it is replaced by a fresh one before use.
    scopes.current = empty_scope();
}

void scopes_exit(Scopes& scopes) {
    if (scopes.pushed.empty()) throw InternalError("no pushed scope");
    scopes.current = std::move(scopes.pushed.back());
    scopes.pushed.pop_back();
}

// True when a local definition, in the current or any pushed scope, hides a global of the same
// name; without a library nothing counts as shadowed.
bool scopes_is_shadowed_global(const Scopes& scopes, std::string_view name) {
    return scopes.library && scopes.library->global_scope().get(name) && find_local(scopes, name);
}

}  // namespace quorel
