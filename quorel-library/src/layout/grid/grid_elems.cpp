// The grid family's records: constructors and set rules that read their
// named arguments in field order, the casts of children and line positions,
// the defaults, the grid's scope and capabilities, and the track builders.
#include "quorel/layout/grid/grid_elems.hpp"

#include <string>
#include <type_traits>
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(GridElem)
QUOREL_DEFINE_ELEMENT(GridCell)
QUOREL_DEFINE_ELEMENT(GridHLine)
QUOREL_DEFINE_ELEMENT(GridVLine)
QUOREL_DEFINE_ELEMENT(GridHeader)
QUOREL_DEFINE_ELEMENT(GridFooter)

// --- Defaults ----------------------------------------------------------------------

TrackSizings grid_default_tracks() {
    return TrackSizings{};
}
CellwiseInset grid_default_inset() {
    static const NoDestructor<CellwiseInset> value(CellwiseInset::of_value(SidesRel{}));
    return value.get();
}
CellwiseAlign grid_default_align() {
    static const NoDestructor<CellwiseAlign> value(
        CellwiseAlign::of_value(Smart<Alignment>::automatic()));
    return value.get();
}
CellwiseFill grid_default_fill() {
    static const NoDestructor<CellwiseFill> value(CellwiseFill::of_value(std::optional<Paint>()));
    return value.get();
}
CellwiseStroke grid_default_stroke() {
    static const NoDestructor<CellwiseStroke> value(CellwiseStroke::of_value(SidesSharedStroke{}));
    return value.get();
}
SidesSharedStroke grid_cell_default_stroke() {
    static const NoDestructor<SidesSharedStroke> value;
    return value.get();
}
std::optional<SharedStroke> grid_hline_default_stroke() {
    static const NoDestructor<SharedStroke> value(SharedStroke::make());
    return value.get();
}
std::optional<SharedStroke> grid_vline_default_stroke() {
    static const NoDestructor<SharedStroke> value(SharedStroke::make());
    return value.get();
}

// --- Casts -------------------------------------------------------------------------

HintedMessageResult<GridItemInput> grid_item_from_content(Content content) {
    using Kind = GridItemInput::Kind;
    if (content_is<GridHLine>(content)) return GridItemInput{Kind::HLine, std::move(content)};
    if (content_is<GridVLine>(content)) return GridItemInput{Kind::VLine, std::move(content)};
    if (content_is<GridCell>(content)) return GridItemInput{Kind::Cell, std::move(content)};
    if (content_is<GridHeader>(content))
        return std::unexpected(hinted_message_from_text(
            SharedString("cannot place a grid header within another header or footer")));
    if (content_is<GridFooter>(content))
        return std::unexpected(hinted_message_from_text(
            SharedString("cannot place a grid footer within another footer or header")));
    // Anything else is the body of a cell of its own, found where it was written.
    NodeSpan span = content.span();
    GridCell cell;
    cell.body = std::move(content);
    return GridItemInput{Kind::Cell, make_content(std::move(cell)).spanned(span)};
}

HintedMessageResult<GridItemInput> cast_grid_item(Value value) {
    auto content = content_from_value(value);
    if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
    return grid_item_from_content(std::move(*content));
}

HintedMessageResult<GridChildInput> cast_grid_child(Value value) {
    auto content = content_from_value(value);
    if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
    if (content_is<GridHeader>(*content))
        return GridChildInput{GridChildInput::Kind::Header, std::move(*content)};
    if (content_is<GridFooter>(*content))
        return GridChildInput{GridChildInput::Kind::Footer, std::move(*content)};
    return GridChildInput::of_item(QTRY(grid_item_from_content(std::move(*content))));
}

HintedMessageResult<OuterVAlignment> cast_hline_position(Value value) {
    auto alignment = alignment_of(value);
    if (!alignment)
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::alignment), value));
    if (*alignment == Alignment::v(VAlignment::Top)) return OuterVAlignment::Top;
    if (*alignment == Alignment::v(VAlignment::Bottom)) return OuterVAlignment::Bottom;
    return std::unexpected(hinted_message_from_text(
        SharedString("expected `top` or `bottom`, found " + repr_alignment(*alignment))));
}

HintedMessageResult<OuterHAlignment> cast_vline_position(Value value) {
    auto alignment = alignment_of(value);
    if (!alignment)
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::alignment), value));
    static constexpr std::pair<HAlignment, OuterHAlignment> accepted[] = {
        {HAlignment::Start, OuterHAlignment::Start},
        {HAlignment::Left, OuterHAlignment::Left},
        {HAlignment::Right, OuterHAlignment::Right},
        {HAlignment::End, OuterHAlignment::End}};
    for (const auto& [h, outer] : accepted)
        if (*alignment == Alignment::h(h)) return outer;
    return std::unexpected(hinted_message_from_text(SharedString(
        "expected `start`, `left`, `right`, or `end`, found " + repr_alignment(*alignment))));
}

// --- Reading arguments ---------------------------------------------------------------

namespace {

// A field type's hinted cast as an argument reader takes it.
template <class V>
struct FieldCast {
    using Output = V;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<V> cast_from_value(Value value) {
        if constexpr (std::is_same_v<V, uint64_t>) {
            return cast_non_negative_int(std::move(value));
        } else if constexpr (std::is_same_v<V, Smart<bool>>) {
            return cast_auto_or_bool(std::move(value));
        } else if constexpr (requires { FieldOps<V>::cast(value); }) {
            return FieldOps<V>::cast(value);
        } else {
            auto result = FieldOps<V>::from(value);
            if (!result)
                return std::unexpected(hinted_message_from_text(std::move(result).error()));
            return std::move(*result);
        }
    }
};

template <class E, std::size_t I>
constexpr bool named_settable() {
    using K = element_detail::DescKind<element_detail::DescAt<E, I>>;
    if constexpr (K::stored) {
        constexpr uint8_t flags = element_detail::desc<E, I>.flags;
        return (flags & field_flag::settable) != 0 && (flags & field_flag::positional) == 0;
    } else {
        return false;
    }
}

// Every settable named field of E in field order: each name's arguments
// are all taken, the last one wins, and the first failing cast ends it.
// `take` receives the tuple position and the value.
template <class E, class Take>
DiagResult<void> read_named_fields(Arguments& args, Take&& take) {
    DiagResult<void> ok;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                if constexpr (named_settable<E, I>()) {
                    if (!ok) return;
                    constexpr auto d = element_detail::desc<E, I>;
                    using V = typename decltype(d)::ValueType;
                    auto value = take_named<FieldCast<V>>(args, d.name);
                    if (!value) {
                        ok = std::unexpected(std::move(value).error());
                        return;
                    }
                    if (*value) take(std::integral_constant<std::size_t, I>{}, std::move(**value));
                }
            }(),
            ...);
    }
    (std::make_index_sequence<element_detail::tuple_size<E>>());
    return ok;
}

// The named fields stored into a new element.
template <class E>
DiagResult<void> construct_named_fields(Arguments& args, E& e) {
    return read_named_fields<E>(args, [&](auto position, auto value) {
        constexpr auto d = element_detail::desc<E, decltype(position)::value>;
        (e.*(d.member)).set(std::move(value));
    });
}

// The named fields pushed as style properties.
template <class E>
DiagResult<void> push_named_fields(Arguments& args, Styles& styles) {
    return read_named_fields<E>(args, [&](auto position, auto value) {
        constexpr std::size_t I = decltype(position)::value;
        push_style_property(styles, E::record(), element_detail::field_id_of<E, I>(),
                            std::move(value));
    });
}

// Every positional argument through `cast`; all failures are reported
// together, in argument order.
template <class T>
DiagResult<SharedVector<T>> cast_children(Arguments& args, HintedMessageResult<T> (*cast)(Value)) {
    auto taken = element_take_all_positional(args);
    auto children = SharedVector<T>::with_capacity(taken.size());
    DiagnosticList errors;
    for (const TakenArgument& item : taken) {
        auto child = hinted_result_at_span(cast(item.value), item.span);
        if (child) {
            children.push_back(std::move(*child));
        } else {
            for (const Diagnostic& diagnostic : child.error()) errors.push_back(diagnostic);
        }
    }
    if (!errors.empty()) return std::unexpected(std::move(errors));
    return children;
}

template <class E>
DiagResult<Styles> named_set_rule(Arguments& args) {
    Styles styles;
    QTRY(push_named_fields<E>(args, styles));
    return styles;
}

// The track lists of a grid call or set rule, `gutter` standing in for the
// gutter that is not given.
struct GridTracks {
    std::optional<TrackSizings> columns, rows, column_gutter, row_gutter;
};
DiagResult<GridTracks> read_grid_tracks(Arguments& args) {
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

constexpr FieldId kColumns = element_field_id<GridElem>("columns");
constexpr FieldId kRows = element_field_id<GridElem>("rows");
constexpr FieldId kColumnGutter = element_field_id<GridElem>("column-gutter");
constexpr FieldId kRowGutter = element_field_id<GridElem>("row-gutter");
// The cell's internal field, after its table.
constexpr FieldId kIsRepeated = element_detail::field_table<GridCell>.size();

}  // namespace

// --- Grid ----------------------------------------------------------------------------

DiagResult<Content> GridElem::construct(PassContext&, Arguments& args) {
    GridElem e;
    GridTracks tracks = QTRY(read_grid_tracks(args));
    if (tracks.columns) e.columns.set(std::move(*tracks.columns));
    if (tracks.rows) e.rows.set(std::move(*tracks.rows));
    if (tracks.column_gutter) e.column_gutter.set(std::move(*tracks.column_gutter));
    if (tracks.row_gutter) e.row_gutter.set(std::move(*tracks.row_gutter));
    // The cell-wise settings follow the tracks in field order.
    QTRY(read_named_fields<GridElem>(args, [&](auto position, auto value) {
        constexpr std::size_t I = decltype(position)::value;
        constexpr FieldId id = element_detail::field_id_of<GridElem, I>();
        if constexpr (id > kRowGutter) {
            constexpr auto d = element_detail::desc<GridElem, I>;
            (e.*(d.member)).set(std::move(value));
        }
    }));
    e.children = QTRY(cast_children<GridChildInput>(args, &cast_grid_child));
    return make_content(std::move(e));
}

DiagResult<Styles> GridElem::set(PassContext&, Arguments& args) {
    Styles styles;
    GridTracks tracks = QTRY(read_grid_tracks(args));
    if (tracks.columns) push_style<GridElem, kColumns>(styles, std::move(*tracks.columns));
    if (tracks.rows) push_style<GridElem, kRows>(styles, std::move(*tracks.rows));
    if (tracks.column_gutter)
        push_style<GridElem, kColumnGutter>(styles, std::move(*tracks.column_gutter));
    if (tracks.row_gutter) push_style<GridElem, kRowGutter>(styles, std::move(*tracks.row_gutter));
    QTRY(read_named_fields<GridElem>(args, [&](auto position, auto value) {
        constexpr std::size_t I = decltype(position)::value;
        constexpr FieldId id = element_detail::field_id_of<GridElem, I>();
        if constexpr (id > kRowGutter) push_style_property(styles, record(), id, std::move(value));
    }));
    return styles;
}

Scope GridElem::scope() {
    Scope scope;
    auto bind = [&](std::string_view name, const ElementRecord& record) {
        scope_define_value(scope, name,
                           Value(Function{FunctionRepr(&record), NodeSpan::detached()}));
    };
    bind("cell", GridCell::record());
    bind("hline", GridHLine::record());
    bind("vline", GridVLine::record());
    bind("header", GridHeader::record());
    bind("footer", GridFooter::record());
    return scope;
}

const void* GridElem::capability(CapabilityId id) {
    if (id == capability::tag_bearing) return &marker_capability;
    if (id == capability::synthesize) return &grid_synthesis();
    return nullptr;
}

void GridElem::debug(const Content& content, std::string& out) {
    const GridElem& e = *content_as<GridElem>(content);
    auto entry = [&](std::string_view name, const auto& field, bool first = false) {
        out += first ? " { " : ", ";
        out += name;
        out += ": ";
        FieldOps<std::remove_cvref_t<decltype(field)>>::debug(out, field);
    };
    out += info.debug_name;
    entry("columns", e.columns, true);
    entry("rows", e.rows);
    entry("column_gutter", e.column_gutter);
    entry("row_gutter", e.row_gutter);
    entry("inset", e.inset);
    entry("align", e.align);
    entry("fill", e.fill);
    entry("stroke", e.stroke);
    entry("children", e.children);
    entry("grid", e.grid);
    out += " }";
}

namespace {

Content with_tracks(Content grid, Settable<TrackSizings> GridElem::*field, TrackSizings sizes) {
    (content_fields_mut<GridElem>(grid).*field).set(std::move(sizes));
    return grid;
}

}  // namespace

Content grid_with_columns(Content grid, TrackSizings columns) {
    return with_tracks(std::move(grid), &GridElem::columns, std::move(columns));
}
Content grid_with_column_gutter(Content grid, TrackSizings gutter) {
    return with_tracks(std::move(grid), &GridElem::column_gutter, std::move(gutter));
}
Content grid_with_row_gutter(Content grid, TrackSizings gutter) {
    return with_tracks(std::move(grid), &GridElem::row_gutter, std::move(gutter));
}

// --- Cell ----------------------------------------------------------------------------

DiagResult<Content> GridCell::construct(PassContext&, Arguments& args) {
    GridCell e;
    e.body = QTRY(expect_positional<FieldCast<Content>>(args, "body"));
    QTRY(construct_named_fields<GridCell>(args, e));
    e.is_repeated.set(false);
    return make_content(std::move(e));
}

void GridCell::debug(const Content& content, std::string& out) {
    const GridCell& e = *content_as<GridCell>(content);
    out += info.debug_name;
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
    entry("is_repeated", e.is_repeated);
    out += " }";
}

DiagResult<Styles> GridCell::set(PassContext&, Arguments& args) {
    Styles styles = QTRY(named_set_rule<GridCell>(args));
    // A set rule never makes a cell a repeated one.
    push_style_property(styles, record(), kIsRepeated, false);
    return styles;
}

// --- Lines ---------------------------------------------------------------------------

DiagResult<Content> GridHLine::construct(PassContext&, Arguments& args) {
    GridHLine e;
    QTRY(construct_named_fields<GridHLine>(args, e));
    return make_content(std::move(e));
}
DiagResult<Styles> GridHLine::set(PassContext&, Arguments& args) {
    return named_set_rule<GridHLine>(args);
}

DiagResult<Content> GridVLine::construct(PassContext&, Arguments& args) {
    GridVLine e;
    QTRY(construct_named_fields<GridVLine>(args, e));
    return make_content(std::move(e));
}
DiagResult<Styles> GridVLine::set(PassContext&, Arguments& args) {
    return named_set_rule<GridVLine>(args);
}

// --- Header and footer ---------------------------------------------------------------

DiagResult<Content> GridHeader::construct(PassContext&, Arguments& args) {
    GridHeader e;
    QTRY(construct_named_fields<GridHeader>(args, e));
    e.children = QTRY(cast_children<GridItemInput>(args, &cast_grid_item));
    return make_content(std::move(e));
}
DiagResult<Styles> GridHeader::set(PassContext&, Arguments& args) {
    return named_set_rule<GridHeader>(args);
}

DiagResult<Content> GridFooter::construct(PassContext&, Arguments& args) {
    GridFooter e;
    QTRY(construct_named_fields<GridFooter>(args, e));
    e.children = QTRY(cast_children<GridItemInput>(args, &cast_grid_item));
    return make_content(std::move(e));
}
DiagResult<Styles> GridFooter::set(PassContext&, Arguments& args) {
    return named_set_rule<GridFooter>(args);
}

}  // namespace quorel
