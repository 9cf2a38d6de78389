#pragma once
// The page and page-break fields page layout reads. Page fields come from the
// page-wide styles alone (the page element stores nothing); a page break's
// from the break, else from its chain. One file instantiates the field
// templates for all of them.
#include <optional>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/margin.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/visualize/page_fill.hpp"

namespace quorel::layout::page_fields {

Smart<Length> width(const StyleChain& styles);
Smart<Length> height(const StyleChain& styles);
bool flipped(const StyleChain& styles);
// Folded over the whole chain.
Margin margin(const StyleChain& styles);
Smart<PageBinding> binding(const StyleChain& styles);
uint64_t columns(const StyleChain& styles);
PageFill fill(const StyleChain& styles);
std::optional<NumberingSpec> numbering(const StyleChain& styles);
Smart<std::optional<Content>> supplement(const StyleChain& styles);
PageNumberAlignment number_align(const StyleChain& styles);
Smart<std::optional<Content>> header(const StyleChain& styles);
Relative header_ascent(const StyleChain& styles);
Smart<std::optional<Content>> footer(const StyleChain& styles);
Relative footer_descent(const StyleChain& styles);
std::optional<Content> background(const StyleChain& styles);
std::optional<Content> foreground(const StyleChain& styles);

bool pagebreak_weak(const PagebreakElem& elem, const StyleChain& styles);
std::optional<Parity> pagebreak_to(const PagebreakElem& elem, const StyleChain& styles);

}  // namespace quorel::layout::page_fields
