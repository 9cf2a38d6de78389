/*
 * Turns runtime values into text in three styles: a source-like repr, the parts for showing a
 * value in a document, and short debug strings. repr_value dispatches on the value's kind and is
 * re-entered for nested values such as array items and arguments; a ReprDepth guard at each entry
 * bounds both nesting and total work through two thread-local counters. display_parts chooses a
 * plain form for kinds such as numbers and strings and falls back to repr_value for the kinds it
 * does not list. Separate helpers attach spans to functions and content and append one byte buffer
 * to another.
 */
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/symbol.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>

#include "quorel/foundations/args_type.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/list_format.hpp"
#include "quorel/foundations/repr_depth.hpp"
#include "quorel/syntax/lexer.hpp"
#include "quorel/visualize/color_repr.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/tiling.hpp"

namespace quorel {

namespace {

// The steps of the printout under way on this thread; its outermost step
// starts the count afresh.
thread_local std::size_t repr_depth = 0;
// Unlike the depth, this does not go down when a guard is destroyed, so it bounds the total work
// of a wide printout as well as a deep one.
thread_local std::size_t repr_steps = 0;

}  // namespace

// The limits are tested before the counters go up, so kMaxReprDepth nested guards pass and the
// next one inside them reports too deep.
ReprDepth::ReprDepth() noexcept {
    if (repr_depth == 0) repr_steps = 0;
    too_deep_ = repr_depth >= kMaxReprDepth || repr_steps >= kMaxReprSteps;
    // Raised even for a refused step, because the destructor lowers the depth unconditionally and
    // the two must balance.
    ++repr_depth;
    ++repr_steps;
}
ReprDepth::~ReprDepth() {
    --repr_depth;
}

namespace {

constexpr std::string_view kAnonymous = "(..) => ..";
// An array of 41 items prints its first 40, followed by the note ".. (1 items omitted)".
constexpr std::size_t kMaxListItems = 40;

void append_hex_escape(std::string& out, uint32_t c) {
    static constexpr char kDigits[] = "0123456789abcdef";
    char buffer[8];
    std::size_t pos = sizeof buffer;
    // The body runs before the test so that zero still produces one digit.
    do {
        buffer[--pos] = kDigits[c & 0xF];
        c >>= 4;
    } while (c != 0);
    out += "\\u{";
    out.append(buffer + pos, sizeof buffer - pos);
    out += '}';
}

// Characters a reader could not see or tell apart in a quoted string.
bool needs_escape(UChar32 c) {
    // Must come before the next test: these two marks carry the grapheme-extend property and would
    // otherwise be escaped.
    if (c == 0xFF9E || c == 0xFF9F) return false;  // halfwidth sound marks stand alone
    if (u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND)) return true;
    if (c != ' ' && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) return true;
    switch (u_charType(c)) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_UNASSIGNED:  // noncharacters too
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
            return true;
        default:
            return false;
    }
}

std::string repr_array(const Array& array) {
    const auto& items = array.items();
    std::vector<SharedString> parts;
    for (std::size_t i = 0; i < items.size() && i < kMaxListItems; ++i)
        parts.push_back(repr_value(items[i]));
    // The note is added as one more list part, so the list layout treats it like an item.
    if (items.size() > kMaxListItems)
        parts.emplace_back(".. (" + std::to_string(items.size() - kMaxListItems) +
                           " items omitted)");
    // The flag asks for a trailing comma, which keeps a one-item array from reading as a
    // parenthesized value. It looks at the array's own size, not at the number of parts.
    return pretty_list_repr(parts, items.size() == 1);
}

std::string repr_version(const Version& version) {
    std::vector<SharedString> parts;
    parts.reserve(version.components.size());
    for (uint32_t c : version.components) parts.emplace_back(std::to_string(c));
    return "version" + pretty_list_repr(parts, false);
}

// The named closure's name: a closure expression whose first child is its name.
std::optional<std::string_view> closure_name(const Closure& closure) {
    // Only a body that is itself a closure expression can supply a name; other node kinds count as
    // anonymous, as does a closure whose first child is not an identifier.
    const auto& node = closure.body->node;
    if (node.kind() != syntax::SyntaxKind::Closure) return std::nullopt;
    auto children = node.children();
    if (children.empty() || children.front().kind() != syntax::SyntaxKind::Ident)
        return std::nullopt;
    return children.front().text().view();
}

std::optional<std::string_view> function_name(const Function& function) {
    // The kind decides which alternative of repr is read: 0 for native, 1 for element, 2 for
    // closure, 3 for plugin. The order of the alternatives and these cases have to change
    // together. A null pointer in any of them means no name.
    switch (function.kind()) {
        // A default-made function refers to no record.
        case FunctionKind::native:
            if (const auto* record = std::get<0>(function.repr)) return record->name;
            return std::nullopt;
        case FunctionKind::element:
            if (const auto* record = std::get<1>(function.repr)) return record->name;
            return std::nullopt;
        case FunctionKind::closure:
            if (const auto& closure = std::get<2>(function.repr)) return closure_name(*closure);
            return std::nullopt;
        case FunctionKind::plugin:
            if (const auto& plugin = std::get<3>(function.repr)) return plugin->name.view();
            return std::nullopt;
        // A function of this kind reports no name, so it prints as the anonymous form.
        case FunctionKind::with:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

// Quotes text as a string literal, decoding one code point at a time. Readable characters are
// copied as their original bytes, the common specials get short escapes, and the rest become hex
// escapes.
SharedString repr_string(std::string_view text) {
    std::string out;
    // Exact for text without escapes: the bytes plus two quotes.
    out.reserve(text.size() + 2);
    out += '"';
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t i = 0;
    while (i < length) {
        // U8_NEXT moves i past the character, so the start is kept to copy the bytes from start to
        // i unchanged.
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) {
            // Not UTF-8: show the replacement character rather than raw bytes.
            append_hex_escape(out, 0xFFFD);
            continue;
        }
        // The quote and the backslash have to be caught here, since both lie in the printable
        // ASCII range that is copied verbatim below. Each continue goes on with the enclosing
        // while loop.
        switch (c) {
            case 0:
                out += "\\u{0}";
                continue;
            case '"':
                out += "\\\"";
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            default:
                break;
        }
        // Printable ASCII skips the Unicode property lookups. DEL, 0x7F, is outside the range and
        // is escaped as a control character.
        if ((c >= 0x20 && c <= 0x7E) || !needs_escape(c))
            out.append(text.data() + start, static_cast<std::size_t>(i - start));
        else
            append_hex_escape(out, static_cast<uint32_t>(c));
    }
    out += '"';
    return SharedString(out);
}

// Uses the angle-bracket form only for text the lexer accepts as a label; other names take the
// call form, quoted through repr_string so that quotes and control characters in them are escaped.
SharedString repr_label(Label label) {
    auto resolved = label.name.resolve();
    std::string_view text = resolved.view();
    std::string out;
    if (syntax::is_label_text(text)) {
        out = "<";
        out += text;
        out += ">";
    } else {
        out = "label(";
        out += repr_string(text).view();
        out += ")";
    }
    return SharedString(out);
}

SharedString repr_function(const Function& function) {
    if (auto name = function_name(function)) return SharedString(*name);
    return SharedString(kAnonymous);
}

// The entry point for nested values too: repr_array calls it per item, and it is handed to
// repr_arguments as a callback. Each nested call therefore passes through the same guard, and the
// array (1, 2) costs three steps.
SharedString repr_value(const Value& value) {
    // Must stay alive until the return, because its lifetime is what marks this level as open
    // while nested values print.
    ReprDepth depth;
    if (depth.too_deep()) return kReprElided;
    switch (value.kind()) {
        case ValueKind::none:
            return "none";
        case ValueKind::auto_:
            return "auto";
        case ValueKind::bool_:
            return value.get<bool>() ? "true" : "false";
        case ValueKind::int_:
            return SharedString(std::to_string(value.get<int64_t>()));
        case ValueKind::float_:
            // The separator is forced so that a whole float prints as 1.0 and stays distinct from
            // the integer 1.
            return repr_float(value.get<double>(), false, 0, true, "");
        case ValueKind::length:
            return repr_length(value.get<Length>());
        case ValueKind::angle:
            return repr_angle(value.get<Angle>());
        case ValueKind::ratio:
            return repr_ratio(value.get<Ratio>());
        case ValueKind::relative:
            return repr_relative(value.get<Relative>());
        case ValueKind::fraction:
            return repr_fraction(value.get<Fraction>());
        case ValueKind::color:
            return repr_color(value.get<Color>());
        case ValueKind::gradient:
            return SharedString(repr_gradient(value.get<Gradient>()));
        case ValueKind::tiling:
            return SharedString(repr_tiling(value.get<Tiling>()));
        case ValueKind::symbol:
            return symbol_repr(value.get<Symbol>());
        case ValueKind::version:
            return repr_version(value.get<Version>());
        case ValueKind::str:
            return repr_string(value.get<SharedString>().view());
        case ValueKind::bytes:
            // Gives the length only, never the contents, so large buffers stay cheap to print.
            return "bytes(" + std::to_string(bytes_data(value.get<Bytes>()).size()) + ")";
        case ValueKind::label:
            return repr_label(value.get<Label>());
        case ValueKind::datetime:
            return datetime_repr(value.get<Datetime>());
        case ValueKind::decimal:
            return value.get<Decimal>().repr();
        case ValueKind::duration:
            return duration_repr(value.get<Duration>());
        case ValueKind::content:
            return repr_content(value.get<Content>());
        case ValueKind::styles:
            return "..";
        case ValueKind::array:
            return repr_array(value.get<Array>());
        case ValueKind::dictionary:
            return repr_dictionary(value.get<Dictionary>());
        case ValueKind::function:
            return repr_function(value.get<Function>());
        case ValueKind::arguments:
            return repr_arguments(value.get<Arguments>(), &repr_value);
        case ValueKind::type: {
            const Type& type = value.get<Type>();
            // The values auto and none already print as those bare words, so their types need the
            // type(..) form to be told apart.
            if (type.record().id == NativeTypeId::auto_) return "type(auto)";
            if (type.record().id == NativeTypeId::none) return "type(none)";
            return SharedString(type.name());
        }
        case ValueKind::module: {
            const Module& module = value.get<Module>();
            if (!module.has_name()) return "<module>";
            return "<module " + module.name.str() + ">";
        }
        case ValueKind::dynamic:
            return value.get<DynamicValue>()->repr();
    }
    // Reached only for a kind that matches none of the cases above, since each of them returns.
    return "..";
}

// Splits the choice of form from the building of content, which display_value does from this
// result. The text is filled in only for forms that use it.
DisplayParts display_parts(const Value& value) {
    switch (value.kind()) {
        case ValueKind::none:
            return {DisplayForm::empty, {}};
        case ValueKind::int_:
            // Not the same text as the repr: a negative integer gets the U+2212 minus sign here
            // and an ASCII hyphen in repr_value.
            return {DisplayForm::text, format_int_radix(value.get<int64_t>(), 10)};
        case ValueKind::float_:
            return {DisplayForm::text, display_float(value.get<double>())};
        case ValueKind::symbol:
            // Every form shows its current variant: table lists, modified
            // symbols and the one-character symbols of escapes and shorthands.
            return {DisplayForm::symbol, SharedString(symbol_text(value.get<Symbol>()))};
        case ValueKind::version: {
            std::string out;
            for (uint32_t c : value.get<Version>().components) {
                // Each component adds at least one digit, so an empty string means the first one:
                // components 1, 2, 0 give 1.2.0.
                if (!out.empty()) out += '.';
                out += std::to_string(c);
            }
            return {DisplayForm::text, SharedString(out)};
        }
        case ValueKind::str:
            return {DisplayForm::text, value.get<SharedString>()};
        case ValueKind::decimal:
            return {DisplayForm::text, SharedString(value.get<Decimal>().display())};
        // The text stays empty because display_value goes back to the value itself for these two.
        case ValueKind::content:
        case ValueKind::module:
            return {DisplayForm::content, {}};
        default:
            return {DisplayForm::raw_code, repr_value(value)};
    }
}

// Gives a function or content the span only if it is still detached, so the first location
// attached is the one kept. Other kinds pass through unchanged.
Value spanned_value(Value value, NodeSpan span) {
    if (const auto* function = value.get_if<Function>()) {
        if (function->span.bits != NodeSpan::detached().bits) return value;
        Function spanned = *function;
        spanned.span = span;
        return Value(std::move(spanned));
    }
    if (const auto* content = value.get_if<Content>()) {
        if (content->span().bits != NodeSpan::detached().bits) return value;
        return Value(content_spanned(*content, span));
    }
    return value;
}

// Appends in place when left is the sole owner of a growable buffer and otherwise builds a joined
// copy, so other holders of left's old bytes do not see the change.
void bytes_append(Bytes& left, Bytes right) {
    auto tail = bytes_data(right);
    if (tail.empty()) return;
    // Taking over right avoids a copy; tail is not used again after the move.
    if (bytes_data(left).empty()) {
        left = std::move(right);
        return;
    }
    // If right shares left's source, left is not unique, so appending a buffer to itself takes the
    // copying path and never inserts a vector's own range into itself.
    if (left.source.is_unique() && left.source->buffer->owns_bytes()) {
        // get_mut forgets the cached hash.
        auto& bytes = left.source.make_mut().buffer.get_mut().bytes;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return;
    }
    auto head = bytes_data(left);
    std::vector<uint8_t> joined;
    joined.reserve(head.size() + tail.size());
    joined.insert(joined.end(), head.begin(), head.end());
    joined.insert(joined.end(), tail.begin(), tail.end());
    left = bytes_from_vector(std::move(joined));
}

// A nameless function gives Func(..), unlike the arrow form of repr_function.
std::string debug_function(const Function& function) {
    auto name = function_name(function);
    return "Func(" + std::string(name ? *name : std::string_view("..")) + ")";
}

std::string debug_bytes(const Bytes& bytes) {
    return "Bytes(" + std::to_string(bytes_data(bytes).size()) + ")";
}

}  // namespace quorel
