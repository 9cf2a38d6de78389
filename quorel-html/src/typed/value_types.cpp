/*
 * Turns a Quorel value into the text of an HTML attribute, guided by a tree of value types. Three
 * public functions switch on the same kind: one describes the accepted input for messages, one
 * tests whether a value fits, one converts it. Keywords, unions and lists are resolved there by
 * recursion, and the remaining kinds end in a single native conversion switch. A conversion gives
 * an error, a text that may be empty, or no text, which leaves the attribute out. Unions and bare
 * list items are picked by the test and then converted, so the test and the conversion have to
 * agree on types.
 */
#include "quorel/html/value_types.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/datetime.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/duration.hpp"
#include "quorel/foundations/float.hpp"
#include "quorel/foundations/str.hpp"
#include "quorel/foundations/type.hpp"
#include "quorel/html/css.hpp"
#include "quorel/layout/diag_glue.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/utils/utf8.hpp"

namespace quorel::html {

namespace {

using Kind = HtmlValueKind;

// Wraps a finished text as a success. An empty string still counts as a text here, unlike the
// empty optional that a false flag gives.
HtmlValueCast text(std::string value) {
    return std::optional<SharedString>(SharedString(std::move(value)));
}
// For text that is already shared, such as a matched keyword, so it does not pass through a
// std::string.
HtmlValueCast text(SharedString value) {
    return std::optional<SharedString>(std::move(value));
}

// Maps a kind to the one native type it stands for; both the description and the default
// acceptance test rest on this. Keyword ranges and unions have no single type and drop out to
// `none`, so the callers deal with those two in their own cases before asking.
NativeTypeId native_type_of(Kind kind) {
    switch (kind) {
        case Kind::Flag:
        case Kind::BoolAsTrueFalse:
        case Kind::BoolAsYesNo:
        case Kind::BoolAsOnOff:
            return NativeTypeId::bool_;
        case Kind::NoneAsNone:
        case Kind::NoneAsBlank:
        case Kind::NoneAsUndefined:
            return NativeTypeId::none;
        case Kind::AutoAsAuto:
            return NativeTypeId::auto_;
        case Kind::DirectionAsLtrRtl:
            return NativeTypeId::direction;
        case Kind::PlainText:
        case Kind::SingleCharacter:
            return NativeTypeId::str;
        case Kind::AnyInteger:
        case Kind::IntegerAtLeastZero:
        case Kind::IntegerAboveZero:
            return NativeTypeId::int_;
        case Kind::AnyNumber:
        case Kind::NumberAboveZero:
            return NativeTypeId::float_;
        case Kind::DateOrTime:
            return NativeTypeId::datetime;
        case Kind::TimeSpan:
            return NativeTypeId::duration;
        case Kind::ColorValue:
            return NativeTypeId::color;
        case Kind::PixelPair:
        case Kind::ListOf:
            return NativeTypeId::array;
        case Kind::SrcsetCandidate:
        case Kind::SizesEntry:
            return NativeTypeId::dictionary;
        case Kind::KeywordRange:
        case Kind::AnyOf:
            break;
    }
    return NativeTypeId::none;
}

// A value of another type than the kind's own.
std::unexpected<HintedMessage> wrong_type(const HtmlValueType& type, const Value& value) {
    // The description covers the whole type passed in: a union names its alternatives, and a list
    // with `single` names its item type as well.
    return std::unexpected(describe_cast_error(html_value_describe_input(type), value));
}

// The hint becomes a further entry behind the message; an empty one adds nothing.
std::unexpected<HintedMessage> failure(std::string message, std::string hint = {}) {
    HintedMessage out = hinted_message_from_text(SharedString(std::move(message)));
    if (!hint.empty()) out.push_back(SharedString(std::move(hint)));
    return std::unexpected(std::move(out));
}

// The CSS number form, with the texts of the values it has none for.
std::string number_text(double value) {
    // NaN and the infinities are caught here, so `css_number_text` gets finite values from this
    // function.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    std::string out;
    css_number_text(out, value);
    return out;
}

// Pads with zeros to at least `width` digits and does not cut longer numbers. The sign sits in the
// format and the digits come from the magnitude, so it takes no room from the width: -5 at width 4
// gives "-0005", where a plain "%04lld" would give "-005".
std::string padded(long long value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, value < 0 ? "-%0*lld" : "%0*lld", width,
                  value < 0 ? -value : value);
    return buffer;
}

// Writes the date, the time, or both joined by a `T`. The parts are optional and are dereferenced
// only once `has_date` or `has_time` has confirmed them. Year 2024, month 3, day 5 with 9:07:00
// becomes "2024-03-05T09:07".
std::string datetime_text(const Datetime& datetime) {
    std::string out;
    if (datetime.has_date())
        out += padded(*datetime.year(), 4) + "-" + padded(*datetime.month(), 2) + "-" +
               padded(*datetime.day(), 2);
    if (datetime.has_time()) {
        // A time without a date starts directly with the hour.
        if (!out.empty()) out += 'T';
        out += padded(*datetime.hour(), 2) + ":" + padded(*datetime.minute(), 2);
        // Zero seconds are dropped, so 9:07:00 is "09:07" while 9:07:30 is "09:07:30".
        if (*datetime.second() != 0) out += ":" + padded(*datetime.second(), 2);
    }
    return out;
}

// Joins the positive parts with spaces, largest unit first: one day and 30 minutes give "1d 30m".
// Parts that are zero or negative are skipped.
std::string duration_text(Duration duration) {
    const DurationParts parts = duration_decompose(duration);
    std::string out;
    auto part = [&](int64_t amount, char unit) {
        if (amount <= 0) return;
        if (!out.empty()) out += ' ';
        out += std::to_string(amount);
        out += unit;
    };
    part(parts.weeks, 'w');
    part(parts.days, 'd');
    part(parts.hours, 'h');
    part(parts.minutes, 'm');
    // Seconds are also written when no larger unit was, so the text is never empty: a zero
    // duration gives "0s".
    if (parts.seconds > 0 || out.empty()) {
        if (!out.empty()) out += ' ';
        out += std::to_string(parts.seconds > 0 ? parts.seconds : 0);
        out += 's';
    }
    return out;
}

// Writes two non-negative integers as width, `x`, height: (16, 32) becomes "16x32". The first item
// that fails its cast ends the conversion, so a bad width hides a bad height.
HtmlValueCast pixel_pair(const HtmlValueType& type, const Value& value) {
    const Array* array = value.get_if<Array>();
    if (!array) return wrong_type(type, value);
    // Has to come before the two index accesses below, which rely on exactly two items.
    if (array->items().size() != 2)
        return failure("array must contain exactly two items",
                       "the first item determines the value for the X axis and the second item the "
                       "value for the "
                       "Y axis");
    const uint64_t width = QTRY(cast_non_negative_int(array->items()[0]));
    const uint64_t height = QTRY(cast_non_negative_int(array->items()[1]));
    return text(std::to_string(width) + "x" + std::to_string(height));
}

// Takes the key out, failing as the dictionary does when it is missing.
HintedMessageResult<Value> take_key(Dictionary& dict, std::string_view key) {
    // The plain message is turned into a hinted one so that callers can pass it on with QTRY.
    MessageResult<Value> taken = dictionary_take(dict, key);
    if (!taken) return std::unexpected(hinted_message_from_text(std::move(taken).error()));
    return std::move(*taken);
}

// Builds one image candidate: the source, then an optional width or density. With src "a.png",
// width 200 gives "a.png 200w", density 2 gives "a.png 2x", and neither gives "a.png" alone.
HtmlValueCast srcset_candidate(const HtmlValueType& type, const Value& value) {
    const Dictionary* given = value.get_if<Dictionary>();
    if (!given) return wrong_type(type, value);
    // Works on a copy, since taking keys out changes the dictionary and the given value is const.
    Dictionary dict = *given;
    const SharedString src = QTRY(cast_value_to_str(QTRY(take_key(dict, "src"))));
    std::optional<uint64_t> width;
    std::optional<double> density;
    // Both descriptors are optional, so they are looked up first; `take_key` would fail on a
    // missing key.
    if (dictionary_find(dict, "width"))
        width = QTRY(cast_positive_int(QTRY(take_key(dict, "width"))));
    if (dictionary_find(dict, "density"))
        density = QTRY(cast_positive_float(QTRY(take_key(dict, "density"))));
    static constexpr std::string_view valid[] = {"src", "width", "density"};
    // Has to follow the takes above: the known keys are gone by now, and what is left in the copy
    // is unexpected.
    if (auto rest = dict_reject_unexpected_keys(dict, std::span<const std::string_view>(valid));
        !rest)
        return std::unexpected(hinted_message_from_text(std::move(rest).error()));
    const std::string_view s = src.view();
    // Also guards the next check, because `front` and `back` are undefined on an empty view.
    if (s.empty()) return failure("`src` must not be empty");
    // Commas separate the candidates of a srcset, so one at either end would read as a separator.
    // A comma in the middle passes here, but an enclosing comma-separated list still refuses the
    // piece.
    if (s.front() == ',' || s.back() == ',')
        return failure("`src` must not start or end with a comma");
    if (width && density) return failure("cannot specify both `width` and `density`");
    std::string out(s);
    if (width) out += " " + std::to_string(*width) + "w";
    if (density) out += " " + number_text(*density) + "x";
    return text(std::move(out));
}

// Writes a media condition and the size that goes with it. The parentheses are added here, so the
// condition is given without them: "min-width: 600px" with 12pt becomes "(min-width: 600px) 12pt".
HtmlValueCast sizes_entry(const HtmlValueType& type, const Value& value) {
    const Dictionary* given = value.get_if<Dictionary>();
    if (!given) return wrong_type(type, value);
    Dictionary dict = *given;
    const SharedString condition = QTRY(cast_value_to_str(QTRY(take_key(dict, "condition"))));
    HintedMessageResult<Length> size =
        Castable<Length>::cast_from_value(QTRY(take_key(dict, "size")));
    if (!size) {
        // The cast's own message stays in front and the two hints are appended behind it.
        HintedMessage error = std::move(size).error();
        error.push_back(SharedString(
            "CSS lengths that are not expressible as Quorel lengths are not yet supported"));
        error.push_back(SharedString("you can use `html.elem` to create a raw attribute"));
        return std::unexpected(std::move(error));
    }
    std::string out = "(" + std::string(condition.view()) + ") ";
    css_length_text(out, *size);
    return text(std::move(out));
}

// Names the separator for messages. Space and comma get a word, anything else is quoted, so a
// semicolon reads as ';' in single quotes.
std::string separator_name(char32_t separator) {
    if (separator == U' ') return "space";
    if (separator == U',') return "comma";
    std::string out = "'";
    append_utf8(out, separator);
    return out + "'";
}

// Converts the entries by the item type and joins them, stopping at the first one that fails. An
// empty array gives an empty text, which still sets the attribute. With `single`, a bare value of
// the item type stands for itself and skips the separator check.
HtmlValueCast list_of(const HtmlValueType& type, Value value) {
    const HtmlValueType& item = *type.item;
    if (const Array* array = value.get_if<Array>()) {
        std::string separator;
        append_utf8(separator, type.separator);
        // Commas are joined with a space behind them, yet the check below looks for the bare
        // separator, so an item "a,b" is refused even without a space.
        const std::string joint = type.separator == U',' ? ", " : separator;
        std::string out;
        bool first = true;
        for (const Value& entry : array->items()) {
            std::optional<SharedString> piece = QTRY(html_value_cast(item, entry));
            // Item types never leave an attribute out; an empty piece stands in.
            const std::string_view piece_text = piece ? piece->view() : std::string_view();
            // An item holding the separator would read back as several: "a b" in a space-separated
            // list could not be told from "a" and "b".
            if (piece_text.find(separator) != std::string_view::npos) {
                const std::string name = separator_name(type.separator);
                return failure(
                    "array item may not contain a " + name,
                    "the array attribute will be encoded as a " + name + "-separated string");
            }
            // Testing `out.empty()` would not do, as an empty first piece leaves it empty: "" and
            // "b" in a comma list must give ", b".
            if (!first) out += joint;
            first = false;
            out += piece_text;
        }
        return text(std::move(out));
    }
    // Asking first means that a value of neither shape is reported against the whole list type,
    // not just against the item type.
    if (type.single && html_value_accepts(item, value))
        return html_value_cast(item, std::move(value));
    return wrong_type(type, value);
}

// Converts the kinds that do not need recursion. Most cases test the type first and report a
// mismatch through the description; the range is then left to the cast, which words its own error.
HtmlValueCast native_cast(const HtmlValueType& type, const Value& value) {
    switch (type.kind) {
        case Kind::Flag: {
            const bool* flag = value.get_if<bool>();
            if (!flag) return wrong_type(type, value);
            // False gives no text and so leaves the attribute out, while true gives an empty text
            // and so sets it.
            if (!*flag) return std::optional<SharedString>();
            return text(SharedString());
        }
        // The value is the same for the three kinds and the kind alone picks the word. The blank
        // form is an empty text, so the attribute is still present, unlike with a false flag.
        case Kind::NoneAsNone:
        case Kind::NoneAsBlank:
        case Kind::NoneAsUndefined:
            if (!value.is<NoneValue>()) return wrong_type(type, value);
            return text(std::string(type.kind == Kind::NoneAsNone    ? "none"
                                    : type.kind == Kind::NoneAsBlank ? ""
                                                                     : "undefined"));
        case Kind::AutoAsAuto:
            if (!value.is<AutoValue>()) return wrong_type(type, value);
            return text(std::string("auto"));
        case Kind::BoolAsTrueFalse:
        case Kind::BoolAsYesNo:
        case Kind::BoolAsOnOff: {
            const bool* flag = value.get_if<bool>();
            if (!flag) return wrong_type(type, value);
            static constexpr std::pair<const char*, const char*> words[] = {
                {"true", "false"}, {"yes", "no"}, {"on", "off"}};
            // The kind's distance from `BoolAsTrueFalse` is the row: `BoolAsOnOff` is 2 and picks
            // "on" and "off". The three kinds must therefore stay adjacent and in this order in
            // the enum, or the wrong pair is read, or one past the table.
            const auto& [yes, no] =
                words[static_cast<int>(type.kind) - static_cast<int>(Kind::BoolAsTrueFalse)];
            return text(std::string(*flag ? yes : no));
        }
        case Kind::DirectionAsLtrRtl: {
            // A vertical direction passes `html_value_accepts` and fails only here. In a union it
            // therefore ends with this error, and later alternatives are not tried.
            std::optional<Direction> direction = direction_of(value);
            if (!direction) return wrong_type(type, value);
            if (*direction == Direction::LTR) return text(std::string("ltr"));
            if (*direction == Direction::RTL) return text(std::string("rtl"));
            return failure("direction must be horizontal");
        }
        // No type test of its own: the string cast rejects other values with its own message.
        case Kind::PlainText:
            return text(QTRY(cast_value_to_str(value)));
        case Kind::SingleCharacter: {
            const char32_t c = QTRY(cast_char(value));
            std::string out;
            append_utf8(out, c);
            return text(std::move(out));
        }
        case Kind::AnyInteger:
            if (!value.is<int64_t>()) return wrong_type(type, value);
            return text(std::to_string(value.get<int64_t>()));
        // After the type test the cast has just the range to judge: -1 is an integer and gets the
        // range error, not the type error.
        case Kind::IntegerAtLeastZero:
            if (!value.is<int64_t>()) return wrong_type(type, value);
            return text(std::to_string(QTRY(cast_non_negative_int(value))));
        case Kind::IntegerAboveZero:
            if (!value.is<int64_t>()) return wrong_type(type, value);
            return text(std::to_string(QTRY(cast_positive_int(value))));
        // Asks whether the value casts to a double, as `html_value_accepts` does, instead of
        // requiring a stored double.
        case Kind::AnyNumber:
            if (!Castable<double>::can_cast(value)) return wrong_type(type, value);
            return text(number_text(QTRY(Castable<double>::cast_from_value(value))));
        case Kind::NumberAboveZero:
            if (!Castable<double>::can_cast(value)) return wrong_type(type, value);
            return text(number_text(QTRY(cast_positive_float(value))));
        case Kind::DateOrTime:
            if (!value.is<Datetime>()) return wrong_type(type, value);
            return text(datetime_text(value.get<Datetime>()));
        case Kind::TimeSpan:
            if (!value.is<Duration>()) return wrong_type(type, value);
            return text(duration_text(value.get<Duration>()));
        case Kind::ColorValue: {
            if (!value.is<Color>()) return wrong_type(type, value);
            std::string out;
            css_color_text(out, value.get<Color>());
            return text(std::move(out));
        }
        case Kind::PixelPair:
            return pixel_pair(type, value);
        case Kind::SrcsetCandidate:
            return srcset_candidate(type, value);
        case Kind::SizesEntry:
            return sizes_entry(type, value);
        // `html_value_cast` resolves these before it calls this function; they are listed to
        // complete the switch.
        case Kind::KeywordRange:
        case Kind::AnyOf:
        case Kind::ListOf:
            break;
    }
    return wrong_type(type, value);
}

}  // namespace

// Builds the union of everything the type takes, recursing into alternatives and items. Keywords
// enter as literal strings with their docs, and a list mentions its item type only if a bare item
// is allowed.
AcceptedInput html_value_describe_input(const HtmlValueType& type) {
    switch (type.kind) {
        case Kind::KeywordRange: {
            AcceptedInput out = AcceptedInput::empty_union();
            for (const HtmlKeywordEntry& entry : type.keywords)
                out = union_of_accepted_inputs(std::move(out),
                                               AcceptedInput::of_string(entry.keyword, entry.docs));
            return out;
        }
        case Kind::AnyOf: {
            AcceptedInput out = AcceptedInput::empty_union();
            for (const HtmlValueType& alternative : type.alternatives)
                out = union_of_accepted_inputs(std::move(out),
                                               html_value_describe_input(alternative));
            return out;
        }
        case Kind::ListOf: {
            AcceptedInput array = AcceptedInput::of_type(NativeTypeId::array);
            if (!type.single) return array;
            return union_of_accepted_inputs(std::move(array),
                                            html_value_describe_input(*type.item));
        }
        default:
            return AcceptedInput::of_type(native_type_of(type.kind));
    }
}

// Judges the type of a value and, for keywords, its content, but not its range: -1 is accepted for
// `IntegerAboveZero` and fails later in the cast. Unions depend on this, since the first
// alternative that accepts a value is the one whose error the user sees.
bool html_value_accepts(const HtmlValueType& type, const Value& value) {
    switch (type.kind) {
        // Symbols count as text too. The length is not looked at for a single character;
        // `cast_char` decides on that.
        case Kind::PlainText:
        case Kind::SingleCharacter:
            return value.is<SharedString>() || value.is<Symbol>();
        case Kind::AnyNumber:
        case Kind::NumberAboveZero:
            return Castable<double>::can_cast(value);
        case Kind::DirectionAsLtrRtl:
            return direction_of(value).has_value();
        // Compared byte for byte, so case matters, and a symbol does not match even if its text
        // would.
        case Kind::KeywordRange: {
            const SharedString* s = value.get_if<SharedString>();
            if (!s) return false;
            for (const HtmlKeywordEntry& entry : type.keywords)
                if (entry.keyword == s->view()) return true;
            return false;
        }
        case Kind::AnyOf:
            for (const HtmlValueType& alternative : type.alternatives)
                if (html_value_accepts(alternative, value)) return true;
            return false;
        case Kind::ListOf:
            // An array is accepted whatever it holds, so a bad entry is reported by `list_of` as
            // such.
            return value.is<Array>() || (type.single && html_value_accepts(*type.item, value));
        default: {
            const NativeTypeId id = native_type_of(type.kind);
            // Types are compared by address, which needs one object per type behind both calls.
            return &value_type(value) == &native_type(id);
        }
    }
}

// Entry point of the conversion. The value is taken by copy so that it can be moved down into the
// alternative or the list.
HtmlValueCast html_value_cast(const HtmlValueType& type, Value value) {
    switch (type.kind) {
        case Kind::KeywordRange:
            // Acceptance implies a string, so the `get` below cannot miss, and the given string
            // itself becomes the text.
            if (html_value_accepts(type, value)) return text(value.get<SharedString>());
            return wrong_type(type, value);
        case Kind::AnyOf:
            // Order matters: the first alternative that accepts the value is final, even if its
            // cast then fails. With `IntegerAboveZero` listed before `AnyInteger`, -1 is an error.
            for (const HtmlValueType& alternative : type.alternatives)
                if (html_value_accepts(alternative, value))
                    return html_value_cast(alternative, std::move(value));
            return wrong_type(type, value);
        case Kind::ListOf:
            return list_of(type, std::move(value));
        default:
            return native_cast(type, value);
    }
}

}  // namespace quorel::html
