#pragma once

// A share of the space left after the fixed sizes of one layout.

#include <compare>
#include <string>

#include "quorel/layout/abs.hpp"
#include "quorel/utils/scalar.hpp"

namespace quorel {

class Fraction {
  public:
    constexpr Fraction() noexcept = default;
    static constexpr Fraction zero() noexcept { return Fraction(); }
    static constexpr Fraction one() noexcept { return Fraction(Scalar(1.0)); }
    static constexpr Fraction from(double n) noexcept { return Fraction(Scalar(n)); }

    constexpr double get() const noexcept { return v_.get(); }
    constexpr bool is_zero() const noexcept { return v_.get() == 0.0; }

    // This fraction's part of `remaining` when all fractions of the space sum
    // to `total`; nothing when that share is not finite (a zero total).
    constexpr AbsoluteLength share(Fraction total, AbsoluteLength remaining) const noexcept {
        double r = v_.get() / total.v_.get() * remaining.to_raw();
        return r - r == 0.0 ? AbsoluteLength::raw(r) : AbsoluteLength::zero();
    }

    friend constexpr Fraction operator+(Fraction a, Fraction b) noexcept {
        return Fraction(a.v_ + b.v_);
    }
    friend constexpr Fraction operator-(Fraction a, Fraction b) noexcept {
        return Fraction(a.v_ - b.v_);
    }
    constexpr Fraction operator-() const noexcept { return Fraction(-v_); }
    friend constexpr Fraction operator*(Fraction a, double f) noexcept {
        return Fraction(a.v_ * Scalar(f));
    }
    friend constexpr Fraction operator*(double f, Fraction a) noexcept { return a * f; }
    friend constexpr Fraction operator/(Fraction a, double f) noexcept {
        return Fraction(a.v_ / Scalar(f));
    }
    friend constexpr double operator/(Fraction a, Fraction b) noexcept {
        return a.v_.get() / b.v_.get();
    }

    friend constexpr bool operator==(Fraction a, Fraction b) noexcept { return a.v_ == b.v_; }
    friend constexpr std::weak_ordering operator<=>(Fraction a, Fraction b) noexcept {
        return a.v_ <=> b.v_;
    }

    // 1.5fr
    std::string debug() const;

  private:
    constexpr explicit Fraction(Scalar v) noexcept : v_(v) {}
    Scalar v_;
};

// 1.5fr
std::string repr_fraction(Fraction fraction);

}  // namespace quorel
