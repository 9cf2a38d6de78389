/*
 * Handles how far justification may change word spacing and tracking in a paragraph. The limits
 * have two independent halves, either of which may be unset, and folding fills an unset half from
 * the outer styles. Values are pushed onto a style list in a type-erased box and read back by a
 * fold over the chain, with built-in defaults supplied for what no style sets. Equality and
 * hashing look at the same parts, so equal limits should hash alike.
 */
#include "quorel/model/justification_limits.hpp"

#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/style_value.hpp"
#include "quorel/model/structure_elements.hpp"

namespace quorel {

namespace {

// The operations that the style box needs for a value whose type it has erased. The hash call is
// qualified because the member of the same name would otherwise hide the free function.
struct LimitsOps {
    static void hash(Hasher128& h, const JustificationLimits& v) { quorel::hash(h, v); }
    static void debug(std::string& out, const JustificationLimits& v) {
        debug_justification_limits(out, v);
    }
};

void hash_length(Hasher128& h, const Length& v) {
    // The absolute and em parts are written separately, so 10pt and 1em stay distinct even where
    // they would resolve to the same size.
    h.write_f64(v.abs.to_raw());
    h.write_f64(v.em.get());
}

void hash_relative(Hasher128& h, const Relative& v) {
    h.write_f64(v.ratio.get());
    hash_length(h, v.length);
}

}  // namespace

const JustificationBounds<Relative>& default_justification_spacing() {
    // Both bounds are pure ratios. Against a base of 3pt they allow 2pt to 4.5pt.
    static const JustificationBounds<Relative> spacing{Relative::from_ratio(Ratio::from(2.0 / 3.0)),
                                                       Relative::from_ratio(Ratio::from(1.5))};
    return spacing;
}

const JustificationBounds<Length>& default_justification_tracking() {
    // With both bounds at zero, letters are not moved apart or together unless a style allows it.
    static const JustificationBounds<Length> tracking{Length::zero(), Length::zero()};
    return tracking;
}

JustificationLimits default_justification_limits() {
    return {default_justification_spacing(), default_justification_tracking()};
}

JustificationLimits fold_justification_limits(JustificationLimits inner,
                                              const JustificationLimits& outer) {
    // The halves are merged separately. An inner value that sets spacing alone keeps it and still
    // takes its tracking from outside. A half is taken whole, so a minimum and maximum never come
    // from different styles.
    if (!inner.spacing) inner.spacing = outer.spacing;
    if (!inner.tracking) inner.tracking = outer.tracking;
    return inner;
}

JustificationLimits par_justification_limits(const StyleChain& chain) {
    // The defaults have both halves set, so once they are folded in, neither half is left unset.
    return style_get_folded<JustificationLimits>(
        chain, ParElem::record(), kParJustificationLimitsField, default_justification_limits(),
        [](JustificationLimits inner, const JustificationLimits& outer) {
            return fold_justification_limits(std::move(inner), outer);
        });
}

void push_style_par_justification_limits(Styles& styles, JustificationLimits limits,
                                         NodeSpan span) {
    StyleProperty property;
    property.element = &ParElem::record();
    // Must be the field id that par_justification_limits reads, or the pushed value would never be
    // found. The value type has to match there too.
    property.field = kParJustificationLimitsField;
    property.value = StyleValueBox::make<JustificationLimits, LimitsOps>(std::move(limits));
    property.span = span;
    styles.entries.push_back(StyleEntry(std::move(property)));
}

bool justification_limits_equal(const JustificationLimits& a, const JustificationLimits& b) {
    // Presence is compared first. After these two tests, a half found in a is known to exist in b,
    // so the dereferences below are valid.
    if (a.spacing.has_value() != b.spacing.has_value()) return false;
    if (a.tracking.has_value() != b.tracking.has_value()) return false;
    if (a.spacing && !(relatives_equal(a.spacing->min, b.spacing->min) &&
                       relatives_equal(a.spacing->max, b.spacing->max)))
        return false;
    if (a.tracking && !(lengths_equal(a.tracking->min, b.tracking->min) &&
                        lengths_equal(a.tracking->max, b.tracking->max)))
        return false;
    return true;
}

void hash(Hasher128& hasher, const JustificationLimits& limits) {
    // The presence flag separates an unset half from one that is set, and keeps spacing alone from
    // being fed in the same way as tracking alone.
    hasher.write_bool(limits.spacing.has_value());
    if (limits.spacing) {
        hash_relative(hasher, limits.spacing->min);
        hash_relative(hasher, limits.spacing->max);
    }
    hasher.write_bool(limits.tracking.has_value());
    if (limits.tracking) {
        hash_length(hasher, limits.tracking->min);
        hash_length(hasher, limits.tracking->max);
    }
}

void debug_justification_limits(std::string& out, const JustificationLimits& limits) {
    out += "(spacing: ";
    // An unset half prints as auto, so limits with neither half set read (spacing: auto, tracking:
    // auto).
    if (limits.spacing)
        out +=
            "(min: " + limits.spacing->min.debug() + ", max: " + limits.spacing->max.debug() + ")";
    else
        out += "auto";
    out += ", tracking: ";
    if (limits.tracking)
        out += "(min: " + limits.tracking->min.debug() + ", max: " + limits.tracking->max.debug() +
               ")";
    else
        out += "auto";
    out += ")";
}

}  // namespace quorel
