#pragma once

#include <bit>
#include <compare>
#include <cstdint>
#include <string_view>  // std::hash

namespace quorel {

// A 64-bit float that is never NaN (NaN becomes 0.0 on construction), so its
// equality and order are total. Lengths, ratios and layout numbers rest on it.
class Scalar {
  public:
    constexpr Scalar() noexcept = default;
    constexpr Scalar(double v) noexcept : v_(v != v ? 0.0 : v) {}  // NOLINT: implicit by design

    constexpr double get() const noexcept { return v_; }
    constexpr explicit operator double() const noexcept { return v_; }

    constexpr bool eq(Scalar other) const noexcept { return v_ == other.v_; }
    constexpr std::weak_ordering cmp(Scalar other) const noexcept {
        if (v_ < other.v_) return std::weak_ordering::less;
        if (v_ > other.v_) return std::weak_ordering::greater;
        return std::weak_ordering::equivalent;
    }
    friend constexpr bool operator==(Scalar a, Scalar b) noexcept { return a.eq(b); }
    friend constexpr std::weak_ordering operator<=>(Scalar a, Scalar b) noexcept {
        return a.cmp(b);
    }

    // Arithmetic re-checks the invariant (inf - inf, 0 * inf, 0 / 0 give 0).
    friend constexpr Scalar operator+(Scalar a, Scalar b) noexcept { return Scalar(a.v_ + b.v_); }
    friend constexpr Scalar operator-(Scalar a, Scalar b) noexcept { return Scalar(a.v_ - b.v_); }
    friend constexpr Scalar operator*(Scalar a, Scalar b) noexcept { return Scalar(a.v_ * b.v_); }
    friend constexpr Scalar operator/(Scalar a, Scalar b) noexcept { return Scalar(a.v_ / b.v_); }
    constexpr Scalar operator-() const noexcept { return Scalar(-v_); }
    constexpr Scalar& operator+=(Scalar o) noexcept { return *this = *this + o; }
    constexpr Scalar& operator-=(Scalar o) noexcept { return *this = *this - o; }
    constexpr Scalar& operator*=(Scalar o) noexcept { return *this = *this * o; }
    constexpr Scalar& operator/=(Scalar o) noexcept { return *this = *this / o; }

  private:
    double v_ = 0.0;
};

}  // namespace quorel

template <>
struct std::hash<quorel::Scalar> {
    size_t operator()(quorel::Scalar s) const noexcept {
        double v = s.get() == 0.0 ? 0.0 : s.get();  // -0.0 equals 0.0
        return std::hash<uint64_t>()(std::bit_cast<uint64_t>(v));
    }
};
