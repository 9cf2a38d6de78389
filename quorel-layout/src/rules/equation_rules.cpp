// A display equation becomes a block whose body lays it out over the flow's
// regions; an inline one an inline element whose routine gives paragraph
// pieces. Only `block` is read here.
#include "equation_rules.hpp"

#include "quorel/foundations/native_rules.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/math.hpp"
#include "quorel/math/equation.hpp"

namespace quorel::layout {

namespace {

DiagResult<Content> equation_rule(const Content& content, PassContext&, const StyleChain& styles) {
    const EquationElem& e = *content_as<EquationElem>(content);
    if (equation_is_block(e, styles)) return block_multi_layouter(content, &layout_equation_block);
    return inline_new(content, &layout_equation_inline);
}

}  // namespace

void register_equation_rules(NativeRuleMap& map) {
    register_native_rule(map, EquationElem::record(), Target::Paged, &equation_rule);
}

}  // namespace quorel::layout
