#pragma once
// Binding the symbol tables into scopes: one binding per entry, in table order.
#include <span>

#include "quorel/foundations/scope.hpp"
#include "quorel/symbols/symbol_table.hpp"

namespace quorel {

// Symbols for single and list entries (no copy of the table), named modules
// for nested ones; an entry's deprecation becomes the binding's.
void define_symbol_entries(Scope& scope, std::span<const SymbolTableEntry> entries);

// Binds `emoji` and `sym` as module values (what the global scope receives).
void define_symbol_modules(Scope& scope);

}  // namespace quorel
