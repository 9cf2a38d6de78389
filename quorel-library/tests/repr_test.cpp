/*
 * Pins down the exact text that values turn into. Repr functions write a value much as source code
 * would, display functions give the text for readers, with typographic signs, and debug functions
 * show the inner structure. Many tests are tables of inputs and expected strings, so a change in
 * spacing or rounding shows up as a failing row. The last tests leave text behind and check how
 * spans are filled in and when appended bytes reuse storage.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/datetime.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {
namespace {

using syntax::SyntaxKind;
using syntax::SyntaxNode;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// The sign used by the display functions and format_int_radix. Repr keeps the ASCII hyphen, so the
// two are not interchangeable in expected strings.
const std::string kMinus = "\u2212";

TEST(ReprNumber, ReprFloat) {
    struct Case {
        double x;
        bool round;
        // Has an effect only together with `round`: 100/3 with two digits gives 33.33, while the
        // unrounded rows pass 0 and keep their fraction.
        uint8_t digits;
        // When true, the number still reads as a float: 1.0 keeps its ".0", and exponents are used
        // from 1e16 up and below 0.0001. When false, 2.0 becomes "2" and 1e20 is written out in
        // full.
        bool separator;
        // Follows a finite number directly. Infinity and NaN are names, which cannot take a
        // suffix, so they are multiplied by one unit: "float.inf * 1pt".
        const char* unit;
        const char* expected;
    } cases[] = {
        {1.0, false, 0, true, "", "1.0"},
        {1e16, false, 0, true, "", "1e16"},
        {0.0001, false, 0, true, "", "0.0001"},
        {0.00001, false, 0, true, "", "1e-5"},
        {1.5e-5, false, 0, true, "", "1.5e-5"},
        {-2e20, false, 0, true, "", "-2e20"},
        {-3.25, false, 0, true, "", "-3.25"},
        {0.0, false, 0, true, "", "0.0"},
        {9999999999999998.0, false, 0, true, "", "9999999999999998.0"},
        {1e20, false, 0, false, "", "100000000000000000000"},
        {1e-7, false, 0, false, "", "0.0000001"},
        {0.5, false, 0, false, "fr", "0.5fr"},
        {2.0, false, 0, false, "pt", "2pt"},
        {kInf, false, 0, false, "pt", "float.inf * 1pt"},
        {-kInf, false, 0, true, "", "-float.inf"},
        {kInf, false, 0, true, "", "float.inf"},
        {kNan, true, 2, false, "deg", "float.nan * 1deg"},
        {kNan, false, 0, true, "", "float.nan"},
        {100.0 / 3.0, true, 2, false, "%", "33.33%"},
        {2.675, true, 1, false, "", "2.7"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(repr_float(c.x, c.round, c.digits, c.separator, c.unit).view(), c.expected)
            << c.expected;
}

TEST(ReprNumber, DisplayFloatUsesTypographicSigns) {
    EXPECT_EQ(display_float(-2.5).view(), kMinus + "2.5");
    // Negative zero loses its sign, so readers do not see a minus before 0.
    EXPECT_EQ(display_float(-0.0).view(), "0");
    EXPECT_EQ(display_float(1e20).view(), "100000000000000000000");
    EXPECT_EQ(display_float(0.5).view(), "0.5");
    EXPECT_EQ(display_float(kInf).view(), "\u221E");
    EXPECT_EQ(display_float(-kInf).view(), kMinus + "\u221E");
    EXPECT_EQ(display_float(kNan).view(), "NaN");
}

TEST(ReprNumber, FormatIntRadix) {
    EXPECT_EQ(format_int_radix(255, 16).view(), "ff");
    EXPECT_EQ(format_int_radix(-5, 10).view(), kMinus + "5");
    EXPECT_EQ(format_int_radix(0, 2).view(), "0");
    // Digits run from 0 to 9 and on from a to z, so 35 is the highest digit and 36 the highest
    // radix. A radix of 37 throws.
    EXPECT_EQ(format_int_radix(35, 36).view(), "z");
    // The magnitude, 2 to the power 63, does not fit in int64_t, so negating the number before
    // formatting would overflow. In binary it is a 1 followed by 63 zeros.
    EXPECT_EQ(format_int_radix(INT64_MIN, 2).view(), kMinus + "1" + std::string(63, '0'));
    EXPECT_EQ(format_int_radix(INT64_MIN, 10).view(), kMinus + "9223372036854775808");
    EXPECT_EQ(format_int_radix(INT64_MAX, 36).view(), "1y2p0ij32e8e7");
    EXPECT_THROW(format_int_radix(1, 37), InternalError);
}

// Adds an absolute part and a font-relative part; either may be zero, and the rows below check
// which parts then get written.
Value length_pt(double pt, double em = 0.0) {
    return Length::pt(pt) + Length::ems(em);
}

TEST(Repr, ScalarValues) {
    struct Case {
        Value value;
        const char* expected;
    } cases[] = {
        {Value(), "none"},
        {AutoValue{}, "auto"},
        {true, "true"},
        {int64_t{2}, "2"},
        {int64_t{-2}, "-2"},
        {1.0, "1.0"},
        {1e16, "1e16"},
        {-kInf, "-float.inf"},
        {Angle::rad(std::acos(-1.0) / 2), "90deg"},
        {Ratio::from(0.5), "50%"},
        {Ratio::from(1.0 / 3.0), "33.33%"},
        {Fraction::from(1.5), "1.5fr"},
        {length_pt(12), "12pt"},
        {length_pt(0), "0pt"},
        {length_pt(0, 1.5), "1.5em"},
        {length_pt(1, -2), "1pt + -2em"},
        {Relative{Ratio::from(0.5), Length::pt(1)}, "50% + 1pt"},
        {Relative{Ratio::percent(25), Length{}}, "25% + 0pt"},
        {Value(SharedString("a\"b")), "\"a\\\"b\""},
        {bytes_from_vector({1, 2, 3}), "bytes(3)"},
        {Decimal::parse("-1.50").value(), "decimal(\"-1.50\")"},
        {Styles{}, ".."},
        {Type(NativeTypeId::int_), "int"},
        {Type(NativeTypeId::auto_), "type(auto)"},
        {Type(NativeTypeId::none), "type(none)"},
        {Type(NativeTypeId::relative), "relative"},
        {Label{InternedName::intern("intro")}, "<intro>"},
        {Label{InternedName::intern("a b")}, "label(\"a b\")"},
        {Version{SharedVector<uint32_t>{1, 2, 3}}, "version(1, 2, 3)"},
        {Content(), "[]"},
        {Duration::from_seconds(90), "duration(minutes: 1, seconds: 30)"},
        {Color::luma(0.5f), "luma(50%)"},
        {Datetime::make_date(2024, 3, 1).value(), "datetime(year: 2024, month: 3, day: 1)"},
    };
    // Some forms avoid ambiguity: the types of auto and none are written `type(auto)` and
    // `type(none)`, since the bare words are the values. A relative length keeps its zero part,
    // "25% + 0pt", which sets it apart from a plain ratio.
    for (const Case& c : cases) EXPECT_EQ(repr_value(c.value).view(), c.expected) << c.expected;
}

TEST(Repr, StringEscapes) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"a\"\\\t", R"("a\"\\\t")"},
        {"it's", R"("it's")"},
        {"x\u00A0y", R"("x\u{a0}y")"},
        {"e\u0301", R"("e\u{301}")"},
        {"\n\r", R"("\n\r")"},
        {"\x7F\u0085", R"("\u{7f}\u{85}")"},
        {"\u200B\u2028\u3000", R"("\u{200b}\u{2028}\u{3000}")"},
        {"\uE000\U0010FFFD\uFFFF", R"("\u{e000}\u{10fffd}\u{ffff}")"},
        {"\uFF9E", "\"\uFF9E\""},
        {"\u00E9\u4E2D\U0001F600", "\"\u00E9\u4E2D\U0001F600\""},
        {"\xFF", R"("\u{fffd}")"},
    };
    // Quotes, backslashes, tabs and line ends get short escapes; other invisible characters,
    // private-use ones and the combining accent get a code point in braces. Visible letters and
    // the emoji stay as they are. The byte FF is not valid UTF-8 and appears as the replacement
    // character U+FFFD.
    for (const Case& c : cases) EXPECT_EQ(repr_string(c.text).view(), c.expected) << c.expected;
    // The explicit length of 3 is needed because a view made from the bare literal would end at
    // the zero byte.
    EXPECT_EQ(repr_string(std::string_view("a\0b", 3)).view(), R"("a\u{0}b")");
}

TEST(Repr, Labels) {
    // Colons, dots, underscores and hyphens are allowed between angle brackets. Other names, the
    // empty one included, need the `label` call, whose text is escaped like any string.
    EXPECT_EQ(repr_label(Label{InternedName::intern("sec:intro.2_b")}).view(), "<sec:intro.2_b>");
    EXPECT_EQ(repr_label(Label{InternedName::intern("\"q\"")}).view(), R"(label("\"q\""))");
    EXPECT_EQ(repr_label(Label{InternedName::intern("fig-1")}).view(), "<fig-1>");
    EXPECT_EQ(repr_label(Label{InternedName::intern("")}).view(), R"(label(""))");
}

TEST(Repr, CollectionsAndArguments) {
    // Makes an array of the integers from 0 to n - 1, so the last item listed shows where a long
    // repr was cut.
    auto array_of = [](int n) {
        SharedVector<Value> items;
        for (int i = 0; i < n; ++i) items.push_back(Value(int64_t{i}));
        return Value(Array::from_items(std::move(items)));
    };
    EXPECT_EQ(repr_value(array_of(0)).view(), "()");
    // The trailing comma marks an array of one; without it the text would read as a number in
    // parentheses.
    EXPECT_EQ(repr_value(array_of(1)).view(), "(0,)");
    EXPECT_EQ(repr_value(array_of(2)).view(), "(0, 1)");
    // Of 43 items, 0 to 39 are listed and the other three are only counted.
    std::string long_repr = repr_value(array_of(43)).str();
    // Too wide for one line: one part per line.
    EXPECT_TRUE(long_repr.ends_with("\n  39,\n  .. (3 items omitted),\n)")) << long_repr;
    // The colon tells an empty dictionary from an empty array, "()".
    EXPECT_EQ(repr_value(Dictionary{}).view(), "(:)");
    // Past 50 bytes a version lists one component per line, like dates.
    SharedVector<uint32_t> components;
    // Joined on one line, 17 components of four digits and 16 separators of two take 100 bytes,
    // well past the limit.
    for (int i = 0; i < 17; ++i) components.push_back(1000);
    std::string lines;
    for (int i = 0; i < 17; ++i) lines += "  1000,\n";
    EXPECT_EQ(repr_value(Version{components}).view(), "version(\n" + lines + ")");

    // A nested list that is itself multi-line gains two spaces on each line.
    std::vector<Content> breaks(5, linebreak_shared());
    // Five line breaks joined take 5 × 11 + 4 × 2 = 63 bytes, enough to spread the inner sequence
    // over several lines.
    Content inner = sequence_from_items(breaks);
    // The inner sequence has to stay a single item. If it were flattened, the outer one would list
    // six line breaks and show no nesting.
    Content outer = sequence_from_items({inner, linebreak_shared()});
    std::string nested;
    for (int i = 0; i < 5; ++i) nested += "    linebreak(),\n";
    EXPECT_EQ(repr_value(outer).view(),
              "sequence(\n  sequence(\n" + nested + "  ),\n  linebreak(),\n)");

    SharedVector<ArgumentItem> items;
    items.push_back(
        ArgumentItem{std::nullopt, Value(int64_t{1}), NodeSpan::detached(), NodeSpan::detached()});
    items.push_back(ArgumentItem{SharedString("fill"), Value(true), NodeSpan::detached(),
                                 NodeSpan::detached()});
    EXPECT_EQ(repr_value(Arguments::from_items(NodeSpan::detached(), std::move(items))).view(),
              "arguments(1, fill: true)");
}

// Fills in only the syntax node, which is enough here because the name is read from it: an
// identifier among the node's children names the closure.
Rc<Closure> closure_with_node(SyntaxNode node) {
    auto closure = Rc<Closure>::make();
    closure.make_mut().body.get_mut().node = std::move(node);
    return closure;
}

TEST(Repr, FunctionsAndModules) {
    static const NativeFuncRecord native{"panic", "Panic", "", {}};
    static const ElementRecord element{.name = "heading"};
    // Shared by both closures, so they differ only in the identifier placed before the parameters.
    SyntaxNode params = SyntaxNode::inner(SyntaxKind::Params, {});
    auto named = closure_with_node(SyntaxNode::inner(
        SyntaxKind::Closure, {SyntaxNode::leaf(SyntaxKind::Ident, "greet"), params}));
    auto unnamed = closure_with_node(SyntaxNode::inner(SyntaxKind::Closure, {params}));

    EXPECT_EQ(repr_value(Function{&native}).view(), "panic");
    // An empty function reads like an unnamed closure, and so does a default FunctionWith, which
    // has no named function inside.
    EXPECT_EQ(repr_value(Function{}).view(), "(..) => ..");
    EXPECT_EQ(repr_value(Function{&element}).view(), "heading");
    EXPECT_EQ(repr_value(Function{named}).view(), "greet");
    EXPECT_EQ(repr_value(Function{unnamed}).view(), "(..) => ..");
    EXPECT_EQ(repr_value(Function{Rc<FunctionWith>::make()}).view(), "(..) => ..");
    // The debug form wraps the name and shortens a missing one to two dots, unlike the arrow form
    // of repr.
    EXPECT_EQ(debug_function(Function{named}), "Func(greet)");
    EXPECT_EQ(debug_function(Function{unnamed}), "Func(..)");

    Module module = module_new_from_scope(empty_scope());
    EXPECT_EQ(repr_value(module).view(), "<module>");
    // Only a module that was given a name shows one; the same module before that prints without
    // it.
    EXPECT_EQ(repr_value(module_with_name(module, "utils")).view(), "<module utils>");
}

TEST(Display, PartsByVariant) {
    struct Case {
        Value value;
        DisplayForm form;
        std::string text;
    } cases[] = {
        {Value(), DisplayForm::empty, ""},
        {int64_t{-2}, DisplayForm::text, kMinus + "2"},
        {-2.5, DisplayForm::text, kMinus + "2.5"},
        {SharedString("hi"), DisplayForm::text, "hi"},
        {Version{SharedVector<uint32_t>{0, 14, 2}}, DisplayForm::text, "0.14.2"},
        {Decimal::parse("-1.50").value(), DisplayForm::text, kMinus + "1.50"},
        {Symbol{StaticSymbolText{"→", 3}}, DisplayForm::symbol, "→"},
        {true, DisplayForm::raw_code, "true"},
        {length_pt(12), DisplayForm::raw_code, "12pt"},
        {Content(), DisplayForm::content, ""},
    };
    // The form tells what kind of output the text is meant for. Numbers, strings and versions
    // become plain text, while booleans and lengths are shown as code in their repr form. Content
    // carries no text of its own here, so its text stays empty.
    for (const Case& c : cases) {
        DisplayParts parts = display_parts(c.value);
        EXPECT_EQ(parts.form, c.form) << c.text;
        EXPECT_EQ(parts.text.view(), c.text);
    }
    EXPECT_TRUE(display_value(Value()).is_empty());
}

TEST(Debug, DatetimesAndNumberings) {
    EXPECT_EQ(datetime_debug(*Datetime::make_date(2024, 3, 1)), "Date(2024-03-01)");
    // The year is padded to four digits after its sign, so -44 becomes -0044.
    EXPECT_EQ(datetime_debug(*Datetime::make_date(-44, 3, 15)), "Date(-0044-03-15)");
    // Seconds have at least one decimal. Further digits come from the nanoseconds without trailing
    // zeros: 500000000 gives ".5" and 1 gives ".000000001".
    EXPECT_EQ(datetime_debug(*Datetime::make_time(18, 2, 23)), "Time(18:02:23.0)");
    EXPECT_EQ(datetime_debug(*Datetime::make_time(9, 5, 1, 500000000)), "Time(09:05:01.5)");
    EXPECT_EQ(datetime_debug(*Datetime::make_datetime(2024, 3, 1, 18, 2, 23, 1)),
              "Datetime(2024-03-01 18:02:23.000000001)");

    // Each piece pairs the text in front of a counter with the counter's symbol; the suffix
    // follows the last one.
    NumberingPattern pattern;
    pattern.pieces.push_back(NumberingPiece{SharedString(""), CountingSymbol::arabic});
    pattern.pieces.push_back(NumberingPiece{SharedString("."), CountingSymbol::lower_roman});
    pattern.suffix = SharedString(")");
    const std::string text =
        "NumberingPattern { pieces: [(\"\", Arabic), (\".\", LowerRoman)], suffix: \")\", "
        "trimmed: false }";
    EXPECT_EQ(numbering_pattern_debug(pattern), text);
    EXPECT_EQ(numbering_spec_debug(NumberingSpec{pattern}), "Pattern(" + text + ")");
    static const NativeFuncRecord native{"roman"};
    // The outer Func names the kind of numbering and the inner one is the function's own debug
    // form, hence the doubling.
    EXPECT_EQ(numbering_spec_debug(NumberingSpec{Function{&native}}), "Func(Func(roman))");
    EXPECT_EQ(counting_symbol_debug_name(CountingSymbol::double_circled_number),
              "DoubleCircledNumber");
    EXPECT_EQ(counting_symbol_debug_name(CountingSymbol::eastern_arabic_persian),
              "EasternArabicPersian");
}

TEST(Values, SpannedValueFillsOnlyDetachedSpans) {
    static const NativeFuncRecord native{"panic", "Panic", "", {}};
    // Two distinct spans, neither of them detached; the checks compare their bits and nothing
    // else.
    const NodeSpan span{0x10000000000002};
    const NodeSpan other{0x10000000000003};
    Value spanned = spanned_value(Function{&native}, span);
    EXPECT_EQ(spanned.get<Function>().span.bits, span.bits);
    // The first span stays. Overwriting it would move later errors away from where the function
    // was first met.
    EXPECT_EQ(spanned_value(spanned, other).get<Function>().span.bits, span.bits);
    // A number has no place for a span, so it comes back as it was.
    Value number = spanned_value(int64_t{3}, span);
    EXPECT_EQ(number.get<int64_t>(), 3);
}

// Copies the data out so that comparisons go by content and not by which storage object holds it.
std::vector<uint8_t> contents(const Bytes& bytes) {
    auto data = bytes_data(bytes);
    return {data.begin(), data.end()};
}

TEST(Values, BytesAppend) {
    Bytes left = bytes_from_vector({1, 2});
    // A raw pointer, kept only to recognise the storage later. An owning handle would make `left`
    // shared, and the in-place append below could no longer be expected.
    const ByteSource* original = left.source.get();

    // Appending nothing must not allocate or replace the storage.
    bytes_append(left, Bytes{});
    EXPECT_EQ(left.source.get(), original);

    Bytes empty;
    Bytes right = bytes_from_vector({3});
    bytes_append(empty, right);
    EXPECT_EQ(empty.source.get(), right.source.get());  // shared, not copied

    // Unshared: grows in place and forgets its hash.
    Hash128 before = hash_bytes_cached(left);
    // The hash was computed just before, so a cached one may be stored with the bytes. It has to
    // be dropped here, or the checks below would see the hash of the old two bytes.
    bytes_append(left, right);
    EXPECT_EQ(left.source.get(), original);
    EXPECT_EQ(contents(left), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(hash_bytes_cached(left), hash_bytes_cached(bytes_from_vector({1, 2, 3})));
    EXPECT_NE(hash_bytes_cached(left), before);

    // Shared: the other holder keeps its bytes.
    Bytes holder = left;
    // `holder` now owns the same storage, so growing in place would change its bytes as well;
    // `left` has to move to storage of its own.
    bytes_append(left, right);
    EXPECT_EQ(contents(holder), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(contents(left), (std::vector<uint8_t>{1, 2, 3, 3}));
    // The debug form gives the length and not the bytes.
    EXPECT_EQ(debug_bytes(left), "Bytes(4)");
}

}  // namespace
}  // namespace quorel
