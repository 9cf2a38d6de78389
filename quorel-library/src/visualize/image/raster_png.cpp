// PNG decoding through libpng. libpng reports errors by longjmp, so the
// calls that may fail run in small functions whose frames hold no object with
// a destructor; everything that owns memory lives in the caller's frame.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "codecs.hpp"

namespace quorel::image_codec {

namespace {

// One object serves as both the error pointer and the read pointer of libpng, so the callbacks
// share it. `pos` stays at or below `size`, and `message` is a plain array, so a longjmp leaves
// nothing behind to free.
struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t pos;
    char message[200];
};

void on_png_error(png_structp png, png_const_charp text) {
    auto* source = static_cast<PngSource*>(png_get_error_ptr(png));
    // The text is copied because libpng may have built it in a frame that the jump abandons;
    // anything past 199 characters is cut.
    std::snprintf(source->message, sizeof source->message, "%s", text ? text : "unknown error");
    // Control resumes at the setjmp of read_png_header or read_png_rows, which then returns false,
    // and decode_png reports `message`.
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

void on_png_read(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Comparing with what remains avoids a sum that could overflow: at size 100 and pos 96, a
    // length of 8 exceeds 4 and fails. png_error does not return, so the copy below is not
    // reached.
    if (length > source->size - source->pos) png_error(png, "unexpected end of file");
    std::memcpy(out, source->data + source->pos, length);
    source->pos += length;
}

// Plain values that outlive the jump-guarded function. `icc` points into memory owned by the info
// struct, so it must be copied before PngHandles goes away.
struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int channels;
    int bit_depth;
    size_t row_bytes;
    png_bytep icc;
    png_uint_32 icc_length;
};

// Reads up to the image data and sets the transformations to 8-bit grey or
// RGB(A), 16 bits kept.
bool read_png_header(png_structp png, png_infop info, bool want_icc, PngHeader* out) {
    // setjmp yields 0 at first and nonzero after an error. Each guarded function sets its own
    // target, since a jump into a frame that has returned is undefined.
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    int color = png_get_color_type(png, info);
    int depth = png_get_bit_depth(png, info);
    if (color == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Transparency becomes a real alpha channel, so grey ends with two channels and RGB or palette
    // with four.
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (color == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (depth == 16) {
        // PNG stores 16-bit samples big-endian, so a little-endian machine, found by looking at
        // the first byte of a 1, needs them swapped.
        const uint16_t probe = 1;
        uint8_t first;
        std::memcpy(&first, &probe, 1);
        if (first == 1) png_set_swap(png);  // little-endian machine
    }
    png_set_interlace_handling(png);
    // From here the getters describe the transformed rows, not the file: a 4-bit palette image
    // with tRNS now reports 4 channels of 8 bits.
    png_read_update_info(png, info);
    out->width = png_get_image_width(png, info);
    out->height = png_get_image_height(png, info);
    out->channels = png_get_channels(png, info);
    out->bit_depth = png_get_bit_depth(png, info);
    out->row_bytes = png_get_rowbytes(png, info);
    out->icc = nullptr;
    out->icc_length = 0;
    if (want_icc) {
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 length = 0;
        if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile) {
            out->icc = profile;
            out->icc_length = length;
        }
    }
    return true;
}

// On failure the rows may be partly written; the caller then drops the whole buffer.
bool read_png_rows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

std::optional<PixelBufferLayout> layout_of(int channels, int depth) {
    static constexpr PixelBufferLayout eight[] = {
        PixelBufferLayout::Luma8, PixelBufferLayout::LumaA8, PixelBufferLayout::Rgb8,
        PixelBufferLayout::Rgba8};
    static constexpr PixelBufferLayout sixteen[] = {
        PixelBufferLayout::Luma16, PixelBufferLayout::LumaA16, PixelBufferLayout::Rgb16,
        PixelBufferLayout::Rgba16};
    if (channels < 1 || channels > 4) return std::nullopt;
    // The channel count picks the entry: 3 channels at depth 8 give eight[2], Rgb8.
    if (depth == 8) return eight[channels - 1];
    if (depth == 16) return sixteen[channels - 1];
    return std::nullopt;
}

// Owns the libpng structures.
struct PngHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngHandles() {
        // The info struct may be missing if its creation failed, so it is passed only when it
        // exists.
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

}  // namespace

Result decode_png(std::span<const uint8_t> data, bool want_icc) {
    PngSource source{data.data(), data.size(), 0, "unknown error"};
    PngHandles handles;
    handles.png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, &on_png_error, &on_png_warning);
    if (!handles.png) return std::unexpected(failure("out of memory"));
    handles.info = png_create_info_struct(handles.png);
    if (!handles.info) return std::unexpected(failure("out of memory"));
    png_set_read_fn(handles.png, &source, &on_png_read);
    // No cap on the dimensions: the decoded size decides.
    png_set_user_limits(handles.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
    // A broken ancillary chunk (a bad iCCP) only loses that chunk.
    png_set_benign_errors(handles.png, 1);

    PngHeader header{};
    if (!read_png_header(handles.png, handles.info, want_icc, &header))
        return std::unexpected(failure(source.message));
    auto layout = layout_of(header.channels, header.bit_depth);
    if (!layout) return std::unexpected(failure("unsupported pixel layout"));
    const uint32_t bpp = pixel_buffer_bytes_per_pixel(*layout);
    auto bytes = image_bytes(header.width, header.height, bpp);
    if (!bytes) return std::unexpected(too_large());
    // libpng writes `row_bytes` per row while the buffer was sized from width and bpp, so the two
    // must agree: 10 pixels of Rgba8 need exactly 40 bytes.
    if (header.row_bytes != size_t{header.width} * bpp)
        return std::unexpected(failure("unexpected row size"));

    Decoded out;
    out.width = header.width;
    out.height = header.height;
    out.layout = *layout;
    if (header.icc && header.icc_length > 0)
        out.icc.assign(header.icc, header.icc + header.icc_length);
    out.samples = std::make_unique_for_overwrite<uint8_t[]>(*bytes);
    std::vector<png_bytep> rows(header.height);
    for (png_uint_32 y = 0; y < header.height; ++y)
        rows[y] = out.samples.get() + y * header.row_bytes;
    if (!read_png_rows(handles.png, rows.data())) return std::unexpected(failure(source.message));

    // EXIF is taken from the raw file rather than from libpng. It is stored with the six-byte
    // prefix whether the chunk had it or not: a bare 8-byte payload becomes 14 bytes.
    if (auto exif = find_png_chunk(data, "eXIf"); exif && !exif->empty()) {
        static constexpr uint8_t prefix[] = {'E', 'x', 'i', 'f', 0, 0};
        if (exif->size() < 6 || std::memcmp(exif->data(), prefix, 6) != 0)
            out.exif.assign(prefix, prefix + 6);
        out.exif.insert(out.exif.end(), exif->begin(), exif->end());
    }
    return out;
}

}  // namespace quorel::image_codec
