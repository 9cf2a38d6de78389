/*
 * Checks the lookup of a character's math class, first on chosen characters and then against the
 * data file in the assets directory. The second test parses the file itself, compares each listed
 * character that is not overridden, and finally requires that unlisted characters below 0x20000
 * have no class.
 */
#include "quorel/utils/math_class.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace quorel {
namespace {

TEST(MathClass, HouseOverridesComeFirst) {
    struct Case {
        char32_t c;
        MathClass want;
    };
    const Case cases[] = {
        {U':', MathClass::Relation},   {U'.', MathClass::Normal},
        {U'/', MathClass::Normal},     {0x22A5, MathClass::Normal},
        {0x22EF, MathClass::Normal},   {0x060C, MathClass::Punctuation},
        {0x214B, MathClass::Binary},   {0x27C7, MathClass::Binary},
        {0x23B0, MathClass::Opening},  {0x27C5, MathClass::Opening},
        {0x23B1, MathClass::Closing},  {0x27C6, MathClass::Closing},
        {U'+', MathClass::Vary},       {U'(', MathClass::Opening},
        {U'x', MathClass::Alphabetic}, {0x2211, MathClass::Large},
        {U'=', MathClass::Relation},
    };
    for (const Case& c : cases)
        EXPECT_EQ(math_class_of(c.c), c.want) << std::hex << static_cast<uint32_t>(c.c);
    EXPECT_EQ(math_class_of(U'"'), std::nullopt);
    EXPECT_EQ(math_class_of(0x10FFFF), std::nullopt);
    EXPECT_EQ(math_class_of(0), std::nullopt);
}

// The built-in table agrees with the vendored data for every listed character.
TEST(MathClass, TableMatchesTheVendoredData) {
    std::ifstream in(QUOREL_ASSETS_DIR "/data/MathClass-15.txt");
    ASSERT_TRUE(in);
    const std::map<char, MathClass> classes = {
        {'N', MathClass::Normal},      {'A', MathClass::Alphabetic}, {'B', MathClass::Binary},
        {'C', MathClass::Closing},     {'D', MathClass::Diacritic},  {'F', MathClass::Fence},
        {'G', MathClass::GlyphPart},   {'L', MathClass::Large},      {'O', MathClass::Opening},
        {'P', MathClass::Punctuation}, {'R', MathClass::Relation},   {'S', MathClass::Space},
        {'U', MathClass::Unary},       {'V', MathClass::Vary},       {'X', MathClass::Special},
    };
    // The file's class is not compared for these, so a new override that departs from the file
    // must be added here too.
    const std::set<char32_t> overridden = {U'.',   U'/',   U':',   0x22A5, 0x22EE,
                                           0x22EF, 0x22F0, 0x22F1, 0x060C, 0x214B,
                                           0x27C7, 0x23B0, 0x27C5, 0x23B1, 0x27C6};
    std::set<char32_t> listed;
    std::string line;
    size_t checked = 0;
    while (std::getline(in, line)) {
        // Without a '#', find gives npos and substr keeps the whole line.
        line = line.substr(0, line.find('#'));
        size_t semi = line.find(';');
        // Blank and comment-only lines have no semicolon left.
        if (semi == std::string::npos) continue;
        std::string cps = line.substr(0, semi);
        char cls = line[line.find_first_not_of(' ', semi + 1)];
        size_t dots = cps.find("..");
        // A line of the form "0030..0039;N" gives first 0x30, last 0x39 and class N; without dots
        // the range is one character.
        char32_t first = std::stoul(cps.substr(0, dots), nullptr, 16);
        char32_t last =
            dots == std::string::npos ? first : std::stoul(cps.substr(dots + 2), nullptr, 16);
        for (char32_t c = first; c <= last; ++c) {
            // Recorded before the override check, so that listed holds the file's full contents.
            listed.insert(c);
            if (overridden.count(c)) continue;
            // A class letter missing from the map makes at() throw, which fails the test.
            ASSERT_EQ(math_class_of(c), classes.at(cls)) << std::hex << static_cast<uint32_t>(c);
            ++checked;
        }
    }
    // Guards against a file that opens but yields few entries, which would let the loop pass
    // almost unchecked.
    EXPECT_GT(checked, 2000u);
    for (char32_t c = 0; c < 0x20000; ++c) {
        if (listed.count(c) || overridden.count(c)) continue;
        ASSERT_EQ(math_class_of(c), std::nullopt) << std::hex << static_cast<uint32_t>(c);
    }
}

}  // namespace
}  // namespace quorel
