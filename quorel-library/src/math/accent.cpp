/*
 * Turns user-written accents into combining marks and builds accent elements from them. A string,
 * symbol or symbol content is looked up in a spelling table first, and a single character that is
 * not listed there stands for itself. The field operations for `Accent` route casts through that
 * lookup and write the mark back as a string. A second group of functions, one per mark, builds an
 * `AccentElem` directly from call arguments, and their records can be listed or found by name.
 */
#include "quorel/math/accent.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "math/field_cast.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/str_params.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/utf8.hpp"

namespace quorel {

namespace {

// The one scalar value of a text, or nothing for an empty or longer text.
std::optional<char32_t> only_char(std::string_view text) {
    // One scalar value takes at most four bytes in UTF-8, so longer text can be turned down
    // without decoding.
    if (text.empty() || text.size() > 4) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t at = 0;
    UChar32 c;
    // Decodes one scalar value and moves `at` past it. ICU sets `c` to a negative value when the
    // bytes are ill-formed.
    U8_NEXT(bytes, at, static_cast<int32_t>(text.size()), c);
    // The text holds exactly one character if the decoder stopped at its end. For "ab", `at` is 1
    // while the size is 2, so the result is empty; for a two-byte letter both are 2.
    if (c < 0 || static_cast<std::size_t>(at) != text.size()) return std::nullopt;
    return static_cast<char32_t>(c);
}

// Pairs one accepted spelling with the combining mark it stands for. The spelling is text and not
// a character because one entry, U+2194 followed by U+FE0E, is two code points long.
struct AccentSpelling {
    std::string_view text;
    char32_t mark;
};

// Every text a mark may be written as, the mark itself included.
constexpr AccentSpelling kSpellings[] = {
    {"\u0300", U'\u0300'},       {"`", U'\u0300'},      {"\u0301", U'\u0301'},
    {"\u00B4", U'\u0301'},       {"\u0302", U'\u0302'}, {"^", U'\u0302'},
    {"\u02C6", U'\u0302'},       {"\u0303", U'\u0303'}, {"~", U'\u0303'},
    {"\u223C", U'\u0303'},       {"\u02DC", U'\u0303'}, {"\u0304", U'\u0304'},
    {"\u00AF", U'\u0304'},       {"\u0305", U'\u0305'}, {"-", U'\u0305'},
    {"\u203E", U'\u0305'},       {"\u2212", U'\u0305'}, {"\u0306", U'\u0306'},
    {"\u02D8", U'\u0306'},       {"\u0307", U'\u0307'}, {".", U'\u0307'},
    {"\u02D9", U'\u0307'},       {"\u22C5", U'\u0307'}, {"\u0308", U'\u0308'},
    {"\u00A8", U'\u0308'},       {"\u20DB", U'\u20DB'}, {"\u20DC", U'\u20DC'},
    {"\u030A", U'\u030A'},       {"\u2218", U'\u030A'}, {"\u25CB", U'\u030A'},
    {"\u030B", U'\u030B'},       {"\u02DD", U'\u030B'}, {"\u030C", U'\u030C'},
    {"\u02C7", U'\u030C'},       {"\u20D6", U'\u20D6'}, {"\u2190", U'\u20D6'},
    {"\u20D7", U'\u20D7'},       {"\u2192", U'\u20D7'}, {"\u27F6", U'\u20D7'},
    {"\u20E1", U'\u20E1'},       {"\u2194", U'\u20E1'}, {"\u27F7", U'\u20E1'},
    {"\u2194\uFE0E", U'\u20E1'}, {"\u20D0", U'\u20D0'}, {"\u21BC", U'\u20D0'},
    {"\u20D1", U'\u20D1'},       {"\u21C0", U'\u20D1'},
};

SharedString char_text(char32_t c) {
    std::string text;
    append_utf8(text, c);
    return SharedString(text);
}

// The types named in the error for a value of the wrong type.
const AcceptedInput& accent_input() {
    static const AcceptedInput input = accepted_types({NativeTypeId::str, NativeTypeId::content});
    return input;
}

}  // namespace

// 220 is the Unicode combining class for marks placed below the base. A mark such as U+0300 has
// class 230, so it yields false.
bool accent_is_bottom(Accent accent) {
    return u_getCombiningClass(static_cast<UChar32>(accent.c)) == 220;
}

// Compares the whole text with each spelling in turn. "^" and U+02C6 both give U+0302, while "x"
// or an empty text gives nothing.
std::optional<char32_t> to_combining_accent(std::string_view text) {
    for (const AccentSpelling& spelling : kSpellings)
        if (spelling.text == text) return spelling.mark;
    return std::nullopt;
}

// Reduces the accepted value kinds to text where possible, then applies one shared conversion.
// Each kind of failure has its own message: text of the wrong length, content that is not a usable
// symbol, or a wrong type.
HintedMessageResult<Accent> cast_accent(const Value& value) {
    auto from_text = [](std::string_view text) -> std::optional<Accent> {
        // The table has to come before the single-character fallback. Otherwise "^" would be kept
        // as a plain circumflex instead of becoming U+0302.
        if (auto mark = to_combining_accent(text)) return Accent{*mark};
        if (auto c = only_char(text)) return Accent{*c};
        return std::nullopt;
    };
    // Stays empty for values that are neither string nor symbol, which is what sends them on to
    // the content branch.
    std::optional<std::string_view> text;
    if (const SharedString* s = value.get_if<SharedString>()) text = s->view();
    if (const Symbol* symbol = value.get_if<Symbol>()) text = symbol_text(*symbol);
    if (text) {
        if (auto accent = from_text(*text)) return *accent;
        return std::unexpected(hinted_message_from_text("expected exactly one character"));
    }
    // None is let in here just to get the symbol message instead of the type error; it holds no
    // content, so it falls through to the failure below.
    if (value.is<NoneValue>() || value.is<Content>()) {
        // Content is accepted if it is itself a symbol element. A symbol nested inside other
        // content is not searched for.
        if (const Content* content = value.get_if<Content>())
            if (const SymbolElem* symbol = content_as<SymbolElem>(*content))
                if (auto accent = from_text(symbol->text.view())) return *accent;
        return std::unexpected(hinted_message_from_text("expected a single-codepoint symbol"));
    }
    return std::unexpected(describe_cast_error(accent_input(), value));
}

// Yields the normalized mark, not the spelling the user typed: an accent given as "^" reads back
// as U+0302. Marks in the table also list themselves, so that result casts to the same accent
// again.
Value accent_into_value(Accent accent) {
    return Value(char_text(accent.c));
}

// This specialization has to be declared before the element definition below, since a template
// must be specialized before its first use would instantiate it.
template <>
struct FieldOps<Accent> {
    static Value into(Accent v) { return accent_into_value(v); }
    static HintedMessageResult<Accent> cast(const Value& v) { return cast_accent(v); }
    static MessageResult<Accent> from(const Value& v) {
        return layout_fields::message_only(cast_accent(v));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::content};
        return ids;
    }
    static void hash(Hasher128& h, Accent v) { h.write_u32(static_cast<uint32_t>(v.c)); }
    static bool eq(Accent a, Accent b) { return a == b; }
    static void debug(std::string& out, Accent v) {
        out += "Accent(";
        append_utf8(out, v.c);
        out += ')';
    }
};

QUOREL_DEFINE_ELEMENT(AccentElem)

const void* AccentElem::capability(CapabilityId id) {
    return math_marker_capability(id);
}

Relative accent_size(const AccentElem& accent, const StyleChain& styles) {
    return resolved_field<AccentElem, element_field_id<AccentElem>("size")>(accent, styles);
}
bool accent_dotless(const AccentElem& accent, const StyleChain& styles) {
    return resolved_field<AccentElem, element_field_id<AccentElem>("dotless")>(accent, styles);
}

// --- The accent functions -------------------------------------------------------

namespace {

// One instantiation exists per mark, which lets a plain function pointer in a record carry the
// mark without extra state.
template <char32_t Mark>
DiagResult<Value> accent_entry(PassContext&, const Context&, Arguments& args) {
    Content base = QTRY(expect_positional<ContentCast>(args, "base"));
    std::optional<Relative> size = QTRY(take_named<Castable<Relative>>(args, "size"));
    std::optional<bool> dotless = QTRY(take_named<Castable<bool>>(args, "dotless"));
    // Saved first because the next line replaces `args` with an empty list that still carries this
    // span.
    const NodeSpan span = args.span;
    QTRY(finish_arguments(std::exchange(args, Arguments::from_items(span, {}))));
    AccentElem accent;
    accent.base = std::move(base);
    // Passes the mark through the spelling table like user input, with the mark itself as the
    // fallback. For U+0300 the table returns U+0300.
    accent.accent = Accent{to_combining_accent(char_text(Mark).view()).value_or(Mark)};
    // Set only when given, so that an omitted argument leaves the field unset and open to styles.
    // The same holds for `dotless`.
    if (size) accent.size.set(*size);
    if (dotless) accent.dotless.set(*dotless);
    return Value(make_content(std::move(accent)));
}

const std::vector<ParameterInfo>& accent_params() {
    static const std::vector<ParameterInfo> params{
        required_positional("base", "The base to which the accent is applied.",
                            AcceptedInput::of_type(NativeTypeId::content)),
        optional_named("size", "The size of the accent, relative to the width of the base.",
                       AcceptedInput::of_type(NativeTypeId::relative)),
        optional_named("dotless",
                       "Whether to remove the dot on top of lowercase i and j when adding a top "
                       "accent.",
                       AcceptedInput::of_type(NativeTypeId::bool_))};
    return params;
}

const AcceptedInput& content_result() {
    static const AcceptedInput input = AcceptedInput::of_type(NativeTypeId::content);
    return input;
}

// Ties a name to `accent_entry<Mark>`; apart from name, title and entry, the records are alike and
// share one parameter list.
template <char32_t Mark>
constexpr NativeFuncRecord accent_function(std::string_view name, std::string_view title) {
    return NativeFuncRecord{
        .name = name,
        .title = title,
        .docs = "The accent function for callable symbol definitions.",
        .call = &accent_entry<Mark>,
        .params = &accent_params,
        .returns = &content_result,
    };
}

// The array size is written out, so it must be raised together with any added entry; too many
// entries for the size do not compile.
constexpr std::array<NativeFuncRecord, 19> kAccentFunctions{
    accent_function<U'\u0300'>("grave", "Grave"),
    accent_function<U'\u0301'>("acute", "Acute"),
    accent_function<U'\u0302'>("hat", "Hat"),
    accent_function<U'\u0303'>("tilde", "Tilde"),
    accent_function<U'\u0304'>("macron", "Macron"),
    accent_function<U'\u0305'>("dash", "Dash"),
    accent_function<U'\u0306'>("breve", "Breve"),
    accent_function<U'\u0307'>("dot", "Dot"),
    accent_function<U'\u0308'>("dot-double", "Dot Double"),
    accent_function<U'\u20DB'>("dot-triple", "Dot Triple"),
    accent_function<U'\u20DC'>("dot-quad", "Dot Quad"),
    accent_function<U'\u030A'>("circle", "Circle"),
    accent_function<U'\u030B'>("acute-double", "Acute Double"),
    accent_function<U'\u030C'>("caron", "Caron"),
    accent_function<U'\u20D6'>("arrow-l", "Arrow L"),
    accent_function<U'\u20D7'>("arrow", "Arrow"),
    accent_function<U'\u20E1'>("arrow-l-r", "Arrow L R"),
    accent_function<U'\u20D0'>("harpoon-lt", "Harpoon Lt"),
    accent_function<U'\u20D1'>("harpoon", "Harpoon"),
};

}  // namespace

std::span<const NativeFuncRecord> accent_function_records() {
    return kAccentFunctions;
}

// Exact, case-sensitive search. Returns null for an unknown name, so callers must check; a found
// pointer refers to static storage.
const NativeFuncRecord* accent_function_record(std::string_view name) {
    for (const NativeFuncRecord& record : kAccentFunctions)
        if (record.name == name) return &record;
    return nullptr;
}

}  // namespace quorel
