/*
 * Unpacks a gzip stream held in memory with zlib, one 64 KiB buffer at a time, and returns an
 * error instead of partial output when the data is malformed, cut short or larger than the limit.
 */
#include "quorel/utils/gzip.hpp"

#include <zlib.h>

#include <algorithm>

namespace quorel {

std::expected<std::string, GunzipError> gunzip(std::span<const uint8_t> data, std::size_t limit) {
    z_stream stream{};
    // Adding 16 makes zlib expect a gzip wrapper.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::unexpected(GunzipError::broken);
    stream.next_in = const_cast<Bytef*>(data.data());
    std::size_t left = data.size();
    std::string out;
    char buffer[1 << 16];
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (stream.avail_in == 0 && left > 0) {
            // avail_in is narrower than size_t on 64-bit platforms, so input goes in by pieces of
            // at most 1 GiB.
            const uInt take = static_cast<uInt>(std::min<std::size_t>(left, std::size_t{1} << 30));
            stream.avail_in = take;
            left -= take;
        }
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) break;
        const std::size_t produced = sizeof buffer - stream.avail_out;
        // Tested before appending, so `out` never exceeds the limit; exactly the limit is
        // accepted.
        if (out.size() + produced > limit) {
            inflateEnd(&stream);
            return std::unexpected(GunzipError::too_large);
        }
        out.append(buffer, produced);
        // A full buffer may leave output pending inside zlib, so only spare room proves the input
        // ran out.
        if (status == Z_OK && stream.avail_in == 0 && left == 0 && stream.avail_out != 0) {
            status = Z_DATA_ERROR;  // the input ended before the stream did
            break;
        }
    }
    inflateEnd(&stream);
    if (status != Z_STREAM_END) return std::unexpected(GunzipError::broken);
    return out;
}

}  // namespace quorel
