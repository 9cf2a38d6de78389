/*
 * Feeds JSON text to `tarvel::read_request` and checks either the request it yields or the exact
 * error text with its line and column. The accepted inputs come first, then long strings
 * interrupted at shifting offsets, then a table of rejected texts. Two builders make the inputs
 * that sit at the nesting limit and the file-count limit, and each is used both just inside its
 * limit and beyond it. The tests share no state, so their order does not matter.
 */
#include "tarvel/request.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The outer object counts as one level, so only `depth - 1` arrays are opened inside it. They sit
// under a field the request doesn't have, which shows that skipped values count towards the limit
// too.
std::string nested(int depth) {
    return R"({"source":"s","x":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
           "}";
}

TEST(RequestReader, ReadsTheObjectAndArrayForms) {
    auto only_source = tarvel::read_request(R"({"source":"Hello"})");
    ASSERT_TRUE(only_source) << only_source.error();
    EXPECT_EQ(only_source->source, "Hello");
    EXPECT_TRUE(only_source->files.empty());
    EXPECT_FALSE(only_source->format);

    auto full = tarvel::read_request(
        " {\"format\":\"svg\",\"other\":[{\"a\":[1,2.5e3,true,null]}],\"files\":{\"media/a\":\"x\","
        "\"media/a\":\"QQ==\",\"media/b\":\"\"},\"source\":\"a\\\"\\u00e9\\ud83d\\ude00\\n\"}\n");
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->source, "a\"\xC3\xA9\xF0\x9F\x98\x80\n");
    EXPECT_EQ(full->format, "svg");
    ASSERT_EQ(full->files.size(), 2u);
    EXPECT_EQ(full->files.at("media/a"), "QQ==");  // the last of a repeated name wins
    EXPECT_EQ(full->files.at("media/b"), "");

    // A null format reads like an absent one, and an empty source is still a source: only a
    // missing one is an error.
    auto null_format = tarvel::read_request(R"({"source":"","format":null})");
    ASSERT_TRUE(null_format);
    EXPECT_FALSE(null_format->format);

    // In the array form position decides the field: source, files, format. Trailing elements may
    // be left out.
    auto one = tarvel::read_request(R"(["only"])");
    ASSERT_TRUE(one) << one.error();
    EXPECT_EQ(one->source, "only");
    auto three = tarvel::read_request(R"(["s", {"media/x":"QQ=="}, "pdf"])");
    ASSERT_TRUE(three) << three.error();
    EXPECT_EQ(three->files.size(), 1u);
    EXPECT_EQ(three->format, "pdf");

    EXPECT_TRUE(tarvel::read_request(nested(127))) << tarvel::read_request(nested(127)).error();
}

// A long source is read sixteen or eight plain bytes at a time: whatever
// ends a run of plain characters is found at any place in a block, and the
// columns of a message count the characters before it.
TEST(RequestReader, FindsWhatEndsARunAnywhereInALongString) {
    // Forty lengths put the interruption at every offset of a sixteen-byte block, twice over, and
    // at places in the shorter remainder after it.
    for (std::size_t k = 0; k < 40; ++k) {
        // The eleven bytes after the interruption check that reading resumes at the right byte:
        // one too many or too few consumed would change the result.
        const std::string before(k, 'x'), after(11, 'y');
        auto read = [&](const std::string& middle) {
            return tarvel::read_request("{\"source\":\"" + before + middle + after + "\"}");
        };
        const std::pair<std::string, std::string> plain[] = {
            {"\\\"", "\""},          {"\\\\", "\\"},
            {"\\n", "\n"},           {"\xC3\xA9", "\xC3\xA9"},
            {"\\u00e9", "\xC3\xA9"}, {"\xF0\x9F\x98\x80z", "\xF0\x9F\x98\x80z"}};
        for (const auto& [written, meant] : plain) {
            auto request = read(written);
            ASSERT_TRUE(request) << k << " " << written << ": " << request.error();
            EXPECT_EQ(request->source, before + meant + after) << k << " " << written;
        }
        const std::pair<std::string, std::string> wrong[] = {
            {"\x01", "control character (\\u0000-\\u001F) found while parsing a string"},
            {"\xFF", "invalid unicode code point"}};
        // The opening `{"source":"` takes 11 columns, so with k = 0 the bad byte is at column 12.
        // The two-byte é put before it moves the column by one, to 13, not by two.
        for (const auto& [written, message] : wrong) {
            EXPECT_EQ(read(written).error(),
                      message + " at line 1 column " + std::to_string(12 + k));
            EXPECT_EQ(read("\xC3\xA9" + written).error(),
                      message + " at line 1 column " + std::to_string(13 + k));
        }
    }
}

// Gives `count + 1` entries, because `media/last` closes the list without a trailing comma.
std::string many_files(std::size_t count, std::string_view tail) {
    std::string text = R"({"source":"s","files":{)";
    for (std::size_t i = 0; i < count; ++i) text += "\"media/f" + std::to_string(i) + "\":\"\",";
    text += "\"media/last\":\"\"}";
    return text + std::string(tail) + "}";
}

TEST(RequestReader, TakesFilesUpToTheLimit) {
    auto full = tarvel::read_request(many_files(tarvel::max_request_files - 1, ""));
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(full->files.size(), tarvel::max_request_files);
}

// A column is that of the last character read when the error is found: a repeated field is
// reported at the closing quote of its second name (column 22), before its value, and empty input
// at column 0.
TEST(RequestReader, GivesTheReaderMessagesWithPositions) {
    struct Case {
        std::string text;
        std::string error;
    };
    // The last two columns follow from the builders. `nested(128)` has 18 characters before its
    // arrays, so the 127th bracket, which opens level 128, is at 18 + 127 = 145. For the files, 23
    // characters of opening, 13 fixed characters for each of 10000 entries and 38890 digits make
    // 168913, the comma after the last entry allowed. Changing either builder's text or limit
    // changes these numbers.
    const Case cases[] = {
        {R"({"source":"a","source":"b"})", "duplicate field `source` at line 1 column 22"},
        {R"({"source":"a","format":null,"format":"pdf"})",
         "duplicate field `format` at line 1 column 36"},
        {"[]", "invalid length 0, expected struct Request with 3 elements at line 1 column 2"},
        {R"(["a",{},null,1])",
         "invalid length 4, expected struct Request with 3 elements at line 1 column 15"},
        {R"({"files":{}})", "missing field `source` at line 1 column 12"},
        {"{\"source\":\"a\"}x", "trailing characters at line 1 column 15"},
        {"{\"source\":\"a\"}\n\n  x", "trailing characters at line 3 column 3"},
        {R"({"source":5})", "invalid type: integer `5`, expected a string at line 1 column 11"},
        {R"({"source":"a","files":"x"})",
         "invalid type: string \"x\", expected a map at line 1 column 25"},
        {R"({"source":"a","files":{"n":1.5}})",
         "invalid type: floating point `1.5`, expected a string at line 1 column 30"},
        {R"({"source":"a","format":false})",
         "invalid type: boolean `false`, expected a string at line 1 column 28"},
        {R"("text")", "invalid type: string \"text\", expected struct Request at line 1 column 6"},
        {R"({"source":"é","x":[1,]})", "trailing comma at line 1 column 22"},
        {"{\"source\":\"a\nb\"}",
         "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13"},
        {R"({"source":"\ud800"})", "lone leading surrogate in hex escape at line 1 column 17"},
        {R"({"source":"\q"})", "invalid escape at line 1 column 13"},
        {R"({"source":"a","x":01})", "invalid number at line 1 column 20"},
        {R"({"source":"a","x":1.})", "invalid number at line 1 column 21"},
        {R"({"source":"a","x":nul})", "expected value at line 1 column 22"},
        {"{\"source\":\"\xFF\"}", "invalid unicode code point at line 1 column 12"},
        {R"({"source":"a")", "EOF while parsing an object at line 1 column 13"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {nested(128), "recursion limit exceeded at line 1 column 145"},
        {many_files(tarvel::max_request_files + 1, ""),
         "too many files (at most 10000) at line 1 column 168913"},
    };
    for (const auto& c : cases) {
        auto result = tarvel::read_request(c.text);
        // Must stop the test on an unexpected success, since `error()` may not be read from a
        // result that holds a value.
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error(), c.error) << c.text;
    }
}

}  // namespace
