#pragma once
// Reading the arguments of the grid and table families' constructors and
// set rules: the track lists with `gutter` standing in for the missing
// gutters, and the families' own construction (named fields and children are
// read as grid/named_args.hpp says). Include only in the families' definition
// files.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"

#include "layout/grid/named_args.hpp"

namespace quorel::grid_args {

// The track lists of a grid call or set rule, `gutter` standing in for the
// gutter that is not given.
struct GridTracks {
    std::optional<TrackSizings> columns, rows, column_gutter, row_gutter;
};
inline DiagResult<GridTracks> read_grid_tracks(Arguments& args) {
    GridTracks tracks;
    tracks.columns = QTRY(take_named<FieldCast<TrackSizings>>(args, "columns"));
    tracks.rows = QTRY(take_named<FieldCast<TrackSizings>>(args, "rows"));
    auto gutter = QTRY(take_named<FieldCast<TrackSizings>>(args, "gutter"));
    tracks.column_gutter = QTRY(take_named<FieldCast<TrackSizings>>(args, "column-gutter"));
    if (!tracks.column_gutter) tracks.column_gutter = gutter;
    tracks.row_gutter = QTRY(take_named<FieldCast<TrackSizings>>(args, "row-gutter"));
    if (!tracks.row_gutter) tracks.row_gutter = std::move(gutter);
    return tracks;
}

// The whole argument list of a grid or table: the tracks, the cell-wise
// settings in field order, then every child through `cast`.
template <class E, class Child>
DiagResult<Content> construct_tabular(Arguments& args, HintedMessageResult<Child> (*cast)(Value)) {
    constexpr FieldId row_gutter = element_field_id<E>("row-gutter");
    E e;
    GridTracks tracks = QTRY(read_grid_tracks(args));
    if (tracks.columns) e.columns.set(std::move(*tracks.columns));
    if (tracks.rows) e.rows.set(std::move(*tracks.rows));
    if (tracks.column_gutter) e.column_gutter.set(std::move(*tracks.column_gutter));
    if (tracks.row_gutter) e.row_gutter.set(std::move(*tracks.row_gutter));
    // The cell-wise settings follow the tracks in field order.
    QTRY(read_named_fields<E>(args, [&](auto position, auto value) {
        constexpr std::size_t I = decltype(position)::value;
        constexpr FieldId id = element_detail::field_id_of<E, I>();
        if constexpr (id > row_gutter) {
            constexpr auto d = element_detail::desc<E, I>;
            (e.*(d.member)).set(std::move(value));
        }
    }));
    e.children = QTRY(cast_children<Child>(args, cast));
    return make_content(std::move(e));
}

// A set rule of a grid or table: `gutter` is pushed as the missing gutters.
template <class E>
DiagResult<Styles> set_tabular(Arguments& args) {
    constexpr FieldId columns = element_field_id<E>("columns");
    constexpr FieldId rows = element_field_id<E>("rows");
    constexpr FieldId column_gutter = element_field_id<E>("column-gutter");
    constexpr FieldId row_gutter = element_field_id<E>("row-gutter");
    Styles styles;
    GridTracks tracks = QTRY(read_grid_tracks(args));
    if (tracks.columns) push_style<E, columns>(styles, std::move(*tracks.columns));
    if (tracks.rows) push_style<E, rows>(styles, std::move(*tracks.rows));
    if (tracks.column_gutter)
        push_style<E, column_gutter>(styles, std::move(*tracks.column_gutter));
    if (tracks.row_gutter) push_style<E, row_gutter>(styles, std::move(*tracks.row_gutter));
    QTRY(read_named_fields<E>(args, [&](auto position, auto value) {
        constexpr std::size_t I = decltype(position)::value;
        constexpr FieldId id = element_detail::field_id_of<E, I>();
        if constexpr (id > row_gutter)
            push_style_property(styles, E::record(), id, std::move(value));
    }));
    return styles;
}

// The debug form of a grid or table: the stored fields under their record
// names, a table's summary before the kept grid.
template <class E>
void debug_tabular(const E& e, std::string& out) {
    auto entry = [&](std::string_view name, const auto& field, bool first = false) {
        out += first ? " { " : ", ";
        out += name;
        out += ": ";
        FieldOps<std::remove_cvref_t<decltype(field)>>::debug(out, field);
    };
    out += E::info.debug_name;
    entry("columns", e.columns, true);
    entry("rows", e.rows);
    entry("column_gutter", e.column_gutter);
    entry("row_gutter", e.row_gutter);
    entry("inset", e.inset);
    entry("align", e.align);
    entry("fill", e.fill);
    entry("stroke", e.stroke);
    entry("children", e.children);
    if constexpr (requires { e.summary; }) entry("summary", e.summary);
    entry("grid", e.grid);
    out += " }";
}

// The debug form of a grid or table cell; a table cell's role comes before
// `is_repeated`.
template <class E>
void debug_cell(const E& e, std::string& out) {
    out += E::info.debug_name;
    out += " { body: ";
    debug_content(e.body, out);
    auto entry = [&](std::string_view name, const auto& field) {
        out += ", ";
        out += name;
        out += ": ";
        FieldOps<std::remove_cvref_t<decltype(field)>>::debug(out, field);
    };
    entry("x", e.x);
    entry("y", e.y);
    entry("colspan", e.colspan);
    entry("rowspan", e.rowspan);
    entry("inset", e.inset);
    entry("align", e.align);
    entry("fill", e.fill);
    entry("stroke", e.stroke);
    // Auto-or values of the family print as "Auto" or "Custom(..)".
    out += ", breakable: ";
    if (!e.breakable.is_set()) {
        out += "None";
    } else if (e.breakable.get().is_auto()) {
        out += "Some(Auto)";
    } else {
        out += *e.breakable.get().custom ? "Some(Custom(true))" : "Some(Custom(false))";
    }
    if constexpr (requires { e.kind; }) entry("kind", e.kind);
    entry("is_repeated", e.is_repeated);
    out += " }";
}

}  // namespace quorel::grid_args
