/*
 * Wraps one Scalar as a font-relative length that stays unresolved until at() multiplies it by a
 * font size. Sums, scaling and ordering are forwarded to Scalar, and each result is a new value,
 * so operands never change.
 */
#pragma once

// A length in multiples of the current font size.

#include <compare>
#include <string>

#include "quorel/layout/abs.hpp"
#include "quorel/utils/scalar.hpp"

namespace quorel {

class EmLength {
  public:
    constexpr EmLength() noexcept = default;
    static constexpr EmLength zero() noexcept { return EmLength(); }
    static constexpr EmLength from(double n) noexcept { return EmLength(Scalar(n)); }

    constexpr double get() const noexcept { return v_.get(); }
    constexpr bool is_zero() const noexcept { return v_.get() == 0.0; }

    // The absolute length at a font size; a non-finite product (an infinite
    // font size, say) contributes nothing.
    constexpr AbsoluteLength at(AbsoluteLength font_size) const noexcept {
        double r = v_.get() * font_size.to_raw();
        // For a finite r, r - r is 0; for infinity or NaN it is NaN, which equals nothing, so zero
        // is returned. 2.5em at a raw size of 10 gives 25, while 0em at an infinite size makes r
        // NaN and gives zero.
        return r - r == 0.0 ? AbsoluteLength::raw(r) : AbsoluteLength::zero();
    }

    friend constexpr EmLength operator+(EmLength a, EmLength b) noexcept {
        return EmLength(a.v_ + b.v_);
    }
    friend constexpr EmLength operator-(EmLength a, EmLength b) noexcept {
        return EmLength(a.v_ - b.v_);
    }
    constexpr EmLength operator-() const noexcept { return EmLength(-v_); }
    friend constexpr EmLength operator*(EmLength a, double f) noexcept {
        return EmLength(a.v_ * Scalar(f));
    }
    friend constexpr EmLength operator*(double f, EmLength a) noexcept { return a * f; }
    friend constexpr EmLength operator/(EmLength a, double f) noexcept {
        return EmLength(a.v_ / Scalar(f));
    }
    // A ratio of two lengths has no unit, so it is a plain double: 3em / 2em is 1.5. The quotient
    // bypasses Scalar, so a zero divisor yields infinity or NaN.
    friend constexpr double operator/(EmLength a, EmLength b) noexcept {
        return a.v_.get() / b.v_.get();
    }

    friend constexpr bool operator==(EmLength a, EmLength b) noexcept { return a.v_ == b.v_; }
    friend constexpr std::weak_ordering operator<=>(EmLength a, EmLength b) noexcept {
        return a.v_ <=> b.v_;
    }

    // 2.5em
    std::string debug() const;

  private:
    constexpr explicit EmLength(Scalar v) noexcept : v_(v) {}
    Scalar v_;
};

}  // namespace quorel
