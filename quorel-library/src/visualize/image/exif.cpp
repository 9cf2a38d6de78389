// Exif metadata through libexif: the orientation and resolution fields of
// the primary image's directory.
#include <libexif/exif-data.h>

#include <algorithm>

#include "codecs.hpp"

namespace quorel::image_codec {

namespace {

struct ExifHandle {
    ExifData* data = nullptr;
    ~ExifHandle() {
        if (data) exif_data_unref(data);
    }
};

std::optional<double> rational_of(ExifContent* ifd, ExifTag tag, ExifByteOrder order) {
    ExifEntry* entry = exif_content_get_entry(ifd, tag);
    if (!entry || entry->format != EXIF_FORMAT_RATIONAL || entry->components < 1 || !entry->data ||
        entry->size < 8)
        return std::nullopt;
    ExifRational r = exif_get_rational(entry->data, order);
    return static_cast<double>(r.numerator) / static_cast<double>(r.denominator);
}

}  // namespace

std::optional<ExifFields> read_exif(std::span<const uint8_t> block) {
    if (block.empty()) return std::nullopt;
    ExifHandle handle;
    handle.data = exif_data_new();
    if (!handle.data) return std::nullopt;
    // Only unknown tags are dropped: libexif's other default option fills in
    // fields the file never stated, such as a resolution of 72/1.
    exif_data_unset_option(handle.data, static_cast<ExifDataOption>(~0u));
    exif_data_set_option(handle.data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_load_data(handle.data, block.data(), static_cast<unsigned int>(block.size()));
    ExifContent* ifd = handle.data->ifd[EXIF_IFD_0];
    if (!ifd || ifd->count == 0) return std::nullopt;
    const ExifByteOrder order = exif_data_get_byte_order(handle.data);

    ExifFields fields;
    if (ExifEntry* entry = exif_content_get_entry(ifd, EXIF_TAG_ORIENTATION);
        entry && entry->components >= 1 && entry->data) {
        switch (entry->format) {
            case EXIF_FORMAT_BYTE:
                if (entry->size >= 1) fields.orientation = entry->data[0];
                break;
            case EXIF_FORMAT_SHORT:
                if (entry->size >= 2) fields.orientation = exif_get_short(entry->data, order);
                break;
            case EXIF_FORMAT_LONG:
                if (entry->size >= 4) fields.orientation = exif_get_long(entry->data, order);
                break;
            default:
                break;
        }
    }
    auto x = rational_of(ifd, EXIF_TAG_X_RESOLUTION, order);
    auto y = rational_of(ifd, EXIF_TAG_Y_RESOLUTION, order);
    if (x && y) {
        // NaN loses against any number, as the larger of the two.
        fields.resolution = *x != *x ? *y : (*y != *y ? *x : std::max(*x, *y));
    } else if (x || y) {
        fields.resolution = x ? x : y;
    }
    return fields;
}

}  // namespace quorel::image_codec
