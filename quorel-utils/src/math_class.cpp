/*
 * Finds the math class of a code point: a switch settles some characters first, the rest go
 * through a binary search over ranges, and one found in neither has no class.
 */
#include "quorel/utils/math_class.hpp"

#include <algorithm>
#include <iterator>

namespace quorel {

namespace {

struct Range {
    char32_t first;
    char32_t last;
    MathClass cls;
};

// Must be sorted by `first` without overlaps, because the lookup tests a single range.
constexpr Range kTable[] = {
#include "math_class_table.inc"
};

}  // namespace

std::optional<MathClass> math_class_of(char32_t c) noexcept {
    // Overrides of the data, for how these read in formulas.
    switch (c) {
        case U'.':
        case U'/':
        case 0x22A5:
        case 0x22EE:
        case 0x22EF:
        case 0x22F0:
        case 0x22F1:
            return MathClass::Normal;
        case U':':
            return MathClass::Relation;
        case 0x060C:
            return MathClass::Punctuation;
        case 0x214B:
        case 0x27C7:
            return MathClass::Binary;
        case 0x23B0:
        case 0x27C5:
            return MathClass::Opening;
        case 0x23B1:
        case 0x27C6:
            return MathClass::Closing;
        default:
            break;
    }
    // Finds the first range that starts after `c`; the one before it is the only candidate. With
    // ranges 10-20 and 30-40, 25 steps back to 10-20 and fails against `last`.
    auto it = std::upper_bound(std::begin(kTable), std::end(kTable), c,
                               [](char32_t v, const Range& r) { return v < r.first; });
    if (it == std::begin(kTable)) return std::nullopt;
    --it;
    if (c > it->last) return std::nullopt;
    return it->cls;
}

}  // namespace quorel
