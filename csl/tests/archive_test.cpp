/*
 * Checks the built-in styles and locales against fixed names, counts and positions, so adding,
 * removing or renaming a style means updating the numbers here. A main name or an alias leads to
 * an index, and the index to the style.
 */
#include <gtest/gtest.h>

#include "csl/archive.hpp"
#include "csl/locale.hpp"

namespace csl {
namespace {

TEST(Archive, NamesAliasesAndOrder) {
    EXPECT_EQ(builtin_style_names(0)[0], "alphanumeric");
    EXPECT_EQ(builtin_style_title(0), "Alphanumeric");
    EXPECT_EQ(find_builtin_style("ieee"), 46u);
    EXPECT_EQ(find_builtin_style("institute-of-electrical-and-electronics-engineers"), 46u);
    EXPECT_EQ(find_builtin_style("IEEE"), std::nullopt);
    EXPECT_EQ(find_builtin_style("apa"), 11u);
    EXPECT_EQ(builtin_style_title(26),
              "Chicago Manual of Style 18th edition (notes and bibliography)");
    EXPECT_EQ(builtin_style_names(26)[1], "chicago-fullnotes");
    std::size_t pairs = 0;
    // The strict comparison shows that the main names are sorted without duplicates. pairs counts
    // main names and aliases together.
    for (std::size_t i = 0; i < builtin_style_count; ++i) {
        auto names = builtin_style_names(i);
        pairs += names.size();
        if (i > 0) {
            EXPECT_LT(builtin_style_names(i - 1)[0], names[0]) << i;
        }
    }
    EXPECT_EQ(pairs, 89u);
    EXPECT_EQ(builtin_style_names(80)[0], "vancouver-superscript");
}

TEST(Archive, EveryStyleIsIndependentAndParses) {
    for (std::size_t i = 0; i < builtin_style_count; ++i) {
        const Style& style = builtin_style(i);
        EXPECT_FALSE(style.title().empty()) << i;
    }
    EXPECT_FALSE(builtin_style(*find_builtin_style("ieee")).is_note_style());
    EXPECT_TRUE(builtin_style(*find_builtin_style("chicago-notes")).is_note_style());
    EXPECT_TRUE(builtin_style(*find_builtin_style("ieee")).has_bibliography());
}

TEST(Archive, LocalesFallBackByLanguage) {
    const LocaleList& locales = archive_locales();
    EXPECT_GT(locales.codes().size(), 40u);
    EXPECT_NE(locales.find("de"), nullptr);
    // Equal pointers show that a bare language code shares the locale of its regional form, and
    // that an unknown code gets the en-US one.
    EXPECT_EQ(locales.find("de"), locales.find("de-DE"));
    EXPECT_EQ(locales.find("xx"), locales.find("en-US"));
}

}  // namespace
}  // namespace csl
