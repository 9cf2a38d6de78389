// The grid's record: constructor and set rule that read their named
// arguments in field order, the casts of children and line positions, the
// defaults of the whole family, the grid's scope and capabilities, and the
// track builders. Its cells, lines, header and footer are in grid_parts.cpp.
#include "quorel/layout/grid/grid_elems.hpp"

#include <string>
#include <type_traits>
#include <utility>

#include "layout/grid/grid_args.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/grid/grid_field_types.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(GridElem)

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

namespace {

HintedMessage refusal(std::string_view message, std::string_view hint = {}) {
    HintedMessage out = hinted_message_from_text(SharedString(std::string(message)));
    if (!hint.empty()) out.push_back(SharedString(std::string(hint)));
    return out;
}

// A header or footer of either family nested in a group.
std::optional<HintedMessage> nested_group_refusal(const Content& content) {
    if (content_is<GridHeader>(content))
        return refusal("cannot place a grid header within another header or footer");
    if (content_is<TableHeader>(content))
        return refusal("cannot place a table header within another header or footer");
    if (content_is<GridFooter>(content))
        return refusal("cannot place a grid footer within another footer or header");
    if (content_is<TableFooter>(content))
        return refusal("cannot place a table footer within another footer or header");
    return std::nullopt;
}

// Anything else is the body of a cell of its own, found where it was written.
template <class Cell>
GridItemInput wrapped_cell(Content content) {
    NodeSpan span = content.span();
    Cell cell;
    cell.body = std::move(content);
    return GridItemInput{GridItemInput::Kind::Cell, make_content(std::move(cell)).spanned(span)};
}

}  // namespace

HintedMessageResult<GridItemInput> grid_item_from_content(Content content) {
    using Kind = GridItemInput::Kind;
    if (auto refused = nested_group_refusal(content)) return std::unexpected(std::move(*refused));
    if (content_is<TableCell>(content))
        return std::unexpected(
            refusal("cannot use `table.cell` as a grid cell", "use `grid.cell` instead"));
    if (content_is<TableHLine>(content))
        return std::unexpected(
            refusal("cannot use `table.hline` as a grid line", "use `grid.hline` instead"));
    if (content_is<TableVLine>(content))
        return std::unexpected(
            refusal("cannot use `table.vline` as a grid line", "use `grid.vline` instead"));
    if (content_is<GridHLine>(content)) return GridItemInput{Kind::HLine, std::move(content)};
    if (content_is<GridVLine>(content)) return GridItemInput{Kind::VLine, std::move(content)};
    if (content_is<GridCell>(content)) return GridItemInput{Kind::Cell, std::move(content)};
    return wrapped_cell<GridCell>(std::move(content));
}

HintedMessageResult<GridItemInput> table_item_from_content(Content content) {
    using Kind = GridItemInput::Kind;
    if (auto refused = nested_group_refusal(content)) return std::unexpected(std::move(*refused));
    if (content_is<GridCell>(content))
        return std::unexpected(
            refusal("cannot use `grid.cell` as a table cell", "use `table.cell` instead"));
    if (content_is<GridHLine>(content))
        return std::unexpected(
            refusal("cannot use `grid.hline` as a table line", "use `table.hline` instead"));
    if (content_is<GridVLine>(content))
        return std::unexpected(
            refusal("cannot use `grid.vline` as a table line", "use `table.vline` instead"));
    if (content_is<TableHLine>(content)) return GridItemInput{Kind::HLine, std::move(content)};
    if (content_is<TableVLine>(content)) return GridItemInput{Kind::VLine, std::move(content)};
    if (content_is<TableCell>(content)) return GridItemInput{Kind::Cell, std::move(content)};
    return wrapped_cell<TableCell>(std::move(content));
}

HintedMessageResult<GridItemInput> cast_grid_item(Value value) {
    auto content = content_from_value(value);
    if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
    return grid_item_from_content(std::move(*content));
}

HintedMessageResult<GridItemInput> cast_table_item(Value value) {
    auto content = content_from_value(value);
    if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
    return table_item_from_content(std::move(*content));
}

HintedMessageResult<GridChildInput> cast_grid_child(Value value) {
    auto content = content_from_value(value);
    if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
    if (content_is<TableHeader>(*content))
        return std::unexpected(
            refusal("cannot use `table.header` as a grid header", "use `grid.header` instead"));
    if (content_is<TableFooter>(*content))
        return std::unexpected(
            refusal("cannot use `table.footer` as a grid footer", "use `grid.footer` instead"));
    if (content_is<GridHeader>(*content))
        return GridChildInput{GridChildInput::Kind::Header, std::move(*content)};
    if (content_is<GridFooter>(*content))
        return GridChildInput{GridChildInput::Kind::Footer, std::move(*content)};
    return GridChildInput::of_item(QTRY(grid_item_from_content(std::move(*content))));
}

HintedMessageResult<GridChildInput> cast_table_child(Value value) {
    auto content = content_from_value(value);
    if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
    if (content_is<GridHeader>(*content))
        return std::unexpected(
            refusal("cannot use `grid.header` as a table header", "use `table.header` instead"));
    if (content_is<GridFooter>(*content))
        return std::unexpected(
            refusal("cannot use `grid.footer` as a table footer", "use `table.footer` instead"));
    if (content_is<TableHeader>(*content))
        return GridChildInput{GridChildInput::Kind::Header, std::move(*content)};
    if (content_is<TableFooter>(*content))
        return GridChildInput{GridChildInput::Kind::Footer, std::move(*content)};
    return GridChildInput::of_item(QTRY(table_item_from_content(std::move(*content))));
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

using namespace grid_args;

}  // namespace

// --- Grid ----------------------------------------------------------------------------

DiagResult<Content> GridElem::construct(PassContext&, Arguments& args) {
    return construct_tabular<GridElem, GridChildInput>(args, &cast_grid_child);
}

DiagResult<Styles> GridElem::set(PassContext&, Arguments& args) {
    return set_tabular<GridElem>(args);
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
    debug_tabular(*content_as<GridElem>(content), out);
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

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(GridElem, "align");
QUOREL_FIELD_READER(GridElem, "column-gutter");
QUOREL_FIELD_READER(GridElem, "columns");
QUOREL_FIELD_READER(GridElem, "fill");
QUOREL_FIELD_READER(GridElem, "inset");
QUOREL_FIELD_READER(GridElem, "row-gutter");
QUOREL_FIELD_READER(GridElem, "rows");
QUOREL_FIELD_READER(GridElem, "stroke");
}  // namespace quorel
