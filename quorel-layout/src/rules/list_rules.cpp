// The paged rules of the three kinds of list. Bullet and numbered lists
// become a block around their grid layout; a term list becomes a padded
// stack of its items, each term strong and each description hanging. A
// tight list is preceded by a weak spacing attached to the content above.
#include <utility>
#include <vector>

#include "layouter_block.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/layout/lists.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/layout/stack_element.hpp"
#include "quorel/model/list_nesting.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/pdf/artifact.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/text/text_direction.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel::layout {

namespace {

// The weak spacing in front of a tight list: `spacing`, else the leading.
Content attached_gap(const Smart<Length>& spacing, const StyleChain& styles) {
    VElem v;
    // The tight flag is fixed to true because this gap is made for tight lists alone.
    v.amount = Spacing::rel(Relative::from_length(list_item_gap(spacing, true, styles)));
    v.weak.set(true);
    v.attach.set(true);
    return make_content(std::move(v));
}

// A list that isn't tight comes back untouched; a tight one becomes the sequence of gap and body.
Content with_gap(Content body, bool tight, const Smart<Length>& spacing, const StyleChain& styles) {
    if (!tight) return body;
    return sequence_from_items({attached_gap(spacing, styles), std::move(body)});
}

// Shared by bullet and numbered lists, which differ only in element type and grid routine. The two
// fields read here serve the gap in front; the routine receives the element itself.
template <class E, MultiLayoutRoutine Routine>
DiagResult<Content> grid_list_rule(const Content& content, PassContext&, const StyleChain& styles) {
    const E& e = *content_as<E>(content);
    const bool tight = resolved_field<E, element_field_id<E>("tight")>(e, styles);
    const Smart<Length> spacing = resolved_field<E, element_field_id<E>("spacing")>(e, styles);
    Content block = block_multi_layouter(content, Routine);
    // Set on the block before the gap is added, so the block itself carries the list's span even
    // inside a sequence.
    block.set_span(content.span());
    return with_gap(std::move(block), tight, spacing, styles);
}

// Works from the inside out: each item becomes a sequence, the items a stack, the stack a padded
// element, and that is wrapped in a style and given the gap.
DiagResult<Content> terms_rule(const Content& content, PassContext&, const StyleChain& styles) {
    using E = TermsElem;
    const E& e = *content_as<E>(content);
    const bool tight = resolved_field<E, element_field_id<E>("tight")>(e, styles);
    const Content separator = resolved_field<E, element_field_id<E>("separator")>(e, styles);
    const Length indent = resolved_field<E, element_field_id<E>("indent")>(e, styles);
    const Length hanging = resolved_field<E, element_field_id<E>("hanging-indent")>(e, styles);
    const Smart<Length> spacing = resolved_field<E, element_field_id<E>("spacing")>(e, styles);
    // This is the distance between items and follows the list's own tightness, unlike the gap in
    // front.
    const Length gap = list_item_gap(spacing, tight, styles);

    // Made once and copied into each item; a zero hanging indent needs none.
    std::optional<Content> outdent;
    if (!hanging.is_zero()) {
        HElem h;
        h.amount = Spacing::rel(Relative::from_length(-hanging));
        outdent = make_content(std::move(h));
    }
    // The whole stack is padded by both indents, and the negative spacing pulls each first line
    // back. With indent 1em and hanging indent 2em the padding is 3em, so a term starts at 1em and
    // the further lines of its description at 3em.
    const Length inset = indent + hanging;

    auto children = SharedVector<StackChild>::with_capacity(e.children.size());
    for (const Content& child : e.children) {
        const TermItem& item = *content_as<TermItem>(child);
        std::vector<Content> pieces;
        if (outdent) pieces.push_back(*outdent);
        StrongElem strong;
        strong.body = item.term;
        pieces.push_back(mark_terms_item_label(make_content(std::move(strong))));
        // Marked as an artifact because it is decoration between term and description, which
        // tagged output keeps out of the logical content.
        pieces.push_back(content_artifact(separator, ArtifactKind::Other));
        pieces.push_back(item.description);
        // In a list that isn't tight, the closing break makes the description end as a paragraph.
        if (!tight) pieces.push_back(parbreak_shared());
        Content body = sequence_from_items(std::move(pieces));
        // A sequence that already has a span keeps it; otherwise the item's span is used, so
        // messages point to the item rather than nowhere.
        if (body.span().is_detached()) body.set_span(child.span());
        children.push_back(StackChild{mark_terms_item_body(std::move(body))});
    }

    StackElem stack;
    stack.spacing.set(std::optional<Spacing>(Spacing::rel(Relative::from_length(gap))));
    stack.children = std::move(children);

    PadElem pad;
    const Relative zero;
    const Relative start = Relative::from_length(inset);
    const Direction dir = text_dir_or_lang_dir(text_dir_in(styles), styles);
    // The inset belongs on the side where text starts, and the other three sides get zero.
    // Right-to-left text, for example, is padded on the right and has nothing on the left.
    pad.left.set(dir == Direction::LTR ? start : zero);
    pad.right.set(dir == Direction::RTL ? start : zero);
    pad.top.set(dir == Direction::TTB ? start : zero);
    pad.bottom.set(dir == Direction::BTT ? start : zero);
    pad.body = make_content(std::move(stack));

    // Tells the content inside that it is within a term list. The gap is added after this
    // wrapping, so it stays outside the style.
    Styles within;
    push_style_terms_within(within, true);
    Content padded = content_with_styles(make_content(std::move(pad)), std::move(within));
    return with_gap(std::move(padded), tight, spacing, styles);
}

}  // namespace

// The bullet and numbered lists are two instances of one template; the term list has a rule of its
// own because it is built from other elements, not by a grid routine.
void register_list_rules(NativeRuleMap& map) {
    register_native_rule(map, ListElem::record(), Target::Paged,
                         &grid_list_rule<ListElem, &layout_list>);
    register_native_rule(map, EnumElem::record(), Target::Paged,
                         &grid_list_rule<EnumElem, &layout_enum>);
    register_native_rule(map, TermsElem::record(), Target::Paged, &terms_rule);
}

}  // namespace quorel::layout
