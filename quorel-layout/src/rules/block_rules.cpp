// The paged rules of the moved, transformed, padded, stacked and image
// elements: each becomes a block around its layout routine. An image's block
// takes the image's width and height.
#include "layouter_block.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/layout/block_routines.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/layout/stack_element.hpp"
#include "quorel/layout/transform_elements.hpp"
#include "quorel/visualize/image/image_elem.hpp"

namespace quorel::layout {

namespace {

// The image's block takes the image's own width and height; the image keeps
// them as well.
DiagResult<Content> image_rule(const Content& element, PassContext&, const StyleChain& styles) {
    const ImageElem& e = *content_as<ImageElem>(element);
    BlockElem block;
    block.width.set(image_width(e, styles));
    block.height.set(image_height(e, styles));
    block.breakable.set(false);
    block.body.set(BlockBody{SingleLayouter{element, &layout_image}});
    return make_content(std::move(block));
}

}  // namespace

void register_block_rules(NativeRuleMap& map) {
    register_native_rule(map, PadElem::record(), Target::Paged, &multi_layouter_rule<&layout_pad>);
    register_native_rule(map, StackElem::record(), Target::Paged,
                         &multi_layouter_rule<&layout_stack>);
    register_native_rule(map, MoveElem::record(), Target::Paged,
                         &single_layouter_rule<&layout_move>);
    register_native_rule(map, ScaleElem::record(), Target::Paged,
                         &single_layouter_rule<&layout_scale>);
    register_native_rule(map, RotateElem::record(), Target::Paged,
                         &single_layouter_rule<&layout_rotate>);
    register_native_rule(map, SkewElem::record(), Target::Paged,
                         &single_layouter_rule<&layout_skew>);
    register_native_rule(map, ImageElem::record(), Target::Paged, &image_rule);
}

}  // namespace quorel::layout
