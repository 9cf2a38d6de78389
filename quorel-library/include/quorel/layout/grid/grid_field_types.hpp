#pragma once
// Element field types of the grid and table families: the cell-wise
// settings, a cell's per-side strokes, track size lists and the auto-or
// counts of cells and lines. A style property boxes them by these
// operations: hashing feeds the form or presence first, a list's length
// before its items, then the fields in order; a boxed copy shares strokes,
// paints and functions and copies lists. Include only in element definition
// files (it pulls in element_define.hpp).
#include <span>
#include <string>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/grid/cell_sides.hpp"
#include "quorel/layout/grid/cellwise.hpp"
#include "quorel/layout/track_sizings.hpp"
#include "quorel/text/field_types.hpp"

namespace quorel {

namespace grid_fields {

template <class T>
MessageResult<T> message_only(HintedMessageResult<T> result) {
    if (!result) return std::unexpected(result.error()[0]);
    return std::move(*result);
}

// The operations every cell-wise setting shares; `Cast` reads a document
// value, `Ids` lists what it accepts.
template <class Setting, HintedMessageResult<Setting> (*Cast)(Value), NativeTypeId... Ids>
struct CellwiseOps {
    static Value into(const Setting& v) { return cellwise_into_value(v); }
    static HintedMessageResult<Setting> cast(const Value& v) { return Cast(v); }
    static MessageResult<Setting> from(const Value& v) { return message_only(Cast(v)); }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {Ids...};
        return ids;
    }
    static void hash(Hasher128& h, const Setting& v) { hash_cellwise(h, v); }
    static bool eq(const Setting& a, const Setting& b) { return cellwise_equals(a, b); }
    static void debug(std::string& out, const Setting& v) { debug_cellwise(out, v); }
};

}  // namespace grid_fields

template <>
struct FieldOps<CellwiseFill>
    : grid_fields::CellwiseOps<CellwiseFill, &cast_cellwise_fill, NativeTypeId::color,
                               NativeTypeId::gradient, NativeTypeId::tiling, NativeTypeId::none,
                               NativeTypeId::array, NativeTypeId::function> {};

template <>
struct FieldOps<CellwiseAlign>
    : grid_fields::CellwiseOps<CellwiseAlign, &cast_cellwise_align, NativeTypeId::alignment,
                               NativeTypeId::auto_, NativeTypeId::array, NativeTypeId::function> {};

template <>
struct FieldOps<CellwiseInset>
    : grid_fields::CellwiseOps<CellwiseInset, &cast_cellwise_inset, NativeTypeId::relative,
                               NativeTypeId::dictionary, NativeTypeId::array,
                               NativeTypeId::function> {};

template <>
struct FieldOps<CellwiseStroke>
    : grid_fields::CellwiseOps<CellwiseStroke, &cast_cellwise_stroke, NativeTypeId::length,
                               NativeTypeId::color, NativeTypeId::gradient, NativeTypeId::tiling,
                               NativeTypeId::dictionary, NativeTypeId::stroke, NativeTypeId::none,
                               NativeTypeId::array, NativeTypeId::function> {};

// A cell's own strokes.
template <>
struct FieldOps<SidesSharedStroke> {
    static Value into(const SidesSharedStroke& v) { return sides_stroke_into_value(v); }
    static HintedMessageResult<SidesSharedStroke> cast(const Value& v) {
        return cast_sides_stroke(v);
    }
    static MessageResult<SidesSharedStroke> from(const Value& v) {
        return grid_fields::message_only(cast_sides_stroke(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::length,     NativeTypeId::color,
                                               NativeTypeId::gradient,   NativeTypeId::tiling,
                                               NativeTypeId::dictionary, NativeTypeId::stroke,
                                               NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const SidesSharedStroke& v) { hash_sides_shared_stroke(h, v); }
    static bool eq(const SidesSharedStroke& a, const SidesSharedStroke& b) {
        return sides_stroke_equals(a, b);
    }
    static void debug(std::string& out, const SidesSharedStroke& v) { sides_stroke_debug(out, v); }
};

// `columns`, `rows` and the gutters.
template <>
struct FieldOps<TrackSizings> {
    static Value into(const TrackSizings& v) { return Value(collect_track_sizings(v)); }
    static HintedMessageResult<TrackSizings> cast(const Value& v) { return cast_track_sizings(v); }
    static MessageResult<TrackSizings> from(const Value& v) {
        return grid_fields::message_only(cast_track_sizings(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::auto_, NativeTypeId::relative,
                                               NativeTypeId::fraction, NativeTypeId::int_,
                                               NativeTypeId::array};
        return ids;
    }
    static void hash(Hasher128& h, const TrackSizings& v) {
        h.write_length_prefix(v.sizes.size());
        for (const SizeSpec& size : v.sizes) {
            h.write_u64(size.size.index());
            if (const Relative* rel = size.as_rel()) {
                h.write_f64(rel->ratio.get());
                h.write_f64(rel->length.abs.to_raw());
                h.write_f64(rel->length.em.get());
            } else if (const Fraction* fr = size.as_fr()) {
                h.write_f64(fr->get());
            }
        }
    }
    static bool eq(const TrackSizings& a, const TrackSizings& b) { return a == b; }
    static void debug(std::string& out, const TrackSizings& v) {
        out += "TrackSizings([";
        for (std::size_t i = 0; i < v.sizes.size(); ++i) {
            if (i) out += ", ";
            out += v.sizes[i].debug();
        }
        out += "])";
    }
};

// `x` and `y` of cells and lines: auto, or a count.
template <>
struct FieldOps<Smart<uint64_t>> {
    static Value into(const Smart<uint64_t>& v) {
        return v.is_auto() ? Value(AutoValue{}) : FieldOps<uint64_t>::into(*v.custom);
    }
    static HintedMessageResult<Smart<uint64_t>> cast(const Value& v) {
        return Castable<Smart<uint64_t>>::cast_from_value(v);
    }
    static MessageResult<Smart<uint64_t>> from(const Value& v) {
        return grid_fields::message_only(cast(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::int_, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<uint64_t>& v) {
        h.write_u64(v.is_auto() ? 0 : 1);
        if (!v.is_auto()) h.write_u64(*v.custom);
    }
    static bool eq(const Smart<uint64_t>& a, const Smart<uint64_t>& b) {
        return a.custom == b.custom;
    }
    static void debug(std::string& out, const Smart<uint64_t>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        out += "Custom(" + std::to_string(*v.custom) + ")";
    }
};

}  // namespace quorel
