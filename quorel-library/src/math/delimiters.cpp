/*
 * Builds content wrapped in a fixed pair of delimiters, for floor, ceil, round, abs and norm. Each
 * function is the same entry template with its own two characters; it reads the arguments and
 * hands them to one shared builder, which makes a left-right element. The records at the end
 * expose these functions to other code.
 */
#include "quorel/math/delimiters.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "math/field_cast.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/str_params.hpp"
#include "quorel/math/lr.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/utf8.hpp"

namespace quorel {

// Places the body between two symbol elements in one sequence, which becomes the body of the
// `LrElem`.
Content lr_delimited(Content body, char32_t left, char32_t right, std::optional<Relative> size) {
    auto symbol = [](char32_t c) {
        std::string text;
        append_utf8(text, c);
        return make_content(SymbolElem{SharedString(text)});
    };
    // Read before the body is moved into the list below. The finished element takes over this
    // span, so it points at the wrapped expression.
    const NodeSpan span = body.span();
    std::vector<Content> items;
    items.reserve(3);
    items.push_back(symbol(left));
    items.push_back(std::move(body));
    items.push_back(symbol(right));
    LrElem lr;
    // Without a size the field stays unset, which is different from setting a default: styles can
    // still supply the value.
    if (size) lr.size.set(*size);
    lr.body = sequence_from_items(std::move(items));
    return make_content(std::move(lr)).spanned(span);
}

namespace {

// The delimiters are template parameters, so each pair yields its own plain function whose address
// fits into a constant record.
template <char32_t Left, char32_t Right>
DiagResult<Value> delimited_entry(PassContext&, const Context&, Arguments& args) {
    std::optional<Relative> size = QTRY(take_named<Castable<Relative>>(args, "size"));
    Content body = QTRY(expect_positional<ContentCast>(args, "body"));
    // Copied out because `args` is swapped for an empty list on the next line, and that list keeps
    // the same span.
    const NodeSpan span = args.span;
    // Runs after both arguments are taken, so anything still present is surplus. An error returns
    // before content is built.
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(span, {}))));
    return Value(lr_delimited(std::move(body), Left, Right, size));
}

const AcceptedInput& content_result() {
    static const AcceptedInput input = AcceptedInput::of_type(NativeTypeId::content);
    return input;
}

constexpr std::string_view kSizeDocs =
    "The size of the brackets, relative to the height of the wrapped content.";

// Takes the docs by address, as a `string_view` cannot itself be a template argument. Each address
// gives a separate instantiation with its own static list, which keeps the five body descriptions
// apart.
template <const std::string_view* BodyDocs>
const std::vector<ParameterInfo>& delimited_params() {
    static const std::vector<ParameterInfo> params{
        optional_named("size", kSizeDocs, AcceptedInput::of_type(NativeTypeId::relative)),
        required_positional("body", *BodyDocs, AcceptedInput::of_type(NativeTypeId::content))};
    return params;
}

// These constants need static storage, because their addresses are used as template arguments in
// the records below.
constexpr std::string_view kFloorBody = "The expression to floor.";
constexpr std::string_view kCeilBody = "The expression to ceil.";
constexpr std::string_view kRoundBody = "The expression to round.";
constexpr std::string_view kAbsBody = "The expression to take the absolute value of.";
constexpr std::string_view kNormBody = "The expression to take the norm of.";

constexpr NativeFuncRecord floor_record{
    .name = "floor",
    .title = "Floor",
    .docs = "Floors an expression.\n\n```example\n$ floor(x/2) $\n```",
    .call = &delimited_entry<U'\u230A', U'\u230B'>,
    .params = &delimited_params<&kFloorBody>,
    .returns = &content_result,
};
constexpr NativeFuncRecord ceil_record{
    .name = "ceil",
    .title = "Ceil",
    .docs = "Ceils an expression.\n\n```example\n$ ceil(x/2) $\n```",
    .call = &delimited_entry<U'\u2308', U'\u2309'>,
    .params = &delimited_params<&kCeilBody>,
    .returns = &content_result,
};
// Mixes the two pairs above: the left bracket of floor, U+230A, with the right bracket of ceil,
// U+2309.
constexpr NativeFuncRecord round_record{
    .name = "round",
    .title = "Round",
    .docs = "Rounds an expression.\n\n```example\n$ round(x/2) $\n```",
    .call = &delimited_entry<U'\u230A', U'\u2309'>,
    .params = &delimited_params<&kRoundBody>,
    .returns = &content_result,
};
// Left and right are the same character here, and likewise for the norm, so the side follows from
// the position in the sequence alone.
constexpr NativeFuncRecord abs_record{
    .name = "abs",
    .title = "Abs",
    .docs = "Takes the absolute value of an expression.\n\n```example\n$ abs(x/2) $\n```",
    .call = &delimited_entry<U'|', U'|'>,
    .params = &delimited_params<&kAbsBody>,
    .returns = &content_result,
};
constexpr NativeFuncRecord norm_record{
    .name = "norm",
    .title = "Norm",
    .docs = "Takes the norm of an expression.\n\n```example\n$ norm(x/2) $\n```",
    .call = &delimited_entry<U'\u2016', U'\u2016'>,
    .params = &delimited_params<&kNormBody>,
    .returns = &content_result,
};

}  // namespace

// This and the four accessors below return references to constants with static storage, so callers
// may keep them.
const NativeFuncRecord& math_floor_record() {
    return floor_record;
}
const NativeFuncRecord& math_ceil_record() {
    return ceil_record;
}
const NativeFuncRecord& math_round_record() {
    return round_record;
}
const NativeFuncRecord& math_abs_record() {
    return abs_record;
}
const NativeFuncRecord& math_norm_record() {
    return norm_record;
}

}  // namespace quorel
