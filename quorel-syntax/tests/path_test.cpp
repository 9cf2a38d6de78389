/*
 * Pins the text form of project paths and the bit layout of node spans. Paths are normalized by
 * their text alone to a rooted form that keeps a leading .. it cannot cancel, and join,
 * with_extension and resolve build on that form. Spans pack a file id with either a node number or
 * a byte range into 64 bits, and the detached span is a reserved value with neither.
 */
#include <gtest/gtest.h>

#include "quorel/syntax/project_path.hpp"
#include "quorel/syntax/span.hpp"

namespace quorel::syntax {
namespace {

TEST(ProjectPath, Normalizes) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a/./b/../c", "/a/c"}, {"a/../..", "/.."},       {"../x", "/../x"}, {"", "/"}, {"/", "/"},
        {"//a//b/", "/a/b"},    {"../../a/..", "/../.."}, {"./a", "/a"},
    };
    for (auto& c : cases) EXPECT_EQ(ProjectPath::normalize(c.in).text(), c.out) << c.in;
    EXPECT_EQ(ProjectPath::normalize("a/../..").as_rootless(), "..");
    EXPECT_EQ(ProjectPath::normalize("a/b").components(),
              (std::vector<std::string_view>{"a", "b"}));
}

TEST(ProjectPath, Joins) {
    auto b = ProjectPath::normalize("a/b.qrl");
    EXPECT_EQ(b.join("c.qrl").text(), "/a/c.qrl");
    EXPECT_EQ(b.join("/d.qrl").text(), "/d.qrl");
    // The last component, b.qrl, is dropped first; one .. then cancels a and the other stays in
    // front.
    EXPECT_EQ(b.join("../../e.qrl").text(), "/../e.qrl");
    EXPECT_EQ(ProjectPath().join("x").text(), "/x");
    EXPECT_EQ(ProjectPath::normalize("main.txt").with_extension("qrl").text(), "/main.qrl");
    // The dot that starts .rc begins a name, not an extension, so qrl is appended rather than put
    // in its place.
    EXPECT_EQ(ProjectPath::normalize("a/.rc").with_extension("qrl").text(), "/a/.rc.qrl");
    EXPECT_EQ(ProjectPath::normalize("a.tar.gz").with_extension("").text(), "/a.tar");
}

TEST(ProjectPath, ResolvesInsideRootOnly) {
    std::filesystem::path root = "/srv/proj";
    EXPECT_EQ(ProjectPath::normalize("a/b").resolve(root), std::filesystem::path("/srv/proj/a/b"));
    EXPECT_EQ(ProjectPath::normalize("a/../..").resolve(root), std::nullopt);
    // Joined to the root this would land inside it again, but any leading .. is refused.
    EXPECT_EQ(ProjectPath::normalize("../proj/x").resolve(root), std::nullopt);
    // A trailing separator on the root does not make a path inside it escape.
    EXPECT_EQ(ProjectPath::normalize("x").resolve("/srv/proj/"),
              std::filesystem::path("/srv/proj/x"));
}

TEST(NodeSpan, BitLayout) {
    // Number 1 is the detached span's bits, and 1 << 47 would set the flag that marks a range.
    EXPECT_FALSE(NodeSpan::from_number(FileId{1}, 1));
    EXPECT_FALSE(NodeSpan::from_number(FileId{1}, std::uint64_t{1} << 47));
    EXPECT_TRUE(NodeSpan::from_number(FileId{1}, 2));
    EXPECT_TRUE(NodeSpan::from_number(FileId{1}, (std::uint64_t{1} << 47) - 1));

    auto s = NodeSpan::from_range(FileId{3}, 10, 20);
    EXPECT_EQ(s.bits, (std::uint64_t{3} << 48) | (std::uint64_t{1} << 47) | (10u << 23) | 20u);
    EXPECT_EQ(s.raw_range(), (std::pair<std::size_t, std::size_t>(10, 20)));
    EXPECT_EQ(s.file_id(), FileId{3});
    // Each offset has 23 bits, so larger ones are clamped to 2^23 - 1 = 8,388,607.
    EXPECT_EQ(NodeSpan::from_range(FileId{3}, 0, 9'000'000).raw_range(),
              (std::pair<std::size_t, std::size_t>(0, 8'388'607)));
    EXPECT_EQ(NodeSpan::from_range(FileId{3}, 9'000'000, 9'000'000).raw_range(),
              (std::pair<std::size_t, std::size_t>(8'388'607, 8'388'607)));

    EXPECT_EQ(NodeSpan::detached().bits, 1u);
    EXPECT_TRUE(NodeSpan::detached().is_detached());
    EXPECT_EQ(NodeSpan::detached().raw_range(), std::nullopt);
    EXPECT_EQ(NodeSpan::detached().file_id(), std::nullopt);
    EXPECT_EQ(NodeSpan::from_number(FileId{7}, 42)->raw_range(), std::nullopt);
}

}  // namespace
}  // namespace quorel::syntax
