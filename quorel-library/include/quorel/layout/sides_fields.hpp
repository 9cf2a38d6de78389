/*
 * Makes the inset, outset, radius and stroke records usable as element fields by forwarding each
 * operation to the helper for that record type. `from` casts a document value and passes the
 * result through `message_only`; `into` turns the record back into a value.
 */
#pragma once
// Element field types for per-side and per-corner records (stroke, radius,
// inset, outset). Include only in element definition files (it pulls in
// element_define.hpp).
#include <span>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/sides.hpp"

namespace quorel {

namespace sides_fields {
using ::quorel::message_only;
}  // namespace sides_fields

template <>
struct FieldOps<SidesRel> {
    // A record with only the left side set reads back as a dictionary with the single key `left`,
    // which `from` accepts again.
    static Value into(const SidesRel& v) { return sides_into_value(v); }
    static MessageResult<SidesRel> from(const Value& v) {
        return sides_fields::message_only(cast_sides_of_relative(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative, NativeTypeId::dictionary};
        return ids;
    }
    // Must stay consistent with `eq`: two records that compare equal need the same hash, so both
    // tell an unset side from a set one.
    static void hash(Hasher128& h, const SidesRel& v) { hash_sides_rel(h, v); }
    static bool eq(const SidesRel& a, const SidesRel& b) { return sides_rel_equals(a, b); }
    static void debug(std::string& out, const SidesRel& v) { debug_sides_rel(out, v); }
};

template <>
struct FieldOps<CornersRel> {
    static Value into(const CornersRel& v) { return corners_into_value(v); }
    // Given `left: 1pt` and `top-left: 2pt`, the top left corner gets 2pt, the bottom left 1pt,
    // and both right corners stay unset.
    static MessageResult<CornersRel> from(const Value& v) {
        return sides_fields::message_only(cast_corners_of_relative(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative, NativeTypeId::dictionary};
        return ids;
    }
    static void hash(Hasher128& h, const CornersRel& v) { hash_corners_rel(h, v); }
    static bool eq(const CornersRel& a, const CornersRel& b) { return corners_rel_equals(a, b); }
    static void debug(std::string& out, const CornersRel& v) { debug_corners_rel(out, v); }
};

template <>
struct FieldOps<SidesStroke> {
    static Value into(const SidesStroke& v) { return sides_stroke_into_value(v); }
    static MessageResult<SidesStroke> from(const Value& v) {
        return sides_fields::message_only(cast_sides_of_strokes(v));
    }
    static std::span<const NativeTypeId> accepts() {
        // Names the same types as `sides_stroke_input_info`, so a change to what the cast takes
        // has to reach both. `none` is listed because a stroke can be explicitly absent, which
        // differs from unset: when styles fold, an inner none still beats an outer stroke.
        static constexpr NativeTypeId ids[] = {NativeTypeId::length,     NativeTypeId::color,
                                               NativeTypeId::gradient,   NativeTypeId::tiling,
                                               NativeTypeId::dictionary, NativeTypeId::stroke,
                                               NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const SidesStroke& v) { hash_sides_stroke(h, v); }
    static bool eq(const SidesStroke& a, const SidesStroke& b) { return sides_stroke_equals(a, b); }
    static void debug(std::string& out, const SidesStroke& v) { debug_sides_stroke(out, v); }
};

}  // namespace quorel
