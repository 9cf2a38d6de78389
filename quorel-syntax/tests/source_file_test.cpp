#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quorel::syntax
