// Small capitals, and conversion to upper and lower case.
#include "quorel/text/case.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/str_params.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/text_casts.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(SmallcapsElem)

bool smallcaps_value(const SmallcapsElem& element, const StyleChain& styles) {
    return resolved_field<SmallcapsElem, element_field_id<SmallcapsElem>("all")>(element, styles);
}

// Does not alter the text: the body is returned with the small capitals setting, resolved from the
// element and the styles, attached as a style. Callers must pass a smallcaps element; other
// content throws.
Content smallcaps_body(const Content& element, const StyleChain& styles) {
    const SmallcapsElem* smallcaps = content_as<SmallcapsElem>(element);
    if (!smallcaps) throw InternalError("smallcaps_body: not a smallcaps element");
    Styles added;
    push_style_text_smallcaps(added, smallcaps_value(*smallcaps, styles), element.span());
    return content_with_styles(smallcaps->body, std::move(added));
}

MessageResult<std::string> string_in_case(std::string_view text, LetterCase letter_case) {
    // ICU takes the length as int32_t, so the size is checked before the cast below; 2147483647
    // bytes pass and one more is an error.
    if (text.size() > std::size_t(std::numeric_limits<int32_t>::max()))
        return std::unexpected(SharedString("string is too long to change its case"));
    std::string out;
    // A first guess only, since the mapping can change the length: U+0390 takes 2 bytes, and its
    // full uppercase takes 6.
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    // ICU functions do nothing when handed a status that already holds a failure, so it must start
    // as success.
    UErrorCode status = U_ZERO_ERROR;
    icu::StringPiece piece(text.data(), int32_t(text.size()));
    if (letter_case == LetterCase::Upper)
        icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
    else
        icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
    // A failure here is treated as an internal fault and thrown, unlike the length limit, which
    // goes back as a message.
    if (U_FAILURE(status)) throw InternalError("case mapping failed");
    return out;
}

// The text inside is left as it is and the case is only recorded as a style, so the length limit
// of string_in_case does not apply.
Content content_in_case(Content content, LetterCase letter_case) {
    Styles added;
    push_style_text_letter_case(added, letter_case);
    return content_with_styles(std::move(content), std::move(added));
}

namespace {

struct CaseableArg {
    using Output = Caseable;
    // Always true, so that an unsuitable value reaches cast_caseable and is reported with its
    // message.
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<Caseable> cast_from_value(Value value) {
        return cast_caseable(std::move(value));
    }
};

// Shared by both entries. A string is converted at once and returned as a string; content comes
// back as content with a style, so the result has the kind of the argument.
DiagResult<Value> convert(Arguments& args, LetterCase letter_case) {
    Caseable text = QTRY(expect_positional<CaseableArg>(args, "text"));
    NodeSpan span = args.span;
    // The text has been taken out by now, so whatever remains is handed to finish_arguments. The
    // exchange leaves args as an empty list with the same span instead of a moved-from object.
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(span, {}))));
    if (auto* string = std::get_if<SharedString>(&text)) {
        std::string converted =
            QTRY(result_at_span(string_in_case(string->view(), letter_case), span));
        return Value(SharedString(converted));
    }
    return Value(content_in_case(std::move(std::get<Content>(text)), letter_case));
}

DiagResult<Value> upper_entry(PassContext&, const Context&, Arguments& args) {
    return convert(args, LetterCase::Upper);
}
DiagResult<Value> lower_entry(PassContext&, const Context&, Arguments& args) {
    return convert(args, LetterCase::Lower);
}

const AcceptedInput& string_or_content() {
    // Serves both as the accepted input of the parameter and as the return type in the two
    // records.
    static const AcceptedInput input = union_of_types({NativeTypeId::str, NativeTypeId::content});
    return input;
}

const std::vector<ParameterInfo>& upper_params() {
    static const std::vector<ParameterInfo> params{
        required_positional("text", "The text to convert to uppercase.", string_or_content())};
    return params;
}
const std::vector<ParameterInfo>& lower_params() {
    static const std::vector<ParameterInfo> params{
        required_positional("text", "The text to convert to lowercase.", string_or_content())};
    return params;
}

constexpr NativeFuncRecord upper_record_value{
    .name = "upper",
    .title = "Uppercase",
    .docs = "Converts a string or content to uppercase.",
    .call = &upper_entry,
    .params = &upper_params,
    .returns = &string_or_content,
};

constexpr NativeFuncRecord lower_record_value{
    .name = "lower",
    .title = "Lowercase",
    .docs = "Converts a string or content to lowercase.",
    .call = &lower_entry,
    .params = &lower_params,
    .returns = &string_or_content,
};

}  // namespace

const NativeFuncRecord& upper_record() {
    return upper_record_value;
}
const NativeFuncRecord& lower_record() {
    return lower_record_value;
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_FIELD_READER(SmallcapsElem, "all");
}  // namespace quorel
