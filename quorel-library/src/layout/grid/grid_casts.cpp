// The casts of the grid's and table's children and items, and of their
// lines' positions.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/table_elems.hpp"

namespace quorel {

// --- Casts -------------------------------------------------------------------------

namespace {

// The hint is optional: left empty, the result carries the message alone, as the refusals of
// nested groups do.
HintedMessage refusal(std::string_view message, std::string_view hint = {}) {
    HintedMessage out = hinted_message_from_text(SharedString(std::string(message)));
    if (!hint.empty()) out.push_back(SharedString(std::string(hint)));
    return out;
}

// A header or footer of either family nested in a group.
std::optional<HintedMessage> nested_group_refusal(const Content& content) {
    // An empty result means that the content may go on. All four types are named, so that a header
    // or footer inside a group is refused and not wrapped as the body of a cell.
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
    // The span is read before the content is moved away, and is then given to the new cell.
    NodeSpan span = content.span();
    Cell cell;
    cell.body = std::move(content);
    return GridItemInput{GridItemInput::Kind::Cell, make_content(std::move(cell)).spanned(span)};
}

}  // namespace

// Sorts content into lines, cells and bodies, refusing first. cast_grid_child takes headers and
// footers out before calling this, so one that arrives here came by cast_grid_item and is refused
// as nested.
HintedMessageResult<GridItemInput> grid_item_from_content(Content content) {
    using Kind = GridItemInput::Kind;
    if (auto refused = nested_group_refusal(content)) return std::unexpected(std::move(*refused));
    // The table family's cells and lines are refused before the fallback at the end, which would
    // otherwise accept a `table.cell` as the body of a new `grid.cell`.
    if (content_is<TableCell>(content))
        return std::unexpected(
            refusal("cannot use `table.cell` as a grid cell", "use `grid.cell` instead"));
    if (content_is<TableHLine>(content))
        return std::unexpected(
            refusal("cannot use `table.hline` as a grid line", "use `grid.hline` instead"));
    if (content_is<TableVLine>(content))
        return std::unexpected(
            refusal("cannot use `table.vline` as a grid line", "use `grid.vline` instead"));
    // Lines and cells of the grid's own family are kept as they are and only tagged with their
    // kind.
    if (content_is<GridHLine>(content)) return GridItemInput{Kind::HLine, std::move(content)};
    if (content_is<GridVLine>(content)) return GridItemInput{Kind::VLine, std::move(content)};
    if (content_is<GridCell>(content)) return GridItemInput{Kind::Cell, std::move(content)};
    return wrapped_cell<GridCell>(std::move(content));
}

// The mirror image of grid_item_from_content with the families swapped; a rule added to one
// generally needs its counterpart in the other.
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
    // Content conversion fails with a plain message, which is rewrapped to fit this function's
    // hinted error type.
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
    // The other family's header and footer are caught before the item path. There
    // nested_group_refusal would report them as placed within another header or footer, which is
    // wrong for a direct child.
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
    // No header or footer of either family gets this far, so what can still fail is a cell or line
    // of the table family.
    return GridChildInput::of_item(QTRY(grid_item_from_content(std::move(*content))));
}

HintedMessageResult<GridChildInput> cast_table_child(Value value) {
    auto content = content_from_value(value);
    if (!content) return std::unexpected(hinted_message_from_text(std::move(content).error()));
    // The order matters as in cast_grid_child: the foreign groups first with a hint, then the
    // table's own, and whatever is left as an item.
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

// Two different errors come out of this: a value that is no alignment gets the general type error,
// while an alignment other than `top` or `bottom` gets a message that shows what was found.
HintedMessageResult<OuterVAlignment> cast_hline_position(Value value) {
    auto alignment = alignment_of(value);
    if (!alignment)
        return std::unexpected(
            describe_cast_error(AcceptedInput::of_type(NativeTypeId::alignment), value));
    // The whole alignment is compared, not a vertical part picked out of it, so it has to equal
    // plain `top` or `bottom`.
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
    // `start` and `end` stay distinct from `left` and `right`; nothing here settles them by text
    // direction.
    static constexpr std::pair<HAlignment, OuterHAlignment> accepted[] = {
        {HAlignment::Start, OuterHAlignment::Start},
        {HAlignment::Left, OuterHAlignment::Left},
        {HAlignment::Right, OuterHAlignment::Right},
        {HAlignment::End, OuterHAlignment::End}};
    // A vertical alignment such as `top` equals none of the four entries, so the loop runs out and
    // the error below names it.
    for (const auto& [h, outer] : accepted)
        if (*alignment == Alignment::h(h)) return outer;
    return std::unexpected(hinted_message_from_text(SharedString(
        "expected `start`, `left`, `right`, or `end`, found " + repr_alignment(*alignment))));
}

}  // namespace quorel
