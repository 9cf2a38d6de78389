/*
 * Builds PDF files in memory through Document and judges them from outside: the bytes go to a
 * temporary directory where qpdf, poppler's tools and mutool check, read and render them, or two
 * results are compared byte by byte. On a page, content is drawn between start_tagged and
 * end_marked_content, and the identifier that start_tagged returns ties it to a structure element.
 * A page is finished before the next one starts. Destinations, outline, metadata and structure
 * tree are set on the Document before finish turns it into bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <tuple>

#include "support.hpp"

namespace pdfw {
namespace {

using test::run;

// Takes an origin and a size, while push_rect wants two corners: (20, 90, 60, 40) becomes the
// corners (20, 90) and (80, 130). The callers dereference the result unchecked, so pass only
// rectangles that finish accepts.
std::optional<Path> rect_path(float x, float y, float w, float h) {
    PathBuilder b;
    b.push_rect({x, y, x + w, y + h});
    return std::move(b).finish();
}

// A raster image computed on demand, 4 by 4 pixels of 8-bit RGB with alpha unless the fields are
// changed. Set the fields before the object goes to Image::raster, since sizes, samples and
// identity are all derived from them.
struct Rgba : RasterSource {
    std::uint32_t w = 4, h = 4;
    std::uint8_t bits = 8;
    bool alpha = true;
    ImageColorSpace cs = ImageColorSpace::Rgb;
    std::uint32_t width() const override { return w; }
    std::uint32_t height() const override { return h; }
    ImageColorSpace color_space() const override { return cs; }
    std::uint8_t bits_per_component() const override { return bits; }
    std::vector<std::uint8_t> color_channel() const override {
        std::size_t n = cs == ImageColorSpace::Gray ? 1 : 3;
        // Bytes, not samples: the default image gives 4 * 4 * 3 * 1 = 48, the 16-bit gray one 4 *
        // 4 * 1 * 2 = 32. The division needs a depth of at least 8, as a smaller one would give an
        // empty channel.
        std::vector<std::uint8_t> v(w * h * n * (bits / 8));
        // A pattern that depends on the index alone, so repeated runs see the same pixels. It
        // wraps at 256: index 6 gives 222, index 7 gives 259 % 256 = 3.
        for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>((i * 37) % 256);
        return v;
    }
    std::optional<std::vector<std::uint8_t>> alpha_channel() const override {
        if (!alpha) return std::nullopt;
        // One uniform value of about half opacity, with one alpha sample per pixel whatever the
        // colour space.
        return std::vector<std::uint8_t>(w * h * (bits / 8), 128);
    }
    std::array<std::uint64_t, 2> identity() const override {
        // Has to differ between images that differ. In full_document the RGBA image gives {4009,
        // 0} (4000 + 8 + 1) and the gray one {4016, 1} (4000 + 16 + 0).
        return {w * 1000u + bits + alpha, cs == ImageColorSpace::Gray};
    }
};

// Shapes the string and draws the glyphs filled, without a stroke. The string goes along with the
// glyphs because one glyph can stand for several characters, and text extraction has to find them
// again.
void text(Surface& s, Point at, const std::string& str, float size, const Font& f = test::font(),
          Fill fill = Fill{}) {
    // Font and size must be the ones passed to draw_glyphs below, as the glyphs and their advances
    // belong to them.
    auto glyphs = test::shape(f, str, size);
    s.draw_glyphs(at, glyphs, f, str, size, fill, std::nullopt);
}

// A document that uses every feature once.
std::vector<std::uint8_t> full_document(Settings settings = {}) {
    Document doc(settings);
    // Dereferenced unchecked, so the profile has to be accepted. The space must be added before
    // the first page uses it as a fill colour.
    IccSpace icc = *doc.add_icc_space(test::srgb_profile());
    Font sans = test::font("DejaVuSans.ttf");
    Font serif = test::font("DejaVuSerif.ttf");
    StructureTree tree;

    {
        Page page =
            doc.start_page({{300, 400}, PageLabel{NumberingStyle::LowerRoman, std::nullopt, 1}});
        Surface& s = page.surface();
        TagNode h;
        h.kind = StructKind::Heading;
        h.heading_level = 1;
        // mc names the content drawn up to end_marked_content. Putting it into the heading's
        // children is what makes the text part of the heading.
        auto mc = s.start_tagged();
        // The words hold "ffi", "fi" and "ff", which the font may draw as ligatures.
        text(s, {20, 40}, "Office of fine affairs", 16, serif);
        s.end_marked_content();
        h.children.push_back({mc});
        tree.children.push_back({h});

        TagNode p;
        p.kind = StructKind::P;
        // Overrides, for this paragraph, the "en" that the metadata sets for the document.
        p.set(AttrName::Lang, std::string("de"));
        mc = s.start_tagged();
        text(s, {20, 70}, "Grüße aus Köln", 12, sans,
             Fill{Color::rgb(200, 0, 0), 1, FillRule::NonZero});
        s.end_marked_content();
        p.children.push_back({mc});
        tree.children.push_back({p});

        // Artifacts stand outside the logical structure, so no identifier is kept and nothing is
        // added to the tree.
        s.start_artifact(ArtifactKind::Header);
        text(s, {20, 15}, "Header", 8, sans);
        s.end_marked_content();

        // Paths: fill, stroke with dash, caps, joins, clip, transforms, opacity.
        s.start_artifact(ArtifactKind::Other);
        s.draw_path(
            *rect_path(20, 90, 60, 40), Fill{Color::cmyk(0, 255, 255, 0), 1, FillRule::NonZero},
            Stroke{Color::luma(0), 2, 4, LineCap::Round, LineJoin::Bevel, 1, Dash{{4, 2}, 1}});
        // The rotation is applied first and the translation after it. The square is centred on the
        // origin, so it turns about its own centre, which then lands at (150, 110).
        s.push_transform(Transform::translate(150, 110).then_before(Transform::rotate(0.3f)));
        s.draw_path(*rect_path(-20, -20, 40, 40),
                    Fill{Color::rgb(0, 0, 255), 0.5f, FillRule::EvenOdd}, std::nullopt);
        s.pop();
        // The rectangle drawn next reaches beyond this clip on every side, so exactly the 30 by 30
        // clip area gets painted. The pop must follow, or later drawing would stay clipped.
        s.push_clip(*rect_path(200, 90, 30, 30), FillRule::NonZero);
        s.draw_path(*rect_path(190, 80, 60, 60), Fill{Color::in_icc(icc, {0, 0.6f, 0, 0})},
                    std::nullopt);
        s.pop();
        // Gradients.
        std::vector<GradientStop> stops = {{0, Color::rgb(255, 0, 0), 1},
                                           {1, Color::rgb(0, 0, 255), 1}};
        // Maps the unit square onto the rectangle to be filled. The gradient's end (1, 0) is
        // scaled to (80, 0) and moved to (100, 150), the rectangle's right edge.
        Transform box = Transform::translate(20, 150).then_before(Transform::scale(80, 50));
        s.draw_path(*rect_path(20, 150, 80, 50),
                    Fill{LinearGradient{{0, 0}, {1, 0}, box, stops, true}}, std::nullopt);
        // The circle of radius 0.5 in the unit square becomes an ellipse with half axes of 40 and
        // 25, touching the rectangle's sides.
        s.draw_path(*rect_path(110, 150, 80, 50),
                    Fill{RadialGradient{
                        {0.5f, 0.5f},
                        0,
                        {0.5f, 0.5f},
                        0.5f,
                        Transform::translate(110, 150).then_before(Transform::scale(80, 50)),
                        stops,
                        true}},
                    std::nullopt);
        // The last stop has an opacity of 0.2, so unlike the two gradients above this one needs
        // transparency as well as colour.
        std::vector<GradientStop> fading = {{0, Color::rgb(255, 0, 0), 1},
                                            {0.5f, Color::rgb(0, 255, 0), 1},
                                            {1, Color::rgb(0, 0, 255), 0.2f}};
        // This transform only translates, so the centre is given in points: (40, 25) is the middle
        // of the 80 by 50 rectangle.
        s.draw_path(
            *rect_path(200, 150, 80, 50),
            Fill{SweepGradient{{40, 25}, 0, 360, Transform::translate(200, 150), fading, true}},
            std::nullopt);
        // A tiling pattern and a form XObject.
        Surface cell = s.start_stream({10, 10});
        // Paints a quarter of the 10 by 10 cell; the rest stays clear. The 80 by 40 rectangle
        // filled with it spans 8 by 4 cells.
        cell.draw_path(*rect_path(0, 0, 5, 5), Fill{Color::rgb(255, 128, 0)}, std::nullopt);
        // Finishing consumes the inner surface, and only the Stream it yields can be used as a
        // pattern, form or mask.
        Stream cell_stream = std::move(cell).finish_stream();
        s.draw_path(*rect_path(20, 210, 80, 40),
                    Fill{TilingPattern{cell_stream, Transform{}, 10, 10}}, std::nullopt);
        Surface form = s.start_stream({40, 40});
        form.draw_path(*rect_path(0, 0, 40, 40), Fill{Color::luma(200)}, Stroke{});
        Stream form_stream = std::move(form).finish_stream();
        // draw_stream takes no position, so the transform places the form.
        s.push_transform(Transform::translate(110, 210));
        s.draw_stream(form_stream);
        s.pop();
        // A soft mask over a rectangle.
        Surface mask = s.start_stream({300, 400});
        // The mask has the size of the page, so its coordinates are those of the rectangle it
        // covers. It runs from white at x = 200 to black at x = 240, with both stops opaque.
        mask.draw_path(*rect_path(200, 210, 40, 40),
                       Fill{LinearGradient{
                           {0, 0},
                           {1, 0},
                           Transform::translate(200, 210).then_before(Transform::scale(40, 40)),
                           {{0, Color::luma(255), 1}, {1, Color::luma(0), 1}},
                           true}},
                       std::nullopt);
        Stream mask_stream = std::move(mask).finish_stream();
        s.push_soft_mask(mask_stream);
        s.draw_path(*rect_path(200, 210, 40, 40), Fill{Color::rgb(128, 0, 128)}, std::nullopt);
        s.pop();
        s.end_marked_content();

        // Images: RGBA raster, 16-bit gray.
        TagNode fig;
        fig.kind = StructKind::Figure;
        fig.set(AttrName::Alt, std::string("A small test image"));
        fig.set(AttrName::BBox, BBoxValue{0, {20, 270, 60, 310}});
        mc = s.start_tagged();
        s.push_transform(Transform::translate(20, 270));
        // draw_image takes a size but no position: the 4 by 4 pixels are stretched to 40 by 40
        // points at the origin set by the transform.
        s.draw_image(Image::raster(std::make_shared<Rgba>(), false), {40, 40});
        s.pop();
        auto gray16 = std::make_shared<Rgba>();
        gray16->bits = 16;
        gray16->alpha = false;
        gray16->cs = ImageColorSpace::Gray;
        s.push_transform(Transform::translate(70, 270));
        s.draw_image(Image::raster(gray16, true), {40, 40});
        s.pop();
        s.end_marked_content();
        fig.children.push_back({mc});
        tree.children.push_back({fig});

        // A link with two rectangles.
        TagNode link;
        link.kind = StructKind::Link;
        mc = s.start_tagged();
        text(s, {20, 340}, "Go to page two", 12, sans, Fill{Color::rgb(0, 0, 200)});
        s.end_marked_content();
        // The name is used before it is defined: "second" gets its target only after both pages
        // are finished.
        auto an = page.add_link({{{20, 328, 100, 344}, {20, 350, 60, 360}},
                                 NamedDestination{"second"},
                                 std::string("Jump to the second page"),
                                 std::nullopt});
        // The element holds both the text and the annotation, which ties the clickable area to the
        // words in the structure tree.
        link.children.push_back({mc});
        link.children.push_back({an});
        tree.children.push_back({link});
        std::move(page).finish();
    }
    {
        Page page =
            doc.start_page({{300, 400}, PageLabel{NumberingStyle::Arabic, std::string("A-"), 1}});
        Surface& s = page.surface();
        // A table with header ids.
        TagNode table;
        table.kind = StructKind::Table;
        TagNode tr1, tr2;
        tr1.kind = tr2.kind = StructKind::TR;
        TagNode th;
        th.kind = StructKind::TH;
        // The data cell's Headers attribute below names this cell by the same string, so change
        // both together.
        th.set(AttrName::Id, std::string("1x0y0"));
        th.set(AttrName::Scope, NameValue{"Column"});
        auto mc = s.start_tagged();
        text(s, {20, 40}, "Name", 12);
        s.end_marked_content();
        th.children.push_back({mc});
        TagNode td;
        td.kind = StructKind::TD;
        td.set(AttrName::Headers, std::vector<std::string>{"1x0y0"});
        td.set(AttrName::RowSpan, 1.0);
        mc = s.start_tagged();
        text(s, {20, 60}, "Tarvel", 12);
        s.end_marked_content();
        td.children.push_back({mc});
        tr1.children.push_back({th});
        tr2.children.push_back({td});
        table.children.push_back({tr1});
        table.children.push_back({tr2});
        tree.children.push_back({table});
        page.add_link({{{20, 80, 120, 95}},
                       UriTarget{"https://example.org/"},
                       std::string("Example"),
                       std::nullopt});
        // Points from the second page back to the first, as page indices start at 0.
        auto an = page.add_link(
            {{{20, 100, 120, 115}}, XyzDestination{0, 20, 40}, std::string("Back"), std::nullopt});
        TagNode back;
        back.kind = StructKind::Link;
        back.children.push_back({an});
        tree.children.push_back({back});
        std::move(page).finish();
    }
    // Index 1 is the second page. This resolves the name used by the link on the first page.
    doc.add_named_destination("second", {1, 0, 0});
    // Positions are measured from the top of the page. On the 400-point page, y = 40 is written as
    // 400 - 40 = 360, the number FullDocumentPassesTheTools looks for.
    doc.set_outline(
        {OutlineItem{
             "Office", {0, 20, 40}, {OutlineItem{"Details", {0, 20, 70}, {}, false}}, false},
         OutlineItem{"Table", {1, 20, 40}, {}, true}});
    Metadata m;
    m.title = "Writer test";
    m.authors = {"Ada", "Grace"};
    m.keywords = {"a", "b"};
    m.subject = "Everything once";
    m.creator = "Tarvel tests";
    m.language = "en";
    // Must stay a fixed date, not the current time: OutputIsDeterministic compares the bytes of
    // two calls.
    m.creation_date = PdfDate{2024, 5, 6, 7, 8, 9, 2, 0};
    doc.set_metadata(m);
    std::string csv = "a,b\n1,2\n";
    doc.attach_file({"data.csv",
                     SharedBytes::copy_of(
                         std::span(reinterpret_cast<const std::uint8_t*>(csv.data()), csv.size())),
                     "text/csv", "Sample data", FileRelationship::Data, true,
                     PdfDate{2024, 5, 6, {}, {}, {}, {}, 0}, std::nullopt});
    // Moved into the document, so it comes after both pages have added their elements.
    doc.set_structure_tree(std::move(tree));
    auto bytes = std::move(doc).finish();
    // A helper that returns bytes cannot use ASSERT macros. The exception fails the calling test
    // and reports which alternative of the error variant occurred.
    if (!bytes)
        throw std::runtime_error("finish failed: error index " +
                                 std::to_string(bytes.error().index()));
    return *bytes;
}

// Reads the finished file with independent tools, each looking at another side of it: syntax,
// text, fonts, metadata, structure, attachments, outline and rendering.
TEST(Document, FullDocumentPassesTheTools) {
    test::TempDir dir;
    std::string file = dir.write("full.pdf", full_document());
    int rc = 0;
    std::string check = run("qpdf --check " + file, &rc);
    EXPECT_EQ(rc, 0) << check;
    EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;

    std::string text = run("pdftotext " + file + " -");
    EXPECT_NE(text.find("Office of fine affairs"), std::string::npos)
        << text;  // ligatures map back to text
    EXPECT_NE(text.find("Grüße aus Köln"), std::string::npos) << text;
    EXPECT_NE(text.find("Tarvel"), std::string::npos) << text;

    std::string fonts = run("pdffonts " + file);
    // The plus sign ends the tag that marks a subset font, and the trailing space keeps longer
    // names such as a bold variant from matching.
    EXPECT_NE(fonts.find("+DejaVuSans "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("+DejaVuSerif "), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(" no  "), std::string::npos) << fonts;  // all embedded, all subset

    std::string info = run("pdfinfo " + file);
    // The searched strings include the padding that pdfinfo puts after its labels. The two authors
    // and the two keywords are expected joined by a comma.
    EXPECT_NE(info.find("Title:           Writer test"), std::string::npos) << info;
    EXPECT_NE(info.find("Author:          Ada, Grace"), std::string::npos) << info;
    EXPECT_NE(info.find("Keywords:        a, b"), std::string::npos) << info;
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("Tagged:          yes"), std::string::npos) << info;

    std::string strct = run("pdfinfo -struct " + file);
    // "P (block)" is spelled out because a bare "P" would match other text in the listing.
    for (const char* tag : {"H1", "P (block)", "Figure", "Link", "Table", "TR", "TH", "TD"})
        EXPECT_NE(strct.find(tag), std::string::npos) << tag << "\n" << strct;

    std::string mu = run("mutool info " + file, &rc);
    EXPECT_EQ(rc, 0) << mu;
    std::string draw =
        run("mutool draw -q -o " + (dir.path / "mu-%d.png").string() + " -r 30 " + file, &rc);
    EXPECT_EQ(rc, 0) << draw;
    EXPECT_EQ(draw.find("error"), std::string::npos) << draw;

    std::string att = run("pdfdetach -list " + file);
    EXPECT_NE(att.find("data.csv"), std::string::npos) << att;
    std::string json = run("qpdf --json --json-key=outlines --json-key=pagelabels " + file);
    // Makes the searches below independent of qpdf's indentation. Spaces inside strings vanish
    // too, so no expected text may contain one.
    json.erase(
        std::remove_if(json.begin(), json.end(), [](char c) { return c == ' ' || c == '\n'; }),
        json.end());
    // "Office" has children and is closed; the top-level destination points 40 pt below the top.
    EXPECT_NE(json.find("\"/XYZ\",20,360,0],\"destpageposfrom1\":1,\"kids\":[{"), std::string::npos)
        << json;
    EXPECT_NE(json.find("\"open\":false,\"title\":\"Office\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"/S\":\"/r\""), std::string::npos) << json;
    // qpdf's JSON marks text strings with "u:", so this is the prefix "A-" with the Arabic style
    // of the second page.
    EXPECT_NE(json.find("\"/P\":\"u:A-\",\"/S\":\"/D\""), std::string::npos) << json;

    // The images go to files in the directory, so the returned string holds only messages.
    std::string ppm = run("pdftoppm -r 50 -png " + file + " " + (dir.path / "page").string(), &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ppm, "");  // poppler reports no syntax errors
}

// Pages with the kinds of stream data that are binary by nature: a JPEG
// passed through, and a page imported from another PDF file.
std::vector<std::uint8_t> binary_streams(const test::TempDir& dir, Settings settings) {
    // Makes a one-page document with whatever draw puts on it. It serves twice: for the file to
    // import from, and for the document under test.
    auto page_of = [](Settings st, const std::function<void(Surface&)>& draw) {
        Document doc(st);
        Page p = doc.start_page({{200, 100}, std::nullopt});
        draw(p.surface());
        std::move(p).finish();
        return *std::move(doc).finish();
    };
    auto src = page_of({}, [](Surface& s) {
        s.draw_path(*rect_path(0, 0, 100, 100), Fill{Color::rgb(255, 0, 0)}, std::nullopt);
        text(s, {110, 50}, "Imported", 14);
    });
    std::string pdf = dir.write("src.pdf", src);
    // With -singlefile the name gets no page number, so the next line can rely on img.jpg.
    run("pdftoppm -r 10 -jpeg -singlefile " + pdf + " " + (dir.path / "img").string());
    auto jpeg = Image::jpeg(test::read_file((dir.path / "img.jpg").string()), std::nullopt, false);
    auto source = PdfSource::from_bytes(SharedBytes::copy_of(src));
    // Comes before the lambda below dereferences both values.
    if (!jpeg || !source) throw std::runtime_error("fixture failed");
    return page_of(settings, [&](Surface& s) {
        s.draw_image(*jpeg, {100, 50});
        // Places the imported page under the JPEG. Its 200 by 100 points are drawn at half size,
        // 100 by 50.
        s.push_transform(Transform::translate(0, 50));
        s.draw_pdf_page(*source, 0, {100, 50});
        s.pop();
    });
}

TEST(Document, AsciiOnlyOutputHoldsTheSameDocument) {
    test::TempDir dir;
    Settings ascii;
    ascii.ascii_only = true;
    // Each pair is the same document written with and without ascii_only. Both calls of
    // binary_streams reuse the same file names in dir, which works because each reads its files
    // back before returning.
    for (auto [name, binary, armoured] :
         {std::tuple{"full", full_document(), full_document(ascii)},
          std::tuple{"streams", binary_streams(dir, {}), binary_streams(dir, ascii)}}) {
        SCOPED_TRACE(name);
        // Allows 0x20 to 0x7E, line feed and carriage return. A tab (0x09) or a UTF-8 byte such as
        // 0xC3 counts as bad.
        auto bad = std::find_if(armoured.begin(), armoured.end(), [](std::uint8_t c) {
            return c > 0x7E || (c < 0x20 && c != '\n' && c != '\r');
        });
        // The message is evaluated only on failure, so bad is not dereferenced when it is the end
        // iterator.
        EXPECT_TRUE(bad == armoured.end())
            << "byte " << int(*bad) << " at " << (bad - armoured.begin());
        std::string a = dir.write(std::string(name) + "-ascii.pdf", armoured);
        std::string b = dir.write(std::string(name) + "-binary.pdf", binary);
        int rc = 0;
        std::string check = run("qpdf --check " + a, &rc);
        EXPECT_EQ(rc, 0) << check;
        EXPECT_EQ(run("pdftotext " + a + " -"), run("pdftotext " + b + " -"));
        // Compares presence only: the "streams" pair sets no title, so there both sides are
        // expected to lack it.
        EXPECT_EQ(run("pdfinfo -meta " + a).find("Writer test") != std::string::npos,
                  run("pdfinfo -meta " + b).find("Writer test") != std::string::npos);
        // Without an output name pdftoppm writes the image to standard output, and -singlefile
        // limits it to the first page.
        std::string pa = run("pdftoppm -r 30 -singlefile " + a),
                    pb = run("pdftoppm -r 30 -singlefile " + b);
        // Keeps two empty outputs from passing as equal. Even the 200 by 100 page gives about 84 *
        // 42 * 3 = 10,584 bytes at 30 dpi.
        EXPECT_GT(pa.size(), 1000u);
        EXPECT_TRUE(pa == pb) << "the two files render differently";
    }
}

// Both documents are built from scratch, so anything taken from the clock, a random source or
// memory addresses would show up as a difference.
TEST(Document, OutputIsDeterministic) {
    EXPECT_EQ(full_document(), full_document());
}

// A tagged document of some thousand objects (a paragraph element and a
// link on each of 400 small pages), finished with `settings`.
std::expected<std::vector<std::uint8_t>, Error> many_objects(Settings settings,
                                                             bool given_identifier) {
    Document doc(std::move(settings));
    StructurePool pool;
    for (int page = 0; page < 400; ++page) {
        Page p = doc.start_page({{100, 100}, std::nullopt});
        // leaf names no parent, so what follows goes to the element opened here. It must be closed
        // through par before the next page opens its own.
        const std::size_t par = pool.open(StructKind::P, 1, std::uint64_t(page));
        for (int i = 0; i < 3; ++i) {
            // The identifier goes straight into the pool, but the marked content still has to be
            // ended after the path is drawn.
            pool.leaf(p.surface().start_tagged());
            p.surface().draw_path(*rect_path(float(i), 2, 5, 5), Fill{}, std::nullopt);
            p.surface().end_marked_content();
        }
        pool.leaf(p.add_link({{{10, 10, 40, 20}},
                              XyzDestination{0, 10, 10},
                              std::string("to the start"),
                              std::nullopt}));
        pool.close(par, {});
        std::move(p).finish();
    }
    doc.set_structure_tree(std::move(pool));
    Metadata m;
    m.title = "Many";
    m.language = "en";
    // Fixed, since the test below compares separately built documents byte by byte.
    m.creation_date = PdfDate{2024, 5, 6, 7, 8, 9, 0};
    if (given_identifier) m.identifier = "given";
    doc.set_metadata(std::move(m));
    return std::move(doc).finish();
}

// Where a Beside is given and nothing is handed back before the file, the
// objects made before the identifier are placed in the file while it is
// made, around the catalog that is set after it: the file is the one
// written in one go after the identifier (as where memory is handed back
// first) and the one written without a Beside, under settings that number
// objects after the identifier (metadata, output intent), leave out the
// information dictionary or give the identifier.
TEST(Document, FilePlacedBesideTheIdentifierIsTheOneWrittenAfterIt) {
    struct Case {
        const char* name;
        PdfVersion version;
        Validator validator;
        bool xmp, given_identifier;
    };
    const Case cases[] = {
        {"tagged", PdfVersion::Pdf17, Validator::None, false, false},
        {"metadata", PdfVersion::Pdf17, Validator::None, true, false},
        {"PDF 2.0", PdfVersion::Pdf20, Validator::None, true, false},
        {"PDF/A-2b", PdfVersion::Pdf17, Validator::PdfA2b, true, false},
        {"PDF/UA-1", PdfVersion::Pdf17, Validator::PdfUa1, true, false},
        {"given identifier", PdfVersion::Pdf17, Validator::None, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds the same document under the case's settings, varying only how the file is put
        // together.
        auto with = [&c](Beside* beside, void (*before_file)()) {
            Settings s;
            s.version = c.version;
            s.validator = c.validator;
            s.xmp = c.xmp;
            s.beside = beside;
            s.before_file = before_file;
            return many_objects(std::move(s), c.given_identifier);
        };
        test::ThreadBeside threads;
        const auto placed = with(&threads, nullptr);
        ASSERT_TRUE(placed.has_value());
        // The callback does nothing; its presence alone selects writing in one go after the
        // identifier.
        const auto after = with(&threads, [] {});
        const auto alone = with(nullptr, nullptr);
        // Guards the dereferences below. A failed ASSERT leaves the whole test, so the remaining
        // cases do not run.
        ASSERT_TRUE(after.has_value() && alone.has_value());
        // EXPECT_TRUE on the comparison keeps a failure from printing whole files. Since both
        // others must equal placed, checking that one with qpdf is enough.
        EXPECT_TRUE(*placed == *after);
        EXPECT_TRUE(*placed == *alone);
        test::TempDir dir;
        int rc = 0;
        const std::string check = run("qpdf --check " + dir.write("placed.pdf", *placed), &rc);
        EXPECT_EQ(rc, 0) << check;
    }
}

// No page is started and nothing is set. The file must still pass qpdf, whose exit code is nonzero
// for warnings as well as errors.
TEST(Document, EmptyDocumentIsValid) {
    test::TempDir dir;
    auto bytes = Document(Settings{}).finish();
    ASSERT_TRUE(bytes.has_value());
    int rc = 0;
    std::string out = run("qpdf --check " + dir.write("empty.pdf", *bytes), &rc);
    EXPECT_EQ(rc, 0) << out;
}

}  // namespace
}  // namespace pdfw
