#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "quorel/syntax/package.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/syntax/source_file.hpp"

namespace quorel::syntax {
namespace {

using Starts = std::vector<LineStart>;

TEST(LineIndex, LineStarts) {
    struct Case {
        const char* text;
        Starts starts;
    } cases[] = {
        {"", {{0, 0}}},
        {"a\r\nb", {{0, 0}, {3, 3}}},
        {"\rb", {{0, 0}, {1, 1}}},
        {"\r\nb", {{0, 0}, {2, 2}}},
        {"x\u2028y", {{0, 0}, {4, 2}}},
        {"\U0001F600\nz", {{0, 0}, {5, 3}}},
        {"a\n", {{0, 0}, {2, 2}}},
        {"a\v\f\u0085b\u2029", {{0, 0}, {2, 2}, {3, 3}, {5, 4}, {9, 6}}},
    };
    for (auto& c : cases) EXPECT_EQ(LineIndex(c.text).line_starts(), c.starts) << c.text;
}

// Long texts, read eight plain bytes at a time: a break or a wider
// character at every place within and around those words, and a last line
// after it whose start counts the UTF-16 units before it.
TEST(LineIndex, LineStartsAroundPlainWords) {
    struct Mark {
        std::string text;
        std::size_t units;
        bool breaks;
    } marks[] = {
        {"\n", 1, true},          {"\r\n", 2, true},   {"\v", 1, true},    {"\r", 1, true},
        {"\u2028", 1, true},      {"\u0085", 1, true}, {"\t", 1, false},   {"\x01", 1, false},
        {"\U0001F600", 2, false}, {"é", 1, false},     {"\x0E", 1, false},
    };
    for (const Mark& mark : marks) {
        for (std::size_t before = 0; before <= 20; ++before) {
            const std::size_t after = 21 - before;
            const std::string text =
                std::string(before, 'a') + mark.text + std::string(after, 'b') + "\nc";
            Starts starts{{0, 0}};
            if (mark.breaks) starts.push_back({before + mark.text.size(), before + mark.units});
            starts.push_back(
                {before + mark.text.size() + after + 1, before + mark.units + after + 1});
            EXPECT_EQ(LineIndex(text).line_starts(), starts) << before << " " << mark.units;
        }
    }
}

// An index made from the previous text's equals the one the text alone
// makes, starts and digest, wherever the change falls: inside a CR LF pair,
// between the bytes of a wide break or character, at either end, and where
// the text after the change holds no break or only breaks that moved.
TEST(LineIndex, MadeFromThePreviousAsFromTheText) {
    struct Case {
        std::string before, after;
    } cases[] = {
        {"a\r\nb\nc", "a\rx\nb\nc"},           // CR LF split
        {"a\rx\nb\nc", "a\r\nb\nc"},           // and joined
        {"a\rb", "a\r\nb"},                    // an LF joins the CR before it
        {"a\u2028b\nc", "a\u2029b\nc"},        // one byte of a wide break
        {"a\u0085b", "a\u00e9b"},              // a break becomes a letter
        {"x\U0001F600\ny", "x\U0001F601\ny"},  // inside a wide character
        {"", "\n"},
        {"\n", ""},
        {"one\ntwo\nthree\n", "zero\none\ntwo\nthree\n"},
        {"one\ntwo\nthree\n", "one\ntwo\nthree\nfour"},
        {"one\ntwo\nthree", "one\ntwo\n\n\nthree"},
        {"one\ntwo\nthree", "one\nthree"},
        {"no breaks at all here", "no breaks here"},
        {"a\n\n\n\nb", "a\n\nb"},
    };
    auto starts_and_digest = [](const std::string& before, const std::string& after,
                                std::size_t prefix, std::size_t suffix) {
        LineIndex old(before);
        (void)old.text_digest();
        LineIndex made(after, old, prefix, suffix);
        LineIndex whole(after);
        EXPECT_EQ(made.line_starts(), whole.line_starts()) << before << " -> " << after;
        EXPECT_EQ(made.text_digest(), whole.text_digest()) << before << " -> " << after;
        // Without the previous digest, the digest is made when asked.
        LineIndex unhashed(after, LineIndex(before), prefix, suffix);
        EXPECT_EQ(unhashed.text_digest(), whole.text_digest()) << before << " -> " << after;
    };
    for (const Case& c : cases) {
        // Every split of the common bytes that leaves some changed.
        const std::size_t shorter = std::min(c.before.size(), c.after.size());
        std::size_t most = 0;
        while (most < shorter && c.before[most] == c.after[most]) ++most;
        for (std::size_t prefix = 0; prefix <= most; ++prefix) {
            std::size_t suffix = 0;
            while (suffix < shorter - prefix &&
                   c.before[c.before.size() - 1 - suffix] == c.after[c.after.size() - 1 - suffix])
                ++suffix;
            for (std::size_t s = 0; s <= suffix; ++s)
                starts_and_digest(c.before, c.after, prefix, s);
        }
    }
    EXPECT_NE(LineIndex("ab\nc").text_digest(), LineIndex("a\nbc").text_digest());
    EXPECT_NE(LineIndex("a").text_digest(), LineIndex("a\n").text_digest());
}

TEST(LineIndex, LinesAndColumns) {
    LineIndex empty("");
    EXPECT_EQ(empty.byte_to_line(0), 0u);
    EXPECT_EQ(empty.byte_to_column(0), 0u);
    EXPECT_EQ(empty.byte_to_line(1), std::nullopt);

    LineIndex crlf("a\r\nb");
    EXPECT_EQ(crlf.byte_to_line(4), 1u);
    EXPECT_EQ(crlf.byte_to_column(4), 1u);
    EXPECT_EQ(crlf.byte_to_line(2), 0u);

    LineIndex wide("é\nxé");                          // é is two bytes
    EXPECT_EQ(wide.byte_to_column(1), std::nullopt);  // inside é
    EXPECT_EQ(wide.byte_to_column(6), 2u);            // the text's length
    EXPECT_EQ(wide.byte_to_column(7), std::nullopt);
}

TEST(SourceFile, ParsesNumbersAndFindsRanges) {
    auto id = FileId::intern(std::nullopt, ProjectPath::normalize("doc.qrl"));
    ASSERT_TRUE(id);
    SourceFile file(*id, "= Title\nSome *bold* text #f(x).");
    EXPECT_EQ(file.text(), "= Title\nSome *bold* text #f(x).");
    EXPECT_EQ(file.root().full_text(), file.text());
    EXPECT_EQ(file.range_of(file.root().span()),
              (std::pair<std::size_t, std::size_t>(0, file.text().size())));
    EXPECT_EQ(file.range_of(NodeSpan::detached()), std::nullopt);
    EXPECT_EQ(file.root().span().file_id(), *id);

    // Every node's span leads back to its own text.
    std::vector<PositionedNode> stack{PositionedNode(file.root())};
    while (!stack.empty()) {
        PositionedNode p = stack.back();
        stack.pop_back();
        auto range = file.range_of(p.node().span());
        ASSERT_TRUE(range);
        EXPECT_EQ(file.text().substr(range->first, range->second - range->first),
                  p.node().full_text());
        for (auto& c : p.children()) stack.push_back(c);
    }
    SourceFile copy = file;
    EXPECT_EQ(&copy.root(), &file.root());
}

// Whether a reparsed file took over inner nodes of the file before.
bool shares_nodes(const SourceFile& now, const SourceFile& before) {
    for (const SyntaxNode& a : now.root().children()) {
        if (!a.is_inner()) continue;
        for (const SyntaxNode& b : before.root().children())
            if (b.is_inner() && a.children().data() == b.children().data()) return true;
    }
    return false;
}

TEST(SourceFile, ReparsedAsTheWholeTextParses) {
    auto id = FileId::intern(std::nullopt, ProjectPath::normalize("reparsed.qrl"));
    ASSERT_TRUE(id);
    const std::string base =
        "= Title\n\nFirst *bold* words here.\n\n- item one\n  more of it\n\n"
        "Middle _plain_ text.\n\n== Second\n\nLast words.\n";
    struct Case {
        const char* what;
        std::string text;
        bool shared;  // whether nodes outside the change are taken over
    } cases[] = {
        {"a letter",
         "= Title\n\nFirst *bold* words here.\n\n- item one\n  more of it\n\n"
         "Middle _plain_ texts.\n\n== Second\n\nLast words.\n",
         true},
        {"a word in strong text",
         "= Title\n\nFirst *bold and* words here.\n\n- item one\n"
         "  more of it\n\nMiddle _plain_ text.\n\n== Second\n\nLast words.\n",
         true},
        {"the first paragraph",
         "= Titles\n\nFirst *bold* words here.\n\n- item one\n  more of it\n\n"
         "Middle _plain_ text.\n\n== Second\n\nLast words.\n",
         true},
        {"the last paragraph", base.substr(0, base.size() - 3) + "z.\n", true},
        {"a paragraph turned into a list item the next line would continue",
         "= Title\n\nFirst *bold* words here.\n\n- item one\n  more of it\n\n"
         "- Middle _plain_ text.\n\n  == Second\n\nLast words.\n",
         false},
        {"a bracket opened",
         "= Title\n\nFirst *bold* words [here.\n\n- item one\n  more of it\n\n"
         "Middle _plain_ text.\n\n== Second\n\nLast words.\n",
         false},
        {"a raw block opened",
         "= Title\n\nFirst ``` words here.\n\n- item one\n  more of it\n\n"
         "Middle _plain_ text.\n\n== Second\n\nLast words.\n",
         false},
        {"a paragraph break removed",
         "= Title\n\nFirst *bold* words here.\n- item one\n  more of it\n\n"
         "Middle _plain_ text.\n\n== Second\n\nLast words.\n",
         true},
        {"an indented line after the break",
         "= Title\n\nFirst *bold* words here.\n\n- item one\n"
         "  more of it\n\n Middle _plain_ text.\n\n== Second\n\n"
         "Last words.\n",
         true},
    };
    const SourceFile before(*id, base);
    EXPECT_EQ(&SourceFile::reparsed(before, base).root(), &before.root());
    for (const Case& c : cases) {
        SourceFile reparsed = SourceFile::reparsed(before, c.text);
        SourceFile whole(*id, c.text);
        EXPECT_EQ(reparsed.text(), c.text) << c.what;
        EXPECT_TRUE(reparsed.root() == whole.root()) << c.what;
        EXPECT_EQ(shares_nodes(reparsed, before), c.shared) << c.what;
    }

    // Random edits, each of the file the one before made, with markup's own
    // characters among the letters: the tree always equals the whole parse.
    std::string text;
    for (int p = 0; p < 24; ++p) {
        text += p % 5 == 0 ? "== Part " : "";
        text += "Words of *paragraph " + std::to_string(p) + "* with `raw` and $x^2$ and #f[a].";
        text += p % 7 == 3 ? "\n- list\n  item" : "";
        text += p % 6 == 1 ? "\n/ Term: desc\n  more\n\n#let v = {\n  1\n\n}\n+ enum" : "";
        text += p % 4 == 2 ? " <lab> @lab \\\n $ a\n\n b $ /* c\n\n d */ // e\n" : "";
        text += p % 9 == 4 ? "\n```\nraw\n\nblock\n```\n#f(\n  x)[y\n\nz]" : "";
        text += "\n\n";
    }
    static constexpr std::string_view alphabet = "abc xyz\n\n*_[]#=-$`/<>@:\\(){}\"'";
    uint64_t state = 0x9e3779b97f4a7c15u;
    auto next = [&](uint64_t bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return bound == 0 ? 0 : state % bound;
    };
    // Rounds of ten edits from the same text: errors end the reuse until
    // a round starts again.
    int shared = 0;
    const std::string start = text;
    for (int round = 0; round < 60; ++round) {
        text = start;
        SourceFile current(*id, text);
        for (int edit = 0; edit < 10; ++edit) {
            const std::size_t at = next(text.size() + 1);
            const std::size_t removed = std::min<std::size_t>(next(3), text.size() - at);
            std::string inserted;
            for (uint64_t n = next(3); n > 0; --n) inserted += alphabet[next(alphabet.size())];
            text.replace(at, removed, inserted);
            SourceFile reparsed = SourceFile::reparsed(current, text);
            const SourceFile whole(*id, text);
            ASSERT_TRUE(reparsed.root() == whole.root())
                << "round " << round << ", edit " << edit << " at " << at << ":\n"
                << text;
            ASSERT_EQ(reparsed.line_index().line_starts(), whole.line_index().line_starts());
            ASSERT_EQ(reparsed.line_index().text_digest(), whole.line_index().text_digest());
            shared += shares_nodes(reparsed, current);
            current = reparsed;
        }
    }
    EXPECT_GT(shared, 40);
}

}  // namespace
}  // namespace quorel::syntax
