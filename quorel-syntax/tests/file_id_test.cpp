/*
 * Checks the mapping from a pair of optional package and normalized path to a small integer id,
 * and back. Two tests build their own table, where numbering starts at 1 and exact ids can be
 * asserted. The last one goes through the static FileId functions, so it compares interned ids
 * with each other and looks at their resolved parts.
 */
#include <gtest/gtest.h>

#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/file_id_table.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::syntax {
namespace {

PackageSpec pkg() {
    return *PackageSpec::parse("@preview/pkg:1.2.3");
}

TEST(FileId, InternsPairsOnce) {
    // Runs first in its own table: the first id is 1.
    FileIdTable table;
    auto a = table.intern(std::nullopt, ProjectPath::normalize("a.qrl"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->value, 1);
    // `./a.qrl` normalizes to the same path as `a.qrl`, so the existing id comes back.
    EXPECT_EQ(table.intern(std::nullopt, ProjectPath::normalize("./a.qrl"))->value, 1);
    auto b = table.intern(pkg(), ProjectPath::normalize("a.qrl"));
    EXPECT_EQ(b->value, 2);
    EXPECT_EQ(table.lookup(*b)->package, pkg());
    EXPECT_EQ(table.lookup(FileId{3}), nullptr);
}

TEST(FileId, ExhaustionIsAnError) {
    // Room for three pairs: ids 1 to 3 are handed out, then the fourth distinct pair fails.
    FileIdTable table(3);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(table.intern(std::nullopt, ProjectPath::normalize(std::to_string(i))));
    auto full = table.intern(std::nullopt, ProjectPath::normalize("x"));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().view(), "out of file ids");
    // Known pairs still resolve and the table is unchanged.
    EXPECT_EQ(table.intern(std::nullopt, ProjectPath::normalize("1"))->value, 2);
    EXPECT_EQ(table.size(), 3u);
}

TEST(FileId, GlobalJoinAndExtension) {
    auto b = FileId::intern(pkg(), ProjectPath::normalize("a/b.qrl"));
    ASSERT_TRUE(b);
    // The last component is replaced and the package kept.
    auto c = b->join("c.qrl");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->path().text(), "/a/c.qrl");
    EXPECT_EQ(c->package(), pkg());
    EXPECT_EQ(c->to_string(), "@preview/pkg:1.2.3/a/c.qrl");

    auto span = *NodeSpan::from_number(*b, 100);
    EXPECT_EQ(span.resolve_path("c.qrl"), c);
    EXPECT_EQ(NodeSpan::detached().resolve_path("c.qrl").error().view(),
              "cannot access file system from here");

    auto txt = FileId::intern(std::nullopt, ProjectPath::normalize("main.txt"));
    auto qrl = txt->with_extension("qrl");
    EXPECT_EQ(qrl, FileId::intern(std::nullopt, ProjectPath::normalize("main.qrl")));
    EXPECT_FALSE(qrl->package());

    // Relies on 65535 not having been handed out. An unknown id throws here, whereas the table's
    // own lookup returns null.
    EXPECT_THROW((void)FileId{65535}.lookup(), InternalError);
    EXPECT_THROW((void)FileId{0}.lookup(), InternalError);
}

}  // namespace
}  // namespace quorel::syntax
