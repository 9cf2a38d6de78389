/*
 * Keeps an angle as one Scalar of radians; degrees are converted on the way in and out, and sums,
 * scaling and comparison work on the stored number.
 */
#pragma once

// An angle, stored in radians.

#include <compare>
#include <string>

#include "quorel/utils/scalar.hpp"

namespace quorel {

class Angle {
  public:
    // π/180 as a float: the factor of a degree literal and of every degree text.
    static constexpr double kRadPerDeg = 0.017453292519943295;

    constexpr Angle() noexcept = default;
    static constexpr Angle zero() noexcept { return Angle(); }
    static constexpr Angle rad(double n) noexcept { return Angle(Scalar(n)); }
    // deg(90) stores 90 * 0.01745… ≈ 1.5708.
    static constexpr Angle deg(double n) noexcept { return Angle(Scalar(n) * Scalar(kRadPerDeg)); }

    constexpr double to_rad() const noexcept { return v_.get(); }
    // Divides by the factor deg() multiplies with; rounding can leave a tiny difference after a
    // round trip.
    constexpr double to_deg() const noexcept { return v_.get() / kRadPerDeg; }
    constexpr bool is_zero() const noexcept { return v_.get() == 0.0; }

    double sin() const noexcept;
    double cos() const noexcept;
    double tan() const noexcept;

    friend constexpr Angle operator+(Angle a, Angle b) noexcept { return Angle(a.v_ + b.v_); }
    friend constexpr Angle operator-(Angle a, Angle b) noexcept { return Angle(a.v_ - b.v_); }
    constexpr Angle operator-() const noexcept { return Angle(-v_); }
    friend constexpr Angle operator*(Angle a, double f) noexcept { return Angle(a.v_ * Scalar(f)); }
    friend constexpr Angle operator*(double f, Angle a) noexcept { return a * f; }
    friend constexpr Angle operator/(Angle a, double f) noexcept { return Angle(a.v_ / Scalar(f)); }
    // Plain double division outside Scalar, so 0/0 gives NaN here.
    friend constexpr double operator/(Angle a, Angle b) noexcept { return a.v_.get() / b.v_.get(); }

    // Full turns are not reduced: deg(360) and zero() are unequal.
    friend constexpr bool operator==(Angle a, Angle b) noexcept { return a.v_ == b.v_; }
    friend constexpr std::weak_ordering operator<=>(Angle a, Angle b) noexcept {
        return a.v_ <=> b.v_;
    }

    // 90.0deg
    std::string debug() const;

  private:
    // Private and explicit, so callers must name the unit through rad() or deg().
    constexpr explicit Angle(Scalar v) noexcept : v_(v) {}
    Scalar v_;
};

// Always in degrees: 57.3deg for 1rad.
std::string repr_angle(Angle angle);

}  // namespace quorel
