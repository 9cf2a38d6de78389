#pragma once

// The amounts of layout parameters: spacing is relative or a fraction of the
// leftover space; a size may also be left to the content.

#include <string>
#include <variant>

#include "quorel/layout/fr.hpp"
#include "quorel/layout/rel.hpp"

namespace quorel {

// Rel or Fr.
struct Spacing {
    std::variant<Relative, Fraction> amount;

    static Spacing rel(Relative r) { return {r}; }
    static Spacing fr(Fraction f) { return {f}; }

    bool is_fractional() const { return amount.index() == 1; }
    const Relative* as_rel() const { return std::get_if<Relative>(&amount); }
    const Fraction* as_fr() const { return std::get_if<Fraction>(&amount); }

    friend bool operator==(const Spacing&, const Spacing&) = default;

    // Rel(50.0% + 2.0pt), Fr(1.0fr)
    std::string debug() const;
};

struct SizeAuto {
    friend constexpr bool operator==(SizeAuto, SizeAuto) = default;
};

// Auto, Rel or Fr.
struct SizeSpec {
    std::variant<SizeAuto, Relative, Fraction> size;

    static SizeSpec automatic() { return {SizeAuto{}}; }
    static SizeSpec rel(Relative r) { return {r}; }
    static SizeSpec fr(Fraction f) { return {f}; }

    bool is_auto() const { return size.index() == 0; }
    const Relative* as_rel() const { return std::get_if<Relative>(&size); }
    const Fraction* as_fr() const { return std::get_if<Fraction>(&size); }

    friend bool operator==(const SizeSpec&, const SizeSpec&) = default;

    // Auto, Rel(100.0%), Fr(2.0fr)
    std::string debug() const;
};

}  // namespace quorel
