/*
 * Derives the tags for a figure group and for the wrapper around it from a FigureContext. Both
 * functions only read the context, so its outcome and captions must be settled before they are
 * called.
 */
#include "tags/context/figure.hpp"

#include <string>
#include <utility>

#include "tags/reads.hpp"

namespace quorel::pdf::tags {

std::optional<StructureTag> figure_structure_tag(const FigureContext& context) {
    if (context.outcome == FigureOutcome::AsContent) return std::nullopt;
    StructureTag tag;
    // AsContent has already returned, so Div here stands for AsDivision.
    tag.kind =
        context.outcome == FigureOutcome::AsFigure ? StructureKind::Figure : StructureKind::Div;
    if (std::optional<std::string> alt = figure_alt(context.figure))
        tag.attributes.push_back({pdfw::AttrName::Alt, std::move(*alt)});
    tag.attributes.push_back({pdfw::AttrName::Placement, pdfw::NameValue{"Block"}});
    return tag;
}

std::optional<StructureTag> figure_wrapper_structure_tag(const FigureContext& context) {
    if (context.captions.empty()) return std::nullopt;
    StructureTag tag;
    tag.kind = StructureKind::Div;
    return tag;
}

}  // namespace quorel::pdf::tags
