#pragma once
// A location as an internal element field (where a direct link points, the
// figure a caption belongs to). Include only in element definition files.
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/selector.hpp"

namespace quorel {

template <>
struct FieldOps<Location> {
    static void hash(Hasher128& h, const Location& v) { h.write_hash(v); }
    static void debug(std::string& out, const Location& v) {
        out += repr_value(location_into_value(v)).view();
    }
};

}  // namespace quorel
