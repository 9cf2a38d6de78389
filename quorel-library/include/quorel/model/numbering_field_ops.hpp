#pragma once
// A numbering as an element field. Include only in element definition files.
#include <span>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

template <>
struct FieldOps<NumberingSpec> {
    static Value into(const NumberingSpec& v) { return numbering_to_value(v); }
    static HintedMessageResult<NumberingSpec> cast(const Value& v) { return cast_to_numbering(v); }
    static MessageResult<NumberingSpec> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return std::move(*result);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::function};
        return ids;
    }
    static void hash(Hasher128& h, const NumberingSpec& v) {
        h.write_hash(hash128_optional_numbering(v));
    }
    static bool eq(const NumberingSpec& a, const NumberingSpec& b) {
        return numberings_equal(a, b);
    }
    static void debug(std::string& out, const NumberingSpec& v) { out += numbering_spec_debug(v); }
};

}  // namespace quorel
