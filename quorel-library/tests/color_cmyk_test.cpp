#include "quorel/visualize/color_cmyk.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quorel {
namespace {

TEST(ColorCmyk, StoredProfile) {
    auto bytes = cmyk_profile_bytes();
    ASSERT_EQ(bytes.size(), 121368u);
    // ICC header: data colour space CMYK, connection space Lab, signature acsp.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 16, 4), "CMYK");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 20, 4), "Lab ");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 36, 4), "acsp");
}

TEST(ColorCmyk, SharedTransformAcrossThreads) {
    // Every thread may be the first: the objects are built once and agree.
    std::vector<std::array<std::uint8_t, 3>> results(8);
    std::vector<void*> transforms(8);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            transforms[i] = cmyk_to_srgb_transform();
            for (int n = 0; n < 200; ++n)
                results[i] = cmyk_bytes_to_srgb({0, 255, 255, static_cast<std::uint8_t>(n % 2)});
        });
    for (auto& t : threads) t.join();
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(transforms[i], transforms[0]);
        EXPECT_EQ(results[i], results[0]);
    }
    EXPECT_NE(cmyk_profile(), nullptr);
    EXPECT_NE(srgb_profile(), nullptr);
    // Deeper ink is darker.
    auto light = cmyk_bytes_to_srgb({64, 0, 0, 0});
    auto deep = cmyk_bytes_to_srgb({255, 0, 0, 0});
    EXPECT_LT(deep[0], light[0]);
}

}  // namespace
}  // namespace quorel
