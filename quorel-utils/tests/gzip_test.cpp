/*
 * Checks gunzip on data packed here with zlib: output that just fits the limit comes back whole, a
 * limit one byte short gives too_large, and damaged or non-gzip input is an error.
 */
#include "quorel/utils/gzip.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace quorel {
namespace {

std::vector<uint8_t> gzip(const std::string& text) {
    z_stream stream{};
    // Adding 16 to the window bits makes zlib write a gzip header and trailer.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&stream, uLong(text.size())) + 32);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = uInt(text.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(Gunzip, UnpacksWithinTheLimitAndRefusesBeyondIt) {
    const std::string text(200'000, 'a');
    const std::vector<uint8_t> packed = gzip(text);
    ASSERT_LT(packed.size(), 1000u);
    EXPECT_EQ(gunzip(packed, text.size()).value(), text);
    EXPECT_EQ(gunzip(packed, text.size() - 1).error(), GunzipError::too_large);
    EXPECT_EQ(gunzip(gzip(""), 0).value(), "");
}

TEST(Gunzip, BrokenInputIsAnError) {
    std::vector<uint8_t> packed = gzip("some text to pack");
    // The gzip trailer is eight bytes, so this cut leaves the compressed data whole.
    const std::vector<uint8_t> cut(packed.begin(), packed.end() - 6);
    EXPECT_EQ(gunzip(cut, 1000).error(), GunzipError::broken);
    const std::vector<uint8_t> plain{'<', 's', 'v', 'g', '>'};
    EXPECT_EQ(gunzip(plain, 1000).error(), GunzipError::broken);
    // Damage here may show while decoding or only at the checksum, so no particular error is
    // expected.
    packed[packed.size() / 2] ^= 0xff;
    EXPECT_FALSE(gunzip(packed, 1000).has_value());
}

}  // namespace
}  // namespace quorel
