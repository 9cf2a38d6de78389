/*
 * Checks string handling at two levels: plain functions such as string_slice, which take C++
 * values and return a result or a message, and the native_str entries, which read an argument list
 * and attach a source span to their errors. The list helper builds that argument list and gives
 * each argument a span of its own, distinct from the span of the whole list, so a test can tell
 * where an error points. Indices and lengths count UTF-8 bytes, while characters are taken as
 * whole grapheme clusters except where code points are asked for.
 */
#include "quorel/foundations/str.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"

namespace quorel {
namespace {

// Lies far from the argument spans, which start at 10 times their position, so the two cannot
// coincide in the short lists used here.
const NodeSpan kListSpan = NodeSpan::from_range(syntax::FileId{1}, 900, 901);
NodeSpan value_span(std::size_t k) {
    return NodeSpan::from_range(syntax::FileId{1}, 10 * k, 10 * k + 1);
}

// An argument without a name is positional.
struct Arg {
    std::optional<SharedString> name;
    Value value;
};
Arg pos(Value value) {
    return {std::nullopt, std::move(value)};
}
Arg named(std::string_view name, Value value) {
    return {SharedString(name), std::move(value)};
}
// Positional and named arguments share one count for their spans: in a list of a value and a named
// base, the value has span 0 and the base span 1. Both spans of an item are the same.
Arguments list(std::vector<Arg> args) {
    SharedVector<ArgumentItem> items;
    for (std::size_t k = 0; k < args.size(); ++k)
        items.push_back({args[k].name, args[k].value, value_span(k), value_span(k)});
    return Arguments::from_items(kListSpan, std::move(items));
}
Value text(std::string_view s) {
    return Value(SharedString(s));
}
Value integer(int64_t n) {
    return Value(n);
}

// An error or a value of another type comes back as descriptive text instead of failing outright,
// so a mismatch shows what really happened.
std::string ok_text(const DiagResult<Value>& result) {
    if (!result) return "error: " + result.error()[0].message.str();
    if (const auto* s = result->get_if<SharedString>()) return s->str();
    return "not a string";
}
std::string error_text(const DiagResult<Value>& result) {
    return result ? "no error" : result.error()[0].message.str();
}
// Each item must be a string, as it is read without a type check.
std::vector<std::string> texts(const Array& array) {
    std::vector<std::string> out;
    for (const auto& item : array.items()) out.push_back(item.get<SharedString>().str());
    return out;
}

TEST(Str, SliceFollowsTheIndexRule) {
    // A negative index counts from the end, so -2 in "hello" starts at 3 and gives "lo". The
    // length itself is a valid start and gives an empty text, while 6 is out of bounds. An end
    // before the start gives an empty text and no error. Messages quote the index as it was passed
    // in, and the smallest 64-bit integer is included because negating it would overflow.
    struct Case {
        int64_t start;
        std::optional<int64_t> end, count;
        std::string expected;
    } cases[] = {
        {1, 3, {}, "el"},
        {1, {}, 2, "el"},
        {3, 1, {}, ""},
        {-2, {}, {}, "lo"},
        {5, {}, {}, ""},
        {0, 2, 3, "he"},  // the end wins over the count
        {-1, {}, {}, "o"},
        {6, {}, {}, "error: string index out of bounds (index: 6, len: 5)"},
        {-6, {}, {}, "error: string index out of bounds (index: -6, len: 5)"},
        {0, 9, {}, "error: string index out of bounds (index: 9, len: 5)"},
        {std::numeric_limits<int64_t>::min(),
         {},
         {},
         "error: string index out of bounds (index: -9223372036854775808, len: 5)"},
    };
    for (const auto& c : cases) {
        auto got = string_slice("hello", c.start, c.end, c.count);
        EXPECT_EQ(got ? got->str() : "error: " + got.error().str(), c.expected) << c.start;
    }
    // The first letter fills bytes 0 and 1, so index 1 is within the text but splits a letter.
    auto boundary = string_slice("é!", 1, {}, {});
    ASSERT_FALSE(boundary);
    EXPECT_EQ(boundary.error(), "string index 1 is not a character boundary");
}

TEST(Str, NativeSliceReadsAndReportsAtTheList) {
    auto result = native_str_slice(list({pos(text("hello")), pos(integer(6))}));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error()[0].message, "string index out of bounds (index: 6, len: 5)");
    // The error points at the whole argument list, not at the index that caused it.
    EXPECT_EQ(result.error()[0].span, kListSpan);
    EXPECT_EQ(ok_text(native_str_slice(
                  list({pos(text("hello")), pos(integer(1)), named("count", integer(2))}))),
              "el");
    // None given as the end means the same as leaving it out: the slice runs to the end of the
    // text.
    EXPECT_EQ(ok_text(native_str_slice(
                  list({pos(text("hello")), pos(integer(1)), pos(Value(NoneValue{}))}))),
              "ello");
    EXPECT_EQ(error_text(native_str_slice(list({pos(text("hello"))}))), "missing argument: start");
}

TEST(Str, AtChecksBoundariesEvenWithADefault) {
    // The text is 3 bytes long. Index 1 is inside the first letter and fails despite the default;
    // index 3 is past the last character, and there the default applies.
    auto with_default = [](int64_t index) {
        return native_str_at(
            list({pos(text("é!")), pos(integer(index)), named("default", integer(7))}));
    };
    EXPECT_EQ(error_text(with_default(1)), "string index 1 is not a character boundary");
    ASSERT_TRUE(with_default(3));
    EXPECT_EQ(with_default(3)->get<int64_t>(), 7);
    EXPECT_EQ(error_text(native_str_at(list({pos(text("é!")), pos(integer(3))}))),
              "no default value was specified and string index out of bounds (index: 3, len: 3)");
    EXPECT_EQ(error_text(native_str_at(list({pos(text("é!")), pos(integer(-4))}))),
              "no default value was specified and string index out of bounds (index: -4, len: 3)");
    // The result is a whole cluster: the letter together with its combining accent, although they
    // are two code points.
    EXPECT_EQ(ok_text(native_str_at(list({pos(text("e\u0301x")), pos(integer(0))}))), "e\u0301");
    EXPECT_EQ(ok_text(native_str_at(list({pos(text("é!")), pos(integer(-1))}))), "!");
}

TEST(Str, ClustersCodepointsFirstLastAndReverse) {
    // The same letter and accent that form one cluster are two separate items here.
    EXPECT_EQ(texts(string_codepoints("e\u0301")), (std::vector<std::string>{"e", "\u0301"}));
    // Two regional indicators form a single flag, so they must stay together.
    EXPECT_EQ(texts(string_clusters("\U0001F1E9\U0001F1EAx")),
              (std::vector<std::string>{"\U0001F1E9\U0001F1EA", "x"}));
    EXPECT_TRUE(string_clusters("").items().empty());
    EXPECT_TRUE(string_codepoints("").items().empty());
    EXPECT_EQ(string_reverse("abc"), "cba");
    // Reversal moves whole clusters. Going by code point would put the accent in front of its
    // letter, and would swap the two halves of the flag in the longer text below.
    EXPECT_EQ(string_reverse("e\u0301x"), "xe\u0301");
    EXPECT_EQ(string_reverse("a long text of \U0001F1E9\U0001F1EA!"),
              "!\U0001F1E9\U0001F1EA fo txet gnol a");
    EXPECT_EQ(*string_last("xe\u0301", {}), "e\u0301");
    // The default is used only when the text is empty.
    EXPECT_EQ(*string_first("ab", SharedString("z")), "a");
    EXPECT_EQ(*string_first("", SharedString("z")), "z");
    EXPECT_EQ(string_first("", {}).error(), "string is empty");
    EXPECT_EQ(string_last("", {}).error(), "string is empty");
    // A default of another type fails at its cast, also on a non-empty text.
    EXPECT_EQ(error_text(native_str_first(list({pos(text("ab")), named("default", integer(1))}))),
              "expected string, found integer");
}

TEST(Str, ConstructorFormatsNumbersAndChecksTheBase) {
    // Without a base the argument is left out altogether, so the constructor's own default is
    // tested.
    auto construct = [](Value value, std::optional<int64_t> base) {
        std::vector<Arg> args{pos(std::move(value))};
        if (base) args.push_back(named("base", integer(*base)));
        return native_str_construct(list(std::move(args)));
    };
    EXPECT_EQ(ok_text(construct(integer(10), {})), "10");
    EXPECT_EQ(ok_text(construct(integer(4000), 16)), "fa0");
    // Negative numbers are written with the minus sign U+2212, not the ASCII hyphen, in any base.
    EXPECT_EQ(ok_text(construct(integer(-255), 16)), "\u2212ff");
    EXPECT_EQ(ok_text(construct(integer(0), 2)), "0");
    // The magnitude of this number does not fit in a signed 64-bit integer, so the sign cannot
    // simply be dropped by negating.
    EXPECT_EQ(ok_text(construct(integer(std::numeric_limits<int64_t>::min()), {})),
              "\u22129223372036854775808");
    // The nearest values outside the range on either side. The error points at the base argument,
    // which is second in the list.
    for (int64_t base : {1, 37}) {
        auto bad = construct(integer(5), base);
        EXPECT_EQ(error_text(bad), "base must be between 2 and 36");
        EXPECT_EQ(bad.error()[0].span, value_span(1));
    }
    EXPECT_EQ(error_text(construct(text("a"), 16)), "base is only supported for integers");
    // An explicit base of 10 is accepted for a text, so only a base other than 10 is refused for
    // values that are not integers.
    EXPECT_EQ(ok_text(construct(text("a"), 10)), "a");
    // Large floats are written without an exponent, and whole ones without a fraction.
    EXPECT_EQ(ok_text(construct(Value(1e8), {})), "100000000");
    EXPECT_EQ(ok_text(construct(Value(2.0), {})), "2");
    EXPECT_EQ(ok_text(construct(Value(-1.5), {})), "\u22121.5");
    EXPECT_EQ(ok_text(construct(Value(std::numeric_limits<double>::infinity()), {})), "∞");
    EXPECT_EQ(ok_text(construct(Value(Type(NativeTypeId::int_)), {})), "integer");
    Version version;
    for (uint32_t part : {1u, 2u, 3u}) version.components.push_back(part);
    EXPECT_EQ(ok_text(construct(Value(version), {})), "1.2.3");
    EXPECT_EQ(ok_text(construct(Value(bytes_from_string("héllo")), {})), "héllo");
    // The byte 255 cannot occur in UTF-8.
    EXPECT_EQ(error_text(construct(Value(bytes_from_vector({255})), {})),
              "bytes are not valid utf-8");
    // Both the value and the base are unsuitable here; the type of the value is reported, at the
    // value's own span.
    auto none = construct(Value(NoneValue{}), 16);
    EXPECT_EQ(
        error_text(none),
        "expected integer, float, decimal, version, bytes, label, type, or string, found none");
    EXPECT_EQ(none.error()[0].span, value_span(0));
}

TEST(Str, RepetitionIsBoundedBeforeAllocating) {
    EXPECT_EQ(*repeat_string("ab", 3), "ababab");
    EXPECT_EQ(*repeat_string("ab", 0), "");
    EXPECT_EQ(*repeat_string("", 5), "");
    // Nothing times any count is still nothing, so the size limit must not reject the largest
    // count.
    EXPECT_EQ(*repeat_string("", UINT64_MAX), "");
    // Twice this count does not fit in 64 bits, so the total length has to be checked for
    // overflow.
    EXPECT_EQ(repeat_string("ab", UINT64_MAX).error(),
              "cannot repeat this string 18446744073709551615 times");
    // Fits in 64 bits but not in any memory: refused up front.
    EXPECT_EQ(repeat_string("abcd", uint64_t(1) << 40).error(),
              "cannot repeat this string 1099511627776 times");
}

TEST(Str, CharacterCastAndCodePoints) {
    EXPECT_EQ(*cast_char(text("a")), U'a');
    // The last entry looks like one character and is one cluster, but the cast counts code points
    // and finds two.
    for (const char* bad : {"", "ab", "e\u0301"})
        EXPECT_EQ(cast_char(text(bad)).error()[0], "expected exactly one character") << bad;
    EXPECT_EQ(cast_char(integer(1)).error()[0], "expected string, found integer");
    EXPECT_EQ(native_str_to_unicode(list({pos(text("a"))}))->get<int64_t>(), 97);

    EXPECT_EQ(*string_from_code_point(97), "a");
    // The length is spelled out because a view made from the literal alone would stop at the null
    // and be empty.
    EXPECT_EQ(*string_from_code_point(0), std::string_view("\0", 1));
    EXPECT_EQ(*string_from_code_point(0x10FFFF), "\U0010FFFF");
    // A surrogate is below the upper limit but still no valid character; the next check is the
    // first number above the limit.
    EXPECT_EQ(string_from_code_point(0xD800).error(), "0xd800 is not a valid codepoint");
    EXPECT_EQ(string_from_code_point(0x110000).error(), "0x110000 is not a valid codepoint");
    EXPECT_EQ(error_text(native_str_from_unicode(list({pos(integer(-1))}))),
              "number must be at least zero");
    // 2 to the power of 32 does not fit in 32 bits, so it fails while the number is read, with
    // another message than 0x110000, which fits but is no code point.
    EXPECT_EQ(error_text(native_str_from_unicode(list({pos(integer(int64_t(1) << 32))}))),
              "number too large");
}

TEST(Str, NormalForms) {
    EXPECT_EQ(string_normalize("\u00e9", NormalForm::nfd), "e\u0301");
    EXPECT_EQ(string_normalize("e\u0301", NormalForm::nfc), "\u00e9");
    // The compatibility form first turns the long s into a plain s, which then combines with the
    // accent into one character; nfc would keep the long s.
    EXPECT_EQ(string_normalize("\u017f\u0301", NormalForm::nfkc), "\u015b");
    EXPECT_EQ(string_normalize("", NormalForm::nfkd), "");
    // Without a form the method uses nfc. Form names are case-sensitive, so "NFC" is refused
    // below.
    EXPECT_EQ(ok_text(native_str_normalize(list({pos(text("e\u0301"))}))), "\u00e9");
    EXPECT_EQ(error_text(native_str_normalize(list({pos(text("e")), named("form", text("NFC"))}))),
              "expected \"nfc\", \"nfd\", \"nfkc\", or \"nfkd\", found string");
    // True for the dot below, false for the acute accent, which sits above, and false for a plain
    // letter.
    EXPECT_TRUE(is_bottom_accent(U'\u0323'));
    EXPECT_FALSE(is_bottom_accent(U'\u0301'));
    EXPECT_FALSE(is_bottom_accent(U'a'));
}

TEST(Str, LoremIsDeterministic) {
    SharedString text = blind_text(50);
    EXPECT_EQ(text, blind_text(50));
    EXPECT_EQ(text.view().find("--"), std::string_view::npos);
    // Starts at one because 50 words are separated by 49 spaces. The count holds only if single
    // spaces separate the words and none stands at either end.
    std::size_t words = 1;
    for (char c : text.view()) words += c == ' ';
    EXPECT_EQ(words, 50u);
    EXPECT_EQ(blind_text(0), "");
    EXPECT_EQ(error_text(native_lorem(list({pos(integer(-1))}))), "number must be at least zero");
}

}  // namespace
}  // namespace quorel
