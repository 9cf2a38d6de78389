/*
 * Fills a scope from the static symbol tables, binding each entry under its name as a symbol or,
 * for a submodule, as a module built by recursion.
 */
#include "quorel/symbols/symbol_modules.hpp"

#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/module.hpp"

namespace quorel {

void define_symbol_entries(Scope& scope, std::span<const SymbolTableEntry> entries) {
    for (const SymbolTableEntry& entry : entries) {
        Binding* binding = nullptr;
        if (entry.kind == SymbolEntryKind::submodule) {
            // A submodule's own entries carry no category.
            Scope inner;
            // The inner scope must be filled before the next statement moves it into the module.
            define_symbol_entries(inner, entry.entries);
            Module module =
                module_with_name(module_new_from_scope(std::move(inner)), SharedString(entry.name));
            binding = &scope.define(entry.name, Value(std::move(module)));
        } else {
            binding = &scope.define(entry.name, Value(symbol_from_entry(entry)));
        }
        // The deprecation goes on the binding, whichever branch made it, so modules can carry one
        // too.
        if (entry.deprecation)
            binding->deprecation = Deprecation{SharedString(entry.deprecation), std::nullopt};
    }
}

void define_symbol_modules(Scope& scope) {
    define_symbol_entries(scope, symbol_table_root());
}

}  // namespace quorel
