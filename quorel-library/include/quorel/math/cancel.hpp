/*
 * Describes a line or cross struck through part of an equation as one element: the struck body,
 * five settable properties and their defaults. The members hold just what was given to the element
 * itself, and fields() ties them to their document names and defaults. The readers at the end
 * bring the member, the style chain and the default together, so layout code should ask them
 * instead of looking at a member directly. Angles take a further step, since what the reader
 * returns may still be auto or a function.
 */
#pragma once
// `cancel`: a diagonal line, or a cross, struck through part of an equation.
#include <tuple>
#include <variant>

#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/layout/angle.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

// How far the line is turned: a fixed angle, or a function of the default
// angle that returns one.
using CancelLineAngle = std::variant<Angle, Function>;

// auto, an angle, or a function (a symbol or type that names one counts).
HintedMessageResult<Smart<CancelLineAngle>> cast_cancel_angle(const Value& value);

// A property lives in two places, the member and its entry in fields(). Adding a settable one
// means extending both, and giving it a reader below so that set rules are taken into account.
struct CancelElem {
    static constexpr ElementInfo info{
        "cancel", "Cancel",
        "Displays a diagonal line over a part of an equation.\n\nThis is commonly used to show "
        "the elimination of a term.\n\n```example\n>>> #set page(width: 140pt)\n"
        "Here, we can simplify:\n$ (a dot b dot cancel(x)) /\n    cancel(x) $\n```",
        "CancelElem"};
    Content body;
    Settable<Relative> length;
    Settable<bool> inverted;
    Settable<bool> cross;
    // Unset and auto are different states. Unset leaves the choice to the styles and then the
    // default, while auto is itself a value that asks for the rising diagonal.
    Settable<Smart<CancelLineAngle>> angle;
    Settable<Stroke> stroke;
    static constexpr auto fields() {
        return std::tuple{
            field<&CancelElem::body>("body", "The content over which the line should be placed.",
                                     field_flag::positional | field_flag::required),
            field<&CancelElem::length>(
                "length",
                "The length of the line, relative to the length of the diagonal spanning the "
                "whole element being \"cancelled\". A value of `{100%}` would then have the line "
                "span precisely the element's diagonal.",
                field_flag::settable,
                [] {
                    // The ratio is taken of the diagonal and the length is added on top, so a body
                    // with a 40pt diagonal gets a 43pt line that sticks out slightly past the
                    // corners.
                    return Relative{Ratio::one(), Length::pt(3.0)};
                }),
            field<&CancelElem::inverted>(
                "inverted",
                "Whether the cancel line should be inverted (flipped along the y-axis). For the "
                "default angle setting, inverted means the cancel line points to the top left "
                "instead of top right.",
                field_flag::settable, [] { return false; }),
            field<&CancelElem::cross>(
                "cross",
                "Whether two opposing cancel lines should be drawn, forming a cross over the "
                "element. Overrides `inverted`.",
                field_flag::settable, [] { return false; }),
            field<&CancelElem::angle>(
                "angle",
                "How much to rotate the cancel line.\n\n- If given an angle, the line is "
                "rotated by that angle clockwise with respect to the y-axis.\n- If `{auto}`, "
                "the line assumes the default angle; that is, along the rising diagonal of the "
                "content box.\n- If given a function `angle => angle`, the line is rotated, "
                "with respect to the y-axis, by the angle returned by that function. The "
                "function receives the default angle as its input.",
                field_flag::settable, [] { return Smart<CancelLineAngle>::automatic(); }),
            field<&CancelElem::stroke>("stroke", "How to stroke the cancel line.",
                                       field_flag::settable, [] {
                                           Stroke stroke;
                                           // Just the thickness is fixed here. This stroke is the
                                           // bottom layer of the fold, so a set rule that gives a
                                           // paint and nothing else still ends up with 0.5pt.
                                           stroke.thickness = Smart<Length>::of(Length::pt(0.5));
                                           return stroke;
                                       })};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The typed readers of the settable fields under `styles`. The stroke folds:
// the default, then every set rule, inner over outer, then the element's own.
Relative cancel_length(const CancelElem& cancel, const StyleChain& styles);
bool cancel_inverted(const CancelElem& cancel, const StyleChain& styles);
bool cancel_cross(const CancelElem& cancel, const StyleChain& styles);
// The result is not yet a usable angle: for auto the caller works out the diagonal's angle from
// the body's size, and for a function it must call it with that angle.
Smart<CancelLineAngle> cancel_angle(const CancelElem& cancel, const StyleChain& styles);
Stroke cancel_stroke(const CancelElem& cancel, const StyleChain& styles);

}  // namespace quorel
