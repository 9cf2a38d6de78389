#pragma once
// Reading a per-side dictionary: the keys "left", "top", "right", "bottom",
// "x", "y" and "rest", shared by every per-side cast whatever a side holds.
#include <optional>
#include <string_view>
#include <utility>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/dictionary.hpp"
#include "quorel/layout/sides.hpp"

namespace quorel::side_keys {

// Whether the dictionary names at least one of the seven keys.
bool has_side_key(const Dictionary& dict);
// Success for an empty dictionary; else the unexpected-key error naming what
// is left and listing the seven keys.
HintedMessageResult<void> reject_left_side_keys(const Dictionary& dict);

// Takes the seven keys out of a dictionary the caller holds alone, in the
// order rest, x, y, left, top, right, bottom; the first failing read ends it.
// A side's own key wins over its axis key, which wins over "rest". Keys that
// are left over fail. `take(key)` removes one key and gives its part, unset
// when the key is absent.
template <class Part, class Take>
HintedMessageResult<Sides<std::optional<Part>>> read_sides(Dictionary& dict, Take&& take) {
    auto fallback = [](std::optional<Part> own, const std::optional<Part>& other) {
        return own ? std::move(own) : other;
    };
    std::optional<Part> rest = QTRY(take(std::string_view("rest")));
    std::optional<Part> x = fallback(QTRY(take(std::string_view("x"))), rest);
    std::optional<Part> y = fallback(QTRY(take(std::string_view("y"))), rest);
    Sides<std::optional<Part>> sides;
    sides.left = fallback(QTRY(take(std::string_view("left"))), x);
    sides.top = fallback(QTRY(take(std::string_view("top"))), y);
    sides.right = fallback(QTRY(take(std::string_view("right"))), x);
    sides.bottom = fallback(QTRY(take(std::string_view("bottom"))), y);
    QTRY(reject_left_side_keys(dict));
    return sides;
}

}  // namespace quorel::side_keys
