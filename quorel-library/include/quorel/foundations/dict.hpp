#pragma once
// Dictionaries: string keys to values in insertion order. Every change makes
// the map exclusively owned first, so other handles never see it.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/args_type.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/foundations/value_compare.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

Dictionary dictionary_new();
std::size_t dictionary_len(const Dictionary& dict);
// The stored value, or nullptr.
const Value* dictionary_find(const Dictionary& dict, std::string_view key);

// "dictionary does not contain key \"k\"".
SharedString dictionary_missing_key(std::string_view key);

MessageResult<Value> dictionary_get(const Dictionary& dict, std::string_view key);
// A copy of the value; else the default; else the missing-key message with
// " and no default value was specified".
MessageResult<Value> dictionary_at(const Dictionary& dict, std::string_view key,
                                   std::optional<Value> default_value);
// Write access to an existing key's value, with the hint to use `insert`.
HintedMessageResult<Value*> dictionary_at_mut(Dictionary& dict, std::string_view key);
// A new key goes to the end; an existing key keeps its place and stored key.
void dictionary_insert(Dictionary& dict, SharedString key, Value value);
// Removes the pair (the rest keep their order); absent: the default, else
// the plain missing-key message. A failure leaves the pairs unchanged.
MessageResult<Value> dictionary_remove(Dictionary& dict, std::string_view key,
                                       std::optional<Value> default_value);
MessageResult<Value> dictionary_take(Dictionary& dict, std::string_view key);
// Inserts every pair of `other` in its order.
void dictionary_extend(Dictionary& dict, Dictionary other);
void make_dictionary_unique(Dictionary& dict);
// One pair per binding of the module's scope, in the scope's order.
Dictionary dictionary_from_module(const Module& module);

Array dictionary_keys(const Dictionary& dict);
Array dictionary_values_array(const Dictionary& dict);
Array dictionary_pairs(const Dictionary& dict);
// The pairs in insertion order.
std::span<const SharedString> dictionary_key_span(const Dictionary& dict);
std::span<const Value> dictionary_value_span(const Dictionary& dict);

// "unexpected key(s) \"a\" and \"b\", valid keys are \"x\", \"y\", and \"z\""
// (keys shown unescaped).
SharedString reject_unexpected_keys(std::span<const SharedString> unexpected,
                                    std::optional<std::span<const SharedString>> valid);

// Identifier keys are printed bare.
bool is_bare_key(std::string_view key);
std::string repr_dictionary(const Dictionary& dict);
// Count, then each key's bytes and 0xFF and the value's hash, in order.
void hash_dictionary(const Dictionary& dict, Hasher128& hasher);
// Order plays no part.
bool dictionaries_equal(const Dictionary& a, const Dictionary& b,
                        ValuesEqualFn values_equal = &quorel::values_equal);

}  // namespace quorel
