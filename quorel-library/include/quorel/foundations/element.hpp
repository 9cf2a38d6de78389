#pragma once
// Element kinds: the static record of each kind with its field table, the
// box an instance lives in, and the small vocabulary element structs are
// written in. The templates that turn a struct into its record are in
// element_define.hpp, which only element definition files include.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/scope.hpp"
#include "quorel/foundations/type.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel {

struct PassContext;  // what every routine of a compilation pass receives
using FieldId = uint8_t;

// An optional field value: unset differs from every value, `none` included.
//
// A value of two cache lines or more (a block's side strokes, its corner
// radii) is kept apart and shared by the element's copies: layout reads
// every field of each element it places, set or not, and an element stays a
// few cache lines long however many such fields it declares.
template <class T>
class Settable {
    static constexpr bool kApart = sizeof(T) >= 128;

  public:
    using value_type = T;
    Settable() = default;
    Settable(T value) { set(std::move(value)); }  // NOLINT: a set value
    bool is_set() const noexcept { return static_cast<bool>(value_); }
    const T& get() const { return *value_; }
    const T* get_if() const noexcept {
        if constexpr (kApart) {
            return value_.get();
        } else {
            return value_ ? &*value_ : nullptr;
        }
    }
    void set(T value) {
        if constexpr (kApart) {
            value_ = make_rc<T>(std::move(value));
        } else {
            value_ = std::move(value);
        }
    }
    void unset() noexcept {
        if constexpr (kApart) {
            value_ = nullptr;
        } else {
            value_.reset();
        }
    }

  private:
    std::conditional_t<kApart, Rc<T>, std::optional<T>> value_;
};

// Interfaces an element kind may implement, asked through its capability slot.
struct CapabilityId {
    uint64_t lo = 0;
    uint64_t hi = 0;
    friend constexpr bool operator==(CapabilityId, CapabilityId) = default;
};
namespace capability {
inline constexpr CapabilityId plain_text{0x7a3c51e2d08f4b61, 0x1};
inline constexpr CapabilityId locatable{0x2f9d0c8ab1e34d57, 0x2};
inline constexpr CapabilityId tag_bearing{0x93be41f0c27a5d18, 0x3};
inline constexpr CapabilityId query_exempt{0x5c0e8d73a94f12b6, 0x4};
inline constexpr CapabilityId unlabellable{0xd41a6f2e83c07b95, 0x5};
inline constexpr CapabilityId synthesize{0x68f2b9d05e1c3a47, 0x6};
inline constexpr CapabilityId show_set{0xa7c3e05b19f2d864, 0x7};
// May be the kind of a figure (images, tables, raw text).
inline constexpr CapabilityId figurable{0x3be7a0c49d15f268, 0x8};
// Laid out by math layout: outside an equation such an element is wrapped in
// one. Every math element but the equation answers it.
inline constexpr CapabilityId math_layout{0xb07e3d9a51c6f284, 0x8};
}  // namespace capability

// Capabilities without operations answer this one table.
struct MarkerCapability {};
inline constexpr MarkerCapability marker_capability{};

// Appends the element's own text (a text element its text, a space " ").
struct PlainTextCapability {
    void (*plain_text)(const Content& content, std::string& out);
};

// Fills fields that depend on the styles before layout. The routine makes
// the element unique and clears its cached hash before it writes
// (`content_fields_mut` does both).
struct SynthesizeCapability {
    DiagResult<void> (*synthesize)(Content& content, PassContext& engine, const StyleChain& styles);
};

// The styles the kind itself puts in front of the user's show-set rules
// when an element of it is shown under `styles`.
struct ShowSetCapability {
    Styles (*show_set)(const Content& content, const StyleChain& styles);
};

// The answers of kinds that are located and tagged, located only, or tagged
// only, and carry no other capability.
const void* locatable_tagged_capability(CapabilityId id);
const void* locatable_capability(CapabilityId id);
const void* tagged_capability(CapabilityId id);

// What the repr of content needs of the value repr, which is not this file's.
struct ReprHooks {
    std::string (*value)(const Value& value);
    // Parenthesised, one item per line past 50 characters.
    std::string (*list)(std::span<const std::string> items, bool trailing_comma);
};

// Each kind's lazily filled block: the element function's scope.
struct ElementStore {
    std::once_flag scope_once;
    std::optional<Scope> scope;
};

struct ElementFieldEntry {
    std::string_view name = {};
    std::string_view docs = {};
    bool positional = false;
    bool variadic = false;
    bool required = false;
    bool settable = false;
    bool synthesized = false;

    // The kinds of value the field accepts.
    std::span<const NativeTypeId> (*input_info)() = nullptr;
    // nullptr: no default (required and synthesized fields).
    Value (*default_value)() = nullptr;
    bool (*has)(const Content& content) = nullptr;
    std::optional<Value> (*get)(const Content& content) = nullptr;
    std::optional<Value> (*get_with_styles)(const Content& content,
                                            const StyleChain& styles) = nullptr;
    std::optional<Value> (*get_from_styles)(const StyleChain& styles) = nullptr;
    void (*materialize)(Content& content, const StyleChain& styles) = nullptr;
    bool (*eq)(const Content& a, const Content& b) = nullptr;
};

// One per element kind, immutable; its address is the kind's identity.
struct ElementRecord {
    std::string_view name = {};   // "heading"
    std::string_view title = {};  // "Heading"
    std::string_view docs = {};
    std::span<const std::string_view> keywords = {};
    std::span<const ElementFieldEntry> fields = {};  // index = field id
    std::string_view debug_name = {};                // "HeadingElem"

    std::optional<FieldId> (*field_id_by_name)(std::string_view name) = nullptr;
    DiagResult<Content> (*construct)(PassContext& engine, Arguments& args) = nullptr;
    DiagResult<Styles> (*set)(PassContext& engine, Arguments& args) = nullptr;
    // nullptr for kinds without a localized name.
    SharedString (*local_name)(std::string_view lang,
                               std::optional<std::string_view> region) = nullptr;
    Scope (*scope)() = nullptr;
    const void* (*capability)(CapabilityId id) = nullptr;
    void (*drop)(PackedElementHeader* header) noexcept = nullptr;
    Content (*clone)(const Content& content) = nullptr;
    Hash128 (*hash)(const Content& content) = nullptr;
    void (*debug)(const Content& content, std::string& out) = nullptr;
    // nullptr: the field equalities decide.
    bool (*eq)(const Content& a, const Content& b) = nullptr;
    // nullptr: the generic repr (name and set fields).
    std::string (*repr)(const Content& content, const ReprHooks& hooks) = nullptr;
    ElementStore& (*store)() = nullptr;
};

// The allocation of an instance: header first, then the element's fields.
template <class E>
struct alignas(16) ElementBox : PackedElementHeader {
    template <class... A>
    explicit ElementBox(A&&... args) : fields(std::forward<A>(args)...) {}
    ElementBox(const ElementBox& other) : PackedElementHeader(other), fields(other.fields) {}
    E fields;
};

// A new instance with a fresh header and the detached span.
template <class E>
Content make_content(E fields) {
    return Content(new ElementBox<E>(std::move(fields)), &E::record(), NodeSpan::detached());
}

template <class E>
bool content_is(const Content& content) {
    return content.record() == &E::record();
}
// The fields of an instance of kind E, or nullptr for another kind.
template <class E>
const E* content_as(const Content& content) {
    if (!content_is<E>(content)) return nullptr;
    return &static_cast<const ElementBox<E>*>(content.header())->fields;
}
// Write access for an instance known to be of kind E: makes it unique and
// forgets the cached field hash.
template <class E>
E& content_fields_mut(Content& content) {
    if (!content_is<E>(content)) throw_internal_error("content_fields_mut: another element kind");
    auto& header = content.make_unique();
    header.field_hash = 0;
    return static_cast<ElementBox<E>&>(header).fields;
}

// Field descriptors: each element struct lists its fields in
// `static constexpr auto fields()` as a tuple of these, in field-table order.
namespace field_flag {
inline constexpr uint8_t positional = 1;
inline constexpr uint8_t variadic = 2;
inline constexpr uint8_t required = 4;
inline constexpr uint8_t settable = 8;
inline constexpr uint8_t synthesized = 16;
// Not in the field table: the innermost set value decides even where the
// value type could fold.
inline constexpr uint8_t innermost = 32;
}  // namespace field_flag

template <class T>
struct SettableInner {
    using type = T;
};
template <class T>
struct SettableInner<Settable<T>> {
    using type = T;
};

template <auto Member>
struct MemberTraits;
template <class E, class T, T E::*M>
struct MemberTraits<M> {
    using Element = E;
    using Stored = T;
};

// A field stored in the struct.
template <auto Member>
struct StoredField {
    using Stored = typename MemberTraits<Member>::Stored;
    using ValueType = typename SettableInner<Stored>::type;
    static constexpr auto member = Member;
    std::string_view name;
    std::string_view docs;
    uint8_t flags = 0;
    ValueType (*default_of)() = nullptr;
    bool has_default = false;  // kept apart: a null test of the pointer is not constant everywhere
};
template <auto Member>
constexpr StoredField<Member> field(std::string_view name, std::string_view docs, uint8_t flags) {
    return {name, docs, flags, nullptr, false};
}
template <auto Member>
constexpr StoredField<Member> field(std::string_view name, std::string_view docs, uint8_t flags,
                                    typename StoredField<Member>::ValueType (*default_of)()) {
    return {name, docs, flags, default_of, true};
}

// A settable field that lives only in styles (the instance never holds it).
template <class T>
struct StyleField {
    using ValueType = T;
    std::string_view name;
    std::string_view docs;
    uint8_t flags = field_flag::settable;
    T (*default_of)() = nullptr;
    bool has_default = false;
};
template <class T>
constexpr StyleField<T> style_field(std::string_view name, std::string_view docs,
                                    T (*default_of)()) {
    return {name, docs, field_flag::settable, default_of, true};
}

// A constructor parameter: in the table for documentation, never stored,
// and without a field id.
struct ParamField {
    std::string_view name;
    std::string_view docs;
};
constexpr ParamField param(std::string_view name, std::string_view docs) {
    return {name, docs};
}
// A parameter that also describes what it accepts, and its default if it has one.
template <class T>
struct TypedParamField {
    using ValueType = T;
    std::string_view name;
    std::string_view docs;
    T (*default_of)() = nullptr;
    bool has_default = false;  // kept apart: a null test of the pointer is not constant everywhere
};
template <class T>
constexpr TypedParamField<T> param(std::string_view name, std::string_view docs,
                                   T (*default_of)()) {
    return {name, docs, default_of, true};
}
// A described parameter without a default.
template <class T>
constexpr TypedParamField<T> param(std::string_view name, std::string_view docs) {
    return {name, docs, nullptr, false};
}

// A field stored but not in the table: copied, released, hashed and shown
// by the debug text, without a field id.
template <auto Member>
struct InternalField {
    static constexpr auto member = Member;
    std::string_view name;
};
template <auto Member>
constexpr InternalField<Member> internal_field(std::string_view name) {
    return {name};
}

// What an element struct says about itself besides its fields.
struct ElementInfo {
    std::string_view name;
    std::string_view title;
    std::string_view docs;
    std::string_view debug_name;
};

// The element function's scope, built from the record's scope slot on first use.
const Scope& element_scope(const ElementRecord& record);

// Whether the kind answers the capability.
bool element_has_capability(const ElementRecord& record, CapabilityId id);
// The field id of a name: "label" is always the label's 255; other names go
// to the record's lookup.
std::optional<FieldId> element_field_id(const ElementRecord& record, std::string_view name);
// The field's value under the chain (the innermost set value, folded where
// the field folds, else the default); nothing for an id past the table or a
// field that styles cannot give.
std::optional<Value> element_field_from_styles(const ElementRecord& record, FieldId id,
                                               const StyleChain& styles);
// The record's set rule, then the final check of the arguments; a failing
// check drops the styles built.
DiagResult<Styles> element_set_rule(const ElementRecord& record, PassContext& engine,
                                    Arguments args);

}  // namespace quorel
