/*
 * Checks decode_base64() against texts with known bytes and against near misses that it must
 * refuse.
 */
#include "tarvel/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Base64, DecodesCanonicalText) {
    struct Case {
        const char* text;
        std::string bytes;
    };
    // The last bytes begin with a zero, so their length is given explicitly.
    const Case cases[] = {
        {"", ""},        {"QQ==", "A"},        {"QUI=", "AB"},
        {"QUJD", "ABC"}, {"+/8=", "\xFB\xFF"}, {"AAECAwQF", std::string("\0\1\2\3\4\5", 6)},
    };
    for (const auto& c : cases) {
        auto bytes = tarvel::decode_base64(c.text);
        ASSERT_TRUE(bytes) << c.text;
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), c.bytes) << c.text;
    }
}

// Covers wrong padding, stray characters, the URL alphabet, and nonzero bits left over before the
// padding, as in `QR==`.
TEST(Base64, RefusesWhatIsNotCanonical) {
    for (const char* text : {"QQ", "QUI", "QQ=", "QQ===", "Q===", "====", "QQ==QQ==", "QU I=",
                             "QUJD\n", "QR==", "QUJ=", "QU-D", "QU_D", "Q\xC3\xA9="}) {
        EXPECT_FALSE(tarvel::decode_base64(text)) << text;
    }
}

}  // namespace
