/*
 * Builds a table of operator cases and supplies the means to run them in two ways. Short builder
 * functions make operand values, and the row functions combine them with an operator and the
 * expected text. For a direct run, apply maps the operator's spelling to its function and outcome
 * turns the result or error into text comparable with the row. For a run through the language,
 * row_source writes the same row as an expression. Both ways share the expected text, so changing
 * a row changes what both must produce.
 */
#pragma once
// The cases of the value operators as one table: an operator, its operands
// and the repr of the result or the error. Shared by the library test, which
// applies the operator functions, and by source-level tests, which write each
// row as source with `row_source`.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>
#include "quorel/foundations/calc.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/ops.hpp"
#include "quorel/foundations/ops_standins.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/visualize/gradient.hpp"

namespace quorel::ops_cases {

// --- Operands ----------------------------------------------------------------

inline Value i(int64_t n) {
    // Integer and float builders are kept apart because the rows depend on the type: 7 / 2 gives
    // 3.5, 6 / 3 still gives the float 2.0, and 3 - 5 stays the integer -2.
    return Value(n);
}
inline Value f(double x) {
    return Value(x);
}
inline Value s(std::string_view text) {
    return Value(SharedString(text));
}
inline Value b(bool v) {
    return Value(v);
}
// Also fills the right-hand slot of unary rows, where the operand is ignored.
inline Value none() {
    return Value();
}
// The trailing underscore avoids the C++ keyword.
inline Value auto_() {
    return Value(AutoValue{});
}
// Absolute lengths and font-relative ones have separate builders because they cannot be divided or
// ordered against each other: 2pt / 1pt is 2.0, while 2pt / 1em is an error.
inline Value pt(double n) {
    return Value(Length::pt(n));
}
inline Value em(double n) {
    return Value(Length::ems(n));
}
// Has both parts at once, for the rows where a mixed length must be refused, such as 1pt + 1em
// divided by 1pt.
inline Value len(double p, double e) {
    return Value(Length{AbsoluteLength::pt(p), EmLength::from(e)});
}
inline Value pct(double n) {
    return Value(Ratio::percent(n));
}
// A zero part still makes a relative length, not a plain ratio or length. That lets rows show when
// one is accepted in place of the simpler type: 4pt / rel(0, 2) is 2.0, but rel(10, 2) as the
// divisor is an error.
inline Value rel(double percent, double p, double e = 0) {
    return Value(
        Relative{Ratio::percent(percent), Length{AbsoluteLength::pt(p), EmLength::from(e)}});
}
inline Value deg(double n) {
    return Value(Angle::deg(n));
}
// Multiplying a fraction by NaN gives 0fr, unlike integer division by NaN, which gives float.nan.
inline Value fr(double n) {
    return Value(Fraction::from(n));
}
// Takes text rather than a double so that trailing zeros survive: "1.50" reads back as
// decimal("1.50"). The parse result is dereferenced unchecked, so the text must be a valid
// decimal.
inline Value dec(std::string_view text) {
    return Value(*Decimal::parse(text));
}
// The repr splits the count into units: 90 negated becomes minutes: -1, seconds: -30, with the
// sign on each unit.
inline Value secs(int64_t n) {
    return Value(Duration::from_seconds(n));
}
// Must be given a real calendar date, since the result is dereferenced unchecked. Leap days matter
// to the rows: February 1 to March 1 of 2024 is 29 days, shown as 4 weeks and 1 day.
inline Value date(int32_t y, uint8_t m, uint8_t d) {
    return Value(*Datetime::make_date(y, m, d));
}
// Carries a time as well, which makes it a different kind from a bare date: subtracting or
// ordering the two is an error.
inline Value datetime(int32_t y, uint8_t m, uint8_t d, uint8_t h) {
    return Value(*Datetime::make_datetime(y, m, d, h, 0, 0));
}
inline Value red() {
    return Value(Color::rgb(1.0f, 0.0f, 0.0f));
}
// Needs null-terminated text, because the length comes from strlen.
inline Value sym(const char* text) {
    return Value(Symbol{StaticSymbolText{text, std::strlen(text)}});
}
// Missing trailing parts count as zero when compared, so 1.2 equals 1.2.0 and is less than 1.2.1.
inline Value version(std::initializer_list<uint32_t> parts) {
    return Value(Version{SharedVector<uint32_t>(parts)});
}
// Content, as opposed to the plain string from s. Adding a string to content gives a content
// sequence, whereas two strings give a longer string.
inline Value text(std::string_view t) {
    return Value(text_content_from_string(SharedString(t)));
}
// Left and right lie on the same axis and cannot be added. Left and top can, and either order
// prints as "left + top".
inline Value align(Alignment a) {
    return alignment_into_value(a);
}
inline Value left() {
    return align(Alignment::h(HAlignment::Left));
}
inline Value right() {
    return align(Alignment::h(HAlignment::Right));
}
inline Value top() {
    return align(Alignment::v(VAlignment::Top));
}
inline Value gradient() {
    LinearGradient record;
    record.stops = {GradientStop{Color::luma(0.0f, 1.0f), Ratio::zero()},
                    GradientStop{Color::luma(1.0f, 1.0f), Ratio::one()}};
    return Value(Gradient(Rc<LinearGradient>::make(std::move(record))));
}
// NaN differs from itself, also inside arrays, so rows using it can check results only through the
// repr.
inline Value nan() {
    return f(std::numeric_limits<double>::quiet_NaN());
}
// The ends of the integer range drive the overflow rows. Negating kMin fails because its magnitude
// is kMax + 1, which does not fit, while kMax + 1.0 is computed as a float and succeeds.
inline constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
inline constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

inline Value arr(std::vector<Value> items) {
    SharedVector<Value> out;
    // The vector was taken by value, so its elements can be moved out.
    for (auto& item : items) out.push_back(std::move(item));
    return Value(Array::from_items(std::move(out)));
}
inline Value dict(std::vector<std::pair<std::string_view, Value>> entries) {
    Dictionary d = dictionary_new();
    // Entries go in one at a time in the order written; the repr shows that order, but equality
    // ignores it.
    for (auto& [key, value] : entries) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(std::move(d));
}
struct Arg {
    // Empty for a positional argument. When two argument lists are added, positional ones are
    // appended and a named one on the right replaces its namesake: (1, x: 2) + (3, x: 4) gives (1,
    // 3, x: 4).
    std::optional<std::string_view> name;
    Value value;
};
inline Value args(std::vector<Arg> items) {
    // Spans are detached because these arguments come from no source text.
    SharedVector<ArgumentItem> out;
    for (auto& item : items)
        out.push_back(ArgumentItem{
            item.name ? std::optional<SharedString>(SharedString(*item.name)) : std::nullopt,
            std::move(item.value), NodeSpan::detached(), NodeSpan::detached()});
    return Value(Arguments::from_items(NodeSpan::detached(), std::move(out)));
}

// --- The table ---------------------------------------------------------------

// One operator applied to operands, written as the language writes it
// (`unary -`, `not` and `join` take the left operand only or join two
// values), and what comes out: the repr of the result, or "error: " and the
// message.
struct Row {
    // Only a view, so the spelling must outlive the row; the tables use string literals. It must
    // match one of the spellings apply knows.
    std::string_view op;
    Value left;
    // Ignored by the unary operators; their rows pass none.
    Value right;
    std::string expected;
};

// Gives success and failure one textual form, so a row needs a single expected field. A string
// result is quoted by its repr and so cannot be mistaken for an error.
inline std::string outcome(const HintedMessageResult<Value>& result) {
    if (!result) {
        std::string out = "error: " + result.error()[0].str();
        // Entry 0 is the message and the rest are hints, so a message M with one hint H becomes
        // "error: M | hint: H". A row without a hint part therefore also asserts that no hint was
        // given.
        for (std::size_t k = 1; k < result.error().size(); ++k)
            out += " | hint: " + result.error()[k].str();
        return out;
    }
    return repr_value(*result).str();
}

// Operands are taken by value and moved on; at most one branch runs, so nothing is moved twice.
inline HintedMessageResult<Value> apply(std::string_view op, Value l, Value r) {
    if (op == "unary +") return op_pos(std::move(l));
    if (op == "unary -") return op_neg(std::move(l));
    if (op == "not") return op_not(std::move(l));
    if (op == "+") return op_add(std::move(l), std::move(r));
    if (op == "-") return op_sub(std::move(l), std::move(r));
    if (op == "*") return op_mul(std::move(l), std::move(r));
    if (op == "/") return op_div(std::move(l), std::move(r));
    // Both operands are already evaluated here, so short-circuiting cannot be observed through
    // this function.
    if (op == "and") return op_and(std::move(l), std::move(r));
    if (op == "or") return op_or(std::move(l), std::move(r));
    if (op == "in") return op_in(std::move(l), std::move(r));
    if (op == "not in") return op_not_in(std::move(l), std::move(r));
    if (op == "==") return op_eq(std::move(l), std::move(r));
    if (op == "!=") return op_neq(std::move(l), std::move(r));
    if (op == "<") return op_lt(std::move(l), std::move(r));
    if (op == "<=") return op_leq(std::move(l), std::move(r));
    if (op == ">") return op_gt(std::move(l), std::move(r));
    if (op == ">=") return op_geq(std::move(l), std::move(r));
    if (op == "join") return op_join(std::move(l), std::move(r));
    // The failure is recorded but does not stop the test. Without it, a misspelled operator in a
    // row expecting "none" would pass, because the value returned below is none.
    ADD_FAILURE() << "unknown operator " << op;
    return Value();
}

// Expected errors are compared word for word, so the differing phrasings matter: unary plus on a
// string says "unary '+'", on a boolean just "'+'".
inline std::vector<Row> arithmetic_rows() {
    // Quotients of like quantities are plain floats: 50% / 25% is 2.0. A relative length divides
    // by a ratio only when its length part is zero. Repeating "ab" kMax times is an error, while
    // the empty string may be repeated that often because the result stays empty. Containment uses
    // the language's equality, so 2 is found in (1, 2.0). The stroke row builds its left operand
    // with op_add and calls value(), so a failure there throws while the table is being built.
    return {
        // none is neutral in addition only
        {"+", none(), none(), "none"},
        {"+", none(), arr({i(1), i(2)}), "(1, 2)"},
        {"+", s("a"), none(), "\"a\""},
        {"+", b(true), none(), "true"},
        {"-", none(), i(1), "error: cannot subtract integer from none"},
        // integers overflow, floats do not
        {"+", i(kMax), i(1), "error: value is too large"},
        {"-", i(kMin), i(1), "error: value is too large"},
        {"*", i(kMax), i(2), "error: value is too large"},
        {"unary -", i(kMin), none(), "error: value is too large"},
        {"+", i(kMax), f(1.0), "9.223372036854776e18"},
        {"*", i(kMax), f(2.0), "1.8446744073709552e19"},
        {"+", i(1), f(2.5), "3.5"},
        {"*", i(2), f(1.5), "3.0"},
        {"/", i(7), i(2), "3.5"},
        {"/", i(6), i(3), "2.0"},
        {"-", i(3), i(5), "-2"},
        // the divisor is checked first
        {"/", i(1), i(0), "error: cannot divide by zero"},
        {"/", f(1.5), f(0.0), "error: cannot divide by zero"},
        {"/", f(1.5), f(-0.0), "error: cannot divide by zero"},
        {"/", pt(1), pt(0), "error: cannot divide by zero"},
        {"/", s("a"), i(0), "error: cannot divide by zero"},
        {"/", len(1, 1), pct(0), "error: cannot divide by zero"},
        {"/", dec("1.5"), dec("0.00"), "error: cannot divide by zero"},
        {"/", secs(1), secs(0), "error: cannot divide by zero"},
        {"/", i(1), nan(), "float.nan"},
        // lengths and relative lengths
        {"/", em(2), em(1), "2.0"},
        {"/", pt(2), pt(1), "2.0"},
        {"/", pt(2), em(1), "error: cannot divide these two lengths"},
        {"/", len(1, 1), pt(1), "error: cannot divide these two lengths"},
        {"/", rel(50, 0), pct(25), "2.0"},
        {"/", rel(50, 1), pct(25), "error: cannot divide relative length by ratio"},
        {"/", rel(50, 0), rel(25, 0), "2.0"},
        {"/", rel(50, 1), rel(25, 0), "error: cannot divide these two relative lengths"},
        {"/", pt(4), rel(0, 2), "2.0"},
        {"/", pt(4), rel(10, 2), "error: cannot divide length by relative length"},
        {"/", pt(3), i(2), "1.5pt"},
        {"/", deg(90), deg(45), "2.0"},
        {"/", fr(3), fr(2), "1.5"},
        {"+", pt(10), pct(50), "50% + 10pt"},
        {"+", pct(50), pt(10), "50% + 10pt"},
        {"-", pt(10), pct(50), "-50% + 10pt"},
        {"-", pct(50), pt(10), "50% + -10pt"},
        {"+", rel(10, 1), rel(20, 2), "30% + 3pt"},
        {"+", pt(1), em(2), "1pt + 2em"},
        {"unary -", rel(10, 1), none(), "-10% + -1pt"},
        {"*", pct(50), pt(4), "2pt"},
        {"*", pct(50), pct(50), "25%"},
        {"*", em(2), f(1.5), "3em"},
        {"*", deg(10), i(3), "30deg"},
        {"*", fr(1), nan(), "0fr"},
        {"+", pt(1), deg(1), "error: cannot add length and angle"},
        {"*", pt(1), pt(1), "error: cannot multiply length with length"},
        // strokes
        {"+", pt(1), red(), "1pt + rgb(\"#ff0000\")"},
        {"+", red(), pt(1), "1pt + rgb(\"#ff0000\")"},
        {"+", op_add(pt(1), red()).value(), pt(1), "error: cannot add stroke and length"},
        // repetition
        {"*", s("ab"), i(3), "\"ababab\""},
        {"*", i(3), s("ab"), "\"ababab\""},
        {"*", s("ab"), i(-1), "error: number must be at least zero"},
        {"*", s("ab"), f(2.0), "error: cannot multiply string with float"},
        {"*", arr({i(1), i(2)}), i(2), "(1, 2, 1, 2)"},
        {"*", s("ab"), i(kMax), "error: cannot repeat this string 9223372036854775807 times"},
        {"*", arr({i(1)}), i(kMax), "error: cannot repeat this array 9223372036854775807 times"},
        {"*", text("a"), i(kMax), "error: cannot repeat this content 9223372036854775807 times"},
        {"*", i(2), text("a"), "sequence([a], [a])"},
        {"*", s(""), i(kMax), "\"\""},
        // texts and content
        {"+", s("a"), text("b"), "sequence([a], [b])"},
        {"+", text("a"), s("b"), "sequence([a], [b])"},
        {"+", s("a"), s("b"), "\"ab\""},
        {"+", sym("x"), s("b"), "\"xb\""},
        {"+", s("a"), sym("x"), "\"ax\""},
        {"+", sym("x"), sym("y"), "\"xy\""},
        {"+", sym("x"), text("b"), "sequence([x], [b])"},
        {"+", s("a"), i(1), "error: cannot add string and integer"},
        // unary operators
        {"unary +", s("a"), none(), "error: cannot apply unary '+' to string"},
        {"unary +", left(), none(), "error: cannot apply unary '+' to alignment"},
        {"unary +", b(true), none(), "error: cannot apply '+' to boolean"},
        {"unary +", dec("1.50"), none(), "decimal(\"1.50\")"},
        {"unary -", date(2024, 1, 1), none(), "error: cannot apply unary '-' to datetime"},
        {"unary -", s("a"), none(), "error: cannot apply '-' to string"},
        {"unary -", arr({i(1), i(2)}), none(), "error: cannot apply '-' to array"},
        {"unary -", f(0.0), none(), "-0.0"},
        {"unary -", secs(90), none(), "duration(minutes: -1, seconds: -30)"},
        {"unary -", dec("1.5"), none(), "decimal(\"-1.5\")"},
        // alignments pass their own failures through
        {"+", left(), right(), "error: cannot add two horizontal alignments"},
        {"+", left(), top(), "left + top"},
        {"+", top(), left(), "left + top"},
        {"+", left(), pt(1), "error: cannot add alignment and length"},
        // collections
        {"+", dict({{"a", i(1)}, {"b", i(2)}}), dict({{"b", i(3)}, {"c", i(4)}}),
         "(a: 1, b: 3, c: 4)"},
        {"+", args({{std::nullopt, i(1)}, {"x", i(2)}}), args({{std::nullopt, i(3)}, {"x", i(4)}}),
         "arguments(1, 3, x: 4)"},
        {"+", arr({i(1)}), arr({s("a")}), "(1, \"a\")"},
        // decimals, durations, dates
        {"+", dec("1.5"), i(1), "decimal(\"2.5\")"},
        {"*", i(2), dec("1.25"), "decimal(\"2.50\")"},
        {"/", dec("1"), i(4), "decimal(\"0.25\")"},
        {"*", dec("79228162514264337593543950335"), i(2), "error: value is too large"},
        {"+", f(1.0), dec("1"), "error: cannot add float and decimal"},
        {"*", secs(10), f(1.5), "duration(seconds: 15)"},
        {"/", secs(90), i(2), "duration(seconds: 45)"},
        {"/", secs(90), secs(60), "1.5"},
        {"-", date(2024, 3, 1), date(2024, 2, 1), "duration(weeks: 4, days: 1)"},
        {"-", datetime(2024, 3, 1, 12), date(2024, 2, 1),
         "error: cannot subtract date from datetime"},
        {"+", date(2024, 2, 28), secs(86400), "datetime(year: 2024, month: 2, day: 29)"},
        {"+", secs(86400), date(2024, 2, 28), "datetime(year: 2024, month: 2, day: 29)"},
        // logic and containment
        {"not", b(true), none(), "false"},
        {"not", i(1), none(), "error: cannot apply 'not' to integer"},
        {"and", b(true), b(false), "false"},
        {"or", b(true), b(false), "true"},
        {"and", b(true), i(1), "error: cannot apply 'and' to boolean and integer"},
        {"or", none(), b(true), "error: cannot apply 'or' to none and boolean"},
        {"in", i(1), s("123"), "error: cannot apply 'in' to integer and string"},
        {"not in", i(1), s("123"), "error: cannot apply 'not in' to integer and string"},
        {"in", s("2"), s("123"), "true"},
        {"in", Value(*build_regex("[0-9]")), s("a1"), "true"},
        {"in", Value(*build_regex("[0-9]")), s("ab"), "false"},
        {"not in", s("x"), s("123"), "true"},
        {"in", s("a"), dict({{"a", i(1)}}), "true"},
        {"in", i(2), arr({i(1), f(2.0)}), "true"},
        {"in", arr({i(1)}), arr({arr({i(1)})}), "true"},
        // joining
        {"join", i(1), none(), "1"},
        {"join", none(), i(1), "1"},
        {"join", i(1), i(2), "error: cannot join integer with integer"},
        {"join", s("a"), s("b"), "\"ab\""},
        {"join", s("a"), text("b"), "sequence([a], [b])"},
        {"join", pt(1), red(), "error: cannot join length with color"},
        {"join", arr({i(1)}), arr({i(2)}), "(1, 2)"},
    };
}

// Equality between unlike types is simply false, whereas ordering them is an error: none == auto
// gives false, but 1 < "a" fails.
inline std::vector<Row> comparison_rows() {
    // Integers compare with floats and decimals by value, but 1.0 equals no decimal and cannot be
    // ordered against one. Strings order by bytes, so "Z" precedes "a", and "z" precedes the
    // two-byte letter starting with 0xC3. Arrays stop at the first difference: (2, "a") < (1, 2)
    // is false without looking at the string, while (1, "a") < (1, 2) reaches it and fails. A
    // proper prefix is smaller. Lengths with both parts can be equal but not ordered.
    return {
        {"==", i(1), f(1.0), "true"},
        {"==", i(1), f(1.5), "false"},
        {"==", nan(), nan(), "false"},
        {"==", arr({nan()}), arr({nan()}), "false"},
        {"==", f(0.0), f(-0.0), "true"},
        {"==", i(1), dec("1.0"), "true"},
        {"==", dec("1.0"), dec("1.00"), "true"},
        {"==", f(1.0), dec("1"), "false"},
        {"<", f(1.5), dec("2"), "error: cannot compare float and decimal"},
        {"<", i(1), dec("1.5"), "true"},
        {"==", none(), none(), "true"},
        {"==", auto_(), auto_(), "true"},
        {"==", none(), auto_(), "false"},
        {"!=", none(), i(0), "true"},
        {"<", none(), none(), "error: cannot compare none and none"},
        {"<", i(1), s("a"), "error: cannot compare integer and string"},
        {"==", pt(1), rel(0, 1), "true"},
        {"==", pct(50), rel(50, 0), "true"},
        {"==", pt(1), rel(1, 1), "false"},
        {">", em(2), em(1), "true"},
        {">", pt(2), pt(1), "true"},
        {"<", pt(1), em(1), "error: cannot compare 1pt with 1em"},
        {"<", len(1, 1), len(2, 1), "error: cannot compare 1pt + 1em with 2pt + 1em"},
        {"==", len(1, 1), len(1, 1), "true"},
        {"<", pt(1), pct(50), "error: cannot compare length and ratio"},
        {"<", pt(1), rel(0, 2), "true"},
        {"<", pt(1), rel(10, 2), "error: cannot compare length and relative length"},
        {"<", rel(10, 1), rel(20, 2), "error: cannot compare 10% + 1pt with 20% + 2pt"},
        {"<", rel(10, 0), pct(20), "true"},
        {"<", s("Z"), s("a"), "true"},
        {"<", s("a"), s("ab"), "true"},
        {"<", s("ab"), s("b"), "true"},
        {"<", s("z"), s("\xc3\xa9"), "true"},
        {"==", version({1, 2}), version({1, 2, 0}), "true"},
        {"<", version({1, 2}), version({1, 2, 1}), "true"},
        {"<", arr({i(1), i(2)}), arr({i(1), i(3)}), "true"},
        {"<", arr({i(1), i(2)}), arr({i(1), i(2), i(0)}), "true"},
        {">=", arr({i(1), i(2)}), arr({i(1), f(2.0)}), "true"},
        {"<", arr({i(1), s("a")}), arr({i(1), i(2)}), "error: cannot compare string and integer"},
        {"<", arr({i(2), s("a")}), arr({i(1), i(2)}), "false"},
        {"==", dict({{"a", i(1)}, {"b", i(2)}}), dict({{"b", i(2)}, {"a", i(1)}}), "true"},
        {"==", dict({{"a", i(1)}}), dict({{"a", f(1.0)}}), "true"},
        {"==", dict({{"a", i(1)}}), dict({{"a", i(1)}, {"b", i(2)}}), "false"},
        {">", b(true), b(false), "true"},
        {"<", date(2024, 1, 1), datetime(2024, 1, 1, 1), "error: cannot compare date and datetime"},
        {"<", date(2024, 1, 1), date(2024, 1, 2), "true"},
        {"<=", secs(60), secs(60), "true"},
        {"<", deg(10), deg(20), "true"},
        {"<", i(1), nan(), "error: cannot compare 1.0 with float.nan"},
        {"<", nan(), i(1), "error: cannot compare float.nan with 1.0"},
        {"==", red(), red(), "true"},
        {"==", s("a"), sym("a"), "false"},
        {"==", text("a"), text("a"), "true"},
        {"==", left(), left(), "true"},
        {"==", left(), right(), "false"},
        {"<", text("a"), text("a"), "error: cannot compare content and content"},
        {"==", args({{std::nullopt, i(1)}, {"x", i(2)}}),
         args({{std::nullopt, f(1.0)}, {"x", i(2)}}), "true"},
    };
}

// Every row, in one table.
inline std::vector<Row> all_rows() {
    std::vector<Row> rows = arithmetic_rows();
    // The temporary vector lives until the loop ends, so its rows can be moved out. Arithmetic
    // rows come first, and each table keeps its own order.
    for (Row& row : comparison_rows()) rows.push_back(std::move(row));
    return rows;
}

// The row as the language writes it; `join` is two expressions of one code
// block.
inline std::string row_source(const Row& row) {
    // Operands are written through their repr, in parentheses so that a compound one stays whole:
    // negating 10% + 1pt must give -(10% + 1pt), as without them the minus would reach only the
    // 10%.
    std::string l = "(" + repr_value(row.left).str() + ")";
    std::string r = "(" + repr_value(row.right).str() + ")";
    if (row.op == "unary +") return "+" + l;
    if (row.op == "unary -") return "-" + l;
    if (row.op == "not") return "not " + l;
    // Values of successive expressions in a code block are joined, so "a" and "b" are written as {
    // ("a"); ("b") }.
    if (row.op == "join") return "{ " + l + "; " + r + " }";
    // The remaining operators are infix and spelled as in the table, including the two-word "not
    // in".
    return l + " " + std::string(row.op) + " " + r;
}

}  // namespace quorel::ops_cases
