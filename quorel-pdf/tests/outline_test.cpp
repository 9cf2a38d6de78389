// The bookmark outline: how headings nest, which of them take part, their
// titles and destinations. The outline of a written file is in
// outline_file_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "convert.hpp"
#include "outline.hpp"
#include "pdf_test_support.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

// Levels with their children in brackets, e.g. "1[3 2] 1".
std::string shape_of(const BookmarkTree& tree, const std::vector<std::size_t>& list) {
    // The lists hold indices into `tree.nodes`, not the nodes themselves, so the recursion passes
    // the same tree along with each list of children.
    std::string out;
    for (std::size_t index : list) {
        const auto& node = tree.nodes[index];
        if (!out.empty()) out += ' ';
        out += std::to_string(node.level);
        if (!node.children.empty()) out += "[" + shape_of(tree, node.children) + "]";
    }
    return out;
}

// A heading that isn't bookmarked gets no node but still ends the entries of its level or deeper.
// In {1, 2, -2, 3} the hidden 2 closes the first 2, so the 3 goes below the 1, giving "1[2 3]". In
// {1, -1, 2} the hidden 1 closes the only root, and the 2 becomes a root itself.
TEST(Outline, Nesting) {
    // A level with a minus is a heading that is not bookmarked.
    const std::pair<std::vector<int>, std::string> cases[] = {
        {{}, ""},
        {{1, 3, 2}, "1[3 2]"},
        {{1, -2, 3}, "1[3]"},
        {{1, 2, -2, 3}, "1[2 3]"},
        {{2, 3}, "2[3]"},
        {{1, 2, 3, 2, 1}, "1[2[3] 2] 1"},
        {{1, -1, 2}, "1 2"},
        {{1, -3, 2}, "1[2]"},
        {{1, -3, -2, 3}, "1[3]"},
        {{2, 2}, "2 2"},
        {{-1, -2}, ""},
    };
    for (const auto& [levels, want] : cases) {
        std::vector<BookmarkRecord> records;
        // The sign turns into the bookmarked flag and the level is its absolute value, so no level
        // may be 0.
        for (std::size_t i = 0; i < levels.size(); ++i)
            records.push_back({i, uint64_t(std::abs(levels[i])), levels[i] > 0});
        const BookmarkTree tree = nest_bookmarks(records);
        EXPECT_EQ(shape_of(tree, tree.roots), want) << ::testing::PrintToString(levels);
        // `heading` is the index given to the record, so it leads back to the signed level and
        // shows that no hidden heading got a node.
        for (const auto& node : tree.nodes) EXPECT_GT(levels[node.heading], 0);
    }
}

std::vector<pdfw::OutlineItem> outline_of(const LaidOutDocument& doc,
                                          std::optional<std::vector<PageRange>> ranges = {}) {
    PdfExportOptions options = pdf_default_options();
    options.page_ranges = std::move(ranges);
    ExportContext context(doc, options);
    // Fatal assertions need a function that returns nothing, so a failed setup throws instead.
    if (!setup_export(context)) throw std::runtime_error("setup failed");
    return build_outline(context);
}

TEST(Outline, TitlesDestinationsAndWhoTakesPart) {
    EXPECT_TRUE(outline_of(document_with_headings({})).empty());

    // An explicit `bookmarked` wins over `outlined` in both directions: "kept" is in and "off" is
    // out. Left unset it follows `outlined`, which drops "auto". The empty heading has a place of
    // its own, with an empty title.
    const auto outline = outline_of(document_with_headings(
        {{{.level = 1, .body = "Alpha", .numbers = "1."}, 0, at(20, 4)},
         {{.level = 2, .body = ""}, 1, at(5, 50)},
         {{.level = 2, .body = "kept", .bookmarked = true, .outlined = false}, 1, at(0, 0)},
         {{.level = 2, .body = "auto", .outlined = false}, 1, at(0, 0)},
         {{.level = 2, .body = "off", .bookmarked = false, .outlined = true}, 1, at(0, 0)}},
        2));
    ASSERT_EQ(outline.size(), 1u);
    const pdfw::OutlineItem& alpha = outline[0];
    EXPECT_EQ(alpha.title, "1. Alpha");
    // 4 pt below the top: the destination is the top edge, not 6 pt above it.
    EXPECT_EQ(alpha.destination.page, 0u);
    EXPECT_FLOAT_EQ(alpha.destination.x, 20);
    EXPECT_FLOAT_EQ(alpha.destination.y, 0);
    EXPECT_FALSE(alpha.open);
    ASSERT_EQ(alpha.children.size(), 2u);
    EXPECT_EQ(alpha.children[0].title, "");
    EXPECT_EQ(alpha.children[0].destination.page, 1u);
    EXPECT_FLOAT_EQ(alpha.children[0].destination.x, 5);
    // The heading is at y 50, and 50 - 10 = 40 needs no limiting.
    EXPECT_FLOAT_EQ(alpha.children[0].destination.y, 40);
    EXPECT_EQ(alpha.children[1].title, "kept");
}

TEST(Outline, HeadingsOutsideThePageRangesOnlyBoundTheNesting) {
    const LaidOutDocument doc = document_with_headings({{{.level = 1, .body = "A"}, 0},
                                                        {{.level = 2, .body = "B"}, 1, at(0, 30)},
                                                        {{.level = 3, .body = "C"}, 2, at(0, 30)}},
                                                       3);
    // A is on page 1 and left out, so B has no parent in the outline and becomes a root. Pages 2
    // and 3 turn into the output indices 0 and 1.
    const auto outline = outline_of(doc, std::vector<PageRange>{{2, 3}});
    ASSERT_EQ(outline.size(), 1u);
    EXPECT_EQ(outline[0].title, "B");
    EXPECT_EQ(outline[0].destination.page, 0u);
    ASSERT_EQ(outline[0].children.size(), 1u);
    EXPECT_EQ(outline[0].children[0].title, "C");
    EXPECT_EQ(outline[0].children[0].destination.page, 1u);

    // Without ranges every heading takes part.
    const auto all = outline_of(doc);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].title, "A");
}

}  // namespace
}  // namespace quorel::pdf
