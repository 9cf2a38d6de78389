#pragma once
// Structural 128-bit hashing of values. Every routine feeds its datum into
// the hasher in a fixed order, so that equal structures give equal hashes in
// every routine of one process: variant indexes, counts and presence as
// 64-bit words, texts as their bytes and 0xFF, shared objects with a cached
// hash by those 16 bytes. A hash means nothing outside the process.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quorel/foundations/value.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/syntax/syntax_node.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

void hash_value(const Value& value, Hasher128& hasher);
// The free form, so that values can sit inside a `CachedHash`.
inline void hash(Hasher128& hasher, const Value& value) {
    hash_value(value, hasher);
}
// A fresh hasher over one value.
Hash128 hash128_value(const Value& value);

void hash_scope(const Scope& scope, Hasher128& hasher);
void hash_binding(const Binding& binding, Hasher128& hasher);
void hash_syntax_node(const syntax::SyntaxNode& node, Hasher128& hasher);
void hash_package_spec(const syntax::PackageSpec& spec, Hasher128& hasher);

// Runs: the caller feeds the count first.
void hash_str_slice(std::span<const SharedString> strings, Hasher128& hasher);
void hash_argument_items(std::span<const ArgumentItem> items, Hasher128& hasher);
// A shared list of 64-bit words (the overflow of a bit set): count and raw words.
void hash_word_list(std::span<const uint64_t> words, Hasher128& hasher);

// Kind, identity or the closure body's cached hash, then the span.
void hash_function_value(const Function& function, Hasher128& hasher);
// The closure body's hash, computed and stored on first use.
Hash128 hash_closure_cached(const Closure& closure);
void hash_module(const Module& module, Hasher128& hasher);
// The cached hash of the module's bytes, then its state key. A missing
// module hashes as an empty one.
void hash_plugin_module(const PluginModule* module, Hasher128& hasher);

// The colour's kind, then its four components as `color_components4` gives
// them (a grey as l, l, l, alpha; hues wrapped), as 32-bit patterns.
void hash_color(const Color& color, Hasher128& hasher);

// Spans take no part: closures are equal when their bodies hash alike.
bool functions_equal(const Function& a, const Function& b);

// Content and style entries. Their hashing reads the element header and the
// element record's hash slot, which the content code defines; until then a
// content hashes by its identity and a style entry by its word.
void hash_content(const Content& content, Hasher128& hasher);
Hash128 hash_style(const StyleEntry& entry);

// Byte buffers.
Bytes bytes_from_vector(std::vector<uint8_t> bytes);
// Wraps data that lives as long as the process (static data of the
// program) without copying it.
Bytes bytes_from_static(std::span<const uint8_t> data);
// Bytes that view the string's storage, without a copy.
Bytes bytes_from_text(SharedString text);
// The string a buffer made by `bytes_from_text` views, else null.
const SharedString* bytes_text(const Bytes& bytes);
std::span<const uint8_t> bytes_data(const Bytes& bytes);
// The same bytes as characters.
std::string_view bytes_chars(const Bytes& bytes);
// The buffer's cached hash (length, then bytes), computed once.
Hash128 hash_bytes_cached(const Bytes& bytes);
// The same buffer, or equal cached hashes.
bool bytes_equal(const Bytes& a, const Bytes& b);

}  // namespace quorel
