// The registration of the paged rules and the rules that restyle their body.
#include "quorel/layout/rules/paged_rules.hpp"

#include "bibliography_rules.hpp"
#include "equation_rules.hpp"
#include "figure_rules.hpp"
#include "layouter_block.hpp"
#include "outline_rules.hpp"
#include "structure_rules.hpp"

#include <utility>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/block_routines.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/grid/grid_rules.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/layout/lists.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/rules/layout_routines.hpp"
#include "quorel/layout/shapes/shape_layout.hpp"
#include "quorel/layout/shapes/sized_shape.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/pdf/artifact.hpp"
#include "quorel/pdf/attach.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/query/layout_function.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/text/case.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/curve_elements.hpp"
#include "quorel/visualize/shape_elements.hpp"

namespace quorel::layout {

namespace {

// Lays nothing out itself: the change travels in a new style set that `content_with_styles` puts
// on the body. `emph_rule`, `hide_rule` and `align_rule` follow the same pattern.
DiagResult<Content> strong_rule(const Content& content, PassContext&, const StyleChain& styles) {
    const StrongElem& e = *content_as<StrongElem>(content);
    // Resolved against the style chain, not read from the element alone, so a delta that comes
    // from the styles in force counts as well.
    int64_t delta = resolved_field<StrongElem, element_field_id<StrongElem>("delta")>(e, styles);
    Styles added;
    // The weight is passed on as a difference, not as a fixed weight. The element's span goes with
    // it and ties the style to its place in the source.
    push_style_text_weight_delta(added, WeightDelta{delta}, content.span());
    return content_with_styles(e.body, std::move(added));
}

DiagResult<Content> emph_rule(const Content& content, PassContext&, const StyleChain&) {
    Styles added;
    push_style_text_emph(added, ItalicToggle{true}, content.span());
    return content_with_styles(content_as<EmphElem>(content)->body, std::move(added));
}

// `sub` and `super`: the body with their script shift.
DiagResult<Content> script_rule(const Content& content, PassContext&, const StyleChain& styles) {
    // The rule does not say which of its two elements it was called for. The whole content is
    // handed over instead of the body, so the helper can tell them apart.
    return shifted_body(content, styles);
}

// The four decorations: the body with one more decoration.
DiagResult<Content> decoration_rule(const Content& content, PassContext&,
                                    const StyleChain& styles) {
    // As with `script_rule`, the helper gets the whole content, because four different elements
    // arrive here through one function.
    return decorated_body(content, styles);
}

DiagResult<Content> smallcaps_rule(const Content& content, PassContext&, const StyleChain& styles) {
    return smallcaps_body(content, styles);
}

DiagResult<Content> hide_rule(const Content& content, PassContext&, const StyleChain&) {
    Styles added;
    // Hiding is a property on the body, not its removal: the body stays in the content tree and
    // goes through layout with the flag set.
    push_style_property<bool>(added, HideElem::record(), hide_hidden_field, true);
    return content_with_styles(content_as<HideElem>(content)->body, std::move(added));
}

// The element's alignment over the one in force: an axis it leaves out
// keeps the outer value.
DiagResult<Content> align_rule(const Content& content, PassContext&, const StyleChain& styles) {
    using E = AlignElem;
    const E& e = *content_as<E>(content);
    // This is the merged value. An element that sets only the horizontal axis, inside content
    // aligned to the bottom, yields its own horizontal value together with bottom.
    Alignment alignment = resolved_field<E, element_field_id<E>("alignment")>(e, styles);
    Styles added;
    // Pushed as the style of the same field it was resolved from, so an `AlignElem` nested in the
    // body merges with this value in its turn.
    push_style<E, element_field_id<E>("alignment")>(added, alignment);
    return content_with_styles(e.body, std::move(added));
}

// The shapes that may hold a body give their block their own size.
template <class E, SingleLayoutRoutine Routine>
constexpr NativeRuleFn sized_shape_rule =
    &sized_single_layouter_rule<E, Routine, element_field_id<E>("width"),
                                element_field_id<E>("height")>;

using Row = std::pair<const ElementRecord*, NativeRuleFn>;

}  // namespace

// Fills the map for `Target::Paged` in two steps: the table covers the elements whose rule is
// defined above or comes ready from a header, then one function per group adds the rest to the
// same map.
void register_paged_rules(NativeRuleMap& map) {
    // Layout routines enter as template arguments, which gives each its own plain function pointer
    // and lets all rows share one type. `sized_shape_rule` is already such a pointer and therefore
    // stands without an ampersand. A new element with a simple rule needs one row here.
    const Row rows[] = {
        {&StrongElem::record(), &strong_rule},
        {&EmphElem::record(), &emph_rule},
        {&SubElem::record(), &script_rule},
        {&SuperElem::record(), &script_rule},
        {&UnderlineElem::record(), &decoration_rule},
        {&OverlineElem::record(), &decoration_rule},
        {&StrikeElem::record(), &decoration_rule},
        {&HighlightElem::record(), &decoration_rule},
        {&SmallcapsElem::record(), &smallcaps_rule},
        {&AlignElem::record(), &align_rule},
        {&ColumnsElem::record(), &multi_layouter_rule<&layout_columns>},
        {&RepeatElem::record(), &single_layouter_rule<&layout_repeat>},
        {&HideElem::record(), &hide_rule},
        {&LayoutElem::record(), &multi_layouter_rule<&layout_with_size_callback>},
        {&LineElem::record(), &single_layouter_rule<&layout_line>},
        {&RectElem::record(), sized_shape_rule<RectElem, &layout_rect>},
        {&SquareElem::record(), sized_shape_rule<SquareElem, &layout_square>},
        {&EllipseElem::record(), sized_shape_rule<EllipseElem, &layout_ellipse>},
        {&CircleElem::record(), sized_shape_rule<CircleElem, &layout_circle>},
        {&PolygonElem::record(), &single_layouter_rule<&layout_polygon>},
        {&CurveElem::record(), &single_layouter_rule<&layout_curve>},
        {&PathElem::record(), &single_layouter_rule<&layout_path>},
        {&ArtifactElem::record(), &show_artifact},
        // Only the PDF exporter reads attachments.
        {&pdf::AttachElem::record(), &show_nothing},
        {&PdfMarkerTag::record(), &show_pdf_marker_tag},
    };
    // The rows hold pointers to the element records, and the array itself lives only for this
    // call.
    for (const auto& [element, rule] : rows)
        register_native_rule(map, *element, Target::Paged, rule);
    // Rules defined in other source files are added by those files, so their rule functions can
    // stay in anonymous namespaces. A new group of rules has to be called here to take part in
    // paged layout.
    register_grid_rules(map);
    register_structure_rules(map);
    register_figure_rules(map);
    register_block_rules(map);
    register_outline_rules(map);
    register_equation_rules(map);
    register_list_rules(map);
    register_bibliography_rules(map);
}

}  // namespace quorel::layout
