// The paged rules of figures, their captions and references: a figure is a
// block of its body and caption, floated to the top or bottom when placed; a
// caption a block of its composed text; a reference the text that names its
// target, linked to it.
#include "figure_rules.hpp"

#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/reference.hpp"

namespace quorel::layout {

namespace {

// The body and the caption on the side it asks for, a weak gap between
// them, ended as a paragraph and kept in one block; a placed figure floats.
DiagResult<Content> figure_rule(const Content& content, PassContext&, const StyleChain& styles) {
    const FigureElem& e = *content_as<FigureElem>(content);
    const NodeSpan span = content.span();

    // Settled before any content is built: the caption, gap, scope and placement used below come
    // from this one value. It isn't const because the caption is moved out of it.
    FigureLayoutSettings settings = figure_layout_settings(e, styles);

    Content realized = e.body;
    // Without a caption the body stands alone and no gap is made.
    if (std::optional<Content>& caption = settings.caption) {
        VElem gap;
        gap.amount = Spacing::rel(Relative::from_length(settings.gap));
        gap.weak.set(true);
        Content spacing = make_content(std::move(gap));
        spacing.set_span(span);
        // The side has to be read before the next statement, which moves the caption into the
        // sequence and leaves nothing to ask.
        const bool on_top = caption_position_in(*content_as<FigureCaptionElem>(*caption), styles) ==
                            TopOrBottom::top;
        // A caption on top gives caption, gap, body; any other position gives body, gap, caption.
        realized = on_top ? sequence_from_items(
                                {std::move(*caption), std::move(spacing), std::move(realized)})
                          : sequence_from_items(
                                {std::move(realized), std::move(spacing), std::move(*caption)});
        realized.set_span(span);
    }
    // The break stands outside the caption branch, so a figure with no caption ends in one too. It
    // takes the figure's span only if it has none, so that messages about it have a place to point
    // to.
    Content parbreak = parbreak_shared();
    if (parbreak.span().is_detached()) parbreak.set_span(span);
    realized = content_concat(std::move(realized), std::move(parbreak));

    BlockElem block;
    block.body.set(BlockBody{std::move(realized)});
    Content blk = make_content(std::move(block));
    blk.set_span(span);

    const PlacementScope scope = settings.scope;
    const FigurePlacement placement = settings.placement;
    // From here a placed figure returns its floating wrapper, and one without placement falls
    // through to the scope check.
    if (placement != FigurePlacement::none) {
        PlaceElem place;
        // Automatic placement leaves the choice of side open rather than fixing an alignment here.
        if (placement == FigurePlacement::automatic) {
            place.alignment.set(PlacementAlignment{Smart<Alignment>::automatic()});
        } else {
            // Whatever is neither top nor horizon ends up at the bottom, and horizontally the
            // figure is centred in all three cases.
            const VAlignment y = placement == FigurePlacement::top       ? VAlignment::Top
                                 : placement == FigurePlacement::horizon ? VAlignment::Horizon
                                                                         : VAlignment::Bottom;
            place.alignment.set(
                PlacementAlignment{Smart<Alignment>::of(Alignment::both(HAlignment::Center, y))});
        }
        place.scope_.set(scope);
        place.float_.set(true);
        place.body = std::move(blk);
        Content placed = make_content(std::move(place));
        placed.set_span(span);
        return placed;
    }
    // Reached only with no placement. The plain block has nowhere to carry a scope, so asking for
    // the parent scope is an error with a hint instead of being dropped silently.
    if (scope == PlacementScope::Parent) {
        HintedMessage message = hinted_message_from_text(
            SharedString("parent-scoped placement is only available for floating figures"));
        message.push_back(
            SharedString("you can enable floating placement with `figure(placement: auto, ..)`"));
        return hinted_error_at_span(span, std::move(message));
    }
    return blk;
}

// Composing the caption can fail, and the failure returns before a block is made.
DiagResult<Content> caption_rule(const Content& content, PassContext& engine,
                                 const StyleChain& styles) {
    Content shown = QTRY(show_figure_caption(content, engine, styles));
    BlockElem block;
    block.body.set(BlockBody{std::move(shown)});
    return make_content(std::move(block));
}

DiagResult<Content> ref_rule(const Content& content, PassContext& engine,
                             const StyleChain& styles) {
    return show_reference(content, engine, styles);
}

}  // namespace

void register_figure_rules(NativeRuleMap& map) {
    // One row pairs an element with its rule; the loop registers each for paged output alone.
    const std::pair<const ElementRecord*, NativeRuleFn> rows[] = {
        {&FigureElem::record(), &figure_rule},
        {&FigureCaptionElem::record(), &caption_rule},
        {&RefElem::record(), &ref_rule},
    };
    for (const auto& [element, rule] : rows)
        register_native_rule(map, *element, Target::Paged, rule);
}

}  // namespace quorel::layout
