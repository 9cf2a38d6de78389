#pragma once

// The parenthesised list layout of the date and duration reprs: the shared
// one, over their parts as plain strings.

#include <string>
#include <vector>

#include "quorel/foundations/list_format.hpp"

namespace quorel::detail {

inline std::string paren_list_repr(const std::vector<std::string>& parts) {
    return pretty_list_repr(std::vector<SharedString>(parts.begin(), parts.end()), false);
}

}  // namespace quorel::detail
