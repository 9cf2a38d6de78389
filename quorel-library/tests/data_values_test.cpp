/*
 * Reads JSON, TOML, YAML and CBOR into values and writes values back out. Most tests are tables
 * that compare an input with the expected repr on one line; the helpers turn a failed read into
 * "error: ..." so that both outcomes fit one table. Round trips compare the repr of what was
 * written with that of what is read back. Limits on nesting and on the number of values are probed
 * on both sides, with one input that fits and one that goes past.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/datetime.hpp"
#include "quorel/foundations/decimal.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/loading/data_values.hpp"

namespace quorel {
namespace {

// The repr on one line: long reprs wrap with a trailing comma.
std::string repr(const Value& value) {
    // Folds "(\n  a: 1,\n  b: 2,\n)" into "(a: 1, b: 2)". Line breaks and their indentation become
    // one space, except after an opening or before a closing parenthesis.
    std::string text(repr_value(value).view()), out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            while (i + 1 < text.size() && text[i + 1] == ' ') ++i;
            if (i + 1 < text.size() && text[i + 1] != ')' && !out.empty() && out.back() != '(')
                out += ' ';
            continue;
        }
        // Drops a comma only if a line break and then ")" follow. An array such as (true,) that
        // was never wrapped keeps the comma that marks it as an array.
        if (text[i] == ',' && i + 1 < text.size() && text[i + 1] == '\n') {
            // Looks ahead without moving i, so a comma that stays is still followed by the normal
            // handling of its line break.
            std::size_t j = i + 1;
            while (j < text.size() && (text[j] == '\n' || text[j] == ' ')) ++j;
            if (j < text.size() && text[j] == ')') continue;
        }
        out += text[i];
    }
    return out;
}

// The prefix marks a failed read. A string value cannot be mistaken for it, since its repr starts
// with a quote.
std::string json_repr(std::string_view text) {
    auto value = read_json_value(text);
    if (!value) return "error: " + value.error().message;
    return repr(*value);
}

std::string toml_repr(std::string_view text) {
    auto value = read_toml_value(text);
    if (!value) return "error: " + value.error().message;
    return repr(*value);
}

std::string yaml_repr(std::string_view text) {
    auto value = read_yaml_value(text);
    if (!value) return "error: " + value.error().message;
    return repr(*value);
}

std::string cbor_repr(std::vector<uint8_t> bytes) {
    auto value = read_cbor_value(bytes);
    if (!value) return "error: " + value.error().message;
    return repr(*value);
}

// Pairs go in one by one in the order given, which the writer tests rely on for the order of their
// output.
Value dict(std::initializer_list<std::pair<const char*, Value>> pairs) {
    Dictionary out = dictionary_new();
    for (auto& [key, value] : pairs) dictionary_insert(out, SharedString(key), value);
    return Value(std::move(out));
}

Value array(std::initializer_list<Value> items) {
    SharedVector<Value> out;
    for (auto& item : items) out.push_back(item);
    return Value(Array::from_items(std::move(out)));
}

Value str(const char* text) {
    return Value(SharedString(text));
}

// Releases a deeply nested single-element array from the inside out, so
// that the test itself never recurses.
void release_nested(Value value) {
    std::vector<Value> chain;
    chain.push_back(std::move(value));
    // Walks inward until the last link is an empty array or no array at all.
    while (auto* array = std::get_if<Array>(&chain.back())) {
        if (array->items().empty()) break;
        // This copy gives the chain its own reference to the inner array. Without it, releasing
        // the outer level would release the inner one too, and so on down. It is also taken before
        // push_back, which may move the chain's elements and leave the array pointer dangling.
        Value inner = array->items()[0];
        chain.push_back(std::move(inner));
    }
    // Outermost first: each release then frees exactly one level.
    for (Value& link : chain) link = Value(NoneValue{});
}

TEST(DataValues, JsonReadsIntoValues) {
    // Integers stay integers up to the 64-bit signed range: 9223372036854775807 fits, one more
    // becomes a float. A repeated key keeps its first place but takes the last value, so a, b, a
    // reads as (a: 2, b: 3). The datetime key is converted only when it stands alone and holds a
    // string; with a second key or a number the dictionary stays as it is.
    struct Case {
        const char* json;
        const char* repr;
    } cases[] = {
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", "9.223372036854776e18"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"1.0", "1.0"},
        {R"({"a": 1, "b": 3, "a": 2})", "(a: 2, b: 3)"},
        {"[]", "()"},
        {"{}", "(:)"},
        {R"([null, true, "x"])", "(none, true, \"x\")"},
        {R"({"$__toml_private_datetime": "1979-05-27"})",
         "datetime(year: 1979, month: 5, day: 27)"},
        {R"({"$__toml_private_datetime": "1979-05-27", "b": 1})",
         "(\"$__toml_private_datetime\": \"1979-05-27\", b: 1)"},
        {R"({"$__toml_private_datetime": 5})", "(\"$__toml_private_datetime\": 5)"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_repr(c.json), c.repr) << c.json;
}

TEST(DataValues, JsonErrorsAndNestingBudget) {
    struct Case {
        std::string json;
        const char* message;
        std::size_t offset;
    } cases[] = {
        {"", "unexpected end of data at line 1 column 1", 0},
        {"[1] x", "trailing characters at line 1 column 5", 4},
        {"[1, }", "expected a value at line 1 column 5", 4},
        {"[1,]", "expected a value at line 1 column 4", 3},
        {"[1 2]", "expected `,` or `]` at line 1 column 4", 3},
        {"{\"a\": 1 \"b\"}", "expected `,` or `}` at line 1 column 9", 8},
        {"{\"a\" 1}", "expected `:` at line 1 column 6", 5},
        {"{1: 2}", "expected a string key at line 1 column 2", 1},
        {"{\"a\": 1,}", "expected a string key at line 1 column 9", 8},
        {"[\"a\tb\"]", "invalid string at line 1 column 4", 3},
        {"\"\\q\"", "invalid string at line 1 column 2", 1},
        {"\"\\ud800\"", "invalid string at line 1 column 2", 1},
        {"\"\xff\"", "invalid string at line 1 column 2", 1},
        {"[\"abc", "unexpected end of data at line 1 column 6", 5},
        {"-", "invalid number at line 1 column 1", 0},
        {"[1.]", "invalid number at line 1 column 2", 1},
        {"1e", "invalid number at line 1 column 1", 0},
        {"1e400", "number out of range at line 1 column 1", 0},
        {"tru", "expected a value at line 1 column 1", 0},
        // Lines end at line feeds; columns count characters.
        {"[\"\xc3\xa9\xc3\xa9\",\n \"\xc3\xa9\" x]", "expected `,` or `]` at line 2 column 6", 15},
        {std::string(128, '[') + std::string(128, ']'),
         "recursion limit exceeded at line 1 column 128", 127},
        // Arrays and objects share the budget.
        {[] {
             // 100 arrays and 28 objects make 128 levels, one too many. Each object opening takes
             // 5 bytes, so the last brace is at 100 + 27 * 5 = 235.
             std::string text(100, '[');
             for (int i = 0; i < 28; ++i) text += "{\"k\":";
             return text;
         }(),
         "recursion limit exceeded at line 1 column 236", 235},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        auto value = read_json_value(c.json);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().message, c.message);
        EXPECT_EQ(value.error().offset, c.offset);
    }
    // 127 levels is the deepest nesting the default budget accepts; the table above has the
    // failing case with 128.
    std::string deep_ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_FALSE(json_repr(deep_ok).starts_with("error"));
    // A number too small for a double rounds to zero, whereas 1e400, too large, is an error.
    EXPECT_EQ(json_repr("1e-400"), "0.0");

    // The message never quotes the token it stopped at.
    std::string huge = "\"" + std::string(5'000'000, 'x') + "\\q\"";
    auto failed = read_json_value(huge);
    ASSERT_FALSE(failed);
    // The quote and five million letters come before the backslash, which puts it in column
    // 5000002. Comparing the full message shows that none of the string leaked into it.
    EXPECT_EQ(failed.error().message, "invalid string at line 1 column 5000002");
}

TEST(DataValues, JsonStringsAndNumbers) {
    struct Case {
        const char* json;
        const char* repr;
    } cases[] = {
        {R"(["a\"b\\c\/d\b\f\n\r\t"])", R"(("a\"b\\c/d\u{8}\u{c}\n\r\t",))"},
        {R"("\u00e9\ud83d\ude00x")", "\"\xc3\xa9\xf0\x9f\x98\x80x\""},
        {"\"\xc3\xa9 plain\"", "\"\xc3\xa9 plain\""},
        {"[1, 1.0, -5, 18446744073709551615, -9223372036854775809]",
         "(1, 1.0, -5, 1.8446744073709552e19, -9.223372036854776e18)"},
        {" \t\r\n{\"k\" : [ ] } \n", "(k: ())"},
        {"-0", "0"},
        {"2.5e3", "2500.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_repr(c.json), c.repr) << c.json;
}

TEST(DataValues, JsonStopsPastTheValueLimit) {
    // Every element and the array itself count.
    EXPECT_TRUE(read_json_value("[0, [1], 2]", 128, 5));
    auto failed = read_json_value("[0, [1], 2, 3]", 128, 5);
    ASSERT_FALSE(failed);
    // The message names a fixed count, whatever limit was passed in.
    EXPECT_EQ(failed.error().message, "the data holds more than 16777216 values");
    EXPECT_EQ(failed.error().offset, std::nullopt);
}

TEST(DataValues, YamlAndTomlStopPastTheValueLimit) {
    // The same count as JSON: every scalar, every sequence and every map
    // (a TOML document is one table). A YAML alias shares its anchor's value
    // and is bounded by the repetition limit instead.
    struct Case {
        const char* name;
        // Gives both readers one signature with the limit as second argument, so the loop can
        // treat them alike.
        std::function<DataReadResult<Value>(std::string_view, uint64_t)> read;
        const char* fits;
        const char* over;
    } cases[] = {
        {"yaml", [](std::string_view t, uint64_t n) { return read_yaml_value(t, n); },
         "[0, [1], 2]", "[0, [1], 2, 3]"},
        {"toml", [](std::string_view t, uint64_t n) { return read_toml_value(t, n); }, "a = [0, 1]",
         "a = [0, 1]\nb = [2]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The YAML input uses all 5. The TOML one uses 4: the document table, the array and two
        // numbers; its second line adds an array and a number and makes 6.
        EXPECT_TRUE(c.read(c.fits, 5));
        auto failed = c.read(c.over, 5);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().message, "the data holds more than 16777216 values");
        EXPECT_EQ(failed.error().offset, std::nullopt);
    }
}

TEST(DataValues, MillionNestedArraysBuildWithoutRecursion) {
    constexpr std::size_t depth = 1'000'000;
    std::string text = std::string(depth, '[') + std::string(depth, ']');
    // The nesting budget is lifted so that the depth reaches the builder. A million values is
    // still below the 16777216 named in the value limit's message.
    auto value = read_json_value(text, std::numeric_limits<std::size_t>::max());
    ASSERT_TRUE(value);
    // Moved, not copied: another owner of the outermost array would keep the whole chain alive
    // past release_nested.
    release_nested(std::move(*value));

    // An unfinished deep build is released frame by frame as well.
    ValueBuilder builder;
    // None of these sequences is ended, so the builder is destroyed at the end of the test with a
    // million open frames.
    for (std::size_t i = 0; i < depth; ++i) builder.begin_sequence();
}

TEST(DataValues, DatetimeMarkerForms) {
    // Dates, times and both together convert, and a trailing Z is accepted and dropped. Fractions
    // of a second, other offsets, a month of 13 and a space instead of T are not converted: the
    // dictionary comes back unchanged, so nothing of the text is lost.
    struct Case {
        const char* text;
        const char* repr;
    } cases[] = {
        {"1979-05-27T07:32:00Z",
         "datetime(year: 1979, month: 5, day: 27, hour: 7, minute: 32, second: 0)"},
        {"1979-05-27T07:32:00",
         "datetime(year: 1979, month: 5, day: 27, hour: 7, minute: 32, second: 0)"},
        {"1979-05-27", "datetime(year: 1979, month: 5, day: 27)"},
        {"07:32:00", "datetime(hour: 7, minute: 32, second: 0)"},
        {"07:32:00.999999", "(\"$__toml_private_datetime\": \"07:32:00.999999\")"},
        {"1979-05-27T00:32:00-07:00",
         "(\"$__toml_private_datetime\": \"1979-05-27T00:32:00-07:00\")"},
        {"1979-13-27", "(\"$__toml_private_datetime\": \"1979-13-27\")"},
        {"1979-05-27 07:32:00", "(\"$__toml_private_datetime\": \"1979-05-27 07:32:00\")"},
    };
    for (const auto& c : cases) {
        Dictionary d = dictionary_new();
        dictionary_insert(d, SharedString(toml_datetime_key), str(c.text));
        EXPECT_EQ(repr(apply_datetime_marker(d)), c.repr) << c.text;
    }
}

TEST(DataValues, TomlReadsInFileOrderWithDates) {
    EXPECT_EQ(toml_repr("b = 1\na = 2\n"), "(b: 1, a: 2)");
    EXPECT_EQ(
        toml_repr("a = 1979-05-27T07:32:00Z\nb = 1979-05-27T07:32:00\n"
                  "c = 1979-05-27\nd = 07:32:00\n"),
        "(a: datetime(year: 1979, month: 5, day: 27, hour: 7, minute: 32, second: 0), "
        "b: datetime(year: 1979, month: 5, day: 27, hour: 7, minute: 32, second: 0), "
        "c: datetime(year: 1979, month: 5, day: 27), d: datetime(hour: 7, minute: 32, second: 0))");
    // Dates the datetime value cannot hold come through as the marker dictionary, not as an error.
    EXPECT_EQ(toml_repr("t = 07:32:00.999999\nz = 1979-05-27T00:32:00-07:00\n"),
              "(t: (\"$__toml_private_datetime\": \"07:32:00.999999\"), "
              "z: (\"$__toml_private_datetime\": \"1979-05-27T00:32:00-07:00\"))");
    EXPECT_EQ(toml_repr("z = 1\n[tab]\ny = [1, 2.5, \"s\", true]\nx = { q = 1, p = 2 }\n"),
              "(z: 1, tab: (y: (1, 2.5, \"s\", true), x: (q: 1, p: 2)))");
    auto broken = read_toml_value("a = 1\nb = = 2\n");
    ASSERT_FALSE(broken);
    // The first line takes 6 bytes, so offset 10 is the second equals sign.
    EXPECT_EQ(broken.error().offset, 10u);
}

// Nesting is refused before the parser, which recurses once per level, sees
// it; nesting within the bound, in every form, still reads.
TEST(DataValues, TomlNestingIsBoundedBeforeParsing) {
    auto repeat = [](std::string_view piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    // Dotted keys count as levels just like brackets and braces, and they add up. The header with
    // 101 parts and the key with 41 each fit alone but make 142 together; in the last text the
    // dotted keys of nested inline tables add up to more than 128.
    const std::string deep[] = {
        "a" + repeat(".a", 1'000'000) + " = 1\n",
        "x = " + repeat("[", 200) + repeat("]", 200) + "\n",
        "x = " + repeat("{a = ", 200) + "1" + repeat("}", 200) + "\n",
        "[t" + repeat(".t", 100) + "]\n" + "k" + repeat(".k", 40) + " = 1\n",
        "x = {" + repeat("a.", 60) + "a = {" + repeat("b.", 70) + "b = 1}}\n",
    };
    for (const std::string& text : deep) {
        auto value = read_toml_value(text);
        ASSERT_FALSE(value) << text.substr(0, 40);
        // The exact message shows that the nesting check refused the text and not some syntax
        // error.
        EXPECT_EQ(value.error().message, "the data nests more than 128 levels deep");
    }
    // Dots in comments, strings and numbers are not levels. A new header starts the count afresh:
    // below [u] the key has 101 parts, which would be too many if the 61 parts of the earlier
    // header still counted.
    const std::string fine[] = {
        "a" + repeat(".a", 100) + " = 1.5\n",
        "x = " + repeat("[", 100) + repeat("]", 100) + "\n",
        "# a.b.c " + repeat(".", 500) + "\nv = \"" + repeat(".", 500) + "\"\n",
        "v = '''\n" + repeat("a.", 500) + "'''\nw = [1.5, 2.5, 1979-05-27]\n",
        "[t" + repeat(".t", 60) + "]\n" + "k" + repeat(".k", 60) + " = 1\n[u]\nk" +
            repeat(".k", 100) + " = 2\n",
    };
    for (const std::string& text : fine) EXPECT_TRUE(read_toml_value(text)) << text.substr(0, 40);
}

TEST(DataValues, CborReadsIntoValues) {
    // CBOR stores a negative integer as -1 - n, so 0x3b with 0x7fff... is the smallest 64-bit
    // integer and the bignum 0xc3 with 0x0100 is -1 - 256 = -257. An unsigned integer past the
    // signed range becomes a float. Null (0xf6) and undefined (0xf7) both read as none. 0x9f and
    // 0x7f open an array and a text of unknown length that 0xff ends; the text chunks are joined.
    struct Case {
        std::vector<uint8_t> bytes;
        const char* repr;
    } cases[] = {
        {{0x43, 1, 2, 3}, "bytes(3)"},
        {{0xf6}, "none"},
        {{0xf7}, "none"},
        {{0x18, 0x64}, "100"},
        {{0xf9, 0x3c, 0x00}, "1.0"},
        {{0x1b, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "1.8446744073709552e19"},
        {{0x3b, 0x7f, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}, "-9223372036854775808"},
        {{0xc2, 0x42, 0x01, 0x00}, "256"},
        {{0xc3, 0x42, 0x01, 0x00}, "-257"},
        {{0xa2, 0x61, 'a', 0x01, 0x61, 'b', 0x9f, 0xf5, 0xff}, "(a: 1, b: (true,))"},
        {{0x7f, 0x61, 'a', 0x61, 'b', 0xff}, "\"ab\""},
        {{0xc1, 0x00}, "error: Semantic(None, \"invalid type: enum, expected a Quorel value\")"},
        {{}, "error: Io(unexpected end of input)"},
        {{0x82, 0x01}, "error: Io(unexpected end of input)"},
        {{0x1c}, "error: Syntax(0)"},
        {{0xff}, "error: Syntax(0)"},
        {{0xa1, 0x01, 0x02},
         "error: Semantic(None, \"invalid type: a map key that is not text, "
         "expected a string\")"},
    };
    for (const auto& c : cases) EXPECT_EQ(cbor_repr(c.bytes), c.repr);

    // 0x81 is an array of one item. 256 of them around a zero still read; one more in front
    // exceeds the limit.
    std::vector<uint8_t> nested(256, 0x81);
    nested.push_back(0x00);
    EXPECT_FALSE(cbor_repr(nested).starts_with("error"));
    nested.insert(nested.begin(), 0x81);
    EXPECT_EQ(cbor_repr(nested), "error: RecursionLimitExceeded");
}

TEST(DataValues, CborHugeAnnouncedMapReservesLittle) {
    // A map announcing 2^32 entries that holds one: the announced count must
    // not drive the allocation, and the missing entries end the read.
    std::vector<uint8_t> bytes{0xbb, 0, 0, 0, 1, 0, 0, 0, 0, 0x61, 'a', 0x01};
    EXPECT_EQ(cbor_repr(bytes), "error: Io(unexpected end of input)");
    std::vector<uint8_t> array{0x9b, 0, 0, 0, 1, 0, 0, 0, 0, 0x01};
    EXPECT_EQ(cbor_repr(array), "error: Io(unexpected end of input)");
}

TEST(DataValues, YamlPlainScalars) {
    // Null and booleans are known in lower case, upper case and capitalized; other mixtures such
    // as nUll are strings. Integers too large for 64 bits become floats. Text that only starts
    // like a number, such as 0x or 12abc, stays a string.
    struct Case {
        const char* text;
        const char* repr;
    } cases[] = {
        {"", "none"},
        {"~", "none"},
        {"null", "none"},
        {"Null", "none"},
        {"NULL", "none"},
        {"nUll", "\"nUll\""},
        {"TRUE", "true"},
        {"False", "false"},
        {"tRue", "\"tRue\""},
        {"9223372036854775807", "9223372036854775807"},
        {"9223372036854775808", "9.223372036854776e18"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"0x10", "16"},
        {"0o17", "15"},
        {"0b101", "5"},
        {"+12", "12"},
        {"123456789012345678901234567890", "1.2345678901234568e29"},
        {"1.5", "1.5"},
        {".5", "0.5"},
        {"1e3", "1000.0"},
        {"-.inf", "-float.inf"},
        {".nan", "float.nan"},
        {"0x", "\"0x\""},
        {"12abc", "\"12abc\""},
        {".", "\".\""},
    };
    for (const auto& c : cases) EXPECT_EQ(repr(yaml_plain_scalar_value(c.text)), c.repr) << c.text;
}

TEST(DataValues, YamlDocuments) {
    // Quotes decide the type: "true" stays a string while the bare word is a boolean.
    EXPECT_EQ(yaml_repr("a: 1\nb: \"true\"\nc: true\nd: [x, 'y']\n"),
              "(a: 1, b: \"true\", c: true, d: (\"x\", \"y\"))");
    EXPECT_EQ(yaml_repr("a: &x [1, 2]\nb: *x\n"), "(a: (1, 2), b: (1, 2))");
    // The tag does not change how the scalar is read: the result is the integer 12, not a string.
    EXPECT_EQ(yaml_repr("!!str 12"), "12");
    EXPECT_EQ(yaml_repr(""), "none");
    EXPECT_EQ(yaml_repr("a\n---\nb\n"),
              "error: deserializing from YAML containing more than one document is not supported");
    EXPECT_EQ(yaml_repr(std::string(200, '[') + std::string(200, ']')),
              "error: recursion limit exceeded");
    // Each level repeats the one before nine times.
    std::string laughs = "a: &a [x, x, x, x, x, x, x, x, x]\n";
    // Nine lines, a to i, each repeating the one before nine times, would expand to 9^9 =
    // 387420489 scalars from a short text. The repetition limit has to stop this, as aliases do
    // not add to the value count.
    for (char name = 'b'; name <= 'i'; ++name) {
        std::string prev(1, static_cast<char>(name - 1));
        laughs += std::string(1, name) + ": &" + name + " [*" + prev + ", *" + prev + ", *" + prev +
                  ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" + prev + ", *" +
                  prev + "]\n";
    }
    EXPECT_EQ(yaml_repr(laughs), "error: repetition limit exceeded");
    EXPECT_TRUE(yaml_repr("a: [1, 2").starts_with("error: "));
}

TEST(DataValues, YamlSyntaxErrorsWinOverValueErrors) {
    struct Case {
        const char* yaml;
        const char* message;
        // The first offset is the end of the input. The second is the colon after c, where the
        // still open flow can no longer continue. The third is the bracket that starts the key.
        std::optional<std::size_t> offset;
    } cases[] = {
        // The parser reads an unclosed flow as a key before it fails.
        {"[1, 2", "end of sequence flow not found", 5},
        {"a: 1\nb: [1, 2\nc: 3", "end of sequence flow not found", 15},
        // Without a syntax error the value error stands.
        {"{[1]: 2}", "invalid type: a map key that is not a string", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.yaml);
        auto value = read_yaml_value(c.yaml);
        ASSERT_FALSE(value);
        EXPECT_EQ(value.error().message, c.message);
        EXPECT_EQ(value.error().offset, c.offset);
    }
}

TEST(DataValues, JsonWriters) {
    double nan = std::numeric_limits<double>::quiet_NaN();
    double inf = std::numeric_limits<double>::infinity();
    // JSON has no NaN or infinity, so both become null. A whole float keeps its ".0" to stay
    // distinct from an integer. Bytes, lengths, dates and decimals have no JSON form and are
    // written as a string of their repr, and control characters are escaped.
    struct Case {
        Value value;
        const char* json;
    } cases[] = {
        {dict({{"b", Value(int64_t{1})}, {"a", Value(2.0)}}), R"({"b":1,"a":2.0})"},
        {array({Value(nan), Value(-inf), Value(0.1), Value(1e300)}), "[null,null,0.1,1e+300]"},
        {Value(bytes_from_string("abc")), R"x("bytes(3)")x"},
        {Value(Length::pt(2)), R"("2pt")"},
        {Value(*Datetime::make_date(2020, 1, 2)), R"x("datetime(year: 2020, month: 1, day: 2)")x"},
        {Value(Decimal::from_i64(5)), R"x("decimal(\"5\")")x"},
        {str("q\"\\\n\x01"), R"("q\"\\\n\u0001")"},
        {Value(space_shared()), R"({"func":"space"})"},
    };
    for (const auto& c : cases) EXPECT_EQ(serialize_value_json(c.value).value(), c.json);

    Value sample = dict(
        {{"a", array({Value(int64_t{1}), Value(int64_t{2})})}, {"b", Value(dictionary_new())}});
    // Entries are indented by two spaces per level, but an empty dictionary or array stays on one
    // line.
    EXPECT_EQ(serialize_value_json_pretty(sample).value(),
              "{\n  \"a\": [\n    1,\n    2\n  ],\n  \"b\": {}\n}");
    EXPECT_EQ(serialize_value_json_pretty(array({})).value(), "[]");
}

TEST(DataValues, YamlWriter) {
    double inf = std::numeric_limits<double>::infinity();
    // The strings true, null and 12 sit beside the real boolean, none and integer, so missing
    // quotes would show up as a changed type. "a\nb" does not end in a line break, hence the block
    // form "|-", which strips the final one.
    Value sample = dict({{"block", str("a\nb")},
                         {"t", str("true")},
                         {"n", str("null")},
                         {"i", str("12")},
                         {"bt", Value(true)},
                         {"bn", Value(NoneValue{})},
                         {"bi", Value(int64_t{12})},
                         {"f", Value(std::numeric_limits<double>::quiet_NaN())},
                         {"g", Value(-inf)},
                         {"b", Value(bytes_from_string("abc"))},
                         {"e", array({})}});
    EXPECT_EQ(serialize_value_yaml(sample).value(),
              "block: |-\n  a\n  b\nt: 'true'\nn: 'null'\ni: '12'\nbt: true\nbn: null\nbi: 12\n"
              "f: .nan\ng: -.inf\nb: bytes(3)\ne: []\n");
    // What the writer quotes reads back as the same strings.
    auto back = read_yaml_value(serialize_value_yaml(sample).value());
    ASSERT_TRUE(back);
    // Bytes are the exception to the round trip: they were written as their repr and come back as
    // the string "bytes(3)".
    EXPECT_EQ(repr(*back),
              "(block: \"a\\nb\", t: \"true\", n: \"null\", i: \"12\", bt: true, bn: none, bi: 12, "
              "f: float.nan, g: -float.inf, b: \"bytes(3)\", e: ())");
}

TEST(DataValues, YamlWriterRoundTripsNestingAndAwkwardStrings) {
    // Strings that plain or careless block style would change: "#c" would be a comment, "1e5" a
    // float and "~" none. "a\n" and "a\n\n" differ only in the line breaks at their end, and the
    // leading space in " lead\nx" could be taken for indentation.
    Value awkward = array({str("a\n"), str("a\n\n"), str("\n"), str(" lead\nx"), str("-x"),
                           str("a: b"), str("#c"), str("'q'"), str("tab\tin"), str("ctl\x01"),
                           str(""), str("x #y"), str("ends:"), str("1e5"), str("~")});
    // YAML allows a key on the same line as its value at most 1024 characters, so the key of 1100
    // tests that the writer finds a form the reader accepts.
    Value sample = dict({{"list", array({dict({{"a", Value(int64_t{1})}, {"b", array({})}}),
                                         array({str("x"), array({str("y\nz")})})})},
                         {"awkward", awkward},
                         {std::string(1100, 'k').c_str(), Value(int64_t{3})},
                         {"inner", dict({{"deep", dict({{"s", str("l1\nl2")}})}})}});
    auto text = serialize_value_yaml(sample).value();
    auto back = read_yaml_value(text);
    ASSERT_TRUE(back) << back.error().message << "\n" << text;
    EXPECT_EQ(repr(*back), repr(sample)) << text;
    // A block string is indented even at the top level, where no key or dash stands before it.
    EXPECT_EQ(serialize_value_yaml(str("a\nb")).value(), "|-\n  a\n  b\n");
}

TEST(DataValues, TomlWriter) {
    // TOML has no null. An entry whose value is none is left out, here inside a nested table and
    // below at the top level with "skip".
    Value nested = dict({{"x", Value(int64_t{1})}, {"gone", Value(NoneValue{})}});
    Dictionary doc = dictionary_new();
    dictionary_insert(doc, "z", Value(int64_t{1}));
    dictionary_insert(doc, "skip", Value(NoneValue{}));
    dictionary_insert(doc, "a", array({nested, str("s")}));
    dictionary_insert(doc, "my key", Value(bytes_from_string("abc")));
    dictionary_insert(doc, "d", Value(*Datetime::make_date(2020, 1, 2)));
    EXPECT_EQ(serialize_toml_document(doc, false).value(),
              "z = 1\na = [{ x = 1 }, \"s\"]\n\"my key\" = \"bytes(3)\"\n"
              "d = \"datetime(year: 2020, month: 1, day: 2)\"\n");
    // The flag spreads arrays over lines with a trailing comma; the table inside the array stays
    // on one line.
    EXPECT_EQ(serialize_toml_document(doc, true).value(),
              "z = 1\na = [\n    { x = 1 },\n    \"s\",\n]\n\"my key\" = \"bytes(3)\"\n"
              "d = \"datetime(year: 2020, month: 1, day: 2)\"\n");

    // In an array none is an error, not an omission: leaving an item out would shift those after
    // it.
    EXPECT_EQ(serialize_value_toml(array({Value(int64_t{1}), Value(NoneValue{})})).error().view(),
              "unsupported None value");
    // Only an entry that is none itself is dropped. A none deeper inside its arrays still fails
    // the whole write.
    EXPECT_EQ(
        serialize_value_toml(dict({{"a", array({array({Value(NoneValue{})})})}})).error().view(),
        "unsupported None value");
    // A lone none gives success without text, which tells the caller to leave the field out.
    EXPECT_FALSE(serialize_value_toml_field(Value(NoneValue{})).value().has_value());

    // The document reads back as written.
    auto back = read_toml_value(serialize_toml_document(doc, true).value());
    ASSERT_TRUE(back);
    // The dropped entries stay absent, and the bytes and the date return as strings, since that is
    // how they were written.
    EXPECT_EQ(repr(*back),
              "(z: 1, a: ((x: 1), \"s\"), \"my key\": \"bytes(3)\", "
              "d: \"datetime(year: 2020, month: 1, day: 2)\")");
}

TEST(DataValues, CborWriterRoundTrips) {
    auto encode = [](const Value& value) { return serialize_value_cbor(value).value(); };
    // Numbers take the shortest form that loses nothing: 1.0 fits a half float (0xf9), -1 is the
    // single byte 0x20, and 1000 needs two bytes after 0x19. A length has no CBOR type and becomes
    // the text "2pt".
    EXPECT_EQ(encode(Value(bytes_from_string("abc"))), (std::vector<uint8_t>{0x43, 'a', 'b', 'c'}));
    EXPECT_EQ(encode(Value(1.0)), (std::vector<uint8_t>{0xf9, 0x3c, 0x00}));
    EXPECT_EQ(encode(Value(int64_t{-1})), (std::vector<uint8_t>{0x20}));
    EXPECT_EQ(encode(Value(int64_t{1000})), (std::vector<uint8_t>{0x19, 0x03, 0xe8}));
    EXPECT_EQ(encode(Value(NoneValue{})), (std::vector<uint8_t>{0xf6}));
    EXPECT_EQ(encode(Value(Length::pt(2))), (std::vector<uint8_t>{0x63, '2', 'p', 't'}));

    double inf = std::numeric_limits<double>::infinity();
    // These are edges of the number formats: the smallest 64-bit integer, 65504 as the largest
    // half float and 5.96e-8 as the smallest above zero, while 0.1 needs a full double. Narrowing
    // a float too far would change its repr.
    Value sample = dict({{"i", Value(std::numeric_limits<int64_t>::min())},
                         {"f", array({Value(0.1), Value(65504.0), Value(5.960464477539063e-8),
                                      Value(-inf), Value(1.5f * 1.0), Value(-0.0)})},
                         {"s", str("x")}});
    auto back = read_cbor_value(encode(sample));
    ASSERT_TRUE(back);
    EXPECT_EQ(repr(*back), repr(sample));
}

}  // namespace
}  // namespace quorel
