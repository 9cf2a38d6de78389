// The entries of the grid layouter: the paged routines of `grid` and
// `table`, the paged rules that reach them, and the layout of one cell.
#include <atomic>
#include <utility>

#include "../rules/layouter_block.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/grid_layout.hpp"
#include "quorel/layout/grid/grid_rules.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/layout/rules/layout_routines.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

// Goes up once for each call of layout_grid_cell, so measuring passes and repeated rows count as
// well as final placement. Relaxed ordering is enough because no other data is published through
// it.
std::atomic<uint64_t> cell_layouts{0};

// Gives back an empty guard when timing is off. The caller has to keep the guard in a local, since
// its lifetime is what marks the timed span.
TimedRegion::Guard timed(std::string_view name, NodeSpan span) {
    if (!timing_enabled()) return TimedRegion::Guard();
    return TimedRegion::enter(name, span.bits);
}

// Shared body of layout_grid and layout_table; E must be the element type actually passed in. The
// cell grid has to be set on the element beforehand: a wrong type or an unset grid is an internal
// error, not a diagnostic for the user.
template <class E>
DiagResult<Fragment> layout_kept_grid(const Content& element, PassContext& engine, Locator locator,
                                      StyleChain styles, LayoutRegions regions) {
    const E* elem = content_as<E>(element);
    if (!elem || !elem->grid.is_set())
        throw_internal_error("grid layout: the element reached layout without its cell grid");
    GridLayoutState state =
        grid_layouter_new(elem->grid.get(), regions, styles, locator, element.span());
    return grid_layouter_run(std::move(state), engine);
}

// Writes `is_repeated` on the cell's own copy; false for another body.
bool mark_repeated(Content& copy, bool is_repeated) {
    if (content_is<GridCell>(copy)) {
        content_fields_mut<GridCell>(copy).is_repeated.set(is_repeated);
        return true;
    }
    if (content_is<TableCell>(copy)) {
        content_fields_mut<TableCell>(copy).is_repeated.set(is_repeated);
        return true;
    }
    return false;
}

// A cell's body padded by its inset and aligned by its alignment: its own
// values, else the innermost ones the chain sets for that cell element.
template <class E>
DiagResult<Content> cell_rule(const Content& content, PassContext&, const StyleChain& styles) {
    // The cast is dereferenced unchecked because register_grid_rules pairs each instantiation with
    // the record of its own cell type.
    const E& cell = *content_as<E>(content);
    Smart<SidesRel> inset = cell.inset.is_set() ? cell.inset.get() : cell_inset_in<E>(styles);
    Smart<Alignment> align =
        cell.align.is_set() ? cell.align.get() : style_get<E, element_field_id<E>("align")>(styles);
    // An auto alignment becomes an empty optional, while an auto inset is handed on as it is for
    // pad_and_align_cell to settle.
    std::optional<Alignment> alignment;
    if (!align.is_auto()) alignment = *align.custom;
    return pad_and_align_cell(cell.body, inset, alignment);
}

}  // namespace

DiagResult<Fragment> layout_grid(const Content& grid, PassContext& engine, Locator locator,
                                 StyleChain styles, LayoutRegions regions) {
    TimedRegion::Guard scope = timed("layout_grid", grid.span());
    return layout_kept_grid<GridElem>(grid, engine, locator, styles, regions);
}

DiagResult<Fragment> layout_table(const Content& table, PassContext& engine, Locator locator,
                                  StyleChain styles, LayoutRegions regions) {
    TimedRegion::Guard scope = timed("layout_table", table.span());
    return layout_kept_grid<TableElem>(table, engine, locator, styles, regions);
}

DiagResult<Fragment> layout_grid_cell(const Cell& cell, PassContext& engine, Locator locator,
                                      StyleChain styles, LayoutRegions regions, bool is_repeated) {
    cell_layouts.fetch_add(1, std::memory_order_relaxed);
    // One split for both derivations, so they are numbered within the cell.
    LocatorSplit split(locator);

    // A repetition hashes differently from the first instance, so it gets
    // a location of its own; the body laid out stays the cell's own.
    std::optional<Content> located;
    Hash128 key;
    Content copy = cell.body;
    if (mark_repeated(copy, is_repeated)) {
        // The flag has to be written before hashing, since the hash must cover it. The key is kept
        // for the end tag, which has to carry the same one as the location derived here.
        Hasher128 hasher;
        hash_content(hasher, copy);
        key = hasher.finish128();
        content_set_location(copy, locator_next_location(split, engine_introspector(engine), key));
        located = std::move(copy);
    }

    Hasher128 span_hasher;
    span_hasher.write_u64(cell.body.span().bits);
    // Drawn from the split after the location. Swapping the two derivations would change the
    // numbering that both results depend on.
    const Locator body_locator = locator_derive_next(split, span_hasher.finish128());
    Fragment fragment =
        QTRY(layout_fragment_realized_once(engine, cell.body, body_locator, styles, regions));

    // A body that is neither cell element gets no tags, and with no frames there is nowhere to put
    // them.
    if (!located || fragment.empty()) return fragment;
    const Location location = *content_location(*located);
    const TagFlags flags{true, true};
    // With a single frame the tags can enclose the content: start in front of the first item, end
    // behind the last.
    if (fragment.size() == 1) {
        Frame& frame = fragment[0];
        std::vector<FrameItem>& items = frame.items_mut();
        items.insert(items.begin(), FrameItem{Point{}, FrameEntry(Tag::start(*located, flags))});
        items.emplace_back(Point{}, FrameEntry(Tag::end(location, key, flags)));
        return fragment;
    }
    // Across several frames one pair of tags cannot enclose everything, so each frame names the
    // location as its parent and both tags sit together at the front of the first frame.
    for (std::size_t i = 0; i < fragment.size(); ++i) frame_set_parent(fragment[i], location, 0);
    std::vector<FrameItem>& items = fragment[0].items_mut();
    FrameItem tags[] = {{Point{}, FrameEntry(Tag::start(*located, flags))},
                        {Point{}, FrameEntry(Tag::end(location, key, flags))}};
    items.insert(items.begin(), std::make_move_iterator(std::begin(tags)),
                 std::make_move_iterator(std::end(tags)));
    return fragment;
}

template <class E>
Smart<SidesRel> cell_inset_in(const StyleChain& styles) {
    return style_get<E, element_field_id<E>("inset")>(styles);
}
// The template is defined in this source file, so other sources can link only against the
// instantiations listed here.
template Smart<SidesRel> cell_inset_in<GridCell>(const StyleChain&);
template Smart<SidesRel> cell_inset_in<TableCell>(const StyleChain&);

// The total runs over the whole process and is not reset here; to measure one layout, take the
// difference of two readings.
uint64_t grid_cell_layout_count() {
    return cell_layouts.load(std::memory_order_relaxed);
}

// Only the paged target is registered. Grids and tables go to their layouters, while the cell
// elements are rewritten into padded, aligned content.
void register_grid_rules(NativeRuleMap& map) {
    register_native_rule(map, GridElem::record(), Target::Paged,
                         &multi_layouter_rule<&layout_grid>);
    register_native_rule(map, TableElem::record(), Target::Paged,
                         &multi_layouter_rule<&layout_table>);
    register_native_rule(map, GridCell::record(), Target::Paged, &cell_rule<GridCell>);
    register_native_rule(map, TableCell::record(), Target::Paged, &cell_rule<TableCell>);
}

}  // namespace quorel::layout
