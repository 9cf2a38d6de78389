#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "convert.hpp"
#include "kept_marks.hpp"
#include "page_record.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/pdf/page_cache.hpp"
#include "quorel/pdf/tagging.hpp"
#include "quorel/utils/memo.hpp"
#include "tag_test_support.hpp"
#include "tags/resolve/resolve.hpp"
#include "tags/tree/kept_tree.hpp"
#include "unreadable_images.hpp"
#include "util.hpp"

namespace quorel::pdf {
namespace {

// The text with the first `from` in it replaced by `to`.
std::string edited(std::string text, const char* from, const char* to) {
    return text.replace(text.find(from), std::string_view(from).size(), to);
}

using test::Compiled;

// Pages with the things a walk hands to the tagging and the document in
// order: headings, footnotes, a list, a table in a figure, a language
// change, links into the document and out of it, a page number and
// an artifact across the page break; one page has a gradient, which needs
// the document itself and so is walked in place.
const char* const kSource =
    "#set document(title: [Tides], date: datetime(year: 2026, month: 12, day: 18))\n"
    "#set text(lang: \"en\")\n"
    "#set page(width: 220pt, height: 260pt, numbering: \"1\", fill: luma(250))\n"
    "#set heading(numbering: \"1.1\")\n"
    "#outline()\n"
    "= Tides <tides>\n"
    "#for i in range(6) [The sea rises *twice* a day#footnote[Note #i.] and falls.\n\n]\n"
    "- Hamburg\n- Kiel\n  - Lübeck\n\n"
    "#figure(table(columns: 2, table.header[Port][Range], [Hamburg], [3.6 m]), caption: [Ranges])\n"
    "#text(lang: \"de\")[Die Gezeiten steigen.] See #link(<tides>)[the start] and "
    "#link(\"https://example.com\")[the office].\n"
    "= Currents\n"
    "#for i in range(8) [Currents run along the coast, #i times.\n\n]\n"
    "#rect(width: 60pt, height: 20pt, fill: gradient.linear(red, blue))\n"
    "= Winds\n"
    "#for i in range(8) [Winds come from the west, #i days a week.\n\n]\n";

std::vector<uint8_t> exported(const LaidOutDocument& document, const PdfExportOptions& options,
                              PageConversion conversion) {
    auto bytes = convert_document(document, options, conversion);
    if (!bytes) ADD_FAILURE() << bytes.error().front().message.str();
    return bytes ? *bytes : std::vector<uint8_t>{};
}

// Tagged or not, and under the validators that add their own checks and
// boxes.
std::array<PdfExportOptions, 4> export_kinds() {
    PdfExportOptions tagged = pdf_default_options(), untagged = tagged, ua = tagged,
                     archival = tagged;
    untagged.tagged = false;
    ua.conformance.validator = PdfValidator::PdfUa1;
    archival.conformance.validator = PdfValidator::PdfA2b;
    return {tagged, untagged, ua, archival};
}

// Recorded pages replayed in order give the bytes of the walk in place:
// object numbers, resource names, marked-content numbers, the structure
// tree, annotations and glyph sets, tagged or not and under the validators
// that add their own checks and boxes.
TEST(PageRecords, ReplayedPagesGiveTheBytesOfTheWalkInPlace) {
    Compiled compiled(kSource);
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    ASSERT_GE(compiled.document().pages.size(), 4u);
    for (const PdfExportOptions& options : export_kinds()) {
        PageConversion::Counts counts;
        const auto recorded = exported(compiled.document(), options,
                                       PageConversion{.recorded = true, .counts = &counts});
        const auto in_place =
            exported(compiled.document(), options, PageConversion{.recorded = false});
        ASSERT_FALSE(recorded.empty());
        EXPECT_TRUE(recorded == in_place) << int(options.conformance.validator) << options.tagged;
        EXPECT_GE(counts.replayed, 3u);
        EXPECT_EQ(counts.walked, 1u);  // the page with the gradient
    }
}

// A process that exports once drops the tag state and trims the heaps
// before the file is assembled: the same bytes as an export that keeps them.
TEST(PageRecords, AOneShotExportGivesTheBytesOfAnyOther) {
    Compiled compiled(kSource);
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    for (const PdfExportOptions& options : export_kinds()) {
        const auto kept = exported(compiled.document(), options, {});
        set_memo_single_compilation(true);
        const auto once = exported(compiled.document(), options, {});
        set_memo_single_compilation(false);
        ASSERT_FALSE(kept.empty());
        EXPECT_TRUE(once == kept) << int(options.conformance.validator) << options.tagged;
    }
}

// Recording runs only a few pages ahead of the replay (twice the pool's
// threads), however many pages there are, and the file stays the walk's;
// a tagged export records ahead of its writing only as far as the memory
// it is given for that holds.
TEST(PageRecords, RecordingRunsOnlyAFewPagesAheadOfTheReplay) {
    Compiled compiled(
        "#set page(width: 120pt, height: 80pt)\n#for i in range(119) [Page #i.\n#pagebreak()\n]");
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    ASSERT_EQ(compiled.document().pages.size(), 120u);
    struct Case {
        bool tagged;
        std::size_t ahead_bytes;
        std::size_t most_ahead;
    };
    const std::size_t unbounded = PageConversion{}.recorded_ahead_bytes;
    // The page being replayed and the sixteen after it; all of them where
    // memory allows.
    for (const Case c :
         {Case{false, unbounded, 17}, Case{true, 0, 17}, Case{true, unbounded, 120}}) {
        SCOPED_TRACE(testing::Message() << c.tagged << " " << c.ahead_bytes);
        PdfExportOptions options = pdf_default_options();
        options.tagged = c.tagged;
        tbb::task_arena eight(8);
        eight.execute([&] {
            PageConversion::Counts counts;
            const auto recorded = exported(
                compiled.document(), options,
                PageConversion{
                    .recorded = true, .recorded_ahead_bytes = c.ahead_bytes, .counts = &counts});
            EXPECT_TRUE(recorded ==
                        exported(compiled.document(), options, PageConversion{.recorded = false}));
            EXPECT_EQ(counts.replayed, 120u);
            EXPECT_GE(counts.most_ahead, 1u);
            EXPECT_LE(counts.most_ahead, c.most_ahead);
        });
    }
}

// A failing export fails the same way: a link inside an artifact is an
// error under PDF/UA, found when the recorded page is replayed.
TEST(PageRecords, AReplayedPageFailsAsTheWalkWould) {
    Compiled compiled(
        "#set document(title: [T])\n#set text(lang: \"en\")\n"
        "#set page(height: 120pt, header: link(\"https://example.com\")[home])\n"
        "#for i in range(8) [Para #i.\n\n]\n");
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    PdfExportOptions ua = pdf_default_options();
    ua.conformance.validator = PdfValidator::PdfUa1;
    auto recorded = convert_document(compiled.document(), ua, PageConversion{.recorded = true});
    auto in_place = convert_document(compiled.document(), ua, PageConversion{.recorded = false});
    ASSERT_FALSE(in_place);
    ASSERT_FALSE(recorded);
    ASSERT_EQ(recorded.error().size(), in_place.error().size());
    EXPECT_EQ(recorded.error().front().message.str(), in_place.error().front().message.str());
}

// What a page's recording throws beyond the walk (which the recording
// catches itself and leaves to the walk in place) leaves the export on the
// calling thread, whichever thread recorded the page and wherever it lies;
// no page is recorded afterwards, and the next export gives the file of a
// walk in place.
TEST(PageRecords, ARecordingThatThrowsLeavesTheExportOnTheCallingThread) {
    Compiled compiled(kSource);
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    const std::size_t pages = compiled.document().pages.size();
    ASSERT_GE(pages, 4u);
    const PdfExportOptions options = pdf_default_options();
    std::atomic<std::size_t> calls{0};
    for (const std::size_t failing : {std::size_t(0), std::size_t(2), pages - 1}) {
        SCOPED_TRACE(failing);
        PageConversion conversion{.recorded = true};
        conversion.before_recording = [&calls, failing](std::size_t n) {
            calls.fetch_add(1);
            if (n == failing) throw std::runtime_error("recording page " + std::to_string(n));
        };
        try {
            (void)convert_document(compiled.document(), options, conversion);
            ADD_FAILURE() << "the export did not throw";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), "recording page " + std::to_string(failing));
        }
    }
    const std::size_t called = calls.load();
    EXPECT_TRUE(exported(compiled.document(), options, PageConversion{.recorded = true}) ==
                exported(compiled.document(), options, PageConversion{.recorded = false}));
    EXPECT_EQ(calls.load(), called);  // nothing of the failed exports ran on
}

// A tagged export marks its recorded pages on the pool, in page order, ahead
// of their writing; the file is the one of the marking in page order on the
// writing thread and of the walk in place, with any pool: artifacts across
// page breaks, links (one over two lines), a table over two pages, language
// changes, pages left out of the export, a page with a gradient (walked in
// place by the writing thread, between pages marked ahead) and pages whose
// recording the document refuses (walked in place with the marks made for
// them).
TEST(PageRecords, PagesMarkedAheadGiveTheBytesOfTheMarkingInPageOrder) {
    const std::string source =
        std::string(kSource) +
        "#set page(header: [Tides of the #text(lang: \"fr\")[mer]])\n"
        "#table(columns: 2, table.header[Port][Range],"
        " ..range(40).map(i => ([Port #i], [#i m])).flatten())\n"
        "#text(lang: \"de\")[Ebbe und Flut] wechseln, see "
        "#link(\"https://example.com/tides\")[the long account of the tides of the whole coast "
        "of the northern sea and its ports].\n"
        "#pdf.artifact[#for i in range(12) [An ornament #i.\n\n]]\n"
        "#for i in range(6) [The ebb #emph[follows] the flood, #i.\n\n]\n";
    Compiled compiled(source);
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    const std::size_t pages = compiled.document().pages.size();
    ASSERT_GE(pages, 7u);
    PdfExportOptions tagged = pdf_default_options(), ua = tagged, ranged = tagged;
    ua.conformance.validator = PdfValidator::PdfUa1;
    ranged.page_ranges = std::vector<PageRange>{{std::nullopt, 2}, {4, std::nullopt}};
    for (const PdfExportOptions* options : {&tagged, &ua, &ranged}) {
        SCOPED_TRACE(options == &tagged ? "tagged" : options == &ua ? "PDF/UA-1" : "ranged");
        std::vector<uint8_t> one_thread;
        tbb::task_arena(1).execute(
            [&] { one_thread = exported(compiled.document(), *options, PageConversion{}); });
        ASSERT_FALSE(one_thread.empty());
        for (const int threads : {2, 4, 8}) {
            SCOPED_TRACE(threads);
            tbb::task_arena(threads).execute([&] {
                PageConversion::Counts counts;
                EXPECT_TRUE(one_thread ==
                            exported(compiled.document(), *options,
                                     PageConversion{.recorded = true, .counts = &counts}));
                EXPECT_GE(counts.marked_ahead, 4u);
                EXPECT_EQ(counts.walked, 1u);  // the gradient's page
                EXPECT_TRUE(one_thread ==
                            exported(compiled.document(), *options,
                                     PageConversion{.recorded = true, .marked_ahead = false}));
                PageConversion refusing{.recorded = true, .counts = &counts};
                refusing.refused = [](std::size_t n) { return n % 3 == 1; };
                EXPECT_TRUE(one_thread == exported(compiled.document(), *options, refusing));
                EXPECT_GE(counts.walked, 3u);
            });
        }
    }
}

// The first page is marked by the writing thread itself where its recording
// is in: the file is the one of the marking in page order there too, and
// where the first page is walked in place (its gradient), handed back by
// the marking, or left out of the export.
TEST(PageRecords, TheFirstPageMarkedByTheWritingThreadGivesTheBytesOfTheMarkingInPageOrder) {
    const std::string gradient_first =
        edited(kSource, "#outline()\n",
               "#rect(width: 60pt, height: 20pt, fill: gradient.linear(red, blue))\n#outline()\n");
    PdfExportOptions tagged = pdf_default_options(), ua = tagged, later = tagged;
    ua.conformance.validator = PdfValidator::PdfUa1;
    later.page_ranges = std::vector<PageRange>{{2, std::nullopt}};
    struct Case {
        const char* name;
        std::string source;
        const PdfExportOptions* options;
        std::size_t walked;  // pages walked in place
    };
    const Case cases[] = {
        {"recorded", kSource, &tagged, 1},
        {"recorded, PDF/UA-1", kSource, &ua, 1},
        {"walked in place", gradient_first, &tagged, 2},
        {"walked in place, PDF/UA-1", gradient_first, &ua, 2},
        {"left out", gradient_first, &later, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compiled compiled(c.source);
        ASSERT_TRUE(compiled.ok()) << compiled.first_error();
        std::vector<uint8_t> one_thread;
        tbb::task_arena(1).execute(
            [&] { one_thread = exported(compiled.document(), *c.options, PageConversion{}); });
        ASSERT_FALSE(one_thread.empty());
        for (const int threads : {2, 4}) {
            SCOPED_TRACE(threads);
            tbb::task_arena(threads).execute([&] {
                PageConversion::Counts counts;
                EXPECT_TRUE(one_thread ==
                            exported(compiled.document(), *c.options,
                                     PageConversion{.recorded = true, .counts = &counts}));
                EXPECT_EQ(counts.walked, c.walked);
                EXPECT_GE(counts.marked_ahead, 4u);
            });
        }
    }
}

// The structure resolved between marked pages is the one resolved after the
// last page: a float that moves to the next page (its logical parent closed
// a page earlier), footnotes whose entries come later on the page or break
// onto the next one, grids and tables in figures (their captions moved in)
// among the children resolved early and the last (a page walked in place:
// its gradient needs the document, so its children are resolved after the
// last page), the document's language taken from its first paragraph, loose
// text at the root across a page break, and under PDF/UA-1 the heading
// errors of children resolved early and late, in order.
TEST(PageRecords, TheStructureResolvedBetweenPagesIsTheOneResolvedAfterThem) {
    const std::string source =
        "#set page(width: 200pt, height: 200pt)\n"
        "#text(lang: \"fr\")[La mer monte.]\n\n"
        "= Tides\n"
        "#for i in range(6) [Line #i of the tide.\n\n]\n"
        "A float: #place(top, float: true)[A floating note, too long for the page it is"
        " written on. #lorem(40)]\n\n"
        "#for i in range(5) [The sea rises#footnote[A note #i. #lorem(30 * i)] and falls.\n\n]\n"
        "#grid(columns: 2, [Kiel], [2 m], [Hamburg], [3 m])\n"
        "=== Ranges\n"
        "#figure(table(columns: 2, table.header[Port][Range], [Kiel], [2 m]),"
        " caption: [Ranges])\n"
        "#box[Loose] #box[text] #lorem(120)\n"
        "= Currents\n"
        "#for i in range(6) [Currents run, #i times.\n\n]\n"
        "===== Late\n"
        "#figure(table(columns: 2, [Ebb], [6 h], [Flood], [6 h]), caption: [Hours])\n"
        "#grid(columns: 2, [Sand], [Mud])\n"
        "#rect(width: 60pt, height: 20pt, fill: gradient.linear(red, blue))\n";
    Compiled compiled(source);
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    ASSERT_GE(compiled.document().pages.size(), 4u);
    PdfExportOptions tagged = pdf_default_options(), ua = tagged;
    ua.conformance.validator = PdfValidator::PdfUa1;
    auto outcome = [&](const PdfExportOptions& options, PageConversion conversion) {
        auto bytes = convert_document(compiled.document(), options, conversion);
        std::string errors;
        if (!bytes)
            for (const Diagnostic& d : bytes.error())
                errors += d.message.str() + " @" + std::to_string(d.span.bits) + "\n";
        return std::pair{bytes ? *bytes : std::vector<uint8_t>{}, errors};
    };
    for (const PdfExportOptions* options : {&tagged, &ua}) {
        SCOPED_TRACE(options == &tagged ? "tagged" : "PDF/UA-1");
        std::pair<std::vector<uint8_t>, std::string> one_thread;
        tbb::task_arena(1).execute([&] { one_thread = outcome(*options, PageConversion{}); });
        if (options == &ua) {
            EXPECT_NE(one_thread.second.find("skipped from heading level 1 to 3"),
                      std::string::npos)
                << one_thread.second;
            EXPECT_NE(one_thread.second.find("skipped from heading level 1 to 5"),
                      std::string::npos)
                << one_thread.second;
        } else {
            ASSERT_EQ(one_thread.second, "");
        }
        // Pages whose recordings are refused are walked in place with their
        // marks, the last one among them.
        const std::size_t pages = compiled.document().pages.size();
        PageConversion refusing{.recorded = true};
        refusing.refused = [pages](std::size_t n) { return n % 4 == 1 || n + 1 == pages; };
        for (const int threads : {2, 4, 8}) {
            SCOPED_TRACE(threads);
            tbb::task_arena(threads).execute([&] {
                PageConversion::Counts counts;
                const auto ahead =
                    outcome(*options, PageConversion{.recorded = true, .counts = &counts});
                EXPECT_GE(counts.marked_ahead, 3u);
                EXPECT_EQ(ahead.second, one_thread.second);
                EXPECT_TRUE(ahead.first == one_thread.first);
                const auto walked = outcome(*options, refusing);
                EXPECT_EQ(walked.second, one_thread.second);
                EXPECT_TRUE(walked.first == one_thread.first);
            });
        }
    }
}

// A tree of tag groups that cannot be built stops the export with its own
// error, whether the pages are walked in place on one thread or the marking
// ahead builds the tree beside the first pages' recordings: here a page at
// the end opens a tag that nothing closes, which the tree meets last.
TEST(PageRecords, ATreeThatCannotBeBuiltStopsTheExportWithItsError) {
    Compiled compiled(kSource);
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    LaidOutDocument document = compiled.document();
    Frame last = frame_new_hard(test::dims(100, 100));
    const Content strong = content_with_location(make_content(StrongElem{}), Hash128{1, 7});
    frame_push_item(last, {}, FrameEntry(Tag::start(strong, TagFlags{false, true})));
    DocumentPage page;
    page.frame = std::move(last);
    document.pages.push_back(std::move(page));
    auto failure = [&](const PdfExportOptions& options, PageConversion conversion) {
        const auto bytes = convert_document(document, options, conversion);
        if (bytes) ADD_FAILURE() << "the export did not fail";
        return bytes ? Diagnostic{} : bytes.error().front();
    };
    PdfExportOptions tagged = pdf_default_options(), ua = tagged;
    ua.conformance.validator = PdfValidator::PdfUa1;
    for (const PdfExportOptions* options : {&tagged, &ua}) {
        SCOPED_TRACE(options == &tagged ? "tagged" : "PDF/UA-1");
        Diagnostic one_thread;
        tbb::task_arena(1).execute([&] { one_thread = failure(*options, PageConversion{}); });
        ASSERT_TRUE(
            one_thread.message.str().starts_with("internal error: tags weren't properly closed"))
            << one_thread.message.str();
        for (const int threads : {2, 4, 8}) {
            SCOPED_TRACE(threads);
            tbb::task_arena(threads).execute([&] {
                for (const PageConversion& conversion :
                     {PageConversion{.recorded = true},
                      PageConversion{.recorded = true, .marked_ahead = false}}) {
                    const Diagnostic error = failure(*options, conversion);
                    EXPECT_EQ(error.message.str(), one_thread.message.str());
                    EXPECT_EQ(error.span, one_thread.span);
                }
            });
        }
    }
}

// The marking fills the marks of written pages again: what an earlier page
// left in them (ops, spans with a language, annotations, an error) is gone,
// and each page's marks equal new ones made against the same state.
TEST(PageRecords, MarksFilledAgainEqualNewOnes) {
    Compiled compiled(kSource);
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    const LaidOutDocument& document = compiled.document();
    const PdfExportOptions options = pdf_default_options();
    // Each page's marks, in page order, from one context.
    auto marked = [&](PageMarks* reused) {
        ExportContext context(document, options);
        EXPECT_TRUE(setup_export(context, true).has_value());
        const pdfw::Document like(writer_settings(options));
        std::mutex fonts_lock;
        std::vector<PageMarks> out;
        for (std::size_t i = 0; i < document.pages.size(); ++i) {
            const PageRecord record = record_page(context, fonts_lock, like, document.pages[i], i);
            if (!record.usable()) {
                // The gradient's page: the state moves on, as a walk would move it.
                EXPECT_TRUE(replay_skipped_page(context, document.pages[i]).has_value());
                out.emplace_back();
                continue;
            }
            PageMarks fresh;
            PageMarks& marks = reused ? *reused : fresh;
            mark_page(context, record, i, true, marks);
            out.push_back(marks);
        }
        return out;
    };
    PageMarks dirty;
    dirty.kinds.assign(3, PageEvent::Kind::text);
    dirty.ends.assign(3, 7);
    dirty.begun.assign(3, 1);
    dirty.top_artifact.assign(3, 2);
    dirty.tape.ops.resize(9);
    dirty.tape.properties.push_back({std::string("fr"), {}, {}, {}});
    dirty.annotations.push_back({5, {}});
    dirty.error = single_diagnostic_list(internal_bug_diagnostic("left over"));
    dirty.error_at = 1;
    const std::vector<PageMarks> fresh = marked(nullptr), again = marked(&dirty);
    ASSERT_EQ(fresh.size(), again.size());
    std::size_t spans_with_lang = 0, annotated = 0;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        SCOPED_TRACE(i);
        const PageMarks &a = fresh[i], &b = again[i];
        EXPECT_EQ(a.kinds, b.kinds);
        EXPECT_EQ(a.ends, b.ends);
        EXPECT_EQ(a.begun, b.begun);
        EXPECT_EQ(a.top_artifact, b.top_artifact);
        ASSERT_EQ(a.tape.ops.size(), b.tape.ops.size());
        for (std::size_t o = 0; o < a.tape.ops.size(); ++o) {
            EXPECT_EQ(a.tape.ops[o].kind, b.tape.ops[o].kind);
            EXPECT_EQ(a.tape.ops[o].properties, b.tape.ops[o].properties);
        }
        ASSERT_EQ(a.tape.properties.size(), b.tape.properties.size());
        for (std::size_t p = 0; p < a.tape.properties.size(); ++p)
            EXPECT_EQ(a.tape.properties[p].lang, b.tape.properties[p].lang);
        ASSERT_EQ(a.annotations.size(), b.annotations.size());
        for (std::size_t n = 0; n < a.annotations.size(); ++n) {
            EXPECT_EQ(a.annotations[n].first, b.annotations[n].first);
            EXPECT_EQ(a.annotations[n].second.size(), b.annotations[n].second.size());
        }
        EXPECT_FALSE(b.error.has_value());
        EXPECT_EQ(b.error_at, SIZE_MAX);
        spans_with_lang += a.tape.properties.size();
        annotated += !a.annotations.empty();
    }
    // The document has what the dirty marks held: German spans and links.
    EXPECT_GT(spans_with_lang, 0u);
    EXPECT_GT(annotated, 0u);
}

// A page marked against a state that has no tag events left fails at its
// first tag or group event with the nesting's internal error, as the walk
// in place does: the page's lists end at that event, which keeps the ops
// its marking wrote, and the items before it keep theirs.
TEST(PageRecords, APageMarkedPastTheTreeFailsAtItsFirstTagEvent) {
    Compiled compiled(kSource);
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    const LaidOutDocument& document = compiled.document();
    const PdfExportOptions options = pdf_default_options();
    ExportContext context(document, options);
    ASSERT_TRUE(setup_export(context, true).has_value());
    const pdfw::Document like(writer_settings(options));
    std::mutex fonts_lock;
    std::vector<PageRecord> records;
    PageMarks marks;
    for (std::size_t i = 0; i < document.pages.size(); ++i) {
        records.push_back(record_page(context, fonts_lock, like, document.pages[i], i));
        if (!records.back().usable()) {
            ASSERT_TRUE(replay_skipped_page(context, document.pages[i]).has_value());
            continue;
        }
        mark_page(context, records.back(), i, true, marks);
        ASSERT_FALSE(marks.error.has_value()) << i;
    }
    const PageRecord& last = records.back();
    ASSERT_TRUE(last.usable());
    std::size_t first_tag = 0;
    const auto moves = [](PageEvent::Kind kind) {
        using Kind = PageEvent::Kind;
        return kind == Kind::tag_start || kind == Kind::tag_end || kind == Kind::group_start ||
               kind == Kind::group_end;
    };
    while (first_tag < last.events.size() && !moves(last.events[first_tag].kind)) ++first_tag;
    ASSERT_LT(first_tag, last.events.size());
    ASSERT_GT(first_tag, 1u);  // the page starts, and draws before its first tag
    const std::size_t items_before = std::count_if(
        last.events.begin(), last.events.begin() + std::ptrdiff_t(first_tag),
        [](const PageEvent& event) {
            return event.kind == PageEvent::Kind::text || event.kind == PageEvent::Kind::shape;
        });
    ASSERT_GT(items_before, 0u);  // the page's fill
    mark_page(context, last, document.pages.size() - 1, true, marks);
    ASSERT_TRUE(marks.error.has_value());
    EXPECT_EQ(marks.error_at, first_tag);
    EXPECT_NE(marks.error->front().message.str().find("went past the recorded tag events"),
              std::string::npos)
        << marks.error->front().message.str();
    ASSERT_EQ(marks.kinds.size(), first_tag + 1);
    EXPECT_EQ(marks.ends.size(), first_tag + 1);
    EXPECT_EQ(marks.begun.size(), first_tag + 1);
    EXPECT_EQ(marks.top_artifact.size(), first_tag + 1);
    EXPECT_EQ(marks.kinds[first_tag], last.events[first_tag].kind);
    EXPECT_EQ(marks.ends[first_tag], marks.tape.ops.size());
    EXPECT_GT(marks.tape.ops.size(), 0u);  // the fill's artifact
    EXPECT_EQ(marks.begun[first_tag], 0);
}

// Under PDF/UA-1 the runs inside figures, captions and tables are measured
// while their pages are recorded: the boxes they grow are the ones
// the marking grows by measuring every run itself, with a table begun on an
// earlier page, a note inside a caption and text between the boxes.
TEST(PageRecords, RunsMeasuredWhileRecordedGrowTheBoxesOfTheMarking) {
    Compiled compiled(
        "#set page(width: 200pt, height: 240pt)\n"
        "#set text(lang: \"en\")\n"
        "The sea rises twice a day.\n"
        "#figure([A *tide* gauge, #emph[read] hourly],"
        " caption: [Ranges#footnote[Measured at noon.] of the ports])\n"
        "Between the boxes.\n"
        "#figure(table(columns: 2, table.header[Port][Range],"
        " ..range(24).map(i => ([Port #i], [#i m])).flatten()), caption: [All ports])\n"
        "After the table, plain text again.\n");
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    const LaidOutDocument& document = compiled.document();
    ASSERT_GE(document.pages.size(), 2u);
    PdfExportOptions options = pdf_default_options();
    options.conformance.validator = PdfValidator::PdfUa1;
    // The boxes after every page is marked, with the rectangles the
    // recordings measured or with none of them.
    auto boxes = [&](bool measured_ahead, std::size_t& measured) {
        ExportContext context(document, options);
        EXPECT_TRUE(setup_export(context, true).has_value());
        const pdfw::Document like(writer_settings(options));
        std::mutex fonts_lock;
        for (std::size_t i = 0; i < document.pages.size(); ++i) {
            PageRecord record = record_page(context, fonts_lock, like, document.pages[i], i);
            EXPECT_TRUE(record.usable());
            measured += record.rects.size();
            if (!measured_ahead) record.rects.clear();
            PageMarks marks;
            mark_page(context, record, i, true, marks);
            EXPECT_FALSE(marks.error.has_value());
        }
        const auto items = context.tags.state().bboxes.items();
        return std::vector<tags::StructureBBox>(items.begin(), items.end());
    };
    std::size_t measured = 0, unused = 0;
    const std::vector<tags::StructureBBox> ahead = boxes(true, measured),
                                           marked = boxes(false, unused);
    EXPECT_GT(measured, 0u);
    ASSERT_EQ(ahead.size(), marked.size());
    std::size_t grown = 0;
    for (std::size_t b = 0; b < ahead.size(); ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(ahead[b].page, marked[b].page);
        EXPECT_EQ(ahead[b].dropped, marked[b].dropped);
        EXPECT_EQ(ahead[b].min_x, marked[b].min_x);
        EXPECT_EQ(ahead[b].min_y, marked[b].min_y);
        EXPECT_EQ(ahead[b].max_x, marked[b].max_x);
        EXPECT_EQ(ahead[b].max_y, marked[b].max_y);
        grown += marked[b].page && std::isfinite(marked[b].min_x);
    }
    // The first figure and its caption grew boxes.
    EXPECT_GE(grown, 2u);
}

// Pages kept from an earlier export are replayed into the next one, with or
// without an edit before them, and the file is the one of a walk in place.
// An edit that moves text onto other pages changes those pages' frames.
TEST(PageRecords, KeptPagesAreReplayedInTheNextExport) {
    const std::string source = kSource;
    const std::string edited_end =
        std::string(source).replace(source.find("come from the west"), 4, "blow");
    const std::string edited_start = std::string(source).replace(source.find("rises"), 5, "climbs");
    PageCache cache;
    const PdfExportOptions options = pdf_default_options();
    auto through_cache = [&](const std::string& text, PageConversion::Counts& counts) {
        Compiled compiled(text);
        EXPECT_TRUE(compiled.ok()) << compiled.first_error();
        const auto kept = exported(compiled.document(), options,
                                   PageConversion{.cache = &cache, .counts = &counts});
        EXPECT_TRUE(kept ==
                    exported(compiled.document(), options, PageConversion{.recorded = false}));
        return compiled.document().pages.size();
    };
    PageConversion::Counts first, again, end, start;
    const std::size_t pages = through_cache(source, first);
    EXPECT_EQ(first.kept, 0u);
    through_cache(source, again);
    EXPECT_EQ(again.kept, again.replayed);
    EXPECT_EQ(again.walked, 1u);
    through_cache(edited_end, end);
    EXPECT_GE(end.kept, pages - 3);  // the edited page, the gradient's
    EXPECT_LT(end.kept, end.replayed);
    through_cache(edited_start, start);
    EXPECT_GT(start.replayed, start.kept);
}

// The next export of a changed source takes the last export's tree of tag
// groups where its pages give the same one (a word changed in a
// paragraph), and builds its own where they do not (a heading's level, a
// link moved, a strong span opened across the page break): its bytes are in
// every case those of an export without the cache.
TEST(PageRecords, AnEditTakesTheKeptTagTreeOnlyWhereItsPagesGiveTheSame) {
    const std::string source = kSource;
    auto edited = [&](const char* from, const char* to) {
        std::string text = source;
        return text.replace(text.find(from), std::string_view(from).size(), to);
    };
    struct Case {
        const char* name;
        std::string next;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"a word in a paragraph", edited("along the coast", "along the long coast"), true},
        {"a heading's level", edited("= Currents", "== Currents"), false},
        {"a link moved",
         edited("See #link(<tides>)[the start] and", "See the start and #link(<tides>)[it] and"),
         false},
        {"a strong span across the page break",
         edited("#for i in range(8) [Winds come from the west, #i days a week.\n\n]",
                "#strong[#for i in range(8) [Winds come from the west, #i days a week.\n\n]]"),
         false},
    };
    for (const PdfExportOptions& options : export_kinds()) {
        if (!options.tagged) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            PageCache cache;
            Compiled first(source), next(c.next);
            ASSERT_TRUE(first.ok() && next.ok()) << next.first_error();
            exported(first.document(), options, PageConversion{.cache = &cache});
            EXPECT_TRUE(exported(next.document(), options, PageConversion{.cache = &cache}) ==
                        exported(next.document(), options, PageConversion{.recorded = false}));
            EXPECT_EQ(cache.kept_tree().reused(), c.taken ? 1u : 0u);
        }
    }
}

// An edit's export takes the last export's marks of the pages before the
// first page that export recorded anew, with the tagging state there, where
// its own pages before it are the same (a word changed again in the same
// paragraph, and back), and marks its pages itself where they are not: a
// word changed on the first page or the second, the first page as an older export had it
// (kept, but not the recording that was marked), its link leading elsewhere
// once the paragraph above its target grows by a line, the tree built anew
// for a heading's level. Each file is the one an export without the cache
// writes.
TEST(PageRecords, AnEditTakesTheKeptMarksOfThePagesBeforeItsFirstChange) {
    const std::string source =
        "#set document(title: [Waves], date: datetime(year: 2026, month: 12, day: 18))\n"
        "#set page(width: 220pt, height: 260pt)\n#set text(lang: \"en\")\n"
        "= Shore\nSee #link(<far>)[the far end] first. The tide is low.\n#pagebreak()\n"
        "The wind turns.\n\n"
        "#for i in range(30) [Waves break on the shore, #i times a day.\n\n]\n"
        "= Near\nNear the end the water is calm.\n\n#box[The far end.] <far>\n= Last\nLast "
        "words.\n";
    const std::string late = edited(source, "is calm.", "is calm again.");
    const std::string low = "The tide is low.";
    const std::string lower = "The tide is low, and the sand lies bare for a mile or more.";
    struct Case {
        const char* name;
        // Exported in turn through one cache: the source, whether its marks
        // are taken.
        std::vector<std::pair<std::string, bool>> exports;
    };
    const std::vector<Case> cases = {
        {"the same paragraph again, and back",
         {{source, false},
          {late, false},
          {edited(source, "is calm.", "is calm today."), true},
          {late, true}}},
        {"a word on the first page",
         {{source, false},
          {late, false},
          {edited(late, "far end] first", "far end] at first"), false}}},
        {"a word on the second page",
         {{source, false}, {late, false}, {edited(late, "wind turns", "wind turns north"), false}}},
        {"the first page as an older export had it",
         {{source, false},
          {edited(source, low.c_str(), lower.c_str()), false},
          {late, false},
          {edited(edited(source, low.c_str(), lower.c_str()), "is calm.", "is calm today."),
           false}}},
        {"the link's target moved down",
         {{source, false},
          {late, false},
          {edited(source, "is calm.",
                  "is calm, and its waves are small and slow and they come in from the west "
                  "all day long."),
           false}}},
        {"a heading's level",
         {{source, false}, {late, false}, {edited(late, "= Last", "== Last"), false}}},
    };
    tbb::task_arena(4).execute([&] {
        for (const PdfExportOptions& options : export_kinds()) {
            if (!options.tagged) continue;
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                SCOPED_TRACE(int(options.conformance.validator));
                PageCache cache;
                std::size_t pages = 0;
                for (const auto& [text, taken] : c.exports) {
                    Compiled compiled(text);
                    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
                    if (pages == 0) pages = compiled.document().pages.size();
                    ASSERT_EQ(compiled.document().pages.size(), pages);
                    PageConversion::Counts counts;
                    EXPECT_TRUE(
                        exported(compiled.document(), options,
                                 PageConversion{.cache = &cache, .counts = &counts}) ==
                        exported(compiled.document(), options, PageConversion{.recorded = false}));
                    EXPECT_EQ(counts.marks_taken > 0, taken) << counts.marks_taken;
                }
                EXPECT_GE(pages, 4u);
            }
        }
    });
}

// Pages after a change that read the same under the marking: a paragraph to
// change after the footnotes, a box a later page links to below it, and
// a list, a table in a figure and links on the pages after.
const char* const kLaterSource =
    "#set document(title: [Tides], date: datetime(year: 2026, month: 12, day: 18))\n"
    "#set text(lang: \"en\")\n"
    "#set page(width: 220pt, height: 260pt, numbering: \"1\")\n"
    "#set heading(numbering: \"1.1\")\n"
    "= Shore <shore>\nThe tide is low.\n#pagebreak()\n= Middle\n"
    "#for i in range(10) [The sea rises *twice* a day#footnote[Note #i.] and falls.\n\n]\n"
    "#pagebreak()\n#text(lang: \"en\")[The water is calm here.]\n\n#v(10pt)\n#box[The far "
    "end.] <far>\n#pagebreak()\n"
    "#for i in range(10) [Winds come from the _west_, #i days a week.\n\n]\n"
    "- Hamburg\n- Kiel\n  - Lübeck\n\n"
    "#figure(table(columns: 2, table.header[Port][Range], [Hamburg], [3.6 m]), "
    "caption: [Ranges])\n"
    "See #link(<far>)[the far end], #link(<shore>)[the shore] and "
    "#link(\"https://example.com\")[the office].\n"
    "= Last\n#for i in range(6) [Last words, #i of them.\n\n]\nThe end of it.\n";

// From its first page recorded anew on, an edit's export takes the last
// export's marks where its pages read the same under the marking (another
// word on the same lines, again and back) and the state after the last
// page with them; it marks the pages itself from the first one that reads
// otherwise: a word that adds a line, the changed paragraph in another
// language (the same runs, spans of another language), a later page's link
// whose target moved down (the pages before it taken, then marked again for
// the state), a later paragraph with a line more. Under PDF/UA-1 a changed
// line's box differs, so nothing after the change is taken there. Each file
// is the one an export without the cache writes.
TEST(PageRecords, AnEditTakesTheKeptMarksAfterItsChangeWhereThePagesReadTheSame) {
    const std::string source = kLaterSource;
    const std::string there = edited(source, "calm here.", "calm there.");
    enum Later { none, some, all };
    struct Case {
        const char* name;
        // Exported in turn through one cache: the source, and what is
        // taken from the first page recorded anew on, tagged (under PDF/UA-1
        // nothing is).
        std::vector<std::pair<std::string, Later>> exports;
    };
    const std::vector<Case> cases = {
        {"another word on the same lines, again and back",
         {{source, none},
          {there, none},
          {edited(source, "calm here.", "calm today."), all},
          {there, all}}},
        {"a word that adds a line",
         {{source, none},
          {there, none},
          {edited(source, "calm here.",
                  "calm here, and its waves are small and slow and they come in all day."),
           none}}},
        {"the paragraph in another language",
         {{source, none},
          {there, none},
          {edited(source, "lang: \"en\")[The water", "lang: \"fr\")[The water"), none}}},
        {"a later link's target moved down",
         {{source, none}, {there, none}, {edited(source, "#v(10pt)", "#v(12pt)"), some}}},
        {"a later paragraph with a line more",
         {{source, none},
          {there, none},
          {edited(edited(source, "calm here.", "calm today."), "end of it.",
                  "end of it, with a few more words than it had before."),
           some}}},
        // The structure after the last page is kept once and shared by the
        // exports that take it in turn, each finish numbering a copy; one
        // marked again after the change keeps its own, which the next takes.
        {"taken in turn, then kept anew after a later change",
         {{source, none},
          {there, none},
          {edited(source, "calm here.", "calm today."), all},
          {there, all},
          {edited(edited(source, "calm here.", "calm today."), "end of it.",
                  "end of it, with a few more words than it had before."),
           some},
          {edited(edited(source, "calm here.", "calm there."), "end of it.",
                  "end of it, with a few more words than it had before."),
           all}}},
    };
    tbb::task_arena(4).execute([&] {
        for (const PdfExportOptions& options : export_kinds()) {
            if (!options.tagged) continue;
            const bool ua = options.conformance.validator == PdfValidator::PdfUa1;
            for (const Case& c : cases) {
                SCOPED_TRACE(c.name);
                SCOPED_TRACE(int(options.conformance.validator));
                PageCache cache;
                std::size_t pages = 0;
                for (std::size_t e = 0; e < c.exports.size(); ++e) {
                    SCOPED_TRACE(e);
                    const auto& [text, later] = c.exports[e];
                    Compiled compiled(text);
                    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
                    if (pages == 0) pages = compiled.document().pages.size();
                    ASSERT_EQ(compiled.document().pages.size(), pages);
                    PageConversion::Counts counts;
                    EXPECT_TRUE(
                        exported(compiled.document(), options,
                                 PageConversion{.cache = &cache, .counts = &counts}) ==
                        exported(compiled.document(), options, PageConversion{.recorded = false}));
                    const Later expected = ua ? none : later;
                    EXPECT_EQ(counts.later_marks_taken > 0, expected != none)
                        << counts.later_marks_taken;
                    EXPECT_EQ(counts.marks_taken == pages, expected == all)
                        << counts.marks_taken << " of " << pages;
                }
                EXPECT_GE(pages, 5u);
            }
        }
    });
}

// An export that takes the structure kept after the last page gets a copy of
// its own of the resolution it takes: the one made on the pool after the
// export before where that copy is of the same resolution, else one made
// there; never the kept one, nor a copy of a resolution since replaced.
TEST(PageRecords, AKeptEndResolutionIsTakenAsACopyOfItself) {
    auto marks_with = [](std::size_t entry) {
        auto resolved = std::make_shared<tags::ResolvedAhead>();
        resolved->annotations = {{entry, 7}};
        auto marks = std::make_shared<KeptMarks>();
        marks->end_resolved = std::move(resolved);
        return marks;
    };
    enum Order { started, replaced_and_started, replaced_unstarted, not_started };
    for (const Order order : {started, replaced_and_started, replaced_unstarted, not_started}) {
        for (const bool made : {false, true}) {
            SCOPED_TRACE(int(order));
            SCOPED_TRACE(made);
            KeptMarking kept;
            const auto first = marks_with(1), second = marks_with(2);
            kept.keep(first);
            if (order != not_started) kept.start_end_copy();
            std::shared_ptr<const KeptMarks> taken_from = first;
            if (order == replaced_and_started || order == replaced_unstarted) {
                kept.keep(second);
                if (order == replaced_and_started) kept.start_end_copy();
                taken_from = second;
            }
            // The copies made before the take, or left queued (or being made).
            if (made) KeptMarking::make_queued_end_copies();
            // Taken twice: the second export finds no copy begun for it.
            for (int take = 0; take < 2; ++take) {
                const std::shared_ptr<tags::ResolvedAhead> copy = kept.end_copy(*taken_from);
                ASSERT_TRUE(copy);
                EXPECT_NE(copy.get(), taken_from->end_resolved.get());
                EXPECT_EQ(copy->annotations, taken_from->end_resolved->annotations);
                copy->annotations.clear();  // a finish takes its copy apart
                EXPECT_EQ(taken_from->end_resolved->annotations.size(), 1u);
            }
        }
    }
}

// Where a page after the change reads otherwise, the marking marks once more
// the pages it took since the change, from their recordings: the writing
// thread lets go of each recording once its page is written, so the
// marking holds them itself. The recording of the page that reads otherwise
// (a link whose target moved down) waits here until the writing thread is
// on the page before it, which it has reached only once every page taken
// but that one is written and let go. The file is the one an export without
// the cache writes.
TEST(PageRecords, PagesTakenAfterTheChangeAreMarkedAgainOnceWritten) {
    const std::string source = kLaterSource;
    const std::vector<std::string> exports = {source, edited(source, "calm here.", "calm there."),
                                              edited(source, "#v(10pt)", "#v(12pt)")};
    PdfExportOptions archival = pdf_default_options();
    archival.conformance.validator = PdfValidator::PdfA2b;
    // The recording held up takes a thread of the pool: the marking needs
    // another, on a machine of one core too.
    const tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 4);
    tbb::task_arena(4).execute([&] {
        for (const PdfExportOptions& options : {pdf_default_options(), archival}) {
            SCOPED_TRACE(int(options.conformance.validator));
            // The last export as it goes without waiting: the pages before
            // the one that reads otherwise are all taken.
            std::size_t reads_otherwise = 0;
            {
                PageCache cache;
                for (const std::string& text : exports) {
                    Compiled compiled(text);
                    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
                    PageConversion::Counts counts;
                    exported(compiled.document(), options,
                             PageConversion{.cache = &cache, .counts = &counts});
                    reads_otherwise = counts.marks_taken;
                    if (&text == &exports.back()) {
                        ASSERT_GE(counts.later_marks_taken, 2u);
                        ASSERT_LT(reads_otherwise, compiled.document().pages.size());
                    }
                }
            }
            PageCache cache;
            for (const std::string& text : exports) {
                Compiled compiled(text);
                ASSERT_TRUE(compiled.ok()) << compiled.first_error();
                PageConversion conversion{.cache = &cache};
                std::mutex lock;
                std::condition_variable changed;
                std::size_t writing = 0;  // the page the writing thread is on, and 1
                if (&text == &exports.back()) {
                    conversion.refused = [&](std::size_t page) {
                        {
                            std::lock_guard held(lock);
                            writing = std::max(writing, page + 1);
                        }
                        changed.notify_all();
                        return false;
                    };
                    conversion.before_recording = [&](std::size_t page) {
                        if (page != reads_otherwise) return;
                        std::unique_lock held(lock);
                        changed.wait(held, [&] { return writing >= page; });
                    };
                }
                EXPECT_TRUE(
                    exported(compiled.document(), options, conversion) ==
                    exported(compiled.document(), options, PageConversion{.recorded = false}));
            }
        }
    });
}

// A kept page's link leads where its target is in the next export: kept
// from an export that left the target's page out (no link then), the page
// links to it in one that exports it.
TEST(PageRecords, AKeptPageLinksToWhereItsTargetIsNow) {
    Compiled compiled(
        "#set page(width: 120pt, height: 80pt)\nSee #link(<far>)[the end].\n#pagebreak()\n"
        "Middle.\n#pagebreak()\n= The end <far>\n");
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    ASSERT_EQ(compiled.document().pages.size(), 3u);
    for (const bool tagged : {true, false}) {
        SCOPED_TRACE(tagged);
        PdfExportOptions first = pdf_default_options();
        first.tagged = tagged;
        first.page_ranges = std::vector<PageRange>{{std::nullopt, 2}};
        PdfExportOptions all = first;
        all.page_ranges.reset();
        PageCache cache;
        EXPECT_TRUE(exported(compiled.document(), first, PageConversion{.cache = &cache}) ==
                    exported(compiled.document(), first, PageConversion{.recorded = false}));
        PageConversion::Counts counts;
        const auto kept =
            exported(compiled.document(), all, PageConversion{.cache = &cache, .counts = &counts});
        EXPECT_EQ(counts.kept, 2u);
        EXPECT_TRUE(kept == exported(compiled.document(), all, PageConversion{.recorded = false}));
    }
}

// An SVG image whose drawing the renderer refuses (a million references
// to one group, past its instancing limit) stays empty with one warning at
// its span, however often it is drawn and whether its page is walked in
// place, recorded, or replayed from an earlier export.
TEST(PageRecords, AnImageThatCannotBeDrawnWarnsInEveryExport) {
    const std::string svg = quorel::test::svg_past_the_instancing_limit();
    Compiled compiled("#let drawing = image(bytes(\"" + svg +
                      "\"), format: \"svg\", width: 20pt)\n#drawing #drawing\n"
                      "#pagebreak()\n#drawing\n");
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    ASSERT_EQ(compiled.document().pages.size(), 2u);
    PageCache cache;
    PageConversion::Counts counts;
    const PageConversion conversions[] = {{.recorded = false},
                                          {.recorded = true},
                                          {.cache = &cache},
                                          {.cache = &cache, .counts = &counts}};
    for (const PageConversion& conversion : conversions) {
        DiagnosticList warnings;
        auto bytes =
            convert_document(compiled.document(), pdf_default_options(), conversion, &warnings);
        ASSERT_TRUE(bytes);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].message.view(), "the SVG image could not be drawn");
        EXPECT_EQ(warnings[0].severity, Severity::warning);
        EXPECT_FALSE(warnings[0].span.is_detached());
    }
    EXPECT_EQ(counts.kept, 2u);
}

}  // namespace
}  // namespace quorel::pdf
