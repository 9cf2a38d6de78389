#pragma once
// Four values of one type, one per side or per corner of a box. A part that
// may be left out is a `std::optional`: when an inner setting folds over an
// outer one, a part the inner one does not give is taken from the outer one,
// and two given parts fold by their own rule (so a side given as none inside
// still wins over an outer stroke).
#include <optional>
#include <utility>

#include "quorel/foundations/style_fold.hpp"

namespace quorel {

template <class T>
struct Sides {
    T left{}, top{}, right{}, bottom{};

    static Sides splat(const T& value) { return {value, value, value, value}; }
};

template <class T>
struct Corners {
    T top_left{}, top_right{}, bottom_right{}, bottom_left{};

    static Corners splat(const T& value) { return {value, value, value, value}; }
};

template <class T>
struct StyleFold<Sides<std::optional<T>>> {
    static Sides<std::optional<T>> fold(Sides<std::optional<T>> inner,
                                        Sides<std::optional<T>> outer) {
        return {fold_given(std::move(inner.left), std::move(outer.left)),
                fold_given(std::move(inner.top), std::move(outer.top)),
                fold_given(std::move(inner.right), std::move(outer.right)),
                fold_given(std::move(inner.bottom), std::move(outer.bottom))};
    }
};

template <class T>
struct StyleFold<Corners<std::optional<T>>> {
    static Corners<std::optional<T>> fold(Corners<std::optional<T>> inner,
                                          Corners<std::optional<T>> outer) {
        return {fold_given(std::move(inner.top_left), std::move(outer.top_left)),
                fold_given(std::move(inner.top_right), std::move(outer.top_right)),
                fold_given(std::move(inner.bottom_right), std::move(outer.bottom_right)),
                fold_given(std::move(inner.bottom_left), std::move(outer.bottom_left))};
    }
};

}  // namespace quorel
