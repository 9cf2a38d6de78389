/*
 * Carries optional block bodies and inline callbacks between their C++ field form and Value, and
 * hashes, compares and prints them. The two directions are not symmetric: layouters and callbacks
 * leave as auto, while reading a Value yields a content body, an empty field or an error. Hashing
 * feeds the content held and, where there is a routine, its address through one shared helper.
 */
#pragma once
// Field types of the containers and placement elements: block
// bodies, inline callbacks, and (from placement_field_ops.hpp) the
// placement's alignment and scope. Sizes, fills and optional bodies are the
// shapes' field types. Include only in element definition files.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/optional_content_cast.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/placement_field_ops.hpp"
#include "quorel/layout/sides_fields.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

namespace container_fields {
// The routine's identity, stable for the life of the process.
template <class F>
void hash_routine(Hasher128& h, F routine) {
    // The word depends on where the routine sits in memory, so a hash that includes it must not be
    // stored or compared with one from another run.
    h.write_u64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(routine)));
}
}  // namespace container_fields

// none, content, or `auto` for a layouter.
template <>
struct FieldOps<std::optional<BlockBody>> {
    static Value into(const std::optional<BlockBody>& v) {
        if (!v) return Value(NoneValue{});
        // Only plain content survives as itself; both layouter alternatives fall through to auto,
        // which drops their routine and content.
        if (const Content* content = std::get_if<Content>(&v->body)) return Value(*content);
        return Value(AutoValue{});
    }
    static MessageResult<std::optional<BlockBody>> from(const Value& v) {
        auto body = QTRY(layout_fields::message_only(cast_shape_body(v)));
        if (!body) return std::optional<BlockBody>();
        return std::optional<BlockBody>(BlockBody{std::move(*body)});
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::content, NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<BlockBody>& v) {
        h.write_u64(v ? 1 : 0);
        if (!v) return;
        // The alternative's index goes in before the content, so a plain body and a layouter
        // holding the same content feed different words.
        h.write_u64(v->body.index());
        hash_content(h, v->content());
        if (const auto* single = std::get_if<SingleLayouter>(&v->body))
            container_fields::hash_routine(h, single->routine);
        else if (const auto* multi = std::get_if<MultiLayouter>(&v->body))
            container_fields::hash_routine(h, multi->routine);
    }
    static bool eq(const std::optional<BlockBody>& a, const std::optional<BlockBody>& b) {
        if (a.has_value() != b.has_value()) return false;
        // Presence already matches here, so an empty a means both are empty, and both are
        // dereferenced only when both hold a body.
        return !a || block_bodies_equal(*a, *b);
    }
    static void debug(std::string& out, const std::optional<BlockBody>& v) {
        if (!v) {
            out += "None";
            return;
        }
        // Must follow the order of the body's variant, since its index picks the name: a content
        // body prints as Some(Content(...)).
        static constexpr const char* names[] = {"Content", "SingleLayouter", "MultiLayouter"};
        out += "Some(";
        out += names[v->body.index()];
        out += '(';
        debug_content(v->content(), out);
        out += "))";
    }
};

template <>
struct FieldOps<InlineCallback> {
    static Value into(const InlineCallback&) { return Value(AutoValue{}); }
    static MessageResult<InlineCallback> from(const Value& v) {
        // Fails for every value, with an error built from the empty accepts() list, so no Value
        // can become a callback.
        return std::unexpected(field_cast_error(accepts(), v));
    }
    static std::span<const NativeTypeId> accepts() { return {}; }
    static void hash(Hasher128& h, const InlineCallback& v) {
        hash_content(h, v.captured);
        container_fields::hash_routine(h, v.f);
    }
    static bool eq(const InlineCallback& a, const InlineCallback& b) {
        return content_eq(a.captured, b.captured);
    }
    static void debug(std::string& out, const InlineCallback& v) {
        out += "InlineCallback { captured: ";
        debug_content(v.captured, out);
        out += ", f: .. }";
    }
};

}  // namespace quorel
