#pragma once
// Folding: for compound properties an inner setting is merged into the outer
// one instead of replacing it. A value type opts in by specialising
// `StyleFold<T>` with `static T fold(T inner, T outer)`.
#include <concepts>
#include <optional>
#include <utility>

#include "quorel/foundations/castable.hpp"
#include "quorel/layout/align.hpp"

namespace quorel {

template <class T>
struct StyleFold;

template <class T>
concept StyleFoldable = requires(T a, T b) {
    { StyleFold<T>::fold(std::move(a), std::move(b)) } -> std::same_as<T>;
};

// Two given payloads: the payload's own fold where it has one, else the inner.
template <class T>
T fold_payload(T inner, T outer) {
    if constexpr (StyleFoldable<T>) {
        return StyleFold<T>::fold(std::move(inner), std::move(outer));
    } else {
        (void)outer;
        return inner;
    }
}

// A part, side or corner that may be left out: an inner one that is not
// given takes the outer one; two given ones fold by their own rule.
template <class T>
std::optional<T> fold_given(std::optional<T> inner, std::optional<T> outer) {
    if (!inner) return outer;
    if (!outer) return inner;
    return fold_payload(std::move(*inner), std::move(*outer));
}

// A value that may be an explicit marker (none, auto): a marker inside wins,
// an inner value over an outer marker stays, two values fold. `is_marker`
// says which state is the marker.
template <class T, class IsMarker, class Payload>
T fold_marked(T inner, T outer, IsMarker&& is_marker, Payload&& fold_values) {
    if (is_marker(inner) || is_marker(outer)) return inner;
    return fold_values(std::move(inner), std::move(outer));
}

// A foldable value that also takes none: an explicit none inside wins, an
// inner value over an outer none stays, two values fold. (Where the empty
// optional means "not given" instead, fold with `fold_given`.)
template <StyleFoldable T>
struct StyleFold<std::optional<T>> {
    static std::optional<T> fold(std::optional<T> inner, std::optional<T> outer) {
        if (!inner || !outer) return inner;
        return StyleFold<T>::fold(std::move(*inner), std::move(*outer));
    }
};

// The same for auto: an explicit auto inside wins.
template <StyleFoldable T>
struct StyleFold<Smart<T>> {
    static Smart<T> fold(Smart<T> inner, Smart<T> outer) {
        if (inner.is_auto() || outer.is_auto()) return inner;
        return Smart<T>::of(StyleFold<T>::fold(std::move(*inner.custom), std::move(*outer.custom)));
    }
};

// One axis inside keeps the outer alignment's other axis; both axes replace it.
template <>
struct StyleFold<Alignment> {
    static Alignment fold(Alignment inner, Alignment outer) {
        if (inner.kind() == Alignment::Kind::H && outer.y())
            return Alignment::both(*inner.x(), *outer.y());
        if (inner.kind() == Alignment::Kind::V && outer.x())
            return Alignment::both(*outer.x(), *inner.y());
        return inner;
    }
};

}  // namespace quorel
