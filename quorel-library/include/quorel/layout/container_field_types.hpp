#pragma once
// Field types of the containers and placement elements: spacings, block
// bodies, inline callbacks and the placement's alignment and scope. Sizes,
// fills and optional bodies are the shapes' field types. Include only in
// element definition files.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/sides_fields.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

namespace container_fields {
// The routine's identity, stable for the life of the process.
template <class F>
void hash_routine(Hasher128& h, F routine) {
    h.write_u64(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(routine)));
}
}  // namespace container_fields

template <>
struct FieldOps<Smart<Spacing>> {
    static Value into(const Smart<Spacing>& v) {
        return v.is_auto() ? Value(AutoValue{}) : spacing_to_value(*v.custom);
    }
    static MessageResult<Smart<Spacing>> from(const Value& v) {
        return layout_fields::message_only(cast_auto_or_spacing(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::relative, NativeTypeId::fraction,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<Spacing>& v) {
        h.write_u64(v.is_auto() ? 0 : 1);
        if (!v.is_auto()) layout_fields::hash_spacing(h, *v.custom);
    }
    static bool eq(const Smart<Spacing>& a, const Smart<Spacing>& b) {
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        return layout_fields::spacing_eq(*a.custom, *b.custom);
    }
    static void debug(std::string& out, const Smart<Spacing>& v) {
        out += v.is_auto() ? "Auto" : "Custom(" + v.custom->debug() + ")";
    }
};

// none, content, or `auto` for a layouter.
template <>
struct FieldOps<std::optional<BlockBody>> {
    static Value into(const std::optional<BlockBody>& v) {
        if (!v) return Value(NoneValue{});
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
        h.write_u64(v->body.index());
        hash_content(h, v->content());
        if (const auto* single = std::get_if<SingleLayouter>(&v->body))
            container_fields::hash_routine(h, single->routine);
        else if (const auto* multi = std::get_if<MultiLayouter>(&v->body))
            container_fields::hash_routine(h, multi->routine);
    }
    static bool eq(const std::optional<BlockBody>& a, const std::optional<BlockBody>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || block_bodies_equal(*a, *b);
    }
    static void debug(std::string& out, const std::optional<BlockBody>& v) {
        if (!v) {
            out += "None";
            return;
        }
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

template <>
struct FieldOps<PlacementAlignment> {
    static Value into(const PlacementAlignment& v) {
        return v.value.is_auto() ? Value(AutoValue{}) : alignment_value(*v.value.custom);
    }
    static MessageResult<PlacementAlignment> from(const Value& v) {
        return PlacementAlignment{QTRY(layout_fields::message_only(cast_auto_or_alignment(v)))};
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const PlacementAlignment& v) {
        h.write_u64(v.value.is_auto() ? 0 : 1);
        if (!v.value.is_auto()) ::quorel::hash(h, *v.value.custom);
    }
    static bool eq(const PlacementAlignment& a, const PlacementAlignment& b) {
        if (a.value.is_auto() || b.value.is_auto()) return a.value.is_auto() == b.value.is_auto();
        return *a.value.custom == *b.value.custom;
    }
    static void debug(std::string& out, const PlacementAlignment& v) {
        out += v.value.is_auto() ? "Auto" : "Custom(" + v.value.custom->debug() + ")";
    }
};

template <>
struct FieldOps<PlacementScope> {
    static Value into(PlacementScope v) { return placement_scope_value(v); }
    static MessageResult<PlacementScope> from(const Value& v) {
        return layout_fields::message_only(cast_placement_scope(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
    static void hash(Hasher128& h, PlacementScope v) { h.write_u64(static_cast<uint64_t>(v)); }
    static bool eq(PlacementScope a, PlacementScope b) { return a == b; }
    static void debug(std::string& out, PlacementScope v) {
        out += v == PlacementScope::Column ? "Column" : "Parent";
    }
};

}  // namespace quorel
