#pragma once
// The entry points of paragraph layout that the flow calls: a paragraph
// into its lines (one frame per line), and a container's inline content
// laid out as one paragraph.
#include <cstdint>
#include <span>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

// What came before a paragraph in its flow.
enum class ParagraphSituation : uint8_t { First = 0, AfterParagraph = 1, AfterBlock = 2 };

DiagResult<Fragment> layout_paragraph(PassContext& engine, const Content& par, Locator locator,
                                      StyleChain styles, Dimensions base, bool expand,
                                      ParagraphSituation situation);

DiagResult<Fragment> layout_inline(PassContext& engine, std::span<const ContentWithChain> pairs,
                                   Locator locator, StyleChain shared, Dimensions base,
                                   bool expand);

}  // namespace quorel::layout
