// GIF decoding through giflib's record interface: the first frame only,
// drawn at its offset on a transparent canvas of the logical screen, with the
// transparency of the graphic control extension before it. The colour
// profile comes from the "ICCRGBG1" "012" application extension.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "codecs.hpp"

namespace quorel::image_codec {

namespace {

// The reading position in the caller's bytes; pos stays at or below size, because a read advances
// it by no more than what is left.
struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
};

// Hands giflib the next bytes and returns how many there were: with 10 left and 16 wanted it
// returns 10, and giflib reports the shortfall as an error. A negative length must be caught
// before the cast, which would make it huge.
int on_gif_read(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    if (length <= 0) return 0;
    size_t take = std::min(static_cast<size_t>(length), source->size - source->pos);
    // Empty data has no address to copy from.
    if (take == 0) return 0;
    std::memcpy(out, source->data + source->pos, take);
    source->pos += take;
    return static_cast<int>(take);
}

// Closes the decoder on whichever return decode_gif takes. It is declared after the source there,
// so the source outlives it.
struct GifHandle {
    GifFileType* gif = nullptr;
    ~GifHandle() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// GifErrorString gives null for a code it does not know.
SharedString gif_failure(int code) {
    const char* text = GifErrorString(code);
    return failure(text ? text : "unknown error");
}

}  // namespace

Result decode_gif(std::span<const uint8_t> data, bool want_icc) {
    GifSource source{data.data(), data.size(), 0};
    int error = 0;
    GifHandle handle;
    handle.gif = DGifOpen(&source, &on_gif_read, &error);
    if (!handle.gif) return std::unexpected(gif_failure(error));
    GifFileType* gif = handle.gif;
    if (gif->SWidth <= 0 || gif->SHeight <= 0) return std::unexpected(failure("image has no size"));
    const uint32_t width = static_cast<uint32_t>(gif->SWidth);
    const uint32_t height = static_cast<uint32_t>(gif->SHeight);
    // The canvas is sized by the logical screen, not the frame, at four bytes for Rgba8.
    auto bytes = image_bytes(width, height, 4);
    if (!bytes) return std::unexpected(too_large());

    Decoded out;
    // No palette index equals -1, so nothing is transparent until an extension says so.
    int transparent = -1;
    bool drawn = false;
    while (!drawn) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return std::unexpected(gif_failure(gif->Error));
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return std::unexpected(gif_failure(gif->Error));
            bool profile = false;
            // block[0] is the length of the data after it. Bit 0 of the flags says whether
            // block[4] names a transparent index; a later extension replaces an earlier one's
            // choice.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                transparent = (block[1] & 1) ? block[4] : -1;
            if (code == APPLICATION_EXT_FUNC_CODE && block && block[0] == 11 &&
                std::memcmp(block + 1, "ICCRGBG1012", 11) == 0)
                profile = want_icc;
            // The sub-blocks are read to the end even when unwanted, since the next record starts
            // behind them. The identifying first block is not part of the profile; of the others
            // the data after the length byte is appended.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return std::unexpected(gif_failure(gif->Error));
                if (block && profile)
                    out.icc.insert(out.icc.end(), block + 1, block + 1 + block[0]);
            }
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) return std::unexpected(gif_failure(gif->Error));
            const GifImageDesc& desc = gif->Image;
            const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
            if (!colors) return std::unexpected(failure("image has no colour table"));
            if (desc.Width <= 0 || desc.Height <= 0)
                return std::unexpected(failure("frame has no size"));
            // The zeroed canvas matters: pixels outside the frame, or skipped while drawing, keep
            // alpha 0.
            out.samples = std::make_unique_for_overwrite<uint8_t[]>(*bytes);
            std::memset(out.samples.get(), 0, *bytes);
            std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
            auto draw = [&](int row) {
                // Frame offsets may place rows outside the canvas; 64 bits keep the sum from
                // overflowing.
                const int64_t y = int64_t{desc.Top} + row;
                if (y < 0 || y >= gif->SHeight) return;
                uint8_t* dst = out.samples.get() + static_cast<size_t>(y) * width * 4;
                for (int i = 0; i < desc.Width; ++i) {
                    const int64_t x = int64_t{desc.Left} + i;
                    const int index = line[static_cast<size_t>(i)];
                    // Clips columns too: a frame 5 wide at Left 8 on a canvas 10 wide draws only i
                    // = 0 and 1. An index beyond the colour table leaves the pixel transparent.
                    if (x < 0 || x >= gif->SWidth || index == transparent ||
                        index >= colors->ColorCount)
                        continue;
                    const GifColorType& c = colors->Colors[index];
                    uint8_t* p = dst + static_cast<size_t>(x) * 4;
                    p[0] = c.Red;
                    p[1] = c.Green;
                    p[2] = c.Blue;
                    p[3] = 255;
                }
            };
            // Rows that fall outside the canvas are still decoded, because the compressed stream
            // can only be read in sequence.
            auto read_row = [&](int row) -> bool {
                if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
                draw(row);
                return true;
            };
            if (desc.Interlace) {
                // Interlaced rows arrive in four passes; for a height of 10 these are 0 and 8,
                // then 4, then 2 and 6, then the odd rows.
                static constexpr int start[] = {0, 4, 2, 1};
                static constexpr int step[] = {8, 8, 4, 2};
                for (int pass = 0; pass < 4; ++pass)
                    for (int row = start[pass]; row < desc.Height; row += step[pass])
                        if (!read_row(row)) return std::unexpected(gif_failure(gif->Error));
            } else {
                for (int row = 0; row < desc.Height; ++row)
                    if (!read_row(row)) return std::unexpected(gif_failure(gif->Error));
            }
            // Ends the loop, so later frames are not read.
            drawn = true;
        } else if (type == TERMINATE_RECORD_TYPE) {
            return std::unexpected(failure("file contains no image"));
        }
    }
    out.width = width;
    out.height = height;
    out.layout = PixelBufferLayout::Rgba8;
    return out;
}

}  // namespace quorel::image_codec
