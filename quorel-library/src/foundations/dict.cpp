/*
 * Implements an insertion-ordered dictionary as two parallel lists, keys and values, behind a
 * shared, copy-on-write map. Lookups scan the key list while it is small and use a hash index from
 * key to position once it has grown. Writers go through mutable_map first, which creates or
 * unshares the map, and must keep both lists and the index in step. Readers treat a missing map as
 * an empty dictionary. The rest builds on these lookups and spans: conversion to arrays, printing,
 * hashing and comparison.
 */
#include "quorel/foundations/dict.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/list_format.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/loading/data_values.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

namespace {

constexpr std::size_t kMaxReprPairs = 40;

// Up to this many pairs a key is found by scanning `keys`, and the map's
// index stays empty: most dictionaries are small, and the index costs an
// allocation per key. Past it the index holds every key; an empty index
// always means "scan".
constexpr std::size_t kScanLimit = 8;

// The gate for changing an existing dictionary: it gives an empty one a map and makes sure a
// shared map is not altered under its other holders. The reference is good only until the map is
// shared or replaced again.
DictionaryMap& mutable_map(Dictionary& dict) {
    if (!dict.map) dict.map = Rc<DictionaryMap>::make();
    return dict.map.make_mut();
}

std::optional<uint64_t> scan_for(const DictionaryMap& map, std::string_view key) {
    const SharedVector<SharedString>& keys = map.keys;
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].view() == key) return i;
    return std::nullopt;
}

std::optional<uint64_t> position_in(const DictionaryMap& map, std::string_view key) {
    // An index, when present, holds every key, so a miss in it is final and needs no scan
    // afterwards.
    if (map.index.empty()) return scan_for(map, key);
    auto it = map.index.find(std::string(key));
    if (it == map.index.end()) return std::nullopt;
    return it->second;
}

std::optional<uint64_t> position_of(const Dictionary& dict, std::string_view key) {
    if (!dict.map) return std::nullopt;
    return position_in(*dict.map, key);
}

// Room for as many keys as the map has reserved for (a reader that knows
// its count reserves the key list ahead).
void build_index(DictionaryMap& map) {
    // The extra one leaves room for the key whose insertion triggered the build.
    map.index.reserve(std::max(map.keys.capacity(), map.keys.size() + 1));
    for (std::size_t i = 0; i < map.keys.size(); ++i) map.index.try_emplace(map.keys[i].str(), i);
}

// Takes the pair at `pos` out and closes the gap.
Value erase_at(DictionaryMap& map, uint64_t pos) {
    // Copied out first, since the shift below overwrites this slot.
    Value taken = map.values[pos];
    std::size_t len = map.keys.size();
    // Read once before erasing. The index stays in use even when the dictionary shrinks to the
    // scan limit or below; it goes back to scanning when the last key leaves and the index is
    // empty.
    const bool indexed = !map.index.empty();
    if (indexed) map.index.erase(std::string(map.keys[pos].view()));
    auto keys = map.keys.make_mut();
    auto values = map.values.make_mut();
    for (std::size_t i = pos; i + 1 < len; ++i) {
        keys[i] = std::move(keys[i + 1]);
        values[i] = std::move(values[i + 1]);
        // Each moved key now sits one place lower, and a stale position would make later lookups
        // return the wrong value.
        if (indexed) map.index[std::string(keys[i].view())] = i;
    }
    map.keys.truncate(len - 1);
    map.values.truncate(len - 1);
    return taken;
}

}  // namespace

Dictionary dictionary_new() {
    return Dictionary{};
}

std::size_t dictionary_len(const Dictionary& dict) {
    return dict.map ? dict.map->keys.size() : 0;
}

// The pointer refers into the map and lasts only as long as that map is neither changed nor
// released.
const Value* dictionary_find(const Dictionary& dict, std::string_view key) {
    auto pos = position_of(dict, key);
    return pos ? &dict.map->values[*pos] : nullptr;
}

SharedString dictionary_missing_key(std::string_view key) {
    return dict_missing_key_message(repr_string(key).view());
}

MessageResult<Value> dictionary_get(const Dictionary& dict, std::string_view key) {
    if (const Value* value = dictionary_find(dict, key)) return *value;
    return std::unexpected(dictionary_missing_key(key));
}

MessageResult<Value> dictionary_at(const Dictionary& dict, std::string_view key,
                                   std::optional<Value> default_value) {
    if (const Value* value = dictionary_find(dict, key)) return *value;
    if (default_value) return std::move(*default_value);
    return std::unexpected(dict_missing_key_no_default(repr_string(key).view()));
}

// Gives write access to an existing value and never adds a key. The lookup comes before
// mutable_map, so a miss neither creates nor copies a map; unsharing keeps positions, so `pos`
// still holds afterwards.
HintedMessageResult<Value*> dictionary_at_mut(Dictionary& dict, std::string_view key) {
    auto pos = position_of(dict, key);
    if (!pos)
        return std::unexpected(
            HintedMessage{dictionary_missing_key(key), "use `insert` to add or update values"});
    return &mutable_map(dict).values.mut(*pos);
}

// Replaces the value of a known key in place, keeping its position, or appends a new pair at the
// end.
void dictionary_insert(Dictionary& dict, SharedString key, Value value) {
    DictionaryMap& map = mutable_map(dict);
    if (map.index.empty()) {
        if (auto at = scan_for(map, key.view())) {
            map.values.mut(*at) = std::move(value);
            return;
        }
        // With 8 pairs stored, a ninth distinct key gets here: the 8 are indexed, then the new key
        // is entered at position 8 below.
        if (map.keys.size() >= kScanLimit) build_index(map);
    }
    if (!map.index.empty() || map.keys.size() >= kScanLimit) {
        // One call both looks the key up and claims the next position, which is right only because
        // the push_back calls follow straight after.
        auto [it, fresh] = map.index.try_emplace(key.str(), map.keys.size());
        if (!fresh) {
            map.values.mut(it->second) = std::move(value);
            return;
        }
    }
    map.keys.push_back(std::move(key));
    map.values.push_back(std::move(value));
}

// Removes duplicates in place: a repeated key keeps its first position and takes its last value.
// Keys a, b, a, c with values 1, 2, 3, 4 give a: 3, b: 2, c: 4. Lists of different lengths raise
// an internal error.
Dictionary dictionary_from_pairs(SharedVector<SharedString> keys, SharedVector<Value> values) {
    const std::size_t n = keys.size();
    if (values.size() != n)
        throw_internal_error("dictionary: keys and values of different lengths");
    if (n == 0) return Dictionary{};
    Dictionary dict{Rc<DictionaryMap>::make()};
    DictionaryMap& map = dict.map.make_mut();
    // Decided by the count before duplicates are removed, so a result of 8 or fewer pairs may
    // carry an index. That is consistent, as the index then holds each kept key.
    const bool indexed = n > kScanLimit;
    if (indexed) map.index.reserve(n);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::optional<uint64_t> earlier;
        if (indexed) {
            // Records `kept`, not `i`, because that is the slot the key will occupy once the gaps
            // left by duplicates are closed.
            auto [it, fresh] = map.index.try_emplace(keys[i].str(), kept);
            if (!fresh) earlier = it->second;
        } else {
            for (std::size_t k = 0; k < kept && !earlier; ++k)
                if (keys[k].view() == keys[i].view()) earlier = k;
        }
        if (earlier) {
            values.mut(*earlier) = std::move(values.mut(i));
            continue;
        }
        // Skipped until the first duplicate, which avoids moving an element onto itself.
        if (kept != i) {
            keys.mut(kept) = std::move(keys.mut(i));
            values.mut(kept) = std::move(values.mut(i));
        }
        ++kept;
    }
    keys.truncate(kept);
    values.truncate(kept);
    map.keys = std::move(keys);
    map.values = std::move(values);
    return dict;
}

MessageResult<Value> dictionary_remove(Dictionary& dict, std::string_view key,
                                       std::optional<Value> default_value) {
    // A missing key returns the default or an error before mutable_map is reached, so the map is
    // left shared as it was.
    auto pos = position_of(dict, key);
    if (!pos) {
        if (default_value) return std::move(*default_value);
        return std::unexpected(dictionary_missing_key(key));
    }
    return erase_at(mutable_map(dict), *pos);
}

MessageResult<Value> dictionary_take(Dictionary& dict, std::string_view key) {
    return dictionary_remove(dict, key, std::nullopt);
}

// Later pairs win: keys already in `dict` keep their place and take the new value, others are
// appended in the order of `other`.
void dictionary_extend(Dictionary& dict, Dictionary other) {
    if (!other.map) return;
    // An empty target simply takes over the whole map, index included.
    if (!dict.map) {
        dict = std::move(other);
        return;
    }
    if (other.map.is_unique()) {
        // Nobody else sees `other`: its entries can be moved over.
        DictionaryMap& source = other.map.make_mut();
        for (std::size_t i = 0; i < source.keys.size(); ++i)
            dictionary_insert(dict, std::move(source.keys.mut(i)), std::move(source.values.mut(i)));
        return;
    }
    // A shared map must stay whole for its other holders, so keys and values are copied. This also
    // covers extending a dictionary with itself.
    for (std::size_t i = 0; i < other.map->keys.size(); ++i)
        dictionary_insert(dict, other.map->keys[i], other.map->values[i]);
}

void make_dictionary_unique(Dictionary& dict) {
    (void)mutable_map(dict);
}

// The span borrows from the map, so it must not be used after the dictionary is changed or
// released. Position i here matches position i in dictionary_value_span.
std::span<const SharedString> dictionary_key_span(const Dictionary& dict) {
    if (!dict.map) return {};
    return dict.map->keys.as_span();
}

std::span<const Value> dictionary_value_span(const Dictionary& dict) {
    if (!dict.map) return {};
    return dict.map->values.as_span();
}

Dictionary dictionary_from_module(const Module& module) {
    Dictionary dict;
    for (const Scope::Entry& entry : module.scope().entries())
        dictionary_insert(dict, entry.name, entry.binding.value);
    return dict;
}

Array dictionary_keys(const Dictionary& dict) {
    auto keys = dictionary_key_span(dict);
    auto out = SharedVector<Value>::with_capacity(keys.size());
    for (const SharedString& key : keys) out.push_back(Value(key));
    return Array::from_items(std::move(out));
}

Array dictionary_values_array(const Dictionary& dict) {
    return Array::from_items(SharedVector<Value>(dictionary_value_span(dict)));
}

Array dictionary_pairs(const Dictionary& dict) {
    auto keys = dictionary_key_span(dict);
    auto values = dictionary_value_span(dict);
    auto out = SharedVector<Value>::with_capacity(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        out.push_back(Value(array_from_pair(Value(keys[i]), values[i])));
    return Array::from_items(std::move(out));
}

namespace {

std::vector<std::string_view> key_views(std::span<const SharedString> keys) {
    std::vector<std::string_view> views;
    views.reserve(keys.size());
    for (const SharedString& key : keys) views.push_back(key.view());
    return views;
}

}  // namespace

SharedString reject_unexpected_keys(std::span<const SharedString> unexpected,
                                    std::optional<std::span<const SharedString>> valid) {
    // Declared outside the condition because the optional span passed below points into it. No
    // list at all and an empty list stay distinct: the first gives nullopt, the second an empty
    // span.
    std::vector<std::string_view> valid_views;
    if (valid) valid_views = key_views(*valid);
    return unexpected_keys(
        key_views(unexpected),
        valid ? std::optional<std::span<const std::string_view>>(valid_views) : std::nullopt);
}

// Tells whether a key can be printed without quotes. `a-1` and `_x` can; `1a`, `-a` and the empty
// key cannot.
bool is_bare_key(std::string_view key) {
    if (key.empty()) return false;
    int32_t i = 0;
    const auto len = static_cast<int32_t>(key.size());
    bool first = true;
    while (i < len) {
        UChar32 c;
        U8_NEXT(key.data(), i, len, c);
        // U8_NEXT moves `i` past the character and yields a negative value for malformed UTF-8,
        // which is never bare.
        if (c < 0) return false;
        bool ok = first ? (c == '_' || u_hasBinaryProperty(c, UCHAR_XID_START))
                        : (c == '_' || c == '-' || u_hasBinaryProperty(c, UCHAR_XID_CONTINUE));
        if (!ok) return false;
        first = false;
    }
    return true;
}

std::string repr_dictionary(const Dictionary& dict) {
    auto keys = dictionary_key_span(dict);
    // Marks an empty dictionary with a colon, as plain `()` would not show which kind of
    // collection it is.
    if (keys.empty()) return "(:)";
    auto values = dictionary_value_span(dict);
    std::vector<SharedString> parts;
    for (std::size_t i = 0; i < keys.size() && i < kMaxReprPairs; ++i) {
        std::string part =
            is_bare_key(keys[i].view()) ? keys[i].str() : repr_string(keys[i].view()).str();
        part += ": ";
        part += repr_value(values[i]).view();
        parts.emplace_back(part);
    }
    // With 43 pairs, 40 are printed and the last part reads `.. (3 pairs omitted)`.
    if (keys.size() > kMaxReprPairs)
        parts.emplace_back(".. (" + std::to_string(keys.size() - kMaxReprPairs) +
                           " pairs omitted)");
    return pretty_list_repr(parts, false);
}

// Writes the pair count first, then pairs in stored order. The map's index is left out, so whether
// it has been built does not affect the hash.
void hash_dictionary(const Dictionary& dict, Hasher128& hasher) {
    auto keys = dictionary_key_span(dict);
    auto values = dictionary_value_span(dict);
    hasher.write_length_prefix(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        hasher.write_str(keys[i].view());
        hash_value(values[i], hasher);
    }
}

// Order does not matter. Keys are unique within a dictionary, so equal lengths plus finding each
// key of `a` in `b` rule out extra keys in `b`.
bool dictionaries_equal(const Dictionary& a, const Dictionary& b, ValuesEqualFn values_equal) {
    if (dictionary_len(a) != dictionary_len(b)) return false;
    auto keys = dictionary_key_span(a);
    auto values = dictionary_value_span(a);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Value* other = dictionary_find(b, keys[i].view());
        if (!other || !values_equal(values[i], *other)) return false;
    }
    return true;
}

}  // namespace quorel
