/*
 * Checks base64 encoding against known pairs, and that the appending form keeps what the string
 * already holds.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "quorel/utils/base64.hpp"

namespace quorel {
namespace {

std::string encode(std::string_view text) {
    return base64_encode({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

TEST(Base64, PadsEveryRemainder) {
    // The test vectors of the standard, covering remainders 0, 1 and 2.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : cases) EXPECT_EQ(encode(plain), encoded) << plain;
}

TEST(Base64, UsesTheUpperAlphabetAndAppends) {
    // The 24 bits split into the six-bit groups 62, 63, 62, 63, giving "+/+/", the two characters
    // that the URL-safe alphabet replaces.
    const uint8_t high[] = {0xFB, 0xFF, 0xBF};
    std::string out = "data:";
    append_base64(out, high);
    EXPECT_EQ(out, "data:+/+/");
}

}  // namespace
}  // namespace quorel
