// A small set of operators over none, booleans, integers, floats, strings,
// labels, content, arrays and dictionaries: what evaluation needs until the
// library's operators are linked in here.
#include "ops_seam.hpp"

#include <cmath>
#include <compare>
#include <string>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/str.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel::eval::ops {
namespace {

// Implements the operators on dynamically typed values by testing operand kinds in turn and
// returning an error that names the types when no case fits. Arithmetic handles integer pairs
// first, with overflow checks, and then treats mixed or float pairs as doubles. Ordering operators
// go through compare, equality and array membership through equal, and add falls back on join for
// text, content and collections. Since the tests overlap, their order decides the result.
std::string_view long_name(const Value& value) {
    return value_type(value).long_name;
}

HintedMessage fail(std::string text) {
    return HintedMessage{SharedString(text)};
}

// Verb "multiply" with joiner "with" reads "cannot multiply A with B". Subtraction builds its own
// text because it names the right operand first.
HintedMessage binary_fail(std::string_view verb, const Value& a, const Value& b,
                          std::string_view joiner = "and") {
    return fail("cannot " + std::string(verb) + " " + std::string(long_name(a)) + " " +
                std::string(joiner) + " " + std::string(long_name(b)));
}

const HintedMessage& too_large() {
    static const HintedMessage message{SharedString("value is too large")};
    return message;
}

// Integers beyond 2^53 can lose precision here: 9007199254740993 becomes 9007199254740992. Callers
// that need exact results handle integer pairs before calling this.
std::optional<double> as_float(const Value& value) {
    if (auto* i = value.get_if<int64_t>()) return double(*i);
    if (auto* f = value.get_if<double>()) return *f;
    return std::nullopt;
}

// Turns NaN into 0, so infinity minus infinity gives 0. Infinities pass through.
Value float_value(double v) {
    return Value(std::isnan(v) ? 0.0 : v);
}

// The value must be a string, a symbol or content; join checks this before calling.
Content as_content(const Value& value) {
    if (auto* s = value.get_if<SharedString>()) return text_content_from_string(*s);
    if (auto* sym = value.get_if<Symbol>())
        return text_content_from_string(SharedString(symbol_text(*sym)));
    return value.get<Content>();
}

bool is_textual(const Value& value) {
    return value.is<SharedString>() || value.is<Symbol>();
}
std::string_view text_of(const Value& value) {
    if (auto* s = value.get_if<SharedString>()) return s->view();
    return symbol_text(value.get<Symbol>());
}

// An empty result means the kinds have no order, while `unordered` comes from a NaN. Strings
// compare byte by byte, so "Z" sorts before "a". Symbols have no order, although equal can match
// them with strings.
std::optional<std::partial_ordering> order(const Value& a, const Value& b) {
    if (auto* x = a.get_if<int64_t>())
        if (auto* y = b.get_if<int64_t>()) return *x <=> *y;
    auto x = as_float(a), y = as_float(b);
    if (x && y) return *x <=> *y;
    if (a.is<SharedString>() && b.is<SharedString>())
        return a.get<SharedString>().view() <=> b.get<SharedString>().view();
    return std::nullopt;
}

HintedMessageResult<std::partial_ordering> compare(const Value& a, const Value& b) {
    auto o = order(a, b);
    // Both failures become the same error, so the operators never see `unordered`. leq and geq
    // rely on this: they test for "not greater" and "not less", which an unordered result would
    // pass.
    if (!o || *o == std::partial_ordering::unordered)
        return std::unexpected(binary_fail("compare", a, b));
    return *o;
}

}  // namespace

bool equal(const Value& a, const Value& b) {
    // Numbers come before the kind check so that 1 equals 1.0. Two integers are compared as
    // integers, since large neighbours can become the same double.
    if (auto x = as_float(a), y = as_float(b); x && y) {
        if (a.is<int64_t>() && b.is<int64_t>()) return a.get<int64_t>() == b.get<int64_t>();
        return *x == *y;
    }
    // Across different kinds only a string and a symbol with the same text are equal.
    if (a.kind() != b.kind()) {
        if (is_textual(a) && is_textual(b)) return text_of(a) == text_of(b);
        return false;
    }
    switch (a.kind()) {
        case ValueKind::none:
        case ValueKind::auto_:
            return true;
        case ValueKind::bool_:
            return a.get<bool>() == b.get<bool>();
        case ValueKind::str:
            return a.get<SharedString>().view() == b.get<SharedString>().view();
        case ValueKind::label:
            return a.get<Label>().name == b.get<Label>().name;
        case ValueKind::content:
            return content_eq(a.get<Content>(), b.get<Content>());
        case ValueKind::array: {
            const auto& x = a.get<Array>().items();
            const auto& y = b.get<Array>().items();
            if (x.size() != y.size()) return false;
            // Elements use the same loose rule, so an array holding 1 equals one holding 1.0.
            // Dictionary values get it too, through the function passed below.
            for (std::size_t i = 0; i < x.size(); ++i)
                if (!equal(x[i], y[i])) return false;
            return true;
        }
        case ValueKind::dictionary:
            return dictionaries_equal(a.get<Dictionary>(), b.get<Dictionary>(), &equal);
        case ValueKind::function:
            return functions_equal(a.get<Function>(), b.get<Function>());
        case ValueKind::type:
            return a.get<Type>() == b.get<Type>();
        default:
            // The remaining kinds, two symbols among them, are equal when their printed forms
            // match.
            return repr_value(a).view() == repr_value(b).view();
    }
}

HintedMessageResult<Value> pos(Value value) {
    if (value.is<int64_t>() || value.is<double>()) return value;
    return std::unexpected(fail("cannot apply '+' to " + std::string(long_name(value))));
}

HintedMessageResult<Value> neg(Value value) {
    if (auto* i = value.get_if<int64_t>()) {
        int64_t out;
        // Only the smallest integer, -2^63, fails here, because 2^63 does not fit.
        if (__builtin_sub_overflow(int64_t{0}, *i, &out)) return std::unexpected(too_large());
        return Value(out);
    }
    if (auto* f = value.get_if<double>()) return Value(-*f);
    return std::unexpected(fail("cannot apply '-' to " + std::string(long_name(value))));
}

HintedMessageResult<Value> not_(Value value) {
    if (auto* b = value.get_if<bool>()) return Value(!*b);
    return std::unexpected(fail("cannot apply 'not' to " + std::string(long_name(value))));
}

HintedMessageResult<Value> add(Value a, Value b) {
    // None is neutral on either side and comes first, so adding it to a kind that has no addition
    // still succeeds.
    if (b.is<NoneValue>()) return a;
    if (a.is<NoneValue>()) return b;
    if (auto* x = a.get_if<int64_t>())
        if (auto* y = b.get_if<int64_t>()) {
            int64_t out;
            // Overflow is an error; the sum neither wraps nor turns into a float.
            if (__builtin_add_overflow(*x, *y, &out)) return std::unexpected(too_large());
            return Value(out);
        }
    if (auto x = as_float(a), y = as_float(b); x && y) return float_value(*x + *y);
    if (a.kind() == ValueKind::str || a.kind() == ValueKind::content ||
        a.kind() == ValueKind::array || a.kind() == ValueKind::dictionary || is_textual(a)) {
        // join's own message is dropped, so a failure reads "cannot add". The operands are passed
        // as copies because that message still needs their types.
        if (auto joined = join(a, b)) return std::move(*joined);
    }
    return std::unexpected(binary_fail("add", a, b));
}

HintedMessageResult<Value> sub(Value a, Value b) {
    if (auto* x = a.get_if<int64_t>())
        if (auto* y = b.get_if<int64_t>()) {
            int64_t out;
            if (__builtin_sub_overflow(*x, *y, &out)) return std::unexpected(too_large());
            return Value(out);
        }
    if (auto x = as_float(a), y = as_float(b); x && y) return float_value(*x - *y);
    return std::unexpected(fail("cannot subtract " + std::string(long_name(b)) + " from " +
                                std::string(long_name(a))));
}

HintedMessageResult<Value> mul(Value a, Value b) {
    if (auto* x = a.get_if<int64_t>())
        if (auto* y = b.get_if<int64_t>()) {
            int64_t out;
            if (__builtin_mul_overflow(*x, *y, &out)) return std::unexpected(too_large());
            return Value(out);
        }
    if (auto x = as_float(a), y = as_float(b); x && y) return float_value(*x * *y);
    // Accepts either order: "ab" * 3 and 3 * "ab" both give "ababab". With two strings the count
    // is not an integer, and the call ends in the error below.
    const Value* text = a.is<SharedString>() ? &a : b.is<SharedString>() ? &b : nullptr;
    const Value* count = text == &a ? &b : &a;
    if (text && count->is<int64_t>()) {
        int64_t n = count->get<int64_t>();
        // Has to precede the cast, where -1 would become 2^64 - 1.
        if (n < 0) return std::unexpected(fail("number must be at least zero"));
        auto repeated = repeat_string(text->get<SharedString>().view(), uint64_t(n));
        if (!repeated) return std::unexpected(HintedMessage{repeated.error()});
        return Value(std::move(*repeated));
    }
    return std::unexpected(binary_fail("multiply", a, b, "with"));
}

// Integers are divided as floats as well: 7 / 2 gives 3.5 and 6 / 2 gives 3.0. The zero test also
// catches negative zero.
HintedMessageResult<Value> div(Value a, Value b) {
    auto x = as_float(a), y = as_float(b);
    if (x && y) {
        if (*y == 0.0) return std::unexpected(fail("cannot divide by zero"));
        return float_value(*x / *y);
    }
    return std::unexpected(binary_fail("divide", a, b, "by"));
}

// Both operands arrive evaluated, so any short-circuiting has to happen in the caller.
HintedMessageResult<Value> and_(Value a, Value b) {
    if (a.is<bool>() && b.is<bool>()) return Value(a.get<bool>() && b.get<bool>());
    return std::unexpected(binary_fail("apply 'and' to", a, b));
}

HintedMessageResult<Value> or_(Value a, Value b) {
    if (a.is<bool>() && b.is<bool>()) return Value(a.get<bool>() || b.get<bool>());
    return std::unexpected(binary_fail("apply 'or' to", a, b));
}

HintedMessageResult<Value> eq(Value a, Value b) {
    return Value(equal(a, b));
}
HintedMessageResult<Value> neq(Value a, Value b) {
    return Value(!equal(a, b));
}
HintedMessageResult<Value> lt(Value a, Value b) {
    auto o = QTRY(compare(a, b));
    return Value(o == std::partial_ordering::less);
}
HintedMessageResult<Value> leq(Value a, Value b) {
    auto o = QTRY(compare(a, b));
    return Value(o != std::partial_ordering::greater);
}
HintedMessageResult<Value> gt(Value a, Value b) {
    auto o = QTRY(compare(a, b));
    return Value(o == std::partial_ordering::greater);
}
HintedMessageResult<Value> geq(Value a, Value b) {
    auto o = QTRY(compare(a, b));
    return Value(o != std::partial_ordering::less);
}

HintedMessageResult<Value> in(Value a, Value b) {
    // An empty string is found in every string. A symbol on the left is not accepted here.
    if (auto* hay = b.get_if<SharedString>(); hay && a.is<SharedString>())
        return Value(hay->view().find(a.get<SharedString>().view()) != std::string_view::npos);
    if (auto* array = b.get_if<Array>()) {
        // Membership uses equal, so 1 is in an array that holds 1.0.
        for (const Value& item : array->items())
            if (equal(a, item)) return Value(true);
        return Value(false);
    }
    // Looks at keys only, not at values.
    if (auto* dict = b.get_if<Dictionary>(); dict && a.is<SharedString>())
        return Value(dictionary_find(*dict, a.get<SharedString>().view()) != nullptr);
    return std::unexpected(fail("cannot apply 'in' to " + std::string(long_name(a)) + " and " +
                                std::string(long_name(b))));
}

HintedMessageResult<Value> not_in(Value a, Value b) {
    // A successful `in` yields a boolean, so the get below holds. Its error passes through
    // unchanged and therefore names 'in'.
    Value inside = QTRY(in(std::move(a), std::move(b)));
    return Value(!inside.get<bool>());
}

// Combines two values in sequence. Numbers and booleans join only with none, which returns the
// other side unchanged.
MessageResult<Value> join(Value a, Value b) {
    if (b.is<NoneValue>()) return a;
    if (a.is<NoneValue>()) return b;
    // Must precede the content case, whose test also accepts two texts and would turn them into
    // content. Two symbols give a string.
    if (is_textual(a) && is_textual(b)) {
        std::string out(text_of(a));
        out += text_of(b);
        return Value(SharedString(out));
    }
    bool a_content = a.is<Content>(), b_content = b.is<Content>();
    if ((a_content || is_textual(a)) && (b_content || is_textual(b)))
        return Value(content_concat(as_content(a), as_content(b)));
    if (a.is<Array>() && b.is<Array>()) {
        // Appends to a copy of the left array, keeping the order left then right.
        Array out = a.get<Array>();
        for (const Value& item : b.get<Array>().items()) out.items_mut().push_back(item);
        return Value(std::move(out));
    }
    if (a.is<Dictionary>() && b.is<Dictionary>()) {
        Dictionary out = a.get<Dictionary>();
        dictionary_extend(out, b.get<Dictionary>());
        return Value(std::move(out));
    }
    return std::unexpected(SharedString("cannot join " + std::string(long_name(a)) + " with " +
                                        std::string(long_name(b))));
}

}  // namespace quorel::eval::ops
