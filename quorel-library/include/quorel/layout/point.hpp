/*
 * Adds, subtracts, negates and scales two lengths coordinate by coordinate, so a point also serves
 * as an offset: (1pt, 2pt) + (3pt, 4pt) is (4pt, 6pt).
 */
#pragma once

// A position; y grows downwards.

#include <string>

#include "quorel/layout/abs.hpp"

namespace quorel {

struct Point {
    AbsoluteLength x;
    AbsoluteLength y;

    // Empty braces value-initialize both coordinates, so this relies on a default `AbsoluteLength`
    // being zero.
    static constexpr Point zero() noexcept { return {}; }

    friend constexpr Point operator+(Point a, Point b) noexcept { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Point operator-(Point a, Point b) noexcept { return {a.x - b.x, a.y - b.y}; }
    constexpr Point operator-() const noexcept { return {-x, -y}; }
    friend constexpr Point operator*(Point a, double f) noexcept { return {a.x * f, a.y * f}; }
    friend constexpr bool operator==(const Point&, const Point&) noexcept = default;

    // Point(1.0pt, 2.0pt)
    std::string debug() const;
};

}  // namespace quorel
