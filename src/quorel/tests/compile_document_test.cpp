/*
 * Follows a document request to its reply: attached names are vetted, a compiler callback runs
 * against a RequestHost, and the outcome becomes PDF bytes, an SVG or an error text. The first
 * tests pass in compilers with fixed results, so the wording of reports is tested alone; others
 * keep the real driver but script the layout pass, and the later ones run the whole service.
 * Memoised results outlive a single request, so tests that need a cold compile evict them first,
 * in two steps. The order of warm compile, eviction and cold compile is therefore part of what
 * those tests check.
 */
#include "tarvel/quorel/compile_document.hpp"
#include "tarvel/quorel/error_report.hpp"

#include <gtest/gtest.h>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/query/state.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/utils/memo.hpp"
#include "unreadable_images.hpp"

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using quorel::Severity;
using tarvel::CompiledDocument;
using tarvel::CompilerDiagnostics;
using tarvel::CompileResult;
using tarvel::DocumentReply;
using tarvel::DocumentRequest;
using tarvel::RequestHost;

// The prefix keeps the two outcomes apart, so one string comparison checks both that a reply
// succeeded or failed and what it says.
std::string text_of(const DocumentReply& reply) {
    return reply ? "bytes:" + std::string(reply->begin(), reply->end()) : "error:" + reply.error();
}

using quorel::syntax::FileId;
using quorel::syntax::NodeSpan;

// The main file's id as every host answers it.
FileId main_file() {
    // Static, so the empty set is built once and outlives the hosts made here.
    static const tarvel::FontSet fonts{};
    return RequestHost("", {}, fonts).main_file();
}
// A diagnostic with this span belongs to no file, so its report has no "at" line.
constexpr NodeSpan no_file = NodeSpan::detached();

quorel::Diagnostic diagnostic(Severity severity, NodeSpan span, std::string message,
                              std::vector<std::string> hints = {}) {
    quorel::Diagnostic d;
    d.severity = severity;
    d.span = span;
    d.message = quorel::SharedString(message);
    for (const auto& hint : hints) d.hints.push_back(quorel::SharedString(hint));
    return d;
}

// Order is kept, and the report tests rely on it: error blocks come out in the order listed here.
CompilerDiagnostics list(std::initializer_list<quorel::Diagnostic> items) {
    CompilerDiagnostics out;
    for (const auto& item : items) out.push_back(item);
    return out;
}

// A compiled document whose page count and PDF outcome the test picks. A pdf_result left alone is
// a success with no bytes, because a default-constructed std::expected holds a value. Neither
// export touches the warnings it is handed.
struct FakeDocument : CompiledDocument {
    std::size_t pages = 0;
    std::expected<tarvel::OutputBytes, CompilerDiagnostics> pdf_result;
    std::size_t page_count() const override { return pages; }
    std::expected<tarvel::OutputBytes, CompilerDiagnostics> pdf(
        CompilerDiagnostics&) const override {
        return pdf_result;
    }
    std::expected<std::string, CompilerDiagnostics> svg_of_first_page(
        CompilerDiagnostics&) const override {
        return "<svg>page 1</svg>";
    }
};

// The errors are captured by value because the compiler is called after this function has
// returned. The second part of the result, the warnings, stays empty.
tarvel::Compiler failing_with(CompilerDiagnostics errors) {
    return [errors](const RequestHost&) { return CompileResult{std::unexpected(errors), {}}; };
}

tarvel::Compiler succeeding_with(std::size_t pages,
                                 std::expected<tarvel::OutputBytes, CompilerDiagnostics> pdf) {
    // The document is made inside the lambda, so each call hands out one of its own. A captured
    // unique_ptr could be given away once only and would make the lambda impossible to copy.
    return [pages, pdf](const RequestHost&) {
        auto document = std::make_unique<FakeDocument>();
        document->pages = pages;
        document->pdf_result = pdf;
        CompileResult result{std::move(document), {}};
        // A warning next to a success must not reach the reply; the exact texts compared in the
        // tests below would change if it did.
        result.warnings.push_back(diagnostic(Severity::warning, no_file, "unused"));
        return result;
    };
}

DocumentReply run(std::string source, const tarvel::Compiler& compiler, bool svg = false,
                  std::vector<std::string>* warnings = nullptr) {
    // The request is filled by position: source, attached files, the SVG switch, a field left at
    // its default, and where to put warnings. Null in the last place means the caller does not
    // want them.
    return tarvel::compile_document(DocumentRequest{std::move(source), {}, svg, {}, warnings},
                                    compiler);
}

// Together the cases give the rule: the exact lower-case prefix, one level below it, and a name of
// ASCII letters, digits, dots, hyphens and underscores that is not made of dots alone. So
// "media/a..b" and "media/.png" pass, while "media/..." fails although it names no parent
// directory.
TEST(AttachedNames, OnlyPlainMediaNamesAreAllowed) {
    for (const char* name :
         {"media/", "media/.", "media/..", "media/...", "media/a/b", "Media/a", "a.png",
          "media/a b", "media/\xC3\xA1", "media/a\\b", "/media/a", "media", ""}) {
        EXPECT_FALSE(tarvel::attached_name_allowed(name)) << name;
    }
    for (const char* name : {"media/.png", "media/a..b", "media/Ab9-_.x", "media/0", "media/a"}) {
        EXPECT_TRUE(tarvel::attached_name_allowed(name)) << name;
    }
    // One bad name refuses the whole request even with a good one beside it, and the message
    // quotes the bad one.
    tarvel::RequestFiles files;
    files["media/a..b"] = {};
    files["media/a/b"] = {};
    auto reply = tarvel::compile_document(DocumentRequest{"", std::move(files), false, {}});
    EXPECT_EQ(text_of(reply),
              "error:The file \"media/a/b\" is not allowed: only files in media/ can come with a "
              "document.");
}

TEST(ErrorReport, WritesOneBlockPerErrorWithLocationAndHints) {
    // "é" is two bytes: the column counts characters.
    std::string source = "first line\nx\xC3\xA9y #bad\n";
    // The first line with its newline fills bytes 0 to 10. Then x is byte 11, "é" bytes 12 and 13,
    // y 14, the space 15 and "#" 16. Counting bytes would give column 6 instead of 5.
    NodeSpan bad = NodeSpan::from_range(main_file(), 16,
                                        20);  // "#bad": after the four characters "xéy " of line 2
    // Four entries for four treatments: the warning is dropped together with its hint, the error
    // in the main file gets a place and its hints, and the errors with a detached span or a span
    // in another file keep just their message.
    auto reply =
        run(source,
            failing_with(list({
                diagnostic(Severity::warning, bad, "a warning", {"never shown"}),
                diagnostic(Severity::error, bad, "unknown variable: bad",
                           {"check the name", "or define it"}),
                diagnostic(Severity::error, no_file, "no file here"),
                diagnostic(Severity::error, NodeSpan::from_range(FileId{7}, 0, 1), "another file"),
            })));
    // The first "error:" comes from text_of, the second from the report. An empty line separates
    // the blocks and none follows the last.
    EXPECT_EQ(text_of(reply),
              "error:error: unknown variable: bad\n"
              "  at document.qrl:2:5\n"
              "  hint: check the name\n"
              "  hint: or define it\n"
              "\n"
              "error: no file here\n"
              "\n"
              "error: another file");
}

// Offsets count bytes, while the answers are lines and characters counted from 1. LF, CR, vertical
// tab, U+0085 and U+2028 each end a line, and CR LF ends one line, not two.
TEST(ErrorReport, PlacesBytesByLinesAndCharacters) {
    struct Case {
        std::string_view text;
        std::size_t start, line, column;
    };
    const Case cases[] = {
        {"abc\ndef", 0, 1, 1},
        {"abc\ndef", 7, 2, 4},
        {"abc\nde\xC3\xA9zf", 8, 2, 4},
        {"abc\nde\xC3\xA9zf", 7, 2, 1},
        {"abc\ndef", 8, 1, 1},
        {"a\xC3\xA9", 2, 1, 1},
        {"a\r\nb", 3, 2, 1},
        {"a\rb\x0B"
         "c",
         4, 3, 1},
        {"a\xE2\x80\xA8"
         "b",
         4, 2, 1},
        {"a\xC2\x85"
         "b\n",
         4, 2, 2},
        {"", 0, 1, 1},
    };
    for (const auto& c : cases) {
        auto at = tarvel::place_in_text("p", c.text, c.start);
        EXPECT_EQ(at.line, c.line) << c.text << " @" << c.start;
        EXPECT_EQ(at.column, c.column) << c.text << " @" << c.start;
    }
}

// A failure without one diagnostic of error severity still needs a text, so an empty list and a
// list of warnings both give the generic sentence.
TEST(ErrorReport, AnswersWithTheGenericOrTheExportTexts) {
    const std::string generic = "error:The Quorel compiler could not compile the document.";
    EXPECT_EQ(text_of(run("a", failing_with({}))), generic);
    EXPECT_EQ(
        text_of(run(
            "a", failing_with(list({diagnostic(Severity::warning, no_file, "only a warning")})))),
        generic);

    // The fake returns SVG markup even with zero pages, so this message shows that the page count
    // is checked before the page is asked for.
    EXPECT_EQ(text_of(run("a", succeeding_with(0, {}), true)), "error:The document has no page.");
    EXPECT_EQ(text_of(run("a", succeeding_with(3, {}), true)), "bytes:<svg>page 1</svg>");
    EXPECT_EQ(text_of(run("a", succeeding_with(1, std::vector<std::uint8_t>{'%', 'P'}))),
              "bytes:%P");
    // Errors raised by the export take the same report format as errors of the compilation.
    EXPECT_EQ(text_of(run("a", succeeding_with(1, std::unexpected(list({diagnostic(
                                                      Severity::error, no_file,
                                                      "PDF/A forbids this", {"drop it"})}))))),
              "error:error: PDF/A forbids this\n  hint: drop it");
}

TEST(CompileDocument, TheHostSeesTheRequest) {
    tarvel::RequestFiles files;
    files["media/a.bin"] = {1, 2, 3};
    std::string seen;
    tarvel::Compiler probe = [&](const RequestHost& host) {
        // No package in the id means a file of the project itself, which is where attached files
        // live.
        auto media =
            FileId::intern(std::nullopt, quorel::syntax::ProjectPath::normalize("media/a.bin"));
        seen = std::string(host.source(host.main_file())->text()) + "|" +
               std::to_string(quorel::bytes_data(*host.file(*media)).size()) + "|" +
               std::to_string(host.font_book().descriptions.size());
        // An empty error list ends the request at once. The reply is ignored; what counts is the
        // string the probe has filled by then.
        return CompileResult{std::unexpected(CompilerDiagnostics{}), {}};
    };
    tarvel::compile_document(DocumentRequest{"src", std::move(files), false, {}}, probe);
    // Three is the size of the attached file. The number of font descriptions after the last bar
    // is left open, as the test does not choose the fonts.
    EXPECT_TRUE(seen.starts_with("src|3|")) << seen;
}

}  // namespace

namespace {

// The real driver through the service, with a scripted layout pass.
DocumentReply run_driver(std::string source, const quorel::LayoutDocumentFn& layout,
                         std::vector<std::string>* warnings) {
    // The lambda borrows the layout function, which is enough because run has finished before this
    // function returns.
    tarvel::Compiler compiler = [&](const RequestHost& host) {
        return tarvel::compile(host, layout);
    };
    return run(std::move(source), compiler, false, warnings);
}

TEST(CompileDocument, EvaluationErrorsPointIntoTheDocument) {
    // The old entry shows that the caller's list is replaced, not appended to, and that a failed
    // compilation replaces it as well.
    std::vector<std::string> warnings{"stale"};
    auto reply = tarvel::compile_document(
        DocumentRequest{"#let f(x) = x\n#f(1, 2)\n", {}, false, {}, &warnings});
    // In "#f(1, 2)" the hash is column 1 and the 2 is column 7: the place is the surplus argument,
    // not the call.
    EXPECT_EQ(text_of(reply), "error:error: unexpected argument\n  at document.qrl:2:7");
    EXPECT_TRUE(warnings.empty());
}

TEST(CompileDocument, LaidOutPagesBecomeAPdfAndWarningsAreOnlyHandedOut) {
    int passes = 0;
    quorel::LayoutDocumentFn one_page =
        [&](quorel::PassContext& engine, const quorel::Content&,
            quorel::StyleChain) -> quorel::DiagResult<quorel::LaidOutDocument> {
        // Counts the layout passes, to show below that a page with nothing to look up settles
        // after the first.
        ++passes;
        engine.sink->warn(
            diagnostic(Severity::warning, NodeSpan::detached(), "from layout", {"a hint"}));
        quorel::LaidOutDocument document;
        document.pages.push_back(quorel::DocumentPage{});
        return document;
    };
    std::vector<std::string> warnings;
    auto reply = run_driver("#text(font: \"nowhere sans\")[x]", one_page, &warnings);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(text_of(reply).starts_with("bytes:%PDF-")) << text_of(reply).substr(0, 20);
    EXPECT_EQ(passes, 1);
    // Column 13 is the opening quote of the font name. The warning from evaluation comes before
    // the one from layout, and the latter has a detached span and so no place.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "warning: unknown font family: nowhere sans\n  at document.qrl:1:13",
                            "warning: from layout\n  hint: a hint"}));
    // Without asking, nothing is written.
    EXPECT_TRUE(run_driver("x", one_page, nullptr));
}

// One page holding a located update of state "s" to its final value plus
// one: the document never settles.
quorel::DiagResult<quorel::LaidOutDocument> self_updating(quorel::PassContext& engine,
                                                          const quorel::Content&,
                                                          quorel::StyleChain) {
    using namespace quorel;
    State state(SharedString("s"), Value(int64_t{0}));
    // The values are read through the engine, so a pass sees the update placed by the pass before.
    // Starting from 0, the first pass places 1, the next reads 1 and places 2, and so on. Taking
    // the last entry relies on the sequence holding at least the initial value.
    SharedVector<Value> sequence = QTRY(state.sequence(engine));
    Content update = make_content(StateUpdateElem{
        SharedString("s"), StateUpdate{Value(sequence[sequence.size() - 1].get<int64_t>() + 1)}});
    // The location is the same in each pass, so it is the same element every time and just its
    // value differs.
    update = content_with_location(update, Location{1, 2});
    std::vector<DocumentPage> pages(1);
    pages[0].frame = frame_new_hard({AbsoluteLength::pt(100), AbsoluteLength::pt(100)});
    pages[0].supplement = empty_content();
    frame_push_item(pages[0].frame, Point{}, FrameEntry(Tag::start(update, TagFlags{true, false})));
    // This points at the frame inside the vector, so the page must be finished by now and the
    // vector must not grow afterwards. In the braces below, pages is moved before introspect_pages
    // runs, since braced initialisers are evaluated left to right.
    IntrospectedPage introspected{&pages[0].frame, pages[0].numbering, pages[0].supplement};
    // Moving the pages keeps their frames where the index saw them.
    return LaidOutDocument{std::move(pages), {}, introspect_pages(std::span(&introspected, 1))};
}

TEST(CompileDocument, TheNonConvergenceWarningIsHandedOutOnce) {
    std::vector<std::string> warnings;
    auto reply = run_driver("= Title", quorel::LayoutDocumentFn(&self_updating), &warnings);
    // Failing to settle is no error: the document is still exported, and the warning tells the
    // caller about it.
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "warning: layout did not converge within 5 attempts\n"
                            "  hint: check if any states or queries are updating themselves"});
}

TEST(CompileDocument, TheServiceLaysOutPagesAndExportsThemAsPdf) {
    std::vector<std::string> warnings;
    // Without a compiler argument the service uses its own, so this runs real layout and real
    // export.
    auto reply = tarvel::compile_document(
        DocumentRequest{"#block(width: 10pt, height: 10pt, fill: red)", {}, false, {}, &warnings});
    EXPECT_TRUE(text_of(reply).starts_with("bytes:%PDF-")) << text_of(reply).substr(0, 80);
    EXPECT_TRUE(warnings.empty());
    // An SVG request gets the first page's SVG document.
    const std::string svg =
        text_of(tarvel::compile_document(DocumentRequest{"#block(height: 1pt)", {}, true, {}}));
    // The source sets no page size, so the page is A4 in points: 210 mm / 25.4 * 72 is 595.2755...
    // and 297 mm / 25.4 * 72 is 841.8897...
    EXPECT_TRUE(svg.starts_with(
        "bytes:<svg class=\"quorel-doc\" viewBox=\"0 0 595.2755905511812 841.8897637795276\""))
        << svg.substr(0, 120);
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

// What an export leaves out is said in every reply, also when the export
// is the one kept from the request before: an SVG image whose drawing the
// renderer refuses (a million references to one group) in PDF export, a page
// of a PDF file that the renderer cannot read in SVG export.
TEST(CompileDocument, AnImageTheExportLeavesEmptyIsWarnedOfInEveryReply) {
    const std::string svg = quorel::test::svg_past_the_instancing_limit();
    // Column 2 is the image call behind the hash, not the path inside it. The hints name the cause
    // first and the effect on the export second.
    const std::string expected =
        "warning: the SVG image could not be drawn\n  at document.qrl:1:2\n"
        "  hint: the SVG renderer refused to draw it\n  hint: the image stays empty in PDF export";
    // The second round repeats the request exactly, so its export can be the kept one. The warning
    // has to be kept with it, because nothing is drawn again that could raise it anew.
    for (int request = 0; request < 2; ++request) {
        std::vector<std::string> warnings;
        auto reply = tarvel::compile_document(
            DocumentRequest{"#image(\"media/fan.svg\", width: 20pt)",
                            {{"media/fan.svg", std::vector<std::uint8_t>(svg.begin(), svg.end())}},
                            false,
                            {},
                            &warnings});
        EXPECT_TRUE(text_of(reply).starts_with("bytes:%PDF-")) << text_of(reply).substr(0, 80);
        EXPECT_EQ(warnings, std::vector<std::string>{expected}) << request;
    }
    // The reverse pairing, with the SVG switch on: the reply is still a page, and the image is
    // missing from it.
    const std::string damaged = quorel::test::pdf_the_renderer_cannot_read();
    std::vector<std::string> warnings;
    auto reply = tarvel::compile_document(DocumentRequest{
        "#image(\"media/damaged.pdf\", width: 20pt)",
        {{"media/damaged.pdf", std::vector<std::uint8_t>(damaged.begin(), damaged.end())}},
        true,
        {},
        &warnings});
    EXPECT_TRUE(text_of(reply).starts_with("bytes:<svg")) << text_of(reply).substr(0, 80);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "warning: the PDF image could not be converted\n  at document.qrl:1:2\n"
                            "  hint: the page could not be read\n"
                            "  hint: the image stays empty in SVG and HTML export"});
}

// A document that exports as before is given the file kept from the last
// export, shared rather than copied.
TEST(CompileDocument, AnUnchangedExportSharesTheKeptFile) {
    const std::string source = "= Kept\nThe same file twice.";
    auto first = tarvel::compile_document(DocumentRequest{source, {}, false, {}});
    auto again = tarvel::compile_document(DocumentRequest{source, {}, false, {}});
    ASSERT_TRUE(first && again);
    EXPECT_TRUE(std::string(first->begin(), first->end()).starts_with("%PDF-"));
    // Equal addresses show sharing, where equal contents would also hold for a copy. Both replies
    // are alive here, so the address cannot be one that was freed and used again.
    EXPECT_EQ(first->data(), again->data());
    // Both replies refer to one buffer, so taking the bytes out of one must leave the other whole.
    EXPECT_EQ(std::move(*again).take(), std::vector<std::uint8_t>(first->begin(), first->end()));
}

// A caller that asks for the leftovers gets them whether or not the
// document compiled, and the same reply.
// The caches' eviction step comes with the leftovers: taken once a
// compilation, when they are dropped; not after the same document again,
// which is the kept compilation (a failure is not kept).
TEST(CompileDocument, LeftoversAreHandedToTheCaller) {
    using quorel::memo_detail::current_generation;
    // The second source names an unknown variable and fails, which is why its compilation is not
    // kept.
    for (const auto& [source, kept] :
         {std::pair{"#block(height: 1pt)", true}, {"#nothing", false}}) {
        std::shared_ptr<void> leftovers;
        DocumentRequest request{source, {}, false, {}};
        request.leftovers = &leftovers;
        // With a generation of 10 before the call, it is still 10 while the leftovers are held and
        // 11 once they are dropped. The repeat asks for no leftovers, so a step it needs is taken
        // before it returns: the kept document stays at 11, the failing one is compiled again and
        // reaches 12.
        const uint64_t before = current_generation();
        const std::string reply = text_of(tarvel::compile_document(std::move(request)));
        EXPECT_EQ(current_generation(), before) << source;
        EXPECT_NE(leftovers, nullptr) << source;
        // Dropping the last reference is what triggers the eviction step, so the caller decides
        // when that work is done.
        leftovers.reset();
        EXPECT_EQ(current_generation(), before + 1) << source;
        EXPECT_EQ(reply, text_of(tarvel::compile_document(DocumentRequest{source, {}, false, {}})));
        EXPECT_EQ(current_generation(), before + (kept ? 1 : 2)) << source;
    }
}

// The same text with an attached file changed (a module it imports, an
// image it shows) is compiled again, not given the file of the text before:
// its PDF is the one a cold compile of the new request writes.
TEST(CompileDocument, AChangedAttachedFileIsSeenUnderTheSameText) {
    const std::string source =
        "#import \"media/part.qrl\": word\nThe #word.\n#image(\"media/dot.svg\", width: 2cm)";
    auto svg = [](const char* colour) {
        const std::string text = std::string(
                                     "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                                     "width=\"10\" height=\"10\"><rect width=\"10\" "
                                     "height=\"10\" fill=\"") +
                                 colour + "\"/></svg>";
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    auto module = [](const char* word) {
        const std::string text = std::string("#let word = [") + word + "]";
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    auto pdf = [&](const char* word, const char* colour) {
        tarvel::RequestFiles files{{"media/part.qrl", module(word)},
                                   {"media/dot.svg", svg(colour)}};
        return text_of(tarvel::compile_document(DocumentRequest{source, files, false, {}}));
    };
    const std::string first = pdf("tide", "red");
    ASSERT_TRUE(first.starts_with("bytes:%PDF-")) << first.substr(0, 200);
    // Sets the baseline: with nothing changed, the bytes repeat, so a difference below comes from
    // the changed file.
    EXPECT_EQ(pdf("tide", "red"), first);
    // One file changes at a time, first the module and then the image, so a change that goes
    // unseen can be traced to one of them.
    for (const auto& [word, colour] : {std::pair{"basin", "red"}, {"tide", "blue"}}) {
        const std::string changed = pdf(word, colour);
        EXPECT_NE(changed, first) << word << " " << colour;
        // One step spares what was used since the step before, so a second is needed to make the
        // next compile a cold one.
        quorel::evict_memo_caches(0);
        quorel::evict_memo_caches(0);
        // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both PDFs.
        EXPECT_TRUE(changed == pdf(word, colour)) << word << " " << colour << " against cold";
        // Puts the original document back into the caches, so the next variant also starts warm
        // from it, as the first one did.
        pdf("tide", "red");
    }
}

// Compiled just after the document as it was, an edited document comes out
// byte for byte as it does with nothing cached: the equations that stayed,
// the one edited and the one whose name now means another value.
TEST(CompileDocument, AnEditedDocumentComesOutAsItWouldCold) {
    // The text "$kk + 1$" is the same in both versions, while kk is 1 in the first and 2 in the
    // second. A result looked up by the equation's text alone would be the old one.
    auto source = [](const std::string& kk, const std::string& edited) {
        return "#set math.equation(numbering: \"(1)\")\n#let kk = " + kk +
               "\n$ frac(a_1, b + 2) $ <first>\nSee @first, $x_2^3 + sqrt(y)$ and $kk + 1$.\n"
               "$ mat(1, 2; 3, " +
               edited + ") $\n$ (a + b) [c - d] |e| $\n";
    };
    auto pdf = [](const std::string& text) {
        return text_of(tarvel::compile_document(DocumentRequest{text, {}, false, {}}));
    };
    const std::string after = source("2", "5");
    // The reply is not needed; this call just fills the caches with the earlier version.
    pdf(source("1", "4"));
    const std::string edited = pdf(after);
    ASSERT_TRUE(edited.starts_with("bytes:%PDF-")) << edited.substr(0, 80);
    // Twice: the first step keeps the export, which ran after the
    // compilation's own step.
    quorel::evict_memo_caches(0);
    quorel::evict_memo_caches(0);
    const std::string cold = pdf(after);
    EXPECT_TRUE(edited == cold) << "the edited document's PDF differs from a cold compile";
}

// A short report (outline, headings, footnotes, a list, an equation, a table)
// edited at random 50 times, as someone typing: each recompile's PDF equals
// the one a cold compile of the same source writes. Some steps change
// nothing and some undo the step before, so that earlier results are met
// again.
TEST(CompileDocument, RandomEditsComeOutAsTheyWouldCold) {
    // The seed is fixed, so a failure can be repeated. That holds for one standard library, as the
    // mapping done by uniform_int_distribution is left to the implementation.
    std::mt19937 random(156);
    std::vector<std::vector<std::string>> paragraphs(4);
    const std::vector<std::string> words{"tide", "rises", "and",     "falls",
                                         "over", "the",   "shallow", "basin"};
    for (std::size_t s = 0; s < paragraphs.size(); ++s)
        for (int p = 0; p < 3; ++p) {
            std::string text;
            // Steps of 5 through 8 words visit each word before one repeats: the first paragraph
            // begins tide, the, and, basin, over, rises, shallow, falls. The offsets by section
            // and paragraph vary the start.
            for (int w = 0; w < 30; ++w)
                text += (w ? " " : "") + words[(s * 7 + p * 3 + w * 5) % words.size()];
            paragraphs[s].push_back(text);
        }
    // Captures the paragraphs by reference, so each call writes out their state at that moment.
    auto source = [&] {
        std::string out =
            "#set page(height: 12cm, numbering: \"1\")\n#set heading(numbering: \"1.1\")\n"
            "#set math.equation(numbering: \"(1)\")\n#outline()\n";
        for (std::size_t s = 0; s < paragraphs.size(); ++s) {
            const std::string n = std::to_string(s);
            out += "= Section " + n + "\n== Part " + n + "\n";
            for (std::size_t p = 0; p < paragraphs[s].size(); ++p) {
                out += paragraphs[s][p];
                // The footnote belongs to the position, not the text: inserting or removing a
                // first paragraph moves it to another one.
                if (p == 0) out += "#footnote[On section " + n + ".]";
                out += "\n\n";
            }
            out += "- a point of " + n + "\n  - a nested one\n\n$ h_" + n +
                   " = a sin(omega t) $\n\n"
                   "#table(columns: 2, [Kiel], [" +
                   n + " m], [Hamburg], [3.6 m])\n\n";
        }
        return out;
    };
    // Needs n of at least 1, since n - 1 would wrap for 0. The edits keep to this: no step empties
    // a paragraph or removes the last one of a section.
    auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::vector<std::string> sources{source()};
    auto before = paragraphs;
    for (int step = 0; step < 50; ++step) {
        // The state at the start of this step. It becomes "before" at the end, so an undo goes
        // back by exactly one step, and two undos in a row cancel out. In the very first step an
        // undo changes nothing.
        const auto kept = paragraphs;
        std::vector<std::string>& section = paragraphs[pick(paragraphs.size())];
        std::string& text = section[pick(section.size())];
        switch (pick(6)) {
            case 0: {  // one letter
                const std::size_t at = pick(text.size());
                // Spaces stay, so this changes a word but never joins two. The new letter may
                // equal the old one, which gives another step without a change.
                if (text[at] != ' ') text[at] = char('a' + pick(26));
                break;
            }
            case 1:  // one word
            {
                // The word goes in at the next space, so none is split: in "tide the", a pick of 1
                // finds the space at 4 and step 7 gives "tide word7 the". With no space left it
                // goes at the end.
                const std::size_t space = text.find(' ', pick(text.size()));
                text.insert(space == std::string::npos ? text.size() : space,
                            " word" + std::to_string(step));
                break;
            }
            case 2:  // a new paragraph
                // One more than the size, so the new paragraph can also come last. The insertion
                // may move the strings, so "text" must not be used after it.
                section.insert(section.begin() + std::ptrdiff_t(pick(section.size() + 1)),
                               "A new paragraph " + std::to_string(step) + ".");
                break;
            case 3:  // a paragraph less
                // A section keeps at least one paragraph, without which the next pick in it would
                // have nothing to choose from.
                if (section.size() > 1)
                    section.erase(section.begin() + std::ptrdiff_t(pick(section.size())));
                break;
            case 4:  // nothing
                break;
            case 5:  // undo
                // Replaces the vectors that "section" and "text" refer to, so neither may be used
                // after this.
                paragraphs = before;
                break;
        }
        before = kept;
        sources.push_back(source());
    }
    auto pdf = [](const std::string& text) {
        return text_of(tarvel::compile_document(DocumentRequest{text, {}, false, {}}));
    };
    std::vector<std::string> recompiled;
    // The whole series is compiled before the first eviction, so each version meets the results of
    // those before it. Evicting in this loop would turn the recompiles into cold ones and leave
    // nothing to compare.
    for (const std::string& text : sources) recompiled.push_back(pdf(text));
    for (std::size_t i = 0; i < sources.size(); ++i) {
        ASSERT_TRUE(recompiled[i].starts_with("bytes:%PDF-")) << recompiled[i].substr(0, 200);
        // Twice: the first step keeps what was used since the last one (the
        // export after the compilation's own step).
        quorel::evict_memo_caches(0);
        quorel::evict_memo_caches(0);
        EXPECT_TRUE(recompiled[i] == pdf(sources[i]))
            << "recompile " << i << " differs from a cold compile";
    }
}

}  // namespace
