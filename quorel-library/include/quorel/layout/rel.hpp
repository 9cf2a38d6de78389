#pragma once

// A relative length: a ratio of some base plus a length (100% - 2cm).

#include <compare>
#include <optional>
#include <string>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/point.hpp"
#include "quorel/layout/ratio.hpp"

namespace quorel {

// A relative length whose em part has been resolved; layout works with these.
struct ResolvedRelative {
    Ratio ratio;
    AbsoluteLength abs;

    friend constexpr bool operator==(const ResolvedRelative&,
                                     const ResolvedRelative&) noexcept = default;
};

// abs + ratio × base; a ratio product that is not finite counts as nothing, so
// 50% of an unbounded base contributes 0.
constexpr AbsoluteLength resolve_relative(ResolvedRelative rel, AbsoluteLength base) noexcept {
    return rel.abs + rel.ratio.of(base);
}

// x against the width, y against the height.
constexpr Point resolve_relative_pair(ResolvedRelative x, ResolvedRelative y,
                                      Dimensions base) noexcept {
    return {resolve_relative(x, base.width), resolve_relative(y, base.height)};
}

struct Relative {
    Ratio ratio;
    Length length;

    static constexpr Relative zero() noexcept { return {}; }
    static constexpr Relative from_length(Length l) noexcept { return {Ratio(), l}; }
    static constexpr Relative from_ratio(Ratio r) noexcept { return {r, Length()}; }
    static constexpr Relative one() noexcept { return from_ratio(Ratio::one()); }

    constexpr bool is_zero() const noexcept { return ratio.is_zero() && length.is_zero(); }

    // The em part resolved at a font size.
    constexpr ResolvedRelative at(AbsoluteLength font_size) const noexcept {
        return {ratio, length.at(font_size)};
    }
    // Only for relatives without an em part (the em part is dropped).
    constexpr ResolvedRelative abs_only() const noexcept { return {ratio, length.abs}; }

    friend constexpr Relative operator+(Relative a, Relative b) noexcept {
        return {a.ratio + b.ratio, a.length + b.length};
    }
    friend constexpr Relative operator-(Relative a, Relative b) noexcept {
        return {a.ratio - b.ratio, a.length - b.length};
    }
    constexpr Relative operator-() const noexcept { return {-ratio, -length}; }
    friend constexpr Relative operator*(Relative a, double f) noexcept {
        return {a.ratio * f, a.length * f};
    }
    friend constexpr Relative operator*(double f, Relative a) noexcept { return a * f; }
    friend constexpr Relative operator/(Relative a, double f) noexcept {
        return {a.ratio / f, a.length / f};
    }

    // Equality of the ratio, absolute and em parts.
    friend constexpr bool operator==(const Relative&, const Relative&) noexcept = default;

    // 50.0% + 2.0pt; one part alone when the other is zero.
    std::string debug() const;
};

// Relatives compare when both are pure lengths (as lengths compare) or both
// are pure ratios.
constexpr std::optional<std::weak_ordering> compare_relatives(Relative a, Relative b) noexcept {
    if (a.ratio.is_zero() && b.ratio.is_zero()) return compare_lengths(a.length, b.length);
    if (a.length.is_zero() && b.length.is_zero()) return a.ratio <=> b.ratio;
    return std::nullopt;
}

constexpr std::optional<double> divide_relatives(Relative a, Relative b) noexcept {
    if (a.ratio.is_zero() && b.ratio.is_zero()) return divide_lengths(a.length, b.length);
    if (a.length.is_zero() && b.length.is_zero()) return a.ratio / b.ratio;
    return std::nullopt;
}

constexpr bool relatives_equal(Relative a, Relative b) noexcept {
    return a == b;
}

// Always both parts: 50% + 0pt, 100% + -56.69pt.
std::string repr_relative(Relative rel);

}  // namespace quorel
