// Paged layout: collection of page items from hand-made pairs and
// finalization of hand-made pages. Whole documents laid out through the
// document layout pass are in page_layout_test.cpp.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <utility>

#include "flow/fields.hpp"
#include "flow_support.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/layout/pages/finalize.hpp"
#include "quorel/layout/pages/pages.hpp"

namespace quorel::layout::test {
namespace {

// --- Collection -------------------------------------------------------------

Content pagebreak(bool weak = false, std::optional<Parity> to = std::nullopt,
                  bool boundary = false) {
    PagebreakElem elem;
    elem.weak = weak;
    // Parity and boundary are assigned only when asked for, so an ordinary break keeps those
    // fields as the element's constructor leaves them.
    if (to) elem.to = to;
    if (boundary) elem.boundary = true;
    return make_content(std::move(elem));
}

// The location is built from the id and the same second number that end_tag() uses, so
// start_tag(2) and end_tag(2) belong together without sharing any state.
Content located(uint64_t id) {
    return content_with_location(sized_block(1, 1), Hash128{id, 9});
}
Content start_tag(uint64_t id) {
    return TagElem::packed(Tag::start(located(id), TagFlags{true, false}));
}
Content end_tag(uint64_t id) {
    return TagElem::packed(Tag::end(Hash128{id, 9}, Hash128{}, TagFlags{true, false}));
}

// A pair list over stored contents; names each pair for the checks.
struct Pairs {
    // Owns the contents that the pairs point into. Adding more after list() can reallocate this
    // vector and leave those pointers dangling.
    std::vector<Content> contents;
    // Runs parallel to contents: index i names contents[i]. Names may repeat, as "|" does for
    // several breaks in one case.
    std::vector<std::string> names;
    // Rebuilt by list(), whose returned span views this vector and so lasts until the next call or
    // the end of the object.
    std::vector<ContentWithChain> pairs;

    Pairs& add(std::string name, Content content) {
        contents.push_back(std::move(content));
        names.push_back(std::move(name));
        return *this;
    }
    // Call once all are added: the contents no longer move.
    std::span<ContentWithChain> list(std::vector<StyleChain> chains = {}) {
        // Starting afresh keeps a second call from listing the contents twice.
        pairs.clear();
        // Chains are matched by index. Where fewer chains than contents are given, the rest get a
        // default chain, so the plain list() call leaves the whole list unstyled.
        for (std::size_t i = 0; i < contents.size(); ++i)
            pairs.push_back({&contents[i], i < chains.size() ? chains[i] : StyleChain{}});
        return pairs;
    }
    // Looks the pair up by the address of its content, not by its value, so two equal blocks keep
    // their own names. A pair that points outside contents gives "?", which matches no expected
    // string.
    std::string name_of(const ContentWithChain& pair) const {
        for (std::size_t i = 0; i < contents.size(); ++i)
            if (&contents[i] == pair.content) return names[i];
        return "?";
    }
    // "run(a b) tags(c) parity(odd)" for the items.
    std::string describe(std::span<const PageItem> items) const {
        std::string out;
        // An empty list gives an empty string, which is how an item without pairs comes out as
        // "run()".
        auto names_of = [&](std::span<const ContentWithChain> list) {
            std::string s;
            for (const ContentWithChain& p : list) s += (s.empty() ? "" : " ") + name_of(p);
            return s;
        };
        for (const PageItem& item : items) {
            if (!out.empty()) out += ' ';
            if (const auto* run = std::get_if<PageRunItem>(&item)) {
                out += "run(" + names_of(run->pairs) + ")";
            } else if (const auto* tags = std::get_if<PageTagsItem>(&item)) {
                out += "tags(" + names_of(tags->pairs) + ")";
            } else {
                // The parity item is the last alternative left; std::get would throw if the item
                // held something else.
                out += std::get<PageParityItem>(item).parity == Parity::Odd ? "parity(odd)"
                                                                            : "parity(even)";
            }
        }
        return out;
    }
};

// One input in document order, as named contents, and the text that Pairs::describe() must give
// for the collected items.
struct CollectCase {
    std::string name;
    std::vector<std::pair<std::string, Content>> pairs;
    std::string items;
};

// Each case goes through collectors fed in different portions, and all of them must describe the
// same items. A failure in only one of the portioned variants points at state carried between
// add() calls.
TEST(PageCollection, CutsPairsIntoItems) {
    auto A = [] { return sized_block(10, 10); };
    // A strong break owes a page on both sides, so two in a row leave "run()" between them and a
    // leading one puts "run()" first. A weak break adds no empty page: doubled it still cuts once,
    // and at the start it vanishes. No input at all still gives one empty run.
    const CollectCase cases[] = {
        {"nothing", {}, "run()"},
        {"one strong break", {{"a", A()}, {"|", pagebreak()}, {"b", A()}}, "run(a) run(b)"},
        {"two strong breaks",
         {{"a", A()}, {"|", pagebreak()}, {"|", pagebreak()}, {"b", A()}},
         "run(a) run() run(b)"},
        {"two weak breaks",
         {{"a", A()}, {"|", pagebreak(true)}, {"|", pagebreak(true)}, {"b", A()}},
         "run(a) run(b)"},
        {"strong break first", {{"|", pagebreak()}, {"b", A()}}, "run() run(b)"},
        {"weak break first", {{"|", pagebreak(true)}, {"b", A()}}, "run(b)"},
        {"parity",
         {{"a", A()}, {"|", pagebreak(false, Parity::Odd)}, {"b", A()}},
         "run(a) parity(odd) run(b)"},
        // The start marker of an element that goes on after the break moves
        // behind it; an element complete before the break keeps both.
        {"start marker moves",
         {{"a", A()},
          {"s1", start_tag(1)},
          {"e1", end_tag(1)},
          {"s2", start_tag(2)},
          {"|", pagebreak()},
          {"b", A()},
          {"e2", end_tag(2)}},
         "run(a s1 e1) run(s2 b e2)"},
        {"start marker moves behind every break",
         {{"a", A()},
          {"s2", start_tag(2)},
          {"|", pagebreak()},
          {"|", pagebreak(false, Parity::Odd)},
          {"b", A()},
          {"e2", end_tag(2)}},
         "run(a) run() parity(odd) run(s2 b e2)"},
        {"only unterminated markers before the break",
         {{"|", pagebreak()},
          {"s2", start_tag(2)},
          {"|", pagebreak(true)},
          {"b", A()},
          {"e2", end_tag(2)}},
         "run() run(s2 b e2)"},
        // Tags alone form a page of their own only while an empty page is due.
        {"tags between content",
         {{"a", A()},
          {"|", pagebreak(true)},
          {"s1", start_tag(1)},
          {"e1", end_tag(1)},
          {"|", pagebreak(true)},
          {"b", A()}},
         "run(a) tags(s1 e1) run(b)"},
        {"tags at the end after a strong break",
         {{"a", A()}, {"|", pagebreak()}, {"s1", start_tag(1)}, {"e1", end_tag(1)}},
         "run(a) run(s1 e1)"},
        {"tags at the end after a weak break",
         {{"a", A()}, {"|", pagebreak(true)}, {"s1", start_tag(1)}, {"e1", end_tag(1)}},
         "run(a) tags(s1 e1)"},
        {"tags before a closing boundary",
         {{"a", A()},
          {"|", pagebreak()},
          {"s1", start_tag(1)},
          {"e1", end_tag(1)},
          {"]", pagebreak(true, std::nullopt, true)}},
         "run(a) run(s1 e1)"},
    };
    for (const CollectCase& c : cases) {
        Pairs pairs;
        for (const auto& [name, content] : c.pairs) pairs.add(name, content);
        // The span is taken after the last add() and shared by the collectors below, so the items
        // they make still point into this list and can be named.
        const std::span<ContentWithChain> all = pairs.list();
        // All at once, one pair at a time, and cut in two at every place:
        // the pairs to come never change an item made already.
        PageCollector whole(Locator{}, StyleChain{});
        whole.add(all);
        // The end of the input settles what is still open: in "tags at the end after a weak break"
        // the trailing tags become an item although no further break follows them.
        whole.finish();
        EXPECT_EQ(pairs.describe(whole.items()), c.items) << c.name;
        PageCollector single(Locator{}, StyleChain{});
        // For the empty case this loop adds nothing, so there finish() alone has to produce the
        // "run()".
        for (std::size_t i = 0; i < all.size(); ++i) single.add(all.subspan(i, 1));
        single.finish();
        EXPECT_EQ(pairs.describe(single.items()), c.items) << c.name << ", pair by pair";
        // As many leading pairs as hold no tag and no break, which the cut
        // is then told it need not ask.
        auto plain = [](std::span<const ContentWithChain> part) {
            std::size_t n = 0;
            // The bound is tested first so that part[n] is not read past the end. For {a, |, b}
            // the count is 1; a part that opens with a break or a tag gives 0.
            while (n < part.size() && !content_tag(*part[n].content) &&
                   !content_is<PagebreakElem>(*part[n].content))
                ++n;
            return n;
        };
        // The cut runs from 1 to size - 1, so both parts hold at least one pair. Lists with fewer
        // than two pairs skip the loop.
        for (std::size_t cut = 1; cut < all.size(); ++cut) {
            PageCollector two(Locator{}, StyleChain{});
            two.add(all.first(cut));
            two.add(all.subspan(cut));
            two.finish();
            EXPECT_EQ(pairs.describe(two.items()), c.items) << c.name << ", cut at " << cut;
            PageCollector told(Locator{}, StyleChain{});
            // The count belongs to the span of its own call, not to the whole list. For {a, |, b}
            // cut at 2, the first part {a, |} gives 1 and the second part {b} gives 1 again.
            told.add(all.first(cut), plain(all.first(cut)));
            told.add(all.subspan(cut), plain(all.subspan(cut)));
            told.finish();
            EXPECT_EQ(pairs.describe(told.items()), c.items)
                << c.name << ", cut at " << cut << " with the plain pairs told";
        }
    }
}

// Runs take their styles from the break before them and not from their contents: b's own pair has
// the outer chain, yet its run must come out with the inner one that "[" brought.
TEST(PageCollection, BreaksGiveTheNextRunTheirStylesUnlessTheyCloseABody) {
    const Styles wide = fields::align_styles(Alignment::h(HAlignment::Center));
    const StyleChain outer{};
    const StyleChain inner = outer.chain(wide);
    Pairs pairs;
    pairs.add("[", pagebreak(true))
        .add("a", sized_block(1, 1))
        .add("]", pagebreak(true, std::nullopt, true))
        .add("b", sized_block(1, 1))
        .add("|", pagebreak(false, Parity::Even))
        .add("c", sized_block(1, 1));
    // The collector starts with the outer chain, so an inner chain on the first run can only have
    // come from the weak break in front of it.
    PageCollector collector(Locator{}, outer);
    // The chains line up with the six pairs: inner for "[" and "a", outer for "]", "b", "|" and
    // "c".
    collector.add(pairs.list({inner, inner, outer, outer, outer, outer}));
    collector.finish();
    std::span<const PageItem> items = collector.items();
    // This must stop the test on a mismatch, since the checks below index four items and take each
    // one as a fixed kind.
    ASSERT_EQ(pairs.describe(items), "run(a) run(b) parity(even) run(c)");
    EXPECT_TRUE(std::get<PageRunItem>(items[0]).styles == inner);
    EXPECT_TRUE(std::get<PageRunItem>(items[1]).styles == inner);  // the boundary's are not taken
    EXPECT_TRUE(std::get<PageParityItem>(items[2]).styles == outer);  // the break's own
    EXPECT_TRUE(std::get<PageRunItem>(items[3]).styles == outer);
    // Every run gets a locator of its own.
    EXPECT_NE(std::get<PageRunItem>(items[0]).locator.local,
              std::get<PageRunItem>(items[1]).locator.local);
    // The third run is items[3], because the parity item sits between it and the second.
    EXPECT_NE(std::get<PageRunItem>(items[1]).locator.local,
              std::get<PageRunItem>(items[3]).locator.local);
}

// --- Finalization -----------------------------------------------------------

LaidOutPage laid_out(double w, double h, Sides<AbsoluteLength> margin, bool two_sided,
                     PageBinding binding = PageBinding::Left) {
    LaidOutPage page;
    // The size given is that of the area inside the margins; finalizing adds the margins around
    // it.
    page.inner = marked(w, h);
    page.margin = margin;
    page.two_sided = two_sided;
    page.binding = binding;
    page.supplement = empty_content();
    return page;
}

// Looks at the frame's own items, not inside nested groups. Without a group it gives (-1, -1),
// which equals none of the positions expected here.
Point first_group_at(const Frame& frame) {
    for (const FrameItem& item : frame.items())
        if (item.second.group()) return item.first;
    return Point{pt(-1), pt(-1)};
}

TEST(PageFinalization, MarginsSwapOnlyForTwoSidedPages) {
    Doc doc("");
    // Left 20 and right 10 differ so that a swap shows in x, while equal top and bottom margins
    // keep y at 5.
    const Sides<AbsoluteLength> margin{pt(20), pt(5), pt(10), pt(5)};
    struct Case {
        bool two_sided;
        PageBinding binding;
        std::vector<double> xs;  // pages 1, 2, 3
    } cases[] = {{true, PageBinding::Left, {20, 10, 20}},
                 {true, PageBinding::Right, {10, 20, 10}},
                 {false, PageBinding::Left, {20, 20, 20}},
                 {false, PageBinding::Right, {20, 20, 20}}};
    for (const Case& c : cases) {
        // A fresh tracker for each case makes its first page number 1. One carried over would
        // start the next case at page 4 and turn the odd and even pages around.
        PageNumberTracker tracker;
        std::vector<Tag> pending;
        for (double x : c.xs) {
            // With left binding page 1 keeps its left margin of 20 and page 2 swaps to 10; right
            // binding swaps the odd pages instead. One-sided pages stay at 20 whatever the
            // binding.
            auto page = finalize_page(doc.engine, tracker, pending,
                                      laid_out(100, 50, margin, c.two_sided, c.binding));
            ASSERT_TRUE(page.has_value());
            EXPECT_TRUE(near(first_group_at(page->frame), at(x, 5)))
                << c.two_sided << " " << (c.binding == PageBinding::Right) << " x " << x;
            // Swapping trades the margins without changing their sum, so the size stays 100 + 20 +
            // 10 by 50 + 5 + 5.
            EXPECT_TRUE(near(Point{page->frame.width(), page->frame.height()}, at(130, 60)));
        }
    }
}

TEST(PageFinalization, PendingTagsOpenThePageAndItsNumberSaturates) {
    Doc doc("");
    PageNumberTracker tracker;
    // At the largest value an ordinary increment of an unsigned number would wrap to 0; the checks
    // at the end require both counters to stay put.
    tracker.logical = std::numeric_limits<uint64_t>::max();
    tracker.physical = std::numeric_limits<uint64_t>::max();
    std::vector<Tag> pending{Tag::end(Hash128{1, 1}, Hash128{}, TagFlags{})};
    LaidOutPage page = laid_out(10, 10, Sides<AbsoluteLength>::splat(pt(1)), false);
    // The background has the full page size, 10 plus a margin of 1 on both sides.
    page.background = marked(12, 12);
    auto done = finalize_page(doc.engine, tracker, pending, std::move(page));
    ASSERT_TRUE(done.has_value());
    // Tags that have been placed must leave the list, or the next page would receive them a second
    // time.
    EXPECT_TRUE(pending.empty());
    // The pending tag, the background and the inner frame make up the three items, with the tag in
    // front.
    ASSERT_EQ(done->frame.item_count(), 3u);
    EXPECT_NE(done->frame.items()[0].second.tag(), nullptr);
    EXPECT_EQ(done->number, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(tracker.logical, std::numeric_limits<uint64_t>::max());
    EXPECT_EQ(tracker.physical, std::numeric_limits<uint64_t>::max());
}

TEST(PageFinalization, AFailingPageCounterUpdateLeavesTheTrackerAlone) {
    Doc doc("");
    // Evaluating the text only creates the function. Its body asks for a field that a number does
    // not have, so the error comes later, when the counter update calls it.
    auto function = eval::eval_string(process_routines(), doc.host, doc.sink, "n => n.foo",
                                      NodeSpan::detached(), EvalMode::code, Scope());
    ASSERT_TRUE(function.has_value());
    ASSERT_NE(function->get_if<Function>(), nullptr);
    Content update = content_with_location(
        make_counter_update(CounterKey::page(), CounterUpdate::set(CounterState{{5}}),
                            NodeSpan::detached()),
        Hash128{3, 3});
    Content failing = content_with_location(
        make_counter_update(CounterKey::page(), CounterUpdate::func(*function->get_if<Function>()),
                            NodeSpan::detached()),
        Hash128{4, 4});
    PageNumberTracker tracker;
    // The order matters: the update that sets 5 comes before the one that fails. If updates were
    // written straight to the tracker, the logical number would have changed by the time the error
    // is met.
    std::vector<Tag> pending{Tag::start(update, TagFlags{true, false}),
                             Tag::start(failing, TagFlags{true, false})};
    auto done = finalize_page(doc.engine, tracker, pending,
                              laid_out(10, 10, Sides<AbsoluteLength>::splat(pt(1)), false));
    EXPECT_FALSE(done.has_value());
    // The tracker still holds the 1 it was created with, not the 5 from the update that succeeded.
    EXPECT_EQ(tracker.logical, 1u);
    EXPECT_EQ(tracker.physical, 1u);
}

}  // namespace
}  // namespace quorel::layout::test
