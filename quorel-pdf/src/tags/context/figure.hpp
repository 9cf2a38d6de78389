#pragma once
// A figure's context: its captions, set aside while pages are converted,
// and how the figure group itself is tagged.
#include <cstdint>
#include <optional>
#include <vector>

#include "quorel/foundations/content.hpp"
#include "tags/groups.hpp"

namespace quorel::pdf::tags {

enum class FigureOutcome : uint8_t {
    AsFigure,    // a Figure with the figure's alternative text
    AsDivision,  // a Div
    AsContent,   // nothing of its own: its single structured content stands for it
};

struct FigureContext {
    Content figure;
    std::vector<GroupId> captions;  // in closing order
    GroupId group;
    FigureOutcome outcome = FigureOutcome::AsDivision;
};

// The figure group's tag: Figure or Div with the figure's alternative text
// (when it has one) and block placement; none when its content stands for it.
std::optional<StructureTag> figure_structure_tag(const FigureContext& context);
// A Div around the figure while it holds captions, else none.
std::optional<StructureTag> figure_wrapper_structure_tag(const FigureContext& context);

}  // namespace quorel::pdf::tags
