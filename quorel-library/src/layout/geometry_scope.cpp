/*
 * Connects lengths, angles, alignments and directions to the scripting language. Alignments and
 * directions travel inside dynamic values, which the casts unpack into the typed forms that layout
 * code takes. Method tables pair each name with an entry function, and the scope builders define
 * those records next to the named constants. An entry reads its receiver or side, hands the
 * remaining arguments to finish_arguments, and then computes its result. The one piece of mutable
 * shared state is the registered text size reader, which to-absolute consults.
 */
#include "quorel/layout/geometry_scope.hpp"

#include <atomic>
#include <string>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/dynamic_box.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/layout/context.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel {

// --- Dynamic values --------------------------------------------------------

template <>
const NativeTypeRecord& DynamicBox<Alignment>::static_type() {
    return native_type(NativeTypeId::alignment);
}
template <>
void DynamicBox<Alignment>::debug(std::string& out, bool) const {
    out += value_.debug();
}
template <>
SharedString DynamicBox<Alignment>::repr() const {
    return SharedString(repr_alignment(value_));
}
template <>
bool DynamicBox<Alignment>::equal(const Alignment& a, const Alignment& b) {
    return a == b;
}
template <>
void DynamicBox<Alignment>::hash(Hasher128& hasher) const {
    // The type id goes ahead of the value, so an alignment and a direction that happen to write
    // the same words still hash differently.
    hasher.write_u64(static_cast<uint64_t>(NativeTypeId::alignment));
    quorel::hash(hasher, value_);
}
template <>
std::expected<Value, SharedString> DynamicBox<Alignment>::field(std::string_view name) const {
    // An axis that is not set counts as found and yields none; an unknown name is what becomes the
    // error.
    if (std::optional<Value> found = alignment_field(value_, name)) return std::move(*found);
    return std::unexpected(missing_value_field(Type(NativeTypeId::alignment), name));
}

template <>
const NativeTypeRecord& DynamicBox<Direction>::static_type() {
    return native_type(NativeTypeId::direction);
}
template <>
void DynamicBox<Direction>::debug(std::string& out, bool) const {
    // Debug output uses the upper-case spelling, `LTR`, while repr below gives the lower-case
    // `ltr`.
    out += direction_debug_name(value_);
}
template <>
SharedString DynamicBox<Direction>::repr() const {
    return SharedString(direction_name(value_));
}
template <>
bool DynamicBox<Direction>::equal(const Direction& a, const Direction& b) {
    return a == b;
}
template <>
void DynamicBox<Direction>::hash(Hasher128& hasher) const {
    hasher.write_u64(static_cast<uint64_t>(NativeTypeId::direction));
    quorel::hash(hasher, value_);
}

Value alignment_value(Alignment alignment) {
    return dynamic_value<Alignment>(alignment);
}
Value direction_value(Direction direction) {
    return dynamic_value<Direction>(direction);
}
// Two things must hold: the value is a dynamic one, and its box contains an Alignment. Anything
// else gives nullopt without an attempt to convert it, and the caller words the error.
std::optional<Alignment> alignment_of(const Value& value) {
    const auto* dynamic = value.get_if<DynamicValue>();
    if (!dynamic) return std::nullopt;
    const Alignment* alignment = dynamic->downcast<Alignment>();
    if (!alignment) return std::nullopt;
    return *alignment;
}
// Works like alignment_of, for a boxed Direction.
std::optional<Direction> direction_of(const Value& value) {
    const auto* dynamic = value.get_if<DynamicValue>();
    if (!dynamic) return std::nullopt;
    const Direction* direction = dynamic->downcast<Direction>();
    if (!direction) return std::nullopt;
    return *direction;
}

// --- Casts -----------------------------------------------------------------

namespace {
// Lifts a plain text failure into the hinted form that the casts return.
HintedMessage text_message(SharedString text) {
    return hinted_message_from_text(std::move(text));
}
}  // namespace

HintedMessageResult<Alignment> Castable<Alignment>::cast_from_value(Value value) {
    // The value is read by reference and not moved, so the error below can still describe it.
    if (auto alignment = alignment_of(value)) return *alignment;
    return std::unexpected(describe_cast_error(input(), value));
}

HintedMessageResult<Direction> Castable<Direction>::cast_from_value(Value value) {
    if (auto direction = direction_of(value)) return *direction;
    return std::unexpected(describe_cast_error(input(), value));
}

// There are two ways to fail. A value that is no alignment gets the usual type error, while an
// alignment that matches none of the four sides gets the text from alignment_to_side.
HintedMessageResult<Side> Castable<Side>::cast_from_value(Value value) {
    auto alignment = alignment_of(value);
    if (!alignment) return std::unexpected(describe_cast_error(input(), value));
    auto side = alignment_to_side(*alignment);
    if (!side) return std::unexpected(text_message(side.error()));
    return *side;
}

HintedMessageResult<Alignment> cast_alignment(Value value) {
    return Castable<Alignment>::cast_from_value(std::move(value));
}

HintedMessageResult<Smart<Alignment>> cast_auto_or_alignment(Value value) {
    return Castable<Smart<Alignment>>::cast_from_value(std::move(value));
}

HintedMessageResult<Smart<VAlignment>> cast_auto_or_vertical_alignment(Value value) {
    if (value.is<AutoValue>()) return Smart<VAlignment>::automatic();
    auto alignment = alignment_of(value);
    // The type error is built by hand so that it names auto next to alignment. An alignment that
    // is not acceptable as a vertical one gets the text of cast_vertical_alignment instead.
    if (!alignment)
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::alignment, NativeTypeId::auto_}), value));
    auto vertical = cast_vertical_alignment(*alignment);
    if (!vertical) return std::unexpected(text_message(vertical.error()));
    return Smart<VAlignment>::of(*vertical);
}

HintedMessageResult<Direction> cast_direction(Value value) {
    return Castable<Direction>::cast_from_value(std::move(value));
}

// Works in two stages: any alignment is accepted first, then narrowed to the horizontal and outer
// vertical positions of the return type. A failed narrowing comes back as plain text and has to be
// wrapped.
HintedMessageResult<SpecificAlignment<HAlignment, OuterVAlignment>> cast_page_number_alignment(
    Value value) {
    auto alignment = cast_alignment(std::move(value));
    if (!alignment) return std::unexpected(std::move(alignment).error());
    auto specific = to_page_number_alignment(*alignment);
    if (!specific) return std::unexpected(text_message(specific.error()));
    return *specific;
}

// The same two stages as for page numbers with the axes' roles swapped: here the horizontal part
// is the outer one and the vertical part takes the full type.
HintedMessageResult<SpecificAlignment<OuterHAlignment, VAlignment>> cast_equation_number_alignment(
    Value value) {
    auto alignment = cast_alignment(std::move(value));
    if (!alignment) return std::unexpected(std::move(alignment).error());
    auto specific = to_equation_number_alignment(*alignment);
    if (!specific) return std::unexpected(text_message(specific.error()));
    return *specific;
}

namespace {
// The kinds that are passed on to the Relative cast. Callers test for them first because that cast
// takes the value by move, after which it could no longer be described in an error.
bool is_relative_like(const Value& value) {
    return value.is<Length>() || value.is<Ratio>() || value.is<Relative>();
}
}  // namespace

HintedMessageResult<Spacing> cast_relative_or_fraction(Value value) {
    // A fraction such as `1fr` keeps its own form of spacing, while `2em`, `50%` or a sum of the
    // two becomes a relative one.
    if (const auto* fr = value.get_if<Fraction>()) return Spacing::fr(*fr);
    if (is_relative_like(value)) {
        auto rel = Castable<Relative>::cast_from_value(std::move(value));
        if (!rel) return std::unexpected(std::move(rel).error());
        return Spacing::rel(*rel);
    }
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::relative, NativeTypeId::fraction}), value));
}

HintedMessageResult<Smart<Spacing>> cast_auto_or_spacing(Value value) {
    if (value.is<AutoValue>()) return Smart<Spacing>::automatic();
    // Checked before delegating so that the error lists auto as well; cast_relative_or_fraction
    // would name just relative and fraction. Once a value is past this test, that function's own
    // type error cannot occur.
    if (!is_relative_like(value) && !value.is<Fraction>())
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::relative, NativeTypeId::fraction, NativeTypeId::auto_}),
            value));
    auto spacing = cast_relative_or_fraction(std::move(value));
    if (!spacing) return std::unexpected(std::move(spacing).error());
    return Smart<Spacing>::of(*spacing);
}

HintedMessageResult<std::optional<Spacing>> cast_optional_spacing(Value value) {
    // None is a success that holds an empty optional, not a failure.
    if (value.is<NoneValue>()) return std::optional<Spacing>();
    // The same early check as in cast_auto_or_spacing, with none in place of auto in the list of
    // accepted types.
    if (!is_relative_like(value) && !value.is<Fraction>())
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::relative, NativeTypeId::fraction, NativeTypeId::none}),
            value));
    auto spacing = cast_relative_or_fraction(std::move(value));
    if (!spacing) return std::unexpected(std::move(spacing).error());
    return std::optional<Spacing>(*spacing);
}

HintedMessageResult<Smart<Relative>> cast_length_like(Value value) {
    if (value.is<AutoValue>()) return Smart<Relative>::automatic();
    // Fractions are refused here, unlike in cast_auto_or_spacing: `1fr` ends in the type error.
    if (!is_relative_like(value))
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::relative, NativeTypeId::auto_}), value));
    auto rel = Castable<Relative>::cast_from_value(std::move(value));
    if (!rel) return std::unexpected(std::move(rel).error());
    return Smart<Relative>::of(*rel);
}

// --- Fields ----------------------------------------------------------------

std::optional<Value> length_field(const Length& length, std::string_view name) {
    // The absolute part comes back as a length, so `(5em + 2pt).abs` is 2pt and has the length
    // methods; the em part comes back as the bare number 5.
    if (name == "abs") return Value(Length::from_abs(length.abs));
    if (name == "em") return Value(length.em.get());
    return std::nullopt;
}

std::optional<Value> relative_field(const Relative& relative, std::string_view name) {
    if (name == "ratio") return Value(relative.ratio);
    if (name == "length") return Value(relative.length);
    return std::nullopt;
}

// Tells two kinds of absence apart: nullopt means there is no such field, while a none value means
// the field exists but the axis is not set. For a purely horizontal `left`, x gives `left` and y
// gives none.
std::optional<Value> alignment_field(Alignment alignment, std::string_view name) {
    if (name == "x") {
        if (auto x = alignment.x()) return alignment_value(Alignment::h(*x));
        return Value(NoneValue{});
    }
    if (name == "y") {
        if (auto y = alignment.y()) return alignment_value(Alignment::v(*y));
        return Value(NoneValue{});
    }
    return std::nullopt;
}

// --- Methods ---------------------------------------------------------------

namespace {

// A local static is built at first use, so a reader can be registered even while other static
// objects are still being set up. It holds null until then.
std::atomic<TextSizeReader>& text_size_reader() {
    static std::atomic<TextSizeReader> reader{nullptr};
    return reader;
}

// Reads the receiver as a positional argument. Alignment and Direction sit inside dynamic boxes
// and need their Castable; the other receiver types are asked for by exact kind.
template <class T>
DiagResult<T> read_self(Arguments& args) {
    if constexpr (std::is_same_v<T, Alignment> || std::is_same_v<T, Direction>)
        return expect_positional<Castable<T>>(args, "self");
    else
        return expect_positional<ExactKind<T>>(args, "self");
}

// The conversions of a length to a plain number: only without em units.
template <double (AbsoluteLength::*To)() const noexcept, const std::string_view* Unit>
DiagResult<Value> length_to_unit(PassContext&, const Context&, Arguments& args) {
    // Copied now because the arguments are moved away two lines down, and the error still needs
    // the span.
    const NodeSpan span = args.span;
    Length self = QTRY(read_self<Length>(args));
    QTRY(finish_arguments(std::move(args)));
    // An em has no fixed size without a font, so `5em + 2pt` is refused, while `2pt` passes and is
    // converted.
    if (!self.em.is_zero()) {
        std::string unit(*Unit);
        HintedMessage message;
        // The message comes first and the hints follow. The unit is also printed as a method call,
        // so for kPt the last hint suggests `length.abs.pt()`.
        message.push_back(SharedString("cannot convert a length with non-zero em units (`" +
                                       repr_length(self) + "`) to " + unit));
        message.push_back(SharedString(
            "use `length.to-absolute()` to resolve its em component (requires context)"));
        message.push_back(
            SharedString("or use `length.abs." + unit + "()` instead to ignore its em component"));
        return hinted_error_at_span(span, std::move(message));
    }
    return Value((self.abs.*To)());
}

// Named constants and not literals, because their addresses are template arguments and those must
// point to objects with static storage. Each text must equal the method name in the table, as the
// hint above prints it as a call.
constexpr std::string_view kPt = "pt";
constexpr std::string_view kMm = "mm";
constexpr std::string_view kCm = "cm";
constexpr std::string_view kInches = "inches";

DiagResult<Value> to_absolute_entry(PassContext&, const Context& context, Arguments& args) {
    const NodeSpan span = args.span;
    Length self = QTRY(read_self<Length>(args));
    QTRY(finish_arguments(std::move(args)));
    // Asked for before the length is looked at, so even `2pt`, which has no em part to resolve,
    // fails when no styles are known.
    auto styles = require_context(context.styles);
    if (!styles) return hinted_error_at_span(span, std::move(styles).error());
    // The text size is passed as a function, not as a value, so the lookup runs when to_absolute
    // calls it. A registered reader takes precedence over text_size_in.
    Length resolved = self.to_absolute([&] {
        // The acquire pairs with the release in register_text_size_reader, so whatever was written
        // before the registration is visible to the thread that calls the reader.
        if (TextSizeReader reader = text_size_reader().load(std::memory_order_acquire))
            return reader(*styles);
        return text_size_in(*styles);
    });
    return Value(resolved);
}

DiagResult<Value> angle_rad_entry(PassContext&, const Context&, Arguments& args) {
    Angle self = QTRY(read_self<Angle>(args));
    QTRY(finish_arguments(std::move(args)));
    return Value(self.to_rad());
}
DiagResult<Value> angle_deg_entry(PassContext&, const Context&, Arguments& args) {
    Angle self = QTRY(read_self<Angle>(args));
    QTRY(finish_arguments(std::move(args)));
    return Value(self.to_deg());
}

// A missing axis becomes none, which is why returns_axis lists none beside the string type.
Value axis_name(std::optional<Axis> axis) {
    if (!axis) return Value(NoneValue{});
    return Value(SharedString(*axis == Axis::X ? "horizontal" : "vertical"));
}

DiagResult<Value> alignment_axis_entry(PassContext&, const Context&, Arguments& args) {
    Alignment self = QTRY(read_self<Alignment>(args));
    QTRY(finish_arguments(std::move(args)));
    return axis_name(self.axis());
}
DiagResult<Value> alignment_inv_entry(PassContext&, const Context&, Arguments& args) {
    Alignment self = QTRY(read_self<Alignment>(args));
    QTRY(finish_arguments(std::move(args)));
    return alignment_value(self.inv());
}

// Shared by `from` and `to`, which differ in F alone. There is no receiver: the single argument is
// an alignment that Castable<Side> narrows, so `left` gives ltr through direction_from and rtl
// through direction_to.
template <Direction (*F)(Side) noexcept>
DiagResult<Value> direction_from_side(PassContext&, const Context&, Arguments& args) {
    Side side = QTRY(expect_positional<Castable<Side>>(args, "side"));
    QTRY(finish_arguments(std::move(args)));
    return direction_value(F(side));
}
DiagResult<Value> direction_axis_entry(PassContext&, const Context&, Arguments& args) {
    Direction self = QTRY(read_self<Direction>(args));
    QTRY(finish_arguments(std::move(args)));
    return axis_name(direction_axis(self));
}
DiagResult<Value> direction_sign_entry(PassContext&, const Context&, Arguments& args) {
    Direction self = QTRY(read_self<Direction>(args));
    QTRY(finish_arguments(std::move(args)));
    // The braces widen the sign to 64 bits and would not compile if the conversion could lose
    // values.
    return Value(int64_t{direction_sign(self)});
}
// Shared by `start` and `end`: for ltr they give `left` and `right`.
template <Alignment (*F)(Direction) noexcept>
DiagResult<Value> direction_point(PassContext&, const Context&, Arguments& args) {
    Direction self = QTRY(read_self<Direction>(args));
    QTRY(finish_arguments(std::move(args)));
    return alignment_value(F(self));
}
DiagResult<Value> direction_inv_entry(PassContext&, const Context&, Arguments& args) {
    Direction self = QTRY(read_self<Direction>(args));
    QTRY(finish_arguments(std::move(args)));
    return direction_value(direction_inv(self));
}

// --- Parameter lists -------------------------------------------------------

const std::vector<ParameterInfo>& side_params() {
    static const std::vector<ParameterInfo> params = {
        ParameterInfo{.name = "side",
                      .docs = "",
                      .input = AcceptedInput::of_type(NativeTypeId::alignment),
                      .positional = true,
                      .required = true},
    };
    return params;
}
const AcceptedInput& returns_axis() {
    static const AcceptedInput output = accepted_types({NativeTypeId::str, NativeTypeId::none});
    return output;
}

// These are addresses of functions, not lists, so the tables below can hold them without building
// a parameter list up front.
constexpr auto kLengthSelf = &receiver_only_params<NativeTypeId::length>;
constexpr auto kAngleSelf = &receiver_only_params<NativeTypeId::angle>;
constexpr auto kAlignmentSelf = &receiver_only_params<NativeTypeId::alignment>;
constexpr auto kDirectionSelf = &receiver_only_params<NativeTypeId::direction>;
constexpr auto kFloat = &returns_type<NativeTypeId::float_>;

// The unit methods share one template and differ in the conversion and the unit text, so a new
// unit needs a constant, a record and a conversion on AbsoluteLength. The last record is marked
// contextual because its entry reads the styles, which the unit methods never do.
const NativeFuncRecord length_methods[] = {
    {.name = "pt",
     .title = "Points",
     .docs = "Converts this length to points.\n\nFails with an error if this length has non-zero "
             "`em` units (such as `5em + 2pt` instead of just `2pt`). Use the `abs` field (such as "
             "in `(5em + 2pt).abs.pt()`) to ignore the `em` component of the length (thus "
             "converting only its absolute component).",
     .keywords = {},
     .call = &length_to_unit<&AbsoluteLength::to_pt, &kPt>,
     .params = kLengthSelf,
     .returns = kFloat},
    {.name = "mm",
     .title = "Millimeters",
     .docs = "Converts this length to millimeters.\n\nFails with an error if this length has "
             "non-zero `em` units. See the `pt` method for more details.",
     .keywords = {},
     .call = &length_to_unit<&AbsoluteLength::to_mm, &kMm>,
     .params = kLengthSelf,
     .returns = kFloat},
    {.name = "cm",
     .title = "Centimeters",
     .docs = "Converts this length to centimeters.\n\nFails with an error if this length has "
             "non-zero `em` units. See the `pt` method for more details.",
     .keywords = {},
     .call = &length_to_unit<&AbsoluteLength::to_cm, &kCm>,
     .params = kLengthSelf,
     .returns = kFloat},
    {.name = "inches",
     .title = "Inches",
     .docs = "Converts this length to inches.\n\nFails with an error if this length has non-zero "
             "`em` units. See the `pt` method for more details.",
     .keywords = {},
     .call = &length_to_unit<&AbsoluteLength::to_inches, &kInches>,
     .params = kLengthSelf,
     .returns = kFloat},
    {.name = "to-absolute",
     .title = "To Absolute",
     .docs = "Resolve this length to an absolute length.",
     .keywords = {},
     .call = &to_absolute_entry,
     .params = kLengthSelf,
     .returns = &returns_type<NativeTypeId::length>,
     .contextual = true},
};

const NativeFuncRecord angle_methods[] = {
    {.name = "rad",
     .title = "Radians",
     .docs = "Converts this angle to radians.",
     .keywords = {},
     .call = &angle_rad_entry,
     .params = kAngleSelf,
     .returns = kFloat},
    {.name = "deg",
     .title = "Degrees",
     .docs = "Converts this angle to degrees.",
     .keywords = {},
     .call = &angle_deg_entry,
     .params = kAngleSelf,
     .returns = kFloat},
};

const NativeFuncRecord alignment_methods[] = {
    {.name = "axis",
     .title = "Axis",
     .docs = "The axis this alignment belongs to.",
     .keywords = {},
     .call = &alignment_axis_entry,
     .params = kAlignmentSelf,
     .returns = &returns_axis},
    {.name = "inv",
     .title = "Inverse",
     .docs = "The inverse alignment.",
     .keywords = {},
     .call = &alignment_inv_entry,
     .params = kAlignmentSelf,
     .returns = &returns_type<NativeTypeId::alignment>},
};

// `from` and `to` take a side and are called without a direction; the other records take the
// direction itself as receiver. The parameter list of each record has to agree with what its entry
// reads.
const NativeFuncRecord direction_methods[] = {
    {.name = "from",
     .title = "From",
     .docs = "Returns a direction from a starting point.",
     .keywords = {},
     .call = &direction_from_side<&direction_from>,
     .params = &side_params,
     .returns = &returns_type<NativeTypeId::direction>},
    {.name = "to",
     .title = "To",
     .docs = "Returns a direction from an end point.",
     .keywords = {},
     .call = &direction_from_side<&direction_to>,
     .params = &side_params,
     .returns = &returns_type<NativeTypeId::direction>},
    {.name = "axis",
     .title = "Axis",
     .docs = "The axis this direction belongs to, either `{\"horizontal\"}` or "
             "`{\"vertical\"}`.",
     .keywords = {},
     .call = &direction_axis_entry,
     .params = kDirectionSelf,
     .returns = &returns_type<NativeTypeId::str>},
    {.name = "sign",
     .title = "Sign",
     .docs = "The corresponding sign, for use in calculations.",
     .keywords = {},
     .call = &direction_sign_entry,
     .params = kDirectionSelf,
     .returns = &returns_type<NativeTypeId::int_>},
    {.name = "start",
     .title = "Start",
     .docs = "The start point of this direction, as an alignment.",
     .keywords = {},
     .call = &direction_point<&direction_start>,
     .params = kDirectionSelf,
     .returns = &returns_type<NativeTypeId::alignment>},
    {.name = "end",
     .title = "End",
     .docs = "The end point of this direction, as an alignment.",
     .keywords = {},
     .call = &direction_point<&direction_end>,
     .params = kDirectionSelf,
     .returns = &returns_type<NativeTypeId::alignment>},
    {.name = "inv",
     .title = "Inverse",
     .docs = "The inverse direction.",
     .keywords = {},
     .call = &direction_inv_entry,
     .params = kDirectionSelf,
     .returns = &returns_type<NativeTypeId::direction>},
};

// A linear search over one table. The result points into that static table, so it stays valid
// while the program runs, and it is null when no name matches.
template <std::size_t N>
const NativeFuncRecord* find_in(const NativeFuncRecord (&records)[N], std::string_view name) {
    for (const auto& record : records)
        if (record.name == name) return &record;
    return nullptr;
}

// Takes the scope by value so that a caller can pass one that already holds constants; without an
// argument it starts from an empty member scope, as for lengths and angles.
template <std::size_t N>
Scope methods_scope(const NativeFuncRecord (&records)[N], Scope scope = empty_member_scope()) {
    for (const auto& record : records) scope.define_native_function(record);
    return scope;
}

}  // namespace

// A later call replaces the earlier reader, and passing null brings back the fallback to
// text_size_in. The release makes the caller's earlier writes visible to the load in
// to_absolute_entry.
void register_text_size_reader(TextSizeReader reader) {
    text_size_reader().store(reader, std::memory_order_release);
}

Scope build_length_scope() {
    return methods_scope(length_methods);
}
Scope build_angle_scope() {
    return methods_scope(angle_methods);
}
// No methods are defined for ratios here, so this is a default scope; the relative and fraction
// builders do the same.
Scope build_ratio_scope() {
    return Scope();
}
Scope build_relative_scope() {
    return Scope();
}
Scope build_fraction_scope() {
    return Scope();
}

Scope build_alignment_scope() {
    // The constants go in first and the methods are then added to the same scope. Each constant is
    // boxed by alignment_value, the form that alignment_of unpacks when a cast receives it.
    Scope scope = empty_member_scope();
    for (const auto& constant : kAlignmentConstants)
        scope.define(constant.name, alignment_value(constant.value));
    return methods_scope(alignment_methods, std::move(scope));
}

// Built in the same order as the alignment scope, with constants that direction_of can unpack.
Scope build_direction_scope() {
    Scope scope = empty_member_scope();
    for (const auto& constant : kDirectionConstants)
        scope.define(constant.name, direction_value(constant.value));
    return methods_scope(direction_methods, std::move(scope));
}

// Finds a record straight from the tables, without building a scope: "length" with "pt" gives the
// first length record. Null stands both for a type without a table, such as "ratio", and for an
// unknown method, so the result must be checked before use.
const NativeFuncRecord* geometry_method_record(std::string_view type, std::string_view name) {
    if (type == "length") return find_in(length_methods, name);
    if (type == "angle") return find_in(angle_methods, name);
    if (type == "alignment") return find_in(alignment_methods, name);
    if (type == "direction") return find_in(direction_methods, name);
    return nullptr;
}

}  // namespace quorel
