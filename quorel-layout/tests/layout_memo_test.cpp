// The memoised layout entries: their keys, what a second call reuses, what
// makes it lay out again, and that diagnostics survive a cache hit.
#include <gtest/gtest.h>

#include <oneapi/tbb/task_arena.h>

#include <map>
#include <thread>
#include <utility>

#include "flow/fields.hpp"
#include "flow/region_memo.hpp"
#include "flow_support.hpp"
#include "quorel/driver/compile.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/label_ops.hpp"
#include "quorel/layout/math_memo.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/pages/pages.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/text/text_elements.hpp"
#include "shaping_support.hpp"

namespace quorel::layout::test {
namespace {

// --- Keys -------------------------------------------------------------------

Hash128 chain_hash(const StyleChain& chain) {
    Hasher128 h;
    hash_style_chain(h, chain);
    return h.finish128();
}

TEST(LayoutMemoKeys, EqualChainsHashAlikeAndLinksCount) {
    const Styles left = fields::align_styles(Alignment::h(HAlignment::Left));
    const Styles left_again = fields::align_styles(Alignment::h(HAlignment::Left));
    const Styles right = fields::align_styles(Alignment::h(HAlignment::Right));
    const StyleChain a{left.entries.data(), left.entries.size(), nullptr};
    const StyleChain b{left_again.entries.data(), left_again.entries.size(), nullptr};
    const StyleChain c{right.entries.data(), right.entries.size(), nullptr};
    EXPECT_EQ(chain_hash(a), chain_hash(b));
    EXPECT_NE(chain_hash(a), chain_hash(c));
    // The same entries over two links are another chain than one link.
    const StyleChain outer = a.chain(left_again);
    const Styles both = [&] {
        Styles s = left;
        for (const StyleEntry& e : left_again.entries) s.entries.push_back(e);
        return s;
    }();
    const StyleChain flat{both.entries.data(), both.entries.size(), nullptr};
    EXPECT_NE(chain_hash(outer), chain_hash(flat));
    const StyleChain outer_again = b.chain(left);
    EXPECT_EQ(chain_hash(outer), chain_hash(outer_again));
}

// A chain met again right after itself is written as a marker: the key must
// still tell every list of chains from the others, whoever follows whom.
TEST(LayoutMemoKeys, PairListsDifferWhereverAChainDiffers) {
    const Styles left = fields::align_styles(Alignment::h(HAlignment::Left));
    const Styles left_again = fields::align_styles(Alignment::h(HAlignment::Left));
    const Styles right = fields::align_styles(Alignment::h(HAlignment::Right));
    const StyleChain l{left.entries.data(), left.entries.size(), nullptr};
    const StyleChain l2{left_again.entries.data(), left_again.entries.size(), nullptr};
    const StyleChain r{right.entries.data(), right.entries.size(), nullptr};
    const Content block = sized_block(10, 10);
    auto key = [&](std::vector<StyleChain> chains) {
        std::vector<ContentWithChain> pairs;
        for (const StyleChain& chain : chains) pairs.push_back({&block, chain});
        Hasher128 h;
        hash_pairs(h, pairs);
        return h.finish128();
    };
    const std::vector<std::vector<StyleChain>> lists{{l, l, l}, {l, l, r}, {l, r, r}, {l, r, l},
                                                     {r, l, l}, {r, r, l}, {l, l},    {l, r}};
    for (std::size_t i = 0; i < lists.size(); ++i)
        for (std::size_t j = i + 1; j < lists.size(); ++j)
            EXPECT_NE(key(lists[i]), key(lists[j])) << "lists " << i << " and " << j;
    // The same list from other links of equal entries keys alike.
    EXPECT_EQ(key({l, l, r}), key({l2, l2, r}));
}

TEST(LayoutMemoKeys, RegionsKeyEveryPart) {
    const Content body = sized_block(10, 10);
    const std::vector<AbsoluteLength> backlog{pt(30)};
    LayoutRegions base;
    base.size = dims(100, 50);
    base.full = pt(50);
    base.backlog = backlog;
    base.last = pt(40);
    const Hash128 key = layout_fragment_key(body, StyleChain{}, base, 1, ResolvedRelative{});
    EXPECT_EQ(key, layout_fragment_key(body, StyleChain{}, base, 1, ResolvedRelative{}));

    const std::vector<AbsoluteLength> other_backlog{pt(31)};
    struct Case {
        const char* what;
        LayoutRegions regions;
    };
    std::vector<Case> cases;
    auto with = [&](const char* what, auto change) {
        LayoutRegions r = base;
        change(r);
        cases.push_back({what, r});
    };
    with("last height", [](LayoutRegions& r) { r.last = pt(41); });
    with("no last height", [](LayoutRegions& r) { r.last.reset(); });
    with("backlog", [&](LayoutRegions& r) { r.backlog = other_backlog; });
    with("no backlog", [](LayoutRegions& r) { r.backlog = {}; });
    with("full height", [](LayoutRegions& r) { r.full = pt(51); });
    with("expand y", [](LayoutRegions& r) { r.expand.y = true; });
    with("width", [](LayoutRegions& r) { r.size.width = pt(101); });
    for (const Case& c : cases)
        EXPECT_NE(key, layout_fragment_key(body, StyleChain{}, c.regions, 1, ResolvedRelative{}))
            << c.what;
    EXPECT_NE(key, layout_fragment_key(body, StyleChain{}, base, 2, ResolvedRelative{}));
    EXPECT_NE(key, layout_fragment_key(body, StyleChain{}, base, 1, rel_pt(1)));
}

TEST(LayoutMemoKeys, MathTextKeysCoverTheFamiliesAndFlags) {
    const FaceVariant variant;
    const std::vector<ShapingFeature> features{{0x73733031, 1}};
    const SharedVector<FontFamily> plain{font_family_new("libertinus")};
    const SharedVector<FontFamily> covered{
        font_family_with_covers("libertinus", CoverageSelector::latin_in_cjk())};
    const Hash128 key = math_shape_text_key(variant, features, "en", true, "x", plain);
    EXPECT_EQ(key, math_shape_text_key(variant, features, "en", true, "x", plain));
    EXPECT_NE(key, math_shape_text_key(variant, features, "en", true, "x", covered));
    EXPECT_NE(key, math_shape_text_key(variant, features, "en", false, "x", plain));
    EXPECT_NE(key, math_shape_text_key(variant, {}, "en", true, "x", plain));
    // Texts end with a marker, so the language and the text cannot trade bytes.
    EXPECT_NE(math_shape_text_key(variant, features, "e", true, "nx", plain), key);

    eval::StandInHost host("", "main.qrl", default_library());
    int built = 0;
    auto glyph = [&] {
        return math_glyph_memoized<int>(host, StyleChain{}, "x",
                                        [&](const CompileHost&) { return ++built; });
    };
    EXPECT_EQ(glyph(), glyph());
    EXPECT_EQ(built, 1);
}

// --- Passes -----------------------------------------------------------------

// The inputs of one layout pass over `host`, with the given previous pass.
struct Pass {
    DiagnosticSink sink;
    TraceTarget trace;
    NestingRoute route{nullptr, std::nullopt, 0};
    TrackedIntrospector introspector;
    PassContext engine;

    explicit Pass(const CompileHost& host, const Introspector& previous = empty())
        : introspector(previous),
          engine{&process_routines(), &host, &introspector, &trace, &sink, &route} {}

    static const Introspector& empty() {
        static const Introspector none;
        return none;
    }
};

StyleChain library_styles(const CompileHost& host) {
    const Styles& styles = host.library().styles();
    return StyleChain{styles.entries.data(), styles.entries.size(), nullptr};
}

struct Runs {
    uint64_t document, page_run, fragment, single_block;
    static Runs now() {
        return {layout_body_runs(LayoutRoutine::document),
                layout_body_runs(LayoutRoutine::page_run),
                layout_body_runs(LayoutRoutine::fragment),
                layout_body_runs(LayoutRoutine::single_block)};
    }
    Runs since(const Runs& before) const {
        return {document - before.document, page_run - before.page_run, fragment - before.fragment,
                single_block - before.single_block};
    }
    friend bool operator==(const Runs&, const Runs&) = default;
};
std::ostream& operator<<(std::ostream& os, const Runs& r) {
    return os << "{document " << r.document << ", page run " << r.page_run << ", fragment "
              << r.fragment << ", single block " << r.single_block << "}";
}

Content unbreakable_block(double height) {
    BlockElem b;
    b.width = Smart<Relative>::of(Relative::from_length(Length::pt(20)));
    b.height = SizeSpec::rel(Relative::from_length(Length::pt(height)));
    b.breakable = false;
    b.fill = std::optional<Paint>(Paint(kBlue));
    return make_content(std::move(b));
}

// Runs of blocks with page breaks between them; `salt` keeps the blocks of
// one test apart from every other test's.
std::vector<std::vector<Content>> run_blocks(double salt, int runs, int per_run) {
    std::vector<std::vector<Content>> out(runs);
    for (int r = 0; r < runs; ++r)
        for (int i = 0; i < per_run; ++i)
            out[r].push_back(unbreakable_block(1 + r * per_run + i + salt));
    return out;
}

Content document_of(const std::vector<std::vector<Content>>& runs) {
    SharedVector<Content> children;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (r > 0) children.push_back(make_content(PagebreakElem{}));
        for (const Content& block : runs[r]) children.push_back(block);
    }
    return make_content(SequenceElem{std::move(children)});
}

// The heights of the innermost groups (the blocks), page by page.
void leaf_heights(const Frame& frame, std::vector<double>& out) {
    bool any = false;
    for (const FrameItem& item : frame.items())
        if (const GroupEntry* g = item.second.group()) {
            any = true;
            leaf_heights(g->frame, out);
        }
    if (!any) out.push_back(std::round(frame.height().to_pt() * 100) / 100);
}
std::vector<double> page_heights(const LaidOutDocument& document) {
    std::vector<double> out;
    for (const DocumentPage& page : document.pages)
        for (const FrameItem& item : page.frame.items())
            if (const GroupEntry* g = item.second.group()) leaf_heights(g->frame, out);
    return out;
}

TEST(LayoutMemo, AnUnchangedDocumentRunsNoBodyAndAnEditOnlyItsBlock) {
    eval::StandInHost host("", "main.qrl", default_library());
    auto runs = run_blocks(0.125, 3, 4);

    Runs before = Runs::now();
    Pass cold(host);
    auto first = layout_document_memoized(cold.engine, document_of(runs), library_styles(host));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(Runs::now().since(before), (Runs{1, 3, 0, 12}));
    EXPECT_EQ(first->pages.size(), 3u);

    before = Runs::now();
    Pass warm(host);
    auto second = layout_document_memoized(warm.engine, document_of(runs), library_styles(host));
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(Runs::now().since(before), (Runs{0, 0, 0, 0}));
    EXPECT_EQ(page_heights(*second), page_heights(*first));

    runs[1][2] = unbreakable_block(99.5);
    before = Runs::now();
    Pass edit(host);
    auto third = layout_document_memoized(edit.engine, document_of(runs), library_styles(host));
    ASSERT_TRUE(third.has_value());
    EXPECT_EQ(Runs::now().since(before), (Runs{1, 1, 0, 1}));
    std::vector<double> expected = page_heights(*first);
    ASSERT_EQ(expected.size(), 12u);
    expected[6] = 99.5;
    EXPECT_EQ(page_heights(*third), expected);
}

TEST(LayoutMemo, ColumnsOfOneAndAPlainContainerShareAnEntry) {
    eval::StandInHost host("", "main.qrl", default_library());
    const Content body = document_of({{unbreakable_block(7.25), unbreakable_block(8.25)}});
    ColumnsElem columns;
    columns.count = 1;
    columns.gutter = Relative::from_length(Length::pt(0));
    columns.body = body;
    const Content element = make_content(std::move(columns));
    LayoutRegions regions = regions_from_region(LayoutRegion{dims(100, 100), {false, false}});

    Pass pass(host);
    const Runs before = Runs::now();
    auto in_columns = layout_columns(element, pass.engine, Locator{}, StyleChain{}, regions);
    ASSERT_TRUE(in_columns.has_value());
    EXPECT_EQ(Runs::now().since(before).fragment, 1u);
    auto plain = layout_fragment(pass.engine, body, Locator{}, StyleChain{}, regions);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(Runs::now().since(before).fragment, 1u);
    EXPECT_EQ((*plain)[0].height(), (*in_columns)[0].height());
}

// A container of inline content only, given regions that differ in their
// current height alone (a spilling block whose region a footnote shortened):
// its lines are laid out once, the flow again for each.
TEST(LayoutMemo, InlineContentOfAContainerIsLaidOutOnceForRegionsOfOneBase) {
    FontedHost host("");
    const Content body = text_content_from_string(SharedString("inline words of 0.4375"));
    Pass pass(host);
    const uint64_t lines_before = layout_body_runs(LayoutRoutine::inline_content);
    const Runs before = Runs::now();
    for (double height : {100.0, 60.0, 40.0}) {
        LayoutRegions regions;
        regions.size = dims(100, height);
        regions.full = AbsoluteLength::pt(100);
        auto laid = layout_fragment(pass.engine, body, Locator{}, library_styles(host), regions);
        ASSERT_TRUE(laid.has_value());
        EXPECT_TRUE((*laid)[0].has_items());
    }
    EXPECT_EQ(Runs::now().since(before).fragment, 3u);
    EXPECT_EQ(layout_body_runs(LayoutRoutine::inline_content) - lines_before, 1u);
}

// A block nested `depth` times around a small one.
Content nested_blocks(int depth, double salt) {
    Content content = unbreakable_block(salt);
    for (int i = 0; i < depth; ++i) {
        BlockElem b;
        b.body = std::optional<BlockBody>(BlockBody(content));
        content = make_content(std::move(b));
    }
    return content;
}

TEST(LayoutMemo, ACachedDepthErrorComesBackWithoutLayingOut) {
    eval::StandInHost host("", "main.qrl", default_library());
    const Content deep = nested_blocks(90, 3.375);
    const LayoutRegion region{dims(100, 100), {false, false}};
    std::vector<std::string> messages;
    for (int call = 0; call < 2; ++call) {
        Pass pass(host);
        const Runs before = Runs::now();
        auto laid = layout_frame(pass.engine, deep, Locator{}, StyleChain{}, region);
        ASSERT_FALSE(laid.has_value());
        messages.push_back(laid.error().front().message.str());
        if (call == 1) {
            EXPECT_EQ(Runs::now().since(before), (Runs{0, 0, 0, 0}));
        }
    }
    EXPECT_EQ(messages, (std::vector<std::string>(2, "maximum layout depth exceeded")));
}

// A pass laid out from source text with the real library.
struct SourcePass {
    eval::StandInHost host;
    DiagnosticSink eval_sink;
    Content content;

    explicit SourcePass(std::string source)
        : host(std::move(source), "main.qrl", default_library()) {
        TraceTarget trace;
        NestingRoute route(nullptr, std::nullopt, 0);
        auto module =
            eval::eval_source(process_routines(), host, trace, eval_sink, route, host.main());
        EXPECT_TRUE(module.has_value());
        if (module) content = module->content();
    }
    DiagResult<LaidOutDocument> lay_out(Pass& pass) {
        return layout_document_memoized(pass.engine, content, library_styles(host));
    }
};

std::vector<std::string> messages(const DiagnosticList& list) {
    std::vector<std::string> out;
    for (const Diagnostic& d : list) out.push_back(d.message.str());
    return out;
}

TEST(LayoutMemo, AWarningOfACachedRunIsReplayedOnce) {
    SourcePass source(
        "#block(height: 4.5pt)\n#pagebreak()\n"
        "#context { block(height: 1pt); return block(height: 3.5pt) }\n");
    Pass first(source.host);
    ASSERT_TRUE(source.lay_out(first).has_value());
    const std::vector<std::string> warned = messages(first.sink.warnings());
    ASSERT_FALSE(warned.empty());

    const Runs before = Runs::now();
    Pass second(source.host);
    ASSERT_TRUE(source.lay_out(second).has_value());
    ASSERT_TRUE(source.lay_out(second).has_value());  // the same sink again
    EXPECT_EQ(Runs::now().since(before).document, 0u);
    EXPECT_EQ(messages(second.sink.warnings()), warned);
}

TEST(LayoutMemo, AnAnswerOfThePreviousPassThatChangedLaysOutAgain) {
    SourcePass source(
        "#block(height: 2pt)\n#pagebreak()\n#block(height: 1pt)<probe>\n#pagebreak()\n"
        "#context block(height: (query(<probe>).len() + 1) * 1pt)\n");
    Pass one(source.host);
    auto pass1 = source.lay_out(one);
    ASSERT_TRUE(pass1.has_value());

    Runs before = Runs::now();
    Pass two(source.host, pass1->introspector);
    auto pass2 = source.lay_out(two);
    ASSERT_TRUE(pass2.has_value());
    Runs ran = Runs::now().since(before);
    EXPECT_EQ(ran.document, 1u);
    // Only the run that asked lays out again.
    EXPECT_EQ(ran.page_run, 1u);
    EXPECT_NE(page_heights(*pass2), page_heights(*pass1));

    before = Runs::now();
    Pass three(source.host, pass2->introspector);
    auto pass3 = source.lay_out(three);
    ASSERT_TRUE(pass3.has_value());
    EXPECT_EQ(Runs::now().since(before).document, 0u);
    EXPECT_EQ(page_heights(*pass3), page_heights(*pass2));
}

// What a document lays out to and reports, laid out afresh.
struct Outcome {
    std::vector<Hash128> pages;
    std::vector<std::string> errors, warnings;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};
void PrintTo(const Outcome& o, std::ostream* os) {
    *os << o.pages.size() << " pages, errors";
    for (const std::string& e : o.errors) *os << " [" << e << "]";
    *os << ", warnings";
    for (const std::string& w : o.warnings) *os << " [" << w << "]";
}

Outcome outcome_of(const std::string& source) {
    SourcePass text(source);
    Pass pass(text.host);
    auto laid = text.lay_out(pass);
    Outcome out;
    if (laid) {
        for (const DocumentPage& page : laid->pages)
            out.pages.push_back(frame_items_hash(page.frame));
    } else {
        out.errors = messages(laid.error());
    }
    out.warnings = messages(pass.sink.warnings());
    return out;
}
Outcome fresh_outcome(const std::string& source) {
    evict_memo_caches(0);
    evict_memo_caches(0);
    return outcome_of(source);
}

TEST(LayoutMemo, PiecesLaidOutAheadOnThePoolGiveWhatOneThreadGives) {
    // Paragraphs and unbreakable blocks of a page's flow are laid out ahead
    // on the pool, and breakable blocks in a whole column's regions (their
    // results and reports dropped); each warns while it is laid out (the
    // context is evaluated then), and the flow ends in a breakable block. With an error in a
    // paragraph, the pieces after it may already be laid out ahead.
    std::string warning;
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        warning += "Paragraph " + n + " #context text(font: \"p" + n + "\")[x] of text.\n\n";
        if (i % 3 == 0)
            warning += "#block(breakable: false)[#context text(font: \"b" + n + "\")[b]]\n";
        if (i % 4 == 1) warning += "#block[#context text(font: \"k" + n + "\")[k]]\n";
    }
    warning += "#block[#context text(font: \"last\")[c]]\n";
    std::string failing;
    for (int i = 0; i < 12; ++i)
        failing += "Paragraph " + std::to_string(i) + (i == 5 ? " #box[#pagebreak()]" : "") +
                   " of text.\n\n";
    // The footnotes of paragraphs laid out ahead have their entries laid
    // out ahead too (reports dropped: distribution reports them as it places
    // the entries), here entries that warn and one that fails.
    std::string notes, failing_note;
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        notes += "Paragraph " + n + " #context text(font: \"p" + n +
                 "\")[x] #footnote[#context text(font: \"n" + n + "\")[note]] of text.\n\n";
        failing_note += "Paragraph " + n + "#footnote[Note " + n +
                        (i == 7 ? " #box[#pagebreak()]" : "") + "] of text.\n\n";
    }
    struct Row {
        std::string source;
        std::size_t warnings, errors;
    };
    const Row rows[] = {{warning, 20, 0}, {failing, 0, 1}, {notes, 24, 0}, {failing_note, 0, 1}};
    for (const Row& row : rows) {
        tbb::task_arena pooled(4);
        Outcome ahead;
        pooled.execute([&] { ahead = fresh_outcome(row.source); });
        tbb::task_arena one(1);
        Outcome alone;
        one.execute([&] { alone = fresh_outcome(row.source); });
        EXPECT_EQ(ahead, alone) << row.source;
        EXPECT_EQ(alone.warnings.size(), row.warnings) << row.source;
        EXPECT_EQ(alone.errors.size(), row.errors) << row.source;
    }
    // An edit of two paragraphs: the others hit, the two edited ones (with
    // hits between them) are laid out ahead.
    std::string edited = warning;
    for (const char* target : {"Paragraph 3 ", "Paragraph 8 "})
        edited.replace(edited.find(target), std::string(target).size(),
                       std::string(target) + "changed ");
    tbb::task_arena pooled(4);
    Outcome recompiled;
    pooled.execute([&] {
        (void)fresh_outcome(warning);
        recompiled = outcome_of(edited);
    });
    tbb::task_arena one(1);
    Outcome cold;
    one.execute([&] { cold = fresh_outcome(edited); });
    EXPECT_EQ(recompiled, cold);
    EXPECT_EQ(cold.warnings.size(), 20u);
}

// What `run` gives on a pool of four threads, and on one.
template <class Run>
auto pooled_and_alone(Run run) {
    using Result = decltype(run());
    tbb::task_arena pooled(4);
    Result ahead;
    pooled.execute([&] { ahead = run(); });
    tbb::task_arena one(1);
    Result alone;
    one.execute([&] { alone = run(); });
    return std::pair<Result, Result>(std::move(ahead), std::move(alone));
}

TEST(LayoutMemo, ASecondPassLaidOutAheadGivesWhatOneThreadGives) {
    // In the second pass the unbreakable blocks' runs of the first are held
    // but stale (the blocks show the heading numbers of the pass before):
    // tasks lay them out again while the paragraphs with footnotes, laid out
    // again too, have their entries laid out ahead whichever thread laid
    // the paragraph out. Blocks and entries warn.
    std::string source = "#set heading(numbering: \"1.\")\n";
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(i);
        source += "= Part " + n + "\nParagraph " + n + " #footnote[Note #context text(font: \"n" +
                  n + "\")[n]] of text.\n\n#block(breakable: false)[#context counter(heading)" +
                  ".display() #context text(font: \"b" + n + "\")[b]]\n\n";
    }
    struct Passes {
        std::vector<Hash128> first, second;
        std::vector<std::string> warnings;
    };
    auto two_passes = [&] {
        evict_memo_caches(0);
        evict_memo_caches(0);
        SourcePass text(source);
        Pass one(text.host);
        auto pass1 = text.lay_out(one);
        Passes out;
        if (!pass1) return out;
        Pass two(text.host, pass1->introspector);
        auto pass2 = text.lay_out(two);
        if (!pass2) return out;
        for (const DocumentPage& page : pass1->pages)
            out.first.push_back(frame_items_hash(page.frame));
        for (const DocumentPage& page : pass2->pages)
            out.second.push_back(frame_items_hash(page.frame));
        out.warnings = messages(two.sink.warnings());
        return out;
    };
    const auto [ahead, alone] = pooled_and_alone(two_passes);
    EXPECT_EQ(ahead.second, alone.second);
    EXPECT_EQ(ahead.warnings, alone.warnings);
    EXPECT_EQ(alone.warnings.size(), 20u);
    EXPECT_NE(alone.first, alone.second);  // the second pass laid out anew
}

TEST(LayoutMemo, MarginalsAndPagesOnThePoolGiveWhatOneThreadGives) {
    // Each page's header, footer and background read the page counter and
    // the headings (the numbers of the pass before) and warn with the page's
    // number: over three passes, the pages and the warnings in page order
    // (header, then footer, of each page) are one thread's. A long run of
    // pages, a short one, and one between pagebreaks of its own.
    std::string source =
        "#set heading(numbering: \"1.\")\n"
        "#set page(height: 80pt, margin: (y: 20pt),\n"
        "  header: context text(font: \"h\" + str(counter(page).get().first()))["
        "#counter(page).display() #counter(heading).display()],\n"
        "  footer: context text(font: \"f\" + str(counter(page).get().first()))["
        "#counter(page).display(\"1 / 1\", both: true)],\n"
        "  background: context block(width: counter(page).get().first() * 1pt, height: 1pt, "
        "fill: red))\n";
    for (int i = 0; i < 14; ++i) {
        source += "= Part " + std::to_string(i) + "\n#block(height: 30pt)\n";
        if (i == 9) source += "#pagebreak()\n";
    }
    source += "#pagebreak()\n#block(height: 10pt)\n#pagebreak()\n= Last\n";
    struct Passes {
        std::vector<Hash128> pages;
        std::vector<std::string> warnings;
        bool operator==(const Passes&) const = default;
    };
    auto three_passes = [&] {
        evict_memo_caches(0);
        evict_memo_caches(0);
        SourcePass text(source);
        Passes out;
        std::optional<LaidOutDocument> last;
        for (int n = 0; n < 3; ++n) {
            Pass pass(text.host, last ? last->introspector : Pass::empty());
            auto laid = text.lay_out(pass);
            if (!laid) return out;
            last.emplace(std::move(*laid));
            out.warnings = messages(pass.sink.warnings());
        }
        for (const DocumentPage& page : last->pages)
            out.pages.push_back(frame_items_hash(page.frame));
        return out;
    };
    const auto [ahead, alone] = pooled_and_alone(three_passes);
    ASSERT_GE(alone.pages.size(), 10u);
    EXPECT_EQ(ahead, alone);
    ASSERT_EQ(alone.warnings.size(), 2 * alone.pages.size());
    for (std::size_t k = 0; k < 3; ++k) {
        const std::string n = std::to_string(k + 1);
        EXPECT_NE(alone.warnings[2 * k].find("h" + n), std::string::npos) << alone.warnings[2 * k];
        EXPECT_NE(alone.warnings[2 * k + 1].find("f" + n), std::string::npos)
            << alone.warnings[2 * k + 1];
    }
}

// The pages of a root flow are composed once and taken again where an
// edit leaves them as they were: each recompile here lays out what a cold
// layout of its source gives (pages and warnings), and the pages before a
// late edit are reused. The rows reach each way a page is kept apart:
// footnotes placed and migrating, tags waiting across a page break,
// breakable blocks spilling, unbreakable and sticky blocks, a float, and
// pages whose blocks warn.
TEST(LayoutMemo, PagesOfAnEditedFlowAreTakenAgainWhereTheEditLeavesThem) {
    auto source = [](const std::string& late, const std::string& early, const std::string& extra) {
        std::string out = "#set page(width: 8cm, height: 6cm)\n#set heading(numbering: \"1.\")\n";
        for (int i = 0; i < 30; ++i) {
            const std::string n = std::to_string(i);
            if (i % 6 == 0) out += "= Part " + n + "\n";
            out += "Paragraph " + n + (i == 3 ? early : "") + (i == 24 ? late : "") +
                   " runs on with words over the basin and the tide";
            if (i % 4 == 1) out += "#footnote[A note on " + n + " that takes a line or two.]";
            out += " until it ends.\n\n";
            if (i % 7 == 2) out += "#block(breakable: false, height: 1.2cm, width: 100%)\n";
            if (i % 9 == 4) out += "- first of " + n + "\n- second\n- third\n- fourth\n\n";
            if (i % 10 == 5)
                out += "#block[#context text(font: \"w" + n + "\")[warns] on its page]\n";
            if (i == 12) out += extra;
        }
        return out;
    };
    const std::string base = source("", "", "");
    const std::string float_block =
        "#place(top, float: true)[#block(width: 1cm, height: 1cm, fill: red)]\n";
    struct Row {
        const char* name;
        std::vector<std::string> steps;
    };
    const Row rows[] = {
        {"late words", {source(" one", "", ""), source(" two", "", ""), source(" three", "", "")}},
        {"early words shift every page after",
         {source("", " a few words more", ""), source("", " and a few more than that", "")}},
        {"a new paragraph", {source("", "", "A new paragraph.\n\n"), base}},
        {"a float", {source("", "", float_block), source(" late", "", float_block)}},
        {"a page break", {source("", "", "#pagebreak()\n"), source(" late", "", "#pagebreak()\n")}},
    };
    for (const Row& row : rows) {
        evict_memo_caches(0);
        evict_memo_caches(0);
        (void)outcome_of(base);
        std::vector<Outcome> recompiled;
        RegionMemoCounts before = region_memo_counts();
        for (const std::string& step : row.steps) {
            before = region_memo_counts();
            recompiled.push_back(outcome_of(step));
        }
        const RegionMemoCounts last = region_memo_counts();
        if (std::string_view(row.name) == "late words") {
            // The last step finds the pages before the edit.
            EXPECT_GE(last.reused - before.reused, 6u);
            EXPECT_LT(last.composed - before.composed, recompiled.back().pages.size());
        }
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            const Outcome cold = fresh_outcome(row.steps[i]);
            EXPECT_EQ(recompiled[i], cold) << row.name << ", step " << i;
            EXPECT_GE(cold.pages.size(), 8u) << row.name;
            EXPECT_EQ(cold.warnings.size(), 3u) << row.name;
        }
    }
}

TEST(LayoutMemo, ARunThatEvaluatedCodeLaysOutAgainWhenTheTracedSpanMoves) {
    // The context sits in a block, so it is evaluated while its run lays out.
    SourcePass source(
        "#block(height: 5.5pt)\n#pagebreak()\n#block[#context block(height: 4.75pt)]\n"
        "#pagebreak()\n#block(height: 6.5pt)\n");
    Pass untraced(source.host);
    ASSERT_TRUE(source.lay_out(untraced).has_value());

    Runs before = Runs::now();
    Pass traced(source.host);
    traced.trace.span = source.host.main().root().span();
    ASSERT_TRUE(source.lay_out(traced).has_value());
    // The code of the context looked up what is traced in the main file.
    const Runs ran = Runs::now().since(before);
    EXPECT_EQ(ran.document, 1u);
    EXPECT_EQ(ran.page_run, 1u);

    before = Runs::now();
    Pass again(source.host);
    again.trace.span = source.host.main().root().span();
    ASSERT_TRUE(source.lay_out(again).has_value());
    EXPECT_EQ(Runs::now().since(before).document, 0u);
}

// Project files by path; the main file is "/main.qrl".
FileId project_file(std::string_view path) {
    return *FileId::intern(std::nullopt, syntax::ProjectPath::normalize(path));
}
class FilesHost final : public CompileHost {
  public:
    explicit FilesHost(std::map<std::string, std::string> files) {
        for (auto& [path, text] : files) {
            FileId id = project_file(path);
            texts_[id.value] = text;
            sources_.emplace(id.value, syntax::SourceFile(id, SharedString(text)));
        }
    }
    const StandardLibrary& library() const override { return default_library(); }
    FileId main_file() const override { return project_file("/main.qrl"); }
    FileLoadResult<syntax::SourceFile> source(FileId id) const override {
        auto found = sources_.find(id.value);
        if (found == sources_.end())
            return std::unexpected(
                FileLoadError{FileLoadError::NotFound{SharedString(id.to_string())}});
        return found->second;
    }
    FileLoadResult<Bytes> file(FileId id) const override {
        auto found = texts_.find(id.value);
        if (found == texts_.end())
            return std::unexpected(
                FileLoadError{FileLoadError::NotFound{SharedString(id.to_string())}});
        return bytes_from_string(found->second);
    }
    std::optional<HostDate> today(std::optional<int64_t>) const override { return std::nullopt; }

  private:
    std::map<uint16_t, std::string> texts_;
    std::map<uint16_t, syntax::SourceFile> sources_;
};

TEST(LayoutMemo, ACompilationAfterAFileChangedLaysOutTheRunThatReadIt) {
    const std::string main =
        "#block(height: 6.5pt)\n#pagebreak()\n"
        "#context block(height: int(xml(\"h.xml\").first().children.first()) * "
        "1pt)\n#pagebreak()\n#block(height: 7.5pt)\n";
    auto compile_with = [&](std::string height) {
        FilesHost host({{"/main.qrl", main}, {"/h.xml", "<h>" + height + "</h>"}});
        WithWarnings<LaidOutDocument> out = compile(host);
        EXPECT_TRUE(out.output.has_value())
            << (out.output ? "" : out.output.error().front().message.str());
        return out.output ? page_heights(*out.output) : std::vector<double>{};
    };
    EXPECT_EQ(compile_with("20"), (std::vector<double>{6.5, 20, 7.5}));
    Runs before = Runs::now();
    EXPECT_EQ(compile_with("20"), (std::vector<double>{6.5, 20, 7.5}));
    EXPECT_EQ(Runs::now().since(before), (Runs{0, 0, 0, 0}));
    before = Runs::now();
    EXPECT_EQ(compile_with("25"), (std::vector<double>{6.5, 25, 7.5}));
    EXPECT_EQ(Runs::now().since(before).page_run, 1u);
}

TEST(LayoutMemo, TagsDeepInCachedRunsStillReachTheIndexAndThePageCounter) {
    // The second run's tags lie among many blocks and one level down; the
    // run comes from the cache once the first run is edited.
    const std::string rest =
        "#pagebreak()\n"
        "#for i in range(12) { block(height: 1pt + i * 0.125pt) }\n"
        "#block[#block(height: 2pt) #counter(page).update(40) #metadata(7)<deep>]\n"
        "#for i in range(12) { block(height: 3pt + i * 0.125pt) }\n"
        "#pagebreak()\n#block(height: 5pt)\n";
    struct Seen {
        std::vector<uint64_t> numbers;
        std::size_t page_of_deep = 0;
    };
    auto lay_out = [](SourcePass& source) {
        Pass pass(source.host);
        auto laid = source.lay_out(pass);
        Seen seen;
        EXPECT_TRUE(laid.has_value());
        if (!laid) return seen;
        for (const DocumentPage& page : laid->pages) seen.numbers.push_back(page.number);
        auto deep = laid->introspector.query_label(*label_from_text(SharedString("deep")));
        EXPECT_TRUE(deep.has_value());
        if (deep) seen.page_of_deep = laid->introspector.position(*content_location(*deep)).page;
        return seen;
    };
    SourcePass first("#block(height: 4pt)\n" + rest);
    const Seen cold = lay_out(first);
    EXPECT_EQ(cold.numbers, (std::vector<uint64_t>{1, 40, 41}));
    EXPECT_EQ(cold.page_of_deep, 2u);

    const Seen warm = lay_out(first);
    SourcePass edited("#block(height: 6pt)\n" + rest);
    const Runs before = Runs::now();
    const Seen after_edit = lay_out(edited);
    EXPECT_EQ(Runs::now().since(before).page_run, 1u);
    for (const Seen& seen : {warm, after_edit}) {
        EXPECT_EQ(seen.numbers, cold.numbers);
        EXPECT_EQ(seen.page_of_deep, cold.page_of_deep);
    }
}

std::vector<Hash128> page_frame_hashes(const LaidOutDocument& document) {
    std::vector<Hash128> out;
    for (const DocumentPage& page : document.pages) {
        Hasher128 h;
        hash_frame(page.frame, h);
        out.push_back(h.finish128());
    }
    return out;
}

TEST(LayoutMemo, PagesOfCachedRunsAreTakenAgainOrComposedAnewWhereTheirSideChanged) {
    // Two-sided: the body of an odd page lies 10pt in, of an even page 30pt.
    const std::string setup =
        "#set page(width: 100pt, height: 60pt, margin: (inside: 10pt, outside: 30pt, y: 10pt))\n";
    const std::string rest =
        "#pagebreak()\n#block(height: 30pt, width: 5pt)\n#block(height: 30pt, width: 6pt)\n"
        "#pagebreak()\n#block(height: 20pt, width: 7pt)\n";
    auto lay_out = [](SourcePass& source) {
        Pass pass(source.host);
        auto laid = source.lay_out(pass);
        EXPECT_TRUE(laid.has_value());
        return laid ? std::optional<LaidOutDocument>(std::move(*laid)) : std::nullopt;
    };
    auto cold = [&](SourcePass& source) {
        evict_memo_caches(0);
        evict_memo_caches(0);
        return lay_out(source);
    };

    SourcePass one_page(setup + "#block(height: 25pt, breakable: true)\n" + rest);
    const auto first = cold(one_page);
    ASSERT_TRUE(first && first->pages.size() == 4u);

    // The same number of pages before them: the later runs' pages are the
    // frames composed the time before.
    SourcePass edited(setup + "#block(height: 26pt, breakable: true)\n" + rest);
    const auto same_sides = lay_out(edited);
    ASSERT_TRUE(same_sides && same_sides->pages.size() == 4u);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(same_sides->pages[i].frame.item_list().get(),
                  first->pages[i].frame.item_list().get())
            << "page " << i + 1;
    EXPECT_EQ(page_frame_hashes(*same_sides), page_frame_hashes(*cold(edited)));

    // One page more before them: each of those pages changes sides, and is
    // composed as a compilation from nothing composes it.
    SourcePass two_pages(setup + "#block(height: 70pt, breakable: true)\n" + rest);
    lay_out(one_page);
    const Runs before = Runs::now();
    const auto shifted = lay_out(two_pages);
    EXPECT_EQ(Runs::now().since(before).page_run, 1u);
    ASSERT_TRUE(shifted && shifted->pages.size() == 5u);
    const auto afresh = cold(two_pages);
    ASSERT_TRUE(afresh);
    EXPECT_EQ(page_frame_hashes(*shifted), page_frame_hashes(*afresh));
    EXPECT_NE(page_frame_hashes(*shifted)[2], page_frame_hashes(*first)[1]);
}

// --- Order and threads ------------------------------------------------------

TEST(LayoutMemo, RunsFinishedInReverseStillComeInDocumentOrder) {
    // Every run fails at its own block; the first in the document wins.
    SourcePass source(
        "#block(height: 1.5pt)[#metadata(1)]\n#pagebreak()\n#block(height: 2.5pt)[#pagebreak()]\n"
        "#pagebreak()\n#block(height: 3.5pt)[#colbreak() #pagebreak()]\n");
    SourcePass good(
        "#block(height: 1.25pt)\n#pagebreak()\n"
        "#context { block(height: 1pt); return block(height: 2.25pt) }\n#pagebreak()\n"
        "#context { block(height: 2pt); return block(height: 3.25pt) }\n");
    set_page_runs_reversed(true);
    Pass failing(source.host);
    auto failed = source.lay_out(failing);
    Pass passing(good.host);
    auto passed = good.lay_out(passing);
    set_page_runs_reversed(false);

    ASSERT_FALSE(failed.has_value());
    // The second run's break, not the third's (which follows a column break).
    const NodeSpan at = failed.error().front().span;
    auto range = source.host.main().range_of(at);
    ASSERT_TRUE(range.has_value());
    const std::string before_break(source.host.main().text().substr(0, range->first));
    EXPECT_EQ(before_break.find("colbreak"), std::string::npos) << before_break;
    ASSERT_TRUE(passed.has_value());
    EXPECT_EQ(page_heights(*passed), (std::vector<double>{1.25, 2.25, 3.25}));
    ASSERT_EQ(passing.sink.warnings().size(), 2u);
    EXPECT_LT(passing.sink.warnings()[0].span.bits, passing.sink.warnings()[1].span.bits);
}

TEST(LayoutMemo, EightThreadsLayingOutOneDocumentAgree) {
    eval::StandInHost host("", "main.qrl", default_library());
    const Content content = document_of(run_blocks(0.625, 6, 20));
    std::vector<std::vector<double>> heights(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < heights.size(); ++t)
        threads.emplace_back([&, t] {
            Pass pass(host);
            auto laid = layout_document_memoized(pass.engine, content, library_styles(host));
            if (laid) heights[t] = page_heights(*laid);
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(heights[0].size(), 120u);
    for (const auto& h : heights) EXPECT_EQ(h, heights[0]);
}

}  // namespace
}  // namespace quorel::layout::test
