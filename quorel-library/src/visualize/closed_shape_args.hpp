/*
 * Reads the arguments of a closed shape once and applies them in one of two ways. read_closed_args
 * fills a ClosedArgs with what was given, and then construct_closed writes it into a new element
 * while set_closed pushes it as styles. Templates over the element type settle at compile time
 * which size shorthand, stroke type and corner radius apply. A new field therefore has to be added
 * to the struct, the reader and both appliers.
 */
#pragma once
// What the rectangle, square, ellipse and circle share: the arguments their
// constructors and set rules read, and how they read and apply them.
#include <compare>
#include <string_view>
#include <type_traits>
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/str_params.hpp"
#include "quorel/visualize/shape_elements.hpp"
#include "quorel/visualize/shape_field_types.hpp"
#include "quorel/visualize/shape_stroke.hpp"
#include "visualize/shape_args.hpp"

namespace quorel::closed_shapes {

using shape_args::push_if;
using shape_args::set_if;

// Reader casts whose conversion is a plain function.
template <class T, HintedMessageResult<T> (*Cast)(Value)>
struct ArgCast {
    using Output = T;
    // Accepts whatever comes, so that a wrong type is turned down by Cast and its error message.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) { return Cast(std::move(value)); }
};
using HeightArg = ArgCast<SizeSpec, &cast_shape_height>;
using RectStrokeArg = ArgCast<RectStroke, &cast_auto_sides_of_strokes>;
using CornersArg = ArgCast<CornersRel, &cast_corners_of_relative>;
using SidesArg = ArgCast<SidesRel, &cast_sides_of_relative>;
struct BodyArg {
    using Output = std::optional<Content>;
    // Has a real test, unlike ArgCast, because the body is looked for among the positional
    // arguments and not fetched by name.
    static bool can_cast(const Value& value) { return is_shape_body(value); }
    static HintedMessageResult<Output> cast_from_value(Value value) {
        return cast_shape_body(std::move(value));
    }
};

// Taken from the element's own optional field, so the reader follows if that field's type changes.
template <class E>
using StrokeType = typename decltype(E::stroke)::value_type;
template <class E>
using StrokeArg = std::conditional_t<std::is_same_v<StrokeType<E>, RectStroke>, RectStrokeArg,
                                     Castable<StrokeOption>>;

// Tests for a field of the element, not for an argument name. The circle's "radius" argument is a
// size and goes through size_param instead.
template <class E>
constexpr bool has_radius = requires(E e) {
    e.radius;
};

// The constructor parameter that gives both width and height, and by what
// factor its length is taken.
template <class E>
constexpr std::string_view size_param() {
    // An empty result means the shape has no such shorthand, and read_closed_args then skips the
    // lookup.
    if constexpr (std::is_same_v<E, SquareElem>) return "size";
    if constexpr (std::is_same_v<E, CircleElem>) return "radius";
    return {};
}
// A circle's radius of 3pt becomes a width and height of 6pt; a square's size is taken as it is.
template <class E>
constexpr double size_factor = std::is_same_v<E, CircleElem> ? 2.0 : 1.0;

// The outer optional tells whether the argument was given, the inner type what was given. A fill
// of none is thus an engaged optional holding an empty one, which differs from no fill argument.
template <class E>
struct ClosedArgs {
    std::optional<Smart<Relative>> width;
    std::optional<SizeSpec> height;
    std::optional<std::optional<Paint>> fill;
    std::optional<StrokeType<E>> stroke;
    std::optional<CornersRel> radius;
    std::optional<SidesRel> inset;
    std::optional<SidesRel> outset;
    std::optional<std::optional<Content>> body;
};

// In field order, the first failing read ending it. A given size (or
// radius) leaves `width` and `height` unread, so that they fail as
// unexpected arguments.
template <class E>
DiagResult<ClosedArgs<E>> read_closed_args(Arguments& args) {
    ClosedArgs<E> out;
    std::optional<Smart<Length>> size;
    if constexpr (!size_param<E>().empty())
        size = QTRY(take_named<Castable<Smart<Length>>>(args, size_param<E>()));
    if (size) {
        // Auto was still given explicitly, so both fields are engaged and can override earlier
        // styles.
        if (size->is_auto()) {
            out.width = Smart<Relative>::automatic();
            out.height = SizeSpec::automatic();
        } else {
            // Absolute and em parts each scale.
            Relative side = Relative::from_length(*size->custom * size_factor<E>);
            out.width = Smart<Relative>::of(side);
            out.height = SizeSpec::rel(side);
        }
    } else {
        out.width = QTRY(take_named<Castable<Smart<Relative>>>(args, "width"));
        out.height = QTRY(take_named<HeightArg>(args, "height"));
    }
    out.fill = QTRY(take_named<Castable<std::optional<Paint>>>(args, "fill"));
    out.stroke = QTRY(take_named<StrokeArg<E>>(args, "stroke"));
    if constexpr (has_radius<E>) out.radius = QTRY(take_named<CornersArg>(args, "radius"));
    out.inset = QTRY(take_named<SidesArg>(args, "inset"));
    out.outset = QTRY(take_named<SidesArg>(args, "outset"));
    // Comes after the named reads, so an error in one of those is reported before one in the body.
    out.body = QTRY(find_positional<BodyArg>(args));
    return out;
}

// Fields whose argument is absent are left as E's default construction made them.
template <class E>
DiagResult<Content> construct_closed(Arguments& args) {
    ClosedArgs<E> read = QTRY(read_closed_args<E>(args));
    E e;
    set_if(e.width, std::move(read.width));
    set_if(e.height, std::move(read.height));
    set_if(e.fill, std::move(read.fill));
    set_if(e.stroke, std::move(read.stroke));
    if constexpr (has_radius<E>) set_if(e.radius, std::move(read.radius));
    set_if(e.inset, std::move(read.inset));
    set_if(e.outset, std::move(read.outset));
    set_if(e.body, std::move(read.body));
    return make_content(std::move(e));
}

// Reads exactly what the constructor reads, so a square's size works in a set rule too and ends up
// as width and height styles. The field ids are template arguments, so they are looked up by name
// at compile time.
template <class E>
DiagResult<Styles> set_closed(Arguments& args) {
    ClosedArgs<E> read = QTRY(read_closed_args<E>(args));
    Styles styles;
    push_if<E, element_field_id<E>("width")>(styles, std::move(read.width));
    push_if<E, element_field_id<E>("height")>(styles, std::move(read.height));
    push_if<E, element_field_id<E>("fill")>(styles, std::move(read.fill));
    push_if<E, element_field_id<E>("stroke")>(styles, std::move(read.stroke));
    if constexpr (has_radius<E>)
        push_if<E, element_field_id<E>("radius")>(styles, std::move(read.radius));
    push_if<E, element_field_id<E>("inset")>(styles, std::move(read.inset));
    push_if<E, element_field_id<E>("outset")>(styles, std::move(read.outset));
    push_if<E, element_field_id<E>("body")>(styles, std::move(read.body));
    return styles;
}

}  // namespace quorel::closed_shapes
