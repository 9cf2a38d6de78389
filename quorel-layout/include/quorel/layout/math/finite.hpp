#pragma once
// Math distances are products of font values and sizes: whatever is not
// finite counts as 0, so that frames are only ever made with finite sizes.
#include "quorel/layout/abs.hpp"

namespace quorel::layout {

inline double finite_or_zero(double v) noexcept {
    return v - v == 0.0 ? v : 0.0;
}

// A length in raw units; not finite reads as 0.
inline AbsoluteLength finite_length(double raw) noexcept {
    return AbsoluteLength::raw(finite_or_zero(raw));
}

}  // namespace quorel::layout
