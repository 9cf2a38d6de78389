#pragma once
// The built-in symbol tables behind the `sym` and `emoji` modules: static
// data generated at build time, sorted by name in byte order.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorel/foundations/symbol.hpp"

namespace quorel {

enum class SymbolEntryKind : uint8_t { single, list, submodule };

struct SymbolTableEntry {
    std::string_view name;
    SymbolEntryKind kind = SymbolEntryKind::single;
    std::string_view text;                      // single
    std::span<const SymbolVariant> variants;    // list
    std::span<const SymbolTableEntry> entries;  // submodule
    const char* deprecation = nullptr;          // null when not deprecated
};

// The two modules, `emoji` then `sym`.
std::span<const SymbolTableEntry> symbol_table_root();
std::span<const SymbolTableEntry> sym_table();
std::span<const SymbolTableEntry> emoji_table();

// The entry of that name in one module, found by binary search.
const SymbolTableEntry* find_symbol_entry(std::span<const SymbolTableEntry> module,
                                          std::string_view name);

// The value an entry of kind single or list binds to (no copy of the table).
Symbol symbol_from_entry(const SymbolTableEntry& entry);

// A dotted path such as "arrow.r.long" or "gender.male.stroke": the entry (
// descending into submodules), then the modifiers applied in order. Gives the
// symbol and the warnings the access would emit (the entry's own deprecation
// first); fails with "unknown symbol modifier" or when no entry has the name.
struct SymbolLookup {
    Symbol symbol;
    std::vector<SharedString> warnings;
};
std::expected<SymbolLookup, SharedString> lookup_symbol_path(
    std::span<const SymbolTableEntry> module, std::string_view path);

}  // namespace quorel
