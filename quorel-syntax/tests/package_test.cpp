/*
 * Checks how package references such as `@local/pkg:1.2.3`, version numbers, version bounds and
 * manifests are parsed and compared, largely through the exact text of the errors. A parser
 * returns either a value or an error, so the loops assert which one they got before reading it.
 * The manifest test combines the rest: it parses a reference and a bound, then validates a
 * manifest against them.
 */
#include <gtest/gtest.h>

#include "quorel/syntax/package.hpp"

namespace quorel::syntax {
namespace {

TEST(PackageSpec, ParsesAndDisplays) {
    // The last text has a plus sign before the major version. It is accepted and leaves no trace
    // in the value: the check below expects {1, 2, 3}.
    for (const char* text : {"@local/pkg:1.2.3", "@local/my-pkg_2:0.0.1", "@local/pkg:+1.2.3"}) {
        auto spec = PackageSpec::parse(text);
        ASSERT_TRUE(spec) << text << ": " << spec.error().view();
    }
    EXPECT_EQ(PackageSpec::parse("@local/pkg:1.2.3")->to_string(), "@local/pkg:1.2.3");
    EXPECT_EQ(PackageSpec::parse("@local/pkg:+1.2.3")->version, (VersionNumber{1, 2, 3}));
}

TEST(PackageSpec, Errors) {
    // `@local:pkg:1.0.0` has no slash, so everything after `@`, colons included, is reported as
    // the namespace. A bad version keeps the version parser's own message.
    struct Case {
        const char* in;
        const char* message;
    } cases[] = {
        {"local/pkg:1.2.3", "package reference must start with '@'"},
        {"@/pkg:1.2.3", "package reference is missing namespace"},
        {"@local", "package reference is missing name"},
        {"@local/", "package reference is missing name"},
        {"@local/pkg", "package reference is missing version"},
        {"@local/pkg:", "package reference is missing version"},
        {"@lo cal/pkg:1.0.0", "`lo cal` is not a valid package namespace"},
        {"@local/1pkg:1.0.0", "`1pkg` is not a valid package name"},
        {"@local:pkg:1.0.0", "`local:pkg:1.0.0` is not a valid package namespace"},
        {"@local/pkg:1.0", "version number is missing patch version"},
        {"@local/pkg:1..0", "version number is missing minor version"},
    };
    for (auto& c : cases) {
        auto spec = PackageSpec::parse(c.in);
        ASSERT_FALSE(spec) << c.in;
        EXPECT_EQ(spec.error().view(), c.message) << c.in;
    }
}

TEST(VersionNumber, Errors) {
    // An empty component counts as missing among the first three, as in `1..0`, but as unexpected
    // after them: `1.2.3.` has an empty fourth one.
    struct Case {
        const char* in;
        const char* message;
    } cases[] = {
        {"1.0", "version number is missing patch version"},
        {"1..0", "version number is missing minor version"},
        {"", "version number is missing major version"},
        {"1.x.0", "`x` is not a valid minor version"},
        {"4294967296.0.0", "`4294967296` is not a valid major version"},
        {"1.2.3.4.5", "version number has unexpected fourth component: `4`"},
        {"1.2.3.", "version number has unexpected fourth component: ``"},
        {"1.-2.3", "`-2` is not a valid minor version"},
    };
    for (auto& c : cases) {
        auto v = VersionNumber::parse(c.in);
        ASSERT_FALSE(v) << c.in;
        EXPECT_EQ(v.error().view(), c.message) << c.in;
    }
    // The largest 32-bit value still fits. The table's 4294967296 is one more and must be refused,
    // not wrapped to 0.
    EXPECT_EQ(VersionNumber::parse("4294967295.0.0")->major, 4294967295u);
}

TEST(VersionBound, ParsesAndMeets) {
    EXPECT_EQ(VersionBound::parse("1")->to_string(), "1");
    EXPECT_EQ(VersionBound::parse("1.2")->to_string(), "1.2");
    // A part left out of a bound stays unset instead of becoming 0, which is why "1" prints back
    // as "1".
    EXPECT_FALSE(VersionBound::parse("1")->minor);
    EXPECT_EQ(VersionBound::parse("1.2.3.4").error().view(),
              "version bound has unexpected fourth component: `4`");
    EXPECT_EQ(VersionBound::parse("").error().view(), "`` is not a valid major version bound");
    EXPECT_EQ(VersionBound::parse("1.").error().view(), "`` is not a valid minor version bound");

    // Parts compare as numbers, not text: 0.9 is met by 0.14.2 because 9 is below 14. In 0.14 the
    // patch is open, so 0.14.2 meets it.
    for (const char* met : {"0", "0.14", "0.14.2", "0.13.9", "0.9"})
        EXPECT_TRUE(meets_bound(kCompilerVersion, *VersionBound::parse(met))) << met;
    for (const char* unmet : {"0.14.3", "0.15", "1"})
        EXPECT_FALSE(meets_bound(kCompilerVersion, *VersionBound::parse(unmet))) << unmet;
}

TEST(PackageManifest, Validation) {
    auto spec = *PackageSpec::parse("@preview/pkg:1.0.0");
    PackageManifestInfo ok{"pkg", {1, 0, 0}, VersionBound::parse("0.14").value()};
    EXPECT_TRUE(validate_manifest(ok, spec));

    // Each variant copies the valid manifest and changes one field, so the expected message can
    // only come from that field.
    auto newer = ok;
    newer.compiler = *VersionBound::parse("0.14.3");
    EXPECT_EQ(validate_manifest(newer, spec).error().view(),
              "package requires Quorel 0.14.3 or newer (current version is 0.14.2)");
    auto named = ok;
    named.name = "Pkg";
    EXPECT_EQ(validate_manifest(named, spec).error().view(),
              "package manifest contains mismatched name `Pkg`");
    auto versioned = ok;
    versioned.version = {1, 0, 1};
    EXPECT_EQ(validate_manifest(versioned, spec).error().view(),
              "package manifest contains mismatched version 1.0.1");
}

}  // namespace
}  // namespace quorel::syntax
