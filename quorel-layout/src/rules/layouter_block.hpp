#pragma once
// The block a layout element's paged rule puts in its place: the element
// (shared, not copied) with its layout routine as the body. Single-region
// blocks never break; region-spanning ones leave that to the style chain.
// Sized members also give the block their own width and height. For the
// rule files only: the field readers are heavy templates.
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/container_elements.hpp"

namespace quorel::layout {

template <SingleLayoutRoutine Routine>
DiagResult<Content> single_layouter_rule(const Content& element, PassContext&, const StyleChain&) {
    return block_single_layouter(element, Routine);
}

template <MultiLayoutRoutine Routine>
DiagResult<Content> multi_layouter_rule(const Content& element, PassContext&, const StyleChain&) {
    return block_multi_layouter(element, Routine);
}

// The element's `width` (auto or a relative length) and `height` (auto, a
// relative length or a fraction), each from the element, else the chain,
// else auto, become the block's; the element keeps its own.
template <class E, SingleLayoutRoutine Routine, FieldId Width, FieldId Height>
DiagResult<Content> sized_single_layouter_rule(const Content& element, PassContext&,
                                               const StyleChain& styles) {
    const E& e = *content_as<E>(element);
    BlockElem block;
    block.width.set(resolved_field<E, Width>(e, styles));
    block.height.set(resolved_field<E, Height>(e, styles));
    block.breakable.set(false);
    block.body.set(BlockBody{SingleLayouter{element, Routine}});
    return make_content(std::move(block));
}

}  // namespace quorel::layout
