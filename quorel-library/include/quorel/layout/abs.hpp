#pragma once

// Absolute lengths, stored in units of 1/127 pt so that points, millimetres,
// centimetres and inches are all whole multiples (1 pt = 127, 1 mm = 360,
// 1 cm = 3600, 1 in = 9144). The number is a Scalar: a result that would be
// NaN is 0; infinities are valid and stand for unbounded extents.

#include <compare>
#include <limits>
#include <string>

#include "quorel/utils/scalar.hpp"

namespace quorel {

class AbsoluteLength {
  public:
    static constexpr double kRawPerPt = 127.0;
    static constexpr double kRawPerMm = 360.0;
    static constexpr double kRawPerCm = 3600.0;
    static constexpr double kRawPerInch = 9144.0;
    // Layout compares lengths with this tolerance, in stored units.
    static constexpr double kTolerance = 0.0001;

    constexpr AbsoluteLength() noexcept = default;

    static constexpr AbsoluteLength zero() noexcept { return AbsoluteLength(); }
    static constexpr AbsoluteLength inf() noexcept {
        return raw(std::numeric_limits<double>::infinity());
    }
    static constexpr AbsoluteLength raw(double units) noexcept {
        return AbsoluteLength(Scalar(units));
    }
    static constexpr AbsoluteLength pt(double n) noexcept { return raw(n * kRawPerPt); }
    static constexpr AbsoluteLength mm(double n) noexcept { return raw(n * kRawPerMm); }
    static constexpr AbsoluteLength cm(double n) noexcept { return raw(n * kRawPerCm); }
    static constexpr AbsoluteLength inches(double n) noexcept { return raw(n * kRawPerInch); }

    constexpr double to_raw() const noexcept { return v_.get(); }
    constexpr double to_pt() const noexcept { return v_.get() / kRawPerPt; }
    constexpr double to_mm() const noexcept { return v_.get() / kRawPerMm; }
    constexpr double to_cm() const noexcept { return v_.get() / kRawPerCm; }
    constexpr double to_inches() const noexcept { return v_.get() / kRawPerInch; }

    constexpr bool is_zero() const noexcept { return v_.get() == 0.0; }
    constexpr bool is_finite() const noexcept {
        double v = v_.get();
        return v - v == 0.0;  // false for the infinities
    }
    constexpr AbsoluteLength abs() const noexcept {
        return raw(v_.get() < 0 ? -v_.get() : v_.get());
    }

    friend constexpr AbsoluteLength operator+(AbsoluteLength a, AbsoluteLength b) noexcept {
        return AbsoluteLength(a.v_ + b.v_);
    }
    friend constexpr AbsoluteLength operator-(AbsoluteLength a, AbsoluteLength b) noexcept {
        return AbsoluteLength(a.v_ - b.v_);
    }
    constexpr AbsoluteLength operator-() const noexcept { return AbsoluteLength(-v_); }
    friend constexpr AbsoluteLength operator*(AbsoluteLength a, double f) noexcept {
        return AbsoluteLength(a.v_ * Scalar(f));
    }
    friend constexpr AbsoluteLength operator*(double f, AbsoluteLength a) noexcept { return a * f; }
    friend constexpr AbsoluteLength operator/(AbsoluteLength a, double f) noexcept {
        return AbsoluteLength(a.v_ / Scalar(f));
    }
    // The quotient of two lengths is a plain number (NaN for 0/0, as floats are).
    friend constexpr double operator/(AbsoluteLength a, AbsoluteLength b) noexcept {
        return a.v_.get() / b.v_.get();
    }
    constexpr AbsoluteLength& operator+=(AbsoluteLength o) noexcept { return *this = *this + o; }
    constexpr AbsoluteLength& operator-=(AbsoluteLength o) noexcept { return *this = *this - o; }

    friend constexpr bool operator==(AbsoluteLength a, AbsoluteLength b) noexcept {
        return a.v_ == b.v_;
    }
    friend constexpr std::weak_ordering operator<=>(AbsoluteLength a, AbsoluteLength b) noexcept {
        return a.v_ <=> b.v_;
    }

    // 12.0pt: the value in points, for diagnostics of the implementation.
    std::string debug() const;

  private:
    constexpr explicit AbsoluteLength(Scalar v) noexcept : v_(v) {}

    Scalar v_;
};

// The larger of a and b; the second on equality.
constexpr AbsoluteLength length_max(AbsoluteLength a, AbsoluteLength b) noexcept {
    return b < a ? a : b;
}
// The smaller of a and b; the first on equality.
constexpr AbsoluteLength length_min(AbsoluteLength a, AbsoluteLength b) noexcept {
    return b < a ? b : a;
}
constexpr void length_set_max(AbsoluteLength& a, AbsoluteLength b) noexcept {
    a = length_max(a, b);
}
// Whether the space a fits the need b: a need that exceeds the space by less
// than the tolerance still fits.
constexpr bool length_fits(AbsoluteLength a, AbsoluteLength b) noexcept {
    return Scalar(a.to_raw() + AbsoluteLength::kTolerance) >= Scalar(b.to_raw());
}
constexpr bool length_approx_eq(AbsoluteLength a, AbsoluteLength b) noexcept {
    if (a == b) return true;
    double d = Scalar(a.to_raw() - b.to_raw()).get();
    return (d < 0 ? -d : d) < AbsoluteLength::kTolerance;
}

}  // namespace quorel
