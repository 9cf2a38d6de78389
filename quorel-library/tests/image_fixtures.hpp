/*
 * Builds small PNG, JPEG, GIF and WebP files and hands each back as a byte vector. PNG chunks and
 * Exif blocks are put together by hand from big-endian integer writers, a bitwise checksum and an
 * uncompressed zlib stream, so a test controls each field, including ones that contradict the
 * pixel data. The other formats drive libjpeg, giflib and libwebp, whose output is copied into a
 * vector before the library's own buffer is released. An Exif block goes whole into a JPEG's APP1
 * segment, while a PNG's eXIf chunk takes it without its six-byte prefix. The functions share no
 * state between calls.
 */
#pragma once
// Tiny image files made in memory for the image tests: PNGs written chunk by
// chunk (so that tests place chunks where they like), JPEGs with JFIF and
// Exif segments, GIFs and WebPs through their encoders.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cstdio>
#include <cstdlib>

#include <gif_lib.h>
#include <jpeglib.h>
#include <webp/encode.h>
#include <webp/mux.h>

namespace quorel::image_fixtures {

using ByteVec = std::vector<uint8_t>;

// Appends the most significant byte first, as PNG fields and an "MM" TIFF need: 0x01020304 becomes
// 01 02 03 04.
inline void put32(ByteVec& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
// Keeps the low 16 bits alone, although the parameter is wider: 0x0112 becomes 01 12.
inline void put16(ByteVec& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The reflected CRC-32 that PNG uses, worked out bit by bit without a table, which is fast enough
// for tiny files.
inline uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // The factor 0 - (c & 1) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

// The type must have exactly four characters: it is written as it stands, and the length field
// counts the body alone.
struct PngChunk {
    std::string type;
    ByteVec body;
};

inline void put_chunk(ByteVec& out, const PngChunk& chunk) {
    put32(out, static_cast<uint32_t>(chunk.body.size()));
    // Taken after the length has been written, because the checksum covers type and body but not
    // the length. For an empty body such as IEND's it covers just the four type bytes.
    const size_t start = out.size();
    out.insert(out.end(), chunk.type.begin(), chunk.type.end());
    out.insert(out.end(), chunk.body.begin(), chunk.body.end());
    put32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) blocks.
inline ByteVec zlib_stored(const ByteVec& data) {
    // The header announces deflate with a 32 KiB window; read as one number, 0x7801 is a multiple
    // of 31, which zlib checks.
    ByteVec out = {0x78, 0x01};
    size_t at = 0;
    // The test comes last so that empty data still gets one final block of length zero; a deflate
    // stream without a final block would be incomplete.
    do {
        // A stored block's length has 16 bits, so 70000 bytes are split into blocks of 65535 and
        // 4465.
        const size_t n = std::min<size_t>(65535, data.size() - at);
        // Bit 0 marks the final block; the two type bits above it stay 0 for "stored".
        out.push_back(at + n == data.size() ? 1 : 0);
        out.push_back(static_cast<uint8_t>(n));
        out.push_back(static_cast<uint8_t>(n >> 8));
        // The length is repeated as its complement, low byte first: a block of 5 bytes starts 05
        // 00 FA FF after the flag byte.
        out.push_back(static_cast<uint8_t>(~n));
        out.push_back(static_cast<uint8_t>(~n >> 8));
        out.insert(out.end(), data.begin() + at, data.begin() + at + n);
        at += n;
    } while (at < data.size());
    // Adler-32 over the uncompressed data. The single byte 1 gives a = 2 and b = 2, so the trailer
    // is 00 02 00 02; unlike the block lengths, it is written high byte first.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    put32(out, b << 16 | a);
    return out;
}

// The three closing zeros choose deflate, the standard filter set and no interlacing, for 13 bytes
// in all.
inline ByteVec ihdr(uint32_t width, uint32_t height, uint8_t depth, uint8_t color) {
    ByteVec body;
    put32(body, width);
    put32(body, height);
    body.insert(body.end(), {depth, color, 0, 0, 0});
    return body;
}

// A PNG of `rows` (each row its filter byte 0 and packed samples), with
// chunks before and after the image data.
inline ByteVec png(uint32_t width, uint32_t height, uint8_t depth, uint8_t color,
                   const ByteVec& raw_rows, std::vector<PngChunk> before = {},
                   std::vector<PngChunk> after = {}) {
    // The rows are not compared with the header, so a test can claim huge dimensions and pass a
    // few bytes of data.
    ByteVec out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    put_chunk(out, {"IHDR", ihdr(width, height, depth, color)});
    // These land between IHDR and IDAT, where a palette, its transparency and the density have to
    // stand.
    for (const auto& c : before) put_chunk(out, c);
    put_chunk(out, {"IDAT", zlib_stored(raw_rows)});
    for (const auto& c : after) put_chunk(out, c);
    put_chunk(out, {"IEND", {}});
    return out;
}

// An 8-bit RGBA PNG whose pixels are given row by row.
inline ByteVec rgba_png(uint32_t width, uint32_t height, const ByteVec& pixels,
                        std::vector<PngChunk> before = {}, std::vector<PngChunk> after = {}) {
    // Needs width * height * 4 bytes in `pixels`. A 2 × 1 image becomes one row of nine bytes: the
    // filter byte and eight samples.
    ByteVec rows;
    for (uint32_t y = 0; y < height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), pixels.begin() + y * width * 4,
                    pixels.begin() + (y + 1) * width * 4);
    }
    return png(width, height, 8, 6, rows, std::move(before), std::move(after));
}

// Unit 1 means pixels per metre; unit 0 gives only the ratio of the two axes.
inline PngChunk phys(uint32_t x, uint32_t y, uint8_t unit) {
    ByteVec body;
    put32(body, x);
    put32(body, y);
    body.push_back(unit);
    return {"pHYs", body};
}

// A big-endian TIFF structure with IFD 0 holding the given entries, behind
// "Exif\0\0". Each entry: tag, type, count and its value bytes (a value of
// at most 4 bytes sits in the entry, a longer one after the directory).
struct ExifEntry {
    uint16_t tag;
    uint16_t type;
    // Counts values, not bytes: one rational has count 1 and eight value bytes.
    uint32_t count;
    ByteVec value;
};
// Type 3 is a 16-bit integer, so its two bytes stay inside the directory entry.
inline ExifEntry exif_short(uint16_t tag, uint16_t v) {
    ByteVec b;
    put16(b, v);
    return {tag, 3, 1, b};
}
// Type 5 is a pair of 32-bit integers; at eight bytes it ends up behind the directory.
inline ExifEntry exif_rational(uint16_t tag, uint32_t num, uint32_t den) {
    ByteVec b;
    put32(b, num);
    put32(b, den);
    return {tag, 5, 1, b};
}
// Entries are written in the order given, so list them by ascending tag, as TIFF expects.
inline ByteVec exif_block(std::vector<ExifEntry> entries) {
    ByteVec tiff = {'M', 'M', 0, 42};
    put32(tiff, 8);
    // Two count bytes, twelve per entry and four for the next directory's offset. With two
    // rationals that is 30, so their values start at offsets 38 and 46.
    const uint32_t dir_size = 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    uint32_t extra_at = 8 + dir_size;
    ByteVec extra;
    put16(tiff, static_cast<uint32_t>(entries.size()));
    for (const auto& e : entries) {
        put16(tiff, e.tag);
        put16(tiff, e.type);
        put32(tiff, e.count);
        if (e.value.size() <= 4) {
            // Short values are left-justified in the four-byte field: the short 6 is stored as 00
            // 06 00 00.
            ByteVec v = e.value;
            v.resize(4, 0);
            tiff.insert(tiff.end(), v.begin(), v.end());
        } else {
            // Offsets count from the "MM" mark, not from the "Exif" prefix, which is why the TIFF
            // part is built in its own vector.
            put32(tiff, extra_at + static_cast<uint32_t>(extra.size()));
            extra.insert(extra.end(), e.value.begin(), e.value.end());
        }
    }
    put32(tiff, 0);
    tiff.insert(tiff.end(), extra.begin(), extra.end());
    ByteVec out = {'E', 'x', 'i', 'f', 0, 0};
    out.insert(out.end(), tiff.begin(), tiff.end());
    return out;
}

struct JpegOptions {
    uint32_t width = 8;
    uint32_t height = 8;
    bool cmyk = false;
    bool jfif = true;
    // 1 stands for dots per inch, 2 for dots per centimetre and 0 for a bare aspect ratio.
    uint8_t density_unit = 1;
    uint16_t x_density = 72;
    uint16_t y_density = 72;
    std::optional<ByteVec> exif;  // an APP1 body
    std::optional<ByteVec> icc;
};
// Each pixel's colour comes from `colour(x, y)` as 0xRRGGBB (or 0xCCMMYYKK).
inline ByteVec jpeg(const JpegOptions& options, uint32_t (*colour)(uint32_t x, uint32_t y)) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the buffer and may move it as it grows, so pointer and size can be used
    // only after jpeg_finish_compress.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = options.width;
    cinfo.image_height = options.height;
    // Component count and colour space must be set before jpeg_set_defaults, which derives the
    // file's colour space from them.
    cinfo.input_components = options.cmyk ? 4 : 3;
    cinfo.in_color_space = options.cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    // Set after jpeg_set_defaults, which would overwrite these fields, and before
    // jpeg_start_compress, after which they are needed for the header.
    cinfo.write_JFIF_header = options.jfif ? TRUE : FALSE;
    cinfo.density_unit = options.density_unit;
    cinfo.X_density = options.x_density;
    cinfo.Y_density = options.y_density;
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    if (options.exif)
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, options.exif->data(),
                          static_cast<unsigned>(options.exif->size()));
    if (options.icc)
        jpeg_write_icc_profile(&cinfo, options.icc->data(),
                               static_cast<unsigned>(options.icc->size()));
    const uint32_t channels = options.cmyk ? 4 : 3;
    ByteVec row(options.width * channels);
    // jpeg_write_scanlines advances next_scanline, which therefore serves as both loop counter and
    // y coordinate.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (uint32_t x = 0; x < options.width; ++x) {
            const uint32_t c = colour(x, cinfo.next_scanline);
            // The highest byte comes first: three channels shift by 16, 8 and 0, so 0xFF0000
            // becomes 255, 0, 0; four channels start at 24.
            for (uint32_t k = 0; k < channels; ++k)
                row[x * channels + k] = static_cast<uint8_t>(c >> (8 * (channels - 1 - k)));
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    ByteVec out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    // Destroying the compressor leaves the memory destination's buffer to the caller.
    std::free(buffer);
    return out;
}

// One frame of a GIF: its place on the screen and palette indices into the
// global palette (red, green, blue, white).
struct GifFrame {
    int left, top, width, height;
    // Row by row, width * height entries, each from 0 to 3.
    std::vector<uint8_t> indices;
    // The palette index to show as transparent; a negative value means none.
    int transparent = -1;
};

// giflib's output callback. UserData is the vector given to EGifOpen, and returning n reports that
// all bytes were taken.
inline int gif_write(GifFileType* gif, const GifByteType* data, int n) {
    auto* out = static_cast<ByteVec*>(gif->UserData);
    out->insert(out->end(), data, data + n);
    return n;
}

inline ByteVec gif(int width, int height, const std::vector<GifFrame>& frames,
                   std::optional<ByteVec> icc = std::nullopt) {
    ByteVec out;
    int error = 0;
    GifFileType* file = EGifOpen(&out, &gif_write, &error);
    GifColorType colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    // giflib wants a power of two as the colour count; four colours need the 2 bits passed to
    // EGifPutScreenDesc.
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Must precede the screen descriptor, which writes the version; extension blocks belong to
    // GIF89a.
    EGifSetGifVersion(file, true);
    EGifPutScreenDesc(file, width, height, 2, 0, map);
    if (icc) {
        EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE);
        EGifPutExtensionBlock(file, 11, "ICCRGBG1012");
        // A sub-block holds at most 255 bytes, so a profile of 300 is written as 255 and 45.
        for (size_t at = 0; at < icc->size(); at += 255)
            EGifPutExtensionBlock(file, static_cast<int>(std::min<size_t>(255, icc->size() - at)),
                                  icc->data() + at);
        EGifPutExtensionTrailer(file);
    }
    for (const GifFrame& frame : frames) {
        // Bit 0 says whether the last byte is a transparent index; the 10 is the delay in
        // hundredths of a second, low byte first. The block applies to the image that follows it,
        // so it is written before each frame.
        uint8_t control[4] = {static_cast<uint8_t>(frame.transparent >= 0 ? 1 : 0), 10, 0,
                              static_cast<uint8_t>(frame.transparent >= 0 ? frame.transparent : 0)};
        EGifPutExtension(file, GRAPHICS_EXT_FUNC_CODE, 4, control);
        EGifPutImageDesc(file, frame.left, frame.top, frame.width, frame.height, false, nullptr);
        std::vector<GifPixelType> line(frame.width);
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) line[x] = frame.indices[y * frame.width + x];
            EGifPutLine(file, line.data(), frame.width);
        }
    }
    // Closing writes the GIF trailer, so `out` is complete only from here. The map is freed apart
    // because giflib works on its own copy.
    EGifCloseFile(file, &error);
    GifFreeMapObject(map);
    return out;
}

// Lossless, so that tests can compare exact values. libwebp may still change the colour of fully
// transparent pixels, so give pixels that are checked a nonzero alpha.
inline ByteVec webp(uint32_t width, uint32_t height, const ByteVec& rgba, bool alpha) {
    uint8_t* encoded = nullptr;
    size_t size = 0;
    if (alpha) {
        size = WebPEncodeLosslessRGBA(rgba.data(), width, height, width * 4, &encoded);
    } else {
        ByteVec rgb;
        for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), &rgba[i], &rgba[i] + 3);
        size = WebPEncodeLosslessRGB(rgb.data(), width, height, width * 3, &encoded);
    }
    ByteVec out(encoded, encoded + size);
    WebPFree(encoded);
    return out;
}

// Makes two frames of one solid colour each, given as 0xRRGGBBAA.
inline ByteVec animated_webp(uint32_t width, uint32_t height, uint32_t first_rgba,
                             uint32_t second_rgba) {
    WebPAnimEncoderOptions options;
    WebPAnimEncoderOptionsInit(&options);
    WebPAnimEncoder* encoder = WebPAnimEncoderNew(width, height, &options);
    WebPConfig config;
    WebPConfigInit(&config);
    config.lossless = 1;
    int timestamp = 0;
    for (uint32_t colour : {first_rgba, second_rgba}) {
        WebPPicture picture;
        WebPPictureInit(&picture);
        // Set before WebPPictureAlloc, which then allocates the ARGB plane that is filled below.
        picture.use_argb = 1;
        picture.width = static_cast<int>(width);
        picture.height = static_cast<int>(height);
        WebPPictureAlloc(&picture);
        // Moves alpha from the lowest byte to the highest: 0x0000FFFF, opaque blue, becomes
        // 0xFF0000FF.
        const uint32_t argb = (colour & 0xFF) << 24 | colour >> 8;
        for (uint32_t i = 0; i < width * height; ++i) picture.argb[i] = argb;
        WebPAnimEncoderAdd(encoder, &picture, timestamp, &config);
        WebPPictureFree(&picture);
        timestamp += 100;
    }
    // A null picture ends the animation; its timestamp of 200 ms gives the second frame, which
    // began at 100, its duration.
    WebPAnimEncoderAdd(encoder, nullptr, timestamp, nullptr);
    WebPData data;
    WebPDataInit(&data);
    WebPAnimEncoderAssemble(encoder, &data);
    ByteVec out(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    WebPAnimEncoderDelete(encoder);
    return out;
}

}  // namespace quorel::image_fixtures
