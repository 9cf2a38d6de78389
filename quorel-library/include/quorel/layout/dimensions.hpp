#pragma once

// An extent; infinite components stand for unbounded extents.

#include <string>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/point.hpp"

namespace quorel {

struct Dimensions {
    AbsoluteLength width;
    AbsoluteLength height;

    static constexpr Dimensions zero() noexcept { return {}; }

    constexpr bool is_finite() const noexcept { return width.is_finite() && height.is_finite(); }
    constexpr Point to_point() const noexcept { return {width, height}; }

    friend constexpr Dimensions operator+(Dimensions a, Dimensions b) noexcept {
        return {a.width + b.width, a.height + b.height};
    }
    friend constexpr Dimensions operator-(Dimensions a, Dimensions b) noexcept {
        return {a.width - b.width, a.height - b.height};
    }
    friend constexpr bool operator==(const Dimensions&, const Dimensions&) noexcept = default;

    // Dimensions(10.0pt, 20.0pt)
    std::string debug() const;
};

// `target` less `amount`, never NaN: lengths turn NaN into 0, so an
// infinite extent less the same infinity is 0 (the difference may be
// negative).
constexpr void size_subtract_in_place(Dimensions& target, Dimensions amount) noexcept {
    target.width = target.width + (-amount.width);
    target.height = target.height + (-amount.height);
}

}  // namespace quorel
