/*
 * Supplies the field table's operations for two placement settings, an alignment that may be auto
 * and a scope. Document values enter through `from`, which passes the result of a cast through
 * `message_only`, and leave through `into`. `hash` and `eq` must keep agreeing: whatever compares
 * equal has to hash equal.
 */
#pragma once
// The placement's alignment and scope as element fields (placed content and
// figures). Include only in element definition files.
#include <cstdint>
#include <span>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

template <>
struct FieldOps<PlacementAlignment> {
    static Value into(const PlacementAlignment& v) {
        return v.value.is_auto() ? Value(AutoValue{}) : alignment_value(*v.value.custom);
    }
    static MessageResult<PlacementAlignment> from(const Value& v) {
        // The cast already yields the auto-or-custom value, so success only wraps it in the field
        // type.
        return PlacementAlignment{QTRY(layout_fields::message_only(cast_auto_or_alignment(v)))};
    }
    static std::span<const NativeTypeId> accepts() {
        // Static storage keeps the returned span valid after the call.
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const PlacementAlignment& v) {
        // The leading 0 or 1 separates the two states: auto writes 0 alone, a custom alignment
        // writes 1 and then its own hash.
        h.write_u64(v.value.is_auto() ? 0 : 1);
        if (!v.value.is_auto()) ::quorel::hash(h, *v.value.custom);
    }
    static bool eq(const PlacementAlignment& a, const PlacementAlignment& b) {
        // With one auto and one custom this compares true with false and gives false. Past this
        // line both sides are custom, so `custom` can be dereferenced.
        if (a.value.is_auto() || b.value.is_auto()) return a.value.is_auto() == b.value.is_auto();
        return *a.value.custom == *b.value.custom;
    }
    static void debug(std::string& out, const PlacementAlignment& v) {
        out += v.value.is_auto() ? "Auto" : "Custom(" + v.value.custom->debug() + ")";
    }
};

template <>
struct FieldOps<PlacementScope> {
    static Value into(PlacementScope v) { return placement_scope_value(v); }
    static MessageResult<PlacementScope> from(const Value& v) {
        return layout_fields::message_only(cast_placement_scope(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, PlacementScope v) { h.write_u64(static_cast<uint64_t>(v)); }
    static bool eq(PlacementScope a, PlacementScope b) { return a == b; }
    static void debug(std::string& out, PlacementScope v) {
        out += v == PlacementScope::Column ? "Column" : "Parent";
    }
};

}  // namespace quorel
