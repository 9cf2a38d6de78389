#pragma once
// Collection: a paragraph's inline children turned into its text, the
// segments preparation shapes or carries over, and the span of every byte.
#include <span>
#include <string>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/inline/inline_item.hpp"
#include "quorel/layout/inline/paragraph_settings.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

struct CollectedParagraph {
    std::string text;
    std::vector<InlineSegment> segments;
    TextSpanTable spans;
};

// The children (which outlive the paragraph's layout) in order. Only the
// layout of an `inline` element can fail; its error ends collection.
// Boxes are not collected yet: they are reported and ignored like any
// element that has no place in a paragraph.
DiagResult<CollectedParagraph> inline_collect(std::span<const ContentWithChain> children,
                                              PassContext& engine, const Locator& locator,
                                              const ParagraphSettings& settings, Dimensions region);

}  // namespace quorel::layout
