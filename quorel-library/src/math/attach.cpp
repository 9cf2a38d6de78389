/*
 * Defines the elements for attachments, scripts, limits and primes, and resolves their
 * style-dependent fields. It also folds nested attachments together, so that an attachment around
 * another one can pass its corners inward.
 */
#include "quorel/math/attach.hpp"

#include "quorel/foundations/element_define.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(AttachElem)
QUOREL_DEFINE_ELEMENT(ScriptsElem)
QUOREL_DEFINE_ELEMENT(LimitsElem)
QUOREL_DEFINE_ELEMENT(PrimesElem)

const void* AttachElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}
const void* ScriptsElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}
const void* LimitsElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}
const void* PrimesElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}

// The initializers are positional, so their order (t, b, tl, bl, tr, br) must match the member
// order of `AttachCorners`.
AttachCorners attach_corners(const AttachElem& attach, const StyleChain& styles) {
    return AttachCorners{
        resolved_field<AttachElem, element_field_id<AttachElem>("t")>(attach, styles),
        resolved_field<AttachElem, element_field_id<AttachElem>("b")>(attach, styles),
        resolved_field<AttachElem, element_field_id<AttachElem>("tl")>(attach, styles),
        resolved_field<AttachElem, element_field_id<AttachElem>("bl")>(attach, styles),
        resolved_field<AttachElem, element_field_id<AttachElem>("tr")>(attach, styles),
        resolved_field<AttachElem, element_field_id<AttachElem>("br")>(attach, styles)};
}

bool limits_inline(const LimitsElem& limits, const StyleChain& styles) {
    return resolved_field<LimitsElem, element_field_id<LimitsElem>("inline")>(limits, styles);
}

// Returns nothing unless the base, once equation wrappers are peeled off, is itself an attachment.
// In a merged result the inner attachment becomes the direct base, without those wrappers.
std::optional<Content> merge_attach_base(const Content& attach) {
    const AttachElem* outer = content_as<AttachElem>(attach);
    if (!outer) return std::nullopt;
    const Content* base = &outer->base;
    while (const EquationElem* eq = content_as<EquationElem>(*base)) base = &eq->body;
    if (!content_is<AttachElem>(*base)) return std::nullopt;
    Content merged = attach;
    // `base` points into the original content, so the inner attachment is copied out before
    // anything is changed.
    Content inner = *base;
    AttachElem& m = content_fields_mut<AttachElem>(merged);
    AttachElem& i = content_fields_mut<AttachElem>(inner);
    auto move = [](Settable<std::optional<Content>>& from, Settable<std::optional<Content>>& to) {
        // The inner corner wins its place. With an outer `t` and an inner `b`, the inner one ends
        // up with both; if both have `t`, each keeps its own.
        if (to.is_set() || !from.is_set()) return;
        to = std::move(from);
        // A moved-from field would still count as set, so it is cleared explicitly to keep the
        // corner from appearing twice.
        from.unset();
    };
    move(m.t, i.t);
    move(m.b, i.b);
    move(m.tl, i.tl);
    move(m.tr, i.tr);
    move(m.bl, i.bl);
    move(m.br, i.br);
    // Has to come last, because `i` refers to the fields of `inner`, which is moved away here.
    m.base = std::move(inner);
    return merged;
}

}  // namespace quorel
