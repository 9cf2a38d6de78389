// The groups that figures, captions, images, formulas, tables, grids and their
// cells open at their start tags.
#include <optional>
#include <utility>

#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/visualize/image/image_elem.hpp"
#include "tags/reads.hpp"
#include "tags/tree/builder.hpp"
#include "util.hpp"

namespace quorel::pdf::tags {

namespace {

using TK = TaggedKind;

// The fields of an element already known to be of kind E.
template <class E>
const E& fields_of(const Content& content) {
    // The cast is unchecked: the kind must have been tested before. The reference points into the
    // element and is good for as long as that lives.
    return static_cast<const ElementBox<E>*>(content.header())->fields;
}

// A locale that was never set gives an empty slot, the same as one set to nothing.
LangSlot locale_of(const Settable<Locale>& locale) {
    const Locale* value = locale.get_if();
    return value ? LangSlot(*value) : std::nullopt;
}

}  // namespace

// Reached from group_for once its own kinds are ruled out. The kind passed must be that of the
// element, since the fields are read by an unchecked cast; a kind not listed here opens no group.
DiagResult<std::optional<GroupId>> TreeBuilder::figure_group_for(const Content& element,
                                                                 Location location, NodeSpan span,
                                                                 TaggedKind of) {
    using K = GroupKind;
    auto push = [&](auto kind) {
        return std::optional<GroupId>(push_group_of(location, span, std::move(kind)));
    };

    if (of == TK::figure) {
        const FigureElem* figure = &fields_of<FigureElem>(element);
        // The context notes the group's id before push creates the group, so no other group may be
        // added between the two.
        const FigureIdx context = state_.figures.push({element, {}, next_group()});
        return push(K::Figure{locale_of(figure->locale), context, state_.bboxes.push({})});
    }
    if (of == TK::caption) return push(K::Caption{std::nullopt, state_.bboxes.push({})});
    if (of == TK::image)
        return push(K::Image{locale_of(fields_of<ImageElem>(element).locale),
                             state_.bboxes.push({}), element});
    if (of == TK::equation)
        return push(K::Formula{locale_of(fields_of<EquationElem>(element).locale),
                               state_.bboxes.push({}), element});
    if (of == TK::table) {
        if (!table_kept_cellgrid(element))
            return fail(internal_bug_diagnostic("a tagged table has no cell grid"));
        // The context stores its own index, so the number is taken from the size before the push
        // that makes it true.
        const TableIdx number = TableIdx::from_index(state_.tables.size());
        state_.tables.push(new_table_context(element, next_group(), number));
        return push(K::Table{std::nullopt, number, state_.bboxes.push({})});
    }
    if (of == TK::table_cell) {
        // A repeated cell stays an artifact and gets no cell tag, which keeps its content from
        // being tagged a second time.
        GroupKind kind{K::CellArtifact{pdfw::ArtifactKind::Other}};
        if (!cell_is_repeated(element))
            kind.value = K::TableCell{std::nullopt, push_cell_tag(state_.groups, {}), element};
        return push_group(location, span, std::move(kind), true);
    }
    if (of == TK::grid) {
        // Tested before anything is pushed, so a failure leaves no grid context without a group.
        if (!grid_kept_cellgrid(element))
            return fail(internal_bug_diagnostic("a tagged grid has no cell grid"));
        const GridIdx context = state_.grids.push(new_grid_context(next_group(), element));
        return push(K::Grid{std::nullopt, context});
    }
    if (of == TK::grid_cell) {
        GroupKind kind{K::CellArtifact{}};
        // Asked before the cell's own group is pushed, while the innermost group is still the
        // surrounding one. A cell directly in a grid becomes a GridCell, or an artifact of kind
        // Other if repeated; a cell anywhere else keeps the default artifact.
        if (innermost_group_kind().is<K::Grid>()) {
            if (cell_is_repeated(element)) {
                kind.value = K::CellArtifact{pdfw::ArtifactKind::Other};
            } else {
                kind.value = K::GridCell{std::nullopt, element};
            }
        }
        return push_group(location, span, std::move(kind), true);
    }
    return std::nullopt;
}

}  // namespace quorel::pdf::tags
