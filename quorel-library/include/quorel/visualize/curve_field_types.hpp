/*
 * Gives five curve and path value types their FieldOps: conversion to and from a Value, the native
 * types a cast takes, hashing, equality and debug text. The static functions hold no state.
 * Casting goes through one route per type, with from running that type's cast and reducing the
 * hinted error to a plain message. In each specialisation hash and eq must read the same parts of
 * a value, so that equal values hash alike; a field added to one belongs in the other.
 */
#pragma once
// Field types of the curve and path elements: control points, close modes,
// curve components and path vertices. Include only in element definition
// files.
#include <span>
#include <string>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/visualize/curve_elements.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

template <>
struct FieldOps<QuadControl> {
    static Value into(const QuadControl& v) { return Castable<QuadControl>::into_value(v); }
    static HintedMessageResult<QuadControl> cast(const Value& v) {
        return Castable<QuadControl>::cast_from_value(v);
    }
    static MessageResult<QuadControl> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::array, NativeTypeId::none,
                                               NativeTypeId::auto_};
        return ids;
    }
    // The tag is 0 for auto, 1 for an explicit none and 2 for a point, and only tag 2 is followed
    // by coordinates. Auto and none therefore feed different bytes to the hasher.
    static void hash(Hasher128& h, const QuadControl& v) {
        h.write_u8(v.is_auto() ? 0 : *v.custom ? 2 : 1);
        if (!v.is_auto() && *v.custom) shape_fields::hash_point(h, **v.custom);
    }
    static bool eq(const QuadControl& a, const QuadControl& b) {
        // Settles auto before custom is dereferenced: two autos are equal, and auto never equals
        // an explicit none or a point. The optional comparison below then covers none against none
        // and none against a point.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return FieldOps<std::optional<CurvePoint>>::eq(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const QuadControl& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(";
        // An explicit none stays inside the wrapper, because here the optional sits within the
        // auto-or-custom choice; the cubic start below nests the two the other way round.
        FieldOps<std::optional<CurvePoint>>::debug(out, *v.custom);
        out += ')';
    }
};

template <>
struct FieldOps<CubicControlStart> {
    static Value into(const CubicControlStart& v) {
        return Castable<CubicControlStart>::into_value(v);
    }
    static HintedMessageResult<CubicControlStart> cast(const Value& v) {
        return Castable<CubicControlStart>::cast_from_value(v);
    }
    static MessageResult<CubicControlStart> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::array, NativeTypeId::auto_,
                                               NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const CubicControlStart& v) {
        // The optional is the outer layer here, so none must be tested before is_auto may be
        // called through it. None writes 0, auto 1 and a point 2; for QuadControl 0 means auto and
        // 1 means none.
        h.write_u8(!v ? 0 : v->is_auto() ? 1 : 2);
        if (v && !v->is_auto()) shape_fields::hash_point(h, *v->custom);
    }
    static bool eq(const CubicControlStart& a, const CubicControlStart& b) {
        // With at least one side empty, the two are equal only if both are. Past this line both
        // hold a value, which the dereferences below rely on.
        if (!a || !b) return a.has_value() == b.has_value();
        if (a->is_auto() || b->is_auto()) return a->is_auto() == b->is_auto();
        return shape_fields::points_equal(*a->custom, *b->custom);
    }
    static void debug(std::string& out, const CubicControlStart& v) {
        if (!v) {
            out += "None";
            return;
        }
        if (v->is_auto()) {
            out += "Some(Auto)";
            return;
        }
        out += "Some(Custom(";
        shape_fields::debug_point(out, *v->custom);
        out += "))";
    }
};

template <>
struct FieldOps<CloseMode> {
    static Value into(CloseMode v) { return Castable<CloseMode>::into_value(v); }
    static HintedMessageResult<CloseMode> cast(const Value& v) {
        return Castable<CloseMode>::cast_from_value(v);
    }
    static MessageResult<CloseMode> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, CloseMode v) { h.write_u8(static_cast<uint8_t>(v)); }
    static bool eq(CloseMode a, CloseMode b) { return a == b; }
    static void debug(std::string& out, CloseMode v) {
        out += v == CloseMode::Smooth ? "Smooth" : "Straight";
    }
};

template <>
struct FieldOps<CurvePiece> {
    // Only the element goes into the Value, not the kind, so casting back has to work the kind out
    // from the content again.
    static Value into(const CurvePiece& v) { return Value(v.element); }
    static HintedMessageResult<CurvePiece> cast(const Value& v) { return cast_curve_piece(v); }
    static MessageResult<CurvePiece> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::content};
        return ids;
    }
    static void hash(Hasher128& h, const CurvePiece& v) {
        h.write_u8(static_cast<uint8_t>(v.kind));
        hash_content(h, v.element);
    }
    static bool eq(const CurvePiece& a, const CurvePiece& b) {
        return a.kind == b.kind && content_eq(a.element, b.element);
    }
    static void debug(std::string& out, const CurvePiece& v) {
        // Indexed by the numeric value of the kind, so the names must stay in the order of the
        // enumerators; a new kind needs its entry at the matching place.
        static constexpr std::string_view names[] = {"Move", "Line", "Quad", "Cubic", "Close"};
        out += names[static_cast<int>(v.kind)];
        out += '(';
        debug_content(v.element, out);
        out += ')';
    }
};

template <>
struct FieldOps<PathVertexInput> {
    static Value into(const PathVertexInput& v) { return path_vertex_into_value(v); }
    static HintedMessageResult<PathVertexInput> cast(const Value& v) { return cast_path_vertex(v); }
    static MessageResult<PathVertexInput> from(const Value& v) {
        return layout_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::array};
        return ids;
    }
    // The kind decides how many points follow: one for Vertex, two for MirroredControlPoint, three
    // for AllControlPoints. A control point that the kind does not use is left out, as eq ignores
    // it too.
    static void hash(Hasher128& h, const PathVertexInput& v) {
        h.write_u8(static_cast<uint8_t>(v.kind));
        shape_fields::hash_point(h, v.vertex);
        if (v.kind != PathVertexInput::Kind::Vertex) shape_fields::hash_point(h, v.control_in);
        if (v.kind == PathVertexInput::Kind::AllControlPoints)
            shape_fields::hash_point(h, v.control_out);
    }
    static bool eq(const PathVertexInput& a, const PathVertexInput& b) {
        // Once the kinds match, a.kind speaks for both sides below. Two MirroredControlPoint
        // values with the same vertex and control_in are equal even if their control_out differs.
        if (a.kind != b.kind || !shape_fields::points_equal(a.vertex, b.vertex)) return false;
        if (a.kind != PathVertexInput::Kind::Vertex &&
            !shape_fields::points_equal(a.control_in, b.control_in))
            return false;
        return a.kind != PathVertexInput::Kind::AllControlPoints ||
               shape_fields::points_equal(a.control_out, b.control_out);
    }
    static void debug(std::string& out, const PathVertexInput& v) {
        using Kind = PathVertexInput::Kind;
        out += v.kind == Kind::Vertex                 ? "Vertex("
               : v.kind == Kind::MirroredControlPoint ? "MirroredControlPoint("
                                                      : "AllControlPoints(";
        shape_fields::debug_point(out, v.vertex);
        if (v.kind != Kind::Vertex) {
            out += ", ";
            shape_fields::debug_point(out, v.control_in);
        }
        if (v.kind == Kind::AllControlPoints) {
            out += ", ";
            shape_fields::debug_point(out, v.control_out);
        }
        out += ')';
    }
};

}  // namespace quorel
