/*
 * Exposes colours as native functions and as a scope of names. An entry function takes its
 * arguments in a fixed order, checks them through the cast functions further down, calls the plain
 * colour code, and wraps the result in a Value or turns a ColorError into a diagnostic. Records
 * tie each entry to its name, documentation and parameter list, which must be kept in step with
 * the entry by hand. A colour space is represented by the constructor function for such colours
 * and recognised by the address of its record. build_color_scope gathers maps, named colours,
 * constructors and methods.
 */
#include "quorel/visualize/color_scope.hpp"

#include <array>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/visualize/color_casts.hpp"
#include "quorel/visualize/color_maps.hpp"
#include "quorel/visualize/color_named.hpp"

namespace quorel {

namespace {

// HintedMessage is filled as one flat list: the message first, then the hints in their order.
HintedMessage from_color_error(const ColorError& error) {
    HintedMessage message;
    message.push_back(SharedString(error.message));
    for (const auto& hint : error.hints) message.push_back(SharedString(hint));
    return message;
}

template <class T>
DiagResult<T> at_call(std::expected<T, ColorError> result, NodeSpan span) {
    // A ColorError carries no position, so the span handed in by the caller decides where the
    // diagnostic points.
    if (!result) return hinted_error_at_span(span, from_color_error(result.error()));
    return std::move(*result);
}

HintedMessage cast_error(std::initializer_list<NativeTypeId> ids, const Value& found) {
    return describe_cast_error(accepted_types(ids), found);
}

// Adapts a plain cast function to the interface the argument readers use: an Output type, can_cast
// and cast_from_value. F is a template argument, so each alias below is a type of its own with its
// function fixed at compile time.
template <HintedMessageResult<double> (*F)(Value)>
struct ComponentCast {
    using Output = double;
    // Accepting every value here leaves the verdict to cast_from_value, so a value of the wrong
    // type gets that cast's own message.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<double> cast_from_value(Value value) { return F(std::move(value)); }
};
using ColorComponentCast = ComponentCast<&cast_color_component>;
using RatioComponentCast = ComponentCast<&cast_ratio_component>;
using ChromaComponentCast = ComponentCast<&cast_chroma_component>;

// Same shape as ComponentCast, written out because the result is a ColorSpace and not a double.
struct ColorSpaceCast {
    using Output = ColorSpace;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<ColorSpace> cast_from_value(Value value) {
        return cast_color_space(std::move(value));
    }
};

struct WeightedColorCast {
    using Output = WeightedColor;
    // A wrong value has to reach cast_weighted_color, which tells apart a bad type, an array of
    // the wrong length and a bad item.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<WeightedColor> cast_from_value(Value value) {
        return cast_weighted_color(std::move(value));
    }
};

// A component that must be there: "missing argument: {name}" at the list.
template <class C>
DiagResult<double> required(Arguments& args, std::string_view name) {
    auto taken = QTRY(take_positional<C>(args));
    // A value that C rejects has already failed in the line above; this case is an argument that
    // was not given at all.
    if (!taken) return std::unexpected(single_diagnostic_list(missing_argument_error(args, name)));
    return *taken;
}

template <class C>
DiagResult<double> optional_alpha(Arguments& args) {
    // An absent alpha means opaque. One that is given still goes through C, so an invalid alpha is
    // an error and is not replaced by 1.
    auto taken = QTRY(take_positional<C>(args));
    return taken.value_or(1.0);
}

DiagResult<float> hue(Arguments& args) {
    // Only an Angle is accepted. The result is in degrees, the unit the hue arithmetic on Color
    // works in: pi / 2 radians gives 90.
    Angle angle = QTRY(expect_positional<ExactKind<Angle>>(args, missing_component::kHue));
    return static_cast<float>(hue_degrees_from_radians(angle.to_rad()));
}

// A given colour is converted and nothing else is read.
DiagResult<std::optional<Value>> given_color(Arguments& args, ColorSpace space) {
    auto color = QTRY(find_positional<ExactKind<Color>>(args));
    // The empty optional tells the constructor to go on and read components.
    if (!color) return std::optional<Value>();
    return std::optional<Value>(Value(color_to_space(*color, space)));
}

// The casts give double while Color takes float, so the constructors narrow each component through
// this.
float f(double x) {
    return static_cast<float>(x);
}

// --- Constructors ----------------------------------------------------------

DiagResult<Value> rgb_entry(PassContext&, const Context&, Arguments& args) {
    // The hex string is looked for first, then a colour, then the components. An error in the text
    // points at the string itself and not at the whole call.
    if (auto text = QTRY(find_positional<Spanned<Castable<SharedString>>>(args))) {
        auto parsed = color_from_hex(text->value.view());
        if (!parsed) return hinted_error_at_span(text->span, from_color_error(parsed.error()));
        return Value(*parsed);
    }
    if (auto given = QTRY(given_color(args, ColorSpace::Srgb))) return *given;
    // Integers and ratios may be mixed: 255, 50% and 0 give 1.0, 0.5 and 0.0. The reads must stay
    // in this order, as each takes a positional argument.
    double r = QTRY(required<ColorComponentCast>(args, missing_component::kRed));
    double g = QTRY(required<ColorComponentCast>(args, missing_component::kGreen));
    double b = QTRY(required<ColorComponentCast>(args, missing_component::kBlue));
    double a = QTRY(optional_alpha<ColorComponentCast>(args));
    return Value(Color::rgb(f(r), f(g), f(b), f(a)));
}

DiagResult<Value> luma_entry(PassContext&, const Context&, Arguments& args) {
    if (auto given = QTRY(given_color(args, ColorSpace::D65Gray))) return *given;
    // The grey value may be an integer or a ratio, but the alpha after it must be a ratio, as
    // luma_params states.
    double l = QTRY(required<ColorComponentCast>(args, missing_component::kGray));
    double a = QTRY(optional_alpha<RatioComponentCast>(args));
    return Value(Color::luma(f(l), f(a)));
}

DiagResult<Value> cmyk_entry(PassContext&, const Context&, Arguments& args) {
    if (auto given = QTRY(given_color(args, ColorSpace::Cmyk))) return *given;
    // Four ratios and no alpha. Each is reported under its own name if missing, and reading stops
    // at the first failure.
    double c = QTRY(required<RatioComponentCast>(args, missing_component::kCyan));
    double m = QTRY(required<RatioComponentCast>(args, missing_component::kMagenta));
    double y = QTRY(required<RatioComponentCast>(args, missing_component::kYellow));
    double k = QTRY(required<RatioComponentCast>(args, missing_component::kKey));
    return Value(Color::cmyk(f(c), f(m), f(y), f(k)));
}

DiagResult<Value> oklab_entry(PassContext&, const Context&, Arguments& args) {
    if (auto given = QTRY(given_color(args, ColorSpace::Oklab))) return *given;
    // Lightness must lie between 0% and 100%. The next two components have no range check and may
    // be negative: a plain number is kept, and -50% becomes -0.2.
    double l = QTRY(required<RatioComponentCast>(args, missing_component::kLightness));
    double a = QTRY(required<ChromaComponentCast>(args, missing_component::kA));
    double b = QTRY(required<ChromaComponentCast>(args, missing_component::kB));
    double alpha = QTRY(optional_alpha<RatioComponentCast>(args));
    return Value(Color::oklab(f(l), f(a), f(b), f(alpha)));
}

DiagResult<Value> oklch_entry(PassContext&, const Context&, Arguments& args) {
    if (auto given = QTRY(given_color(args, ColorSpace::Oklch))) return *given;
    double l = QTRY(required<RatioComponentCast>(args, missing_component::kLightness));
    double c = QTRY(required<ChromaComponentCast>(args, missing_component::kChroma));
    // This is already a float in degrees and so needs no f. A bare number is refused; the argument
    // has to be an angle.
    float h = QTRY(hue(args));
    double alpha = QTRY(optional_alpha<RatioComponentCast>(args));
    return Value(Color::oklch(f(l), f(c), h, f(alpha)));
}

DiagResult<Value> linear_rgb_entry(PassContext&, const Context&, Arguments& args) {
    if (auto given = QTRY(given_color(args, ColorSpace::LinearRgb))) return *given;
    // Takes the same component forms as rgb but no hex string, and stores the numbers as linear
    // components without converting them: 50% stays 0.5.
    double r = QTRY(required<ColorComponentCast>(args, missing_component::kRed));
    double g = QTRY(required<ColorComponentCast>(args, missing_component::kGreen));
    double b = QTRY(required<ColorComponentCast>(args, missing_component::kBlue));
    double a = QTRY(optional_alpha<ColorComponentCast>(args));
    return Value(Color::linear_rgb(f(r), f(g), f(b), f(a)));
}

// Shared by HSL and HSV, which differ in their third component. Space must be one of those two,
// since any other argument would end in an HSV colour.
template <ColorSpace Space>
DiagResult<Value> hue_space_entry(PassContext&, const Context&, Arguments& args) {
    if (auto given = QTRY(given_color(args, Space))) return *given;
    float h = QTRY(hue(args));
    double s = QTRY(required<ColorComponentCast>(args, missing_component::kSaturation));
    // The name chosen here goes into the error for a missing argument, so it speaks of lightness
    // for HSL and of value for HSV.
    double third = QTRY(required<ColorComponentCast>(args, Space == ColorSpace::Hsl
                                                               ? missing_component::kLightness
                                                               : missing_component::kValue));
    double a = QTRY(optional_alpha<ColorComponentCast>(args));
    if constexpr (Space == ColorSpace::Hsl) return Value(Color::hsl(h, f(s), f(third), f(a)));
    return Value(Color::hsv(h, f(s), f(third), f(a)));
}

// --- Methods ---------------------------------------------------------------

DiagResult<Color> self_color(Arguments& args) {
    // The colour a method works on is its first positional argument, so this read must come before
    // any other positional one.
    return expect_positional<ExactKind<Color>>(args, "self");
}

DiagResult<Value> space_entry(PassContext&, const Context&, Arguments& args) {
    Color self = QTRY(self_color(args));
    // args is handed over by move here, so each read has to come before this line.
    QTRY(finish_arguments(std::move(args)));
    // The result is the constructor function itself, so it can be passed on as a space argument: a
    // luma colour gives the luma function.
    return color_space_value(color_space_of(self));
}

DiagResult<Value> components_entry(PassContext&, const Context&, Arguments& args) {
    Color self = QTRY(self_color(args));
    // The fallback repeats the default in components_params; change both together.
    bool alpha = QTRY(take_named<ExactKind<bool>>(args, "alpha")).value_or(true);
    QTRY(finish_arguments(std::move(args)));
    SharedVector<Value> items;
    // The kind of each component picks its value type: Oklab gives a ratio, two floats and a
    // ratio, while HSL starts with an angle. CMYK gives four ratios whatever alpha says.
    for (const ColorComponent& c : color_components(self, alpha)) {
        switch (c.kind) {
            case ColorComponent::Kind::Ratio:
                items.push_back(Value(Ratio::from(c.value)));
                break;
            case ColorComponent::Kind::Float:
                items.push_back(Value(c.value));
                break;
            case ColorComponent::Kind::Angle:
                items.push_back(Value(Angle::rad(c.value)));
                break;
        }
    }
    return Value(Array::from_items(std::move(items)));
}

DiagResult<Value> to_hex_entry(PassContext&, const Context&, Arguments& args) {
    Color self = QTRY(self_color(args));
    QTRY(finish_arguments(std::move(args)));
    return Value(SharedString(color_to_hex(self)));
}

// A method of one ratio argument: lighten, darken, saturate, …
template <std::expected<Color, ColorError> (*F)(const Color&, float)>
DiagResult<Value> ratio_method(Arguments& args, std::string_view name) {
    // Copied before finish_arguments moves args away, because a failure in F is reported
    // afterwards.
    const NodeSpan span = args.span;
    Color self = QTRY(self_color(args));
    Ratio ratio = QTRY(expect_positional<ExactKind<Ratio>>(args, name));
    QTRY(finish_arguments(std::move(args)));
    // The ratio is not range-checked: 150% reaches F as 1.5, and the colour functions clamp the
    // components they change.
    return Value(QTRY(at_call(F(self, static_cast<float>(ratio.get())), span)));
}

// Gives lighten and darken, which cannot fail, the signature that ratio_method requires, so one
// template serves all six ratio methods.
template <Color (*F)(const Color&, float)>
std::expected<Color, ColorError> infallible(const Color& color, float x) {
    return F(color, x);
}

DiagResult<Value> lighten_entry(PassContext&, const Context&, Arguments& args) {
    // This name repeats kFactor from the parameter list; the two must agree, as must "scale" and
    // kScale further down.
    return ratio_method<&infallible<&color_lighten>>(args, "factor");
}
DiagResult<Value> darken_entry(PassContext&, const Context&, Arguments& args) {
    return ratio_method<&infallible<&color_darken>>(args, "factor");
}
DiagResult<Value> saturate_entry(PassContext&, const Context&, Arguments& args) {
    return ratio_method<&color_saturate>(args, "factor");
}
DiagResult<Value> desaturate_entry(PassContext&, const Context&, Arguments& args) {
    return ratio_method<&color_desaturate>(args, "factor");
}
DiagResult<Value> opacify_entry(PassContext&, const Context&, Arguments& args) {
    // CMYK colours fail here and in transparentize, and the error points at the call.
    return ratio_method<&color_opacify>(args, "scale");
}
DiagResult<Value> transparentize_entry(PassContext&, const Context&, Arguments& args) {
    return ratio_method<&color_transparentize>(args, "scale");
}

DiagResult<Value> negate_entry(PassContext&, const Context&, Arguments& args) {
    Color self = QTRY(self_color(args));
    // The fallback must stay equal to the default in negate_params. The space affects only the
    // calculation; the result comes back in the space of self.
    auto space = QTRY(take_named<ColorSpaceCast>(args, "space")).value_or(ColorSpace::Oklab);
    QTRY(finish_arguments(std::move(args)));
    return Value(color_negate(self, space));
}

DiagResult<Value> rotate_entry(PassContext&, const Context&, Arguments& args) {
    const NodeSpan span = args.span;
    Color self = QTRY(self_color(args));
    Angle angle = QTRY(expect_positional<ExactKind<Angle>>(args, "angle"));
    auto space = QTRY(take_named<ColorSpaceCast>(args, "space")).value_or(ColorSpace::Oklch);
    QTRY(finish_arguments(std::move(args)));
    // A space without a hue makes color_rotate fail, which is the reason for keeping span.
    return Value(QTRY(at_call(color_rotate(self, angle.to_rad(), space), span)));
}

DiagResult<Value> mix_entry(PassContext&, const Context&, Arguments& args) {
    const NodeSpan span = args.span;
    // There is no self: every positional argument is a colour or a pair of colour and weight. An
    // empty list gets past this line and is refused by color_mix, as its weights add up to 0.
    auto colors = QTRY(take_all_positional<WeightedColorCast>(args));
    auto space = QTRY(take_named<ColorSpaceCast>(args, "space")).value_or(ColorSpace::Oklab);
    QTRY(finish_arguments(std::move(args)));
    return Value(QTRY(at_call(color_mix(colors, space), span)));
}

// --- Parameter lists -------------------------------------------------------

ParameterInfo component(std::string_view name, std::string_view docs, AcceptedInput input) {
    // Covers parameters that are positional and have no default. Named, variadic and defaulted
    // ones are written out in full instead.
    return ParameterInfo{.name = name,
                         .docs = docs,
                         .input = std::move(input),
                         .positional = true,
                         .required = true};
}
// Mirrors what cast_color_component accepts. Description and cast are separate code, so a change
// to one needs the same change in the other.
AcceptedInput int_or_ratio() {
    return accepted_types({NativeTypeId::int_, NativeTypeId::ratio});
}
AcceptedInput ratio_only() {
    return AcceptedInput::of_type(NativeTypeId::ratio);
}
// An integer passes the matching cast too and is treated as a float, so it has no entry of its own
// here or in that cast's error.
AcceptedInput float_or_ratio() {
    return accepted_types({NativeTypeId::float_, NativeTypeId::ratio});
}
AcceptedInput angle_only() {
    return AcceptedInput::of_type(NativeTypeId::angle);
}
// Closes the list of each constructor as the alternative that given_color looks for.
ParameterInfo color_param() {
    return component("color", "Alternatively, the color to convert.",
                     AcceptedInput::of_type(NativeTypeId::color));
}

const std::vector<ParameterInfo>& rgb_params() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The record stores this function and not the list, which puts off the building until
    // someone asks. The other lists below work the same way.
    static const std::vector<ParameterInfo> params = {
        component("red", "The red component.", int_or_ratio()),
        component("green", "The green component.", int_or_ratio()),
        component("blue", "The blue component.", int_or_ratio()),
        component("alpha", "The alpha component.", int_or_ratio()),
        component("hex", "Alternatively: The color in hexadecimal notation.",
                  AcceptedInput::of_type(NativeTypeId::str)),
        color_param(),
    };
    return params;
}
const std::vector<ParameterInfo>& luma_params() {
    // The two casts in luma_entry differ, and so do the accepted types of the first two
    // parameters.
    static const std::vector<ParameterInfo> params = {
        component("lightness", "The lightness component.", int_or_ratio()),
        component("alpha", "The alpha component.", ratio_only()),
        color_param(),
    };
    return params;
}
const std::vector<ParameterInfo>& cmyk_params() {
    // No alpha entry, since cmyk_entry reads just the four inks.
    static const std::vector<ParameterInfo> params = {
        component("cyan", "The cyan component.", ratio_only()),
        component("magenta", "The magenta component.", ratio_only()),
        component("yellow", "The yellow component.", ratio_only()),
        component("key", "The key component.", ratio_only()),
        color_param(),
    };
    return params;
}
const std::vector<ParameterInfo>& oklab_params() {
    static const std::vector<ParameterInfo> params = {
        component("lightness", "The lightness component.", ratio_only()),
        component("a", "The a (\"green/red\") component.", float_or_ratio()),
        component("b", "The b (\"blue/yellow\") component.", float_or_ratio()),
        component("alpha", "The alpha component.", ratio_only()),
        color_param(),
    };
    return params;
}
const std::vector<ParameterInfo>& oklch_params() {
    // Chroma given as a ratio is relative to 0.4, so 100% and 0.4 mean the same; the hue takes
    // nothing but an angle.
    static const std::vector<ParameterInfo> params = {
        component("lightness", "The lightness component.", ratio_only()),
        component("chroma", "The chroma component.", float_or_ratio()),
        component("hue", "The hue component.", angle_only()),
        component("alpha", "The alpha component.", ratio_only()),
        color_param(),
    };
    return params;
}
const std::vector<ParameterInfo>& linear_rgb_params() {
    // The same as rgb_params without the hex entry, because linear_rgb_entry does not look for a
    // string.
    static const std::vector<ParameterInfo> params = {
        component("red", "The red component.", int_or_ratio()),
        component("green", "The green component.", int_or_ratio()),
        component("blue", "The blue component.", int_or_ratio()),
        component("alpha", "The alpha component.", int_or_ratio()),
        color_param(),
    };
    return params;
}
template <ColorSpace Space>
const std::vector<ParameterInfo>& hue_space_params() {
    // Each instantiation has its own static list, so HSL and HSV do not share one. Only the third
    // entry differs between them.
    static const std::vector<ParameterInfo> params = {
        component("hue", "The hue angle.", angle_only()),
        component("saturation", "The saturation component.", int_or_ratio()),
        Space == ColorSpace::Hsl
            ? component("lightness", "The lightness component.", int_or_ratio())
            : component("value", "The value component.", int_or_ratio()),
        component("alpha", "The alpha component.", int_or_ratio()),
        color_param(),
    };
    return params;
}

const std::vector<ParameterInfo>& self_only() {
    // Shared by space and to-hex, which take nothing but the colour.
    static const std::vector<ParameterInfo> params = {
        component("self", "", AcceptedInput::of_type(NativeTypeId::color))};
    return params;
}
const std::vector<ParameterInfo>& components_params() {
    static const std::vector<ParameterInfo> params = {
        component("self", "", AcceptedInput::of_type(NativeTypeId::color)),
        ParameterInfo{.name = "alpha",
                      .docs = "Whether to include the alpha component.",
                      .input = AcceptedInput::of_type(NativeTypeId::bool_),
                      .default_value = [] { return Value(true); },
                      .named = true},
    };
    return params;
}
template <const std::string_view* Name, const std::string_view* Docs>
const std::vector<ParameterInfo>& ratio_params() {
    // Name and Docs point at string constants, because a string literal cannot be a template
    // argument. Each distinct pair gets its own static list; opacify and transparentize use the
    // same pair and share one.
    static const std::vector<ParameterInfo> params = {
        component("self", "", AcceptedInput::of_type(NativeTypeId::color)),
        component(*Name, *Docs, ratio_only()),
    };
    return params;
}
// These constants need static storage, since their addresses serve as template arguments in
// method_records.
constexpr std::string_view kFactor = "factor";
constexpr std::string_view kScale = "scale";
constexpr std::string_view kLightenDocs = "The factor to lighten the color by.";
constexpr std::string_view kDarkenDocs = "The factor to darken the color by.";
constexpr std::string_view kSaturateDocs = "The factor to saturate the color by.";
constexpr std::string_view kDesaturateDocs = "The factor to desaturate the color by.";
constexpr std::string_view kOpacifyDocs = "The factor to change the alpha value by.";

AcceptedInput space_input() {
    // Starts from an empty union and adds one accepted value per space, so the description names
    // these eight constructor functions and not functions in general.
    AcceptedInput input = AcceptedInput::empty_union();
    // A new ColorSpace has to be added here and also to the list in cast_color_space.
    constexpr ColorSpace spaces[] = {ColorSpace::Oklab,   ColorSpace::Oklch,     ColorSpace::Srgb,
                                     ColorSpace::D65Gray, ColorSpace::LinearRgb, ColorSpace::Hsl,
                                     ColorSpace::Hsv,     ColorSpace::Cmyk};
    for (ColorSpace space : spaces)
        input = union_of_accepted_inputs(std::move(input),
                                         AcceptedInput::of_value(color_space_value(space), ""));
    return input;
}
ParameterInfo space_param(ColorSpace fallback, std::string_view docs) {
    ParameterInfo p{.name = "space", .docs = docs, .input = space_input(), .named = true};
    // The default is a plain function pointer and cannot capture fallback, so each possible
    // default has its own lambda. Any fallback other than Oklab selects Oklch.
    p.default_value = fallback == ColorSpace::Oklab
                          ? +[] { return color_space_value(ColorSpace::Oklab); }
                          : +[] { return color_space_value(ColorSpace::Oklch); };
    return p;
}
const std::vector<ParameterInfo>& negate_params() {
    static const std::vector<ParameterInfo> params = {
        component("self", "", AcceptedInput::of_type(NativeTypeId::color)),
        space_param(ColorSpace::Oklab, "The color space used for the transformation."),
    };
    return params;
}
const std::vector<ParameterInfo>& rotate_params() {
    static const std::vector<ParameterInfo> params = {
        component("self", "", AcceptedInput::of_type(NativeTypeId::color)),
        component("angle", "The angle to rotate the hue by.", angle_only()),
        space_param(ColorSpace::Oklch, "The color space used to rotate."),
    };
    return params;
}
const std::vector<ParameterInfo>& mix_params() {
    // One variadic entry stands for all the colours, as mix_entry takes them in a single read.
    // That an array is really a pair of colour and weight is checked later, in
    // cast_weighted_color.
    static const std::vector<ParameterInfo> params = {
        ParameterInfo{.name = "colors",
                      .docs = "The colors, optionally with weights, specified as a pair (array "
                              "of length two) of color and weight (float or ratio). The weights "
                              "do not need to add to `{100%}`, they are relative to their sum.",
                      .input = accepted_types({NativeTypeId::color, NativeTypeId::array}),
                      .positional = true,
                      .variadic = true},
        space_param(ColorSpace::Oklab, "The color space to mix in."),
    };
    return params;
}

// --- Records ---------------------------------------------------------------

const NativeFuncRecord rgb_record{.name = "rgb",
                                  .title = "RGB",
                                  .docs = "Create an RGB(A) color.",
                                  .keywords = {},
                                  .call = &rgb_entry,
                                  .params = &rgb_params,
                                  .returns = &returns_type<NativeTypeId::color>};
// The address of this object also identifies D65Gray when luma is passed as a space, so the record
// must exist once and not be copied. The same goes for the other constructor records and their
// spaces.
const NativeFuncRecord luma_record{.name = "luma",
                                   .title = "Luma",
                                   .docs = "Create a grayscale color.",
                                   .keywords = {},
                                   .call = &luma_entry,
                                   .params = &luma_params,
                                   .returns = &returns_type<NativeTypeId::color>};
const NativeFuncRecord cmyk_record{.name = "cmyk",
                                   .title = "CMYK",
                                   .docs = "Create a CMYK color.",
                                   .keywords = {},
                                   .call = &cmyk_entry,
                                   .params = &cmyk_params,
                                   .returns = &returns_type<NativeTypeId::color>};
const NativeFuncRecord oklab_record{.name = "oklab",
                                    .title = "Oklab",
                                    .docs = "Create an Oklab color.",
                                    .keywords = {},
                                    .call = &oklab_entry,
                                    .params = &oklab_params,
                                    .returns = &returns_type<NativeTypeId::color>};
const NativeFuncRecord oklch_record{.name = "oklch",
                                    .title = "Oklch",
                                    .docs = "Create an Oklch color.",
                                    .keywords = {},
                                    .call = &oklch_entry,
                                    .params = &oklch_params,
                                    .returns = &returns_type<NativeTypeId::color>};
// repr_color prints colours of this constructor with a "color." prefix, as it does for hsl and
// hsv.
const NativeFuncRecord linear_rgb_record{.name = "linear-rgb",
                                         .title = "Linear RGB",
                                         .docs = "Create an RGB(A) color with linear luma.",
                                         .keywords = {},
                                         .call = &linear_rgb_entry,
                                         .params = &linear_rgb_params,
                                         .returns = &returns_type<NativeTypeId::color>};
// Entry and parameter list must be instantiated for the same space; a mismatch would still
// compile, because the function types do not depend on Space.
const NativeFuncRecord hsl_record{.name = "hsl",
                                  .title = "HSL",
                                  .docs = "Create an HSL color.",
                                  .keywords = {},
                                  .call = &hue_space_entry<ColorSpace::Hsl>,
                                  .params = &hue_space_params<ColorSpace::Hsl>,
                                  .returns = &returns_type<NativeTypeId::color>};
const NativeFuncRecord hsv_record{.name = "hsv",
                                  .title = "HSV",
                                  .docs = "Create an HSV color.",
                                  .keywords = {},
                                  .call = &hue_space_entry<ColorSpace::Hsv>,
                                  .params = &hue_space_params<ColorSpace::Hsv>,
                                  .returns = &returns_type<NativeTypeId::color>};

// Pointers, so that these are the very objects color_constructor_record returns. A copy would have
// another address, and cast_color_space would not recognise it.
const NativeFuncRecord* const constructor_records[] = {
    &rgb_record,   &luma_record,       &cmyk_record, &oklab_record,
    &oklch_record, &linear_rgb_record, &hsl_record,  &hsv_record,
};

// Held by value in an array that lives as long as the program, so the pointers color_method_record
// hands out stay valid. The names are unique, which matters because that lookup stops at the first
// match.
const NativeFuncRecord method_records[] = {
    {.name = "space",
     .title = "Space",
     .docs = "Returns the constructor function for this color's space.",
     .keywords = {},
     .call = &space_entry,
     .params = &self_only,
     .returns = &returns_type<NativeTypeId::function>},
    {.name = "components",
     .title = "Components",
     .docs = "Extracts the components of this color.",
     .keywords = {},
     .call = &components_entry,
     .params = &components_params,
     .returns = &returns_type<NativeTypeId::array>},
    {.name = "to-hex",
     .title = "To Hex",
     .docs = "Returns the color's RGB(A) hex representation (such as `#ffaa32` or "
             "`#020304fe`). The alpha component (last two digits in `#020304fe`) is omitted if "
             "it is equal to `ff` (255 / 100%).",
     .keywords = {},
     .call = &to_hex_entry,
     .params = &self_only,
     .returns = &returns_type<NativeTypeId::str>},
    {.name = "lighten",
     .title = "Lighten",
     .docs = "Lightens a color by a given factor.",
     .keywords = {},
     .call = &lighten_entry,
     .params = &ratio_params<&kFactor, &kLightenDocs>,
     .returns = &returns_type<NativeTypeId::color>},
    {.name = "darken",
     .title = "Darken",
     .docs = "Darkens a color by a given factor.",
     .keywords = {},
     .call = &darken_entry,
     .params = &ratio_params<&kFactor, &kDarkenDocs>,
     .returns = &returns_type<NativeTypeId::color>},
    {.name = "saturate",
     .title = "Saturate",
     .docs = "Increases the saturation of a color by a given factor.",
     .keywords = {},
     .call = &saturate_entry,
     .params = &ratio_params<&kFactor, &kSaturateDocs>,
     .returns = &returns_type<NativeTypeId::color>},
    {.name = "desaturate",
     .title = "Desaturate",
     .docs = "Decreases the saturation of a color by a given factor.",
     .keywords = {},
     .call = &desaturate_entry,
     .params = &ratio_params<&kFactor, &kDesaturateDocs>,
     .returns = &returns_type<NativeTypeId::color>},
    {.name = "opacify",
     .title = "Opacify",
     .docs = "Increases the alpha channel by the given scale.",
     .keywords = {},
     .call = &opacify_entry,
     .params = &ratio_params<&kScale, &kOpacifyDocs>,
     .returns = &returns_type<NativeTypeId::color>},
    {.name = "transparentize",
     .title = "Transparentize",
     .docs = "Decreases the alpha channel by the given scale.",
     .keywords = {},
     .call = &transparentize_entry,
     .params = &ratio_params<&kScale, &kOpacifyDocs>,
     .returns = &returns_type<NativeTypeId::color>},
    {.name = "negate",
     .title = "Negate",
     .docs = "Produces the complementary color using a provided color space.",
     .keywords = {},
     .call = &negate_entry,
     .params = &negate_params,
     .returns = &returns_type<NativeTypeId::color>},
    {.name = "rotate",
     .title = "Rotate",
     .docs = "Rotates the hue of the color by a given angle.",
     .keywords = {},
     .call = &rotate_entry,
     .params = &rotate_params,
     .returns = &returns_type<NativeTypeId::color>},
    {.name = "mix",
     .title = "Mix",
     .docs = "Create a color by mixing two or more colors.",
     .keywords = {},
     .call = &mix_entry,
     .params = &mix_params,
     .returns = &returns_type<NativeTypeId::color>},
};

}  // namespace

// --- Casts -----------------------------------------------------------------

HintedMessageResult<double> cast_color_component(Value value) {
    // An integer counts in steps of 1/255, so 51 gives 0.2, and 20% gives the same. A float such
    // as 0.2 is neither of the two and ends in the cast error.
    if (const auto* i = value.get_if<int64_t>()) {
        auto c = color_component_from_int(*i);
        if (!c) return std::unexpected(from_color_error(c.error()));
        return *c;
    }
    if (const auto* r = value.get_if<Ratio>()) {
        auto c = color_component_from_ratio(r->get());
        if (!c) return std::unexpected(from_color_error(c.error()));
        return *c;
    }
    return std::unexpected(cast_error({NativeTypeId::int_, NativeTypeId::ratio}, value));
}

HintedMessageResult<double> cast_ratio_component(Value value) {
    // Unlike in cast_color_component an integer is refused, so full strength has to be written as
    // 100% and not as 1 or 255.
    if (const auto* r = value.get_if<Ratio>()) {
        auto c = color_component_from_ratio(r->get());
        if (!c) return std::unexpected(from_color_error(c.error()));
        return *c;
    }
    return std::unexpected(cast_error({NativeTypeId::ratio}, value));
}

HintedMessageResult<double> cast_chroma_component(Value value) {
    // Numbers pass through without scaling or range check, while a ratio is relative to 0.4: 0.2
    // and 50% give the same chroma.
    if (const auto* i = value.get_if<int64_t>()) return static_cast<double>(*i);
    if (const auto* x = value.get_if<double>()) return *x;
    if (const auto* r = value.get_if<Ratio>()) return r->get() * 0.4;
    return std::unexpected(cast_error({NativeTypeId::float_, NativeTypeId::ratio}, value));
}

// A ratio keeps its value, so 50% weighs as much as 0.5. Zero and negative weights pass, since
// color_mix tests only their sum.
HintedMessageResult<double> cast_mix_weight(Value value) {
    if (const auto* i = value.get_if<int64_t>()) return static_cast<double>(*i);
    if (const auto* x = value.get_if<double>()) return *x;
    if (const auto* r = value.get_if<Ratio>()) return r->get();
    return std::unexpected(cast_error({NativeTypeId::float_, NativeTypeId::ratio}, value));
}

HintedMessageResult<WeightedColor> cast_weighted_color(Value value) {
    // A bare colour weighs 1, so next to a pair of weight 3 it contributes a quarter.
    if (const auto* c = value.get_if<Color>()) return WeightedColor{*c, 1.0f};
    if (const auto* array = value.get_if<Array>()) {
        const auto& items = array->storage;
        // The length has to be tested before the two items are indexed.
        if (items.size() != 2)
            return std::unexpected(
                hinted_message_from_text(SharedString(kColorWeightPairExpected)));
        const auto* color = items[0].get_if<Color>();
        // The error describes the item and not the array, which shows what was wrong inside the
        // pair.
        if (!color) return std::unexpected(cast_error({NativeTypeId::color}, items[0]));
        auto weight = cast_mix_weight(items[1]);
        if (!weight) return std::unexpected(std::move(weight).error());
        return WeightedColor{*color, static_cast<float>(*weight)};
    }
    return std::unexpected(cast_error({NativeTypeId::color, NativeTypeId::array}, value));
}

HintedMessageResult<ColorSpace> cast_color_space(Value value) {
    if (const auto* function = value.get_if<Function>()) {
        // A Function can hold other representations. Those, and native functions that are not
        // colour constructors, end at the fixed message after this block.
        if (const auto* const* record = std::get_if<const NativeFuncRecord*>(&function->repr)) {
            constexpr ColorSpace spaces[] = {
                ColorSpace::Oklab,     ColorSpace::Oklch, ColorSpace::Srgb, ColorSpace::D65Gray,
                ColorSpace::LinearRgb, ColorSpace::Hsl,   ColorSpace::Hsv,  ColorSpace::Cmyk};
            // The reverse of color_constructor_record: each space is tried and the record
            // addresses are compared, so the function's name plays no part.
            for (ColorSpace space : spaces)
                if (*record == &color_constructor_record(space)) return space;
        }
        return std::unexpected(hinted_message_from_text(SharedString(kColorSpaceExpected)));
    }
    // For a value that is no function at all, the message also names the type that was found.
    std::string message(kColorSpaceExpected);
    message += ", found ";
    message += value_type(value).long_name;
    return std::unexpected(hinted_message_from_text(SharedString(message)));
}

// --- Records and scopes ----------------------------------------------------

const NativeFuncRecord& color_constructor_record(ColorSpace space) {
    // The one place that pairs spaces with constructors; color_space_value and cast_color_space
    // both go through it, so the two directions agree. Each space needs a record of its own, or
    // the reverse lookup would return the first space that shares it.
    switch (space) {
        case ColorSpace::Oklab:
            return oklab_record;
        case ColorSpace::Oklch:
            return oklch_record;
        case ColorSpace::Srgb:
            return rgb_record;
        case ColorSpace::D65Gray:
            return luma_record;
        case ColorSpace::LinearRgb:
            return linear_rgb_record;
        case ColorSpace::Hsl:
            return hsl_record;
        case ColorSpace::Hsv:
            return hsv_record;
        case ColorSpace::Cmyk:
            return cmyk_record;
    }
    // Reached only by a value that has no case above.
    return rgb_record;
}

Value color_space_value(ColorSpace space) {
    // The span is detached because this function value is made here and stands for no place in a
    // source text.
    return Value(Function{FunctionRepr(&color_constructor_record(space)), NodeSpan::detached()});
}

const NativeFuncRecord* color_method_record(std::string_view name) {
    // A linear search over the twelve records; the match is exact, and an unknown name gives
    // nullptr.
    for (const auto& record : method_records)
        if (record.name == name) return &record;
    return nullptr;
}

Module build_color_maps() {
    Scope scope;
    for (const ColorMapTable& table : color_map_tables()) {
        // Each table becomes an array of colours in table order, defined under the table's own
        // name.
        SharedVector<Value> colors;
        for (const Color& color : color_map_colors(table)) colors.push_back(Value(color));
        scope.define(table.name, Value(Array::from_items(std::move(colors))));
    }
    // The module carries the same name under which build_color_scope defines it.
    return module_with_name(module_new_from_scope(std::move(scope)), SharedString("map"));
}

Scope build_color_scope() {
    // The maps are converted once, on the first call, and later calls reuse the module. The rest
    // of the scope is put together anew each time.
    static const Module maps = build_color_maps();
    Scope scope = empty_member_scope();
    scope.define("map", Value(maps));
    for (const NamedColor& named : kNamedColors) scope.define(named.name, Value(named.color));
    // The constructors are stored as pointers and the methods as records, so only this loop
    // dereferences. Both kinds end up side by side in one scope.
    for (const NativeFuncRecord* record : constructor_records)
        scope.define_native_function(*record);
    for (const NativeFuncRecord& record : method_records) scope.define_native_function(record);
    return scope;
}

}  // namespace quorel
