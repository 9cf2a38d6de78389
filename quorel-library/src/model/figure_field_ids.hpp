#pragma once
// The figure's field ids that its definition file and its synthesis read,
// and the figure behind a handle. Include only in model/figure*.cpp.
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/model/figure.hpp"

namespace quorel::figure_field {

inline constexpr FieldId placement = element_field_id<FigureElem>("placement");
inline constexpr FieldId caption = element_field_id<FigureElem>("caption");
inline constexpr FieldId kind = element_field_id<FigureElem>("kind");
inline constexpr FieldId supplement = element_field_id<FigureElem>("supplement");
inline constexpr FieldId numbering = element_field_id<FigureElem>("numbering");

inline const FigureElem& figure_of(const Content& content) {
    return *content_as<FigureElem>(content);
}

}  // namespace quorel::figure_field
