// Equality and order of values. Arrays inside arrays are walked with an
// explicit stack, so that a document nesting them deeply cannot exhaust the
// thread's stack; the stack is only allocated once there is nesting.
#include "quorel/foundations/value_compare.hpp"
#include "quorel/foundations/version.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quorel/foundations/args_type.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/str_pattern.hpp"
#include "quorel/foundations/symbol.hpp"
#include "quorel/utils/stack_growth.hpp"

namespace quorel {

namespace {

using Order = std::strong_ordering;

// Components are `Scalar`s, never NaN, so their weak order is total.
Order strong(std::weak_ordering order) {
    // An `equivalent` weak order becomes `equal`.
    if (order < 0) return Order::less;
    if (order > 0) return Order::greater;
    return Order::equal;
}

std::unexpected<SharedString> cannot_compare(std::string_view left, std::string_view right) {
    return std::unexpected(
        SharedString("cannot compare " + std::string(left) + " and " + std::string(right)));
}
std::unexpected<SharedString> cannot_compare(const Value& a, const Value& b) {
    return cannot_compare(value_type(a).long_name, value_type(b).long_name);
}
// Used where the kinds can be ordered but these two values cannot. Naming the kinds would say
// little then, so the message shows the values.
std::unexpected<SharedString> cannot_compare_reprs(std::string_view left, std::string_view right) {
    return std::unexpected(
        SharedString("cannot compare " + std::string(left) + " with " + std::string(right)));
}

// Integers beyond 2^53 are rounded to a nearby double, so 9007199254740993 compares equal to
// 9007199254740992.0.
double to_float(int64_t i) {
    return static_cast<double>(i);
}

// Equality of a pair that is not two arrays.
bool leaf_equal(const Value& a, const Value& b) {
    const ValueKind right = b.kind();
    // Dispatches on the left kind and then tests the right one. Each mixed pair that can be equal
    // appears under both of its kinds, for instance int with decimal and decimal with int, so
    // swapping the operands does not change the answer. A new mixed pair has to be added on both
    // sides too.
    switch (a.kind()) {
        case ValueKind::none:
            return right == ValueKind::none;
        case ValueKind::auto_:
            return right == ValueKind::auto_;
        case ValueKind::bool_:
            return right == ValueKind::bool_ && a.get<bool>() == b.get<bool>();
        case ValueKind::int_: {
            int64_t x = a.get<int64_t>();
            if (right == ValueKind::int_) return x == b.get<int64_t>();
            if (right == ValueKind::float_) return to_float(x) == b.get<double>();
            if (right == ValueKind::decimal) return Decimal::from_i64(x) == b.get<Decimal>();
            return false;
        }
        case ValueKind::float_:
            // This is the floating-point comparison of the language: NaN equals nothing, not even
            // itself, and 0.0 equals -0.0.
            if (right == ValueKind::float_) return a.get<double>() == b.get<double>();
            if (right == ValueKind::int_) return a.get<double>() == to_float(b.get<int64_t>());
            return false;
        case ValueKind::decimal:
            if (right == ValueKind::decimal) return a.get<Decimal>() == b.get<Decimal>();
            if (right == ValueKind::int_)
                return a.get<Decimal>() == Decimal::from_i64(b.get<int64_t>());
            return false;
        case ValueKind::length: {
            const Length& l = a.get<Length>();
            if (right == ValueKind::length) return lengths_equal(l, b.get<Length>());
            // A length equals a relative length only if the latter has no ratio part: 5pt equals
            // 0% + 5pt, but not 10% + 5pt.
            if (right == ValueKind::relative) {
                const Relative& r = b.get<Relative>();
                return r.ratio.is_zero() && lengths_equal(l, r.length);
            }
            return false;
        }
        case ValueKind::ratio: {
            Ratio x = a.get<Ratio>();
            if (right == ValueKind::ratio) return x == b.get<Ratio>();
            // The mirror rule for ratios: 50% equals 50% + 0pt, but not 50% + 1pt.
            if (right == ValueKind::relative) {
                const Relative& r = b.get<Relative>();
                return r.length.is_zero() && r.ratio == x;
            }
            return false;
        }
        case ValueKind::relative: {
            const Relative& r = a.get<Relative>();
            if (right == ValueKind::relative) return relatives_equal(r, b.get<Relative>());
            if (right == ValueKind::length)
                return r.ratio.is_zero() && lengths_equal(r.length, b.get<Length>());
            if (right == ValueKind::ratio) return r.length.is_zero() && r.ratio == b.get<Ratio>();
            return false;
        }
        case ValueKind::angle:
            return right == ValueKind::angle && a.get<Angle>() == b.get<Angle>();
        case ValueKind::fraction:
            return right == ValueKind::fraction && a.get<Fraction>() == b.get<Fraction>();
        case ValueKind::color:
            return right == ValueKind::color && color_eq(a.get<Color>(), b.get<Color>());
        case ValueKind::gradient:
        case ValueKind::tiling:
        case ValueKind::styles:
            // Their payloads have no equality: not even a value equals itself.
            return false;
        case ValueKind::symbol:
            return right == ValueKind::symbol && symbols_equal(a.get<Symbol>(), b.get<Symbol>());
        case ValueKind::version:
            return right == ValueKind::version &&
                   versions_equal(a.get<Version>(), b.get<Version>());
        case ValueKind::str:
            return right == ValueKind::str &&
                   a.get<SharedString>().view() == b.get<SharedString>().view();
        case ValueKind::bytes:
            return right == ValueKind::bytes && bytes_equal(a.get<Bytes>(), b.get<Bytes>());
        case ValueKind::label:
            return right == ValueKind::label &&
                   a.get<Label>().name.value() == b.get<Label>().name.value();
        case ValueKind::datetime:
            return right == ValueKind::datetime && a.get<Datetime>() == b.get<Datetime>();
        case ValueKind::duration:
            return right == ValueKind::duration && a.get<Duration>() == b.get<Duration>();
        // This kind and the others below that go through with_stack can hold further values or
        // content, so their comparison may recurse. The explicit stack of values_equal covers only
        // arrays directly inside arrays. Dictionaries and arguments are handed values_equal
        // itself, and each such call starts a walk of its own.
        case ValueKind::content:
            return right == ValueKind::content &&
                   with_stack([&] { return content_eq(a.get<Content>(), b.get<Content>()); });
        case ValueKind::array:
            // Two arrays are the walker's; an array equals nothing else.
            return false;
        case ValueKind::dictionary:
            return right == ValueKind::dictionary && with_stack([&] {
                       return dictionaries_equal(a.get<Dictionary>(), b.get<Dictionary>(),
                                                 &values_equal);
                   });
        case ValueKind::function:
            return right == ValueKind::function && with_stack([&] {
                       return functions_equal(a.get<Function>(), b.get<Function>());
                   });
        case ValueKind::arguments:
            return right == ValueKind::arguments && with_stack([&] {
                       return arguments_equal(a.get<Arguments>(), b.get<Arguments>(),
                                              &values_equal);
                   });
        case ValueKind::type:
            return right == ValueKind::type && a.get<Type>() == b.get<Type>();
        case ValueKind::module:
            return right == ValueKind::module &&
                   with_stack([&] { return modules_equal(a.get<Module>(), b.get<Module>()); });
        case ValueKind::dynamic:
            return right == ValueKind::dynamic && with_stack([&] {
                       return dynamic_values_equal(a.get<DynamicValue>(), b.get<DynamicValue>());
                   });
    }
    return false;
}

// The order of a pair that is not two arrays.
MessageResult<Order> leaf_compare(const Value& a, const Value& b) {
    // A `break` leads to the error at the end, so a pair without an order is an error here where
    // leaf_equal would answer false. The kinds with an order are fewer than those with equality:
    // none equals none, yet comparing the two fails.
    const ValueKind right = b.kind();
    switch (a.kind()) {
        case ValueKind::bool_:
            if (right == ValueKind::bool_) return a.get<bool>() <=> b.get<bool>();
            break;
        case ValueKind::int_: {
            int64_t x = a.get<int64_t>();
            if (right == ValueKind::int_) return x <=> b.get<int64_t>();
            // This can fail although both kinds are numbers, because a NaN has no order.
            if (right == ValueKind::float_) return order_floats(to_float(x), b.get<double>());
            if (right == ValueKind::decimal) return Decimal::from_i64(x) <=> b.get<Decimal>();
            break;
        }
        case ValueKind::float_:
            if (right == ValueKind::float_) return order_floats(a.get<double>(), b.get<double>());
            if (right == ValueKind::int_)
                return order_floats(a.get<double>(), to_float(b.get<int64_t>()));
            break;
        case ValueKind::decimal:
            if (right == ValueKind::decimal) return a.get<Decimal>() <=> b.get<Decimal>();
            if (right == ValueKind::int_)
                return a.get<Decimal>() <=> Decimal::from_i64(b.get<int64_t>());
            break;
        case ValueKind::length: {
            const Length& l = a.get<Length>();
            if (right == ValueKind::length) return order_lengths(l, b.get<Length>());
            if (right == ValueKind::relative) {
                const Relative& r = b.get<Relative>();
                // With a ratio part left over, the size depends on something unknown here, so the
                // pair falls through to the error: 5pt can be ordered against 0% + 8pt, but not
                // against 10% + 8pt.
                if (r.ratio.is_zero()) return order_lengths(l, r.length);
            }
            break;
        }
        case ValueKind::relative: {
            const Relative& r = a.get<Relative>();
            if (right == ValueKind::relative) return order_relatives(r, b.get<Relative>());
            if (right == ValueKind::length && r.ratio.is_zero())
                return order_lengths(r.length, b.get<Length>());
            // Only the ratios are left to compare once the length part is zero; otherwise the pair
            // has no order.
            if (right == ValueKind::ratio && r.length.is_zero())
                return strong(r.ratio <=> b.get<Ratio>());
            break;
        }
        case ValueKind::ratio: {
            Ratio x = a.get<Ratio>();
            if (right == ValueKind::ratio) return strong(x <=> b.get<Ratio>());
            if (right == ValueKind::relative) {
                const Relative& r = b.get<Relative>();
                if (r.length.is_zero()) return strong(x <=> r.ratio);
            }
            break;
        }
        case ValueKind::angle:
            if (right == ValueKind::angle) return strong(a.get<Angle>() <=> b.get<Angle>());
            break;
        case ValueKind::fraction:
            if (right == ValueKind::fraction)
                return strong(a.get<Fraction>() <=> b.get<Fraction>());
            break;
        case ValueKind::str:
            // Byte-wise on unsigned values; a prefix comes first.
            if (right == ValueKind::str)
                return a.get<SharedString>().view().compare(b.get<SharedString>().view()) <=> 0;
            break;
        case ValueKind::version:
            if (right == ValueKind::version)
                return compare_versions(a.get<Version>(), b.get<Version>());
            break;
        case ValueKind::datetime:
            if (right == ValueKind::datetime) {
                auto order = datetime_compare(a.get<Datetime>(), b.get<Datetime>());
                // Two datetimes may have no order between them. The message of datetime_compare is
                // passed on then, since the general one would name the same type twice.
                if (!order) return std::unexpected(SharedString(order.error()));
                return *order;
            }
            break;
        case ValueKind::duration:
            if (right == ValueKind::duration) return a.get<Duration>() <=> b.get<Duration>();
            break;
        default:
            break;
    }
    return cannot_compare(a, b);
}

// Decides between the two paths of comparison. An array paired with anything else counts as a leaf
// pair: unequal in leaf_equal and an error in leaf_compare.
bool both_arrays(const Value& a, const Value& b) {
    return a.kind() == ValueKind::array && b.kind() == ValueKind::array;
}

// Hashes an ordered pair of addresses. One side is multiplied before the xor, because a plain xor
// would give 0 for every pair of an allocation with itself, and all those pairs would collide.
struct PairHash {
    std::size_t operator()(const std::pair<const Value*, const Value*>& p) const noexcept {
        auto x = reinterpret_cast<std::uintptr_t>(p.first);
        auto y = reinterpret_cast<std::uintptr_t>(p.second);
        return std::hash<std::uintptr_t>{}(x * 0x9E3779B97F4A7C15u ^ y);
    }
};
using KnownEqual = std::unordered_set<std::pair<const Value*, const Value*>, PairHash>;

// One level of a pair of arrays being walked in step.
struct ArrayPair {
    // Both pointers are borrowed from the values being compared, which must stay alive and
    // unchanged during the walk.
    const SharedVector<Value>* left;
    const SharedVector<Value>* right;
    // Index of the next pair of elements to look at; elements before it were equal or have been
    // entered on a level above.
    std::size_t next = 0;
};

}  // namespace

// Walks nested arrays depth first and stops at the first difference. For [1, [2, 3]] and [1, [2,
// 4]], the outer pair is entered, 1 matches 1, the inner pair is pushed, 2 matches 2, and 3
// against 4 returns false without going back to the outer level.
bool values_equal(const Value& a, const Value& b) {
    if (!both_arrays(a, b)) return leaf_equal(a, b);
    std::vector<ArrayPair> stack;
    // Pairs of allocations already found equal in this walk: arrays that
    // hold the same arrays many times over are compared once per pair.
    KnownEqual known;
    // False means the lengths differ and the whole comparison is decided. True means only that
    // nothing speaks against equality yet: either the pair is known to be equal or it now waits on
    // the stack.
    auto enter = [&](const Value& x, const Value& y) {
        const auto& l = x.get<Array>().items();
        const auto& r = y.get<Array>().items();
        // Lengths first: unequal lengths need no element comparison.
        if (l.size() != r.size()) return false;
        // A pair is recorded only after all its elements have matched, so a hit can be skipped.
        // With 30 levels in which each array holds the next one twice, one walk per level is
        // enough, where a plain walk would make about a billion visits.
        if (!known.contains({l.data(), r.data()})) stack.push_back({&l, &r, 0});
        return true;
    };
    if (!enter(a, b)) return false;
    while (!stack.empty()) {
        ArrayPair& top = stack.back();
        // The left size is enough, because `enter` pushes only pairs of equal length. Two empty
        // arrays finish here at once.
        if (top.next == top.left->size()) {
            // Must come before the pop, which ends the life of `top`.
            known.insert({top.left->data(), top.right->data()});
            stack.pop_back();
            continue;
        }
        const Value& x = (*top.left)[top.next];
        const Value& y = (*top.right)[top.next];
        // The step is taken before descending, because a push may reallocate the stack and leave
        // `top` dangling. `x` and `y` refer to elements of the arrays, not to the stack, so they
        // stay valid.
        ++top.next;
        if (both_arrays(x, y)) {
            if (!enter(x, y)) return false;
        } else if (!leaf_equal(x, y)) {
            return false;
        }
    }
    return true;
}

// Unlike values_equal, it must not look at the lengths first, since an earlier element outranks
// them: [2] is greater than [1, 5], although it is shorter. In [1, [2, 9]] against [1, [3]], the
// inner 2 against 3 gives less, and neither the 9 nor the inner lengths matter.
MessageResult<std::strong_ordering> compare_values(const Value& a, const Value& b) {
    if (!both_arrays(a, b)) return leaf_compare(a, b);
    // Lexicographic: the first pair that is not equal decides for every
    // enclosing level; an exhausted level orders by length.
    std::vector<ArrayPair> stack;
    KnownEqual known;
    stack.push_back({&a.get<Array>().items(), &b.get<Array>().items(), 0});
    while (!stack.empty()) {
        ArrayPair& top = stack.back();
        std::size_t shorter = std::min(top.left->size(), top.right->size());
        // The common part is used up without a difference, so the longer array is the greater one:
        // [1, 2] comes before [1, 2, 0].
        if (top.next == shorter) {
            Order order = top.left->size() <=> top.right->size();
            // A difference in an inner array settles the outer ones as well, because the elements
            // before it were equal on each enclosing level.
            if (order != 0) return order;
            // Reached only when lengths and elements are all equal, so a known pair can be skipped
            // below as having no influence on the order.
            known.insert({top.left->data(), top.right->data()});
            stack.pop_back();
            continue;
        }
        const Value& x = (*top.left)[top.next];
        const Value& y = (*top.right)[top.next];
        // As in values_equal, the step comes before the push that may invalidate `top`.
        ++top.next;
        if (both_arrays(x, y)) {
            const auto& l = x.get<Array>().items();
            const auto& r = y.get<Array>().items();
            if (!known.contains({l.data(), r.data()})) stack.push_back({&l, &r, 0});
            continue;
        }
        // A pair without an order ends the walk with an error, but only if the walk gets that far:
        // [1, "a"] against [2, none] is less because of the first elements, and the string is
        // never compared with none. The same pair behind equal first elements would fail.
        Order order = QTRY(leaf_compare(x, y));
        if (order != 0) return order;
    }
    return Order::equal;
}

// Two lengths need not have an order. The error then quotes both of them, as "length and length"
// would not tell the reader what went wrong.
MessageResult<std::strong_ordering> order_lengths(Length a, Length b) {
    if (auto order = compare_lengths(a, b)) return strong(*order);
    return cannot_compare_reprs(repr_length(a), repr_length(b));
}

// Follows the same pattern as order_lengths, with the ratio part included in the quoted text.
MessageResult<std::strong_ordering> order_relatives(Relative a, Relative b) {
    if (auto order = compare_relatives(a, b)) return strong(*order);
    return cannot_compare_reprs(repr_relative(a), repr_relative(b));
}

// The three tests can all fail only if an operand is NaN, which then becomes an error instead of
// an arbitrary order. 0.0 and -0.0 come out as equal.
MessageResult<std::strong_ordering> order_floats(double a, double b) {
    if (a < b) return Order::less;
    if (a > b) return Order::greater;
    if (a == b) return Order::equal;
    return cannot_compare_reprs(repr_value(Value(a)).view(), repr_value(Value(b)).view());
}

// There are three outcomes: true or false when the question makes sense, nullopt when the
// container cannot be searched for a needle of this kind, such as an integer in a string, and an
// error when the pattern search fails. Callers must keep nullopt apart from false.
MessageResult<std::optional<bool>> values_contain(const Value& needle, const Value& container) {
    switch (container.kind()) {
        case ValueKind::str: {
            std::string_view text = container.get<SharedString>().view();
            // An empty needle is found at position 0, so each string contains the empty string.
            if (const auto* part = needle.get_if<SharedString>())
                return text.find(part->view()) != std::string_view::npos;
            // The kind is checked before `get`, which relies on the needle being a dynamic value.
            if (value_is_regex(needle))
                return QTRY(string_contains(text, StringPattern(needle.get<DynamicValue>())));
            return std::nullopt;
        }
        // Looks among the keys only; a string that occurs just as a value is not found.
        case ValueKind::dictionary:
            if (const auto* key = needle.get_if<SharedString>())
                return dictionary_find(container.get<Dictionary>(), key->view()) != nullptr;
            return std::nullopt;
        // A module is searched by the names in its scope, again not by what they are bound to.
        case ValueKind::module:
            if (const auto* name = needle.get_if<SharedString>())
                return container.get<Module>().scope().get(name->view()) != nullptr;
            return std::nullopt;
        // An array accepts a needle of whatever kind, so this branch has no nullopt. The elements
        // are tested with values_equal, so 1 is found in an array that holds 1.0, while NaN is not
        // found even in an array that holds it.
        case ValueKind::array: {
            const auto& items = container.get<Array>().items();
            return std::any_of(items.begin(), items.end(),
                               [&](const Value& item) { return values_equal(needle, item); });
        }
        default:
            return std::nullopt;
    }
}

namespace {

using OrderTest = bool (*)(Order);

// Shared path of the four ordering operators: the values are compared once, and `test` turns the
// order into a boolean. If the values have no order, the message is passed on without hints and
// `test` is not run.
HintedMessageResult<Value> ordered(Value left, Value right, OrderTest test) {
    auto order = compare_values(left, right);
    if (!order) return std::unexpected(HintedMessage{std::move(order).error()});
    return Value(test(*order));
}

}  // namespace

// Values of unrelated kinds are simply unequal, so this does not return an error, unlike the
// ordering operators.
HintedMessageResult<Value> op_eq(Value left, Value right) {
    return Value(values_equal(left, right));
}
// The exact negation of op_eq, so a NaN or a gradient is reported as different from itself.
HintedMessageResult<Value> op_neq(Value left, Value right) {
    return Value(!values_equal(left, right));
}
// A pair without an order gives an error, not false, so a false result means that the left value
// is greater or equal.
HintedMessageResult<Value> op_lt(Value left, Value right) {
    return ordered(std::move(left), std::move(right), [](Order o) { return o < 0; });
}
HintedMessageResult<Value> op_leq(Value left, Value right) {
    return ordered(std::move(left), std::move(right), [](Order o) { return o <= 0; });
}
HintedMessageResult<Value> op_gt(Value left, Value right) {
    return ordered(std::move(left), std::move(right), [](Order o) { return o > 0; });
}
// For [1, 2] against [1, 2] the walk returns `equal`, which passes this test and that of op_leq
// but neither strict one.
HintedMessageResult<Value> op_geq(Value left, Value right) {
    return ordered(std::move(left), std::move(right), [](Order o) { return o >= 0; });
}

}  // namespace quorel
