// PDF pages as images: displayed sizes, load failures, the page lookup and
// its messages, optional content, sharing, and a page drawn as SVG.
#include <gtest/gtest.h>

#include <cairo.h>

#include <glib.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include <fmt/format.h>

#include "call_support.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/image/image_elem.hpp"
#include "quorel/visualize/image/pdf.hpp"
#include "quorel/visualize/image/svg.hpp"
#include "unreadable_images.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::named;

// Tests PDF pages used as images, from reading the file to drawing a page. Most inputs are small
// PDF files written as text by make_pdf, fan_out_pdf and assemble, so page boxes, rotation, form
// calls and damage can be chosen per case. Tests work on two levels: they call the document, page
// and SVG functions directly, or go through Images, which builds an image element and returns its
// size or its message. Rendering is checked by converting a page to SVG, loading that again and
// counting dark pixels. Object numbers follow from the order of insertion, so the builders must
// keep to it.
struct PageSpec {
    std::string media = "0 0 600 400";
    std::string extra;  // more page entries: /CropBox, /Rotate
    std::string content = "BT /F1 48 Tf 20 20 Td (Hello) Tj ET";
};

// Declared ahead because make_pdf uses it before its definition. The default argument belongs here
// and must not be repeated at the definition.
std::string assemble(const std::vector<std::string>& objects, bool broken_xref = false);

// A small PDF with an exact cross-reference table (or a pointer into the
// void), optionally declaring one optional content group.
std::string make_pdf(const std::vector<PageSpec>& pages, bool optional_content = false,
                     bool broken_xref = false) {
    // Entry i becomes object i + 1: the catalog is 1, the page tree 2, the font 3. Each page then
    // takes two numbers, the page itself and its content stream, so pages sit at 4, 6, 8 and their
    // streams at 5, 7, 9.
    std::vector<std::string> objects;
    const size_t first_page = 4;
    std::string catalog = "<< /Type /Catalog /Pages 2 0 R";
    // The number after the last page stream. Two pages use 4 to 7, which gives 8. The catalog
    // refers to the group by this number before it exists, so the group must be the last object
    // added.
    const size_t ocg = first_page + 2 * pages.size();
    if (optional_content)
        catalog += " /OCProperties << /OCGs [" + std::to_string(ocg) + " 0 R] /D << /ON [" +
                   std::to_string(ocg) + " 0 R] >> >>";
    objects.push_back(catalog + " >>");
    std::string kids;
    for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(first_page + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " +
                      std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (size_t i = 0; i < pages.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + pages[i].media + "] " +
                          pages[i].extra + " /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          std::to_string(first_page + 2 * i + 1) + " 0 R >>");
        // The length counts the content alone; the line breaks after `stream` and before
        // `endstream` are not part of it.
        objects.push_back("<< /Length " + std::to_string(pages[i].content.size()) +
                          " >>\nstream\n" + pages[i].content + "\nendstream");
    }
    if (optional_content) objects.push_back("<< /Type /OCG /Name (Layer) >>");
    return assemble(objects, broken_xref);
}

// The objects numbered from 1 (the first is the catalog) with their
// cross-reference table.
std::string assemble(const std::vector<std::string>& objects, bool broken_xref) {
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Offsets count from the first byte of the header, so each must be noted before its object
        // is appended.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = out.size();
    // The count is one higher than the number of objects, because the table starts with the free
    // entry for object 0.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char line[32];
        // Entries of the table must be exactly 20 bytes: ten digits, a space, five digits, a
        // space, the letter, a space and the line break. Readers find an entry by multiplying, so
        // a different width would shift the ones after it.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    // The broken variant points far past the end of these small files, which forces the loader to
    // find the objects without the table.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(broken_xref ? 999999 : xref) +
           "\n%%EOF\n";
    return out;
}

Bytes bytes_of(const std::string& text) {
    return bytes_from_string(text);
}

// The file through the qpdf command, encrypted with these passwords.
std::string encrypted(const std::string& pdf, const std::string& user) {
    std::string in = ::testing::TempDir() + "plain.pdf", out = ::testing::TempDir() + "locked.pdf";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the command reads it.
    std::ofstream(in, std::ios::binary) << pdf;
    std::string command = "qpdf --encrypt '" + user + "' owner 256 -- " + in + " " + out;
    // A failed command gives an empty string. Tests that check sizes assert that it is not empty,
    // so a failing qpdf is not mistaken for a load failure.
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream file(out, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::remove(in.c_str());
    std::remove(out.c_str());
    return data;
}

// Folds the steps into one string: a load error, a missing first page, or the displayed size. Both
// kinds of outcome can then stand in the same table.
std::string size_of(const std::string& pdf) {
    auto document = load_pdf_document(bytes_of(pdf));
    if (!document) return document.error() == PdfLoadError::Encrypted ? "encrypted" : "invalid";
    auto page = load_pdf_page_image(*document, 0);
    if (!page) return "no page";
    return fmt::format("{}x{}", (*page)->width, (*page)->height);
}

TEST(PdfImage, DisplayedSizes) {
    struct Row {
        PageSpec page;
        const char* expected;
    };
    // Rotation counts modulo 360, so -270 and 450 both act like 90 and swap the sides. A crop box
    // that is empty, or lies outside the media box, leaves no area, and the size becomes that of
    // an A4 page in points. A side of 0.5 is raised to 1. Box corners may come in reverse order:
    // the last row still crops to 150 - 50 by 100 - 50, which is 100x50.
    const Row rows[] = {
        {{"0 0 600 400", "/Rotate 90"}, "400x600"},
        {{"0 0 600 400", "/Rotate -270"}, "400x600"},
        {{"0 0 600 400", "/Rotate 180"}, "600x400"},
        {{"0 0 600 400", "/Rotate 450"}, "400x600"},
        {{"0 0 600 400", "/CropBox [10 10 10 10]"}, "595.2756x841.8898"},
        {{"0 0 600 400", "/CropBox [700 500 800 600]"}, "595.2756x841.8898"},
        {{"0 0 0.5 200", ""}, "1x200"},
        {{"600 400 0 0", "/CropBox [50 50 150 100]"}, "100x50"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(size_of(make_pdf({row.page})), row.expected) << row.page.extra;
    // Inherited from the page tree.
    std::string inherited = make_pdf({{"0 0 600 400", ""}});
    size_t at = inherited.find("/Count 1");
    // The page has no rotation of its own, so 400x600 can come only from the page tree. The 8
    // characters become 19, which moves everything behind them by 11 bytes from the offsets
    // written in the table.
    inherited.replace(at, 8, "/Count 1 /Rotate 90");
    // The table stays exact: the edit grew object 2, so rebuild from a scan.
    EXPECT_EQ(size_of(inherited), "400x600");
}

TEST(PdfImage, LoadFailures) {
    const std::string plain = make_pdf({PageSpec{}});
    // A wrong pointer to the table is survivable as long as the objects are intact.
    EXPECT_EQ(size_of(make_pdf({PageSpec{}}, false, true)), "600x400");
    EXPECT_EQ(size_of(plain.substr(0, plain.size() / 2)), "invalid");
    EXPECT_EQ(size_of("just some text\n"), "invalid");
    std::string locked = encrypted(plain, "u");
    ASSERT_FALSE(locked.empty());
    EXPECT_EQ(size_of(locked), "encrypted");
    // With an empty user password the file is still encrypted but opens without asking, so it must
    // load like the plain one.
    std::string open = encrypted(plain, "");
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(size_of(open), "600x400");
}

TEST(PdfImage, HeaderVersion) {
    auto version = [](std::string text) {
        // The temporary bytes live until the end of this statement, which is long enough for the
        // parsing; the version is returned by value.
        PdfVersion v = pdf_header_version(bytes_data(bytes_of(text)));
        return fmt::format("{}.{}", v.major, v.minor);
    };
    EXPECT_EQ(version("%PDF-1.4\n"), "1.4");
    EXPECT_EQ(version("junk%PDF-2.0\n"), "2.0");
    // A version number that is not recognised falls back to 1.0, as does a header that is absent
    // or preceded by 2000 bytes. A little junk in front is tolerated.
    EXPECT_EQ(version("%PDF-1.9\n"), "1.0");
    EXPECT_EQ(version("%PDF-2.1\n"), "1.0");
    EXPECT_EQ(version(std::string(2000, ' ') + "%PDF-1.5"), "1.0");
    EXPECT_EQ(version("nothing"), "1.0");
}

// Loads files the way a document does, through the image element. The harness keeps its warnings
// across calls, so tests that count them need to know what was loaded before with the same object.
struct Images {
    testing::Harness harness;
    StyleChain root;

    Content make(const std::string& pdf, std::optional<int64_t> page = std::nullopt) {
        // The page is passed only when the caller names one, so that the default page of the
        // element is tested too.
        std::vector<Arg> args{Value(bytes_of(pdf))};
        if (page) args.push_back(named("page", Value(*page)));
        auto value = harness.call(
            Function{FunctionRepr(&ImageElem::record()), NodeSpan::detached()}, std::move(args));
        // A failing constructor is not what these tests examine, so it ends the test with an
        // exception instead of returning a message.
        if (!value) throw std::runtime_error(value.error()[0].message.str());
        return *value->get_if<Content>();
    }
    // The message and hints, " | " between them.
    std::string load(const std::string& pdf, std::optional<int64_t> page = std::nullopt) {
        auto image = load_element_image(make(pdf, page), harness.engine, root);
        if (image) return fmt::format("{}x{}", (*image)->width(), (*image)->height());
        std::string out = image.error()[0].message.str();
        for (const SharedString& hint : image.error()[0].hints) out += " | " + hint.str();
        return out;
    }
};

TEST(PdfImage, ElementMessages) {
    Images images;
    const std::string one = make_pdf({PageSpec{}});
    // The middle page has its own size, so a lookup that is off by one would show. Pages count
    // from 1 here, but from 0 in load_pdf_page_image.
    const std::string three = make_pdf({PageSpec{}, PageSpec{"0 0 100 100", ""}, PageSpec{}});
    EXPECT_EQ(images.load(one), "600x400");
    EXPECT_EQ(images.load(three, 2), "100x100");
    EXPECT_EQ(images.load(one, 2), "page 2 does not exist | the document only has 1 page");
    EXPECT_EQ(images.load(three, 5), "page 5 does not exist | the document only has 3 pages");
    // A document without pages loads; it is the default page 1 that is missing.
    EXPECT_EQ(images.load(make_pdf({})), "page 1 does not exist | the document only has 0 pages");
    EXPECT_EQ(images.load(one.substr(0, 100)),
              "the PDF could not be loaded | perhaps the PDF file is malformed");
    EXPECT_EQ(images.load(encrypted(one, "u")),
              "the PDF is encrypted or password-protected | such PDFs are currently not supported "
              "| preprocess "
              "the PDF to remove the encryption");
    // The failures above are reported as errors and leave nothing behind in the warnings.
    EXPECT_TRUE(images.harness.sink.warnings().empty());
}

TEST(PdfImage, OptionalContentWarnsBeforeThePageLookup) {
    const std::string layered = make_pdf({PageSpec{}}, true);
    {
        Images images;
        EXPECT_EQ(images.load(layered), "600x400");
        // Loading the same file again must not repeat the warning.
        EXPECT_EQ(images.load(layered), "600x400");
        ASSERT_EQ(images.harness.sink.warnings().size(), 1u);
        const Diagnostic& w = images.harness.sink.warnings()[0];
        EXPECT_EQ(w.message.view(), "PDF contains optional content groups");
        ASSERT_EQ(w.hints.size(), 2u);
        EXPECT_EQ(w.hints[0].view(), "the image might display incorrectly in PDF export");
        EXPECT_EQ(w.hints[1].view(),
                  "preprocess the PDF to flatten or remove optional content groups");
    }
    // A fresh object starts with no warnings. The count of 1 below therefore belongs to the failed
    // lookup, which shows that the warning is issued before the page is searched for.
    Images images;
    EXPECT_EQ(images.load(layered, 9), "page 9 does not exist | the document only has 1 page");
    EXPECT_EQ(images.harness.sink.warnings().size(), 1u);
}

TEST(PdfImage, PagesShareOneDocument) {
    // The trailing comment makes these bytes differ from the files of other tests. A document
    // already read elsewhere would otherwise be reused and the count below would be 0 instead of
    // 1.
    const Bytes data = bytes_of(make_pdf({PageSpec{}, PageSpec{"0 0 10 20", ""}}) + "% unique\n");
    uint64_t before = pdf_document_reads();
    auto a = load_pdf_document(data);
    // Copies the bytes into a new buffer, so sharing has to work by content and not by address.
    auto b = load_pdf_document(bytes_of(std::string(
        reinterpret_cast<const char*>(bytes_data(data).data()), bytes_data(data).size())));
    ASSERT_TRUE(a && b);
    // The counter runs on across tests, so only the difference is meaningful: two loads, one read.
    EXPECT_EQ(pdf_document_reads() - before, 1u);
    auto first = load_pdf_page_image(*a, 0), second = load_pdf_page_image(*b, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ((*first)->document.get(), (*second)->document.get());
    // Index 2 is past the end of a document with two pages.
    EXPECT_FALSE(load_pdf_page_image(*a, 2));

    // Many threads, the same and other files.
    std::vector<std::thread> threads;
    // Incremented from several threads at once, so it must be atomic.
    std::atomic<int> loaded{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // Odd threads go through suffixes 0 to 4 while even threads repeat their own
                // number, 0, 2, 4 or 6. That mixes threads racing for the same file with threads
                // loading different ones.
                std::string text =
                    make_pdf({PageSpec{}}) + "% " + std::to_string(t % 2 ? i : t) + "\n";
                auto d = load_pdf_document(bytes_of(text));
                if (d && load_pdf_page_image(*d, 0)) ++loaded;
            }
        });
    for (auto& t : threads) t.join();
    // Eight threads with five rounds make 40, and one failed load would lower it. The count is
    // read after the joins, when no thread can still add to it.
    EXPECT_EQ(loaded, 40);
}

// One page calling form X `fanout` times; each form calls the one below it
// as often, down to a form that strokes a line. With `cycle`, the lowest
// form calls the page's form again.
std::string fan_out_pdf(int levels, int fanout, bool cycle = false) {
    // The third entry is a placeholder for the page. Its text needs the numbers of the top form
    // and of the content stream, so it is filled in at the end.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                     "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", ""};
    auto stream = [](const std::string& dict, const std::string& content) {
        return "<< " + dict + " /Length " + std::to_string(content.size()) + " >>\nstream\n" +
               content + "\nendstream";
    };
    auto calls = [&] {
        std::string content;
        for (int i = 0; i < fanout; ++i) content += "/X Do ";
        return content;
    };
    const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 100 100]";
    // Forms take the numbers from 4 upwards, lowest level first. Three levels are objects 4, 5 and
    // 6, so the top is 6 and the page content becomes 7.
    const size_t top = 4 + static_cast<size_t>(levels) - 1;
    for (int k = 0; k < levels; ++k) {
        // Before form k is added, the size of the list equals the number of the last object, which
        // is the form one level down: for k = 1 the size is 4, and the lowest form is object 4.
        // The lowest form has nothing below it and refers to the top, which matters only when a
        // cycle is wanted.
        const size_t below = k == 0 ? top : objects.size();  // object numbers start at 1
        const std::string resources =
            "/Resources << /XObject << /X " + std::to_string(below) + " 0 R >> >>";
        if (k == 0)
            objects.push_back(stream(form + (cycle ? " " + resources : ""),
                                     (cycle ? "/X Do " : "") + std::string("0 0 m 10 10 l S")));
        else
            objects.push_back(stream(form + " " + resources, calls()));
    }
    objects.push_back(stream("", calls()));
    // The content stream was added last, so the size of the list is its number.
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents " +
                 std::to_string(objects.size()) + " 0 R /Resources << /XObject << /X " +
                 std::to_string(top) + " 0 R >> >> >>";
    return assemble(objects);
}

TEST(PdfImage, FormCallsAreCountedOutAndBoundTheSvgConversion) {
    // The default cap is one above the limit, so a count that went over it can be told from one
    // that just reached it. A file that does not load counts as 0, which no expectation here
    // accepts.
    auto drawings = [](const std::string& pdf, uint64_t cap = kPdfPageDrawingLimit + 1) {
        auto document = load_pdf_document(bytes_of(pdf));
        return document ? pdf_page_drawings(**document, 0, cap) : 0;
    };
    // Forms of one line, 11 and 111 drawings; the page calls the top one ten times.
    EXPECT_EQ(drawings(fan_out_pdf(3, 10)), 1111u);
    // One for the page and four calls of a form that counts one.
    EXPECT_EQ(drawings(fan_out_pdf(1, 4)), 5u);
    // Counting stops at the cap, so the result is the cap itself and not the full 1111.
    EXPECT_EQ(drawings(fan_out_pdf(3, 10), 500), 500u);
    // A form calling the top form again is drawn once where the cycle closes.
    EXPECT_EQ(drawings(fan_out_pdf(3, 2, true)), 1u + 2 * (1 + 2 * (1 + 2 * (1 + 1))));
    // The page itself counts as one even without forms, which is the leading 1 in the sums above.
    // The cyclic case works out from the inside as 2, 5, 11 and 23.
    EXPECT_EQ(drawings(make_pdf({PageSpec{}})), 1u);

    // Ten calls over twelve levels would draw 10^12 times: refused at once.
    const std::string fan = fan_out_pdf(12, 10);
    auto document = load_pdf_document(bytes_of(fan));
    ASSERT_TRUE(document);
    auto page = load_pdf_page_image(*document, 0);
    ASSERT_TRUE(page);
    // Loading the page succeeds and records the capped count; the refusal comes later, in the
    // conversion.
    EXPECT_EQ((*page)->drawings, kPdfPageDrawingLimit + 1);
    auto svg = pdf_page_to_svg(**page);
    ASSERT_FALSE(svg);
    EXPECT_EQ(svg.error().view(), "the page calls its form XObjects more than 100000 times");
    // At 1111 drawings this file stays well below the limit, so the same kind of nesting still
    // converts.
    auto small =
        pdf_page_to_svg(**load_pdf_page_image(*load_pdf_document(bytes_of(fan_out_pdf(3, 10))), 0));
    EXPECT_TRUE(small) << small.error().view();

    // The document is told where the image is placed; PDF export is unaffected.
    Images images;
    // The element still loads and has its size; the trouble is reported as a warning, not an
    // error.
    EXPECT_EQ(images.load(fan), "100x100");
    ASSERT_EQ(images.harness.sink.warnings().size(), 1u);
    const Diagnostic& w = images.harness.sink.warnings()[0];
    EXPECT_EQ(w.message.view(), "PDF page calls its form XObjects too often to be converted");
    ASSERT_EQ(w.hints.size(), 2u);
    EXPECT_EQ(w.hints[0].view(), "it draws more than 100000 times with them expanded");
    EXPECT_EQ(w.hints[1].view(),
              "the image stays empty in SVG and HTML export; PDF export shows it");
}

// The root's width and height in points, as poppler wrote them.
std::string root_size(std::string_view svg) {
    // Reads the text between the quotes at the first match, which for the root's attributes is at
    // the start of the file. The offset skips the name, the equals sign and the opening quote,
    // seven characters for `width`. A missing attribute gives "?".
    auto attribute = [&](std::string_view name) {
        size_t at = svg.find(std::string(name) + "=\"");
        if (at == std::string_view::npos) return std::string("?");
        at += name.size() + 2;
        return std::string(svg.substr(at, svg.find('"', at) - at));
    };
    return attribute("width") + " " + attribute("height");
}

// Draws the image at the given size and counts the dark pixels, as a rough test that something
// visible was painted.
int dark_pixels(const DecodedSvg& svg, int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // A new surface is transparent, with zeros in its bytes. Without the white ground each
    // untouched pixel would count as dark.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    svg_render(svg, cr, width, height);
    cairo_destroy(cr);
    // Cairo requires a flush before the pixel memory is read directly, so that pending drawing has
    // reached it.
    cairo_surface_flush(surface);
    int dark = 0;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows may be padded, so they are stepped by the stride and not by the width times four. The
    // test below looks at the lowest byte of each pixel, the blue channel, which is enough for
    // black text on white.
    int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFF) < 0x40)
                ++dark;
    cairo_surface_destroy(surface);
    return dark;
}

TEST(PdfImage, PageAsSvg) {
    testing::TestHost host;
    auto document =
        load_pdf_document(bytes_of(make_pdf({PageSpec{}, PageSpec{"0 0 600 400", "/Rotate 90"}})));
    ASSERT_TRUE(document);
    auto page = load_pdf_page_image(*document, 0);
    auto svg = pdf_page_to_svg(**page);
    ASSERT_TRUE(svg) << svg.error().view();
    EXPECT_EQ(root_size(svg->view()), "600pt 400pt");
    // The converted page goes through the library's own SVG loader, so the text must be in a form
    // that this loader can draw.
    auto drawn = load_svg(bytes_from_string(svg->view()), host, {}, std::nullopt);
    ASSERT_TRUE(drawn) << drawn.error().message.view();
    // The threshold is loose, because the exact number of pixels depends on the font used for
    // Hello; a blank page would give none.
    EXPECT_GT(dark_pixels(**drawn, 600, 400), 50);

    auto turned = pdf_page_to_svg(**load_pdf_page_image(*document, 1));
    ASSERT_TRUE(turned);
    // The rotation is already applied to the size of the SVG: 600 by 400 turned by 90 degrees is
    // 400 by 600.
    EXPECT_EQ(root_size(turned->view()), "400pt 600pt");
}

// The page reader finds pages in this damaged file, Poppler none: each page
// fails with a message, and Poppler is never asked for a page it lacks.
TEST(PdfImage, PageThePageReaderAloneSees) {
    // Static, because the log handler is a C callback and its lambda cannot capture; a static
    // variable is reachable without a capture.
    static std::atomic<int> criticals{0};
    // The two extra flags let the handler also receive critical messages marked as fatal or
    // recursive. The handler belongs to the whole process, hence its removal once the pages are
    // done.
    const guint handler = g_log_set_handler(
        "Poppler", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        [](const gchar*, GLogLevelFlags, const gchar*, gpointer) { ++criticals; }, nullptr);
    const std::string damaged = quorel::test::pdf_the_renderer_cannot_read();
    // Calls the page reader directly, because this file is one that it accepts and Poppler does
    // not.
    auto document = read_pdf_document(bytes_of(damaged));
    ASSERT_TRUE(document);
    // Without at least one page the loop would check nothing and the test would pass vacuously.
    ASSERT_GE((*document)->page_count(), 1u);
    for (uint32_t index = 0; index < (*document)->page_count(); ++index) {
        auto svg = pdf_page_to_svg(**load_pdf_page_image(*document, index));
        ASSERT_FALSE(svg);
        EXPECT_EQ(svg.error().view(), "the page could not be read");
    }
    g_log_remove_handler("Poppler", handler);
    // A critical message would mean that Poppler was handed a page it does not have, even if the
    // call still ended in the expected error.
    EXPECT_EQ(criticals.load(), 0);
}

}  // namespace
}  // namespace quorel
