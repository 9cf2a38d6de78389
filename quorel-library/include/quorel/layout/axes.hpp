#pragma once

// A pair of values of one type, one per axis (per-axis flags, alignments).

#include <string>
#include <utility>

namespace quorel {

enum class Axis : unsigned char { X, Y };

// "horizontal" or "vertical", as the language names an axis.
constexpr const char* axis_name(Axis axis) noexcept {
    return axis == Axis::X ? "horizontal" : "vertical";
}

template <class T>
struct Axes {
    T x;
    T y;

    constexpr T& get(Axis axis) noexcept { return axis == Axis::X ? x : y; }
    constexpr const T& get(Axis axis) const noexcept { return axis == Axis::X ? x : y; }

    template <class F>
    constexpr auto map(F&& f) const -> Axes<decltype(f(x))> {
        return {f(x), f(y)};
    }

    friend constexpr bool operator==(const Axes&, const Axes&) = default;

    // Axes(x, y) with the components' debug texts.
    std::string debug() const requires requires(const T& t) { t.debug(); }
    { return "Axes(" + x.debug() + ", " + y.debug() + ")"; }
};

}  // namespace quorel
