#include "quorel/layout/inline/paragraph.hpp"

namespace quorel::layout {

// Line breaking and shaping are not built yet: a flow that meets text says so
// at the paragraph instead of dropping it.
DiagResult<Fragment> layout_paragraph(PassContext&, const Content& par, Locator, StyleChain,
                                      Dimensions, bool, ParagraphSituation) {
    return error_at_span(par.span(), SharedString("paragraph layout is not supported yet"));
}

DiagResult<Fragment> layout_inline(PassContext&, std::span<const ContentWithChain> pairs, Locator,
                                   StyleChain, Dimensions, bool) {
    NodeSpan span = pairs.empty() ? NodeSpan::detached() : pairs.front().content->span();
    return error_at_span(span, SharedString("paragraph layout is not supported yet"));
}

}  // namespace quorel::layout
