#pragma once
// The string type: extraction by UTF-8 byte index and by grapheme cluster,
// the conversion of values to text, repetition, code points, normal forms and
// blind text. Bodies return a plain message; the native entries (over an
// argument list) raise it at the list's span and cast errors at the value.
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// --- Index rule and extraction ---------------------------------------------

// A negative index counts from the end; the end itself is valid; an index
// inside a character fails and is never rounded.
MessageResult<std::size_t> resolve_string_index(std::string_view text, int64_t index);

MessageResult<SharedString> string_slice(std::string_view text, int64_t start,
                                         std::optional<int64_t> end, std::optional<int64_t> count);
// The first grapheme cluster at `index`; the default (any value) when out of
// range, but a non-boundary index fails even with a default.
MessageResult<Value> string_at(std::string_view text, int64_t index, std::optional<Value> fallback);
MessageResult<SharedString> string_first(std::string_view text,
                                         std::optional<SharedString> fallback);
MessageResult<SharedString> string_last(std::string_view text,
                                        std::optional<SharedString> fallback);

Array string_clusters(std::string_view text);
Array string_codepoints(std::string_view text);
// Clusters in reverse order, each kept intact (combining marks stay behind
// their base).
SharedString string_reverse(std::string_view text);

// "cannot repeat this string {} times" when the result would not fit, also
// for results far beyond what a document can use, before allocating.
inline constexpr uint64_t max_repeated_string_bytes = uint64_t(1) << 31;
MessageResult<SharedString> repeat_string(std::string_view text, uint64_t count);

// --- Conversion to text ----------------------------------------------------

// An integer still to be formatted with the base, or the converted text.
using StrInput = std::variant<int64_t, SharedString>;
// Integer, float, decimal, version, bytes, label, type, string (and a symbol's text).
HintedMessageResult<StrInput> cast_to_str_input(Value value);
// "base must be between 2 and 36" / "base is only supported for integers".
MessageResult<SharedString> construct_string(StrInput input, int64_t base);

// A string or symbol holding exactly one Unicode scalar value.
HintedMessageResult<char32_t> cast_char(const Value& value);

// --- Code points, normal forms, blind text ---------------------------------

// "0xd800 is not a valid codepoint" for surrogates and numbers past U+10FFFF.
MessageResult<SharedString> string_from_code_point(uint32_t code);

enum class NormalForm : uint8_t { nfc, nfd, nfkc, nfkd };
HintedMessageResult<NormalForm> cast_normal_form(const Value& value);
SharedString string_normalize(std::string_view text, NormalForm form);

// The same words for the same count everywhere; "--" becomes an en dash.
SharedString blind_text(uint64_t words);

// Canonical combining class 220 (below).
bool is_bottom_accent(char32_t c);

// --- Native entries --------------------------------------------------------
// Each reads its parameters in order (the receiver first as `self`), finishes
// the list and runs the body.

DiagResult<Value> native_str_construct(Arguments args);
DiagResult<Value> native_str_len(Arguments args);
DiagResult<Value> native_str_first(Arguments args);
DiagResult<Value> native_str_last(Arguments args);
DiagResult<Value> native_str_at(Arguments args);
DiagResult<Value> native_str_slice(Arguments args);
DiagResult<Value> native_str_clusters(Arguments args);
DiagResult<Value> native_str_codepoints(Arguments args);
DiagResult<Value> native_str_rev(Arguments args);
DiagResult<Value> native_str_to_unicode(Arguments args);
DiagResult<Value> native_str_from_unicode(Arguments args);
DiagResult<Value> native_str_normalize(Arguments args);
DiagResult<Value> native_lorem(Arguments args);

}  // namespace quorel
