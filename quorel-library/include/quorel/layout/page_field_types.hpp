/*
 * Tells the generic field code how to treat the page types: the specialisations turn a C++ value
 * into a document value and name the document types they accept, and those for stored properties
 * also parse, hash, compare and print. Parsing is left to the cast functions, whose hinted errors
 * are reduced to the plain message result that `from` returns. `hash` and `eq` of a type must
 * agree, so that equal values hash alike.
 */
#pragma once
// Field types of the page and page-break elements. Include only in element
// definition files (it pulls in element_define.hpp).
#include <optional>
#include <span>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/optional_content_field_ops.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/margin.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/paper.hpp"
#include "quorel/model/numbering_field_ops.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

// A paper is an argument only: it describes what it accepts and its default.
template <>
struct FieldOps<Paper> {
    static Value into(const Paper& v) { return Value(SharedString(v.name)); }
    // The array is static so that the returned span stays valid after the call; the other
    // `accepts` functions below rely on the same.
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str};
        return ids;
    }
};

template <>
struct FieldOps<Margin> {
    // The result can differ in shape from what was set: a dictionary with four equal sides comes
    // back as one value unless the margin is two-sided.
    static Value into(const Margin& v) { return margin_into_value(v); }
    static MessageResult<Margin> from(const Value& v) {
        return layout_fields::message_only(cast_margin(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::auto_, NativeTypeId::relative,
                                               NativeTypeId::dictionary};
        return ids;
    }
    static void hash(Hasher128& h, const Margin& v) { hash_margin(h, v); }
    static bool eq(const Margin& a, const Margin& b) { return margins_equal(a, b); }
    static void debug(std::string& out, const Margin& v) { debug_margin(out, v); }
};

template <>
struct FieldOps<Smart<PageBinding>> {
    static Value into(const Smart<PageBinding>& v) { return page_binding_into_value(v); }
    static MessageResult<Smart<PageBinding>> from(const Value& v) {
        return layout_fields::message_only(cast_smart_page_binding(v));
    }
    // Lists types, not values: `top` is an alignment and so fits this list, yet the cast refuses
    // it.
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment, NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<PageBinding>& v) {
        // Left is written as 0, right as 1 and auto as 2, which keeps the three distinct. A third
        // binding would take the value 2, so auto would then need another number.
        h.write_u8(v.is_auto() ? 2 : static_cast<uint8_t>(*v.custom));
    }
    static bool eq(const Smart<PageBinding>& a, const Smart<PageBinding>& b) {
        return a.custom == b.custom;
    }
    static void debug(std::string& out, const Smart<PageBinding>& v) {
        if (v.is_auto())
            out += "Auto";
        else
            out += *v.custom == PageBinding::Left ? "Custom(Left)" : "Custom(Right)";
    }
};

template <>
struct FieldOps<PageNumberAlignment> {
    static Value into(const PageNumberAlignment& v) {
        return alignment_value(page_number_alignment_as_alignment(v));
    }
    static MessageResult<PageNumberAlignment> from(const Value& v) {
        return layout_fields::message_only(cast_page_number_alignment(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment};
        return ids;
    }
    // The qualified call is needed because plain `hash` inside this struct finds the member and
    // hides the namespace function. Hashing the widened alignment agrees with `eq`, as equal
    // inputs widen to equal alignments.
    static void hash(Hasher128& h, const PageNumberAlignment& v) {
        ::quorel::hash(h, page_number_alignment_as_alignment(v));
    }
    static bool eq(const PageNumberAlignment& a, const PageNumberAlignment& b) { return a == b; }
    static void debug(std::string& out, const PageNumberAlignment& v) {
        out += page_number_alignment_as_alignment(v).debug();
    }
};

// unset is the Settable's; none is an explicit "no parity".
template <>
struct FieldOps<std::optional<Parity>> {
    // The two strings and none are what `cast_optional_parity` takes, so a value read from the
    // field can be set again unchanged.
    static Value into(const std::optional<Parity>& v) {
        if (!v) return Value(NoneValue{});
        return Value(SharedString(*v == Parity::Even ? "even" : "odd"));
    }
    static MessageResult<std::optional<Parity>> from(const Value& v) {
        return layout_fields::message_only(cast_optional_parity(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::none};
        return ids;
    }
    static void hash(Hasher128& h, const std::optional<Parity>& v) {
        // Even is written as 0, odd as 1 and none as 2. None needs a number of its own, or an
        // explicit "no parity" would hash like one of the others.
        h.write_u8(v ? static_cast<uint8_t>(*v) : 2);
    }
    static bool eq(const std::optional<Parity>& a, const std::optional<Parity>& b) {
        return a == b;
    }
    static void debug(std::string& out, const std::optional<Parity>& v) {
        if (!v)
            out += "None";
        else
            out += *v == Parity::Even ? "Some(Even)" : "Some(Odd)";
    }
};

}  // namespace quorel
