#pragma once
// The one entry of paragraph layout: the settings of a paragraph derived
// once from its styles and properties, then collection, preparation, line
// breaking and the commit of the lines into frames.
#include <optional>
#include <span>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/inline/paragraph.hpp"
#include "quorel/layout/inline/paragraph_settings.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/model/par.hpp"
#include "quorel/query/locator.hpp"

namespace quorel::layout {

// What the caller of paragraph layout knows of the `par` settings.
struct ParProperties {
    AbsoluteLength hanging_indent;  // resolved already
    FirstLineIndent first_line_indent;
    Smart<LineBreakStrategy> linebreaks;
    bool justify = false;
};

// The `par` settings under these styles, those of the element itself
// first when there is one; lengths resolved at the text size in force.
ParProperties par_properties(const Content* par, const StyleChain& styles);

// The settings of a paragraph of these pieces (each with its own chain,
// extending `styles`). Without a position (content that is no paragraph of
// a flow) neither indent applies. Pieces sharing a chain are looked at once.
ParagraphSettings derive_paragraph_settings(std::span<const ContentWithChain> pieces,
                                            const StyleChain& styles,
                                            std::optional<ParagraphSituation> position,
                                            const ParProperties& properties);

// The pieces laid out into lines, one frame per line, in the width of
// `region` less the hanging indent. The first error of a step ends it.
DiagResult<Fragment> layout_inline_content(PassContext& engine,
                                           std::span<const ContentWithChain> pieces,
                                           const Locator& locator, const StyleChain& styles,
                                           Dimensions region, bool expand,
                                           std::optional<ParagraphSituation> position,
                                           const ParProperties& properties);

}  // namespace quorel::layout
