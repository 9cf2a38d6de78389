// The `stroke` constructor.
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

namespace {

// Adapts a plain cast function to the type-with-static-members shape that take_named is given.
// can_cast says yes to every value, so a refusal has to come from Cast itself, together with its
// hinted message.
template <class T, HintedMessageResult<T> (*Cast)(Value)>
struct PartCast {
    using Output = T;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) { return Cast(std::move(value)); }
};

using PaintPart = PartCast<Smart<Paint>, &cast_smart_paint>;
using CapPart = PartCast<Smart<StrokeCap>, &cast_line_cap>;
using JoinPart = PartCast<Smart<StrokeJoin>, &cast_line_join>;
using DashPart = PartCast<Smart<std::optional<DashPattern<Length>>>, &cast_dash_pattern>;
using MiterPart = PartCast<Smart<Scalar>, &cast_miter_limit>;

// Keeps "not given" apart from "given as auto": a missing argument leaves the part untouched,
// while an explicit auto arrives as a filled optional and is written over it.
template <class T>
void read_part(Smart<T>& part, std::optional<Smart<T>> read) {
    if (read) part = std::move(*read);
}

DiagResult<Value> construct_entry(PassContext&, const Context&, Arguments& args) {
    // A value to convert, or the parts by name; never both (what is left
    // over is refused by the call).
    if (auto converted = QTRY(take_positional<Castable<Stroke>>(args)))
        return stroke_into_value(std::move(*converted));
    // Reached only when no positional value was taken. Parts that are not named keep what a fresh
    // Stroke holds, and since each QTRY leaves at its own failure, the first bad part in this
    // order is the one reported.
    Stroke stroke;
    read_part(stroke.paint, QTRY(take_named<PaintPart>(args, "paint")));
    read_part(stroke.thickness, QTRY(take_named<Castable<Smart<Length>>>(args, "thickness")));
    read_part(stroke.cap, QTRY(take_named<CapPart>(args, "cap")));
    read_part(stroke.join, QTRY(take_named<JoinPart>(args, "join")));
    // The dash has two layers: auto is the outer Smart, none is a custom value holding an empty
    // optional. Flattening them would make "no dash" and "not decided" the same.
    read_part(stroke.dash, QTRY(take_named<DashPart>(args, "dash")));
    read_part(stroke.miter_limit, QTRY(take_named<MiterPart>(args, "miter-limit")));
    return stroke_into_value(std::move(stroke));
}

ParameterInfo part(std::string_view name, std::string_view docs, AcceptedInput input) {
    ParameterInfo info;
    info.name = name;
    info.docs = docs;
    // Adds auto to the accepted input, so the rows below list only what a part takes besides it.
    info.input =
        union_of_accepted_inputs(std::move(input), AcceptedInput::of_type(NativeTypeId::auto_));
    info.positional = true;
    info.required = true;
    return info;
}

// The rows are built on the first call and live until the program ends, so the reference stays
// valid. Their names are matched by hand to the strings read in construct_entry; a new part has to
// be added in both places.
const std::vector<ParameterInfo>& construct_params() {
    static const std::vector<ParameterInfo> params = [] {
        std::vector<ParameterInfo> out;
        out.push_back(part("paint", "The color or gradient to use for the stroke.", paint_input()));
        out.push_back(part("thickness", "The stroke's thickness.",
                           AcceptedInput::of_type(NativeTypeId::length)));
        out.push_back(
            part("cap", "How the ends of the stroke are rendered.", Castable<StrokeCap>::input()));
        out.push_back(part("join", "How sharp turns are rendered.", Castable<StrokeJoin>::input()));
        out.push_back(part("dash", "The dash pattern to use.",
                           union_of_accepted_inputs(dash_pattern_input(),
                                                    AcceptedInput::of_type(NativeTypeId::none))));
        out.push_back(part("miter-limit",
                           "Number at which protruding sharp bends are rendered with a bevel\n"
                           "instead or a miter join.",
                           AcceptedInput::of_type(NativeTypeId::float_)));
        return out;
    }();
    return params;
}

// Holds the address of construct_params rather than the rows, which lets the record be a
// compile-time constant although the rows need a vector.
constexpr NativeFuncRecord construct_record{
    .name = "stroke",
    .title = "Construct",
    .docs =
        "Converts a value to a stroke or constructs a stroke with the given\n"
        "parameters.\n"
        "\n"
        "Note that in most cases you do not need to convert values to strokes in\n"
        "order to use them, as they will be converted automatically.",
    .call = &construct_entry,
    .params = &construct_params,
    .returns = &returns_type<NativeTypeId::stroke>,
};

}  // namespace

const NativeFuncRecord& stroke_constructor_record() {
    return construct_record;
}

}  // namespace quorel
