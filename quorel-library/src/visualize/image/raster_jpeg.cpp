// JPEG decoding through libjpeg. Errors leave the library by longjmp, so the
// calls run in functions whose frames hold no object with a destructor.
// CMYK and YCCK files are decoded as CMYK and turned into RGB, since pixel
// buffers have no CMYK layout.
#include <cstdio>  // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "codecs.hpp"

namespace quorel::image_codec {

namespace {

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool limit;  // the memory limit was hit
};

void on_jpeg_error(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    const int code = cinfo->err->msg_code;
    errors->limit = code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE;
    std::longjmp(errors->jump, 1);
}
void on_jpeg_message(j_common_ptr, int) {}

struct JpegHeader {
    uint32_t width;
    uint32_t height;
    int components;
    bool cmyk;
    bool inverted;
    JOCTET* icc;
    unsigned int icc_length;
};

bool read_jpeg_header(jpeg_decompress_struct* cinfo, JpegErrors* errors, const uint8_t* data,
                      unsigned long size, bool want_icc, JpegHeader* out) {
    if (setjmp(errors->jump)) return false;
    jpeg_create_decompress(cinfo);
    cinfo->mem->max_memory_to_use = static_cast<long>(kRasterMemoryLimit);
    jpeg_mem_src(cinfo, data, size);
    if (want_icc) jpeg_save_markers(cinfo, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);
    out->cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    out->inverted = out->cmyk && cinfo->saw_Adobe_marker;
    if (out->cmyk) {
        cinfo->out_color_space = JCS_CMYK;
    } else if (cinfo->jpeg_color_space == JCS_GRAYSCALE) {
        cinfo->out_color_space = JCS_GRAYSCALE;
    } else {
        cinfo->out_color_space = JCS_RGB;
    }
    jpeg_calc_output_dimensions(cinfo);
    out->width = cinfo->output_width;
    out->height = cinfo->output_height;
    out->components = cinfo->output_components;
    out->icc = nullptr;
    out->icc_length = 0;
    if (want_icc && !jpeg_read_icc_profile(cinfo, &out->icc, &out->icc_length)) {
        out->icc = nullptr;
        out->icc_length = 0;
    }
    return true;
}

bool read_jpeg_rows(jpeg_decompress_struct* cinfo, JpegErrors* errors, uint8_t* samples,
                    size_t stride) {
    if (setjmp(errors->jump)) return false;
    jpeg_start_decompress(cinfo);
    while (cinfo->output_scanline < cinfo->output_height) {
        JSAMPROW row = samples + cinfo->output_scanline * stride;
        jpeg_read_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// Owns the decompressor once it exists.
struct JpegHandle {
    jpeg_decompress_struct cinfo{};
    bool created = false;
    ~JpegHandle() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

uint8_t scale(unsigned a, unsigned b) {
    return static_cast<uint8_t>((a * b + 127) / 255);
}

}  // namespace

Result decode_jpeg(std::span<const uint8_t> data, bool want_icc) {
    JpegErrors errors{};
    JpegHandle handle;
    handle.cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = &on_jpeg_error;
    errors.manager.emit_message = &on_jpeg_message;
    std::strcpy(errors.message, "unknown error");
    // Created inside the guarded call, but its memory manager exists from
    // the first statement, so the handle releases it whatever happens.
    handle.created = true;
    JpegHeader header{};
    const bool read = read_jpeg_header(&handle.cinfo, &errors, data.data(),
                                       static_cast<unsigned long>(data.size()), want_icc, &header);
    if (!read) {
        if (!handle.cinfo.mem) handle.created = false;
        return std::unexpected(errors.limit ? too_large() : failure(errors.message));
    }
    Decoded out;
    if (header.icc) {
        out.icc.assign(header.icc, header.icc + header.icc_length);
        std::free(header.icc);
    }
    const uint32_t components = static_cast<uint32_t>(header.components);
    if (components != 1 && components != 3 && components != 4)
        return std::unexpected(failure("unsupported number of components"));
    auto bytes = image_bytes(header.width, header.height, components);
    if (!bytes) return std::unexpected(too_large());
    out.width = header.width;
    out.height = header.height;
    out.samples = std::make_unique_for_overwrite<uint8_t[]>(*bytes);
    if (!read_jpeg_rows(&handle.cinfo, &errors, out.samples.get(), size_t{header.width} * components))
        return std::unexpected(errors.limit ? too_large() : failure(errors.message));

    if (components == 1) {
        out.layout = PixelBufferLayout::Luma8;
    } else if (components == 3) {
        out.layout = PixelBufferLayout::Rgb8;
    } else {
        // CMYK to RGB in place: each RGB pixel lands at or before its source.
        // Adobe files store the inks inverted.
        uint8_t* p = out.samples.get();
        const size_t pixels = size_t{header.width} * header.height;
        for (size_t i = 0; i < pixels; ++i) {
            unsigned c = p[4 * i], m = p[4 * i + 1], y = p[4 * i + 2], k = p[4 * i + 3];
            if (!header.inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            p[3 * i] = scale(c, k);
            p[3 * i + 1] = scale(m, k);
            p[3 * i + 2] = scale(y, k);
        }
        out.layout = PixelBufferLayout::Rgb8;
    }
    // The Exif reader finds APP1 in the file itself.
    out.exif_in_data = true;
    return out;
}

}  // namespace quorel::image_codec
