// Takes the bytes of a PDF to a document record with page sizes and turns, from there to a single
// page, and from there to SVG text. `load_pdf_document`, `load_pdf_page_image` and
// `pdf_page_to_svg` are these steps, each with its own cache keyed by the content hash, plus the
// page index for the last two. The page step also counts drawings, and the SVG step refuses a page
// with too many before it takes the lock around poppler. The macro must stand ahead of the qpdf
// headers, which read it.
#define POINTERHOLDER_TRANSITION 4
// PDF pages as images: qpdf reads the structure, poppler draws a page as SVG
// for the SVG exporter.
#include "quorel/visualize/image/pdf.hpp"

#include <fmt/format.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "pdf_library.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/visualize/image/cairo_calls.hpp"

namespace quorel {

namespace {

// Counts real parses, not loads answered from the cache. Relaxed order is enough because no other
// data depends on the counter.
std::atomic<uint64_t> reads{0};

// 210 by 297 mm in points: 210 / 25.4 * 72 is 595.2756.
constexpr float kA4Width = 595.2756f;
constexpr float kA4Height = 841.8898f;

struct Box {
    double left, bottom, right, top;
};

// A PDF may name any two opposite corners, so they are sorted: [100 200 0 0] gives left 0, bottom
// 0, right 100, top 200. Something that is not a rectangle becomes an empty box, which leads to
// the A4 size later.
Box box_of(QPDFObjectHandle handle) {
    if (!handle.isRectangle()) return {0, 0, 0, 0};
    QPDFObjectHandle::Rectangle r = handle.getArrayAsRectangle();
    return {std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
            std::max(r.lly, r.ury)};
}

// The crop box within the media box, at least a point each way, A4 when
// next to nothing is left, then turned.
PdfPageSize displayed_size(const Box& media, const Box& crop, int rotation) {
    // The width of the overlap, or 0 when the boxes do not meet: a media box from 0 to 600 and a
    // crop box from 50 to 650 share 550.
    double width =
        std::max(0.0, std::min(media.right, crop.right) - std::max(media.left, crop.left));
    double height =
        std::max(0.0, std::min(media.top, crop.top) - std::max(media.bottom, crop.bottom));
    float w = static_cast<float>(width), h = static_cast<float>(height);
    PdfPageSize size;
    // One vanishing side is enough for A4: 0 by 500 becomes A4, whereas 0.5 by 500 is merely
    // raised to 1 by 500.
    if (!(std::fabs(w) > 1.0f / 4096) || !(std::fabs(h) > 1.0f / 4096)) {
        size = {kA4Width, kA4Height};
    } else {
        size = {std::max(w, 1.0f), std::max(h, 1.0f)};
    }
    // Done last, so the A4 fallback is turned as well: 612 by 792 at 90 degrees is shown as 792 by
    // 612.
    if (rotation == 90 || rotation == 270) std::swap(size.width, size.height);
    return size;
}

// A wrong password has its own error code. Other encryption trouble shares a general code, so the
// message text has to tell it apart, which ties this check to qpdf's wording.
bool encryption_failure(const QPDFExc& e) {
    if (e.getErrorCode() == qpdf_e_password) return true;
    // An encryption the reader cannot undo.
    std::string_view what = e.what();
    return e.getErrorCode() == qpdf_e_unsupported && what.find("encrypt") != std::string_view::npos;
}

// Depends on the contents alone, so equal bytes in different buffers share their cache entries.
Hash128 identity(const Bytes& data) {
    Hasher128 h;
    h.write_hash(hash_bytes_cached(data));
    return h.finish128();
}

// Poppler keeps process-wide state: one call at a time.
std::mutex& poppler_lock() {
    static std::mutex lock;
    return lock;
}

// The names a content stream calls with `Do`, and how often.
class DoCalls : public QPDFObjectHandle::ParserCallbacks {
  public:
    std::map<std::string, uint64_t> calls;

    // The operand of `Do` comes right before it, so remembering one object is enough. An operator
    // or an object that is not a name clears the memory. `/Fm1 Do /Fm1 Do` yields a count of 2
    // under `/Fm1`, slash included, as the resource lookup expects.
    void handleObject(QPDFObjectHandle object) override {
        if (object.isOperator()) {
            if (object.getOperatorValue() == "Do" && !last_.empty()) ++calls[last_];
            last_.clear();
        } else {
            last_ = object.isName() ? object.getName() : std::string();
        }
    }
    void handleEOF() override {}

  private:
    std::string last_;
};

// Counts a page's drawings with each form XObject expanded where it is
// called; a form's count is found once and multiplied by its calls.
class DrawingCounter {
  public:
    // Sums and products stop at the cap, so a result equal to it means that many or more.
    explicit DrawingCounter(uint64_t cap) : cap_(cap) {}

    // The page counts as one drawing itself, so a page without calls gives 1. Its resources may be
    // inherited from a parent node, which `getAttribute` takes into account.
    uint64_t page(QPDFPageObjectHelper& page) {
        DoCalls calls;
        page.parseContents(&calls);
        return add(1, called(calls, page.getAttribute("/Resources", false)));
    }

  private:
    // Compares before adding, so the sum cannot overflow: with a cap of 100, 60 and 50 give 100
    // because 50 is at least 100 - 60.
    uint64_t add(uint64_t a, uint64_t b) const { return a >= cap_ || b >= cap_ - a ? cap_ : a + b; }
    uint64_t times(uint64_t count, uint64_t each) const {
        // Besides being the right product, the early 0 keeps the division below from dividing by
        // zero. With a cap of 100, 30 times 4 gives 100, as 4 is more than 100 / 30 = 3.
        if (count == 0 || each == 0) return 0;
        return each > cap_ / count ? cap_ : count * each;
    }

    uint64_t called(const DoCalls& calls, QPDFObjectHandle resources) {
        uint64_t total = 0;
        QPDFObjectHandle xobjects =
            resources.isDictionary() ? resources.getKey("/XObject") : QPDFObjectHandle::newNull();
        for (const auto& [name, count] : calls.calls) {
            // A name missing from the resources becomes null, which `form` counts as one drawing.
            QPDFObjectHandle target =
                xobjects.isDictionary() ? xobjects.getKey(name) : QPDFObjectHandle::newNull();
            total = add(total, times(count, form(target, resources)));
            if (total >= cap_) break;
        }
        return total;
    }

    // One for an image or anything else drawn; a form adds what it calls.
    uint64_t form(QPDFObjectHandle target, QPDFObjectHandle inherited) {
        if (!target.isStream()) return 1;
        QPDFObjectHandle dict = target.getDict();
        if (!dict.getKey("/Subtype").isNameAndEquals("/Form")) return 1;
        const QPDFObjGen id = target.getObjGen();
        // Without this lookup, forms that each call the next one twice would double the work at
        // every level.
        if (auto known = counted_.find(id); known != counted_.end()) return known->second;
        if (!open_.insert(id).second) return 1;  // a cycle: drawn once, as viewers stop there
        DoCalls calls;
        QPDFObjectHandle::parseContentStream(target, &calls);
        QPDFObjectHandle own = dict.getKey("/Resources");
        // A form without its own resources uses those of its caller. If a page calls A twice, A
        // calls B three times and B calls nothing, then B is 1, A is 1 + 3 = 4 and the page is 1 +
        // 2 * 4 = 9.
        const uint64_t count = add(1, called(calls, own.isDictionary() ? own : inherited));
        open_.erase(id);
        counted_[id] = count;
        return count;
    }

    uint64_t cap_;
    std::map<QPDFObjGen, uint64_t> counted_;
    // The forms on the way from the page to the one being counted; meeting one of them again means
    // a cycle.
    std::set<QPDFObjGen> open_;
};

// Cairo calls this for each piece of output, with the string to fill as the closure.
cairo_status_t append_to(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::expected<SharedString, SharedString> render_page_svg(const DecodedPdfPage& page) {
    // Tested before any library is touched. The count was capped at one above the limit, which is
    // just enough for this comparison.
    if (page.drawings > kPdfPageDrawingLimit)
        return std::unexpected(SharedString(fmt::format(
            "the page calls its form XObjects more than {} times", kPdfPageDrawingLimit)));
    const PopplerCalls* poppler = poppler_calls();
    if (!poppler) return std::unexpected(SharedString(kPopplerMissing));
    // Held until the function returns, so drawing and the release of poppler's objects are covered
    // too.
    std::lock_guard hold(poppler_lock());
    std::span<const uint8_t> data = bytes_data(page.document->data);
    // Poppler reads the bytes in place; they outlive the document made here.
    GBytes* bytes = g_bytes_new_static(data.data(), data.size());
    GError* error = nullptr;
    PopplerDocument* document = poppler->document_new_from_bytes(bytes, nullptr, &error);
    g_bytes_unref(bytes);
    if (!document) {
        std::string message =
            error && error->message ? error->message : "the PDF could not be read";
        // The message has been copied into a string by now, so the error can be freed.
        if (error) g_error_free(error);
        return std::unexpected(SharedString(message));
    }
    // The page reader repairs what it can, so it may count a page that
    // Poppler does not see; asking Poppler for it anyway only logs a failed
    // assertion.
    const bool seen = page.page_index <
                      static_cast<uint32_t>(std::max(0, poppler->document_get_n_pages(document)));
    PopplerPage* popped =
        seen ? poppler->document_get_page(document, static_cast<int>(page.page_index)) : nullptr;
    // From here on, each early return has to release the poppler objects obtained so far.
    if (!popped) {
        poppler->object_unref(document);
        return std::unexpected(SharedString("the page could not be read"));
    }
    double natural_width = 0, natural_height = 0;  // unturned
    poppler->page_get_size(popped, &natural_width, &natural_height);
    uint16_t rotation = page.document->rotations[page.page_index];
    const double width = page.width, height = page.height;
    std::string out;
    // poppler-glib links cairo: with it loaded, so is cairo.
    const CairoCalls* cairo = cairo_calls();
    if (!cairo) {
        poppler->object_unref(popped);
        poppler->object_unref(document);
        return std::unexpected(SharedString(kCairoMissing));
    }
    // `out` is written through the callback and must outlive the surface. The size is that of the
    // page as displayed, already turned.
    cairo_surface_t* surface =
        cairo->svg_surface_create_for_stream(&append_to, &out, width, height);
    cairo->svg_surface_restrict_to_version(surface, CAIRO_SVG_VERSION_1_2);
    cairo_t* cr = cairo->create(surface);
    // Turning about the origin swings the page off the surface, and this shift brings it back. At
    // 90 degrees a point (x, y) lands at (width - y, x).
    switch (rotation) {
        case 90:
            cairo->translate(cr, width, 0);
            break;
        case 180:
            cairo->translate(cr, width, height);
            break;
        case 270:
            cairo->translate(cr, 0, height);
            break;
        default:
            break;
    }
    // Comes after the shift in code because cairo applies the latest transformation to the
    // coordinates first.
    cairo->rotate(cr, rotation * M_PI / 180);
    // The unturned extents of the displayed size.
    const bool turned = rotation == 90 || rotation == 270;
    const double upright_width = turned ? height : width, upright_height = turned ? width : height;
    // Fits poppler's own page size to the size worked out from the boxes, which may differ, for
    // instance after the A4 fallback. An empty natural size would mean dividing by zero.
    if (natural_width > 0 && natural_height > 0)
        cairo->scale(cr, upright_width / natural_width, upright_height / natural_height);
    poppler->page_render_for_printing(popped, cr);
    cairo->destroy(cr);
    // Makes cairo write out what it still holds. `out` is complete only after this, and asking for
    // the status afterwards also catches errors from these last writes.
    cairo->surface_finish(surface);
    cairo_status_t status = cairo->surface_status(surface);
    cairo->surface_destroy(surface);
    poppler->object_unref(popped);
    poppler->object_unref(document);
    if (status != CAIRO_STATUS_SUCCESS)
        return std::unexpected(SharedString(cairo->status_to_string(status)));
    return SharedString(out);
}

}  // namespace

PdfVersion pdf_header_version(std::span<const uint8_t> data) {
    std::string_view head(reinterpret_cast<const char*>(data.data()),
                          std::min<size_t>(data.size(), 2000));
    size_t at = head.find("%PDF-");
    if (at == std::string_view::npos) return {};
    // Cut from the full data and not from the searched head, so a marker at the very end of those
    // 2000 bytes still has its version digits.
    std::string_view rest =
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()).substr(at + 5);
    if (rest.size() < 3 || rest[1] != '.') return {};
    // Accepts 1.0 to 1.7, and 2.0 below: `%PDF-1.7` gives {1, 7}, while 1.9 falls through to the
    // default version.
    if (rest[0] == '1' && rest[2] >= '0' && rest[2] <= '7')
        return {1, static_cast<uint8_t>(rest[2] - '0')};
    if (rest[0] == '2' && rest[2] == '0') return {2, 0};
    return {};
}

PdfDocumentResult read_pdf_document(const Bytes& data) {
    reads.fetch_add(1, std::memory_order_relaxed);
    std::span<const uint8_t> bytes = bytes_data(data);
    PdfSourceDocument out;
    // The bytes are kept because counting drawings and rendering both parse them again.
    out.data = data;
    out.hash = identity(data);
    out.version = pdf_header_version(bytes);
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("image.pdf", reinterpret_cast<const char*>(bytes.data()),
                              bytes.size());
        for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
            Box media = box_of(page.getMediaBox());
            Box crop = box_of(page.getCropBox());
            int rotation = 0;
            QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
            if (rotate.isInteger()) {
                // The remainder keeps its sign in C++, so -90 stays -90 and is lifted to 270; 450
                // becomes 90.
                long long turn = rotate.getIntValue() % 360;
                if (turn < 0) turn += 360;
                rotation = static_cast<int>(turn);
            }
            out.pages.push_back(displayed_size(media, crop, rotation));
            // Pushed together with the size, so both lists share the page index. An odd angle such
            // as 45 is stored as 0, in line with the size, which is swapped for quarter turns
            // alone.
            out.rotations.push_back(static_cast<uint16_t>(
                rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0));
        }
        QPDFObjectHandle properties = pdf.getRoot().getKey("/OCProperties");
        if (properties.isDictionary()) {
            QPDFObjectHandle groups = properties.getKey("/OCGs");
            out.has_optional_content = groups.isArray() && groups.getArrayNItems() > 0;
        }
    } catch (const QPDFExc& e) {
        // `QPDFExc` is itself a `std::exception`, so its handler must come first for encryption to
        // be told from a broken file.
        return std::unexpected(encryption_failure(e) ? PdfLoadError::Encrypted
                                                     : PdfLoadError::Invalid);
    } catch (const std::exception&) {
        return std::unexpected(PdfLoadError::Invalid);
    }
    return make_rc<PdfSourceDocument>(std::move(out));
}

uint64_t pdf_document_reads() {
    return reads.load(std::memory_order_relaxed);
}

// A failure is a result like any other to the cache, so it is stored under the same key as a
// success would be.
PdfDocumentResult load_pdf_document(const Bytes& data) {
    TimingScope timing("load pdf document");
    static NoDestructor<MemoCache<PdfDocumentResult>> cache;
    return cache->call(identity(data), [&] { return read_pdf_document(data); });
}

std::optional<Rc<DecodedPdfPage>> load_pdf_page_image(const Rc<PdfSourceDocument>& document,
                                                      uint32_t page_index) {
    static NoDestructor<MemoCache<std::optional<Rc<DecodedPdfPage>>>> cache;
    Hasher128 h;
    h.write_hash(document->hash);
    h.write_u32(page_index);
    return cache->call(h.finish128(), [&]() -> std::optional<Rc<DecodedPdfPage>> {
        // The index starts at 0. This check is what makes the later lookups in `pages` and
        // `rotations` valid for the page returned.
        if (page_index >= document->page_count()) return std::nullopt;
        const PdfPageSize& size = document->pages[page_index];
        // One above the limit is the smallest cap that still tells a page at the limit from one
        // beyond it: for a limit of 100, counting stops at 101.
        const uint64_t drawings =
            pdf_page_drawings(*document, page_index, kPdfPageDrawingLimit + 1);
        return make_rc<DecodedPdfPage>(
            DecodedPdfPage{document, page_index, size.width, size.height, drawings});
    });
}

// Parses the file anew, since the document record holds the bytes and not qpdf's objects. An index
// past the last page gives 0.
uint64_t pdf_page_drawings(const PdfSourceDocument& document, uint32_t page_index, uint64_t cap) {
    std::span<const uint8_t> bytes = bytes_data(document.data);
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("image.pdf", reinterpret_cast<const char*>(bytes.data()),
                              bytes.size());
        std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(pdf).getAllPages();
        if (page_index >= pages.size()) return 0;
        return DrawingCounter(cap).page(pages[page_index]);
    } catch (const std::exception&) {
        // What cannot be parsed here is for the renderer to refuse.
        return 0;
    }
}

// The key is built as for `load_pdf_page_image`, but the cache is separate, so the two kinds of
// result cannot mix.
std::expected<SharedString, SharedString> pdf_page_to_svg(const DecodedPdfPage& page) {
    static NoDestructor<MemoCache<std::expected<SharedString, SharedString>>> cache;
    Hasher128 h;
    h.write_hash(page.document->hash);
    h.write_u32(page.page_index);
    return cache->call(h.finish128(), [&] { return render_page_svg(page); });
}

}  // namespace quorel
