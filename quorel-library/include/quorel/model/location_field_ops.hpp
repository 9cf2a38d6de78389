#pragma once
// A location as an internal element field (where a direct link points, the
// figure a caption belongs to, the outline a prefix width belongs to). Include only in element
// definition files.
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/selector.hpp"

namespace quorel {

template <>
struct FieldOps<Location> {
    static Value into(const Location& v) { return location_into_value(v); }
    static MessageResult<Location> from(const Value& v) {
        if (std::optional<Location> location = value_location(v)) return *location;
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::location};
        return ids;
    }
    static bool eq(const Location& a, const Location& b) { return a == b; }
    static void hash(Hasher128& h, const Location& v) { h.write_hash(v); }
    static void debug(std::string& out, const Location& v) {
        out += repr_value(location_into_value(v)).view();
    }
};

}  // namespace quorel
