/*
 * Lets a numbering, and a numbering or none, serve as element fields by converting, hashing,
 * comparing and printing them. Both specialisations delegate to the shared numbering functions,
 * and the optional one adds the empty case, which stands for the language's none. Only the plain
 * one offers a `cast` with hinted messages; through `from`, both report a single message.
 */
#pragma once
// A numbering, and a numbering or none, as element fields. Include only in
// element definition files.
#include <optional>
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
        // Keeps the first entry of the hinted error and drops the others.
        if (!result) return std::unexpected(result.error()[0]);
        return std::move(*result);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::function};
        return ids;
    }
    static void hash(Hasher128& h, const NumberingSpec& v) {
        // Shares this function with the optional form below, so changing it alters both hashes.
        h.write_hash(hash128_optional_numbering(v));
    }
    static bool eq(const NumberingSpec& a, const NumberingSpec& b) {
        return numberings_equal(a, b);
    }
    static void debug(std::string& out, const NumberingSpec& v) { out += numbering_spec_debug(v); }
};

template <>
struct FieldOps<std::optional<NumberingSpec>> {
    static Value into(const std::optional<NumberingSpec>& v) {
        return v ? numbering_to_value(*v) : Value(NoneValue{});
    }
    static MessageResult<std::optional<NumberingSpec>> from(const Value& v) {
        // none gives an empty optional, not an error, matching what `into` writes for one.
        return message_only(cast_optional_numbering(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::function,
                                               NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<NumberingSpec>& v) {
        h.write_hash(hash128_optional_numbering(v));
    }
    static bool eq(const std::optional<NumberingSpec>& a, const std::optional<NumberingSpec>& b) {
        if (a.has_value() != b.has_value()) return false;
        // Both sides are now empty or both filled: two empty ones are equal, and otherwise both
        // can be dereferenced.
        return !a || numberings_equal(*a, *b);
    }
    static void debug(std::string& out, const std::optional<NumberingSpec>& v) {
        // The Some(…) wrapper keeps this output distinct from the plain form's.
        out += v ? "Some(" + numbering_spec_debug(*v) + ")" : std::string("None");
    }
};

}  // namespace quorel
