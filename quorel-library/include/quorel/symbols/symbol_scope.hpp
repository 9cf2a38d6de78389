#pragma once
// The language side of symbols: the constructor `symbol`, the type's scope,
// modifier access as a field, calling a symbol, and hashing by content.
#include <optional>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/symbols/symbol_constructor.hpp"

namespace quorel {

class Hasher128;

// symbol(..variants): every positional argument is a variant; the cast
// errors of all of them are reported together, then the variant checks.
DiagResult<Value> symbol_constructor(PassContext& engine, const Context& context, Arguments& args);
const NativeFuncRecord& symbol_constructor_record();
// Symbols have no methods: the empty scope.
Scope build_symbol_scope();

// `symbol.name`: the symbol with the modifier applied. The first selection of
// a deprecated variant along a chain warns into `sink` (when given) at `span`;
// "unknown symbol modifier" is an error at `span`.
DiagResult<Value> symbol_field(const Symbol& symbol, std::string_view name, DiagnosticSink* sink,
                               NodeSpan span);

// The function a symbol's text names: floor and ceil for their brackets, an
// accent function for an accent; none for every other symbol.
std::optional<Function> symbol_native_function(const Symbol& symbol);

// Calling a symbol: the function above, or "symbol {} is not callable".
MessageResult<Value> symbol_function(const Symbol& symbol);

// By content, consistent with symbol equality: the kind, then the texts of
// the variants and the applied modifiers. The deprecation-warned flag is not
// part of the value's identity.
void hash(Hasher128& hasher, const Symbol& symbol);

}  // namespace quorel
