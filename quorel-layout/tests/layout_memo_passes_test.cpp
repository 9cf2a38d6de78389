// The memoised layout entries over passes: what a second call reuses, what
// makes it lay out again, and that diagnostics survive a cache hit; the
// entries of fragments and their lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "layout_memo_support.hpp"
#include "layout_test_support.hpp"
#include "memo_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/style_recipe.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/grid/grid_layout.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/memo.hpp"
#include "shaping_support.hpp"

namespace quorel::layout::test {
namespace {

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

// Runs of plain blocks whose nodes an earlier layout met are realized
// without reading the blocks again, and lay out as with nothing reused.
TEST(LayoutMemo, RunsOfKnownPlainBlocksComeOutAsWithNothingReused) {
    eval::StandInHost host("", "main.qrl", default_library());
    auto runs = run_blocks(0.625, 4, 5);
    const Content pagebreak = make_content(PagebreakElem{});
    auto heights = [&] {
        Pass pass(host);
        auto laid = layout_document_memoized(pass.engine, document_of(runs, pagebreak),
                                             library_styles(host));
        EXPECT_TRUE(laid.has_value());
        return laid ? page_heights(*laid) : std::vector<double>{};
    };
    heights();
    const uint64_t quiet = realize::quiet_segments();
    runs[2][1] = unbreakable_block(77.25);
    const std::vector<double> edited = heights();
    // The three runs the edit left are visited from what was found of them.
    EXPECT_EQ(realize::quiet_segments() - quiet, 3u);

    evict_memo_caches(0);
    evict_memo_caches(0);
    realize::set_segment_reuse(false);
    const std::vector<double> cold = heights();
    realize::set_segment_reuse(true);
    EXPECT_EQ(edited, cold);
    ASSERT_EQ(cold.size(), 20u);
    EXPECT_EQ(cold[11], 77.25);
}

// Known runs of plain blocks, of a break alone, and runs with blocks of a
// kind that asks for a show step, met again after an edit elsewhere and then
// under a show rule for blocks: each comes out as with nothing reused, and
// the run of blocks asks the rule.
TEST(LayoutMemo, KnownRunsMeetAnEditAndAShowRuleAsWithNothingReused) {
    eval::StandInHost host("", "main.qrl", default_library());
    // Blocks in one column, which are visited one by one.
    auto padded = [](double height) {
        ColumnsElem columns;
        columns.count = Settable<uint64_t>(uint64_t{1});
        columns.body = unbreakable_block(height);
        return make_content(std::move(columns));
    };
    std::vector<std::vector<Content>> runs{
        {unbreakable_block(11.25), unbreakable_block(12.25), unbreakable_block(13.25)},
        {padded(14.25), padded(15.25)},
        {},
        {unbreakable_block(16.25), padded(17.25), unbreakable_block(18.25)},
        {unbreakable_block(19.25)}};
    const StyleChain library = library_styles(host);
    // Every block shown as spacing: no block is left to measure.
    VElem spacing;
    spacing.amount = Spacing::rel(Relative::from_length(Length::pt(44.5)));
    const Styles rule =
        styles_from_one(make_show_rule(Selector::elem(BlockElem::record()),
                                       make_content(std::move(spacing)), NodeSpan::detached()));
    const StyleChain shown{rule.entries.data(), rule.entries.size(), &library};
    // One break node, as evaluation hands on the unchanged nodes.
    const Content pagebreak = make_content(PagebreakElem{});
    auto heights = [&](StyleChain styles) {
        Pass pass(host);
        auto laid = layout_document_memoized(pass.engine, document_of(runs, pagebreak), styles);
        EXPECT_TRUE(laid.has_value());
        return laid ? page_heights(*laid) : std::vector<double>{};
    };
    heights(library);
    uint64_t quiet = realize::quiet_segments();
    runs[4][0] = unbreakable_block(20.5);
    const std::vector<double> edited = heights(library);
    // The run of blocks and the break alone are visited from what was found.
    EXPECT_EQ(realize::quiet_segments() - quiet, 2u);
    quiet = realize::quiet_segments();
    const std::vector<double> with_rule = heights(shown);
    EXPECT_EQ(realize::quiet_segments() - quiet, 1u);

    evict_memo_caches(0);
    evict_memo_caches(0);
    realize::set_segment_reuse(false);
    EXPECT_EQ(edited, heights(library));
    EXPECT_EQ(with_rule, heights(shown));
    realize::set_segment_reuse(true);
    EXPECT_EQ(edited,
              (std::vector<double>{11.25, 12.25, 13.25, 14.25, 15.25, 16.25, 17.25, 18.25, 20.5}));
    EXPECT_TRUE(with_rule.empty());
}

// A page run whose blocks come from two sequences (its pairs point into
// both, so no stretch of them stands in one piece) and runs after a break to
// an odd page, which places a blank page: an edit inside the second
// sequence, and one that moves only a later run's start to another page,
// each come out as with nothing reused; so does a block put after the last
// run, which ended with the document.
// The page heights, then the page count, of the document of `children` laid
// out with the caches as they stand.
std::vector<double> heights_and_count(eval::StandInHost& host, SharedVector<Content> children) {
    Pass pass(host);
    auto laid = layout_document_memoized(
        pass.engine, make_content(SequenceElem{std::move(children)}), library_styles(host));
    EXPECT_TRUE(laid.has_value());
    if (!laid) return {};
    std::vector<double> out = page_heights(*laid);
    out.push_back(static_cast<double>(laid->pages.size()));
    return out;
}

// What `lay_out` gives with every cache emptied and no run of realization
// taken again.
std::vector<double> with_nothing_reused(const std::function<std::vector<double>()>& lay_out) {
    evict_memo_caches(0);
    evict_memo_caches(0);
    realize::set_segment_reuse(false);
    std::vector<double> laid = lay_out();
    realize::set_segment_reuse(true);
    return laid;
}

// Runs of six unbreakable blocks of heights of their own between page
// breaks, laid out as a document's children.
struct RunsOfBlocks {
    RunsOfBlocks(int runs, double first_salt) : salt(first_salt) {
        for (int run = 0; run < runs; ++run) {
            if (run > 0) nodes.push_back(pagebreak);
            for (int i = 0; i < 6; ++i) nodes.push_back(block());
        }
    }
    Content block() {
        salt += 1.0;
        return unbreakable_block(8.0 + salt);
    }
    std::vector<double> heights() {
        SharedVector<Content> children;
        for (const Content& node : nodes) children.push_back(node);
        return heights_and_count(host, std::move(children));
    }

    eval::StandInHost host{"", "main.qrl", default_library()};
    const Content pagebreak = make_content(PagebreakElem{});
    double salt;
    std::vector<Content> nodes;
};

TEST(LayoutMemo, RunsOfSplitSequencesAndBlankPagesMeetEditsAsWithNothingReused) {
    eval::StandInHost host("", "main.qrl", default_library());
    std::vector<Content> first, second, after;
    for (int i = 0; i < 12; ++i) {
        first.push_back(unbreakable_block(10.125 + i));
        second.push_back(unbreakable_block(30.125 + i));
        after.push_back(unbreakable_block(50.125 + i));
    }
    PagebreakElem odd;
    odd.to = Settable<std::optional<Parity>>(std::optional<Parity>(Parity::Odd));
    const Content to_odd = make_content(std::move(odd));
    const Content pagebreak = make_content(PagebreakElem{});
    auto sequence = [](const std::vector<Content>& blocks) {
        SharedVector<Content> children;
        for (const Content& block : blocks) children.push_back(block);
        return make_content(SequenceElem{std::move(children)});
    };
    Content one = sequence(first);
    Content two = sequence(second);
    // The last run, which ends with the document, starts with the node that
    // starts the run before it.
    std::vector<Content> tail{after.front()};
    auto heights = [&] {
        SharedVector<Content> children;
        children.push_back(one);
        children.push_back(two);
        children.push_back(to_odd);
        for (const Content& block : after) children.push_back(block);
        children.push_back(pagebreak);
        for (const Content& block : tail) children.push_back(block);
        return heights_and_count(host, std::move(children));
    };
    auto cold = [&] { return with_nothing_reused(heights); };
    const std::vector<double> before = heights();
    // A block of the second sequence taller: the first run's pairs change
    // only past the first sequence's nodes.
    second[7] = unbreakable_block(90.125);
    two = sequence(second);
    const std::vector<double> edited = heights();
    EXPECT_NE(edited, before);
    EXPECT_EQ(edited, cold());
    // The first run a page longer: the runs after it keep their pairs, but
    // the break to an odd page now places a blank page, or no longer does.
    for (int i = 0; i < 12; ++i) first.push_back(unbreakable_block(70.125 + i));
    one = sequence(first);
    const std::vector<double> longer = heights();
    EXPECT_NE(longer.back(), edited.back());
    EXPECT_EQ(longer, cold());
    // A block after the last run: the run is longer now, and not the one
    // kept for its first node at either place. Laid out again from nothing
    // reused but what realization keeps, only the run of `after` comes from
    // what was found of it.
    evict_memo_caches(0);
    evict_memo_caches(0);
    heights();
    const uint64_t quiet = realize::quiet_segments();
    tail.push_back(unbreakable_block(95.125));
    const std::vector<double> appended = heights();
    EXPECT_EQ(realize::quiet_segments() - quiet, 1u);
    EXPECT_EQ(appended, cold());
}

// Edits met by what an edited document shares with the one before it at
// its start and its end, where its runs and its key's stretches are taken by
// their place: a page break put into a run and taken out again, a block
// changed in place, a page break turned into a paragraph break and back, the
// first and the last block changed, a run put in front (one of another
// length, then one as long as those it moves), the last run taken off, a
// break put at the end. Each edit follows the one before and comes out as
// with nothing reused.
TEST(LayoutMemo, EditsAtTheSharedStartAndEndComeOutAsWithNothingReused) {
    // Six runs of six blocks: the breaks stand at 6, 13, 20, 27 and 34.
    RunsOfBlocks runs(6, 0.4375);
    std::vector<Content>& nodes = runs.nodes;
    const Content& pagebreak = runs.pagebreak;
    const Content parbreak = make_content(ParbreakElem{});
    auto block = [&] { return runs.block(); };
    auto heights = [&] { return runs.heights(); };
    auto cold = [&] { return with_nothing_reused(heights); };
    auto at = [&](std::ptrdiff_t i) { return nodes.begin() + i; };
    struct Edit {
        const char* name;
        std::function<void()> apply;
    };
    const std::vector<Edit> edits{
        {"a page break put inside a run", [&] { nodes.insert(at(17), pagebreak); }},
        {"that break taken out again", [&] { nodes.erase(at(17)); }},
        {"a block changed in place", [&] { nodes[10] = block(); }},
        {"a page break turned into a paragraph break", [&] { nodes[13] = parbreak; }},
        {"the paragraph break a page break again", [&] { nodes[13] = pagebreak; }},
        {"the first block changed", [&] { nodes.front() = block(); }},
        {"the last block changed", [&] { nodes.back() = block(); }},
        {"a run put in front",
         [&] {
             std::vector<Content> run{block(), block(), block(), pagebreak};
             nodes.insert(nodes.begin(), run.begin(), run.end());
         }},
        // The runs after it then stand where runs of their length stood.
        {"a run of six put in front",
         [&] {
             std::vector<Content> run{block(), block(), block(),  block(),
                                      block(), block(), pagebreak};
             nodes.insert(nodes.begin(), run.begin(), run.end());
         }},
        {"the last run taken off",
         [&] { nodes.erase(at(std::ptrdiff_t(nodes.size()) - 7), nodes.end()); }},
        {"a break put at the end", [&] { nodes.push_back(pagebreak); }},
    };
    std::vector<double> last = heights();
    for (const Edit& edit : edits) {
        edit.apply();
        const std::vector<double> edited = heights();
        EXPECT_NE(edited, last) << edit.name;
        EXPECT_EQ(edited, cold()) << edit.name;
        // The next edit meets this document laid out with what it reuses.
        last = heights();
    }
}

// A document under set rules, one styled node for each nesting of them over
// its sequence, built anew each time over the same children (as an edit's
// evaluation hands them on): the rules' text size sets the blocks' spacing.
// Each comes out as with nothing reused: other rules over the same children,
// the same rules nested the other way round, an edit under them, and the
// same root laid out again.
TEST(LayoutMemo, DocumentsUnderSetRulesComeOutAsWithNothingReused) {
    eval::StandInHost host("", "main.qrl", default_library());
    std::vector<Content> nodes;
    for (int i = 0; i < 40; ++i) nodes.push_back(unbreakable_block(16.125 + i));
    // The text sizes of the rules, outermost first.
    auto root_of = [&](const std::vector<double>& sizes) {
        SharedVector<Content> children;
        for (const Content& node : nodes) children.push_back(node);
        Content root = make_content(SequenceElem{std::move(children)});
        for (std::size_t i = sizes.size(); i-- > 0;) {
            Styles styles;
            push_style_text_size(styles, TextSize{Length::pt(sizes[i])});
            root = make_content(StyledElem{std::move(root), std::move(styles)});
        }
        return root;
    };
    auto heights_of = [&](const Content& root) {
        Pass pass(host);
        auto laid = layout_document_memoized(pass.engine, root, library_styles(host));
        EXPECT_TRUE(laid.has_value());
        if (!laid) return std::vector<double>{};
        std::vector<double> out = page_heights(*laid);
        out.push_back(static_cast<double>(laid->pages.size()));
        return out;
    };
    auto heights = [&](const std::vector<double>& sizes) { return heights_of(root_of(sizes)); };
    struct Case {
        const char* name;
        std::vector<double> sizes;
        bool edit = false;
    };
    const std::vector<Case> cases{
        {"no rule", {}},
        {"text size 10", {10}},
        {"text size 40 over the same children", {40}},
        {"10 over 40", {10, 40}},
        {"40 over 10", {40, 10}},
        {"a block changed under 40", {40}, true},
        {"10 again", {10}},
    };
    std::vector<std::vector<double>> got;
    for (const Case& c : cases) {
        if (c.edit) nodes[17] = unbreakable_block(70.375);
        got.push_back(heights(c.sizes));
        EXPECT_EQ(got.back(), with_nothing_reused([&] { return heights(c.sizes); })) << c.name;
    }
    // The rules matter: what the innermost sets is what the blocks read.
    EXPECT_NE(got[1], got[2]);
    EXPECT_EQ(got[3], got[2]);
    EXPECT_EQ(got[4], got[1]);
    EXPECT_NE(got[5], got[2]);

    const Content held = root_of({40});
    const std::vector<double> first = heights_of(held);
    (void)heights({10});
    EXPECT_EQ(heights_of(held), first);
    EXPECT_EQ(first, got[5]);
}

// A document whose layout is found whole hashes no runs of its own, and the
// runs kept before it were of another document: an undone edit comes out as
// it was, and the edit after it as with nothing reused.
TEST(LayoutMemo, AnUndoneEditAndTheEditAfterItComeOutAsWithNothingReused) {
    RunsOfBlocks runs(4, 0.8125);
    std::vector<Content>& nodes = runs.nodes;
    auto block = [&] { return runs.block(); };
    auto heights = [&] { return runs.heights(); };
    const std::vector<double> first = heights();
    const Content kept = nodes[9];
    nodes[9] = block();  // in the second run
    EXPECT_NE(heights(), first);
    nodes[9] = kept;
    EXPECT_EQ(heights(), first);
    nodes.back() = block();
    const std::vector<double> edited = heights();
    EXPECT_EQ(edited, with_nothing_reused(heights));
}

// Tags between and before page breaks among runs of plain blocks: a run of
// tags alone before a weak break makes no page, and a start tag before a
// break whose element goes on after it moves to the next page. An edit in
// the first run leaves the others to be visited from what was kept of them;
// the pairs the page cut skips as plain blocks must end before the tags.
// The tags of each page, in order: "s1" or "e1" for element 1's start or end.
std::vector<std::string> tags_by_page(const LaidOutDocument& document) {
    std::vector<std::string> out;
    for (const DocumentPage& page : document.pages) {
        std::string tags;
        std::vector<const Frame*> frames{&page.frame};
        while (!frames.empty()) {
            const Frame* frame = frames.back();
            frames.pop_back();
            for (const FrameItem& item : frame->items()) {
                if (const GroupEntry* g = item.second.group()) frames.push_back(&g->frame);
                if (const Tag* tag = item.second.tag()) {
                    if (!tags.empty()) tags += ' ';
                    tags += tag->is_end() ? 'e' : 's';
                    tags += std::to_string(tag->location().lo);
                }
            }
        }
        out.push_back(tags);
    }
    return out;
}

TEST(LayoutMemo, TagsAmongRunsOfPlainBlocksComeOutAsWithNothingReused) {
    eval::StandInHost host("", "main.qrl", default_library());
    const Content pagebreak = make_content(PagebreakElem{});
    auto start = [](uint64_t id) {
        return TagElem::packed(
            Tag::start(content_with_location(unbreakable_block(1), Hash128{id, 3}), TagFlags{}));
    };
    auto end = [](uint64_t id) {
        return TagElem::packed(Tag::end(Hash128{id, 3}, Hash128{}, TagFlags{}));
    };
    double salt = 0.8125;
    auto blocks = [&](std::vector<Content>& into, int count) {
        for (int i = 0; i < count; ++i) into.push_back(unbreakable_block(10.0 + (salt += 1.0)));
    };
    // Runs of four blocks. Between the second and the third, a break and
    // element 1's tags alone before a weak break; the fourth ends with
    // element 2's start, whose end follows the break.
    PagebreakElem weak_break;
    weak_break.weak = true;
    const Content weak = make_content(std::move(weak_break));
    std::vector<Content> nodes;
    blocks(nodes, 4);
    nodes.push_back(pagebreak);
    blocks(nodes, 4);
    nodes.insert(nodes.end(), {pagebreak, start(1), end(1), weak});
    blocks(nodes, 4);
    nodes.push_back(pagebreak);
    blocks(nodes, 4);
    nodes.insert(nodes.end(), {start(2), pagebreak, end(2)});
    blocks(nodes, 4);
    struct Laid {
        std::vector<double> heights;
        std::vector<std::string> tags;
        bool operator==(const Laid&) const = default;
    };
    auto lay_out = [&] {
        SharedVector<Content> children;
        for (const Content& node : nodes) children.push_back(node);
        Pass pass(host);
        auto laid = layout_document_memoized(
            pass.engine, make_content(SequenceElem{std::move(children)}), library_styles(host));
        EXPECT_TRUE(laid.has_value());
        return laid ? Laid{page_heights(*laid), tags_by_page(*laid)} : Laid{};
    };
    const Laid first = lay_out();
    const std::vector<std::string> expected{"", "", "s1 e1", "", "s2 e2"};
    EXPECT_EQ(first.tags, expected);
    for (int edit = 0; edit < 2; ++edit) {
        nodes[1] = unbreakable_block(60.0 + edit);
        const uint64_t quiet = realize::quiet_segments();
        const Laid edited = lay_out();
        EXPECT_GT(realize::quiet_segments(), quiet) << edit;
        EXPECT_EQ(edited.tags, expected) << edit;
        evict_memo_caches(0);
        evict_memo_caches(0);
        realize::set_segment_reuse(false);
        const Laid cold = lay_out();
        realize::set_segment_reuse(true);
        EXPECT_TRUE(edited == cold) << edit;
        lay_out();
    }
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

// --- Fragments --------------------------------------------------------------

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

// A grid lays each cell out several times, in other regions (its columns
// and rows measured, then laid out, over a page break): the cell's
// realization is taken again with its chains made anew on the chain met
// then, and the pages and warnings come out as with every cell realized.
TEST(LayoutMemo, CellsRealizedOnceLayOutAsCellsRealizedEachTime) {
    const std::string source =
        "#set page(height: 140pt)\n"
        "#table(columns: (auto, 1fr),\n"
        "  [#set text(size: 14pt); big], strong[bold _and #emph[nested]_],\n"
        "  [- one\n- two\n  - three], [#set par(justify: true); words #h(1fr) apart],\n"
        "  ..range(14).map(i => ([row #i], [#set text(fill: red); #i #emph[x]\n\n"
        "    #context counter(page).get().first()])).flatten(),\n"
        ")\n";
    const uint64_t cells_before = grid_cell_layout_count();
    const uint64_t realized_before = layout_body_runs(LayoutRoutine::container_realization);
    const Outcome kept = fresh_outcome(source);
    const uint64_t cells = grid_cell_layout_count() - cells_before;
    const uint64_t realized =
        layout_body_runs(LayoutRoutine::container_realization) - realized_before;
    set_container_realization_reuse(false);
    const Outcome each = fresh_outcome(source);
    set_container_realization_reuse(true);
    EXPECT_EQ(kept, each);
    EXPECT_GE(kept.pages.size(), 2u);
    EXPECT_TRUE(kept.errors.empty());
    EXPECT_LT(2 * realized, cells);
}

// A paragraph whose footnote's number changes from one compilation to the
// next (notes added or removed before it), its own text unchanged: at 70pt
// the first line holds "Tide⁹ rises and" but not "Tide¹⁰ rises and", so a
// run of the paragraph taken with the old number would keep the old break.
// Each step, with the caches of the compilation before, lays out as the
// same source does with every cache emptied before each pass (where no run
// of another pass or compilation can be taken).
TEST(LayoutMemo, AParagraphWhoseNoteNumberChangesWidthIsNotTakenStale) {
    auto source = [](int before, int after) {
        auto notes = [](int count, const char* name) {
            std::string out;
            for (int i = 0; i < count; ++i) out += std::string(name) + "#footnote[n] ";
            return out + "\n\n";
        };
        return "#set page(width: 70pt, height: auto, margin: 4pt)\n#set text(size: 10pt)\n" +
               notes(before, "x") + "Tide#footnote[Target] rises and falls.\n\n" +
               notes(after, "y");
    };
    auto converge = [](const std::string& text, bool fresh_passes) {
        SourcePass source(text);
        std::vector<Hash128> pages;
        std::optional<LaidOutDocument> last;
        for (int n = 0; n < 3; ++n) {
            if (fresh_passes) {
                evict_memo_caches(0);
                evict_memo_caches(0);
            }
            Pass pass(source.host, last ? last->introspector : Pass::empty());
            auto laid = source.lay_out(pass);
            EXPECT_TRUE(laid.has_value()) << text;
            if (!laid) return pages;
            last.emplace(std::move(*laid));
        }
        for (const DocumentPage& page : last->pages) pages.push_back(frame_items_hash(page.frame));
        return pages;
    };
    struct Step {
        int from_before, from_after, to_before, to_after;
    };
    const Step steps[] = {
        {8, 0, 9, 0},  // 9 → 10
        {9, 0, 8, 0},  // 10 → 9
        {3, 0, 4, 0},  // 4 → 5: one digit for another
        {8, 0, 8, 1},  // the number stays 9, the notes after it change
    };
    for (const Step& step : steps) {
        const std::string to = source(step.to_before, step.to_after);
        const std::vector<Hash128> was = converge(source(step.from_before, step.from_after), false);
        const std::vector<Hash128> warm = converge(to, false);
        EXPECT_EQ(warm, converge(to, true)) << to;
        EXPECT_NE(warm, was) << to;
    }
}

// A cold compilation in a one-shot process: the paragraphs with a note are
// laid out again in the second pass, the note's number shown at last, and
// take the lines of the first pass's layout after the first break that
// falls where one did. Each document lays out exactly as with no line
// taken so, where lines must be laid out anew: a break the number moves, a
// justified paragraph, numbered lines, a second note further on, a width
// set by the number's line, a hyphen at a break, a link and emphasis after.
TEST(LayoutMemo, LinesTakenFromTheLastPassAreThoseAFreshLayoutGives) {
    struct SingleCompilation {
        SingleCompilation() { set_memo_single_compilation(true); }
        ~SingleCompilation() {
            set_memo_single_compilation(false);
            set_paragraph_line_reuse(true);
        }
    } single;
    auto cold = [](const std::string& text, bool reuse) {
        set_paragraph_line_reuse(reuse);
        evict_memo_caches(0);
        evict_memo_caches(0);
        // Evaluated by the stand-in host, laid out with the test faces.
        SourcePass source(text);
        FontedHost faces(text);
        std::vector<Hash128> pages;
        std::optional<LaidOutDocument> last;
        for (int n = 0; n < 3; ++n) {
            Pass pass(faces, last ? last->introspector : Pass::empty());
            auto laid =
                layout_document_memoized(pass.engine, source.content, library_styles(faces));
            EXPECT_TRUE(laid.has_value()) << text;
            if (!laid) return pages;
            last.emplace(std::move(*laid));
        }
        for (const DocumentPage& page : last->pages) pages.push_back(frame_items_hash(page.frame));
        return pages;
    };
    // The notes before the paragraph under test, in a justified paragraph,
    // which takes no lines: whether its own layout is found again in the
    // last pass depends on what the pool laid out ahead, and the count of
    // lines taken must be the tested paragraph's alone.
    auto notes = [](int count) {
        std::string out = "#block[#set par(justify: true)\n";
        for (int i = 0; i < count; ++i) out += "x#footnote[n] ";
        return out + "]\n\n";
    };
    const std::string tail =
        " rises and falls along the grey shore where the gulls wheel over the"
        " harbour wall and the boats ride at anchor until the evening light fades.";
    struct Case {
        const char* name;
        std::string body;
        // Whether lines are taken at all (-1: after one number, not another).
        int taken;
    };
    const Case cases[] = {
        {"plain", "Tide#footnote[Target]" + tail, 1},
        {"the break moves", "Tide#footnote[Target] rises" + tail, 1},
        {"justified",
         "#set par(justify: true, linebreaks: \"simple\")\nTide#footnote[Target]" + tail, 0},
        {"numbered lines", "#set par.line(numbering: \"1\")\nTide#footnote[Target]" + tail, 0},
        {"a note further on", "Tide#footnote[Target] rises and falls#footnote[Again]" + tail, 1},
        {"width of the number's line",
         "#box(stroke: 1pt)[Tideways#footnote[Target] and more\\ a b\\ c d\\ e]", -1},
        {"a first line narrower than before",
         "#box(stroke: 1pt)[#context if counter(footnote).get().first() < 2 [Wide words]"
         " else [W]#footnote[Target]\\ a b\\ c d\\ e]",
         -1},
        {"hyphen at a break",
         "#set text(hyphenate: true)\nTide#footnote[Target] extraordinarily"
         " incomprehensibly well-established counter-intuitive" +
             tail,
         1},
        {"link and emphasis after",
         "Tide#footnote[Target] rises *and falls* along _the shore_ of"
         " #link(\"https://example.org/a/long/path\")[the bay]" +
             tail,
         1},
    };
    for (int before : {8, 98}) {
        for (const Case& c : cases) {
            const std::string text =
                "#set page(width: 90pt, height: auto, margin: 4pt)\n#set text(size: 10pt)\n" +
                notes(before) + c.body + "\n";
            const uint64_t reused_before = paragraph_lines_reused();
            const std::vector<Hash128> taken = cold(text, true);
            const uint64_t reused = paragraph_lines_reused() - reused_before;
            EXPECT_EQ(taken, cold(text, false)) << c.name << " after " << before;
            EXPECT_FALSE(taken.empty());
            if (c.taken == 1) {
                EXPECT_GT(reused, 0u) << c.name << " after " << before;
            } else if (c.taken == 0) {
                EXPECT_EQ(reused, 0u) << c.name << " after " << before;
            }
        }
    }
}

// A flow's plan looks its paragraphs up through one memo::ParagraphLookups,
// which makes the engine's handles and the key's shared part once: a
// paragraph is taken only where every question its run asked answers as it
// did (here the index, which a context in a box counts), whatever the
// paragraphs looked up before it found; the base size, the expansion and the
// situation key it apart.
TEST(LayoutMemo, ParagraphsLookedUpTogetherAreTakenOnlyWhereTheirQuestionsAnswerAlike) {
    SourcePass probes("#block[x]<probe>\n#block[y]<probe>\n");
    Pass first(probes.host);
    auto indexed = probes.lay_out(first);
    ASSERT_TRUE(indexed.has_value());
    auto paragraph = [](const std::string& code) {
        ParElem par;
        par.body = code_content(code);
        return make_content(std::move(par));
    };
    const Content asks =
        paragraph("[Seen #box[#context query(<probe>).len()] times, paragraph 1.]");
    const Content plain = paragraph("[Nothing asked, paragraph 1.]");
    const StyleChain styles = library_styles(probes.host);
    const Dimensions base = dims(200, 100);
    using S = ParagraphSituation;
    {
        Pass empty(probes.host);
        for (const Content* par : {&asks, &plain})
            ASSERT_TRUE(layout_paragraph_memoized(empty.engine, *par, Locator{}, styles, base,
                                                  false, S::First)
                            .has_value());
    }
    struct Row {
        Dimensions base;
        bool expand;
        S situation;
        bool found;
    };
    const Row rows[] = {
        {base, false, S::First, true},
        {base, false, S::AfterParagraph, false},
        {base, false, S::AfterBlock, false},
        {dims(200, 90), false, S::First, false},
        {dims(190, 100), false, S::First, false},
        {base, true, S::First, false},
    };
    Pass same(probes.host);
    for (const Row& row : rows) {
        memo::ParagraphLookups lookups(same.engine, row.base, row.expand);
        for (const Content* par : {&asks, &plain}) {
            DiagnosticSink sink;
            EXPECT_EQ(
                lookups.find(*par, Locator{}, row.situation, memo::style_chain_digest(styles), sink)
                    .has_value(),
                row.found)
                << row.base.width.to_pt() << " " << row.base.height.to_pt() << " " << row.expand
                << " " << static_cast<int>(row.situation);
        }
    }
    // The paragraphs of one flow come in every situation.
    memo::ParagraphLookups mixed(same.engine, base, false);
    for (S situation : {S::AfterBlock, S::First, S::AfterParagraph, S::First}) {
        DiagnosticSink sink;
        EXPECT_EQ(mixed.find(plain, Locator{}, situation, memo::style_chain_digest(styles), sink)
                      .has_value(),
                  situation == S::First)
            << static_cast<int>(situation);
    }
    // The index now counts two probes: the paragraph that asked is laid out
    // again, before and after the one that did not ask is taken.
    Pass changed(probes.host, indexed->introspector);
    memo::ParagraphLookups lookups(changed.engine, base, false);
    auto found = [&](const Content& par) {
        DiagnosticSink sink;
        return lookups.find(par, Locator{}, S::First, memo::style_chain_digest(styles), sink)
            .has_value();
    };
    EXPECT_TRUE(found(plain));
    EXPECT_FALSE(found(asks));
    EXPECT_TRUE(found(plain));
    EXPECT_FALSE(found(asks));
    auto again =
        layout_paragraph_memoized(changed.engine, asks, Locator{}, styles, base, false, S::First);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(found(asks));
}

}  // namespace
}  // namespace quorel::layout::test
