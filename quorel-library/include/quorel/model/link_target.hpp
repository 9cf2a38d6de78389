#pragma once
// Where a link leads: a URL, a place on a page, or a located element; and
// what a link element holds before a label is looked up.
#include <variant>

#include "quorel/foundations/label.hpp"
#include "quorel/query/location.hpp"
#include "quorel/query/position.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

struct LinkUrl {
    SharedString url;
};
// The alternative order is Url, Position, Location.
using LinkTarget = std::variant<LinkUrl, PagePosition, Location>;

// Dest or Label.
using LinkTargetOrLabel = std::variant<LinkTarget, Label>;

}  // namespace quorel
