// WebP decoding through libwebp: still images straight into our buffer (RGBA
// only with alpha), animations through the animation decoder's first frame,
// and the ICCP and EXIF chunks through the demuxer.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>

#include "codecs.hpp"

namespace quorel::image_codec {

namespace {

// The switch has no default, so a compiler can warn when an enumerator is not handled; other
// values reach the last return.
const char* status_text(VP8StatusCode status) {
    switch (status) {
        case VP8_STATUS_OK:
            return "ok";
        case VP8_STATUS_OUT_OF_MEMORY:
            return "out of memory";
        case VP8_STATUS_INVALID_PARAM:
            return "invalid parameter";
        case VP8_STATUS_BITSTREAM_ERROR:
            return "bitstream error";
        case VP8_STATUS_UNSUPPORTED_FEATURE:
            return "unsupported feature";
        case VP8_STATUS_SUSPENDED:
            return "suspended";
        case VP8_STATUS_USER_ABORT:
            return "user abort";
        case VP8_STATUS_NOT_ENOUGH_DATA:
            return "not enough data";
    }
    return "unknown error";
}

// Releases the demuxer on every return path; a null pointer means the container could not be
// parsed.
struct Demux {
    WebPDemuxer* demux = nullptr;
    ~Demux() {
        if (demux) WebPDemuxDelete(demux);
    }
};
// Owns the canvas that the decoded frame points into, so it has to live until the pixels are
// copied out.
struct AnimDecoder {
    WebPAnimDecoder* decoder = nullptr;
    ~AnimDecoder() {
        if (decoder) WebPAnimDecoderDelete(decoder);
    }
};

void copy_chunk(WebPDemuxer* demux, const char* fourcc, std::vector<uint8_t>& into) {
    WebPChunkIterator it;
    // Asks for the first chunk of that name. Its bytes belong to the demuxed data, hence the copy,
    // and `into` keeps its content when there is no such chunk.
    if (WebPDemuxGetChunk(demux, fourcc, 1, &it)) {
        into.assign(it.chunk.bytes, it.chunk.bytes + it.chunk.size);
        WebPDemuxReleaseChunkIterator(&it);
    }
}

}  // namespace

Result decode_webp(std::span<const uint8_t> data, bool want_icc) {
    WebPBitstreamFeatures features;
    // Reads only the headers, which is enough to choose between the still and the animated path
    // before pixels are decoded.
    VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &features);
    if (status != VP8_STATUS_OK) return std::unexpected(failure(status_text(status)));
    // This only borrows the file's bytes, and the demuxer and the animation decoder keep pointing
    // at them, so `data` must outlive both.
    const WebPData whole{data.data(), data.size()};
    Demux demux;
    // Failure here is fatal only to animations. A still image is decoded without the demuxer and
    // merely goes without its ICC profile and EXIF data.
    demux.demux = WebPDemux(&whole);

    Decoded out;
    const bool alpha = features.has_alpha != 0;
    const uint32_t bpp = alpha ? 4 : 3;
    if (features.has_animation) {
        if (!demux.demux) return std::unexpected(failure("invalid container"));
        const uint32_t width = WebPDemuxGetI(demux.demux, WEBP_FF_CANVAS_WIDTH);
        const uint32_t height = WebPDemuxGetI(demux.demux, WEBP_FF_CANVAS_HEIGHT);
        // Checked before the animation decoder allocates its canvases.
        if (!image_bytes(width, height, 4)) return std::unexpected(too_large());
        // The check above counts four bytes a pixel for the decoder's RGBA canvas; this is the
        // size of our own buffer. An opaque 100 by 50 animation needs 15,000 bytes here.
        auto bytes = image_bytes(width, height, bpp);
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options))
            return std::unexpected(failure("version mismatch"));
        // The frame comes as RGBA even for opaque images, which is why the alpha byte is dropped
        // below.
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        AnimDecoder decoder;
        decoder.decoder = WebPAnimDecoderNew(&whole, &options);
        if (!decoder.decoder) return std::unexpected(failure("invalid animation"));
        uint8_t* frame = nullptr;
        int timestamp = 0;
        // The frame is a whole composed canvas of width times height pixels, owned by the decoder.
        // Its timestamp is not used.
        if (!WebPAnimDecoderGetNext(decoder.decoder, &frame, &timestamp) || !frame)
            return std::unexpected(failure("could not decode the first frame"));
        out.samples = std::make_unique_for_overwrite<uint8_t[]>(*bytes);
        const size_t pixels = size_t{width} * height;
        if (alpha) {
            std::memcpy(out.samples.get(), frame, pixels * 4);
        } else {
            // Packs four bytes into three: pixel 2 is read from bytes 8 to 10 and written to bytes
            // 6 to 8.
            for (size_t i = 0; i < pixels; ++i)
                std::memcpy(out.samples.get() + 3 * i, frame + 4 * i, 3);
        }
        out.width = width;
        out.height = height;
    } else {
        // Tested while still signed, since a negative value would become a huge unsigned one in
        // the casts below.
        if (features.width <= 0 || features.height <= 0)
            return std::unexpected(failure("image has no size"));
        const uint32_t width = static_cast<uint32_t>(features.width);
        const uint32_t height = static_cast<uint32_t>(features.height);
        auto bytes = image_bytes(width, height, bpp);
        if (!bytes) return std::unexpected(too_large());
        out.samples = std::make_unique_for_overwrite<uint8_t[]>(*bytes);
        // A WebP canvas is at most 2^24 pixels wide, so even at four bytes a pixel the stride is
        // at most 67,108,864 and fits an int.
        const int stride = static_cast<int>(width * bpp);
        // The decoder gets the buffer's size along with the stride and returns null if the image
        // does not fit or cannot be decoded.
        const uint8_t* done =
            alpha ? WebPDecodeRGBAInto(data.data(), data.size(), out.samples.get(), *bytes, stride)
                  : WebPDecodeRGBInto(data.data(), data.size(), out.samples.get(), *bytes, stride);
        if (!done) return std::unexpected(failure("could not decode the image data"));
        out.width = width;
        out.height = height;
    }
    out.layout = alpha ? PixelBufferLayout::Rgba8 : PixelBufferLayout::Rgb8;
    if (demux.demux) {
        // The profile is copied only on request, the EXIF data whenever it is present.
        if (want_icc) copy_chunk(demux.demux, "ICCP", out.icc);
        std::vector<uint8_t> exif;
        copy_chunk(demux.demux, "EXIF", exif);
        if (!exif.empty()) {
            static constexpr uint8_t prefix[] = {'E', 'x', 'i', 'f', 0, 0};
            // Adds the same six-byte prefix as the PNG decoder, so readers of `exif` find one form
            // for both formats.
            if (exif.size() < 6 || std::memcmp(exif.data(), prefix, 6) != 0)
                out.exif.assign(prefix, prefix + 6);
            out.exif.insert(out.exif.end(), exif.begin(), exif.end());
        }
    }
    return out;
}

}  // namespace quorel::image_codec
