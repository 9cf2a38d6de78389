#pragma once
// The string methods that search for a pattern. Every offset is a byte
// offset; grapheme clusters play no part.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "quorel/foundations/regex.hpp"

namespace quorel {

// Occurrences of a literal, left to right without overlap; the empty literal
// occurs at every code point boundary, both ends included.
std::vector<std::size_t> literal_occurrences(std::string_view text, std::string_view needle);

// Without a pattern: the maximal runs of non-white-space. A regex search
// can fail: past its step bound (see `regex_search`).
MessageResult<Array> string_split(std::string_view text,
                                  const std::optional<StringPattern>& pattern);
MessageResult<bool> string_contains(std::string_view text, const StringPattern& pattern);
MessageResult<bool> string_starts_with(std::string_view text, const StringPattern& pattern);
MessageResult<bool> string_ends_with(std::string_view text, const StringPattern& pattern);
MessageResult<std::optional<SharedString>> string_find(std::string_view text,
                                                       const StringPattern& pattern);
MessageResult<std::optional<int64_t>> string_position(std::string_view text,
                                                      const StringPattern& pattern);
MessageResult<std::optional<MatchRecord>> string_match(std::string_view text,
                                                       const StringPattern& pattern);
MessageResult<std::vector<MatchRecord>> string_matches(std::string_view text,
                                                       const StringPattern& pattern);

// Calls a replacement function with one match; the function-call machinery
// fills this in. Its result is cast to a string by the caller of the seam.
using ReplacementCall =
    std::function<DiagResult<SharedString>(const Function&, const MatchRecord&)>;
// At most `count` replacements (all when absent). A function replacement
// without a caller is an internal fault. A failed search is reported at `span`.
DiagResult<SharedString> string_replace(std::string_view text, const StringPattern& pattern,
                                        const StringReplacement& replacement,
                                        std::optional<uint64_t> count,
                                        const ReplacementCall& call = {},
                                        NodeSpan span = NodeSpan::detached());

// Both sides unless `side` says one; without a pattern trims white space.
MessageResult<SharedString> string_trim(std::string_view text,
                                        const std::optional<StringPattern>& pattern,
                                        std::optional<TrimSide> side, bool repeat);

// Native entries of the pattern methods.
DiagResult<Value> native_str_split(Arguments args);
DiagResult<Value> native_str_contains(Arguments args);
DiagResult<Value> native_str_starts_with(Arguments args);
DiagResult<Value> native_str_ends_with(Arguments args);
DiagResult<Value> native_str_find(Arguments args);
DiagResult<Value> native_str_position(Arguments args);
DiagResult<Value> native_str_match(Arguments args);
DiagResult<Value> native_str_matches(Arguments args);
DiagResult<Value> native_str_trim(Arguments args);
// `call` runs a function replacement (see `ReplacementCall`).
DiagResult<Value> native_str_replace(Arguments args, const ReplacementCall& call = {});

}  // namespace quorel
