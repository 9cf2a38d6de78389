/*
 * Wraps a fraction in its own type so that it can be combined, compared and applied to lengths
 * without passing for a plain number. Sums and scalings run on the wrapped `Scalar` and are
 * wrapped again, while dividing two ratios leaves the type and gives a double.
 */
#pragma once

// A ratio where 1.0 is 100%.

#include <compare>
#include <string>

#include "quorel/layout/abs.hpp"
#include "quorel/utils/scalar.hpp"

namespace quorel {

class Ratio {
  public:
    constexpr Ratio() noexcept = default;
    static constexpr Ratio zero() noexcept { return Ratio(); }
    static constexpr Ratio one() noexcept { return Ratio(Scalar(1.0)); }
    static constexpr Ratio from(double fraction) noexcept { return Ratio(Scalar(fraction)); }
    // 25% is the ratio 0.25.
    static constexpr Ratio percent(double n) noexcept { return Ratio(Scalar(n) / Scalar(100.0)); }

    constexpr double get() const noexcept { return v_.get(); }
    constexpr bool is_zero() const noexcept { return v_.get() == 0.0; }
    constexpr bool is_one() const noexcept { return v_.get() == 1.0; }

    // This ratio of a length; a product that is not finite (an infinite base,
    // an infinite ratio) counts as nothing.
    constexpr AbsoluteLength of(AbsoluteLength base) const noexcept {
        // A finite number minus itself is 0, but infinity or NaN minus itself is NaN, which equals
        // nothing, so the next line tests for finiteness. A ratio of 0.25 on 200 raw units gives
        // 50; 0.5 of an infinite base gives infinity and falls back to zero.
        double r = v_.get() * base.to_raw();
        return r - r == 0.0 ? AbsoluteLength::raw(r) : AbsoluteLength::zero();
    }

    friend constexpr Ratio operator+(Ratio a, Ratio b) noexcept { return Ratio(a.v_ + b.v_); }
    friend constexpr Ratio operator-(Ratio a, Ratio b) noexcept { return Ratio(a.v_ - b.v_); }
    constexpr Ratio operator-() const noexcept { return Ratio(-v_); }
    friend constexpr Ratio operator*(Ratio a, Ratio b) noexcept { return Ratio(a.v_ * b.v_); }
    friend constexpr Ratio operator*(Ratio a, double f) noexcept { return Ratio(a.v_ * Scalar(f)); }
    friend constexpr Ratio operator*(double f, Ratio a) noexcept { return a * f; }
    friend constexpr Ratio operator/(Ratio a, double f) noexcept { return Ratio(a.v_ / Scalar(f)); }
    // Divides plain doubles, so 0.5 over 0.25 is 2.0. Callers must rule out a zero divisor if they
    // need a finite result.
    friend constexpr double operator/(Ratio a, Ratio b) noexcept { return a.v_.get() / b.v_.get(); }

    friend constexpr bool operator==(Ratio a, Ratio b) noexcept { return a.v_ == b.v_; }
    friend constexpr std::weak_ordering operator<=>(Ratio a, Ratio b) noexcept {
        return a.v_ <=> b.v_;
    }

    // 50.0%
    std::string debug() const;

  private:
    // Private and explicit, so outside code has to say whether its number is a fraction (`from`)
    // or a percentage (`percent`).
    constexpr explicit Ratio(Scalar v) noexcept : v_(v) {}
    Scalar v_;
};

// 33.33% for one third.
std::string repr_ratio(Ratio ratio);

}  // namespace quorel
