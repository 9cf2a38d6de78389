#pragma once
// Small casts and value operations that several subsystems share. Each cast
// reports with the standard "expected …, found …" message.
#include <cstdint>
#include <string>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// Exactly a boolean (a while condition, a typed attribute).
HintedMessageResult<bool> cast_bool(Value value);
// An integer or auto ("expected integer or auto, found …").
HintedMessageResult<Smart<int64_t>> cast_smart_int(Value value);
// Exactly a dictionary; exactly an integer (floats are not converted).
HintedMessageResult<Dictionary> cast_value_to_dictionary(Value value);
HintedMessageResult<int64_t> cast_value_to_integer(Value value);

// A closure function with a fresh hash, at the detached span; the evaluator
// then gives it the span of the closure expression.
Function function_from_closure(ClosureBody closure);

// How the structured-data readers name what they expected of an input item.
inline constexpr std::string_view data_value_expectation = "a Quorel value";

// A dictionary's pairs in insertion order, taken over when the dictionary
// was its map's only holder and shared (copy on write) otherwise.
struct DictionaryEntries {
    SharedVector<SharedString> keys;
    SharedVector<Value> values;  // parallel to `keys`
    std::size_t size() const { return keys.size(); }
};
DictionaryEntries dict_into_entries(Dictionary dict);

}  // namespace quorel
