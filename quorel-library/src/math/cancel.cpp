/*
 * Handles the fields of the cancel element, above all its angle, which may be automatic, a fixed
 * angle or a function. One cast turns a user value into that three-way choice, and the field
 * operations convert it back, hash it, compare it and print it. The accessors at the end resolve
 * fields against a style chain.
 */
#include "quorel/math/cancel.hpp"

#include <string>

#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

// The order of checks does not affect the result, as a value holds one type at a time. The outcome
// is either automatic or a custom value that holds an angle or a function.
HintedMessageResult<Smart<CancelLineAngle>> cast_cancel_angle(const Value& value) {
    using Out = Smart<CancelLineAngle>;
    if (value.is<AutoValue>()) return Out::automatic();
    if (const Angle* angle = value.get_if<Angle>()) return Out::of(CancelLineAngle(*angle));
    // Types and symbols are tried as functions too. If that conversion fails, its own error is
    // returned instead of the general type error below.
    if (value.is<Function>() || value.is<Type>() || value.is<Symbol>())
        return Out::of(CancelLineAngle(QTRY(cast_to_function(value))));
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::angle, NativeTypeId::function, NativeTypeId::auto_}), value));
}

template <>
struct FieldOps<Smart<CancelLineAngle>> {
    static Value into(const Smart<CancelLineAngle>& v) {
        // Automatic has no custom value, so it must be ruled out before `custom` is dereferenced.
        // The other operations here start with the same check.
        if (v.is_auto()) return Value(AutoValue{});
        if (const Angle* angle = std::get_if<Angle>(&*v.custom)) return Value(*angle);
        return Value(std::get<Function>(*v.custom));
    }
    static HintedMessageResult<Smart<CancelLineAngle>> cast(const Value& v) {
        return cast_cancel_angle(v);
    }
    static MessageResult<Smart<CancelLineAngle>> from(const Value& v) {
        return layout_fields::message_only(cast_cancel_angle(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::angle, NativeTypeId::function,
                                               NativeTypeId::auto_};
        return ids;
    }
    static void hash(Hasher128& h, const Smart<CancelLineAngle>& v) {
        if (v.is_auto()) {
            h.write_u64(0);
            return;
        }
        // The tag is shifted by one to stay apart from the 0 written for automatic: alternative 0
        // writes 1 and alternative 1 writes 2. Without the tag, an angle and a function could feed
        // the hasher the same data.
        h.write_u64(1 + v.custom->index());
        if (const Angle* angle = std::get_if<Angle>(&*v.custom)) {
            FieldOps<Angle>::hash(h, *angle);
        } else {
            hash_function_value(std::get<Function>(*v.custom), h);
        }
    }
    static bool eq(const Smart<CancelLineAngle>& a, const Smart<CancelLineAngle>& b) {
        // If at least one side is automatic, the two are equal exactly when both are. Past this
        // line both have a custom value.
        if (a.is_auto() || b.is_auto()) return a.is_auto() == b.is_auto();
        // Needed before the `std::get` calls below, which throw when the other side holds a
        // different alternative.
        if (a.custom->index() != b.custom->index()) return false;
        if (const Angle* angle = std::get_if<Angle>(&*a.custom))
            return FieldOps<Angle>::eq(*angle, std::get<Angle>(*b.custom));
        return functions_equal(std::get<Function>(*a.custom), std::get<Function>(*b.custom));
    }
    // Prints `Auto` bare and wraps the other two, as in `Angle(...)` or `Func(...)`; the closing
    // parenthesis at the end serves both wrapped forms.
    static void debug(std::string& out, const Smart<CancelLineAngle>& v) {
        if (v.is_auto()) {
            out += "Auto";
            return;
        }
        if (const Angle* angle = std::get_if<Angle>(&*v.custom)) {
            out += "Angle(";
            FieldOps<Angle>::debug(out, *angle);
        } else {
            out += "Func(";
            out += debug_function(std::get<Function>(*v.custom));
        }
        out += ')';
    }
};

QUOREL_DEFINE_ELEMENT(CancelElem)

const void* CancelElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}

Relative cancel_length(const CancelElem& cancel, const StyleChain& styles) {
    return resolved_field<CancelElem, element_field_id<CancelElem>("length")>(cancel, styles);
}
bool cancel_inverted(const CancelElem& cancel, const StyleChain& styles) {
    return resolved_field<CancelElem, element_field_id<CancelElem>("inverted")>(cancel, styles);
}
bool cancel_cross(const CancelElem& cancel, const StyleChain& styles) {
    return resolved_field<CancelElem, element_field_id<CancelElem>("cross")>(cancel, styles);
}
// May still return automatic after styles are resolved, so the caller has to handle that case as
// well as an angle and a function.
Smart<CancelLineAngle> cancel_angle(const CancelElem& cancel, const StyleChain& styles) {
    return resolved_field<CancelElem, element_field_id<CancelElem>("angle")>(cancel, styles);
}
Stroke cancel_stroke(const CancelElem& cancel, const StyleChain& styles) {
    return resolved_field<CancelElem, element_field_id<CancelElem>("stroke")>(cancel, styles);
}

}  // namespace quorel
