/*
 * Teaches the generic field code how to handle the types that shape fields hold, by specialising
 * FieldOps for each: to a value and back, the accepted kinds, hashing, equality and debug text.
 * Reading goes through the type's cast, and message_only narrows the hinted result to a plain
 * MessageResult. Hashing and equality must agree, so types with an auto or none state write a tag
 * before any payload and compare that state before the contents. A specialisation has to be
 * declared before its first use, so this header must precede the code that uses these fields.
 */
#pragma once
// Field types of the shape elements: points, strokes, outline strokes,
// fills, fill rules, sizes and bodies. Include only in element definition
// files.
#include <optional>
#include <span>
#include <string>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/optional_content_field_ops.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/sides_fields.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/visualize/auto_or_casts.hpp"
#include "quorel/visualize/paint.hpp"
#include "quorel/visualize/paint_field_ops.hpp"
#include "quorel/visualize/shape.hpp"
#include "quorel/visualize/shape_args.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

namespace shape_fields {

// Writes x and then y with no tag, as both are present in every point. The plain and the optional
// point both hash through here, so a change affects the two alike.
inline void hash_point(Hasher128& h, const Axes<Relative>& p) {
    layout_fields::hash_relative(h, p.x);
    layout_fields::hash_relative(h, p.y);
}
// Compares with relatives_equal and not with an operator, and has to stay in step with
// hash_relative: two points that count as equal here must also hash alike.
inline bool points_equal(const Axes<Relative>& a, const Axes<Relative>& b) {
    return relatives_equal(a.x, b.x) && relatives_equal(a.y, b.y);
}
// Appends to the caller's string instead of returning one, so the optional form can write its
// wrapper around the same text.
inline void debug_point(std::string& out, const Axes<Relative>& p) {
    out += "Axes { x: " + p.x.debug() + ", y: " + p.y.debug() + " }";
}

}  // namespace shape_fields

// A point that must be there, as for the start of a line; neither auto nor none is among its
// kinds.
template <>
struct FieldOps<Axes<Relative>> {
    static Value into(const Axes<Relative>& v) { return Castable<Axes<Relative>>::into_value(v); }
    static MessageResult<Axes<Relative>> from(const Value& v) {
        return layout_fields::message_only(Castable<Axes<Relative>>::cast_from_value(v));
    }
    static std::span<const NativeTypeId> accepts() {
        // The array is static because the returned span only refers to it; an ordinary local would
        // be gone once the call returns.
        static constexpr NativeTypeId ids[] = {NativeTypeId::array};
        return ids;
    }
    static void hash(Hasher128& h, const Axes<Relative>& v) { shape_fields::hash_point(h, v); }
    static bool eq(const Axes<Relative>& a, const Axes<Relative>& b) {
        return shape_fields::points_equal(a, b);
    }
    static void debug(std::string& out, const Axes<Relative>& v) {
        shape_fields::debug_point(out, v);
    }
};

// None, or a point.
template <>
struct FieldOps<std::optional<Axes<Relative>>> {
    static Value into(const std::optional<Axes<Relative>>& v) {
        // The point is read only when there is one; absence goes back to documents as none, not as
        // auto.
        return v ? Castable<Axes<Relative>>::into_value(*v) : Value(NoneValue{});
    }
    static MessageResult<std::optional<Axes<Relative>>> from(const Value& v) {
        return layout_fields::message_only(cast_optional_point(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::array, NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<Axes<Relative>>& v) {
        // The flag comes first, so an absent point and a point of two zeros do not feed the hasher
        // the same data.
        h.write_bool(v.has_value());
        if (v) shape_fields::hash_point(h, *v);
    }
    static bool eq(const std::optional<Axes<Relative>>& a, const std::optional<Axes<Relative>>& b) {
        // Once this check has passed, both are present or both are absent, so testing `a` alone is
        // enough on the next line before either is read.
        if (a.has_value() != b.has_value()) return false;
        return !a || shape_fields::points_equal(*a, *b);
    }
    static void debug(std::string& out, const std::optional<Axes<Relative>>& v) {
        if (!v) {
            out += "None";
            return;
        }
        out += "Some(";
        shape_fields::debug_point(out, *v);
        out += ')';
    }
};

// There is no auto state around the stroke itself: its parts carry their own unset states, so a
// stroke with nothing set is still an ordinary value here.
template <>
struct FieldOps<Stroke> {
    static Value into(const Stroke& v) { return stroke_into_value(v); }
    static MessageResult<Stroke> from(const Value& v) {
        return layout_fields::message_only(cast_stroke(v));
    }
    static std::span<const NativeTypeId> accepts() {
        // Lists kinds only, so it is a coarser test than the cast: a dictionary is listed, yet one
        // with leftover keys still fails in `from`. Keep the list in step with what cast_stroke
        // takes.
        static constexpr NativeTypeId ids[] = {NativeTypeId::length,     NativeTypeId::color,
                                               NativeTypeId::gradient,   NativeTypeId::tiling,
                                               NativeTypeId::dictionary, NativeTypeId::stroke};
        return ids;
    }
    // hash_stroke_parts takes the stroke first and the hasher second, the reverse of the order
    // used here.
    static void hash(Hasher128& h, const Stroke& v) { hash_stroke_parts(v, h); }
    static bool eq(const Stroke& a, const Stroke& b) { return strokes_equal(a, b); }
    static void debug(std::string& out, const Stroke& v) { debug_stroke(out, v, false); }
};

// auto, or a stroke whose unset parts are filled in where it is drawn.
template <>
struct FieldOps<Smart<Stroke>> {
    static Value into(const Smart<Stroke>& v) {
        return v.is_auto() ? Value(AutoValue{}) : stroke_into_value(*v.custom);
    }
    // Keeps the hints that `from` has to give up. `from` is built on it, so the two accept exactly
    // the same values.
    static HintedMessageResult<Smart<Stroke>> cast(const Value& v) {
        return Castable<Smart<Stroke>>::cast_from_value(v);
    }
    static MessageResult<Smart<Stroke>> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::length,     NativeTypeId::color,
                                               NativeTypeId::gradient,   NativeTypeId::tiling,
                                               NativeTypeId::dictionary, NativeTypeId::stroke,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<Stroke>& v) {
        // 0 stands for auto and 1 for a stroke, whose parts follow. An auto value and a stroke
        // with every part unset therefore stay different, as they do in `eq`.
        h.write_u64(v.is_auto() ? 0 : 1);
        if (!v.is_auto()) hash_stroke_parts(*v.custom, h);
    }
    static bool eq(const Smart<Stroke>& a, const Smart<Stroke>& b) {
        // Settles every case with an auto in it: two autos are equal, an auto and a stroke are
        // not. Below this line both strokes exist and can be read.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return strokes_equal(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const Smart<Stroke>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(";
        debug_stroke(out, *v.custom, false);
        out += ')';
    }
};

// auto, none, or a stroke.
template <>
struct FieldOps<StrokeOption> {
    static Value into(const StrokeOption& v) { return stroke_option_into_value(v); }
    static MessageResult<StrokeOption> from(const Value& v) {
        return layout_fields::message_only(cast_stroke_option(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::length,     NativeTypeId::color,
                                               NativeTypeId::gradient,   NativeTypeId::tiling,
                                               NativeTypeId::dictionary, NativeTypeId::stroke,
                                               NativeTypeId::none,       NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const StrokeOption& v) {
        // Three states need three tags: 0 for auto, 1 for none, 2 for a stroke. `*v.custom` is the
        // inner optional, tested here for presence, and `**v.custom` is the stroke in it. The auto
        // test must come first, since an auto value has no inner optional to look at.
        h.write_u64(v.is_auto() ? 0 : *v.custom ? 2 : 1);
        if (!v.is_auto() && *v.custom) hash_stroke_parts(**v.custom, h);
    }
    static bool eq(const StrokeOption& a, const StrokeOption& b) {
        // The states are peeled off from the outside: first auto, then none against a stroke, then
        // the strokes themselves. Each step makes the reads of the next one valid, so the order
        // matters.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        if (a.custom->has_value() != b.custom->has_value()) return false;
        return !*a.custom || strokes_equal(**a.custom, **b.custom);
    }
    static void debug(std::string& out, const StrokeOption& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        // Reached only for a custom value, so none prints inside the wrapper and cannot be
        // mistaken for auto.
        if (!*v.custom) {
            out += "Custom(None)";
            return;
        }
        out += "Custom(Some(";
        debug_stroke(out, **v.custom, false);
        out += "))";
    }
};

// Documents write the rule as a string, and the cast alone decides which strings are valid; the
// list of kinds can only say that a string is expected.
template <>
struct FieldOps<FillRuleMode> {
    static Value into(FillRuleMode v) { return Castable<FillRuleMode>::into_value(v); }
    static MessageResult<FillRuleMode> from(const Value& v) {
        return layout_fields::message_only(Castable<FillRuleMode>::cast_from_value(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    // Hashes the enumerator's number, 0 for NonZero and 1 for EvenOdd, so reordering the enum
    // changes the hashes.
    static void hash(Hasher128& h, FillRuleMode v) { h.write_u64(static_cast<uint64_t>(v)); }
    static bool eq(FillRuleMode a, FillRuleMode b) { return a == b; }
    static void debug(std::string& out, FillRuleMode v) {
        // Prints the enumerator's name, unlike fill_rule_name, which gives the spelling
        // `non-zero`. Anything other than NonZero prints as EvenOdd, so a third mode would need
        // its own branch.
        out += v == FillRuleMode::NonZero ? "NonZero" : "EvenOdd";
    }
};

// auto, or a relative length.
template <>
struct FieldOps<Smart<Relative>> {
    static Value into(const Smart<Relative>& v) {
        return v.is_auto() ? Value(AutoValue{}) : Value(*v.custom);
    }
    static MessageResult<Smart<Relative>> from(const Value& v) {
        return layout_fields::message_only(Castable<Smart<Relative>>::cast_from_value(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<Relative>& v) {
        h.write_u64(v.is_auto() ? 0 : 1);
        // The length is hashed only behind tag 1; an auto value has none to read.
        if (!v.is_auto()) layout_fields::hash_relative(h, *v.custom);
    }
    static bool eq(const Smart<Relative>& a, const Smart<Relative>& b) {
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return relatives_equal(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const Smart<Relative>& v) {
        // One branch is a literal and the other a std::string, so the conditional yields a string
        // in both cases and a single append is enough.
        out += v.is_auto() ? "Auto" : "Custom(" + v.custom->debug() + ")";
    }
};

// auto, a relative length or a fraction.
template <>
struct FieldOps<SizeSpec> {
    static Value into(const SizeSpec& v) { return shape_height_into_value(v); }
    static MessageResult<SizeSpec> from(const Value& v) {
        return layout_fields::message_only(cast_shape_height(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::auto_, NativeTypeId::relative,
                                               NativeTypeId::fraction};
        return ids;
    }
    static void hash(Hasher128& h, const SizeSpec& v) {
        // The index of the variant serves as the tag. A relative length or a fraction then adds
        // its payload, while auto matches neither branch and writes the index alone. Without the
        // tag, values of different kinds could feed the hasher the same data.
        h.write_u64(v.size.index());
        if (const Relative* rel = v.as_rel())
            layout_fields::hash_relative(h, *rel);
        else if (const Fraction* fr = v.as_fr())
            h.write_f64(fr->get());
    }
    // Equality and debug text come from SizeSpec itself, so a change to its operator has to be
    // matched by the hash above.
    static bool eq(const SizeSpec& a, const SizeSpec& b) { return a == b; }
    static void debug(std::string& out, const SizeSpec& v) { out += v.debug(); }
};

// auto, or a stroke per side.
template <>
struct FieldOps<Smart<SidesStroke>> {
    static Value into(const Smart<SidesStroke>& v) {
        return auto_or_sides_of_strokes_into_value(v);
    }
    static MessageResult<Smart<SidesStroke>> from(const Value& v) {
        return layout_fields::message_only(cast_auto_sides_of_strokes(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::length,     NativeTypeId::color,
                                               NativeTypeId::gradient,   NativeTypeId::tiling,
                                               NativeTypeId::dictionary, NativeTypeId::stroke,
                                               NativeTypeId::none,       NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<SidesStroke>& v) {
        // The tag covers the outline as a whole, and the state of each side is left to
        // hash_sides_stroke. Auto and a custom value whose sides are all unset thus remain
        // distinct, here and in `eq`.
        h.write_u64(v.is_auto() ? 0 : 1);
        if (!v.is_auto()) hash_sides_stroke(h, *v.custom);
    }
    static bool eq(const Smart<SidesStroke>& a, const Smart<SidesStroke>& b) {
        // Must come before the comparison of sides, which reads both custom values.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return sides_stroke_equals(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const Smart<SidesStroke>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(";
        debug_sides_stroke(out, *v.custom);
        out += ')';
    }
};

}  // namespace quorel
