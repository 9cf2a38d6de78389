/*
 * Pins the exact text made by the list formatters: words joined by a conjunction, bracketed lists
 * that wrap when too wide, and lists of symbol variants. The tests compare whole strings, so a
 * changed space, comma or line break fails them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/list_format.hpp"

namespace quorel {
namespace {

// The iterator pair picks the vector's range constructor, which converts each std::string to a
// SharedString.
std::vector<SharedString> parts(std::vector<std::string> texts) {
    return {texts.begin(), texts.end()};
}

TEST(ListFormat, JoinWithConjunction) {
    EXPECT_EQ(join_with_conjunction(parts({}), "or"), "");
    EXPECT_EQ(join_with_conjunction(parts({"integer"}), "or"), "integer");
    EXPECT_EQ(join_with_conjunction(parts({"integer", "string"}), "or"), "integer or string");
    // The comma before the conjunction starts at three items; two items are joined by the word
    // alone.
    EXPECT_EQ(join_with_conjunction(parts({"integer", "string", "none"}), "or"),
              "integer, string, or none");
    EXPECT_EQ(join_with_conjunction(parts({"a", "b", "c", "d"}), "and"), "a, b, c, and d");
}

TEST(ListFormat, PrettyListOnOneLineUpToFiftyBytes) {
    std::string p15(15, 'x');
    std::string p16(16, 'y');
    std::string e17;
    for (int i = 0; i < 17; ++i) e17 += "\xc3\xa9";
    struct Case {
        std::vector<std::string> parts;
        bool trailing;
        std::string expected;
    };
    // The width counts parts and ", " gaps but not the brackets: 3 * 15 + 2 * 2 = 49 fits, 3 * 16
    // + 2 * 2 = 52 wraps, and a lone part fits at 50 but not at 51. Wrapped lists end in a comma
    // even when trailing is false. The padded case shows that outer whitespace, a no-break space
    // included, is trimmed.
    const Case cases[] = {
        {{}, false, "()"},
        {{}, true, "(,)"},
        {{"1"}, true, "(1,)"},
        {{"1", "2"}, false, "(1, 2)"},
        {{p15, p15, p15}, false, "(" + p15 + ", " + p15 + ", " + p15 + ")"},  // width 49
        {{p16, p16, p16}, true, "(\n  " + p16 + ",\n  " + p16 + ",\n  " + p16 + ",\n)"},  // 52
        {{std::string(50, 'z')}, false, "(" + std::string(50, 'z') + ")"},
        {{std::string(51, 'z')}, false, "(\n  " + std::string(51, 'z') + ",\n)"},
        // Seventeen two-byte letters count as 34 bytes: with a gap and 16 more, 52.
        {{e17, p16}, false, "(\n  " + e17 + ",\n  " + p16 + ",\n)"},
        {{" " + p16 + "\t", p16, p16 + "\xc2\xa0"},
         false,
         "(\n  " + p16 + ",\n  " + p16 + ",\n  " + p16 + ",\n)"},
        // A part with its own line break indents like a long list but keeps ", ".
        {{"a\r\nb", "c"}, true, "(\n  a\n  b, c,\n)"},
    };
    for (const auto& c : cases) EXPECT_EQ(pretty_list_repr(parts(c.parts), c.trailing), c.expected);
}

TEST(ListFormat, NestedMultiLineListsIndentFurther) {
    // Two parts of 30 and a gap make 62, so the inner list wraps. Wrapping it again indents each
    // of its lines by two more spaces, taking the parts from two to four.
    std::string p30(30, 'q');
    std::string inner = pretty_list_repr(parts({p30, p30}), false);
    EXPECT_EQ(pretty_list_repr(parts({inner}), false),
              "(\n  (\n    " + p30 + ",\n    " + p30 + ",\n  ),\n)");
    // The inner text is itself over 50 bytes, so "1" goes on its own line, unlike the short part
    // with a line break in the test above.
    std::string outer = pretty_list_repr(parts({inner, "1"}), false);
    EXPECT_EQ(outer, "(\n  (\n    " + p30 + ",\n    " + p30 + ",\n  ),\n  1,\n)");
}

TEST(ListFormat, SymbolVariantLists) {
    EXPECT_EQ(symbol_variant_list_repr(parts({"\"a\"", "(\"b\", \"c\")"})),
              "(\"a\", (\"b\", \"c\"))");
    // The long variant takes 48 bytes; with the gap and the three bytes of the quoted x that is
    // 53, just enough to wrap.
    std::string long_variant = "(\"arrow.long\", \"" + std::string(30, '-') + "\")";
    EXPECT_EQ(symbol_variant_list_repr(parts({long_variant, "\"x\""})),
              "(\n  " + long_variant + ",\n  \"x\",\n)");
}

}  // namespace
}  // namespace quorel
