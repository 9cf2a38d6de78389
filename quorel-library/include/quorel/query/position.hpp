#pragma once
// A place in the laid-out document: a page number counting from 1 and a
// point from the page's top-left corner.
#include <cstddef>
#include <string>

#include "quorel/layout/point.hpp"

namespace quorel {

struct PagePosition {
    std::size_t page = 1;  // never 0
    Point point;
    friend constexpr bool operator==(const PagePosition&, const PagePosition&) = default;
};

// "Position { page: 1, point: Point(…) }".
std::string debug_text(const PagePosition& position);

}  // namespace quorel
