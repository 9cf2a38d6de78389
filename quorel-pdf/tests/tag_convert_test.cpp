// The replay of the tag tree while pages are written: what the content
// streams mark, and the tree the conversion leaves (the developer view).
#include <gtest/gtest.h>

#include "pdf_test_support.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/pdf/artifact.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/pdf/tagging.hpp"
#include "tag_test_support.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

PdfExportOptions options_with(PdfValidator validator = PdfValidator::None) {
    PdfExportOptions options = pdf_default_options();
    options.conformance.validator = validator;
    return options;
}

// The converted tree of a compiled source, without source positions.
std::string converted(const std::string& source, PdfValidator validator = PdfValidator::None,
                      std::vector<Diagnostic>* errors = nullptr) {
    Compiled compiled(source);
    if (!compiled.ok()) return "compile error: " + compiled.first_error();
    auto tree = converted_tag_tree_text(compiled.document(), options_with(validator),
                                        [](NodeSpan) { return std::nullopt; });
    if (!tree) return "export error: " + tree.error().front().message.str();
    if (errors) *errors = tree->collected_errors;
    return tree->text;
}

// The marked-content operators and text shows of every content stream, one
// per line, pages and forms in file order.
std::string marks_of(const std::vector<uint8_t>& bytes) {
    PdfFile file(bytes);
    const std::string qdf = file.run("sh -c 'qpdf --qdf --object-streams=disable \"$0\" -'");
    std::string out;
    for (const std::string& text :
         lines_matching(qdf, R"(^(.*(BDC|BMC|EMC)|.*\) ?Tj|.*\] ?TJ)\s*$)")) {
        const bool show = text.ends_with("Tj") || text.ends_with("TJ");
        out += show ? std::string("show") : text;
        out += '\n';
    }
    return out;
}

std::string compiled_marks(const std::string& source, const PdfExportOptions& options) {
    Compiled compiled(source);
    if (!compiled.ok()) return "compile error: " + compiled.first_error();
    auto bytes = pdf(compiled.document(), options);
    if (!bytes) return "export error: " + bytes.error().front().message.str();
    return marks_of(*bytes);
}

std::size_t count(const std::string& text, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

TEST(TagConversion, RunsAreSpansWithTheirLanguageWhereTheGroupHasAnother) {
    const std::string marks = compiled_marks(
        "#set text(lang: \"en\")\nEbb and #text(lang: \"de\")[Flut] *strong*\n#line(length: 1cm)",
        options_with());
    // MCIDs count from 0 on the page; the German run alone says so, and a
    // run inside strong (a group without a language of its own) says "en".
    EXPECT_EQ(count(marks, "/Lang (de)"), 1u) << marks;
    EXPECT_EQ(count(marks, "/Lang (en)"), 1u) << marks;
    std::vector<int> mcids;
    for (const std::string& mcid : first_groups(marks, R"(/Span << /MCID (\d+))"))
        mcids.push_back(std::stoi(mcid));
    ASSERT_GE(mcids.size(), 3u);
    for (std::size_t i = 0; i < mcids.size(); ++i) EXPECT_EQ(mcids[i], int(i));
    // Every show lies in a span; the rule is an artifact of its own.
    EXPECT_EQ(count(marks, "show"), mcids.size()) << marks;
    EXPECT_EQ(count(marks, "/Artifact BMC"), 1u) << marks;
    EXPECT_EQ(count(marks, "BDC") + count(marks, "BMC"), count(marks, "EMC")) << marks;

    // Untagged, nothing is marked.
    PdfExportOptions untagged = options_with();
    untagged.tagged = false;
    const std::string plain = compiled_marks("Ebb and *strong*", untagged);
    EXPECT_EQ(count(plain, "BDC") + count(plain, "BMC"), 0u) << plain;
}

TEST(TagConversion, ArtifactsSpanPagesAndTilings) {
    // An artifact across page breaks: one sequence on each page, and
    // nothing inside it marked on its own. The footer of the last page, after
    // the artifact, is a pagination artifact; the earlier ones lie inside it.
    const std::string pages = compiled_marks(
        "#set page(width: 200pt, height: 120pt, margin: 20pt, footer: [F])\n"
        "#pdf.artifact[#lorem(60)]",
        options_with());
    EXPECT_EQ(count(pages, "/Span"), 0u) << pages;
    EXPECT_EQ(count(pages, "/Artifact BMC"), 4u) << pages;
    EXPECT_EQ(count(pages, "/Artifact << /Type /Pagination /Subtype /Footer >> BDC"), 1u) << pages;
    EXPECT_EQ(count(pages, "BDC") + count(pages, "BMC"), count(pages, "EMC")) << pages;

    // A tiling fill is one artifact in its pattern stream; inside an
    // artifact the pattern adds none.
    const std::string tile = "tiling(size: (6pt, 6pt))[#line(length: 6pt)]";
    const std::string plain =
        compiled_marks("#rect(width: 20pt, height: 20pt, fill: " + tile + ")", options_with());
    // The rectangle's own artifact and the pattern's.
    EXPECT_EQ(count(plain, "/Artifact BMC"), 2u) << plain;
    const std::string inside = compiled_marks(
        "#pdf.artifact[#rect(width: 20pt, height: 20pt, fill: " + tile + ")]", options_with());
    EXPECT_EQ(count(inside, "/Artifact BMC"), 1u) << inside;
}

TEST(TagConversion, ANoteOfAFootnoteInsideAnArtifactIsDrawnAsArtifact) {
    const std::string marks = compiled_marks("#pdf.artifact[x#footnote[n]]", options_with());
    EXPECT_EQ(count(marks, "/Span"), 0u) << marks;
    EXPECT_GE(count(marks, "show"), 3u) << marks;  // x, the marker, the note with its number
}

// Hand-built frames: an artifact, and a footnote whose note frame is laid
// out elsewhere than its place in the tree.
struct LogicalDoc {
    uint64_t next = 1;
    Content located(Content element) {
        return content_with_location(std::move(element), Hash128{next++, 9});
    }
    static void start(Frame& f, const Content& e) {
        frame_push_item(f, {}, FrameEntry(Tag::start(e, TagFlags{false, true})));
    }
    static void end(Frame& f, const Content& e) {
        frame_push_item(f, {},
                        FrameEntry(Tag::end(*content_location(e), {}, TagFlags{false, true})));
    }
    static void text(Frame& f) { frame_push_item(f, {}, FrameEntry(test::shaped("x"))); }
    static void note(Frame& f, const Content& footnote) {
        Frame inner = frame_new_hard(dims(50, 20));
        text(inner);
        GroupEntry group{std::move(inner)};
        group.parent = FrameParent{*content_location(footnote), 1};
        frame_push_item(f, {}, FrameEntry(std::move(group)));
    }
};

TEST(TagConversion, LogicalChildrenTakeTheArtifactStateOfTheirPlaceInTheTree) {
    LogicalDoc doc;
    const Content artifact = doc.located(make_content(ArtifactElem{}));
    const Content inside = doc.located(make_content(FootnoteElem{}));
    const Content outside = doc.located(make_content(FootnoteElem{}));
    Frame f = frame_new_hard(dims(200, 200));
    // The second footnote's marker lies outside any artifact.
    LogicalDoc::start(f, outside);
    LogicalDoc::end(f, outside);
    LogicalDoc::start(f, artifact);
    LogicalDoc::text(f);
    LogicalDoc::start(f, inside);
    LogicalDoc::end(f, inside);
    // Laid out inside the artifact, placed outside: the artifact pauses.
    LogicalDoc::note(f, outside);
    LogicalDoc::text(f);
    LogicalDoc::end(f, artifact);
    // Laid out outside the artifact, placed inside it: drawn as one.
    LogicalDoc::note(f, inside);
    std::vector<DocumentPage> pages;
    pages.push_back(page_of(std::move(f)));
    const auto bytes = pdf(introspected(std::move(pages)), options_with());
    ASSERT_TRUE(bytes) << bytes.error().front().message.str();
    EXPECT_EQ(marks_of(*bytes),
              "/Artifact BMC\nshow\nEMC\n"
              // A logical child's group has no language of its own.
              "/Span << /MCID 0 /Lang (en) >> BDC\nshow\nEMC\n"
              "/Artifact BMC\nshow\nEMC\n"
              "/Artifact BMC\nshow\nEMC\n");
}

TEST(TagConversion, PagesLeftOutStillReplayTheirEvents) {
    // Four pages of paragraphs, footnotes and a figure; only pages 2 and 3
    // are written, yet every group closes and every cursor ends at its end
    // (the export checks it).
    Compiled compiled(
        "#set page(height: 120pt)\n"
        "#for i in range(12) [Para #i#footnote[note #i] *bold*\n\n]\n"
        "#figure(table(columns: 2)[a][b], caption: [c])");
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    ASSERT_GE(compiled.document().pages.size(), 4u);
    PdfExportOptions options = options_with();
    options.page_ranges = std::vector<PageRange>{{2, 3}};
    const auto bytes = pdf(compiled.document(), options);
    ASSERT_TRUE(bytes) << bytes.error().front().message.str();
    auto tree = converted_tag_tree_text(compiled.document(), options,
                                        [](NodeSpan) { return std::nullopt; });
    ASSERT_TRUE(tree) << tree.error().front().message.str();
}

TEST(TagConversion, LinksFillOneSlotPerAnnotation) {
    const std::string source =
        "#set page(width: 120pt)\n#link(\"https://example.com\")[a link long enough to break "
        "over two lines]";
    // One annotation of several rectangles under PDF/UA-1, one per line
    // otherwise.
    const std::string ua = converted(source, PdfValidator::PdfUa1);
    const auto rects = first_match(ua, R"(annot 0 \((\d+) rects\))");
    ASSERT_TRUE(rects) << ua;
    const std::size_t lines = std::stoul((*rects)[1]);
    EXPECT_GE(lines, 2u);
    EXPECT_EQ(count(ua, "annot "), 1u) << ua;
    const std::string plain = converted(source);
    EXPECT_EQ(count(plain, "annot "), lines) << plain;
    EXPECT_EQ(count(plain, " (1 rect)"), lines) << plain;
}

TEST(TagConversion, ClosingGroupsAttachThemWhereTheStructureWantsThem) {
    // A link in an outline entry sits in a Reference.
    const std::string outline = converted("#outline()\n= Tides");
    EXPECT_TRUE(
        contains_match(outline, R"(OutlineEntry[^\n]*\n +#\d+ Standard Reference\n +#\d+ Link)"))
        << outline;
    // The figure sits in a wrapper; its caption waits in the figure's context.
    const std::string figure = converted("#figure(rect(), caption: [Tidal ranges])");
    EXPECT_TRUE(contains_match(figure, R"(#\d+ FigureWrapper[^\n]*\n +#(\d+) Figure)")) << figure;
    EXPECT_TRUE(contains_match(figure, R"(waiting\n  under #\d+\n    #\d+ Caption)")) << figure;
    // A term label joins its body's list item.
    const std::string terms = converted("/ Ebb: falling water\n/ Flood: rising water");
    EXPECT_EQ(count(terms, "Standard LI"), 2u) << terms;
    EXPECT_TRUE(contains_match(
        terms, R"(Standard LI\n      #\d+ TermsItemLabel\n.*\n.*\n      #\d+ TermsItemBody)"))
        << terms;
    EXPECT_EQ(count(terms, "waiting"), 0u) << terms;
}

TEST(TagConversion, BoxesGrowOnOnePageUnderPdfUa1Only) {
    // A 20 × 10 pt rectangle turned by 90° gives the box of its corners: 10
    // wide and 20 high.
    const std::string turned =
        "#figure(alt: \"r\", rotate(90deg, reflow: true, rect(width: "
        "20pt, height: 10pt)))";
    const std::string ua = converted(turned, PdfValidator::PdfUa1);
    const auto box =
        first_match(ua, R"(Figure[^\n]* bbox page 0 \[([-\d.]+) ([-\d.]+) ([-\d.]+) ([-\d.]+)\])");
    ASSERT_TRUE(box) << ua;
    EXPECT_NEAR(std::stod((*box)[3]) - std::stod((*box)[1]), 10, 0.05) << ua;
    EXPECT_NEAR(std::stod((*box)[4]) - std::stod((*box)[2]), 20, 0.05) << ua;
    EXPECT_EQ(count(converted(turned), "bbox page"), 0u);
    // A table over two pages has no box.
    const std::string table = converted(
        "#set page(height: 100pt)\n#table(..range(30).map(i => [#i]))", PdfValidator::PdfUa1);
    EXPECT_TRUE(contains_match(table, R"(Table[^\n]* dropped\n)")) << table;
}

// The text attributes of the runs as the converted view shows them.
TEST(TagConversion, TextAttributesOfTheRuns) {
    struct Case {
        const char* source;
        const char* attrs;
    };
    const Case cases[] = {
        // The run itself is set smaller: an absolute baseline shows plainly.
        {"#sub(baseline: 2pt)[x]", "text 0 shift=-2 size="},
        {"*#emph[x]*", "text 0 strong emph"},
        {"#highlight(fill: red)[#highlight(fill: none)[x]]", "text 0 highlight\n"},
        {"#highlight[x]", "text 0 highlight=#fffd11"},
        {"#strike[#underline[x]]", "text 0 underline\n"},
        {"#underline(stroke: 2pt + red)[#underline(stroke: 1pt + blue)[x]]",
         "text 0 underline thickness=1 color=#0074d9"},
        {"#underline(stroke: gradient.linear(red, blue))[x]", "text 0 underline\n"},
    };
    for (const Case& c : cases) {
        const std::string tree = converted(std::string("#set text(size: 10pt)\n") + c.source);
        EXPECT_NE(tree.find(c.attrs), std::string::npos) << c.source << "\n" << tree;
    }
    // Under PDF/UA-1 differing decorations are an error at the decoration
    // met first (the innermost); the same kind twice is none.
    std::vector<Diagnostic> errors;
    converted("#strike[#underline[x]]", PdfValidator::PdfUa1, &errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message.str(),
              "PDF/UA-1 error: cannot combine underline, overline, or strike");
    converted("#underline[#underline[x]]", PdfValidator::PdfUa1, &errors);
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace quorel::pdf
