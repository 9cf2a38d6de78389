#pragma once
// The symbol value: a named character whose variants are picked by
// `.`-joined modifiers. Table symbols borrow the static tables; a symbol with
// chosen modifiers (or one made by the constructor) shares one record.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

// A variant of the built-in tables. `deprecation` is null when there is none.
struct SymbolVariant {
    std::string_view modifiers;  // names joined by '.', empty for the default
    std::string_view value;
    const char* deprecation = nullptr;
};

// A variant made by the constructor: modifiers exactly as the user wrote them.
struct CustomSymbolVariant {
    SharedString modifiers;
    SharedString value;
    std::optional<SharedString> deprecation;  // never set by the constructor
};

// One text of the tables, without variants.
struct StaticSymbolText {
    const char* text = nullptr;
    std::size_t len = 0;
    std::string_view view() const { return {text, len}; }
};
// A borrowed variant list of the tables, no modifier chosen yet.
struct StaticSymbolList {
    const SymbolVariant* variants = nullptr;
    std::size_t count = 0;
};

// Either a borrowed table list or an owned list of custom variants.
using SymbolVariantList = std::variant<StaticSymbolList, SharedVector<CustomSymbolVariant>>;

// The shared record of a symbol with chosen modifiers.
struct SymbolBody {
    SymbolVariantList list;
    SharedString modifiers;   // applied names in order, joined by '.'
    bool deprecated = false;  // a deprecation warning was already given
};

// The alternative index is the kind: a single text, a table list, or the
// shared record.
struct Symbol {
    std::variant<StaticSymbolText, StaticSymbolList, Rc<SymbolBody>> repr;
};

// The current text.
std::string_view symbol_text(const Symbol& symbol);

// The result of a field access on a symbol: the new value and, the first
// time a deprecated variant is selected along a chain, its message.
struct ModifiedSymbol {
    Symbol symbol;
    std::optional<SharedString> warning;
};
// Fails with "unknown symbol modifier".
std::expected<ModifiedSymbol, SharedString> apply_symbol_modifier(const Symbol& symbol,
                                                                  std::string_view name);

// The applied modifiers ("" for none).
std::string_view symbol_modifiers(const Symbol& symbol);

std::string symbol_repr(const Symbol& symbol);
bool symbols_equal(const Symbol& a, const Symbol& b);

// "ModifierSet(\"r.double\")"
std::string modifier_set_debug(std::string_view modifiers);

}  // namespace quorel
