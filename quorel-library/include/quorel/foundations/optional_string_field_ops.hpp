/*
 * Lets an element field hold a string or none by converting, hashing, comparing and printing it;
 * an empty string stays distinct from none throughout.
 */
#pragma once
// The field type of an optional string (a language tag, an alternative text):
// a string or none. Include only in element definition files.
#include <optional>
#include <span>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {

template <>
struct FieldOps<std::optional<SharedString>> {
    static Value into(const std::optional<SharedString>& v) {
        return v ? Value(*v) : Value(NoneValue{});
    }
    static MessageResult<std::optional<SharedString>> from(const Value& v) {
        // Only none and an actual string pass; no other type is converted, and the error is built
        // from the same list that `accepts` returns.
        if (v.is<NoneValue>()) return std::optional<SharedString>();
        if (auto* s = v.get_if<SharedString>()) return std::optional<SharedString>(*s);
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<SharedString>& v) {
        h.write_u64(v ? 1 : 0);
        if (v) {
            // The length goes in before the bytes so that the text's end is fixed whatever is
            // hashed next. An empty string thus feeds 1 and a zero length, where none feeds just
            // 0.
            h.write_length_prefix(v->size());
            h.write_bytes(v->data(), v->size());
        }
    }
    static bool eq(const std::optional<SharedString>& a, const std::optional<SharedString>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || a->view() == b->view();
    }
    static void debug(std::string& out, const std::optional<SharedString>& v) {
        out += v ? "Some(" + repr_string(v->view()).str() + ")" : std::string("None");
    }
};

}  // namespace quorel
