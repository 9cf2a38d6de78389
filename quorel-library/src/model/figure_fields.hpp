/*
 * Defines how a figure kind and an optional counter are converted, hashed, compared and printed as
 * element fields, along with small content helpers used to build captions and outline prefixes. A
 * value enters through `from` or `cast` and leaves through `into`. Hashing and equality look at
 * the same data, so equal values hash alike, and a change to one has to be made in the other. The
 * operations for a kind that may be auto build on the ones here.
 */
#pragma once
// What the figure's and the caption's definition files share: the field
// operations of a figure kind and of an optional counter, and the pieces of
// content both compose. Include only in model/figure.cpp and
// model/figure_caption.cpp.
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {

namespace figure_fields {

inline std::string debug_figure_kind(const FigureKind& kind) {
    // An element prints as Elem with its bare name, and a string kind as Name with the string's
    // repr, so the two forms stay distinguishable in debug output.
    if (const auto* record = std::get_if<const ElementRecord*>(&kind.repr))
        return "Elem(" + std::string((*record)->name) + ")";
    return "Name(" + repr_value(Value(std::get<SharedString>(kind.repr))).str() + ")";
}

inline bool is_empty_sequence(const Content& content) {
    // The cast gives null for content that is not a sequence, and the result is then false. Only a
    // sequence without children counts as empty; a text element holding an empty string does not.
    const SequenceElem* sequence = content_as<SequenceElem>(content);
    return sequence && sequence->children.empty();
}

inline Content no_break_space() {
    return text_content_from_string(SharedString("\u00A0"));
}

// The caption's own separator when it is content, else `caption_separator`
// (defined with the caption).
Content resolved_caption_separator(const FigureCaptionElem& caption, const StyleChain& styles);

}  // namespace figure_fields

template <>
struct FieldOps<FigureKind> {
    static Value into(const FigureKind& v) { return figure_kind_value(v); }
    static HintedMessageResult<FigureKind> cast(const Value& v) { return cast_figure_kind(v); }
    static MessageResult<FigureKind> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return std::move(*result);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::function, NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, const FigureKind& v) {
        // The index of the alternative is written first, so that an element and a string are told
        // apart before the value itself is hashed.
        h.write_u8(uint8_t(v.repr.index()));
        hash_value(figure_kind_value(v), h);
    }
    static bool eq(const FigureKind& a, const FigureKind& b) { return figure_kinds_equal(a, b); }
    static void debug(std::string& out, const FigureKind& v) {
        out += figure_fields::debug_figure_kind(v);
    }
};

// A counter is identified by its key alone: hashing, equality and debug output read nothing else
// from it. None is represented by the empty optional.
template <>
struct FieldOps<std::optional<Counter>> {
    static Value into(const std::optional<Counter>& v) {
        return v ? counter_into_value(*v) : Value(NoneValue{});
    }
    static MessageResult<std::optional<Counter>> from(const Value& v) {
        if (v.is<NoneValue>()) return std::optional<Counter>();
        if (const Counter* counter = value_counter(v)) return std::optional<Counter>(*counter);
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::counter, NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<Counter>& v) {
        h.write_u8(v ? 1 : 0);
        if (v) quorel::hash(h, v->key());
    }
    static bool eq(const std::optional<Counter>& a, const std::optional<Counter>& b) {
        if (a.has_value() != b.has_value()) return false;
        // Past the line above, both are present or both are absent. Testing `!a` first therefore
        // covers two absent counters and keeps the keys from being read through an empty optional.
        return !a || counter_keys_equal(a->key(), b->key());
    }
    static void debug(std::string& out, const std::optional<Counter>& v) {
        out += v ? "Some(Counter(" + debug_counter_key(v->key()) + "))" : std::string("None");
    }
};

}  // namespace quorel
