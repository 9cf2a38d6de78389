/*
 * Lays out a piece of content once and hands back the width and height of the resulting frame as a
 * dictionary. The entry function takes its arguments, turns width and height into a region with
 * the styles of the calling context, then runs the engine's layout routine under a copied pass
 * context. That copy gets its own step on the route and its own sink, so the nesting depth can be
 * checked before layout and the delayed errors inspected after it. A constant record ties the
 * function to its parameter table and is what the rest of the program sees.
 */
#include "quorel/layout/measure.hpp"

#include <algorithm>
#include <cmath>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/target.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {

namespace {

// Infinite for auto; else the length at the font size in force, 0 for NaN.
AbsoluteLength available(const Smart<Length>& extent, const StyleChain& styles) {
    if (extent.is_auto()) return AbsoluteLength::inf();
    // The font size is passed as a callback, so the styles are searched only if the conversion
    // asks for it. At a font size of 10pt, 2pt + 1em comes out as 12pt.
    AbsoluteLength resolved = extent.custom->to_absolute([&] { return text_size_in(styles); }).abs;
    // NaN compares false with every number, so it must not reach the region as a size.
    if (std::isnan(resolved.to_pt())) return AbsoluteLength::zero();
    return resolved;
}

// The depth error is recognised by its message alone. The text is read from the list that
// measure_depth_exceeded builds, so a change of wording there needs no change here.
bool nested_too_deeply(const DiagnosticList& delayed) {
    const SharedString text = measure_depth_exceeded()[0];
    return std::any_of(delayed.begin(), delayed.end(), [&](const Diagnostic& error) {
        return error.message.view() == text.view();
    });
}

DiagResult<Value> measure_entry(PassContext& engine, const Context& context, Arguments& args) {
    // Copied first, because args is given away below while later errors still need the call's
    // span.
    const NodeSpan span = args.span;
    // A missing width or height means the same as auto, in line with the defaults in
    // measure_params.
    Smart<Length> width = QTRY(take_named<Castable<Smart<Length>>>(args, "width"))
                              .value_or(Smart<Length>::automatic());
    Smart<Length> height = QTRY(take_named<Castable<Smart<Length>>>(args, "height"))
                               .value_or(Smart<Length>::automatic());
    Content content = QTRY(expect_positional<Castable<Content>>(args, "content"));
    // Has to follow the last take, since whatever is still in args at this point counts as left
    // over.
    QTRY(finish_arguments(std::move(args)));

    HintedMessageResult<StyleChain> styles = context_styles(context);
    if (!styles) return hinted_error_at_span(span, std::move(styles).error());
    LayoutRegion region;
    region.size = Dimensions{available(width, *styles), available(height, *styles)};
    // With expansion off, a given width or height limits the layout without stretching the frame
    // to fill it.
    region.expand = Axes<bool>{false, false};
    HintedMessageResult<Location> location = context_location(context);
    if (!location) return hinted_error_at_span(span, std::move(location).error());

    if (!engine.routines || !engine.routines->layout_frame)
        return error_at_span(span, SharedString("cannot measure: layout is not available"));
    // Content measured inside content being measured is laid out under other
    // locations each time, so no layout is shared between the levels: their
    // depth is bounded on the route.
    PassContext inner = engine;
    // This step lives on the stack of the call and inner points to it, so inner must not be kept
    // after the return.
    NestingRoute measurement(engine.route, std::nullopt, 0, 1);
    if (engine.route) {
        // Checked before the layout routine runs, so a call past the bound lays out nothing.
        if (auto depth = measurement.check_measure_depth(); !depth)
            return hinted_error_at_span(span, std::move(depth).error());
        inner.route = &measurement;
    }
    // A show rule's error inside the content is delayed and the content laid
    // out without it. The depth error must end every measurement around it,
    // though: each would go on to lay out its content again where it is
    // placed, and the work past the bound would double as before.
    DiagnosticSink measured;
    // Without a sink in the caller, inner keeps the null pointer it was copied with, and the
    // inspection below is skipped as well.
    if (engine.sink) inner.sink = &measured;
    // Measured as for paged output, with identities drawn from the call's place.
    const Styles paged = target_styles(Target::Paged);
    const StyleChain chain = styles->chain(paged);
    DiagResult<Frame> laid_out =
        engine.routines->layout_frame(inner, content, Locator{*location, nullptr}, chain, region);
    if (engine.sink) {
        if (nested_too_deeply(measured.delayed())) {
            // Only warnings and values go up to the caller's sink. The delayed errors become the
            // failure of this call, and passing them on here too would report them twice.
            engine.sink->extend({}, measured.warnings(), measured.values());
            return std::unexpected(measured.delayed());
        }
        // Merged before the layout result is unwrapped, so that what was collected is kept even
        // when layout failed.
        engine.sink->extend(std::move(measured));
    }
    Frame frame = QTRY(std::move(laid_out));

    Dictionary dict = dictionary_new();
    dictionary_insert(dict, SharedString("width"), Value(Length::from_abs(frame.width())));
    dictionary_insert(dict, SharedString("height"), Value(Length::from_abs(frame.height())));
    return Value(std::move(dict));
}

// Built on the first call and kept for the rest of the run, so the returned reference stays valid.
// The names have to match those that measure_entry takes.
const std::vector<ParameterInfo>& measure_params() {
    static const std::vector<ParameterInfo> params{
        ParameterInfo{.name = "width",
                      .docs =
                          "The width available to layout the content.\n\n"
                          "Setting this to `{auto}` indicates infinite available width.\n\n"
                          "Note that using the `width` and `height` parameters of this function\n"
                          "is different from measuring a sized `block` containing the content:\n"
                          "the former gives the dimensions of the inner content, the latter\n"
                          "those of the block.",
                      .input = accepted_types({NativeTypeId::length, NativeTypeId::auto_}),
                      .default_value = [] { return Value(AutoValue{}); },
                      .named = true},
        ParameterInfo{.name = "height",
                      .docs = "The height available to layout the content.\n\n"
                              "Setting this to `{auto}` indicates infinite available height.",
                      .input = accepted_types({NativeTypeId::length, NativeTypeId::auto_}),
                      .default_value = [] { return Value(AutoValue{}); },
                      .named = true},
        ParameterInfo{.name = "content",
                      .docs = "The content whose size to measure.",
                      .input = AcceptedInput::of_type(NativeTypeId::content),
                      .positional = true,
                      .required = true}};
    return params;
}

// Parameters and return type are given as functions, which lets the record be a compile-time
// constant although the parameter vector is built at run time.
constexpr NativeFuncRecord measure_func{
    .name = "measure",
    .title = "Measure",
    .docs =
        "Measures the layouted size of content.\n\n"
        "The same content can have a different size depending on the styles that\n"
        "are active when it is layouted. For this reason, you can only measure\n"
        "when context is available.",
    .call = &measure_entry,
    .params = &measure_params,
    .returns = &returns_type<NativeTypeId::dictionary>,
    .contextual = true,
};

}  // namespace

const NativeFuncRecord& measure_record() {
    return measure_func;
}

}  // namespace quorel
