#pragma once

// A length of the language: an absolute part plus a multiple of the font size.

#include <compare>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quorel/layout/abs.hpp"
#include "quorel/layout/em.hpp"
#include "quorel/layout/errors.hpp"

namespace quorel {

struct Length {
    AbsoluteLength abs;
    EmLength em;

    static constexpr Length zero() noexcept { return {}; }
    static constexpr Length from_abs(AbsoluteLength a) noexcept { return {a, EmLength()}; }
    static constexpr Length from_em(EmLength e) noexcept { return {AbsoluteLength(), e}; }
    static constexpr Length pt(double n) noexcept { return from_abs(AbsoluteLength::pt(n)); }
    static constexpr Length mm(double n) noexcept { return from_abs(AbsoluteLength::mm(n)); }
    static constexpr Length cm(double n) noexcept { return from_abs(AbsoluteLength::cm(n)); }
    static constexpr Length inches(double n) noexcept {
        return from_abs(AbsoluteLength::inches(n));
    }
    static constexpr Length ems(double n) noexcept { return from_em(EmLength::from(n)); }

    constexpr bool is_zero() const noexcept { return abs.is_zero() && em.is_zero(); }

    // Both parts resolved: the em part at the font size (a non-finite product
    // contributes nothing). `font_size` is asked only for a non-zero em part,
    // so that a caller with context records no read it does not need.
    template <class FontSize>
    constexpr Length to_absolute(FontSize&& font_size) const {
        if (em.is_zero()) return from_abs(abs);
        return from_abs(abs + em.at(font_size()));
    }
    constexpr AbsoluteLength at(AbsoluteLength font_size) const noexcept {
        return abs + em.at(font_size);
    }

    // The conversions into plain numbers fail on a non-zero em part: the unit
    // name goes into the message and the second hint.
    std::expected<AbsoluteLength, HintedTexts> ensure_no_em(std::string_view unit) const;
    std::expected<double, HintedTexts> to_pt() const;
    std::expected<double, HintedTexts> to_mm() const;
    std::expected<double, HintedTexts> to_cm() const;
    std::expected<double, HintedTexts> to_inches() const;

    friend constexpr Length operator+(Length a, Length b) noexcept {
        return {a.abs + b.abs, a.em + b.em};
    }
    friend constexpr Length operator-(Length a, Length b) noexcept {
        return {a.abs - b.abs, a.em - b.em};
    }
    constexpr Length operator-() const noexcept { return {-abs, -em}; }
    friend constexpr Length operator*(Length a, double f) noexcept { return {a.abs * f, a.em * f}; }
    friend constexpr Length operator*(double f, Length a) noexcept { return a * f; }
    friend constexpr Length operator/(Length a, double f) noexcept { return {a.abs / f, a.em / f}; }

    // Equality of both parts.
    friend constexpr bool operator==(const Length&, const Length&) noexcept = default;

    // 2.0pt + 5.0em; the em part alone when the absolute part is zero.
    std::string debug() const;
};

// Lengths compare when both are absolute or both are pure em lengths.
constexpr std::optional<std::weak_ordering> compare_lengths(Length a, Length b) noexcept {
    if (a.em.is_zero() && b.em.is_zero()) return a.abs <=> b.abs;
    if (a.abs.is_zero() && b.abs.is_zero()) return a.em <=> b.em;
    return std::nullopt;
}

// The quotient of two lengths of the same kind (em by em when both absolute
// parts are zero, absolute by absolute when both em parts are zero).
constexpr std::optional<double> divide_lengths(Length a, Length b) noexcept {
    if (a.abs.is_zero() && b.abs.is_zero()) return a.em / b.em;
    if (a.em.is_zero() && b.em.is_zero()) return a.abs / b.abs;
    return std::nullopt;
}

constexpr bool lengths_equal(Length a, Length b) noexcept {
    return a == b;
}

// The language's text of a length: 12pt, 1em, -2pt + 1em, 28.35pt for 1cm.
std::string repr_length(Length length);

}  // namespace quorel
