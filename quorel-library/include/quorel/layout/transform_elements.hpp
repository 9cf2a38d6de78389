/*
 * Describes four layout elements to the element system: each struct pairs its members with a
 * compile-time `info` and a `fields()` tuple that gives every field its name, help text, flags
 * and, when settable, a default. The defaults describe no change (no displacement, no angle, a
 * ratio of one), so an element with nothing set leaves its body as it was. Scale goes further than
 * the rest: its amounts have their own type with a cast from and to values, and it declares its
 * own `construct` and `set`.
 */
#pragma once
// The elements that transform their body at layout: move, rotate, scale and
// skew. Layout reads their fields through the style chain; `origin` folds
// per axis.
#include <tuple>
#include <variant>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/angle.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/ratio.hpp"
#include "quorel/layout/rel.hpp"

namespace quorel {

// Names both axes, so an origin set on one axis can be completed from here: `top` alone ends as
// centre and top. Rotate, scale and skew share it.
inline constexpr Alignment kTransformOrigin =
    Alignment::both(HAlignment::Center, VAlignment::Horizon);

// Has neither origin nor reflow, since a displacement is the same whatever point it is measured
// from.
struct MoveElem {
    // The last text repeats the struct's name in all four elements; nothing ties the two together,
    // so a renamed struct needs it changed by hand.
    static constexpr ElementInfo info{"move", "Move", "Moves content without affecting layout.",
                                      "MoveElem"};
    Settable<Relative> dx;
    Settable<Relative> dy;
    Content body;
    // The member pointer ties an entry to its member at compile time, but the quoted name is
    // separate text. `body` is required and so carries no default.
    static constexpr auto fields() {
        return std::tuple{field<&MoveElem::dx>("dx", "The horizontal displacement of the content.",
                                               field_flag::settable, [] { return Relative{}; }),
                          field<&MoveElem::dy>("dy", "The vertical displacement of the content.",
                                               field_flag::settable, [] { return Relative{}; }),
                          field<&MoveElem::body>("body", "The content to move.",
                                                 field_flag::positional | field_flag::required)};
    }
    static const ElementRecord& record();
};

struct RotateElem {
    static constexpr ElementInfo info{"rotate", "Rotate",
                                      "Rotates content without affecting layout.", "RotateElem"};
    // Both positional and settable, so the angle can be written without its name; its entry stands
    // before `body` in the tuple.
    Settable<Angle> angle;
    Settable<Alignment> origin;
    Settable<bool> reflow;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&RotateElem::angle>("angle", "The amount of rotation.",
                                      field_flag::positional | field_flag::settable,
                                      [] { return Angle(); }),
            field<&RotateElem::origin>("origin", "The origin of the rotation.",
                                       field_flag::settable, [] { return kTransformOrigin; }),
            field<&RotateElem::reflow>("reflow", "Whether the rotation impacts the layout.",
                                       field_flag::settable, [] { return false; }),
            field<&RotateElem::body>("body", "The content to rotate.",
                                     field_flag::positional | field_flag::required)};
    }
    static const ElementRecord& record();
};

// A scale factor (1.0 = 100%) or the extent the body should take on the axis.
struct ScaleAmount {
    // Ratio comes first, so a default-constructed amount holds a default Ratio and not 100%; full
    // size has to be spelled `Ratio::one()`, as the defaults of `x` and `y` do.
    std::variant<Ratio, Length> amount;
};
// auto, a length or a ratio; "expected ratio, length, or auto" otherwise.
HintedMessageResult<Smart<ScaleAmount>> cast_scale_amount(Value value);
// Takes the Smart wrapper, so auto converts back as well as a ratio or a length.
Value scale_amount_to_value(const Smart<ScaleAmount>& amount);

struct ScaleElem {
    static constexpr ElementInfo info{"scale", "Scale", "Scales content without affecting layout.",
                                      "ScaleElem"};
    // Unset is not the same as auto: the default is a ratio of one, and auto has to be asked for.
    Settable<Smart<ScaleAmount>> x;
    Settable<Smart<ScaleAmount>> y;
    Settable<Alignment> origin;
    Settable<bool> reflow;
    Content body;
    // `factor` is a `param` with its type written out, because no member stands behind it; the
    // other entries are fields.
    static constexpr auto fields() {
        return std::tuple{
            param<Smart<ScaleAmount>>(
                "factor",
                "The scaling factor for both axes, as a positional argument. This is "
                "just an optional shorthand notation for setting `x` and `y` to the "
                "same value."),
            field<&ScaleElem::x>("x", "The horizontal scaling factor.", field_flag::settable,
                                 [] { return Smart<ScaleAmount>::of({Ratio::one()}); }),
            field<&ScaleElem::y>("y", "The vertical scaling factor.", field_flag::settable,
                                 [] { return Smart<ScaleAmount>::of({Ratio::one()}); }),
            field<&ScaleElem::origin>("origin", "The origin of the transformation.",
                                      field_flag::settable, [] { return kTransformOrigin; }),
            field<&ScaleElem::reflow>("reflow", "Whether the scaling impacts the layout.",
                                      field_flag::settable, [] { return false; }),
            field<&ScaleElem::body>("body", "The content to scale.",
                                    field_flag::positional | field_flag::required)};
    }
    // With no member to hold `factor`, the shorthand has to be resolved into `x` and `y` here, and
    // likewise in `set`.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

struct SkewElem {
    static constexpr ElementInfo info{"skew", "Skew", "Skews content.", "SkewElem"};
    // Unlike the angle of rotate, neither skew angle is positional, so each is given by name, as
    // in `ax: 10deg`.
    Settable<Angle> ax;
    Settable<Angle> ay;
    Settable<Alignment> origin;
    Settable<bool> reflow;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&SkewElem::ax>("ax", "The horizontal skewing angle.", field_flag::settable,
                                 [] { return Angle(); }),
            field<&SkewElem::ay>("ay", "The vertical skewing angle.", field_flag::settable,
                                 [] { return Angle(); }),
            field<&SkewElem::origin>("origin", "The origin of the skew transformation.",
                                     field_flag::settable, [] { return kTransformOrigin; }),
            field<&SkewElem::reflow>("reflow",
                                     "Whether the skew transformation impacts the layout.",
                                     field_flag::settable, [] { return false; }),
            field<&SkewElem::body>("body", "The content to skew.",
                                   field_flag::positional | field_flag::required)};
    }
    static const ElementRecord& record();
};

}  // namespace quorel
