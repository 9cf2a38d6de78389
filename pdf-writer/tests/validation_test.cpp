/*
 * Builds small documents through the writer and checks which errors come back from finishing them.
 * A table of cases drives one parameterised test: each case prepares a fresh document twice, once
 * breaking a single rule and once keeping it, and the compliant file is also put through qpdf. A
 * shared builder supplies a baseline page and runs the case's drawing hook while that page is
 * open, handing over metadata, outline and tags afterwards so that the hook can still change them.
 * The separate tests at the end look at the data the errors carry, at a document without a
 * validator, and at writer errors outside validation.
 */
#include <gtest/gtest.h>

#include <functional>

#include "state.hpp"
#include "support.hpp"

namespace pdfw {

// Reaches into the document's state to change the object limit, so that the TooManyObjects case
// can hit it with a handful of objects. That case sets 10 where the compliant run uses 8388607.
struct DocumentTesting {
    static void set_object_limit(Document& d, std::uint32_t n) { d.s_->profile.object_limit = n; }
};

namespace {

// Takes a corner and a size and turns them into two corners: (10, 10, 80, 80) becomes 10, 10 to
// 90, 90. Callers dereference the optional without testing it, so pass only rectangles the path
// builder accepts.
std::optional<Path> rect_path(float x, float y, float w, float h) {
    PathBuilder b;
    b.push_rect({x, y, x + w, y + h});
    return std::move(b).finish();
}

// A 1x1 grey image whose fields the tests adjust before wrapping it in an Image. It reports no
// alpha, so it adds no transparency of its own; a test that needs some derives from it and
// overrides alpha_channel.
struct Pixels : RasterSource {
    std::uint8_t bits = 8;
    std::uint64_t id = 1;
    bool wrong_size = false;
    std::uint32_t width() const override { return 1; }
    std::uint32_t height() const override { return 1; }
    ImageColorSpace color_space() const override { return ImageColorSpace::Gray; }
    std::uint8_t bits_per_component() const override { return bits; }
    std::vector<std::uint8_t> color_channel() const override {
        // One sample takes bits / 8 bytes, so 1 byte at 8 bits and 2 at 16. The 7 bytes of
        // wrong_size fit neither depth.
        return std::vector<std::uint8_t>(wrong_size ? 7 : bits / 8, 0x80);
    }
    std::optional<std::vector<std::uint8_t>> alpha_channel() const override { return std::nullopt; }
    // Depth is part of the identity, so the same id at 8 and at 16 bits gives two different
    // images.
    std::array<std::uint64_t, 2> identity() const override { return {id, bits}; }
};

// Give different ids where a test needs images that count as separate ones.
Image pixel(std::uint64_t id = 1, std::uint8_t bits = 8, bool interpolate = false) {
    auto p = std::make_shared<Pixels>();
    p->id = id;
    p->bits = bits;
    return Image::raster(p, interpolate);
}

// Draws at a fixed place and size. The location goes into shaping rather than through
// set_location, so a test that also wants one on the surface has to set it itself.
void text(Surface& s, const std::string& str, std::optional<std::uint64_t> loc = std::nullopt,
          const Font& f = test::font()) {
    auto g = test::shape(f, str, 12, loc);
    s.draw_glyphs({10, 20}, g, f, str, 12, Fill{}, std::nullopt);
}

// Glyph "A" standing for the given text.
void glyph_with_text(Surface& s, const std::string& str, std::uint64_t loc) {
    // The text range runs from 0 to the length in bytes, not characters, so the single glyph
    // covers the whole string. A three-byte UTF-8 sequence gives the range 0 to 3.
    std::vector<Glyph> g = {{36, 0, static_cast<std::uint16_t>(str.size()), 6, 0, 0, loc}};
    s.draw_glyphs({0, 50}, g, test::font(), str, 12, Fill{}, std::nullopt);
}

// A document that satisfies every profile: tagged, titled, dated, in English.
struct Builder {
    Settings settings;
    Metadata meta;
    StructureTree tree;
    std::vector<OutlineItem> outline;
    // Runs while the page is still open. The builder is passed in as well, so that the hook can
    // add to or clear the tag tree before it reaches the document.
    std::function<void(Document&, Page&, Builder&)> draw;

    // Fills in what the validators ask for before a case's setup runs, so a case such as
    // MissingTitle or MissingDate only has to reset one field.
    Builder(Validator v) {
        settings.validator = v;
        meta.title = "Title";
        meta.language = "en";
        meta.creation_date = PdfDate{2024, 1, 2, 3, 4, 5, 0, 0};
    }

    // Call this once per Builder. It inserts the baseline paragraph into the tree without clearing
    // what is there, so a second call would carry over a content identifier from the earlier
    // document. The tweak, if given, sees the document before it has a page.
    std::expected<std::vector<std::uint8_t>, Error> build(
        std::function<void(Document&)> tweak = nullptr) {
        Document doc(settings);
        if (tweak) tweak(doc);
        {
            // The page gets its own block so that it is finished and out of scope before the
            // document itself is finished.
            Page page = doc.start_page({{200, 200}, std::nullopt});
            // The baseline text is tagged, and the returned identifier goes into the paragraph
            // node below, which ties the drawn content to the structure tree.
            auto mc = page.surface().start_tagged();
            text(page.surface(), "Hello");
            page.surface().end_marked_content();
            TagNode p;
            p.kind = StructKind::P;
            p.children.push_back({mc});
            // Goes in front of the nodes a setup has already added, such as the figure of
            // MissingAltText, and before the hook runs, so the hook finds a tree that is not
            // empty.
            tree.children.insert(tree.children.begin(), StructNode{p});
            if (draw) draw(doc, page, *this);
            std::move(page).finish();
        }
        // Metadata, outline and tree are handed over only after the hook has run; earlier, the
        // nodes a hook adds or clears would not count.
        doc.set_metadata(meta);
        doc.set_outline(outline);
        doc.set_structure_tree(tree);
        return std::move(doc).finish();
    }
};

// One validation rule with the single error expected when it is broken. The name also becomes part
// of the test name, so it must be unique and hold only letters, digits and underscores.
struct Case {
    const char* name;
    Validator validator;
    ValidationKind kind;
    // The location the error must carry. Leaving it empty is a check too: the error must then have
    // none.
    std::optional<std::uint64_t> location;
    // Makes the document violate the rule when `bad`, comply otherwise.
    std::function<void(Builder&, bool bad)> setup;
};

// Patches a copy of an installed font in memory, leaving the file on disk alone. The DejaVu font
// has to be present at this path.
Font restricted_font() {
    auto bytes = test::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    std::vector<std::uint8_t> v(bytes.data.begin(), bytes.data.end());
    // Find the OS/2 table in the directory and set fsType to restricted licence.
    std::uint16_t n = static_cast<std::uint16_t>((v[4] << 8) | v[5]);
    for (std::uint16_t i = 0; i < n; ++i) {
        // The directory starts after a 12-byte header and has 16 bytes per record, so record 2
        // begins at byte 44.
        std::size_t rec = 12 + 16 * i;
        if (std::string(reinterpret_cast<char*>(&v[rec]), 4) == "OS/2") {
            // Bytes 8 to 11 of a record hold the table's offset from the start of the file, high
            // byte first.
            std::size_t off = (std::size_t(v[rec + 8]) << 24) | (v[rec + 9] << 16) |
                              (v[rec + 10] << 8) | v[rec + 11];
            // The field is a big-endian 16-bit value at byte 8 of the table, so these two bytes
            // make it 0x0002.
            v[off + 8] = 0;
            v[off + 9] = 2;
        }
    }
    return *Font::from_bytes(SharedBytes::copy_of(v));
}

// Writes a one-page file with no validator set, to serve as the source for embedding tests. The
// version matters to callers: a 1.7 source is what a 1.4 document has to refuse. The result is
// dereferenced unchecked, so the drawing must stay one that finishes without error.
std::vector<std::uint8_t> small_pdf(PdfVersion v) {
    Settings s;
    s.version = v;
    Document d(s);
    Page p = d.start_page({{100, 100}, std::nullopt});
    p.surface().draw_path(*rect_path(10, 10, 80, 80), Fill{Color::rgb(0, 128, 0)}, std::nullopt);
    std::move(p).finish();
    return *std::move(d).finish();
}

// Built on the first call and kept for the whole run. A new case must break exactly one rule when
// bad, because the test accepts a single error, and its compliant form must differ as little as
// possible so that the rule itself is what is tested.
const std::vector<Case>& cases() {
    static const std::vector<Case> list = {
        {"StringTooLong", Validator::PdfA2b, ValidationKind::StringTooLong, std::nullopt,
         [](Builder& b, bool bad) { b.meta.title = std::string(bad ? 40000 : 100, 'x'); }},
        {"NameTooLong", Validator::PdfA3b, ValidationKind::NameTooLong, std::nullopt,
         [](Builder& b, bool bad) {
             // The prefix has 12 characters, so the bad type is 142 long and the good one 22.
             // PDF/A allows 127 bytes in a name.
             std::string mime = "application/" + std::string(bad ? 130 : 10, 'x');
             b.draw = [mime](Document& d, Page&, Builder&) {
                 // Description, date and type are all supplied, since under PDF/A-3 a missing one
                 // would be reported as a further error.
                 d.attach_file({"a.bin", SharedBytes::copy_of(std::vector<std::uint8_t>{1, 2}),
                                mime, "desc", FileRelationship::Data, true,
                                PdfDate{2024, 1, 1, {}, {}, {}, {}, 0}, std::nullopt});
             };
         }},
        {"ArrayTooLong", Validator::PdfA1b, ValidationKind::ArrayTooLong, std::nullopt,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 // With an adjustment after each glyph, the array that shows the text grows with
                 // the glyph count: 9000 glyphs exceed the 8191 elements PDF/A-1 allows, while 100
                 // stay far below.
                 std::string s(bad ? 9000 : 100, 'w');
                 auto g = test::shape(test::font(), s, 1);
                 for (auto& x : g) x.x_advance *= 1.01f;  // forces an adjustment after each glyph
                 p.surface().draw_glyphs({0, 50}, g, test::font(), s, 1, Fill{}, std::nullopt);
             };
         }},
        {"DictTooLong", Validator::PdfA1b, ValidationKind::DictTooLong, std::nullopt,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 // Each image has its own id, so each needs its own entry in the page's resources.
                 // 4100 entries pass the PDF/A-1 limit of 4095 for a dictionary.
                 for (std::uint64_t i = 0; i < (bad ? 4100u : 10u); ++i)
                     p.surface().draw_image(pixel(i + 10), {1, 1});
             };
         }},
        {"RealTooLarge", Validator::PdfA1b, ValidationKind::RealTooLarge, std::nullopt,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 // The right edge lands at 40000, beyond the 32767 that PDF/A-1 allows for a real
                 // number.
                 p.surface().draw_path(*rect_path(0, 0, bad ? 40000 : 100, 10), Fill{},
                                       std::nullopt);
             };
         }},
        {"TooManyObjects", Validator::PdfA2b, ValidationKind::TooManyObjects, std::nullopt,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document& d, Page&, Builder&) {
                 // Lowered while the page is still open, so the objects written on finishing the
                 // document run into it.
                 DocumentTesting::set_object_limit(d, bad ? 10 : 8388607);
             };
         }},
        {"NestingTooDeep", Validator::PdfA2b, ValidationKind::NestingTooDeep, std::nullopt,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 // The two counts lie on either side of 28, the PDF/A limit for nested saves of
                 // the graphics state.
                 int n = bad ? 29 : 27;
                 for (int i = 0; i < n; ++i) p.surface().push_transform(Transform::translate(1, 0));
                 p.surface().draw_path(*rect_path(0, 0, 10, 10), Fill{}, std::nullopt);
                 // Each push needs its pop before the page is finished.
                 for (int i = 0; i < n; ++i) p.surface().pop();
             };
         }},
        // The limit holds for the page's content with the forms it draws.
        {"NestingTooDeepThroughAForm", Validator::PdfA2b, ValidationKind::NestingTooDeep,
         std::nullopt,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 // The levels are split between form and page: 14 on each side make 28 together,
                 // though neither side alone comes near the limit. The compliant run has 12 and
                 // 12, or 24.
                 int n = bad ? 14 : 12;
                 Surface form = p.surface().start_stream({10, 10});
                 for (int i = 0; i < n; ++i) form.push_transform(Transform::translate(1, 0));
                 form.draw_path(*rect_path(0, 0, 10, 10), Fill{}, std::nullopt);
                 for (int i = 0; i < n; ++i) form.pop();
                 // The form has to be finished into a stream before the page can draw it. The
                 // page's own transforms are pushed only afterwards, so that they surround the
                 // drawing of the form and not its recording.
                 Stream stream = std::move(form).finish_stream();
                 for (int i = 0; i < n; ++i) p.surface().push_transform(Transform::translate(1, 0));
                 p.surface().draw_stream(stream);
                 for (int i = 0; i < n; ++i) p.surface().pop();
             };
         }},
        {"PostScript", Validator::PdfA1b, ValidationKind::PostScript, 42,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 std::vector<GradientStop> stops = {{0, Color::rgb(255, 0, 0), 1},
                                                    {1, Color::rgb(0, 0, 255), 1}};
                 // Both paints use the same stops; only the kind of gradient differs. The sweep is
                 // the one that needs a PostScript function.
                 Paint paint = bad ? Paint(SweepGradient{{5, 5}, 0, 360, Transform{}, stops, true})
                                   : Paint(LinearGradient{
                                         {0, 0}, {1, 0}, Transform::scale(10, 10), stops, true});
                 // Set before drawing, because the expected error takes its location from the
                 // surface.
                 p.surface().set_location(42);
                 p.surface().draw_path(*rect_path(0, 0, 10, 10), Fill{paint}, std::nullopt);
             };
         }},
        {"MissingCmykProfile", Validator::PdfA2b, ValidationKind::MissingCmykProfile, std::nullopt,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 // The builder's settings supply no CMYK profile, so using such a colour is enough
                 // to break the rule. The RGB black needs none.
                 p.surface().draw_path(*rect_path(0, 0, 10, 10),
                                       Fill{bad ? Color::cmyk(0, 0, 0, 255) : Color::rgb(0, 0, 0)},
                                       std::nullopt);
             };
         }},
        {"TextNotDisplayable", Validator::PdfA2b, ValidationKind::TextNotDisplayable, 7,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 // Glyph 60000 does not exist in the test font, while 36 is its "A". The last
                 // value is the location the error must report; here it travels with the glyph and
                 // not with the surface.
                 std::vector<Glyph> g = {
                     {static_cast<std::uint16_t>(bad ? 60000 : 36), 0, 1, 6, 0, 0, 7}};
                 p.surface().draw_glyphs({0, 50}, g, test::font(), "A", 12, Fill{}, std::nullopt);
             };
         }},
        {"MissingCodePoint", Validator::PdfA2u, ValidationKind::MissingCodePoint, 8,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 // The bad glyph has the empty text range 0 to 0, so there is no character to map
                 // it to. The good one covers the single byte of "A".
                 std::vector<Glyph> g = {
                     {36, 0, static_cast<std::uint16_t>(bad ? 0 : 1), 6, 0, 0, 8}};
                 p.surface().draw_glyphs({0, 50}, g, test::font(), "A", 12, Fill{}, std::nullopt);
             };
         }},
        {"ForbiddenCodePoint", Validator::PdfA2u, ValidationKind::ForbiddenCodePoint, 9,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 // The three bytes are UTF-8 for U+FFFE, a noncharacter.
                 glyph_with_text(p.surface(), bad ? "\xEF\xBF\xBE" : "A", 9);
             };
         }},
        {"PrivateUseCodePoint", Validator::PdfA2a, ValidationKind::PrivateUseCodePoint, 10,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 auto mc = p.surface().start_tagged();
                 // The bytes decode to U+E000, the first code point of the private use area.
                 glyph_with_text(p.surface(), bad ? "\xEE\x80\x80" : "A", 10);
                 p.surface().end_marked_content();
                 TagNode t;
                 t.kind = StructKind::P;
                 t.children.push_back({mc});
             };
         }},
        {"RestrictedLicense", Validator::PdfA2b, ValidationKind::RestrictedLicense, std::nullopt,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 // Static, so the font is read and patched once although both runs pass through
                 // here.
                 static Font restricted = restricted_font();
                 text(p.surface(), "Hi", std::nullopt, bad ? restricted : test::font());
             };
         }},
        {"MissingLanguage", Validator::PdfUa1, ValidationKind::MissingLanguage, std::nullopt,
         [](Builder& b, bool bad) {
             if (bad) b.meta.language.reset();
         }},
        {"MissingTitle", Validator::PdfUa1, ValidationKind::MissingTitle, std::nullopt,
         [](Builder& b, bool bad) {
             if (bad) b.meta.title.reset();
         }},
        {"MissingAltText", Validator::PdfUa1, ValidationKind::MissingAltText, 11,
         [](Builder& b, bool bad) {
             TagNode fig;
             fig.kind = StructKind::Figure;
             // A tag node carries its own location; nothing is drawn for this figure, so the
             // surface could not provide one.
             fig.location = 11;
             if (!bad) fig.set(AttrName::Alt, std::string("A picture"));
             b.tree.children.push_back({fig});
         }},
        {"MissingHeadingTitle", Validator::PdfUa1, ValidationKind::MissingHeadingTitle,
         std::nullopt,
         [](Builder& b, bool bad) {
             // An entry with an empty title counts as one without a title.
             b.outline.push_back({bad ? "" : "Intro", {0, 0, 0}, {}, false});
         }},
        {"MissingOutline", Validator::PdfUa1, ValidationKind::MissingOutline, std::nullopt,
         [](Builder& b, bool bad) {
             // A heading in the tag tree is what makes an outline necessary; the baseline document
             // has neither and passes.
             TagNode h;
             h.kind = StructKind::Heading;
             h.heading_level = 1;
             b.tree.children.push_back({h});
             if (!bad) b.outline.push_back({"Intro", {0, 0, 0}, {}, false});
         }},
        {"MissingAnnotationAltText", Validator::PdfUa1, ValidationKind::MissingAnnotationAltText,
         12,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder& self) {
                 // The link is added and tagged in both runs, so the alternative text is the only
                 // difference. Its last value is the location the error is expected to carry.
                 auto id = p.add_link({{{0, 0, 10, 10}},
                                       UriTarget{"https://example.org"},
                                       bad ? std::nullopt : std::optional<std::string>("Example"),
                                       12});
                 TagNode link;
                 link.kind = StructKind::Link;
                 link.children.push_back({id});
                 self.tree.children.push_back({link});
             };
         }},
        {"MissingDate", Validator::PdfA2b, ValidationKind::MissingDate, std::nullopt,
         [](Builder& b, bool bad) {
             if (bad) b.meta.creation_date.reset();
         }},
        {"Transparency", Validator::PdfA1b, ValidationKind::Transparency, 13,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 p.surface().set_location(13);
                 // Only the opacity changes: 0.5 needs transparency, which PDF/A-1 does not have,
                 // and 1 does not.
                 p.surface().draw_path(*rect_path(0, 0, 10, 10),
                                       Fill{Color::rgb(255, 0, 0), bad ? 0.5f : 1.f}, std::nullopt);
             };
         }},
        {"SmoothScaling", Validator::PdfA2b, ValidationKind::SmoothScaling, 14,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page& p, Builder&) {
                 p.surface().set_location(14);
                 // The third argument asks for interpolation, which PDF/A forbids.
                 p.surface().draw_image(pixel(3, 8, bad), {10, 10});
             };
         }},
        {"EmbeddedFileForbidden", Validator::PdfA2b, ValidationKind::EmbeddedFile, 15,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document& d, Page&, Builder&) {
                 // The file comes with type, description and date, so the error is about attaching
                 // it at all under this profile and not about a missing detail. The compliant run
                 // attaches nothing.
                 if (bad)
                     d.attach_file({"a.txt", SharedBytes::copy_of(std::vector<std::uint8_t>{65}),
                                    "text/plain", "d", FileRelationship::Data, true,
                                    PdfDate{2024, 1, 1, {}, {}, {}, {}, 0}, 15});
             };
         }},
        {"EmbeddedFileMissingDescription", Validator::PdfA3b, ValidationKind::EmbeddedFile, 16,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document& d, Page&, Builder&) {
                 // PDF/A-3 permits attachments, so here the missing description alone is the
                 // violation.
                 d.attach_file({"a.txt", SharedBytes::copy_of(std::vector<std::uint8_t>{65}),
                                "text/plain", bad ? std::nullopt : std::optional<std::string>("d"),
                                FileRelationship::Data, true,
                                PdfDate{2024, 1, 1, {}, {}, {}, {}, 0}, 16});
             };
         }},
        {"MissingTags", Validator::PdfA2a, ValidationKind::MissingTags, std::nullopt,
         [](Builder& b, bool bad) {
             b.draw = [bad](Document&, Page&, Builder& self) {
                 // Removes the paragraph that build has just inserted. This works only because the
                 // hook runs after that insertion and before the tree is handed over.
                 if (bad) self.tree.children.clear();
             };
         }},
        {"EmbeddedPdfPage", Validator::PdfA2b, ValidationKind::EmbeddedPdfPage, 17,
         [](Builder& b, bool bad) {
             // A page the export drew itself (an SVG image) is allowed.
             b.draw = [bad](Document&, Page& p, Builder&) {
                 static PdfSource src =
                     *PdfSource::from_bytes(SharedBytes::copy_of(small_pdf(PdfVersion::Pdf17)));
                 p.surface().set_location(17);
                 // Both runs embed the same page of the same file; only the declared origin
                 // decides whether it is accepted.
                 p.surface().draw_pdf_page(
                     src, 0, {50, 50}, bad ? PdfPageOrigin::Foreign : PdfPageOrigin::OwnDrawing);
             };
         }},
    };
    return list;
}

class Validation : public testing::TestWithParam<Case> {};

// Runs the case in both forms. The broken one must yield one validation error with the expected
// kind and location, and the compliant one must finish and pass qpdf, which has to be installed.
TEST_P(Validation, TriggersAndCompliantCasePasses) {
    const Case& c = GetParam();
    Builder bad(c.validator);
    c.setup(bad, true);
    auto r = bad.build();
    ASSERT_FALSE(r.has_value()) << c.name;
    auto* v = std::get_if<errors::Validation>(&r.error());
    ASSERT_NE(v, nullptr) << c.name << " error index " << r.error().index();
    // Exactly one error shows that the baseline breaks nothing else and that the case does not
    // trip a second rule by accident.
    ASSERT_EQ(v->errors.size(), 1u) << c.name << " first kind " << int(v->errors[0].kind);
    EXPECT_EQ(v->errors[0].kind, c.kind);
    EXPECT_EQ(v->errors[0].location, c.location);

    // A new builder is needed because setup and build have both altered the first one.
    Builder good(c.validator);
    c.setup(good, false);
    auto ok = good.build();
    // On failure the message prints the kind of the first validation error, or the negated index
    // of the error type when it is another sort. A result of -4 thus means alternative 4.
    ASSERT_TRUE(ok.has_value())
        << c.name << " compliant case failed: "
        << (std::holds_alternative<errors::Validation>(ok.error())
                ? int(std::get<errors::Validation>(ok.error()).errors[0].kind)
                : -int(ok.error().index()));
    test::TempDir dir;
    int rc = 0;
    // Exit code 0 means that qpdf found neither errors nor warnings. It checks the file's syntax
    // and structure, not its conformance to the profile.
    std::string out = test::run("qpdf --check " + dir.write("ok.pdf", *ok), &rc);
    EXPECT_EQ(rc, 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, Validation, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) {
                             return std::string(i.param.name);
                         });

TEST(ValidationDetails, ErrorsCarryTheirData) {
    Builder b(Validator::PdfA2u);
    b.draw = [](Document&, Page& p, Builder&) {
        // The forbidden character is drawn before the missing glyph, yet it is expected second in
        // the list, which shows that errors do not follow drawing order.
        text(p.surface(), "A\xEF\xBB\xBF", 5);  // U+FEFF
        // The range 0 to 1 covers "Z", and that is the text the error must give back.
        std::vector<Glyph> g = {{60000, 0, 1, 6, 0, 0, 6}};
        p.surface().draw_glyphs({0, 50}, g, test::font(), "Z", 12, Fill{}, std::nullopt);
    };
    auto r = b.build();
    ASSERT_FALSE(r.has_value());
    const auto& list = std::get<errors::Validation>(r.error()).errors;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].kind, ValidationKind::TextNotDisplayable);  // reported in the order of kinds
    EXPECT_EQ(list[0].text, "Z");
    EXPECT_TRUE(list[0].font == test::font());
    EXPECT_EQ(list[1].kind, ValidationKind::ForbiddenCodePoint);
    EXPECT_EQ(list[1].codepoint, U'\uFEFF');
}

// The caller tells an image's transparency from a drawing's by the location;
// transparency the writer adds itself (bitmap colour glyphs) has none.
TEST(ValidationDetails, TransparencyCarriesTheLocationOfItsSource) {
    // One byte of alpha suffices for the 1x1 image; 0x80 is about half opaque.
    struct Translucent : Pixels {
        std::optional<std::vector<std::uint8_t>> alpha_channel() const override {
            return std::vector<std::uint8_t>{0x80};
        }
    };
    // Being static, the font can be used in the lambda below without a capture.
    static const Font emoji =
        *Font::from_bytes(test::read_file("/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"));
    struct Source {
        const char* name;
        std::function<void(Surface&)> draw;
        Location location;
    };
    std::vector<Source> sources = {
        {"image alpha",
         [](Surface& s) {
             s.set_location(40);
             s.draw_image(Image::raster(std::make_shared<Translucent>(), false), {10, 10});
             s.set_location(std::nullopt);
         },
         40},
        {"soft mask",
         [](Surface& s) {
             s.set_location(41);
             // The stream stays empty: pushing a soft mask is transparency enough, whatever the
             // mask contains.
             Surface m = s.start_stream({10, 10});
             s.push_soft_mask(std::move(m).finish_stream());
             s.pop();
         },
         41},
        {"bitmap glyph",
         [](Surface& s) {
             // The location is set on both the surface and the glyph, yet the expected error has
             // none. This shows that neither leaks into transparency the writer adds.
             s.set_location(42);
             text(s, "\xF0\x9F\x98\x80", 42, emoji);
         },
         std::nullopt},
    };
    for (const auto& src : sources) {
        SCOPED_TRACE(src.name);
        Builder b(Validator::PdfA1b);
        // Capturing by reference is fine because build calls the hook within this iteration.
        b.draw = [&](Document&, Page& p, Builder&) { src.draw(p.surface()); };
        auto r = b.build();
        ASSERT_FALSE(r.has_value());
        const auto& list = std::get<errors::Validation>(r.error()).errors;
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].kind, ValidationKind::Transparency);
        EXPECT_EQ(list[0].location, src.location);
    }
}

TEST(ValidationDetails, EmbeddedFileSubKindsUnderPdfA3) {
    Builder b(Validator::PdfA3b);
    b.draw = [](Document& d, Page&, Builder&) {
        // Type, description and date are all left out, and each must give an error of its own. The
        // expected order is date, description, type, which is not the order of these arguments.
        d.attach_file({"a.txt", SharedBytes::copy_of(std::vector<std::uint8_t>{65}), std::nullopt,
                       std::nullopt, FileRelationship::Data, true, std::nullopt, 3});
    };
    auto r = b.build();
    ASSERT_FALSE(r.has_value());
    const auto& list = std::get<errors::Validation>(r.error()).errors;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].file_issue, EmbeddedFileIssue::MissingDate);
    EXPECT_EQ(list[1].file_issue, EmbeddedFileIssue::MissingDescription);
    EXPECT_EQ(list[2].file_issue, EmbeddedFileIssue::MissingMimeType);
    for (const auto& e : list) EXPECT_EQ(e.location, 3u);
}

TEST(ValidationDetails, NoValidatorChecksNothing) {
    Builder b(Validator::None);
    // Drops the title, language and date of the baseline, then adds an overlong title, a CMYK
    // colour and transparency. Under a profile these would be errors; without a validator the
    // document must still finish.
    b.meta = {};
    b.meta.title = std::string(40000, 'x');
    b.draw = [](Document&, Page& p, Builder&) {
        p.surface().draw_path(*rect_path(0, 0, 10, 10), Fill{Color::cmyk(0, 0, 0, 255), 0.5f},
                              std::nullopt);
    };
    EXPECT_TRUE(b.build().has_value());
}

// Writer errors other than validation.
TEST(WriterErrors, TagIds) {
    Builder dup(Validator::None);
    TagNode a, c;
    a.kind = c.kind = StructKind::TH;
    a.set(AttrName::Id, std::string("x"));
    c.set(AttrName::Id, std::string("x"));
    // Only the second node has a location, so getting 21 back proves that the error points at the
    // repeat and not at the first use.
    c.location = 21;
    dup.tree.children = {{a}, {c}};
    auto r = dup.build();
    ASSERT_FALSE(r.has_value());
    ASSERT_TRUE(std::holds_alternative<errors::DuplicateTagId>(r.error()));
    EXPECT_EQ(std::get<errors::DuplicateTagId>(r.error()).location, 21u);

    Builder unknown(Validator::None);
    TagNode td;
    td.kind = StructKind::TD;
    td.location = 22;
    // No node in the tree has this id, so the reference cannot be resolved.
    td.set(AttrName::Headers, std::vector<std::string>{"nope"});
    unknown.tree.children = {{td}};
    r = unknown.build();
    ASSERT_FALSE(r.has_value());
    ASSERT_TRUE(std::holds_alternative<errors::UnknownTagId>(r.error()));
    EXPECT_EQ(std::get<errors::UnknownTagId>(r.error()).location, 22u);
}

TEST(WriterErrors, ImagesAndEmbeddedPdfs) {
    struct Step {
        PdfVersion version;
        std::function<void(Surface&)> draw;
        // Position of the expected alternative within the error variant. Reordering that variant
        // means changing the numbers in the table.
        std::size_t error_index;
    };
    // Static so that the lambdas in the table can use it without capturing it.
    static PdfSource src17 =
        *PdfSource::from_bytes(SharedBytes::copy_of(small_pdf(PdfVersion::Pdf17)));
    std::vector<Step> steps = {
        {PdfVersion::Pdf17,
         [](Surface& s) {
             auto p = std::make_shared<Pixels>();
             p->wrong_size = true;
             s.set_location(31);
             s.draw_image(Image::raster(p, false), {10, 10});
         },
         4},
        {PdfVersion::Pdf14,
         [](Surface& s) {
             // 16-bit components arrived with PDF 1.5, so a 1.4 document cannot hold this image.
             s.draw_image(pixel(5, 16), {10, 10});
         },
         7},
        {PdfVersion::Pdf14,
         [](Surface& s) {
             s.draw_pdf_page(src17, 0, {10, 10});
         },
         5},
        {PdfVersion::Pdf17,
         [](Surface& s) {
             // The source has a single page, so index 3 is out of range.
             s.draw_pdf_page(src17, 3, {10, 10});
         },
         6},
    };
    for (const auto& st : steps) {
        Settings set;
        set.version = st.version;
        Document d(set);
        Page p = d.start_page({{100, 100}, std::nullopt});
        st.draw(p.surface());
        std::move(p).finish();
        auto r = std::move(d).finish();
        ASSERT_FALSE(r.has_value());
        EXPECT_EQ(r.error().index(), st.error_index);
        // The checks from here on apply only to the steps that end in the matching error; for the
        // others get_if returns null and they are skipped.
        if (auto* e = std::get_if<errors::ImageFailed>(&r.error())) {
            EXPECT_EQ(e->location, 31u);
        }
        if (auto* e = std::get_if<errors::PdfVersionTooHigh>(&r.error())) {
            EXPECT_EQ(e->file_version, PdfVersion::Pdf17);
        }
    }
    // Sizes whose pixel count overflows are refused before any pixels are asked for.
    struct Huge : Pixels {
        std::uint32_t width() const override { return UINT32_MAX; }
        std::uint32_t height() const override { return UINT32_MAX; }
        // Throws so that a request for pixels made before the size check cannot go unnoticed.
        std::vector<std::uint8_t> color_channel() const override {
            throw std::logic_error("asked for pixels");
        }
    };
    Document d(Settings{});
    Page p = d.start_page({{100, 100}, std::nullopt});
    p.surface().draw_image(Image::raster(std::make_shared<Huge>(), false), {10, 10});
    std::move(p).finish();
    auto r = std::move(d).finish();
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(std::holds_alternative<errors::ImageFailed>(r.error()));

    // Malformed input must come back as an empty result at construction, before a document is
    // involved. The font bytes begin with a valid TrueType signature but stop right after it.
    EXPECT_FALSE(
        Image::jpeg(SharedBytes::copy_of(std::vector<std::uint8_t>{1, 2, 3}), std::nullopt, false));
    EXPECT_FALSE(Font::from_bytes(SharedBytes::copy_of(std::vector<std::uint8_t>{0, 1, 0, 0, 9})));
    EXPECT_FALSE(PdfSource::from_bytes(SharedBytes::copy_of(std::vector<std::uint8_t>{'x'})));
}

}  // namespace
}  // namespace pdfw
