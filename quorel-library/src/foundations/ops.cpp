// The arithmetic and logical operators. Each dispatches with one switch on
// the left operand's kind and one on the right's; a pair without a row is the
// operator's own message naming both types, and nothing is ever converted
// beyond what a row says.
#include "quorel/foundations/ops.hpp"

#include <cstdint>
#include <string>

#include "quorel/foundations/args_type.hpp"
#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/ops_standins.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/str.hpp"
#include "quorel/foundations/symbol.hpp"

namespace quorel {

namespace {

using Result = HintedMessageResult<Value>;
using K = ValueKind;

std::unexpected<HintedMessage> fail(std::string message) {
    // The list holds just this message, with no hints after it.
    return std::unexpected(HintedMessage{SharedString(message)});
}
std::unexpected<HintedMessage> pass(SharedString message) {
    // Carries a helper's own message through unchanged, so that the user reads the specific reason
    // instead of a general one about the operator.
    return std::unexpected(HintedMessage{std::move(message)});
}
std::unexpected<HintedMessage> pass(const std::string& message) {
    return std::unexpected(HintedMessage{SharedString(message)});
}
std::unexpected<HintedMessage> too_large() {
    // Shared by int, decimal and duration arithmetic, whose results are all bounded.
    return fail("value is too large");
}

std::string type_name(const Value& value) {
    return std::string(value_type(value).long_name);
}

// The payload of an operand that is taken over, moved out of the value.
template <class T>
T take(Value& value) {
    // The variant keeps its alternative but the payload is moved from, so sizes and contents have
    // to be read before this call.
    return std::move(std::get<T>(static_cast<ValueVariant&>(value)));
}

double as_float(const Value& number) {
    // Callers must have checked is_int_or_float, since any other kind falls through to the float
    // read. Ints beyond 2 to the power 53 may be rounded.
    if (number.kind() == K::int_) return static_cast<double>(number.get<int64_t>());
    return number.get<double>();
}

bool is_int_or_float(K kind) {
    return kind == K::int_ || kind == K::float_;
}

Result decimal_result(std::optional<Decimal> result) {
    // The checked decimal operations report a result that does not fit as an empty optional.
    if (!result) return too_large();
    return Value(*result);
}

// An int operand meeting a decimal becomes that decimal exactly.
Decimal as_decimal(const Value& number) {
    // Only for ints and decimals. Floats are kept out by the callers, which is why no operator
    // here mixes a decimal with a float.
    if (number.kind() == K::int_) return Decimal::from_i64(number.get<int64_t>());
    return number.get<Decimal>();
}

Result duration_result(std::optional<Duration> result) {
    if (!result) return too_large();
    return Value(*result);
}

template <class T>
Result expected_result(std::expected<T, std::string> result) {
    // The helpers for dates and durations explain their own failures, so their text is kept
    // instead of the general too large message.
    if (!result) return pass(result.error());
    return Value(std::move(*result));
}

// The text of a string or symbol operand.
std::optional<SharedString> text_of(const Value& value) {
    if (const auto* text = value.get_if<SharedString>()) return *text;
    if (const auto* symbol = value.get_if<Symbol>()) return SharedString(symbol_text(*symbol));
    // Callers that dereference the result directly have already tested for string or symbol.
    return std::nullopt;
}

// The number of pieces a sequence made of `content` starts with.
uint64_t sequence_pieces(const Content& content) {
    // Counts the top level only: a sequence nested as a child is one piece, however many it holds
    // itself.
    if (const auto* seq = content_as<SequenceElem>(content)) return seq->children.size();
    return 1;
}

// Joining is bounded like repetition: a value doubled in a loop must end in
// an error before it exhausts memory.
std::optional<SharedString> joined_too_long(uint64_t left, uint64_t right, uint64_t limit,
                                            std::string_view what) {
    // Written without adding left and right, as that sum could wrap around. With a limit of 10 and
    // left 7, a right of 3 passes and 4 does not; the first test keeps the subtraction from going
    // below zero.
    if (left <= limit && right <= limit - left) return std::nullopt;
    return SharedString("the " + std::string(what) + " is too long");
}

// Shared with joining: the rows of addition that join texts, content and
// collections. Nothing, and both operands untouched, when the pair has no
// such row.
std::optional<MessageResult<Value>> concat_values(Value& left, Value& right) {
    const K l = left.kind();
    const K r = right.kind();
    const bool l_text = l == K::str || l == K::symbol;
    const bool r_text = r == K::str || r == K::symbol;
    // Two layers with different meanings: a filled optional says that the pair has a row, and the
    // error inside says that this row failed. Callers then show this text and not their own
    // message about unsupported types.
    auto too_long = [](SharedString message) -> std::optional<MessageResult<Value>> {
        return MessageResult<Value>(std::unexpected(std::move(message)));
    };
    // Sizes without a copy of the text: a string taken over unshared grows in
    // place, so no other handle to it may be alive while it appends.
    auto text_size = [](const Value& value) {
        // A string is measured through a reference; only a symbol has its text built for this.
        return value.is<SharedString>() ? value.get<SharedString>().size() : text_of(value)->size();
    };
    if (l_text && r_text) {
        // Checked before anything is taken, so the limit is enforced before any text is copied or
        // grown.
        if (auto error = joined_too_long(text_size(left), text_size(right),
                                         max_repeated_string_bytes, "string"))
            return too_long(std::move(*error));
        // A string on the left gives up its buffer and is extended in place, which keeps repeated
        // appending in a loop cheap. A symbol has no such buffer and starts a new string.
        SharedString out = l == K::str ? take<SharedString>(left) : *text_of(left);
        if (r == K::str) {
            out.append(right.get<SharedString>().view());
        } else {
            out.append(text_of(right)->view());
        }
        return Value(std::move(out));
    }
    if (l_text && r == K::content) {
        // The text will become a single piece, hence the fixed 1 on the left.
        if (auto error = joined_too_long(1, sequence_pieces(right.get<Content>()), kMaxArrayItems,
                                         "content"))
            return too_long(std::move(*error));
        return Value(
            content_concat(text_content_from_string(*text_of(left)), take<Content>(right)));
    }
    if (l == K::content && r_text) {
        if (auto error =
                joined_too_long(sequence_pieces(left.get<Content>()), 1, kMaxArrayItems, "content"))
            return too_long(std::move(*error));
        // The operands keep their places, as content is read in order and swapping them would swap
        // the output.
        return Value(
            content_concat(take<Content>(left), text_content_from_string(*text_of(right))));
    }
    // From here on both sides must be of one kind, so a pair such as an array and content has no
    // row.
    if (l != r) return std::nullopt;
    switch (l) {
        case K::content:
            if (auto error = joined_too_long(sequence_pieces(left.get<Content>()),
                                             sequence_pieces(right.get<Content>()), kMaxArrayItems,
                                             "content"))
                return too_long(std::move(*error));
            return Value(content_concat(take<Content>(left), take<Content>(right)));
        case K::bytes: {
            // Bytes share the limit of strings, since both are counted in bytes; arrays and
            // content share the limit on items.
            if (auto error = joined_too_long(bytes_data(left.get<Bytes>()).size(),
                                             bytes_data(right.get<Bytes>()).size(),
                                             max_repeated_string_bytes, "byte sequence"))
                return too_long(std::move(*error));
            Bytes out = take<Bytes>(left);
            // The left bytes were moved into a local first, so the append works on a handle that
            // this function owns.
            bytes_append(out, take<Bytes>(right));
            return Value(std::move(out));
        }
        case K::array: {
            if (auto error =
                    joined_too_long(left.get<Array>().items().size(),
                                    right.get<Array>().items().size(), kMaxArrayItems, "array"))
                return too_long(std::move(*error));
            // Both sizes were read above, because after the move the left array can no longer be
            // measured.
            Array out = take<Array>(left);
            append_values(out.items_mut(), take<Array>(right));
            return Value(std::move(out));
        }
        case K::dictionary: {
            Dictionary out = take<Dictionary>(left);
            dictionary_extend(out, take<Dictionary>(right));
            return Value(std::move(out));
        }
        case K::arguments:
            return Value(join_arguments(take<Arguments>(left), take<Arguments>(right)));
        default:
            // Two booleans or two ints end here, for instance. Nothing has been moved, so the
            // caller can still name both types in its message.
            return std::nullopt;
    }
}

}  // namespace

HintedMessageResult<Value> op_pos(Value value) {
    switch (value.kind()) {
        case K::int_:
        case K::float_:
        case K::length:
        case K::angle:
        case K::ratio:
        case K::relative:
        case K::fraction:
        case K::decimal:
            // Numeric kinds come back unchanged; the operator only checks that a sign makes sense.
            return value;
        // These kinds get a message that says unary, while others such as booleans and durations
        // get the shorter wording at the end. Moving a kind between the groups changes what users
        // read.
        case K::symbol:
        case K::str:
        case K::bytes:
        case K::datetime:
        case K::content:
        case K::array:
        case K::dictionary:
            return fail("cannot apply unary '+' to " + type_name(value));
        case K::dynamic:
            // Several types share the dynamic kind, so the type id is needed to single out
            // alignments.
            if (value_type(value).id == NativeTypeId::alignment)
                return fail("cannot apply unary '+' to " + type_name(value));
            break;
        default:
            break;
    }
    return fail("cannot apply '+' to " + type_name(value));
}

HintedMessageResult<Value> op_neg(Value value) {
    switch (value.kind()) {
        case K::int_: {
            int64_t out = 0;
            // Subtracting from zero with a check catches the smallest int64, whose positive
            // counterpart does not exist; plain negation of it would be undefined.
            if (__builtin_sub_overflow(int64_t{0}, value.get<int64_t>(), &out)) return too_large();
            return Value(out);
        }
        case K::float_:
            return Value(-value.get<double>());
        case K::length:
            return Value(-value.get<Length>());
        case K::angle:
            return Value(-value.get<Angle>());
        case K::ratio:
            return Value(-value.get<Ratio>());
        case K::relative:
            return Value(-value.get<Relative>());
        case K::fraction:
            return Value(-value.get<Fraction>());
        case K::decimal:
            return Value(value.get<Decimal>().negated());
        case K::duration: {
            const Duration& d = value.get<Duration>();
            // The smallest second count has no negation.
            if (d.seconds() == INT64_MIN) return too_large();
            // Both parts change sign together: 1 second and 500000000 nanoseconds become -1 and
            // -500000000, which is minus one and a half seconds.
            return duration_result(Duration::from_parts(-d.seconds(), -d.nanoseconds()));
        }
        case K::datetime:
            return fail("cannot apply unary '-' to " + type_name(value));
        default:
            return fail("cannot apply '-' to " + type_name(value));
    }
}

HintedMessageResult<Value> op_not(Value value) {
    // There is no notion of truthiness: none, 0 and an empty string are all errors here.
    if (const bool* b = value.get_if<bool>()) return Value(!*b);
    return fail("cannot apply 'not' to " + type_name(value));
}

HintedMessageResult<Value> op_and(Value left, Value right) {
    // Both operands are already evaluated and both must be booleans, so false and 1 is an error
    // even though the left side would settle the answer.
    if (left.kind() == K::bool_ && right.kind() == K::bool_)
        return Value(left.get<bool>() && right.get<bool>());
    return fail("cannot apply 'and' to " + type_name(left) + " and " + type_name(right));
}

HintedMessageResult<Value> op_or(Value left, Value right) {
    // As strict as op_and: true or 1 fails instead of giving true.
    if (left.kind() == K::bool_ && right.kind() == K::bool_)
        return Value(left.get<bool>() || right.get<bool>());
    return fail("cannot apply 'or' to " + type_name(left) + " and " + type_name(right));
}

HintedMessageResult<Value> op_add(Value left, Value right) {
    // None is neutral on either side and must be handled first, as the switch has no row for it.
    // None plus none gives none.
    if (right.kind() == K::none) return left;
    if (left.kind() == K::none) return right;
    const K r = right.kind();
    switch (left.kind()) {
        case K::int_: {
            int64_t x = left.get<int64_t>();
            if (r == K::int_) {
                int64_t out = 0;
                // Ints never turn into floats to make room: the largest int64 plus 1 is an error.
                if (__builtin_add_overflow(x, right.get<int64_t>(), &out)) return too_large();
                return Value(out);
            }
            if (r == K::float_) return Value(static_cast<double>(x) + right.get<double>());
            // The int is converted exactly, so the sum keeps decimal precision. A float next to a
            // decimal has no row and ends in the message at the bottom.
            if (r == K::decimal)
                return decimal_result(as_decimal(left).checked_add(right.get<Decimal>()));
            break;
        }
        case K::float_:
            if (is_int_or_float(r)) return Value(left.get<double>() + as_float(right));
            break;
        case K::decimal:
            if (r == K::int_ || r == K::decimal)
                return decimal_result(left.get<Decimal>().checked_add(as_decimal(right)));
            break;
        case K::length: {
            const Length l = left.get<Length>();
            if (r == K::length) return Value(l + right.get<Length>());
            // Neither part can be expressed in the other, so both are kept: 2pt + 50% becomes a
            // relative of ratio 50% and length 2pt.
            if (r == K::ratio) return Value(Relative{right.get<Ratio>(), l});
            if (r == K::relative) {
                const Relative& rel = right.get<Relative>();
                // Only the length parts are added and the ratio is carried over: 2pt + (50% + 3pt)
                // gives 50% + 5pt.
                return Value(Relative{rel.ratio, l + rel.length});
            }
            // A length and a paint make a stroke of that thickness. The mirrored rows for color,
            // gradient and tiling accept the operands in the other order.
            if (auto paint = value_paint(right)) return stroke_into_value(std::move(*paint), l);
            break;
        }
        case K::ratio: {
            const Ratio x = left.get<Ratio>();
            if (r == K::ratio) return Value(x + right.get<Ratio>());
            if (r == K::length) return Value(Relative{x, right.get<Length>()});
            if (r == K::relative) {
                const Relative& rel = right.get<Relative>();
                return Value(Relative{x + rel.ratio, rel.length});
            }
            break;
        }
        case K::relative: {
            const Relative rel = left.get<Relative>();
            if (r == K::relative) return Value(rel + right.get<Relative>());
            if (r == K::length) return Value(Relative{rel.ratio, rel.length + right.get<Length>()});
            if (r == K::ratio) return Value(Relative{rel.ratio + right.get<Ratio>(), rel.length});
            break;
        }
        case K::angle:
            if (r == K::angle) return Value(left.get<Angle>() + right.get<Angle>());
            break;
        case K::fraction:
            if (r == K::fraction) return Value(left.get<Fraction>() + right.get<Fraction>());
            break;
        case K::color:
        case K::gradient:
        case K::tiling:
            // Dereferenced without a test, which relies on value_paint giving a paint for each of
            // the three kinds listed in this case.
            if (r == K::length) return stroke_into_value(*value_paint(left), right.get<Length>());
            break;
        case K::datetime:
            if (r == K::duration)
                return expected_result(
                    datetime_add_duration(left.get<Datetime>(), right.get<Duration>()));
            break;
        case K::duration:
            // Adding is allowed in both orders, so the operands are swapped to put the datetime
            // first, as the helper expects.
            if (r == K::datetime)
                return expected_result(
                    datetime_add_duration(right.get<Datetime>(), left.get<Duration>()));
            if (r == K::duration)
                return expected_result(duration_sum(left.get<Duration>(), right.get<Duration>()));
            break;
        case K::dynamic:
            // Only an alignment adds to an alignment; its own failures pass through.
            if (r == K::dynamic) {
                auto a = value_alignment(left);
                auto b = value_alignment(right);
                // Both must be alignments; other dynamic values go on to the general message. Two
                // alignments that cannot be combined return the reason given by add_alignments.
                if (a && b) {
                    auto sum = add_alignments(*a, *b);
                    if (!sum) return pass(sum.error());
                    return alignment_into_value(*sum);
                }
            }
            break;
        default:
            break;
    }
    // Reached by each case that broke out of the switch. No row above moves its operands before
    // breaking, so they arrive here whole.
    if (auto joined = concat_values(left, right)) {
        // The outer optional was tested above; this looks at the result inside, which may be a
        // length limit that was exceeded.
        if (!*joined) return pass(std::move(*joined).error());
        return std::move(**joined);
    }
    return fail("cannot add " + type_name(left) + " and " + type_name(right));
}

HintedMessageResult<Value> op_sub(Value left, Value right) {
    // None is not neutral here as it is in op_add, so 1 - none is an error.
    const K r = right.kind();
    switch (left.kind()) {
        case K::int_: {
            int64_t x = left.get<int64_t>();
            if (r == K::int_) {
                int64_t out = 0;
                // Needed at both ends of the range: the smallest int64 minus 1 overflows, and so
                // does 0 minus the smallest.
                if (__builtin_sub_overflow(x, right.get<int64_t>(), &out)) return too_large();
                return Value(out);
            }
            if (r == K::float_) return Value(static_cast<double>(x) - right.get<double>());
            if (r == K::decimal)
                return decimal_result(as_decimal(left).checked_sub(right.get<Decimal>()));
            break;
        }
        case K::float_:
            if (is_int_or_float(r)) return Value(left.get<double>() - as_float(right));
            break;
        case K::decimal:
            if (r == K::int_ || r == K::decimal)
                return decimal_result(left.get<Decimal>().checked_sub(as_decimal(right)));
            break;
        case K::length: {
            const Length l = left.get<Length>();
            if (r == K::length) return Value(l - right.get<Length>());
            // The ratio was subtracted, so it changes sign while the length stays: 2pt - 50% has
            // ratio -50% and length 2pt.
            if (r == K::ratio) return Value(Relative{-right.get<Ratio>(), l});
            if (r == K::relative) {
                const Relative& rel = right.get<Relative>();
                return Value(Relative{-rel.ratio, l - rel.length});
            }
            break;
        }
        case K::ratio: {
            const Ratio x = left.get<Ratio>();
            if (r == K::ratio) return Value(x - right.get<Ratio>());
            if (r == K::length) return Value(Relative{x, -right.get<Length>()});
            if (r == K::relative) {
                const Relative& rel = right.get<Relative>();
                // Both parts of the right side are subtracted: 100% - (30% + 5pt) gives ratio 70%
                // and length -5pt.
                return Value(Relative{x - rel.ratio, -rel.length});
            }
            break;
        }
        case K::relative: {
            const Relative rel = left.get<Relative>();
            if (r == K::relative) return Value(rel - right.get<Relative>());
            if (r == K::length) return Value(Relative{rel.ratio, rel.length - right.get<Length>()});
            if (r == K::ratio) return Value(Relative{rel.ratio - right.get<Ratio>(), rel.length});
            break;
        }
        case K::angle:
            if (r == K::angle) return Value(left.get<Angle>() - right.get<Angle>());
            break;
        case K::fraction:
            if (r == K::fraction) return Value(left.get<Fraction>() - right.get<Fraction>());
            break;
        case K::datetime:
            // A datetime accepts another datetime or a duration on its right. The reverse, a
            // duration minus a datetime, has no row.
            if (r == K::datetime)
                return expected_result(
                    datetime_difference(left.get<Datetime>(), right.get<Datetime>()));
            if (r == K::duration)
                return expected_result(
                    datetime_sub_duration(left.get<Datetime>(), right.get<Duration>()));
            break;
        case K::duration:
            if (r == K::duration)
                return expected_result(
                    duration_difference(left.get<Duration>(), right.get<Duration>()));
            break;
        default:
            break;
    }
    // The right operand is named first because the sentence reads subtract this from that.
    return fail("cannot subtract " + type_name(right) + " from " + type_name(left));
}

namespace {

bool is_scalable(K kind) {
    // Must list the same kinds that scale handles. A kind added only here would reach the default
    // there and be read as a fraction.
    switch (kind) {
        case K::length:
        case K::angle:
        case K::ratio:
        case K::relative:
        case K::fraction:
            return true;
        default:
            return false;
    }
}

// Every component of a length-like value times a factor (made a `Scalar`).
Value scale(const Value& value, double factor) {
    switch (value.kind()) {
        case K::length:
            return Value(value.get<Length>() * factor);
        case K::angle:
            return Value(value.get<Angle>() * factor);
        case K::ratio:
            return Value(value.get<Ratio>() * factor);
        case K::relative:
            return Value(value.get<Relative>() * factor);
        default:
            // Fraction is what remains once is_scalable has let the value in, so callers must test
            // that first.
            return Value(value.get<Fraction>() * factor);
    }
}

// An int, a float or a ratio as a plain factor.
std::optional<double> factor_of(const Value& value) {
    switch (value.kind()) {
        case K::int_:
            return static_cast<double>(value.get<int64_t>());
        case K::float_:
            return value.get<double>();
        case K::ratio:
            // A ratio counts as its plain number, so 50% is the factor 0.5. That lets 10pt * 50%
            // give 5pt.
            return value.get<Ratio>().get();
        default:
            return std::nullopt;
    }
}

Result scaled_duration(Duration d, double factor) {
    // Works on the total in seconds as a float: 90 seconds times 1.5 gives 135 seconds. A product
    // that cannot be represented ends in the too large error.
    return duration_result(Duration::from_total_seconds(d.total_seconds() * factor));
}

// Repetition of a string, array or content by an int operand.
Result repeat(Value subject, Value count_value) {
    // The count is checked before the subject is looked at, and a failed cast returns here with
    // its own message.
    uint64_t count = QTRY(cast_non_negative_int(std::move(count_value)));
    switch (subject.kind()) {
        case K::str: {
            // The size limit is left to the helper, whose message passes through unchanged.
            auto out = repeat_string(subject.get<SharedString>().view(), count);
            if (!out) return pass(std::move(out).error());
            return Value(std::move(*out));
        }
        case K::array: {
            auto out = array_repeat(subject.get<Array>(), count);
            if (!out) return pass(std::move(out).error());
            return Value(std::move(*out));
        }
        default: {
            // Content is the only kind left, provided the caller asked is_repeatable first.
            auto out = content_repeat(subject.get<Content>(), count);
            if (!out) return pass(std::move(out).error());
            return Value(std::move(*out));
        }
    }
}

bool is_repeatable(K kind) {
    // The default branch of repeat reads content, so a kind added here needs its own case there.
    return kind == K::str || kind == K::array || kind == K::content;
}

}  // namespace

HintedMessageResult<Value> op_mul(Value left, Value right) {
    const K l = left.kind();
    const K r = right.kind();
    // Comes before the float row, so that a product of two ints stays an exact int or fails, and
    // is never rounded.
    if (l == K::int_ && r == K::int_) {
        int64_t out = 0;
        if (__builtin_mul_overflow(left.get<int64_t>(), right.get<int64_t>(), &out))
            return too_large();
        return Value(out);
    }
    // At least one side is a float by now, so the int, if there is one, is converted.
    if (is_int_or_float(l) && is_int_or_float(r)) return Value(as_float(left) * as_float(right));
    if (is_scalable(r)) {
        // With a ratio on both sides this row wins: 50% * 50% scales the right one by 0.5 and
        // gives 25%. When the left is no factor, as in 10pt * 50%, the next row tries the other
        // way round.
        if (auto factor = factor_of(left)) return scale(right, *factor);
    }
    if (is_scalable(l)) {
        // Two lengths fail both rows, because a length is never a factor, and end in the message
        // at the bottom.
        if (auto factor = factor_of(right)) return scale(left, *factor);
    }
    if (is_repeatable(l) && r == K::int_) return repeat(std::move(left), std::move(right));
    // The operands are swapped because repeat takes the subject first, so 3 * "ab" and "ab" * 3
    // give the same string.
    if (l == K::int_ && is_repeatable(r)) return repeat(std::move(right), std::move(left));
    // Two ints were handled above, so at least one side is a decimal here. Floats are left out and
    // end in an error.
    if ((l == K::decimal && (r == K::int_ || r == K::decimal)) || (l == K::int_ && r == K::decimal))
        return decimal_result(as_decimal(left).checked_mul(as_decimal(right)));
    if (l == K::duration && is_int_or_float(r))
        return scaled_duration(left.get<Duration>(), as_float(right));
    if (is_int_or_float(l) && r == K::duration)
        return scaled_duration(right.get<Duration>(), as_float(left));
    return fail("cannot multiply " + type_name(left) + " with " + type_name(right));
}

namespace {

// Only these divisors can be zero; NaN is not zero.
bool is_zero_divisor(const Value& value) {
    switch (value.kind()) {
        case K::int_:
            return value.get<int64_t>() == 0;
        case K::float_:
            // Negative zero compares equal to zero and is caught as well.
            return value.get<double>() == 0.0;
        case K::length:
            return value.get<Length>().is_zero();
        case K::angle:
            return value.get<Angle>().is_zero();
        case K::ratio:
            return value.get<Ratio>().is_zero();
        case K::fraction:
            return value.get<Fraction>().is_zero();
        case K::relative:
            return value.get<Relative>().is_zero();
        case K::decimal:
            return value.get<Decimal>().is_zero();
        case K::duration: {
            const Duration& d = value.get<Duration>();
            // Both parts have to be zero, so a duration of a single nanosecond is still a valid
            // divisor.
            return d.seconds() == 0 && d.nanoseconds() == 0;
        }
        default:
            // Kinds that cannot divide at all are let through, so that op_div can report their
            // types instead of a zero.
            return false;
    }
}

Result length_quotient(Length a, Length b) {
    // An empty result means that the two lengths have no single quotient, which is an error and
    // not a zero.
    if (auto q = divide_lengths(a, b)) return Value(*q);
    return fail("cannot divide these two lengths");
}

}  // namespace

HintedMessageResult<Value> op_div(Value left, Value right) {
    // Runs before the types are compared, so a string divided by 0 reports the zero and not the
    // types. The divisions below rely on it and do not test again.
    if (is_zero_divisor(right)) return fail("cannot divide by zero");
    const K l = left.kind();
    const K r = right.kind();
    // Dividing two ints always gives a float: 7 / 2 is 3.5 and 6 / 2 is 3.0. This also avoids
    // overflow when the smallest int is divided by -1.
    if (is_int_or_float(l) && is_int_or_float(r)) return Value(as_float(left) / as_float(right));
    if ((l == K::decimal && (r == K::int_ || r == K::decimal)) || (l == K::int_ && r == K::decimal))
        return decimal_result(as_decimal(left).checked_div(as_decimal(right)));
    // Dividing by a plain number keeps the kind, so 10pt / 4 is 2.5pt. Quotients of two such
    // values are handled in the switch below.
    if (is_scalable(l) && is_int_or_float(r)) {
        double divisor = as_float(right);
        switch (l) {
            case K::length:
                return Value(left.get<Length>() / divisor);
            case K::angle:
                return Value(left.get<Angle>() / divisor);
            case K::ratio:
                return Value(left.get<Ratio>() / divisor);
            case K::relative:
                return Value(left.get<Relative>() / divisor);
            default:
                return Value(left.get<Fraction>() / divisor);
        }
    }
    switch (l) {
        case K::length:
            if (r == K::length) return length_quotient(left.get<Length>(), right.get<Length>());
            // A relative with no ratio part is treated as the length it holds: 10pt / (0% + 5pt)
            // gives 2. With a ratio part there is no answer, and the case falls to the type
            // message.
            if (r == K::relative && right.get<Relative>().ratio.is_zero())
                return length_quotient(left.get<Length>(), right.get<Relative>().length);
            break;
        case K::relative: {
            const Relative& rel = left.get<Relative>();
            // The mirror of the length row: the left side may hold only a length for this to work.
            if (r == K::length && rel.ratio.is_zero())
                return length_quotient(rel.length, right.get<Length>());
            if (r == K::ratio && rel.length.is_zero()) return Value(rel.ratio / right.get<Ratio>());
            if (r == K::relative) {
                // Both sides may have two parts, so whether a quotient exists is left to
                // divide_relatives. The failure names the relative lengths, since the types
                // themselves do fit.
                if (auto q = divide_relatives(rel, right.get<Relative>())) return Value(*q);
                return fail("cannot divide these two relative lengths");
            }
            break;
        }
        case K::ratio:
            if (r == K::ratio) return Value(left.get<Ratio>() / right.get<Ratio>());
            // Usable only when the right side has no length part, as a ratio cannot be compared
            // with a length.
            if (r == K::relative && right.get<Relative>().length.is_zero())
                return Value(left.get<Ratio>() / right.get<Relative>().ratio);
            break;
        case K::angle:
            if (r == K::angle) return Value(left.get<Angle>() / right.get<Angle>());
            break;
        case K::fraction:
            if (r == K::fraction) return Value(left.get<Fraction>() / right.get<Fraction>());
            break;
        case K::duration:
            if (is_int_or_float(r)) {
                const Duration& d = left.get<Duration>();
                // A duration over a number stays a duration, so 90 seconds / 2 is 45 seconds. Over
                // another duration, in the next row, it becomes a plain number: 90 seconds / 60
                // seconds is 1.5.
                return duration_result(
                    Duration::from_total_seconds(d.total_seconds() / as_float(right)));
            }
            if (r == K::duration)
                return Value(left.get<Duration>().total_seconds() /
                             right.get<Duration>().total_seconds());
            break;
        default:
            break;
    }
    return fail("cannot divide " + type_name(left) + " by " + type_name(right));
}

HintedMessageResult<Value> op_in(Value left, Value right) {
    auto found = values_contain(left, right);
    // The answer has three layers: an error from the search, an empty optional when the pair does
    // not support containment, and finally the boolean.
    if (!found) return std::unexpected(HintedMessage{std::move(found).error()});
    if (*found) return Value(**found);
    return fail("cannot apply 'in' to " + type_name(left) + " and " + type_name(right));
}

HintedMessageResult<Value> op_not_in(Value left, Value right) {
    auto found = values_contain(left, right);
    if (!found) return std::unexpected(HintedMessage{std::move(found).error()});
    // Only a real answer is negated. An unsupported pair stays an error and does not count as not
    // contained.
    if (*found) return Value(!**found);
    return fail("cannot apply 'not in' to " + type_name(left) + " and " + type_name(right));
}

MessageResult<Value> join_values(Value left, Value right) {
    // None is skipped on either side, so joining a run of values with gaps keeps only those that
    // hold something.
    if (right.kind() == K::none) return left;
    if (left.kind() == K::none) return right;
    // Shares the joining rows with op_add but not the arithmetic ones, so 1 joined with 2 is an
    // error although 1 + 2 is not.
    if (auto joined = concat_values(left, right)) return std::move(*joined);
    return std::unexpected(
        SharedString("cannot join " + type_name(left) + " with " + type_name(right)));
}

HintedMessageResult<Value> op_join(Value left, Value right) {
    auto joined = join_values(std::move(left), std::move(right));
    // Adds nothing but the hinted error type, so operators and direct callers of join_values see
    // the same text.
    if (!joined) return pass(std::move(joined).error());
    return std::move(*joined);
}

MessageResult<Content> content_repeat(const Content& content, uint64_t count) {
    // A sequence of count pieces: bounded like arrays, before allocating.
    if (count > kMaxArrayItems)
        return std::unexpected(
            SharedString("cannot repeat this content " + std::to_string(count) + " times"));
    // Gives plain empty content instead of a sequence without children. It comes after the limit
    // check only for order; zero always passes that check.
    if (count == 0) return empty_content();
    auto pieces = SharedVector<Content>::with_capacity(count);
    // The content goes in whole each time: a sequence of three pieces repeated twice gives two
    // children, not six. A count of 1 still wraps the content in a sequence.
    for (uint64_t i = 0; i < count; ++i) pieces.push_back(content);
    return make_content(SequenceElem{std::move(pieces)});
}

}  // namespace quorel
