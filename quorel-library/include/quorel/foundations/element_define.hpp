/*
 * Turns an element struct's field descriptors into a static `ElementRecord`, a set of function
 * pointers and a field table built at compile time. `make_record` fills each slot either from the
 * struct's own member or from a template here that walks the `fields()` tuple. Construct and set
 * move values from `Arguments` into the struct or into `Styles`, while the field entries read them
 * back from the instance, from the style chain, or from both folded together. Every conversion,
 * hash, comparison and debug text goes through `FieldOps<T>`. A field id is an index into
 * `positions<E>`, which gives the tuple position, so set rules, table lookups and the typed
 * readers agree only as long as they all translate through it.
 */
#pragma once
// Generates an element kind's record from its struct. Include this only in
// the source file that defines element kinds; everyone else uses element.hpp,
// and element_fields.hpp to read fields through the typed readers, which the
// definition file instantiates (`QUOREL_FIELD_READER`).
//
// An element struct lists its fields in field-table order:
//
//   struct LinebreakElem {
//       static constexpr ElementInfo info{"linebreak", "Line Break", "...", "LinebreakElem"};
//       Settable<bool> justify;
//       static constexpr auto fields() {
//           return std::tuple{field<&LinebreakElem::justify>(
//               "justify", "...", field_flag::settable, [] { return false; })};
//       }
//       static const ElementRecord& record();
//   };
//   QUOREL_DEFINE_ELEMENT(LinebreakElem)   // in the definition file
//
// Optional members replace the generated slots:
//   static constexpr bool internal = true;       construct refuses
//   static DiagResult<Content> construct(PassContext&, Arguments&);
//   static DiagResult<Styles> set(PassContext&, Arguments&);
//   static const void* capability(CapabilityId);
//   static bool eq(const Content&, const Content&);
//   static std::string repr(const Content&, const ReprHooks&);
//   static void debug(const Content&, std::string&);
//   static Hash128 field_hash(const Content&);    its own hash order
//   static Scope scope();
//   static SharedString local_name(std::string_view, std::optional<std::string_view>);
//   static constexpr std::array<std::string_view, N> keywords{...};
//
// A field's type T is handled through `FieldOps<T>` (value conversion,
// accepted kinds, hash, equality, debug text); kinds of later issues add
// specialisations for their own types. A `FieldOps<T>` that also has
// `static HintedMessageResult<T> cast(const Value&)` is read through it by
// the generated construct and set slots, so that the cast's hints reach the
// document.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/style_fold.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

// Declared but not defined for a general `T`, so a field whose type has no specialisation fails to
// compile. A specialisation has to be visible before `QUOREL_DEFINE_ELEMENT` instantiates the
// record.
template <class T>
struct FieldOps;

// Text of a failed field cast: the message of `describe_cast_error`.
inline SharedString field_cast_error(std::span<const NativeTypeId> accepted, const Value& found) {
    // Entry 0 is the message; entries after it are dropped, because a `MessageResult` carries a
    // single text.
    return describe_types_cast_error(accepted, found)[0];
}
// A hinted cast result as a field cast result: the message alone.
template <class T>
MessageResult<T> message_only(HintedMessageResult<T> result) {
    // Reads entry 0 without a size check, so a failed hinted result must hold at least its
    // message.
    if (!result) return std::unexpected(result.error()[0]);
    return std::move(*result);
}
[[nodiscard]] SharedString missing_argument_message(std::string_view name);
std::unexpected<DiagnosticList> cannot_construct_error(const Arguments& args);

// A field value read from an argument: through the hinted cast where the
// type has one, else through `from`.
template <class T>
DiagResult<T> field_from_argument(const Value& value, NodeSpan span) {
    // Decided at compile time for each type: a specialisation gains hints by adding `cast`, with
    // no change to the construct and set slots. Either way the error is placed at `span`, the
    // position of the argument the value came from.
    if constexpr (requires { FieldOps<T>::cast(value); }) {
        return hinted_result_at_span(FieldOps<T>::cast(value), span);
    } else {
        return result_at_span(FieldOps<T>::from(value), span);
    }
}

// Minimal argument takers used by the generated construct and set slots.
struct TakenArgument {
    Value value;
    // Kept beside the value because the argument has already left the list when its cast fails,
    // and the error still has to point at it.
    NodeSpan span;
};
// Removes every named argument with this name; the last one wins.
std::optional<TakenArgument> element_take_named(Arguments& args, std::string_view name);
// Removes the first positional argument.
std::optional<TakenArgument> element_take_positional(Arguments& args);
// Removes the first positional argument `accepts` says yes to.
std::optional<TakenArgument> element_find_positional(Arguments& args,
                                                     bool (*accepts)(const Value& value));
// Removes every positional argument, in order.
SharedVector<TakenArgument> element_take_all_positional(Arguments& args);

// The style chain's value for (record, field): the innermost one, or for a
// foldable type every level folded innermost first. Nothing without a match.
template <class T>
std::optional<T> style_chain_get(const StyleChain& chain, const ElementRecord& record,
                                 FieldId field) {
    return style_find_typed<T>(chain, record, field);
}
// `T` is deduced from the argument but must be exactly the field's `ValueType`:
// `styled_field_value` later reads the property back as that type. A caller with a convertible
// value, such as an `int` for an `int64_t` field, has to convert it first.
template <class T>
void push_style_property(Styles& styles, const ElementRecord& record, FieldId field, T value) {
    StyleProperty property;
    // The record's address identifies the kind, and lookups in the chain match on this pointer
    // together with the field id.
    property.element = &record;
    property.field = field;
    property.value = StyleValueBox::make<T, FieldOps<T>>(std::move(value));
    styles.entries.push_back(StyleEntry(std::move(property)));
}

// Field types of the generic elements.
template <>
struct FieldOps<bool> {
    static Value into(bool v) { return Value(v); }
    static MessageResult<bool> from(const Value& v) {
        // No conversion is tried: a value that does not hold a bool is an error that names the
        // accepted kinds.
        if (auto* b = v.get_if<bool>()) return *b;
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::bool_};
        return ids;
    }
    static void hash(Hasher128& h, bool v) { h.write_bool(v); }
    static bool eq(bool a, bool b) { return a == b; }
    static void debug(std::string& out, bool v) { out += v ? "true" : "false"; }
};
template <>
struct FieldOps<int64_t> {
    static Value into(int64_t v) { return Value(v); }
    static MessageResult<int64_t> from(const Value& v) {
        if (auto* i = v.get_if<int64_t>()) return *i;
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::int_};
        return ids;
    }
    static void hash(Hasher128& h, int64_t v) { h.write_i64(v); }
    static bool eq(int64_t a, int64_t b) { return a == b; }
    static void debug(std::string& out, int64_t v) { out += std::to_string(v); }
};
template <>
struct FieldOps<Content> {
    static Value into(const Content& v) { return Value(v); }
    static MessageResult<Content> from(const Value& v) { return content_from_value(v); }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::content};
        return ids;
    }
    static void hash(Hasher128& h, const Content& v) { hash_content(h, v); }
    static bool eq(const Content& a, const Content& b) { return content_eq(a, b); }
    static void debug(std::string& out, const Content& v) { debug_content(v, out); }
};
template <>
struct FieldOps<Styles> {
    static Value into(const Styles& v) { return Value(v); }
    static MessageResult<Styles> from(const Value& v) {
        if (auto* s = v.get_if<Styles>()) return *s;
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::styles};
        return ids;
    }
    static void hash(Hasher128& h, const Styles& v) { hash_styles(h, v); }
    static bool eq(const Styles& a, const Styles& b) { return styles_hash_eq(a, b); }
    static void debug(std::string& out, const Styles& v) { debug_styles(v, out); }
};
// A list field: an array value whose items cast one by one.
template <class T>
struct FieldOps<SharedVector<T>> {
    static Value into(const SharedVector<T>& v) {
        auto items = SharedVector<Value>::with_capacity(v.size());
        // Each item goes through its own `FieldOps`, so nested lists become nested arrays.
        for (const T& item : v) items.push_back(FieldOps<T>::into(item));
        return Value(Array::from_items(std::move(items)));
    }
    static MessageResult<SharedVector<T>> from(const Value& v) {
        const Array* array = v.get_if<Array>();
        if (!array) return std::unexpected(field_cast_error(accepts(), v));
        auto out = SharedVector<T>::with_capacity(array->items().size());
        // The first item that does not cast ends the loop, and the caller gets that item's message
        // rather than one about the array. An empty array gives an empty list, not an error.
        for (const Value& item : array->items()) out.push_back(QTRY(FieldOps<T>::from(item)));
        return out;
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::array};
        return ids;
    }
    static void hash(Hasher128& h, const SharedVector<T>& v) {
        // The length keeps neighbouring lists apart: without it, fields holding [1] and [2, 3]
        // would feed the hasher the same words as [1, 2] and [3].
        h.write_length_prefix(v.size());
        for (const T& item : v) FieldOps<T>::hash(h, item);
    }
    static bool eq(const SharedVector<T>& a, const SharedVector<T>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!FieldOps<T>::eq(a[i], b[i])) return false;
        return true;
    }
    static void debug(std::string& out, const SharedVector<T>& v) {
        out += '[';
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out += ", ";
            FieldOps<T>::debug(out, v[i]);
        }
        out += ']';
    }
};
// The unset state hashes and compares apart from every value.
template <class T>
struct FieldOps<Settable<T>> {
    static void hash(Hasher128& h, const Settable<T>& v) {
        // The flag goes in first, so an unset field and one set to its default hash differently.
        h.write_bool(v.is_set());
        if (v.is_set()) FieldOps<T>::hash(h, v.get());
    }
    static bool eq(const Settable<T>& a, const Settable<T>& b) {
        if (a.is_set() != b.is_set()) return false;
        // Reached only when both sides agree on being set: two unset fields are equal, and `get`
        // is not called on an empty one.
        return !a.is_set() || FieldOps<T>::eq(a.get(), b.get());
    }
    static void debug(std::string& out, const Settable<T>& v) {
        if (!v.is_set()) {
            out += "None";
            return;
        }
        out += "Some(";
        FieldOps<T>::debug(out, v.get());
        out += ')';
    }
};

namespace element_detail {

// Left undefined for other types, so a field flagged variadic must be stored as a `SharedVector`,
// not as a `Settable` list.
template <class T>
struct ListItem;
template <class T>
struct ListItem<SharedVector<T>> {
    using type = T;
};

template <class T>
struct IsSettable : std::false_type {};
template <class T>
struct IsSettable<Settable<T>> : std::true_type {};

// The field id of tuple position I.
template <class E, std::size_t I>
constexpr FieldId field_id_of() {
    // Inverse of `positions<E>`. If the tuple holds an internal field and then two table fields,
    // `positions` is {1, 2}, and tuple position 2 has field id 1.
    for (std::size_t k = 0; k < positions<E>.size(); ++k)
        if (positions<E>[k] == I) return static_cast<FieldId>(k);
    // Zero is also a real id, so ask only for positions that are in the table; internal fields are
    // not.
    return 0;
}

template <class E>
const E& fields_of(const Content& c) {
    // An unchecked cast: the caller must know that the content is of kind E. The slots do, because
    // they are reached through E's own record. Use `content_as` where the kind is open.
    return static_cast<const ElementBox<E>*>(c.header())->fields;
}

template <class E, std::size_t I>
constexpr uint8_t flags_of() {
    // Parameter descriptors have no `flags` member, so the other branch would not compile for
    // them. Zero makes them fail the settable check in `push_style`.
    if constexpr (DescKind<DescAt<E, I>>::param) {
        return 0;
    } else {
        return desc<E, I>.flags;
    }
}

// Shared accessors for fields the instance never holds.
inline bool never_has(const Content&) {
    return false;
}
inline std::optional<Value> get_nothing(const Content&) {
    return std::nullopt;
}
inline std::optional<Value> styled_nothing(const Content&, const StyleChain&) {
    return std::nullopt;
}
inline std::optional<Value> chain_nothing(const StyleChain&) {
    return std::nullopt;
}
inline void materialize_nothing(Content&, const StyleChain&) {}
inline bool always_equal(const Content&, const Content&) {
    return true;
}
inline bool always_has(const Content&) {
    return true;
}
inline std::span<const NativeTypeId> accepts_nothing() {
    // An empty span in place of a null pointer, so that `input_info` can be called on every entry
    // of a generated table, plain parameters included.
    return {};
}

// Whether set rules of the field fold: its type folds and the field does
// not ask for the innermost value.
template <class E, std::size_t I>
constexpr bool field_folds() {
    using V = typename DescAt<E, I>::ValueType;
    // Tests for the member first because typed parameters have a `ValueType` but no flags.
    if constexpr (requires { desc<E, I>.flags; }) {
        return StyleFoldable<V> && (desc<E, I>.flags & field_flag::innermost) == 0;
    } else {
        return StyleFoldable<V>;
    }
}

// The value an instance without its own would have: the chain's (folded for
// foldable types, the default taking part last), else the default.
template <class E, std::size_t I>
std::optional<typename DescAt<E, I>::ValueType> styled_field_value(const StyleChain& chain) {
    using V = typename DescAt<E, I>::ValueType;
    constexpr auto d = desc<E, I>;
    constexpr FieldId id = field_id_of<E, I>();
    // The default is passed as the outermost level. With A set inside B the result is fold(fold(A,
    // B), default), so a part that neither rule gives can still come from the default.
    if constexpr (field_folds<E, I>() && d.has_default) {
        return style_get_folded<V>(chain, E::record(), id, d.default_of(), &StyleFold<V>::fold);
    } else if constexpr (field_folds<E, I>()) {
        // Without a default the fold needs a first value to start from. The cursor moves on with
        // each find, so the first hit is the innermost rule and the loop folds in the outer ones.
        // No hit at all yields nothing.
        StyleCursor cursor = style_cursor(chain);
        const StyleProperty* p = find_style_property_from(cursor, &E::record(), id);
        if (!p) return std::nullopt;
        // The accumulator stays the first, inner argument of `fold`. Swapping the arguments would
        // let outer rules win over inner ones.
        V acc = style_property_value<V>(*p);
        while ((p = find_style_property_from(cursor, &E::record(), id)))
            acc = StyleFold<V>::fold(std::move(acc), style_property_value<V>(*p));
        return acc;
    } else {
        // Here the default only stands in when the chain has no value; it is not merged with one.
        if (auto v = style_chain_get<V>(chain, E::record(), id)) return v;
        if constexpr (d.has_default) return d.default_of();
        return std::nullopt;
    }
}

// The table functions of one stored field. `Stored` is the member's type and `V` the type inside a
// `Settable`; they are the same for a plain member. Some functions compile only for `Settable`
// members, which works because `entry` takes their addresses only when `optional` holds.
template <class E, std::size_t I>
struct StoredSlots {
    static constexpr auto d = desc<E, I>;
    static constexpr auto member = d.member;
    using Stored = typename decltype(d)::Stored;
    using V = typename decltype(d)::ValueType;
    static constexpr bool optional = IsSettable<Stored>::value;
    static constexpr bool settable = (d.flags & field_flag::settable) != 0;
    static constexpr bool synthesized = (d.flags & field_flag::synthesized) != 0;

    static const Stored& stored(const Content& c) { return fields_of<E>(c).*member; }
    static bool has(const Content& c) { return stored(c).is_set(); }
    // Looks at the instance alone: an unset field gives nothing, even where a style or a default
    // would supply a value.
    static std::optional<Value> get(const Content& c) {
        if constexpr (optional) {
            const auto& s = stored(c);
            if (!s.is_set()) return std::nullopt;
            return FieldOps<V>::into(s.get());
        } else {
            return FieldOps<V>::into(stored(c));
        }
    }
    static std::optional<V> from_styles(const StyleChain& chain) {
        return styled_field_value<E, I>(chain);
    }
    static std::optional<Value> get_with_styles(const Content& c, const StyleChain& chain) {
        if constexpr (field_folds<E, I>() && optional) {
            // An own value of a folding field only overrides the parts it sets.
            const auto& own = stored(c);
            // The chain is read even when the instance has its own value, because the parts that
            // value leaves open come from the styles or the default.
            auto v = from_styles(chain);
            if (own.is_set()) {
                if (!v) return FieldOps<V>::into(own.get());
                // The own value is the inner argument, so it wins over what the chain gives, just
                // as an inner set rule wins over an outer one.
                return FieldOps<V>::into(StyleFold<V>::fold(own.get(), std::move(*v)));
            }
            if (!v) return std::nullopt;
            return FieldOps<V>::into(*v);
        } else {
            // For a field that does not fold, an own value settles the matter and the chain is not
            // read.
            if (auto v = get(c)) return v;
            auto v = from_styles(chain);
            if (!v) return std::nullopt;
            return FieldOps<V>::into(*v);
        }
    }
    static std::optional<Value> get_from_styles(const StyleChain& chain) {
        auto v = from_styles(chain);
        if (!v) return std::nullopt;
        return FieldOps<V>::into(*v);
    }
    // Writes the styled value into the instance, so that later reads need no chain. An own value
    // is left as it is, with nothing folded into it.
    static void materialize(Content& c, const StyleChain& chain) {
        // Both early returns come before `content_fields_mut`, which may copy a shared element and
        // clears its cached hash. An element with nothing to fill in keeps both its sharing and
        // its hash.
        if (stored(c).is_set()) return;
        auto v = from_styles(chain);
        if (!v) return;
        (content_fields_mut<E>(c).*member).set(std::move(*v));
    }
    // Compares the stored state, so an unset field differs from one explicitly set to the default
    // value.
    static bool eq(const Content& a, const Content& b) {
        return FieldOps<Stored>::eq(stored(a), stored(b));
    }
    static Value default_value() { return FieldOps<V>::into(d.default_of()); }

    static constexpr ElementFieldEntry entry() {
        ElementFieldEntry e;
        e.name = d.name;
        e.docs = d.docs;
        e.positional = (d.flags & field_flag::positional) != 0;
        e.variadic = (d.flags & field_flag::variadic) != 0;
        e.required = (d.flags & field_flag::required) != 0;
        e.settable = settable;
        e.synthesized = synthesized;
        e.input_info = &FieldOps<V>::accepts;
        // Tests `has_default`, not `default_of`, which may not be usable as a constant null test
        // on every compiler.
        e.default_value = d.has_default ? &default_value : nullptr;
        e.get = &get;
        // Only a `Settable` member can be absent. A plain member is always present, so its
        // accessors ignore the chain and there is nothing to materialize.
        if constexpr (optional) {
            e.has = &has;
            // A field that is `Settable` but not flagged settable, such as a synthesized one, has
            // no styled value. Its entry yields nothing under a chain even when the instance holds
            // a value, so read that one through `get`.
            e.get_with_styles = settable ? &get_with_styles : &styled_nothing;
            e.get_from_styles = settable ? &get_from_styles : &chain_nothing;
            e.materialize = settable ? &materialize : &materialize_nothing;
        } else {
            e.has = &always_has;
            e.get_with_styles = [](const Content& c, const StyleChain&) { return get(c); };
            e.get_from_styles = &chain_nothing;
            e.materialize = &materialize_nothing;
        }
        // Synthesized fields are filled in from styles after construction, so their entry does not
        // let them tell two instances apart.
        e.eq = synthesized ? &always_equal : &eq;
        return e;
    }
};

// The table functions of a field that exists only in styles. Reading with an instance gives the
// same answer as reading the chain alone, and two instances always count as equal in this field.
template <class E, std::size_t I>
struct StyleOnlySlots {
    static constexpr auto d = desc<E, I>;
    using V = typename decltype(d)::ValueType;
    static std::optional<Value> get_from_styles(const StyleChain& chain) {
        auto v = styled_field_value<E, I>(chain);
        if (!v) return std::nullopt;
        return FieldOps<V>::into(*v);
    }
    static std::optional<Value> get_with_styles(const Content&, const StyleChain& chain) {
        return get_from_styles(chain);
    }
    static Value default_value() { return FieldOps<V>::into(d.default_of()); }
    static constexpr ElementFieldEntry entry() {
        ElementFieldEntry e;
        e.name = d.name;
        e.docs = d.docs;
        e.settable = true;
        e.input_info = &FieldOps<V>::accepts;
        e.default_value = d.has_default ? &default_value : nullptr;
        e.has = &never_has;
        e.get = &get_nothing;
        e.get_with_styles = &get_with_styles;
        e.get_from_styles = &get_from_styles;
        e.materialize = &materialize_nothing;
        e.eq = &always_equal;
        return e;
    }
};

// A described parameter: what it accepts and its default, nothing more.
template <class E, std::size_t I>
struct TypedParamSlots {
    static constexpr auto d = desc<E, I>;
    using V = typename decltype(d)::ValueType;
    static Value default_value() { return FieldOps<V>::into(d.default_of()); }
};

template <class E, std::size_t I>
constexpr ElementFieldEntry entry_at() {
    using K = DescKind<DescAt<E, I>>;
    // A descriptor's kind picks the way its entry is built. What is neither stored nor style-only
    // is taken for a constructor parameter; internal fields do not get here, as `positions<E>`
    // leaves them out.
    if constexpr (K::stored) {
        return StoredSlots<E, I>::entry();
    } else if constexpr (K::style_only) {
        return StyleOnlySlots<E, I>::entry();
    } else {
        // None of the five flags is set here, and `field_id_by_name` recognises a parameter by
        // exactly that. A stored field declared with flags 0 would be hidden from name lookup in
        // the same way.
        ElementFieldEntry e;
        e.name = desc<E, I>.name;
        e.docs = desc<E, I>.docs;
        e.input_info = &accepts_nothing;
        e.has = &never_has;
        e.get = &get_nothing;
        e.get_with_styles = &styled_nothing;
        e.get_from_styles = &chain_nothing;
        e.materialize = &materialize_nothing;
        e.eq = &always_equal;
        // Only typed parameters have a `ValueType`. Plain ones keep the empty list of accepted
        // kinds and no default.
        if constexpr (requires { typename DescAt<E, I>::ValueType; }) {
            using V = typename DescAt<E, I>::ValueType;
            e.input_info = &FieldOps<V>::accepts;
            if constexpr (desc<E, I>.has_default)
                e.default_value = &TypedParamSlots<E, I>::default_value;
        }
        return e;
    }
}

template <class E>
constexpr auto build_table() {
    // Entry K describes tuple position `positions<E>[K]`, which is what makes the table index the
    // field id.
    return [&]<std::size_t... K>(std::index_sequence<K...>) {
        return std::array<ElementFieldEntry, sizeof...(K)>{entry_at<E, positions<E>[K]>()...};
    }
    (std::make_index_sequence<positions<E>.size()>());
}
template <class E>
inline constexpr auto field_table = build_table<E>();

template <class E>
std::optional<FieldId> field_id_by_name(std::string_view name) {
    const auto& table = field_table<E>;
    // Parameters are skipped but still take up an index: in a table of body, a parameter and
    // level, the name level gives id 2.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& f = table[i];
        // Constructor parameters carry no flag and have no id.
        bool param = !(f.positional || f.variadic || f.required || f.settable || f.synthesized);
        if (!param && f.name.size() == name.size() && f.name == name)
            return static_cast<FieldId>(i);
    }
    return std::nullopt;
}

// Every stored member, table fields and internal ones, in declaration order.
template <class E, class F>
void for_each_stored(F&& f) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                using K = DescKind<DescAt<E, I>>;
                if constexpr (K::stored || K::internal) f(desc<E, I>);
            }(),
            ...);
    }
    (std::make_index_sequence<tuple_size<E>>());
}

// Feeds only the values, in declaration order, without field names or the element kind. Reordering
// the tuple therefore changes the hash. A kind that needs another order supplies `field_hash`,
// which `make_record` prefers.
template <class E>
Hash128 hash_fields(const Content& c) {
    Hasher128 h;
    const E& e = fields_of<E>(c);
    for_each_stored<E>([&](const auto& d) {
        using Stored = std::remove_cvref_t<decltype(e.*(d.member))>;
        FieldOps<Stored>::hash(h, e.*(d.member));
    });
    return h.finish128();
}

template <class E>
void debug_fields(const Content& c, std::string& out) {
    if constexpr (requires { E::debug(c, out); }) {
        E::debug(c, out);
    } else {
        // A `LinebreakElem` with its field unset prints as `LinebreakElem { justify: None }`, and
        // as `LinebreakElem { justify: Some(true) }` once set to true. An element without stored
        // members prints its name alone, since `first` then stays true and no brace is written.
        out += E::info.debug_name;
        const E& e = fields_of<E>(c);
        bool first = true;
        for_each_stored<E>([&](const auto& d) {
            using Stored = std::remove_cvref_t<decltype(e.*(d.member))>;
            out += first ? " { " : ", ";
            first = false;
            out += d.name;
            out += ": ";
            FieldOps<Stored>::debug(out, e.*(d.member));
        });
        if (!first) out += " }";
    }
}

template <class E>
void drop(PackedElementHeader* header) noexcept {
    // Restores the type that `make_content` or `clone` allocated, so that the destructors of E's
    // own fields run. It must only be reached through E's record.
    delete static_cast<ElementBox<E>*>(header);
}

template <class E>
Content clone(const Content& c) {
    const auto& box = static_cast<const ElementBox<E>&>(*c.header());
    // The copy keeps the record and the source span, so errors about it still point at the
    // original place in the document.
    return Content(new ElementBox<E>(box), c.record(), c.span());
}

template <class E, std::size_t I, class Args>
DiagResult<void> read_field(Args& args, E& e) {
    using K = DescKind<DescAt<E, I>>;
    if constexpr (K::stored) {
        constexpr auto d = desc<E, I>;
        using Slots = StoredSlots<E, I>;
        using V = typename Slots::V;
        using Stored = typename Slots::Stored;
        if constexpr (Slots::synthesized) {
            return {};
        } else if constexpr ((d.flags & field_flag::variadic) != 0) {
            using Item = typename ListItem<Stored>::type;
            // Takes every positional argument still left, so positional fields must be listed
            // before the variadic one; a later field would find none.
            auto taken = element_take_all_positional(args);
            Stored items = Stored::with_capacity(taken.size());
            for (const auto& t : taken)
                items.push_back(QTRY(field_from_argument<Item>(t.value, t.span)));
            e.*(d.member) = std::move(items);
            return {};
        } else if constexpr ((d.flags & field_flag::positional) != 0) {
            std::optional<TakenArgument> taken;
            // The member's type decides, not the `required` flag: a `Settable` field may go
            // without an argument, a plain one may not.
            if constexpr (Slots::optional) {
                // Picks the first positional argument that casts and leaves the others in place.
                // Given a content and then 3, an optional integer field takes the 3, and the
                // content stays for a later field.
                taken = element_find_positional(
                    args, [](const Value& v) { return FieldOps<V>::from(v).has_value(); });
                // An argument of the wrong type is not an error here: it stays in `args`, and the
                // field stays unset.
                if (!taken) return {};
            } else {
                // Takes the next positional argument whatever its type, so a wrong one is reported
                // as a cast error instead of being passed over.
                taken = element_take_positional(args);
                // A named item of the field's name gets "the argument `…` is positional".
                if (!taken)
                    return std::unexpected(
                        single_diagnostic_list(missing_argument_error(args, d.name)));
            }
            e.*(d.member) = QTRY(field_from_argument<V>(taken->value, taken->span));
            return {};
        } else {
            // Removes all arguments of this name, repeated ones too, so that none is left behind
            // for a later check.
            auto taken = element_take_named(args, d.name);
            if (!taken) {
                if constexpr (Slots::optional) {
                    return {};
                } else {
                    // There is no argument to point at, so the error is placed at the span of the
                    // whole argument list.
                    return error_at_span(args.span, missing_argument_message(d.name));
                }
            }
            e.*(d.member) = QTRY(field_from_argument<V>(taken->value, taken->span));
            return {};
        }
    } else {
        // Style-only fields and parameters belong to the element's own construct.
        (void)args;
        (void)e;
        return {};
    }
}

template <class E>
DiagResult<Content> construct(PassContext& engine, Arguments& args) {
    (void)engine;
    // Only the presence of the member counts: `internal = false` would refuse construction as
    // well.
    if constexpr (requires { E::internal; }) {
        return cannot_construct_error(args);
    } else if constexpr (requires { E::construct(engine, args); }) {
        return E::construct(engine, args);
    } else {
        // Fields that find no argument keep the value-initialised state, which is unset for a
        // `Settable` member.
        E e{};
        DiagResult<void> ok;
        // Reads fields in tuple order, which decides who gets which positional argument. After the
        // first failure the remaining fields are skipped, so one error is reported and `args` is
        // left partly consumed. Arguments that no field took stay in `args` for the caller.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((ok ? void(ok = read_field<E, I>(args, e)) : void()), ...);
        }
        (std::make_index_sequence<tuple_size<E>>());
        if (!ok) return std::unexpected(std::move(ok).error());
        return make_content(std::move(e));
    }
}

template <class E, std::size_t I>
DiagResult<void> set_field(Arguments& args, Styles& styles) {
    using K = DescKind<DescAt<E, I>>;
    if constexpr (K::stored || K::style_only) {
        constexpr auto d = desc<E, I>;
        // Fields that are not settable generate no code, so an argument meant for one stays in
        // `args`. `element_set_rule` checks the arguments after this slot has run.
        if constexpr ((d.flags & field_flag::settable) != 0) {
            using V = typename decltype(d)::ValueType;
            std::optional<TakenArgument> taken;
            if constexpr ((d.flags & field_flag::positional) != 0) {
                taken = element_find_positional(
                    args, [](const Value& v) { return FieldOps<V>::from(v).has_value(); });
            } else {
                taken = element_take_named(args, d.name);
            }
            // A field without an argument adds no property, so outer set rules and the default
            // still apply to it.
            if (taken) {
                V value = QTRY(field_from_argument<V>(taken->value, taken->span));
                push_style_property(styles, E::record(), field_id_of<E, I>(), std::move(value));
            }
        }
    }
    (void)args;
    (void)styles;
    return {};
}

template <class E>
DiagResult<Styles> set(PassContext& engine, Arguments& args) {
    if constexpr (requires { E::set(engine, args); }) {
        return E::set(engine, args);
    } else {
        (void)engine;
        Styles styles;
        DiagResult<void> ok;
        // The same walk as in `construct`: tuple order, stopping at the first error. The styles
        // gathered so far are then discarded.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            ((ok ? void(ok = set_field<E, I>(args, styles)) : void()), ...);
        }
        (std::make_index_sequence<tuple_size<E>>());
        if (!ok) return std::unexpected(std::move(ok).error());
        return styles;
    }
}

template <class E>
const void* capability(CapabilityId id) {
    if constexpr (requires { E::capability(id); }) {
        return E::capability(id);
    } else {
        (void)id;
        // Null means that the kind does not have the capability, so without a `capability` member
        // it has none.
        return nullptr;
    }
}

template <class E>
Scope scope() {
    if constexpr (requires { E::scope(); }) {
        return E::scope();
    } else {
        return Scope();
    }
}

template <class E>
ElementStore& store() {
    // One block per element kind, created on first use. It lives outside the record because the
    // record is constant while the scope is filled in lazily, and `NoDestructor` keeps it usable
    // during program exit.
    static NoDestructor<ElementStore> block;
    return *block;
}

template <class E>
constexpr std::span<const std::string_view> keywords() {
    if constexpr (requires { E::keywords; }) {
        return E::keywords;
    } else {
        return {};
    }
}

template <class E>
constexpr ElementRecord make_record() {
    // Starts from the null defaults, so a slot without a struct member behind it keeps the meaning
    // that `ElementRecord` gives to null: no localized name, equality by fields, or the generic
    // repr.
    ElementRecord r;
    r.name = E::info.name;
    r.title = E::info.title;
    r.docs = E::info.docs;
    r.keywords = keywords<E>();
    // The span points into `field_table<E>`, which has static storage and so stays valid as long
    // as the record.
    r.fields = field_table<E>;
    r.debug_name = E::info.debug_name;
    r.field_id_by_name = &field_id_by_name<E>;
    r.construct = &construct<E>;
    r.set = &set<E>;
    if constexpr (requires { &E::local_name; }) r.local_name = &E::local_name;
    r.scope = &scope<E>;
    r.capability = &capability<E>;
    r.drop = &drop<E>;
    r.clone = &clone<E>;
    if constexpr (requires { &E::field_hash; }) {
        r.hash = &E::field_hash;
    } else {
        r.hash = &hash_fields<E>;
    }
    r.debug = &debug_fields<E>;
    if constexpr (requires { &E::eq; }) r.eq = &E::eq;
    if constexpr (requires { &E::repr; }) r.repr = &E::repr;
    r.store = &store<E>;
    return r;
}

}  // namespace element_detail

// An inline variable is one object in the whole program, so its address can serve as the kind's
// identity in `content_is` and in style lookups.
template <class E>
inline constexpr ElementRecord element_record = element_detail::make_record<E>();

// The typed readers declared in element_fields.hpp.
template <class E, FieldId F>
element_field_type<E, F> style_get(const StyleChain& chain) {
    // `F` is a field id, not a tuple position. The two differ as soon as an internal field comes
    // before this one.
    constexpr std::size_t position = element_detail::positions<E>[F];
    static_assert(element_detail::desc<E, position>.has_default,
                  "a typed reader needs the field's default");
    // The optional always holds a value here: with a default, both the folding and the plain
    // branch of `styled_field_value` return one. The assertion above is what makes the dereference
    // valid.
    return *element_detail::styled_field_value<E, position>(chain);
}

// The chain is not read for an own value of a field that does not fold.
template <class E, FieldId F>
element_field_type<E, F> resolved_field(const E& element, const StyleChain& chain) {
    constexpr std::size_t position = element_detail::positions<E>[F];
    // The member must be a `Settable`, since its own state is asked for below. Style-only fields
    // have no member and are read with `style_get`.
    const auto& own = element.*(element_detail::desc<E, position>.member);
    using V = element_field_type<E, F>;
    if constexpr (element_detail::field_folds<E, position>()) {
        V outer = style_get<E, F>(chain);
        if (!own.is_set()) return outer;
        // The same order as in `get_with_styles`: own value inside, chain and default outside.
        // Both must change together, or typed reads and `Value` reads of one field would disagree.
        return StyleFold<V>::fold(own.get(), std::move(outer));
    } else {
        if (own.is_set()) return own.get();
        return style_get<E, F>(chain);
    }
}

template <class E, FieldId F>
void push_style(Styles& styles, element_field_type<E, F> value) {
    // Turns the id back into a tuple position only to check the flags; the property itself is
    // stored under `F`, the id that the readers search for.
    constexpr std::size_t position = element_detail::positions<E>[F];
    static_assert((element_detail::flags_of<E, position>() & field_flag::settable) != 0,
                  "only settable fields have setters");
    push_style_property(styles, E::record(), F, std::move(value));
}

}  // namespace quorel

// Defines `E::record()`; use once per element kind, in its definition file.
#define QUOREL_DEFINE_ELEMENT(E)                 \
    const ::quorel::ElementRecord& E::record() { \
        return ::quorel::element_record<E>;      \
    }
