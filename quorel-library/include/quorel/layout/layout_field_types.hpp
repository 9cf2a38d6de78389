/*
 * Lets element fields hold layout values by giving each value type a `FieldOps` specialization
 * with the same static operations: conversion to and from a language `Value`, the list of accepted
 * types, hashing, equality and debug text. On the way in, `from` hands the value to a cast
 * function, and `message_only` reduces a hinted error to the plain message that `MessageResult`
 * carries. The specializations have no state. Those built on lengths and spacings share the
 * helpers in `layout_fields`, so an optional, automatic or nested spacing is hashed and compared
 * by the same rules as a bare one. Where a type has alternatives, `hash` and `eq` look first at
 * which one is held and only then at its content.
 */
#pragma once
// Field types of the layout elements: relative lengths, angles, alignments,
// directions, spacings, scale amounts and stack children. Include only in
// element definition files (after element_define.hpp).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/angle.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/layout/spacing.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/layout/stack_element.hpp"
#include "quorel/layout/transform_elements.hpp"

namespace quorel {

namespace layout_fields {

// Both parts are written even when zero, in a fixed order, so an absolute length and an em length
// with the same number feed different sequences: 1em gives 0, then 1.
inline void hash_length(Hasher128& h, const Length& v) {
    h.write_f64(v.abs.to_raw());
    h.write_f64(v.em.get());
}
// Writes three floats in a row: the ratio, the absolute part and the em part. The count is fixed,
// so no tag is needed.
inline void hash_relative(Hasher128& h, const Relative& v) {
    h.write_f64(v.ratio.get());
    hash_length(h, v.length);
}
// The index of the held alternative goes in first and keeps a fraction apart from a relative
// length. The last branch dereferences `as_fr()` unchecked, which relies on a spacing being one or
// the other; a third alternative would need its own branch here and in `spacing_eq`.
inline void hash_spacing(Hasher128& h, const Spacing& v) {
    h.write_u64(v.amount.index());
    if (const Relative* rel = v.as_rel())
        hash_relative(h, *rel);
    else
        h.write_f64(v.as_fr()->get());
}
inline bool spacing_eq(const Spacing& a, const Spacing& b) {
    // Must come before the dereferences below: once the indices match, a relative `a` implies a
    // relative `b`. It also makes 0% and 0fr unequal, though both are zero.
    if (a.amount.index() != b.amount.index()) return false;
    if (const Relative* rel = a.as_rel()) return relatives_equal(*rel, *b.as_rel());
    return *a.as_fr() == *b.as_fr();
}
using ::quorel::message_only;

}  // namespace layout_fields

template <>
struct FieldOps<Relative> {
    static Value into(const Relative& v) { return Value(v); }
    static MessageResult<Relative> from(const Value& v) {
        return layout_fields::message_only(cast_relative_length(v));
    }
    static std::span<const NativeTypeId> accepts() {
        // Static storage is required, since the returned span only points at the array and
        // outlives the call. The same holds for the other `accepts` lists.
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative};
        return ids;
    }
    static void hash(Hasher128& h, const Relative& v) { layout_fields::hash_relative(h, v); }
    static bool eq(const Relative& a, const Relative& b) { return relatives_equal(a, b); }
    static void debug(std::string& out, const Relative& v) { out += v.debug(); }
};

template <>
struct FieldOps<Angle> {
    static Value into(Angle v) { return Value(v); }
    // Matches the stored type directly instead of going through a shared cast function, so nothing
    // but an angle passes. The error is built from `accepts()`, which ties the message to that
    // list.
    static MessageResult<Angle> from(const Value& v) {
        if (const Angle* angle = v.get_if<Angle>()) return *angle;
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::angle};
        return ids;
    }
    static void hash(Hasher128& h, Angle v) { h.write_f64(v.to_rad()); }
    static bool eq(Angle a, Angle b) { return a == b; }
    static void debug(std::string& out, Angle v) { out += v.debug(); }
};

template <>
struct FieldOps<Alignment> {
    static Value into(Alignment v) { return alignment_value(v); }
    static MessageResult<Alignment> from(const Value& v) {
        return layout_fields::message_only(cast_alignment(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment};
        return ids;
    }
    // The qualification is needed: an unqualified `hash` would find this member first and call
    // itself without end.
    static void hash(Hasher128& h, Alignment v) { ::quorel::hash(h, v); }
    static bool eq(Alignment a, Alignment b) { return a == b; }
    static void debug(std::string& out, Alignment v) { out += v.debug(); }
};

// A horizontal alignment only (the `align` of raw text).
template <>
struct FieldOps<HAlignment> {
    static Value into(HAlignment v) { return alignment_value(Alignment::h(v)); }
    // Works in two steps that can each fail: the value must cast to an alignment, and that
    // alignment must then narrow to a horizontal one. The second error is passed on as it is,
    // without `message_only`.
    static MessageResult<HAlignment> from(const Value& v) {
        Alignment align = QTRY(layout_fields::message_only(cast_alignment(v)));
        auto h = cast_horizontal_alignment(align);
        if (!h) return std::unexpected(h.error());
        return *h;
    }
    static std::span<const NativeTypeId> accepts() {
        // Names the general alignment type, which is wider than what `from` lets through; the
        // horizontal restriction shows only in the cast.
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment};
        return ids;
    }
    // Widens to a full `Alignment` first, so the hash equals that of the same alignment held in an
    // `Alignment` field.
    static void hash(Hasher128& h, HAlignment v) { ::quorel::hash(h, Alignment::h(v)); }
    static bool eq(HAlignment a, HAlignment b) { return a == b; }
    static void debug(std::string& out, HAlignment v) { out += Alignment::h(v).debug(); }
};

template <>
struct FieldOps<Direction> {
    static Value into(Direction v) { return direction_value(v); }
    static MessageResult<Direction> from(const Value& v) {
        return layout_fields::message_only(cast_direction(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::direction};
        return ids;
    }
    // Hashes the numeric value of the direction, so renumbering the directions changes the hashes.
    static void hash(Hasher128& h, Direction v) { h.write_u64(static_cast<uint64_t>(v)); }
    static bool eq(Direction a, Direction b) { return a == b; }
    static void debug(std::string& out, Direction v) { out += direction_debug_name(v); }
};

template <>
struct FieldOps<Spacing> {
    static Value into(const Spacing& v) { return spacing_to_value(v); }
    static MessageResult<Spacing> from(const Value& v) {
        return layout_fields::message_only(cast_relative_or_fraction(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative, NativeTypeId::fraction};
        return ids;
    }
    static void hash(Hasher128& h, const Spacing& v) { layout_fields::hash_spacing(h, v); }
    static bool eq(const Spacing& a, const Spacing& b) { return layout_fields::spacing_eq(a, b); }
    static void debug(std::string& out, const Spacing& v) { out += v.debug(); }
};

// None, or a spacing.
template <>
struct FieldOps<std::optional<Spacing>> {
    static Value into(const std::optional<Spacing>& v) {
        return v ? spacing_to_value(*v) : Value(NoneValue{});
    }
    static MessageResult<std::optional<Spacing>> from(const Value& v) {
        return layout_fields::message_only(cast_optional_spacing(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative, NativeTypeId::fraction,
                                               NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<Spacing>& v) {
        // The presence word comes first. None writes just 0, while 1fr writes 1, the index of the
        // fraction alternative, then 1.
        h.write_u64(v ? 1 : 0);
        if (v) layout_fields::hash_spacing(h, *v);
    }
    static bool eq(const std::optional<Spacing>& a, const std::optional<Spacing>& b) {
        if (a.has_value() != b.has_value()) return false;
        // Both sides are known to agree on presence here, so testing `a` alone covers the case of
        // two nones, and a value in `a` implies one in `b`.
        return !a || layout_fields::spacing_eq(*a, *b);
    }
    static void debug(std::string& out, const std::optional<Spacing>& v) {
        if (!v) {
            out += "None";
            return;
        }
        out += "Some(" + v->debug() + ")";
    }
};

template <>
struct FieldOps<Smart<Spacing>> {
    static Value into(const Smart<Spacing>& v) {
        // `custom` holds a value only when the setting is not automatic, so `is_auto()` is tested
        // before the dereference, here and in the other operations.
        return v.is_auto() ? Value(AutoValue{}) : spacing_to_value(*v.custom);
    }
    static MessageResult<Smart<Spacing>> from(const Value& v) {
        return layout_fields::message_only(cast_auto_or_spacing(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative, NativeTypeId::fraction,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<Spacing>& v) {
        h.write_u64(v.is_auto() ? 0 : 1);
        if (!v.is_auto()) layout_fields::hash_spacing(h, *v.custom);
    }
    static bool eq(const Smart<Spacing>& a, const Smart<Spacing>& b) {
        // If either side is automatic, they are equal only when both are: auto against auto gives
        // true, auto against 1fr gives false. Past this line both custom values exist.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return layout_fields::spacing_eq(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const Smart<Spacing>& v) {
        out += v.is_auto() ? "Auto" : "Custom(" + v.custom->debug() + ")";
    }
};

// A custom amount is either a ratio or a length. `hash`, `eq` and `debug` test for the ratio and
// otherwise call `std::get<Length>`, which would throw if a third alternative were added without a
// branch.
template <>
struct FieldOps<Smart<ScaleAmount>> {
    static Value into(const Smart<ScaleAmount>& v) { return scale_amount_to_value(v); }
    static MessageResult<Smart<ScaleAmount>> from(const Value& v) {
        return layout_fields::message_only(cast_scale_amount(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::ratio, NativeTypeId::length,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<ScaleAmount>& v) {
        // Up to three layers are written: automatic or custom, which alternative, then its
        // numbers. Auto stops after 0; a ratio of 50% writes 1, the ratio's index, then 0.5.
        h.write_u64(v.is_auto() ? 0 : 1);
        if (v.is_auto()) return;
        h.write_u64(v.custom->amount.index());
        if (const Ratio* r = std::get_if<Ratio>(&v.custom->amount))
            h.write_f64(r->get());
        else
            layout_fields::hash_length(h, std::get<Length>(v.custom->amount));
    }
    static bool eq(const Smart<ScaleAmount>& a, const Smart<ScaleAmount>& b) {
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        const auto& x = a.custom->amount;
        const auto& y = b.custom->amount;
        // Keeps a ratio from ever equalling a length and guarantees that the `std::get` calls on
        // `y` below find the alternative that `x` holds.
        if (x.index() != y.index()) return false;
        if (const Ratio* r = std::get_if<Ratio>(&x)) return *r == std::get<Ratio>(y);
        return lengths_equal(std::get<Length>(x), std::get<Length>(y));
    }
    static void debug(std::string& out, const Smart<ScaleAmount>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        // Opens a wrapper that the last append closes, so the text nests two deep, as in
        // `Custom(Ratio(...))` or `Custom(Length(...))`.
        out += "Custom(";
        if (const Ratio* r = std::get_if<Ratio>(&v.custom->amount))
            out += "Ratio(" + r->debug() + ")";
        else
            out += "Length(" + std::get<Length>(v.custom->amount).debug() + ")";
        out += ")";
    }
};

template <>
struct FieldOps<StackChild> {
    static Value into(const StackChild& v) { return stack_child_to_value(v); }
    static MessageResult<StackChild> from(const Value& v) {
        return layout_fields::message_only(cast_stack_child(v));
    }
    static std::span<const NativeTypeId> accepts() {
        // Lists the two kinds of spacing and content side by side, because a child is given as a
        // plain value with no wrapper naming the alternative.
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative, NativeTypeId::fraction,
                                               NativeTypeId::content};
        return ids;
    }
    static void hash(Hasher128& h, const StackChild& v) {
        // This index tells spacing from content; for a spacing, `hash_spacing` then adds its own
        // index. A 1fr child thus writes two indices before the number 1.
        h.write_u64(v.child.index());
        if (const Spacing* s = std::get_if<Spacing>(&v.child))
            layout_fields::hash_spacing(h, *s);
        else
            hash_content(h, std::get<Content>(v.child));
    }
    static bool eq(const StackChild& a, const StackChild& b) {
        if (a.child.index() != b.child.index()) return false;
        if (const Spacing* s = std::get_if<Spacing>(&a.child))
            return layout_fields::spacing_eq(*s, std::get<Spacing>(b.child));
        return content_eq(std::get<Content>(a.child), std::get<Content>(b.child));
    }
    // Prints the held spacing or content bare, without naming the alternative. `debug_content`
    // appends to `out` itself rather than returning a string.
    static void debug(std::string& out, const StackChild& v) {
        if (const Spacing* s = std::get_if<Spacing>(&v.child))
            out += s->debug();
        else
            debug_content(std::get<Content>(v.child), out);
    }
};

// A length, or auto (the square's `size`, described by its parameter; the
// offsets of decorations; the page's `width` and `height`).
template <>
struct FieldOps<Smart<Length>> {
    static Value into(const Smart<Length>& v) {
        return v.is_auto() ? Value(AutoValue{}) : Value(*v.custom);
    }
    // Keeps the hints of a failed cast for callers that can show them; `from` runs the same cast
    // and passes on the message alone.
    static HintedMessageResult<Smart<Length>> cast(const Value& v) {
        return Castable<Smart<Length>>::cast_from_value(v);
    }
    static MessageResult<Smart<Length>> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::length, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<Length>& v) {
        // The leading word keeps auto apart from a zero length: auto writes 0 and stops, while 0pt
        // writes 1, 0, 0.
        h.write_u64(v.is_auto() ? 0 : 1);
        if (!v.is_auto()) layout_fields::hash_length(h, *v.custom);
    }
    static bool eq(const Smart<Length>& a, const Smart<Length>& b) {
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return lengths_equal(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const Smart<Length>& v) {
        out += v.is_auto() ? "Auto" : "Custom(" + v.custom->debug() + ")";
    }
};

}  // namespace quorel
