/*
 * Covers the two checks that limit what a window may do: which commands its label grants, and
 * which file paths it may name. Grants match the window label against glob patterns, while picked
 * paths are compared for equality after normalising.
 */
#include "tarvel/shell/permissions.hpp"
#include "tarvel/shell/picked_paths.hpp"

#include <gtest/gtest.h>

using namespace tarvel::shell;

TEST(Permissions, GlobMatching) {
    struct Case {
        const char *pattern, *text;
        bool match;
    };
    // A star matches any run of characters, even an empty one, and the pattern has to cover the
    // whole text in the same case.
    const Case cases[] = {
        {"main", "main", true},
        {"main", "main2", false},
        {"main", "Main", false},
        {"document-*", "document-3f2b6c1e-9a4d-4c1b-8e2f-0a1b2c3d4e5f", true},
        {"document-*", "document-", true},
        {"document-*", "document", false},
        {"document-*", "xdocument-1", false},
        {"*", "", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},
        {"**x", "yyyx", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

TEST(Permissions, GrantsApplyByCommandAndWindowPattern) {
    Capability capability({{"plugin:dialog|open", {"document-*", "main"}},
                           {"plugin:fs|read_file", {"document-*", "main"}}});
    EXPECT_TRUE(capability.allows("plugin:dialog|open", "main"));
    EXPECT_TRUE(
        capability.allows("plugin:dialog|open", "document-0d9c2f0e-1111-4222-8333-444455556666"));
    EXPECT_FALSE(capability.allows("plugin:dialog|open", "settings"));
    EXPECT_FALSE(capability.allows("plugin:window|set_title", "main"));
    // The window matches, but a grant for one dialog command does not extend to another.
    EXPECT_FALSE(capability.allows("plugin:dialog|message", "main"));
}

TEST(PickedPaths, OnlyPickedPathsAfterNormalising) {
    PickedPaths picked;
    picked.allow("/home/u/docs/report.tarvel");
    for (const char* same :
         {"/home/u/docs/report.tarvel", "/home/u/./docs/report.tarvel",
          "/home/u/other/../docs/report.tarvel", "//home/u/docs//report.tarvel"}) {
        auto ok = picked.check(same);
        ASSERT_TRUE(ok) << same;
        EXPECT_EQ(ok->string(), "/home/u/docs/report.tarvel");
    }
    // The fourth path starts with the picked one yet normalises to /home/u/.bashrc, so a prefix
    // test would wrongly accept it. The error quotes the path as given.
    for (const char* other :
         {"/home/u/docs/report.tarvel.bak", "/home/u/docs", "/etc/passwd",
          "/home/u/docs/report.tarvel/../../.bashrc", "docs/report.tarvel", ""}) {
        auto refused = picked.check(other);
        ASSERT_FALSE(refused) << other;
        EXPECT_EQ(refused.error(), std::string("forbidden path: ") + other);
    }
    // The explicit length carries the view past the NUL, where a C string would end and equal the
    // picked path.
    EXPECT_FALSE(picked.check(std::string_view("/home/u/docs/report.tarvel\0x", 29)));
}
