#pragma once
// Building a custom symbol from the variants a document lists.
#include <span>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/symbol.hpp"

namespace quorel {

// One variant argument, already read: a plain string (or symbol text) gives
// empty modifiers.
struct SymbolVariantInput {
    SharedString modifiers;
    SharedString value;
    NodeSpan span = NodeSpan::detached();
};

class Value;

// Reads one argument of the constructor: a string or symbol (no modifiers),
// or an array of exactly two of them (modifiers, then value). Fails with the
// cast error naming the accepted types, or "variant array must contain
// exactly two entries". The span is left for the caller to set.
MessageResult<SymbolVariantInput> cast_symbol_variant(const Value& value);

// The array form `("mods", "value")`: exactly two texts.
MessageResult<SymbolVariantInput> symbol_variant_from_pair(std::span<const SharedString> items);

// Whether `piece` is a modifier name: `_` or XID_Start first, then `_`, `-`
// or XID_Continue.
bool is_symbol_modifier_name(std::string_view piece);
// Whether `text` is exactly one extended grapheme cluster.
bool is_single_grapheme(std::string_view text);

// Checks every variant and collects all errors, in the order found; with
// none, a symbol holding the variants as written.
DiagResult<Symbol> construct_symbol(std::span<const SymbolVariantInput> variants,
                                    NodeSpan call_span);

}  // namespace quorel
