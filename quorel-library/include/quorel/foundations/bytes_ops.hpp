#pragma once
// The byte-string type: conversion from strings and arrays of integers,
// conversion back to text, and the index-taking methods.
#include <cstdint>
#include <optional>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlong forms).
bool is_valid_utf8(std::string_view bytes);
// The length of the longest well-formed UTF-8 prefix.
std::size_t utf8_valid_up_to(std::string_view bytes);

// A string (or a symbol's text), an array of integers 0..255, or bytes
// (returned as they are, sharing the content).
HintedMessageResult<Bytes> cast_to_bytes(Value value);
Bytes bytes_from_string(std::string_view text);
// "bytes are not valid utf-8".
MessageResult<SharedString> bytes_to_string(const Bytes& bytes);

// The byte as an integer, or the default; "byte index out of bounds (index:
// {}, len: {}) and no default value was specified".
MessageResult<Value> bytes_at(const Bytes& bytes, int64_t index, std::optional<Value> fallback);
// "byte index out of bounds (index: {}, len: {})" for a start or end outside 0..len.
MessageResult<Bytes> bytes_slice(const Bytes& bytes, int64_t start, std::optional<int64_t> end,
                                 std::optional<int64_t> count);

DiagResult<Value> native_bytes_construct(Arguments args);
DiagResult<Value> native_bytes_len(Arguments args);
DiagResult<Value> native_bytes_at(Arguments args);
DiagResult<Value> native_bytes_slice(Arguments args);

}  // namespace quorel
