#pragma once
// Operations on content values: metadata, equality, hashing, repr, field
// access by name, sequences, styling and the walks over content. Every
// operation takes its content by value and returns the result, or changes
// the caller's value in place after making it unique.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel {

class Hasher128;

// Metadata. These make the instance unique and keep the cached field hash.
// A location is kept as its 128-bit identity.
void content_set_location(Content& content, Hash128 location);
Content content_with_location(Content content, Hash128 location);
std::optional<Hash128> content_location(const Content& content);
void content_set_label(Content& content, Label label);
Content content_labelled(Content content, Label label);
std::optional<Label> content_label(const Content& content);
void content_mark_prepared(Content& content);
bool content_is_prepared(const Content& content);
// Recipe indexes count from 1, so they never use the prepared bit.
Content content_guarded(Content content, std::size_t recipe);
bool content_is_guarded(const Content& content, std::size_t recipe);

// Writes the style chain's value of every field the instance does not hold.
void content_materialize(Content& content, const StyleChain& styles);

// Same kind and equal fields; header data and spans are not compared.
bool content_eq(const Content& a, const Content& b);
// The 128-bit hash of the fields, from the header's cache or computed and cached.
Hash128 content_field_hash(const Content& content);
// Element identity, label, location, lifecycle bits, field hash, span.
void hash_content(Hasher128& hasher, const Content& content);
// Whether `hash_content` writes the same for both, found without hashing
// them (the fields' hashes are worked out where not yet cached).
bool hash_content_inputs_equal(const Content& a, const Content& b);
// Count, then each entry's 128-bit hash.
void hash_styles(Hasher128& hasher, const Styles& styles);
bool styles_hash_eq(const Styles& a, const Styles& b);
void debug_styles(const Styles& styles, std::string& out);

std::string repr_content(const Content& content, const ReprHooks& hooks);
// For diagnostics only.
void debug_content(const Content& content, std::string& out);

// Field access by name; "label" is the pseudo-field of the label.
bool content_has_field(const Content& content, std::string_view name);
// The message without a span; the caller attaches it.
MessageResult<Value> content_get_by_name(const Content& content, std::string_view name,
                                         std::optional<Value> fallback);
MessageResult<Value> content_field_by_name(const Content& content, std::string_view name);
// Every field the instance holds, in table order, then "label" when labelled.
using ContentFieldList = std::vector<std::pair<std::string_view, Value>>;
ContentFieldList content_fields(const Content& content);
// What the data encoders write: "func" with the element's name, then the fields.
ContentFieldList content_serialized_fields(const Content& content);
// The map side of a data encoder. Formats with counted maps need the number
// of entries before the first one; each value goes through the encoder's own
// value writer, which may refuse it.
class DataMapWriter {
  public:
    virtual MessageResult<void> begin_map(std::size_t entries) = 0;
    virtual MessageResult<void> write_entry(std::string_view key, const Value& value) = 0;
    virtual MessageResult<void> end_map() = 0;

  protected:
    ~DataMapWriter() = default;
};
// Content as one map: "func" first, then the fields, "label" last; stops at
// the first entry the writer refuses.
MessageResult<void> serialize_content(const Content& content, DataMapWriter& writer);
// The element function of the content's kind, with the detached span.
Function content_func(const Content& content);

// A value as content: none is the empty sequence, content stays as it is.
MessageResult<Content> content_from_value(const Value& value);

// A new reference to the one shared empty sequence.
Content empty_content();
// No piece: the empty sequence; one: that piece itself; more: a sequence.
Content sequence_from_items(std::vector<Content> pieces);
// Joining splices sequences instead of nesting them.
Content content_concat(Content left, Content right);
// Attaches a style list: nothing for an empty one, merged into a styled
// element (new entries first), else a new styled wrapper.
Content content_with_styles(Content content, Styles styles);

// Appends the plain text of the content, depth-first in document order.
void plain_text_walk(const Content& content, std::string& out);
std::string content_plain_text(const Content& content);
// The content itself or the first piece inside it that matches.
using ContentMatcher = bool (*)(const Content& content, const void* selector);
std::optional<Content> content_query_first(const Content& content, ContentMatcher matches,
                                           const void* selector);

// The shared singletons; every call takes a new reference.
Content space_shared();
Content linebreak_shared();
Content parbreak_shared();
Content align_point_shared();

}  // namespace quorel
