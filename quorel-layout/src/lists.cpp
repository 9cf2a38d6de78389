// Bullet and numbered lists as four-column grids.
#include "quorel/layout/lists.hpp"

#include <utility>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/grid/cellgrid.hpp"
#include "quorel/layout/grid/grid_layout.hpp"
#include "quorel/model/list_nesting.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/timing.hpp"

#include "flow/fields.hpp"

namespace quorel::layout {

namespace {

// The guard stays empty while timing is off. Callers keep it in a local, so the region ends when
// the layout function returns, including on an early error return.
TimedRegion::Guard timed(std::string_view name, NodeSpan span) {
    if (!timing_enabled()) return TimedRegion::Guard();
    return TimedRegion::enter(name, span.bits);
}

// A loose list adds the shared paragraph break after the item's content, while a tight list hands
// the content on untouched. Both layout functions pass the same `tight` value here and to
// `list_item_gap`, so break and row gap agree.
Content body_of(Content body, bool tight) {
    if (tight) return body;
    return sequence_from_items({std::move(body), parbreak_shared()});
}

// Appends one grid row in column order: empty indent cell, label, empty gap cell, body. The count
// and order must match the four columns in `layout_item_grid`, because cells have no explicit
// position and one missing cell would shift those after it.
void push_item(std::vector<Cell>& cells, Content label, Content body) {
    cells.push_back(cell_from_body(empty_content()));
    cells.push_back(cell_from_body(mark_list_item_part(std::move(label))));
    cells.push_back(cell_from_body(empty_content()));
    cells.push_back(cell_from_body(mark_list_item_body(std::move(body))));
}

// Shared last step of both list kinds. Indent and body indent are fixed-width columns whose cells
// are empty, so they act purely as spacing, while the label and body columns size themselves.
// Takes ownership of the cells, which must come in whole rows from `push_item`.
DiagResult<Fragment> layout_item_grid(const Content& list, PassContext& engine, Locator locator,
                                      StyleChain styles, LayoutRegions regions, Length indent,
                                      Length body_indent, Length gap, std::vector<Cell> cells) {
    const SizeSpec columns[] = {SizeSpec::rel(Relative::from_length(indent)), SizeSpec::automatic(),
                                SizeSpec::rel(Relative::from_length(body_indent)),
                                SizeSpec::automatic()};
    const SizeSpec row_gutter[] = {SizeSpec::rel(Relative::from_length(gap))};
    Rc<CellGrid> grid =
        make_rc<CellGrid>(cellgrid_from_cells(columns, {}, {}, row_gutter, std::move(cells)));
    GridLayoutState state =
        grid_layouter_new(std::move(grid), regions, styles, locator, list.span());
    return grid_layouter_run(std::move(state), engine);
}

Styles aligned(Alignment alignment) {
    return fields::align_styles(alignment);
}

}  // namespace

// An explicit spacing wins, even a zero one. With auto, a tight list takes the paragraph's
// leading, so its items sit as close as lines do, and a loose one takes the paragraph spacing.
Length list_item_gap(const Smart<Length>& spacing, bool tight, const StyleChain& styles) {
    if (!spacing.is_auto()) return *spacing.custom;
    if (tight) return style_get<ParElem, element_field_id<ParElem>("leading")>(styles);
    return style_get<ParElem, element_field_id<ParElem>("spacing")>(styles);
}

DiagResult<Fragment> layout_list(const Content& list, PassContext& engine, Locator locator,
                                 StyleChain styles, LayoutRegions regions) {
    using E = ListElem;
    TimedRegion::Guard scope = timed("layout_list", list.span());
    const E& e = *content_as<E>(list);
    const bool tight = resolved_field<E, element_field_id<E>("tight")>(e, styles);
    const Length indent = resolved_field<E, element_field_id<E>("indent")>(e, styles);
    const Length body_indent = resolved_field<E, element_field_id<E>("body-indent")>(e, styles);
    const Length gap =
        list_item_gap(resolved_field<E, element_field_id<E>("spacing")>(e, styles), tight, styles);

    // Depth is read from the styles around the list, before the item bodies below get their own
    // `ListDepth{1}`. A list nested in one of those bodies therefore counts one level more than
    // this one.
    const uint64_t depth = sum_list_depth(styles);
    const MarkerSpec marker = resolved_field<E, element_field_id<E>("marker")>(e, styles);
    Content resolved;
    // A marker function gets the depth as its one positional argument and runs once for the list,
    // not per item. The depth is capped at INT64_MAX so that the cast to a signed value can't turn
    // negative.
    if (const Function* f = std::get_if<Function>(&marker.form)) {
        Context context{std::nullopt, styles};
        SharedVector<ArgumentItem> items;
        items.push_back(ArgumentItem{
            std::nullopt, Value(int64_t(std::min<uint64_t>(depth, INT64_MAX))), f->span, f->span});
        Value value = QTRY(
            call_function(*f, engine, context, Arguments::from_items(f->span, std::move(items))));
        resolved = display_value(std::move(value));
    } else {
        // Fixed markers repeat as nesting goes deeper: with three of them, depth 4 gives 4 % 3 =
        // 1, the second marker.
        const auto& contents = std::get<SharedVector<Content>>(marker.form);
        resolved = contents[depth % contents.size()];
    }
    // The same label content is reused for every row. Start and top alignment are set on it
    // directly, so the alignment around the list doesn't move the marker.
    const Content label = content_with_styles(
        std::move(resolved), aligned(Alignment::both(HAlignment::Start, VAlignment::Top)));

    std::vector<Cell> cells;
    cells.reserve(e.children.size() * 4);
    for (const Content& child : e.children) {
        const ListItem& item = *content_as<ListItem>(child);
        // The extra depth goes on the body alone. The label was resolved above and keeps this
        // list's own level.
        Styles nested;
        push_style_list_depth(nested, ListDepth{1});
        push_item(cells, label, content_with_styles(body_of(item.body, tight), std::move(nested)));
    }
    return layout_item_grid(list, engine, locator, styles, regions, indent, body_indent, gap,
                            std::move(cells));
}

// Numbers the items with a running counter `n`, which explicit item numbers can reset, then builds
// the same grid as a bullet list. An error from the numbering ends the layout before any grid is
// made.
DiagResult<Fragment> layout_enum(const Content& list, PassContext& engine, Locator locator,
                                 StyleChain styles, LayoutRegions regions) {
    using E = EnumElem;
    TimedRegion::Guard scope = timed("layout_enum", list.span());
    const E& e = *content_as<E>(list);
    const bool tight = resolved_field<E, element_field_id<E>("tight")>(e, styles);
    const NumberingSpec numbering = resolved_field<E, element_field_id<E>("numbering")>(e, styles);
    const Smart<uint64_t> start = resolved_field<E, element_field_id<E>("start")>(e, styles);
    const bool full = resolved_field<E, element_field_id<E>("full")>(e, styles);
    const bool reversed = resolved_field<E, element_field_id<E>("reversed")>(e, styles);
    const Length indent = resolved_field<E, element_field_id<E>("indent")>(e, styles);
    const Length body_indent = resolved_field<E, element_field_id<E>("body-indent")>(e, styles);
    const Length gap =
        list_item_gap(resolved_field<E, element_field_id<E>("spacing")>(e, styles), tight, styles);
    const Alignment number_align =
        resolved_field<E, element_field_id<E>("number-align")>(e, styles);

    // An explicit start wins in either direction. With auto, counting begins at 1, or at the item
    // count when reversed, so five reversed items run 5, 4, 3, 2, 1.
    uint64_t n = start.is_auto() ? (reversed ? uint64_t(e.children.size()) : 1) : *start.custom;
    const EnumParents parents = fold_enum_parents(styles);
    const Context context{std::nullopt, styles};
    constexpr FieldId number_field = element_field_id<EnumItem>("number");

    std::vector<Cell> cells;
    cells.reserve(e.children.size() * 4);
    for (const Content& child : e.children) {
        const EnumItem& item = *content_as<EnumItem>(child);
        // A number set on the item itself comes first, then one from the style chain. Either may
        // be auto, which leaves the counter alone.
        const std::optional<Smart<uint64_t>> given =
            item.number.is_set()
                ? std::optional(item.number.get())
                : style_find_typed<Smart<uint64_t>>(styles, EnumItem::record(), number_field);
        // An explicit number also moves the counter for what follows: auto, 5, auto gives 1, 5, 6.
        if (given && !given->is_auto()) n = *given->custom;

        Content number;
        const auto* pattern = std::get_if<NumberingPattern>(&numbering.form);
        // Without `full`, a pattern formats just `n`, using the piece of the pattern for this
        // nesting level. The level is the number of enclosing enum numbers, so it is 0 for an
        // outermost enum.
        if (!full && pattern) {
            std::string text =
                apply_numbering_pattern_at_level(*pattern, parents.numbers.size(), n);
            number = display_value(Value(SharedString(text)));
        } else {
            // With `full`, the enclosing numbers come first: parents 2 and 1 with `n` = 3 give {2,
            // 1, 3}. A numbering that isn't a pattern gets {3} alone when `full` is off.
            std::vector<uint64_t> numbers;
            if (full) numbers.assign(parents.numbers.begin(), parents.numbers.end());
            numbers.push_back(n);
            number = display_value(QTRY(apply_numbering(numbering, engine, context, numbers)));
        }
        Styles number_styles = aligned(number_align);
        push_style_text_overhang(number_styles, false);
        number = content_with_styles(std::move(number), std::move(number_styles));

        // The body carries this item's number for enums nested in it, which read it through
        // `fold_enum_parents`. Only `n` is stored, as the outer numbers are already in the chain.
        // This must happen before the counter moves on below.
        Styles nested;
        EnumParents own;
        own.numbers.push_back(n);
        push_style_enum_parents(nested, std::move(own));
        push_item(cells, std::move(number),
                  content_with_styles(body_of(item.body, tight), std::move(nested)));

        // The counter stops at its ends instead of wrapping: three reversed items starting at 1
        // are numbered 1, 0, 0.
        if (reversed) {
            if (n > 0) --n;
        } else if (n < UINT64_MAX) {
            ++n;
        }
    }
    return layout_item_grid(list, engine, locator, styles, regions, indent, body_indent, gap,
                            std::move(cells));
}

}  // namespace quorel::layout
