/*
 * Converts a script value to a decimal in two stages and describes that conversion as a native
 * function. The cast stage narrows a Value to one of the DecimalInput alternatives; the construct
 * stage turns that alternative into a Decimal and reports errors and warnings at the argument's
 * span. decimal_constructor runs both stages on the call arguments, and the record ties it to
 * parameter, return and scope data that are built on first use.
 */
#include "quorel/foundations/decimal_scope.hpp"

#include <string>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/syntax/syntax_kind.hpp"

namespace quorel {

namespace {

// Serves both the parameter table and the text of a failed cast. Symbols are cast too, by way of
// their text, though this list does not name them.
AcceptedInput decimal_accepted() {
    return accepted_types({NativeTypeId::decimal, NativeTypeId::int_, NativeTypeId::bool_,
                           NativeTypeId::float_, NativeTypeId::str});
}

// The source text of a float literal standing exactly at `span`, if any. A
// file the host cannot give silently skips the check.
std::optional<std::string> float_literal_at(const PassContext& engine, NodeSpan span) {
    // Each lookup may come up empty; the result is then nullopt and the float is converted from
    // its double alone.
    if (span.is_detached() || !engine.host) return std::nullopt;
    auto id = span.file_id();
    if (!id) return std::nullopt;
    auto source = engine.host->source(*id);
    if (!source) return std::nullopt;
    auto node = source->find(span);
    // Only an argument written directly as a float literal passes here. For `1.5` the node at the
    // span is a Float; for a variable or a sum it is some other kind, and there is no literal text
    // to use.
    if (!node || node->node().kind() != syntax::SyntaxKind::Float) return std::nullopt;
    return std::string(node->node().text().view());
}

const std::vector<ParameterInfo>& decimal_params() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<ParameterInfo> params = {
        ParameterInfo{.name = "value",
                      .docs = "The value that should be converted to a decimal.",
                      .input = decimal_accepted(),
                      .positional = true,
                      .required = true},
    };
    return params;
}

const AcceptedInput& decimal_returns() {
    static const AcceptedInput output = AcceptedInput::of_type(NativeTypeId::decimal);
    return output;
}

const Scope& decimal_record_scope() {
    static const Scope scope = build_decimal_scope();
    return scope;
}

// Holds plain function pointers, which lets the record be a compile-time constant while the tables
// behind it are built when first asked for.
constexpr NativeFuncRecord decimal_record{
    .name = "decimal",
    .title = "Construct",
    .docs =
        "Converts a value to a decimal.\n\n"
        "It is recommended to use a string to construct the decimal number, or an "
        "integer (if desired). The string must contain a number in the format "
        "`{\"3.14159\"}` (or `{\"-3.141519\"}` for negative numbers). The fractional "
        "digits are fully preserved; if that's not possible due to the limit of "
        "significant digits (around 28 to 29) having been reached, an error is raised "
        "as the given decimal number wouldn't be representable.",
    .keywords = {},
    .call = &decimal_constructor,
    .params = &decimal_params,
    .returns = &decimal_returns,
    .scope = &decimal_record_scope,
};

}  // namespace

// Must accept the same kinds as cast_decimal_input has branches for; a kind added to one has to be
// added to the other.
bool DecimalInputCast::can_cast(const Value& value) {
    switch (value.kind()) {
        case ValueKind::decimal:
        case ValueKind::int_:
        case ValueKind::bool_:
        case ValueKind::float_:
        case ValueKind::str:
        case ValueKind::symbol:
            return true;
        default:
            return false;
    }
}

HintedMessageResult<DecimalInput> cast_decimal_input(Value value) {
    if (const auto* d = value.get_if<Decimal>()) return DecimalInput(*d);
    if (const auto* i = value.get_if<int64_t>()) return DecimalInput(*i);
    // A bool becomes 1 or 0 in the int64_t alternative, so construct_decimal needs no case of its
    // own for it.
    if (const auto* b = value.get_if<bool>()) return DecimalInput(int64_t{*b ? 1 : 0});
    if (const auto* f = value.get_if<double>()) return DecimalInput(*f);
    if (value.is<SharedString>() || value.is<Symbol>()) {
        // Moving out of `value` is fine here because both paths of this branch return, leaving
        // `value` intact for the error description below.
        auto text = Castable<SharedString>::cast_from_value(std::move(value));
        if (!text) return std::unexpected(std::move(text).error());
        return DecimalInput(std::move(*text));
    }
    return std::unexpected(describe_cast_error(decimal_accepted(), value));
}

// Tests the alternatives one by one; after the first three, only double can be left, which is why
// the later std::get cannot throw for a DecimalInput that holds a value.
DiagResult<Decimal> construct_decimal(PassContext& engine, DecimalInput input, NodeSpan span) {
    if (const auto* d = std::get_if<Decimal>(&input)) return *d;
    if (const auto* i = std::get_if<int64_t>(&input)) return Decimal::from_i64(*i);
    if (const auto* text = std::get_if<SharedString>(&input)) {
        auto parsed = construct_decimal_from_str(text->view());
        if (!parsed) return error_at_span(span, SharedString(parsed.error()));
        return *parsed;
    }
    double f = std::get<double>(input);
    auto literal = float_literal_at(engine, span);
    // The view points into `literal`, so that string has to live until this call is over.
    DecimalFromFloat converted = construct_decimal_from_float(
        f, literal ? std::optional<std::string_view>(*literal) : std::nullopt);
    // Handled before the result is checked, so a conversion that both warns and fails reports
    // both. Without a sink the warning is dropped.
    if (converted.warning && engine.sink) {
        Diagnostic warning{.span = span,
                           .trace = {},
                           .hints = {},
                           .message = SharedString(converted.warning->message),
                           .severity = Severity::warning};
        warning.hints.push_back(SharedString(converted.warning->hint));
        engine.sink->warn(std::move(warning));
    }
    if (!converted.result) return error_at_span(span, SharedString(converted.result.error()));
    return *converted.result;
}

DiagResult<Value> decimal_constructor(PassContext& engine, const Context&, Arguments& args) {
    auto input = QTRY(expect_positional<Spanned<DecimalInputCast>>(args, "value"));
    // Runs after "value" has been taken out, so it sees just the leftover arguments, and before
    // the conversion, so a bad argument list is reported ahead of a bad number.
    QTRY(finish_arguments(std::move(args)));
    return Value(QTRY(construct_decimal(engine, std::move(input.value), input.span)));
}

const NativeFuncRecord& decimal_constructor_record() {
    return decimal_record;
}

Scope build_decimal_scope() {
    return empty_member_scope();
}

}  // namespace quorel
