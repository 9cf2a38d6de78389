// Turns JPEG files, raster sources and pages of existing PDF files into image and form XObjects of
// the document. The factories check or parse their input and hand out handles to shared data; the
// document then asks image_for or pdf_page_form for an object number. An image gets its number at
// once but its object only in write_images, which therefore has to run after the last image_for.
// An embedded page is copied by Importer and written straight away. Both look a repeated request
// up and answer with the number given before. The define has to precede the qpdf headers, which
// read it.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <cmath>

#include "state.hpp"

namespace pdfw {

// A parsed source file. qpdf reads from the caller's buffer without copying it, so bytes has to
// outlive qpdf, and the page handles belong to qpdf. Members are destroyed in reverse order, pages
// first and bytes last, so the order of the fields matters.
struct PdfSourceData {
    SharedBytes bytes;
    std::unique_ptr<QPDF> qpdf;
    std::vector<QPDFObjectHandle> pages;
    PdfVersion version = PdfVersion::Pdf14;
};

namespace {

// Reads size and components from a JPEG's frame header.
bool jpeg_header(std::span<const std::uint8_t> b, ImageData& d) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return false;
    std::size_t i = 2;
    // Walks the marker segments up to the frame header. Four bytes are needed at each step: the
    // marker and the length behind it.
    while (i + 4 <= b.size()) {
        if (b[i] != 0xFF) return false;
        std::uint8_t m = b[i + 1];
        // A marker may be preceded by any number of FF fill bytes. Going on by one byte lets the
        // last of them pair with the marker's code.
        if (m == 0xFF) {
            ++i;
            continue;
        }
        // Big-endian, and it counts its own two bytes but not the marker's. A length of 00 10 is
        // 16, so the next marker is 18 bytes on.
        std::size_t len = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (m == 0xEE) d.cmyk_jpeg = true;  // Adobe marker: inverted CMYK
        // C0 to CF are frame headers, except for C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditioning).
        bool sof = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (sof) {
            // The fields read below end ten bytes after the marker's start: marker 2, length 2,
            // sample precision 1, height 2, width 2, component count 1.
            if (i + 10 > b.size()) return false;
            d.height = (std::uint32_t(b[i + 5]) << 8) | b[i + 6];
            d.width = (std::uint32_t(b[i + 7]) << 8) | b[i + 8];
            d.components = b[i + 9];
            // JPEG allows a height of 0 here, to be given later in the file. Such a file is
            // refused, since the image dictionary needs the height.
            return d.width > 0 && d.height > 0 &&
                   (d.components == 1 || d.components == 3 || d.components == 4);
        }
        i += 2 + len;
    }
    return false;
}

}  // namespace

// Reads no further than the frame header; the compressed data is kept as it came and later goes
// into the PDF without being decoded.
std::expected<Image, std::string> Image::jpeg(SharedBytes file, std::optional<SharedBytes> icc,
                                              bool interpolate) {
    auto d = std::make_shared<ImageData>();
    d->kind = ImageData::Kind::Jpeg;
    d->jpeg = file;
    d->icc = std::move(icc);
    d->interpolate = interpolate;
    if (!jpeg_header(file.data, *d))
        return std::unexpected(std::string("the JPEG file is invalid"));
    detail::Hash128 h;
    h.feed(std::string_view(reinterpret_cast<const char*>(file.data.data()), file.data.size()));
    // The flag changes the image's dictionary, so it is part of the identity: one file used with
    // and without interpolation has to become two objects.
    h.feed(interpolate ? "i" : "n");
    d->identity = {h.a, h.b};
    Image img;
    img.data_ = std::move(d);
    return img;
}

// Asks the source for its size and identity only. The pixels are not fetched before write_images,
// so a source has to be able to deliver them until then. The source must not be null.
Image Image::raster(std::shared_ptr<const RasterSource> source, bool interpolate) {
    auto d = std::make_shared<ImageData>();
    d->kind = ImageData::Kind::Raster;
    d->width = source->width();
    d->height = source->height();
    d->interpolate = interpolate;
    auto id = source->identity();
    // The interpolated image needs an identity of its own. Without interpolation the XOR is with 0
    // and leaves the source's second word as it is.
    d->identity = {id[0], id[1] ^ (interpolate ? 0x9E3779B97F4A7C15ull : 0)};
    d->source = std::move(source);
    Image img;
    img.data_ = std::move(d);
    return img;
}

std::uint32_t Image::width() const {
    return data_->width;
}
std::uint32_t Image::height() const {
    return data_->height;
}
bool Image::interpolate() const {
    return data_->interpolate;
}

// Gives the same number to images of equal identity. The location kept is that of the first use,
// so a later error in write_images points there, however often the image appears.
std::uint32_t DocState::image_for(const Image& img, Location loc) {
    auto it = image_index.find(img.data().identity);
    if (it != image_index.end()) return images[it->second].id;
    std::uint32_t id = alloc();
    // The index holds the place in images, not the object number: size() is the place that the
    // push_back below fills.
    image_index.emplace(img.data().identity, static_cast<std::uint32_t>(images.size()));
    images.push_back({img, loc, id});
    return id;
}

// Larger sample data is refused before the pixels are asked for.
constexpr std::size_t kMaxImageBytes = std::size_t(1) << 32;

// Writes an object for each image collected. One that cannot be written is reported through fail
// and passed over, and the loop goes on with the next.
void DocState::write_images() {
    for (auto& di : images) {
        const ImageData& d = di.image.data();
        std::string dict = "/Type /XObject /Subtype /Image /Width " + std::to_string(d.width) +
                           " /Height " + std::to_string(d.height);
        // Writes the profile as a stream of its own and gives the colour space naming it. The
        // result is empty if there is no profile, if it is invalid, or if its channel count is not
        // the image's; space_for then falls back to another space.
        auto icc_space = [&](const std::optional<SharedBytes>& icc,
                             std::uint8_t wanted) -> std::string {
            std::uint8_t n = 0;
            if (!icc || !detail::icc_profile_valid(icc->data, n) || n != wanted) return {};
            std::uint32_t id = alloc();
            set_stream(
                id, "/N " + std::to_string(n),
                std::string_view(reinterpret_cast<const char*>(icc->data.data()), icc->data.size()),
                true);
            return "[/ICCBased " + std::to_string(id) + " 0 R]";
        };
        // Picks the colour space in order of preference: the image's own profile, then for gray
        // and RGB the shared calibrated space or the device space, as the profile of the document
        // asks. CMYK has the document's profile if there is one, and otherwise the device space,
        // which PDF/A does not accept without a profile.
        auto space_for = [&](std::uint8_t n, const std::optional<SharedBytes>& icc) -> std::string {
            std::string s = icc_space(icc, n);
            if (!s.empty()) return s;
            if (n == 1)
                return profile.device_independent ? std::to_string(gray_space()) + " 0 R"
                                                  : "/DeviceGray";
            if (n == 3)
                return profile.device_independent ? std::to_string(srgb_space()) + " 0 R"
                                                  : "/DeviceRGB";
            if (cmyk_id) return std::to_string(cmyk_id) + " 0 R";
            if (profile.pdfa) validation.limit(ValidationKind::MissingCmykProfile);
            return "/DeviceCMYK";
        };
        if (d.interpolate) dict += " /Interpolate true";
        if (d.kind == ImageData::Kind::Jpeg) {
            dict += " /ColorSpace " + space_for(d.components, d.icc) + " /BitsPerComponent 8";
            // Turns each of the four channels round: a sample of 0 is read as 1 and a sample of
            // 255 as 0.
            if (d.components == 4 && d.cmyk_jpeg) dict += " /Decode [1 0 1 0 1 0 1 0]";
            set_encoded_stream(di.id, dict,
                               std::string_view(reinterpret_cast<const char*>(d.jpeg.data.data()),
                                                d.jpeg.data.size()),
                               "/DCTDecode");
            continue;
        }
        const RasterSource& src = *d.source;
        std::uint8_t bits = src.bits_per_component();
        std::uint8_t n = src.color_space() == ImageColorSpace::Gray  ? 1
                         : src.color_space() == ImageColorSpace::Rgb ? 3
                                                                     : 4;
        // Has to come before the sizes below, which divide the depth by 8 to get bytes per sample.
        if (bits != 8 && bits != 16) {
            fail(errors::ImageFailed{"unsupported bit depth " + std::to_string(bits), di.location});
            continue;
        }
        // Samples of 16 bits came with PDF 1.5.
        if (bits == 16 && profile.version == PdfVersion::Pdf14) {
            fail(errors::SixteenBitImage{di.image});
            continue;
        }
        // plane is the size of one channel in bytes, expect that of all colour channels. An RGB
        // image of 1000 by 500 at 16 bits has a plane of 1000 * 500 * 2 = 1000000 bytes and
        // expects 3000000. Each product is checked, so that a wrapped one cannot pass for a small
        // image.
        std::size_t plane = 0, expect = 0;
        if (__builtin_mul_overflow(std::size_t(d.width), std::size_t(d.height), &plane) ||
            __builtin_mul_overflow(plane, std::size_t(bits / 8), &plane) ||
            __builtin_mul_overflow(plane, std::size_t(n), &expect) || d.width == 0 ||
            d.height == 0 || expect > kMaxImageBytes) {
            fail(errors::ImageFailed{"the image is empty or too large", di.location});
            continue;
        }
        // The declared size governs how a reader cuts the samples into rows, so the data has to
        // match it exactly, neither shorter nor longer.
        std::vector<std::uint8_t> color = src.color_channel();
        if (color.size() != expect) {
            fail(errors::ImageFailed{"pixel data has the wrong size", di.location});
            continue;
        }
        auto alpha = src.alpha_channel();
        dict += " /ColorSpace " + space_for(n, src.icc_profile()) + " /BitsPerComponent " +
                std::to_string(bits);
        if (alpha) {
            // The mask is written with the colour's bit depth, so its one channel has to fill
            // exactly one plane.
            if (alpha->size() != plane) {
                fail(errors::ImageFailed{"alpha data has the wrong size", di.location});
                continue;
            }
            // PDF/A-1 forbids soft masks. This is recorded as a validation error and the mask is
            // written all the same.
            if (profile.pdfa1)
                validation.add({ValidationKind::Transparency, di.location, {}, {}, 0, {}});
            std::uint32_t mask = alloc();
            set_stream(
                mask,
                "/Type /XObject /Subtype /Image /Width " + std::to_string(d.width) + " /Height " +
                    std::to_string(d.height) + " /ColorSpace /DeviceGray /BitsPerComponent " +
                    std::to_string(bits) + (d.interpolate ? " /Interpolate true" : ""),
                std::string_view(reinterpret_cast<const char*>(alpha->data()), alpha->size()),
                true);
            dict += " /SMask " + std::to_string(mask) + " 0 R";
        }
        set_stream(di.id, dict,
                   std::string_view(reinterpret_cast<const char*>(color.data()), color.size()),
                   true);
    }
}

// Embedded PDF pages ---------------------------------------------------------

std::expected<PdfSource, std::string> PdfSource::from_bytes(SharedBytes file) {
    auto d = std::make_shared<PdfSourceData>();
    d->bytes = file;
    try {
        d->qpdf = std::make_unique<QPDF>();
        // Without this qpdf prints its warnings about damaged files to standard error.
        d->qpdf->setSuppressWarnings(true);
        d->qpdf->processMemoryFile("embedded.pdf", reinterpret_cast<const char*>(file.data.data()),
                                   file.data.size());
        for (auto& p : QPDFPageDocumentHelper(*d->qpdf).getAllPages())
            d->pages.push_back(p.getObjectHandle());
        std::string v = d->qpdf->getPDFVersion();
        // These defaults stand where the version string does not parse, as sscanf leaves unmatched
        // values alone. Minor versions below 5 count as 1.4: "1.3" gives Pdf14, "1.6" gives Pdf16
        // and "2.0" gives Pdf20.
        int major = 1, minor = 4;
        std::sscanf(v.c_str(), "%d.%d", &major, &minor);
        if (major >= 2)
            d->version = PdfVersion::Pdf20;
        else if (minor >= 7)
            d->version = PdfVersion::Pdf17;
        else if (minor == 6)
            d->version = PdfVersion::Pdf16;
        else if (minor == 5)
            d->version = PdfVersion::Pdf15;
        else
            d->version = PdfVersion::Pdf14;
    } catch (const std::exception& e) {
        // qpdf throws on input it cannot read; the exception ends here and becomes the error text.
        return std::unexpected(std::string(e.what()));
    }
    PdfSource s;
    s.data_ = std::move(d);
    return s;
}

std::uint32_t PdfSource::page_count() const {
    return static_cast<std::uint32_t>(data_->pages.size());
}

namespace {

// Copies objects of a source file into the document, renumbering references.
struct Importer {
    DocState& doc;
    // The number in this document for each source object met so far. It lives as long as the
    // Importer, that is for one page.
    std::map<QPDFObjGen, std::uint32_t> ids;
    // Objects that have a number but are not yet written.
    std::vector<QPDFObjectHandle> queue;

    // Gives the number before the object is copied. Objects in PDF may refer to each other in a
    // circle; on the second meeting the number is found here and nothing is queued again, so run
    // comes to an end.
    std::uint32_t id_of(QPDFObjectHandle h) {
        auto og = h.getObjGen();
        auto it = ids.find(og);
        if (it != ids.end()) return it->second;
        std::uint32_t id = doc.alloc();
        ids.emplace(og, id);
        queue.push_back(h);
        return id;
    }

    // Appends the object in PDF syntax. top is true only for the object whose own body is being
    // written: it is indirect itself, and would otherwise come out as a mere reference to itself.
    // Nested indirect objects become references and are queued by id_of.
    void value(std::string& out, QPDFObjectHandle h, bool top) {
        if (!top && h.isIndirect()) {
            out += std::to_string(id_of(h)) + " 0 R";
            return;
        }
        if (h.isBool())
            out += h.getBoolValue() ? "true" : "false";
        else if (h.isInteger())
            out += std::to_string(h.getIntValue());
        else if (h.isReal())
            out += h.getRealValue();
        else if (h.isName())
            doc.syn.name(out, h.getName().substr(1));  // re-escaped: names may hold any byte
        else if (h.isString())
            out += "<" + detail::hex(h.getStringValue()) + ">";
        else if (h.isArray()) {
            out += "[";
            for (int i = 0; i < h.getArrayNItems(); ++i) {
                value(out, h.getArrayItem(i), false);
                out += ' ';
            }
            out += "]";
        } else if (h.isDictionary() || h.isStream()) {
            auto dict = h.isStream() ? h.getDict() : h;
            out += "<<";
            for (const auto& key : dict.getKeys()) {
                // These keys describe the encoding in the source file, while run passes on the
                // decoded data.
                if (h.isStream() && (key == "/Length" || key == "/DecodeParms" || key == "/Filter"))
                    continue;
                out += key + " ";
                value(out, dict.getKey(key), false);
                out += ' ';
            }
            out += ">>";
        } else {
            out += "null";
        }
    }

    // Writes queued objects until none is left. Writing one may queue others through value and
    // id_of, so the handle is copied out and popped first: a push may move the vector's contents.
    // The queue also keeps the recursion in value down to direct nesting.
    void run() {
        while (!queue.empty()) {
            auto h = queue.back();
            queue.pop_back();
            std::uint32_t id = ids.at(h.getObjGen());
            if (h.isStream()) {
                std::string dict;
                value(dict, h, true);
                auto data = h.getStreamData(qpdf_dl_generalized);
                std::string bytes(reinterpret_cast<const char*>(data->getBuffer()),
                                  data->getSize());
                // The outer brackets written by value are cut off, two characters at each end:
                // "<</N 3 >>" becomes "/N 3 ".
                doc.set_stream(id, dict.substr(2, dict.size() - 4), bytes, doc.profile.compress);
            } else {
                std::string body;
                value(body, h, true);
                doc.set_object(id, body);
            }
        }
    }
};

}  // namespace

// Gives the number of a form that draws the page into the unit square, or 0 after reporting a
// failure. page counts from 0.
std::uint32_t DocState::pdf_page_form(const PdfSource& src, std::uint32_t page, Location loc) {
    auto& d = const_cast<PdfSourceData&>(src.data());
    // Relies on the enumerators of PdfVersion standing in rising order. A page from a newer
    // version could use features that the document's version lacks.
    if (static_cast<int>(d.version) > static_cast<int>(profile.version)) {
        fail(errors::PdfVersionTooHigh{d.version, loc});
        return 0;
    }
    if (page >= d.pages.size()) {
        fail(errors::InvalidPdfPage{loc});
        return 0;
    }
    auto& forms = pdf_pages[&d];
    auto it = forms.find(page);
    if (it != forms.end()) return it->second;
    try {
        QPDFPageObjectHelper ph(d.pages[page]);
        QPDFObjectHandle form = ph.getFormXObjectForPage();
        Importer imp{*this, {}, {}};
        // Puts the form in the queue, from which run starts; everything that the form refers to
        // follows from there.
        std::uint32_t inner = imp.id_of(form);
        imp.run();
        double box[4] = {0, 0, 1, 1};
        auto bbox = form.getDict().getKey("/BBox");
        if (bbox.isArray() && bbox.getArrayNItems() == 4)
            for (int i = 0; i < 4; ++i) bbox.getArrayItem(i).getValueAsNumber(box[i]);
        double w = box[2] - box[0], h = box[3] - box[1];
        // Written as a negation so that NaN is caught too. An empty or reversed box would
        // otherwise lead to a division by zero or a mirrored page.
        if (!(w > 0 && h > 0)) w = h = 1;
        // A wrapper maps the page's box onto the unit square.
        std::uint32_t outer = alloc();
        std::string content = detail::format_real(1 / w) + " 0 0 " + detail::format_real(1 / h) +
                              " " + detail::format_real(-box[0] / w) + " " +
                              detail::format_real(-box[1] / h) + " cm /P Do\n";
        set_stream(outer,
                   "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /P " +
                       std::to_string(inner) + " 0 R >> >>",
                   content, profile.compress);
        // Entered only once all is written, so a page that failed is tried afresh when asked for
        // again.
        forms.emplace(page, outer);
        return outer;
    } catch (const std::exception& e) {
        fail(errors::ImageFailed{e.what(), loc});
        return 0;
    }
}

}  // namespace pdfw
