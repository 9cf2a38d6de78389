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

// Where decoded rows go: straight into the image, or through a strip
// buffer that `flush` empties (turning the strip into the image).
struct RowSink {
    uint8_t* base;  // row y at base + (y - first row of the strip) * stride
    size_t stride;
    uint32_t strip_rows;  // 0: the whole image is one strip
    void (*flush)(void* context, uint32_t first, uint32_t count);
    void* context;
};

bool read_jpeg_rows(jpeg_decompress_struct* cinfo, JpegErrors* errors, RowSink* sink) {
    if (setjmp(errors->jump)) return false;
    jpeg_start_decompress(cinfo);
    const uint32_t strip = sink->strip_rows ? sink->strip_rows : cinfo->output_height;
    while (cinfo->output_scanline < cinfo->output_height) {
        const uint32_t first = cinfo->output_scanline;
        while (cinfo->output_scanline < cinfo->output_height &&
               cinfo->output_scanline - first < strip) {
            JSAMPROW row = sink->base + (cinfo->output_scanline - first) * sink->stride;
            jpeg_read_scanlines(cinfo, &row, 1);
        }
        if (sink->flush) sink->flush(sink->context, first, cinfo->output_scanline - first);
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

Result decode_jpeg(std::span<const uint8_t> data, bool want_icc, uint32_t orientation) {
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
    // CMYK to RGB in place: each RGB pixel lands at or before its source.
    // Adobe files store the inks inverted.
    auto to_rgb = [inverted = header.inverted](uint8_t* p, size_t pixels) {
        for (size_t i = 0; i < pixels; ++i) {
            unsigned c = p[4 * i], m = p[4 * i + 1], y = p[4 * i + 2], k = p[4 * i + 3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            p[3 * i] = scale(c, k);
            p[3 * i + 1] = scale(m, k);
            p[3 * i + 2] = scale(y, k);
        }
    };
    const uint32_t out_components = components == 4 ? 3 : components;
    out.layout = components == 1 ? PixelBufferLayout::Luma8 : PixelBufferLayout::Rgb8;
    const size_t stride = size_t{header.width} * components;
    out.samples = std::make_unique_for_overwrite<uint8_t[]>(*bytes);
    const bool turn = orientation >= 5 && orientation <= 8;
    if (!turn) {
        RowSink sink{out.samples.get(), stride, 0, nullptr, nullptr};
        if (!read_jpeg_rows(&handle.cinfo, &errors, &sink))
            return std::unexpected(errors.limit ? too_large() : failure(errors.message));
        if (components == 4) to_rgb(out.samples.get(), size_t{header.width} * header.height);
        out.width = header.width;
        out.height = header.height;
    } else {
        // Strips of rows, each turned into the image as soon as it is decoded.
        constexpr uint32_t kStripRows = 64;
        auto strip = std::make_unique_for_overwrite<uint8_t[]>(stride * kStripRows);
        struct Turning {
            uint8_t* strip;
            size_t stride;
            uint8_t* target;
            uint32_t width, height, orientation, components, out_components;
            decltype(to_rgb)* convert;
        } turning{strip.get(), stride,     out.samples.get(), header.width, header.height,
                  orientation, components, out_components,    &to_rgb};
        auto flush = [](void* context, uint32_t first, uint32_t count) {
            auto* t = static_cast<Turning*>(context);
            size_t row_stride = t->stride;
            if (t->components == 4) {
                // Each row compacts in place; the rows keep their stride.
                for (uint32_t r = 0; r < count; ++r)
                    (*t->convert)(t->strip + r * t->stride, t->width);
            }
            turn_rows(t->orientation, t->strip, row_stride, first, count, t->target, t->width,
                      t->height, t->out_components);
        };
        RowSink sink{strip.get(), stride, kStripRows, flush, &turning};
        if (!read_jpeg_rows(&handle.cinfo, &errors, &sink))
            return std::unexpected(errors.limit ? too_large() : failure(errors.message));
        out.width = header.height;
        out.height = header.width;
        out.turned = true;
    }
    return out;
}

}  // namespace quorel::image_codec
