/*
 * Converts a length to a plain number in a given unit. Each conversion first calls ensure_no_em,
 * which returns the absolute part or an error with two hints, and passes that error on unchanged.
 */
#include "quorel/layout/length.hpp"

namespace quorel {

std::expected<AbsoluteLength, HintedTexts> Length::ensure_no_em(std::string_view unit) const {
    // A length of 3pt passes, while `2em + 3pt` is refused rather than losing its em part.
    if (em.is_zero()) return abs;
    std::string message = "cannot convert a length with non-zero em units (`";
    message += repr_length(*this);
    message += "`) to ";
    message += unit;
    // The unit doubles as a method name here: "inches" yields `length.abs.inches()`.
    std::string second = "or use `length.abs.";
    second += unit;
    second += "()` instead to ignore its em component";
    return std::unexpected(hinted_texts(
        message,
        {"use `length.to-absolute()` to resolve its em component (requires context)", second}));
}

std::expected<double, HintedTexts> Length::to_pt() const {
    auto a = ensure_no_em("pt");
    if (!a) return std::unexpected(std::move(a.error()));
    return a->to_pt();
}
std::expected<double, HintedTexts> Length::to_mm() const {
    auto a = ensure_no_em("mm");
    if (!a) return std::unexpected(std::move(a.error()));
    return a->to_mm();
}
std::expected<double, HintedTexts> Length::to_cm() const {
    auto a = ensure_no_em("cm");
    if (!a) return std::unexpected(std::move(a.error()));
    return a->to_cm();
}
std::expected<double, HintedTexts> Length::to_inches() const {
    auto a = ensure_no_em("inches");
    if (!a) return std::unexpected(std::move(a.error()));
    return a->to_inches();
}

}  // namespace quorel
