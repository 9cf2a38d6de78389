// The simple layout elements: move, rotate, scale, skew, align, pad, h, v,
// stack and hide. Their layout routines live with layout; these are the
// records, constructors and set rules.
#include <optional>
#include <string_view>
#include <utility>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

// Turns call arguments into records or style lists for scale, pad, v and stack, and converts some
// of their field values to and from document values. construct fills fields through set_if and set
// adds styles through push_if, so an argument that was not given leaves no trace in either. Scale
// and pad each have one argument reader that both paths share. In construct it runs before
// read_body, which takes the next positional argument whatever its kind. The first error ends a
// read, except among a stack's children, whose errors are gathered.
QUOREL_DEFINE_ELEMENT(MoveElem)
QUOREL_DEFINE_ELEMENT(RotateElem)
QUOREL_DEFINE_ELEMENT(ScaleElem)
QUOREL_DEFINE_ELEMENT(SkewElem)
QUOREL_DEFINE_ELEMENT(AlignElem)
QUOREL_DEFINE_ELEMENT(PadElem)
QUOREL_DEFINE_ELEMENT(HElem)
QUOREL_DEFINE_ELEMENT(VElem)
QUOREL_DEFINE_ELEMENT(StackElem)
QUOREL_DEFINE_ELEMENT(HideElem)

namespace {

// A field type's cast as an argument reader takes it.
template <class V>
struct FieldCast {
    using Output = V;
    // Accepts everything, so a value of the wrong type gets as far as cast_from_value and is
    // reported with the field's own error text.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<V> cast_from_value(Value value) {
        auto result = FieldOps<V>::from(value);
        if (!result) return std::unexpected(hinted_message_from_text(std::move(result).error()));
        return std::move(*result);
    }
};

// Every named argument of that name, cast in order; the last one wins and
// the first that fails ends the read.
template <class V>
DiagResult<std::optional<V>> read_named(Arguments& args, std::string_view name) {
    return take_named<FieldCast<V>>(args, name);
}

// The first positional argument `accepts` says yes to, cast.
template <class V>
DiagResult<std::optional<V>> read_positional_of_kind(Arguments& args,
                                                     bool (*accepts)(const Value& value)) {
    // Finding no match is not an error: the caller gets an empty optional and falls back to named
    // arguments or defaults. A match that fails to cast is reported at that argument's own span.
    auto taken = element_find_positional(args, accepts);
    if (!taken) return std::optional<V>();
    V value = QTRY(result_at_span(FieldOps<V>::from(taken->value), taken->span));
    return std::optional<V>(std::move(value));
}

DiagResult<Content> read_body(Arguments& args) {
    // There is no test of kind here, so any positional argument meant for something else must have
    // been taken before this call.
    auto taken = element_take_positional(args);
    if (!taken)
        return std::unexpected(single_diagnostic_list(missing_argument_error(args, "body")));
    return result_at_span(FieldOps<Content>::from(taken->value), taken->span);
}

template <class T>
void set_if(Settable<T>& field, std::optional<T> value) {
    // Only the outer optional is unwrapped. Where T is itself an optional, as for a stack's
    // spacing, an explicit `none` is therefore still set as a value.
    if (value) field.set(std::move(*value));
}

template <class E, FieldId F, class T>
void push_if(Styles& styles, const std::optional<T>& value) {
    // The field id is a template argument, which is why the ids below are constexpr.
    if (value) push_style<E, F>(styles, *value);
}

bool is_relative_like(const Value& value) {
    // Auto and fractions are left out: pad uses this to pick its positional padding, and
    // cast_stack_child tests for fractions separately.
    return value.is<Length>() || value.is<Ratio>() || value.is<Relative>();
}

bool is_scale_amount(const Value& value) {
    // The same three kinds that cast_scale_amount accepts. A relative such as `50% + 1pt` is not
    // taken as the factor.
    return value.is<AutoValue>() || value.is<Length>() || value.is<Ratio>();
}

}  // namespace

// --- Transforms ----------------------------------------------------------------

HintedMessageResult<Smart<ScaleAmount>> cast_scale_amount(Value value) {
    // A scale amount is either a ratio or a length, never a sum of both, so a relative value ends
    // in the error below.
    if (value.is<AutoValue>()) return Smart<ScaleAmount>::automatic();
    if (const Length* length = value.get_if<Length>()) return Smart<ScaleAmount>::of({*length});
    if (const Ratio* ratio = value.get_if<Ratio>()) return Smart<ScaleAmount>::of({*ratio});
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::ratio, NativeTypeId::length, NativeTypeId::auto_}), value));
}

Value scale_amount_to_value(const Smart<ScaleAmount>& amount) {
    // Auto is handled first because `custom` is read only for a non-auto amount. After the ratio
    // test the variant must hold a length, or std::get throws.
    if (amount.is_auto()) return Value(AutoValue{});
    if (const Ratio* ratio = std::get_if<Ratio>(&amount.custom->amount)) return Value(*ratio);
    return Value(std::get<Length>(amount.custom->amount));
}

namespace {

constexpr FieldId kScaleX = element_field_id<ScaleElem>("x");
constexpr FieldId kScaleY = element_field_id<ScaleElem>("y");
constexpr FieldId kScaleOrigin = element_field_id<ScaleElem>("origin");
constexpr FieldId kScaleReflow = element_field_id<ScaleElem>("reflow");

// What construct and set read alike: `x` and `y` take the positional factor
// where they are not named.
struct ScaleArgs {
    // An empty optional means that the argument was not given, which differs from a given `auto`.
    std::optional<Smart<ScaleAmount>> x, y;
    std::optional<Alignment> origin;
    std::optional<bool> reflow;
};

DiagResult<ScaleArgs> read_scale_args(Arguments& args) {
    ScaleArgs out;
    // The factor only fills gaps: `scale(50%, y: 80%)` gives x = 50% and y = 80%. A named `x:
    // auto` counts as given and keeps the factor out of x.
    auto factor = QTRY(read_positional_of_kind<Smart<ScaleAmount>>(args, &is_scale_amount));
    out.x = QTRY(read_named<Smart<ScaleAmount>>(args, "x"));
    out.y = QTRY(read_named<Smart<ScaleAmount>>(args, "y"));
    out.origin = QTRY(read_named<Alignment>(args, "origin"));
    out.reflow = QTRY(read_named<bool>(args, "reflow"));
    if (!out.x) out.x = factor;
    if (!out.y) out.y = factor;
    return out;
}

}  // namespace

DiagResult<Content> ScaleElem::construct(PassContext&, Arguments& args) {
    ScaleArgs read = QTRY(read_scale_args(args));
    ScaleElem e;
    // Read after the factor: the other way round, the `50%` in `scale(50%)[text]` would be taken
    // as the body.
    e.body = QTRY(read_body(args));
    set_if(e.x, std::move(read.x));
    set_if(e.y, std::move(read.y));
    set_if(e.origin, read.origin);
    set_if(e.reflow, read.reflow);
    return make_content(std::move(e));
}

DiagResult<Styles> ScaleElem::set(PassContext&, Arguments& args) {
    // No body is read for a set rule. A lone positional factor still yields two styles, one for x
    // and one for y.
    ScaleArgs read = QTRY(read_scale_args(args));
    Styles styles;
    push_if<ScaleElem, kScaleX>(styles, read.x);
    push_if<ScaleElem, kScaleY>(styles, read.y);
    push_if<ScaleElem, kScaleOrigin>(styles, read.origin);
    push_if<ScaleElem, kScaleReflow>(styles, read.reflow);
    return styles;
}

// --- Padding ---------------------------------------------------------------------

namespace {

constexpr FieldId kPadLeft = element_field_id<PadElem>("left");
constexpr FieldId kPadTop = element_field_id<PadElem>("top");
constexpr FieldId kPadRight = element_field_id<PadElem>("right");
constexpr FieldId kPadBottom = element_field_id<PadElem>("bottom");

// Each side: its own name, then `x` or `y`, then `rest`, then the positional
// padding.
struct PadSides {
    // A side is empty only when neither its own name nor any of its fallbacks was given.
    std::optional<Relative> left, top, right, bottom;
};

DiagResult<PadSides> read_pad_sides(Arguments& args) {
    // `rest` wins over the positional padding, but the positional one is read in either case, so
    // it is not left for read_body to take as the body.
    auto rest = QTRY(read_named<Relative>(args, "rest"));
    auto positional = QTRY(read_positional_of_kind<Relative>(args, &is_relative_like));
    std::optional<Relative> all = rest ? rest : positional;
    // Fallbacks are settled from the widest to the narrowest. For `pad(10pt, x: 4pt, left: 1pt)`,
    // `all` is 10pt, x is 4pt and y is 10pt, so left is 1pt, right is 4pt, and top and bottom are
    // 10pt.
    auto x = QTRY(read_named<Relative>(args, "x"));
    if (!x) x = all;
    auto y = QTRY(read_named<Relative>(args, "y"));
    if (!y) y = all;
    PadSides sides;
    sides.left = QTRY(read_named<Relative>(args, "left"));
    if (!sides.left) sides.left = x;
    sides.top = QTRY(read_named<Relative>(args, "top"));
    if (!sides.top) sides.top = y;
    sides.right = QTRY(read_named<Relative>(args, "right"));
    if (!sides.right) sides.right = x;
    sides.bottom = QTRY(read_named<Relative>(args, "bottom"));
    if (!sides.bottom) sides.bottom = y;
    return sides;
}

}  // namespace

DiagResult<Content> PadElem::construct(PassContext&, Arguments& args) {
    // The sides come first so that a leading length is taken as padding and not as the body.
    PadSides sides = QTRY(read_pad_sides(args));
    PadElem e;
    e.body = QTRY(read_body(args));
    set_if(e.left, sides.left);
    set_if(e.top, sides.top);
    set_if(e.right, sides.right);
    set_if(e.bottom, sides.bottom);
    return make_content(std::move(e));
}

DiagResult<Styles> PadElem::set(PassContext&, Arguments& args) {
    // The shorthands are already resolved here, so `set pad(x: 4pt)` pushes left and right and
    // leaves top and bottom alone.
    PadSides sides = QTRY(read_pad_sides(args));
    Styles styles;
    push_if<PadElem, kPadLeft>(styles, sides.left);
    push_if<PadElem, kPadTop>(styles, sides.top);
    push_if<PadElem, kPadRight>(styles, sides.right);
    push_if<PadElem, kPadBottom>(styles, sides.bottom);
    return styles;
}

// --- Spacing ---------------------------------------------------------------------

Value spacing_to_value(const Spacing& spacing) {
    // Gives the simplest value that holds the spacing. A spacing that is not a fraction must be
    // relative, as as_rel() is dereferenced without a test.
    if (const Fraction* fr = spacing.as_fr()) return Value(*fr);
    const Relative& rel = *spacing.as_rel();
    // The ratio is tested first, so a spacing of zero in both parts becomes a length. `50% + 0pt`
    // becomes the ratio 50%, while `50% + 2pt` stays relative.
    if (rel.ratio.is_zero()) return Value(rel.length);
    if (rel.length.is_zero()) return Value(rel.ratio);
    return Value(rel);
}

const Content& HElem::shared() {
    // A static local is initialised once, on the first call, even when several threads call at the
    // same time. Later calls return a reference to the same zero-spacing content.
    static NoDestructor<Content> instance(
        make_content(HElem{Spacing::rel(Relative{}), true}).uncounted());
    return *instance;
}

namespace {
constexpr FieldId kVWeak = element_field_id<VElem>("weak");
}  // namespace

DiagResult<Content> VElem::construct(PassContext&, Arguments& args) {
    // The amount is required and positional, and a bad value is reported at its own span. `weak`
    // is optional.
    auto taken = element_take_positional(args);
    if (!taken)
        return std::unexpected(single_diagnostic_list(missing_argument_error(args, "amount")));
    VElem e;
    e.amount = QTRY(result_at_span(FieldOps<Spacing>::from(taken->value), taken->span));
    set_if(e.weak, QTRY(read_named<bool>(args, "weak")));
    // Set explicitly, as set does with its style, so that a `v` built from arguments is detached
    // too.
    e.attach = false;
    return make_content(std::move(e));
}

DiagResult<Styles> VElem::set(PassContext&, Arguments& args) {
    // Only `weak` is read here: an amount belongs to a single `v` and is not pushed as a style.
    auto weak = QTRY(read_named<bool>(args, "weak"));
    Styles styles;
    push_if<VElem, kVWeak>(styles, weak);
    // Every set rule of `v` detaches, including an empty one.
    push_style_property<bool>(styles, record(), v_attach_field, false);
    return styles;
}

// --- Stack -----------------------------------------------------------------------

HintedMessageResult<StackChild> cast_stack_child(Value value) {
    // Lengths, ratios, relatives and fractions become spacing. They are tested before the content
    // kinds, so `10pt` among the children is a gap and not text.
    if (is_relative_like(value) || value.is<Fraction>()) {
        Spacing spacing = QTRY(cast_relative_or_fraction(std::move(value)));
        return StackChild{spacing};
    }
    // These kinds become content. Others, such as a boolean, get an error that lists the accepted
    // types.
    if (value.is<NoneValue>() || value.is<Symbol>() || value.is<SharedString>() ||
        value.is<Content>()) {
        auto content = content_from_value(value);
        if (!content) return std::unexpected(hinted_message_from_text(content.error()));
        return StackChild{std::move(*content)};
    }
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::relative, NativeTypeId::fraction, NativeTypeId::content}),
        value));
}

Value stack_child_to_value(const StackChild& child) {
    // The child is either spacing or content, so after this test std::get finds content.
    if (const Spacing* spacing = std::get_if<Spacing>(&child.child))
        return spacing_to_value(*spacing);
    return Value(std::get<Content>(child.child));
}

DiagResult<Content> StackElem::construct(PassContext&, Arguments& args) {
    StackElem e;
    // A bad `dir` or `spacing` returns at once, before any child is looked at.
    set_if(e.dir, QTRY(read_named<Direction>(args, "dir")));
    set_if(e.spacing, QTRY(read_named<std::optional<Spacing>>(args, "spacing")));
    // Every child is cast, so that all bad ones are reported together.
    auto taken = element_take_all_positional(args);
    auto children = SharedVector<StackChild>::with_capacity(taken.size());
    DiagnosticList errors;
    for (const TakenArgument& item : taken) {
        // The good children keep their argument order. In `stack(1pt, true, [a], false)` the two
        // booleans each add their errors, the loop runs to the end, and the good children are
        // dropped with the failed call.
        auto child = hinted_result_at_span(cast_stack_child(item.value), item.span);
        if (child) {
            children.push_back(std::move(*child));
        } else {
            for (const Diagnostic& diagnostic : child.error()) errors.push_back(diagnostic);
        }
    }
    if (!errors.empty()) return std::unexpected(std::move(errors));
    e.children = std::move(children);
    return make_content(std::move(e));
}

// --- Hide ------------------------------------------------------------------------

const void* HideElem::capability(CapabilityId id) {
    // Hide answers to this one capability. The marker's address only means yes.
    if (id == capability::tag_bearing) return &marker_capability;
    return nullptr;
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(AlignElem, "alignment");
QUOREL_FIELD_READER(HElem, "weak");
QUOREL_FIELD_READER(MoveElem, "dx");
QUOREL_FIELD_READER(MoveElem, "dy");
QUOREL_FIELD_READER(PadElem, "bottom");
QUOREL_FIELD_READER(PadElem, "left");
QUOREL_FIELD_READER(PadElem, "right");
QUOREL_FIELD_READER(PadElem, "top");
QUOREL_FIELD_READER(RotateElem, "angle");
QUOREL_FIELD_READER(RotateElem, "origin");
QUOREL_FIELD_READER(RotateElem, "reflow");
QUOREL_FIELD_READER(ScaleElem, "origin");
QUOREL_FIELD_READER(ScaleElem, "reflow");
QUOREL_FIELD_READER(ScaleElem, "x");
QUOREL_FIELD_READER(ScaleElem, "y");
QUOREL_FIELD_READER(SkewElem, "ax");
QUOREL_FIELD_READER(SkewElem, "ay");
QUOREL_FIELD_READER(SkewElem, "origin");
QUOREL_FIELD_READER(SkewElem, "reflow");
QUOREL_FIELD_READER(StackElem, "dir");
QUOREL_FIELD_READER(StackElem, "spacing");
QUOREL_FIELD_READER(VElem, "weak");
QUOREL_STYLE_READER(AlignElem, "alignment");
QUOREL_STYLE_SETTER(AlignElem, "alignment");
// The hidden property past the hide element's table.
template void push_style_property<bool>(Styles&, const ElementRecord&, FieldId, bool);
}  // namespace quorel
