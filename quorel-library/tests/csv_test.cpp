/*
 * Checks how CSV text is split into records and turned into arrays or dictionaries, and how errors
 * are worded and placed. Most cases run through one helper that renders a result or an error as a
 * single string, so that a table of inputs and expected strings is enough. Two tests call the
 * reader directly, to look at shared key storage and at the value limit. The last test covers the
 * casts that produce the reader's options from language values.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/type.hpp"
#include "quorel/loading/csv.hpp"

namespace quorel {
namespace {

// Folds both outcomes into one string: the representation of the rows, or "error: " with the
// message and, if the position is known, " @" and the byte offset where it starts.
std::string csv_repr(std::string_view text, CsvRowType rows = CsvRowType::array,
                     char delimiter = ',') {
    auto value = read_csv(text, CsvDelimiter{delimiter}, rows);
    if (!value) {
        std::string out = "error: " + value.error().message.str();
        // The range is optional, so the offset is added just when there is one. Its end is not
        // shown.
        if (value.error().position.range)
            out += " @" + std::to_string(value.error().position.range->first);
        return out;
    }
    return repr_value(*value).str();
}

// A row or table with a single item prints with a trailing comma, so (("ab", "c"),) is one row of
// two fields, and () means no rows at all.
TEST(Csv, RecordsBecomeRows) {
    struct Case {
        std::string text;
        const char* repr;
    } cases[] = {
        {"a,b\n1,2\n", R"((("a", "b"), ("1", "2")))"},
        {"", "()"},
        {"\n\r\n\r", "()"},
        // Quotes: the delimiter, a line break and a doubled quote inside.
        {"\"x,\ny\"\"z\",w", R"((("x,\ny\"z", "w"),))"},
        {"\"\",\"\"\"\"", R"((("", "\""),))"},
        // Text after a closing quote joins the field; a quote inside an
        // unquoted field is a character.
        {"\"a\"b,c\"d", R"((("ab", "c\"d"),))"},
        // No trimming; empty fields, also at the end.
        {" a , b ", R"(((" a ", " b "),))"},
        {"a,,\n,,", R"((("a", "", ""), ("", "", "")))"},
        // CR LF, CR and LF each end a record; blank lines are skipped.
        {"a\r\nb\rc\n\n\nd\r\n", R"((("a",), ("b",), ("c",), ("d",)))"},
        {"caf\xc3\xa9", "((\"caf\xc3\xa9\",),)"},
    };
    for (const Case& c : cases) EXPECT_EQ(csv_repr(c.text), c.repr) << c.text;
    // With another delimiter the comma is an ordinary character: "b,c" stays a single field.
    EXPECT_EQ(csv_repr("a;b,c\n1;2", CsvRowType::array, ';'), R"((("a", "b,c"), ("1", "2")))");
}

// In this mode the first record supplies the keys and is not a row itself, so a header alone gives
// the same empty array as empty text.
TEST(Csv, DictionaryRowsShareTheHeaderKeys) {
    EXPECT_EQ(csv_repr("a,b\n1,2\n", CsvRowType::dictionary), R"(((a: "1", b: "2"),))");
    // A repeated name keeps its first place; the later field wins.
    EXPECT_EQ(csv_repr("k,j,k\n1,2,3", CsvRowType::dictionary), R"(((k: "3", j: "2"),))");
    EXPECT_EQ(csv_repr("a,b", CsvRowType::dictionary), "()");
    EXPECT_EQ(csv_repr("", CsvRowType::dictionary), "()");

    // Calls the reader directly, since printed rows could not show whether their keys are shared
    // or merely equal.
    auto value = read_csv("a,b\n1,2\n3,4\n", CsvDelimiter{}, CsvRowType::dictionary);
    ASSERT_TRUE(value);
    const auto& rows = value->get_if<Array>()->items();
    ASSERT_EQ(rows.size(), 2u);
    // Compares addresses, not contents: both rows must point at the same stored keys instead of
    // holding a copy each.
    EXPECT_EQ(rows[0].get_if<Dictionary>()->map->keys.data(),
              rows[1].get_if<Dictionary>()->map->keys.data());
}

TEST(Csv, ErrorsNameTheRecordAndStandAtItsStart) {
    struct Case {
        std::string text;
        CsvRowType rows;
        const char* error;
    } cases[] = {
        {"a,b\n1,2,3", CsvRowType::array,
         "error: failed to parse CSV (found 3 instead of 2 fields in line 2) @4"},
        {"a,b\n1,2,3", CsvRowType::dictionary,
         "error: failed to parse CSV (found 3 instead of 2 fields in line 2) @4"},
        // Lines count records: the quoted line break and blank lines do not.
        {"a,b\n\"x\ny\",2\n\n1,2,3", CsvRowType::array,
         "error: failed to parse CSV (found 3 instead of 2 fields in line 3) @13"},
        {"a\nb\n\xff\n", CsvRowType::array,
         "error: failed to parse CSV (file is not valid utf-8) @4"},
        {"\xff,b\n", CsvRowType::dictionary,
         "error: failed to parse CSV (file is not valid utf-8) @0"},
        // An open quote fails at the quote.
        {"a,\"b", CsvRowType::array, "error: failed to parse CSV (unterminated quoted field) @2"},
        {"a,b\n\"c\"\"", CsvRowType::array,
         "error: failed to parse CSV (unterminated quoted field) @4"},
    };
    for (const Case& c : cases) EXPECT_EQ(csv_repr(c.text, c.rows), c.error) << c.text;

    // Fields and rows count against the value limit.
    EXPECT_TRUE(read_csv("a,b\n1,2", CsvDelimiter{}, CsvRowType::array, 6));
    auto over = read_csv("a,b\n1,2", CsvDelimiter{}, CsvRowType::array, 5);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message.view(),
              "failed to parse CSV (the data holds more than 16777216 values)");
    // The range is empty and stands at byte 4, the start of the second record.
    EXPECT_EQ(over.error().position.range, (std::pair<uint32_t, uint32_t>{4, 4}));
}

TEST(Csv, DelimiterAndRowTypeCasts) {
    // The cast yields a single byte, which is why the two-byte letter below is refused even though
    // it counts as one character.
    EXPECT_EQ(cast_csv_delimiter(Value(SharedString(";")))->byte, ';');
    struct Case {
        Value value;
        const char* message;
    } delimiters[] = {
        {Value(SharedString("ab")), "expected exactly one character"},
        {Value(SharedString("\xc3\xa9")), "delimiter must be an ASCII character"},
        {Value(int64_t{1}), "expected string, found integer"},
    };
    for (const Case& c : delimiters)
        EXPECT_EQ(cast_csv_delimiter(c.value).error()[0].view(), c.message);
    // The row type is chosen by passing a type, not its name: the type str is refused as a wrong
    // choice, and the string "array" as not being a type.
    EXPECT_EQ(*cast_csv_row_type(Value(Type(NativeTypeId::dictionary))), CsvRowType::dictionary);
    EXPECT_EQ(*cast_csv_row_type(Value(Type(NativeTypeId::array))), CsvRowType::array);
    EXPECT_EQ(cast_csv_row_type(Value(Type(NativeTypeId::str))).error()[0].view(),
              "expected `array` or `dictionary`");
    EXPECT_EQ(cast_csv_row_type(Value(SharedString("array"))).error()[0].view(),
              "expected type, found string");
}

}  // namespace
}  // namespace quorel
