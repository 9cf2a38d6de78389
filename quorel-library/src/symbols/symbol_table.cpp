/*
 * Looks up symbols in the static tables, either one name in one module or a dotted path from a
 * module down to a modified symbol. A path is read in two phases that share one position: names
 * first descend through submodules to a symbol entry, then the remaining pieces are applied to
 * that symbol as modifiers. Deprecations and modifier warnings are gathered along the way and
 * returned with the symbol.
 */
#include "quorel/symbols/symbol_table.hpp"

#include <algorithm>
#include <string>

namespace quorel {

std::span<const SymbolTableEntry> sym_table() {
    return symbol_table_root()[1].entries;
}

std::span<const SymbolTableEntry> emoji_table() {
    return symbol_table_root()[0].entries;
}

// The span must be sorted by name in byte order, since the binary search could otherwise miss
// entries.
const SymbolTableEntry* find_symbol_entry(std::span<const SymbolTableEntry> module,
                                          std::string_view name) {
    auto it =
        std::lower_bound(module.begin(), module.end(), name,
                         [](const SymbolTableEntry& e, std::string_view n) { return e.name < n; });
    if (it == module.end() || it->name != name) return nullptr;
    return &*it;
}

Symbol symbol_from_entry(const SymbolTableEntry& entry) {
    Symbol symbol;
    if (entry.kind == SymbolEntryKind::list) {
        symbol.repr = StaticSymbolList{entry.variants.data(), entry.variants.size()};
    } else {
        symbol.repr = StaticSymbolText{entry.text.data(), entry.text.size()};
    }
    return symbol;
}

std::expected<SymbolLookup, SharedString> lookup_symbol_path(
    std::span<const SymbolTableEntry> module, std::string_view path) {
    SymbolLookup out;
    std::size_t start = 0;
    auto next_piece = [&]() {
        std::size_t dot = path.find('.', start);
        std::string_view piece =
            path.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // One past the end marks the path as used up. "a.b" sets start to 2, then 4, which ends
        // the loops; "a." leaves start at 2, equal to the size, so an empty last piece is still
        // read.
        start = dot == std::string_view::npos ? path.size() + 1 : dot + 1;
        return piece;
    };
    const SymbolTableEntry* entry = nullptr;
    while (start <= path.size()) {
        std::string_view name = next_piece();
        entry = find_symbol_entry(module, name);
        if (!entry)
            return std::unexpected(
                SharedString("module does not contain `" + std::string(name) + "`"));
        if (entry->deprecation) out.warnings.push_back(SharedString(entry->deprecation));
        if (entry->kind != SymbolEntryKind::submodule) break;
        module = entry->entries;
        // Cleared so that a path ending on a submodule leaves no entry and reaches the error
        // below.
        entry = nullptr;
    }
    if (!entry) return std::unexpected(SharedString("expected a symbol, found a module"));
    out.symbol = symbol_from_entry(*entry);
    while (start <= path.size()) {
        auto applied = apply_symbol_modifier(out.symbol, next_piece());
        if (!applied) return std::unexpected(applied.error());
        out.symbol = std::move(applied->symbol);
        if (applied->warning) out.warnings.push_back(std::move(*applied->warning));
    }
    return out;
}

}  // namespace quorel
