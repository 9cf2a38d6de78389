// Debug texts and reprs of the measures.

#include <cmath>

#include "layout/number_text.hpp"
#include "quorel/foundations/repr_number.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/angle.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/em.hpp"
#include "quorel/layout/fr.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/point.hpp"
#include "quorel/layout/ratio.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/layout/spacing.hpp"

namespace quorel {

using layout_text::debug_float;

namespace {

// Rounded to two places, the shortest plain decimal without exponent or
// trailing ".0", then the unit; non-finite values as "float.inf * 1pt".
std::string repr_measure(double value, std::string_view unit) {
    return repr_float(value, true, 2, false, unit).str();
}

}  // namespace

std::string AbsoluteLength::debug() const {
    return debug_float(to_pt()) + "pt";
}

std::string EmLength::debug() const {
    return debug_float(get()) + "em";
}

std::string Length::debug() const {
    if (!abs.is_zero() && !em.is_zero()) return abs.debug() + " + " + em.debug();
    if (abs.is_zero() && !em.is_zero()) return em.debug();
    return abs.debug();
}

// The stored value is a fraction of one, so 0.5 prints as "50.0%".
std::string Ratio::debug() const {
    return debug_float(get() * 100.0) + "%";
}

std::string Fraction::debug() const {
    return debug_float(get()) + "fr";
}

// The ratio is tested first, so when both parts are zero the text is that of the length, "0.0pt".
std::string Relative::debug() const {
    if (ratio.is_zero()) return length.debug();
    if (length.is_zero()) return ratio.debug();
    return ratio.debug() + " + " + length.debug();
}

std::string Angle::debug() const {
    return debug_float(to_deg()) + "deg";
}

// The trigonometric functions of the standard library take radians, while the texts of an angle
// are in degrees.
double Angle::sin() const noexcept {
    return std::sin(to_rad());
}
double Angle::cos() const noexcept {
    return std::cos(to_rad());
}
double Angle::tan() const noexcept {
    return std::tan(to_rad());
}

std::string Point::debug() const {
    return "Point(" + x.debug() + ", " + y.debug() + ")";
}

std::string Dimensions::debug() const {
    return "Dimensions(" + width.debug() + ", " + height.debug() + ")";
}

std::string Spacing::debug() const {
    if (const Relative* r = as_rel()) return "Rel(" + r->debug() + ")";
    // A spacing that is not relative is a fraction, so as_fr can be dereferenced here.
    return "Fr(" + as_fr()->debug() + ")";
}

std::string SizeSpec::debug() const {
    // Auto has to be ruled out first, because the last line takes anything not relative to be a
    // fraction.
    if (is_auto()) return "Auto";
    if (const Relative* r = as_rel()) return "Rel(" + r->debug() + ")";
    return "Fr(" + as_fr()->debug() + ")";
}

std::string repr_length(Length length) {
    std::string abs = repr_measure(length.abs.to_pt(), "pt");
    if (length.abs.is_zero() && !length.em.is_zero()) return repr_measure(length.em.get(), "em");
    if (length.em.is_zero()) return abs;
    return abs + " + " + repr_measure(length.em.get(), "em");
}

// Scaled before rounding, so the two places count in percent: a third becomes "33.33%".
std::string repr_ratio(Ratio ratio) {
    return repr_measure(ratio.get() * 100.0, "%");
}

std::string repr_fraction(Fraction fraction) {
    return repr_measure(fraction.get(), "fr");
}

// Unlike Relative::debug, both parts are written even when one is zero, as in "50% + 0pt".
std::string repr_relative(Relative rel) {
    return repr_ratio(rel.ratio) + " + " + repr_length(rel.length);
}

std::string repr_angle(Angle angle) {
    return repr_measure(angle.to_deg(), "deg");
}

}  // namespace quorel
