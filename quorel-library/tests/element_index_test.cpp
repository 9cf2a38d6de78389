#include "quorel/query/element_index.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "element_index_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/messages.hpp"

namespace quorel {
namespace {

using testing::blank_page;
using testing::index_of;
using testing::index_of_elements;
using testing::loc;
using testing::located;
using testing::locations_of;
using testing::pt_at;
using testing::push_end;
using testing::push_start;

Selector spaces() {
    return Selector::elem(SpaceElem::record());
}
Selector label(std::string_view name) {
    return Selector::label(Label{InternedName::intern(name)});
}

TEST(Introspector, FirstStartMarkerDecidesThePlace) {
    Content element = located(1);
    Frame first = blank_page();
    push_start(first, pt_at(10, 20), element);
    // Not introspectable: ignored.
    push_start(first, pt_at(1, 1), located(2), TagFlags{false, true});
    // Inside a group: the point goes through the group's position and transform.
    Frame inner = frame_new_hard({AbsoluteLength::pt(50), AbsoluteLength::pt(50)});
    push_start(inner, pt_at(1, 2), located(3));
    frame_transform(inner, Transform::scale(Ratio::from(2.0), Ratio::from(2.0)));
    frame_push_frame(first, pt_at(100, 0), inner);
    Frame second = blank_page();
    push_start(second, pt_at(5, 5), element);
    Introspector index = index_of({first, second});

    EXPECT_EQ(index.pages(), 2u);
    EXPECT_EQ(index.position(loc(1)), (PagePosition{1, pt_at(10, 20)}));
    EXPECT_EQ(index.position(loc(3)), (PagePosition{1, pt_at(102, 4)}));
    EXPECT_EQ(index.page(loc(2)), 1u);  // unknown: page 1
    EXPECT_EQ(index.position(loc(2)), PagePosition{});
    EXPECT_EQ(locations_of(index.query(spaces())), (std::vector<Location>{loc(1), loc(3)}));
}

TEST(Introspector, GroupsNamingAParentFollowIt) {
    Frame first = blank_page();
    push_start(first, pt_at(0, 0), located(1));
    push_start(first, pt_at(0, 10), located(2));
    Frame third = blank_page();
    // Floating content of element 1, laid out two pages later.
    Frame floating = frame_new_soft({AbsoluteLength::pt(10), AbsoluteLength::pt(10)});
    push_start(floating, pt_at(0, 0), located(3));
    push_start(floating, pt_at(0, 1), located(4));
    frame_set_parent(floating, loc(1), 0);
    frame_push_frame(third, pt_at(0, 0), floating);
    // Content of an element that never became one is dropped, and so is
    // what names an element inside it.
    Frame orphan = frame_new_soft({AbsoluteLength::pt(10), AbsoluteLength::pt(10)});
    push_start(orphan, pt_at(0, 0), located(5));
    Frame of_orphan = frame_new_soft({AbsoluteLength::pt(10), AbsoluteLength::pt(10)});
    push_start(of_orphan, pt_at(0, 0), located(7));
    frame_set_parent(of_orphan, loc(5), 0);
    frame_push_frame(orphan, pt_at(0, 5), of_orphan);
    frame_set_parent(orphan, loc(99), 1);
    frame_push_frame(third, pt_at(0, 20), orphan);
    // Content met before the element it names still follows it.
    Frame early = frame_new_soft({AbsoluteLength::pt(10), AbsoluteLength::pt(10)});
    push_start(early, pt_at(0, 0), located(8));
    frame_set_parent(early, loc(6), 0);
    frame_push_frame(third, pt_at(0, 25), early);
    push_start(third, pt_at(0, 30), located(6));
    Introspector index = index_of({first, blank_page(), third});

    EXPECT_EQ(locations_of(index.query(spaces())),
              (std::vector<Location>{loc(1), loc(3), loc(4), loc(2), loc(6), loc(8)}));
    EXPECT_EQ(index.page(loc(3)), 3u);
    // Each location answers its element's place in document order, not the
    // order its start marker was met in.
    const uint64_t unknown = index.location_index(loc(99));
    std::vector<uint64_t> places;
    for (uint64_t id = 1; id <= 8; ++id) places.push_back(index.location_index(loc(id)));
    EXPECT_EQ(places, (std::vector<uint64_t>{0, 3, 1, 2, unknown, 4, unknown, 5}));
    EXPECT_FALSE(index.query_first(Selector::location(loc(5))));
    EXPECT_FALSE(index.query_first(Selector::location(loc(7))));
    EXPECT_EQ(index.elements().size(), 6u);
}

TEST(Introspector, NearestOfGroupWrapsAroundTheAnchor) {
    std::vector<Content> elements;
    for (uint64_t i = 0; i < 11; ++i) elements.push_back(located(i));
    Frame page = blank_page();
    for (uint64_t i = 0; i < 11; ++i) push_start(page, pt_at(0, double(i)), elements[i]);
    const Hash128 key{7, 7};
    for (uint64_t i : {9, 2, 5}) push_end(page, pt_at(0, 20), loc(i), key);
    Introspector index = index_of({page});

    EXPECT_EQ(index.nearest_of_group(key, loc(4)), loc(5));
    EXPECT_EQ(index.nearest_of_group(key, loc(5)), loc(5));
    EXPECT_EQ(index.nearest_of_group(key, loc(10)), loc(2));
    EXPECT_FALSE(index.nearest_of_group(Hash128{8, 8}, loc(4)));
}

TEST(Introspector, UniqueAndLabelQueriesSayWhatIsWrong) {
    Introspector index = index_of_elements({located(1, "a"), located(2, "a"), located(3, "b")});
    struct Case {
        Selector selector;
        std::string_view error;
    };
    const Case cases[] = {
        {spaces(), "selector matches multiple elements"},
        {Selector::elem(ParbreakElem::record()), "selector does not match any element"},
        {Selector::location(loc(42)), "element does not exist in the document"},
        {label("a"), "label `<a>` occurs multiple times in the document"},
        {label("c"), "label `<c>` does not exist in the document"},
        {Selector::can(capability::locatable), "selector does not match any element"},
    };
    for (const Case& c : cases) {
        auto result = index.query_unique(c.selector);
        ASSERT_FALSE(result) << c.error;
        EXPECT_EQ(result.error().view(), c.error);
    }
    EXPECT_EQ(content_location(*index.query_unique(label("b"))), loc(3));
    EXPECT_EQ(content_location(*index.query_first(label("a"))), loc(1));
    EXPECT_EQ(index.query_label(Label{InternedName::intern("a")}).error().view(),
              "label `<a>` occurs multiple times in the document");
}

// Elements of the selector's kind whose label is `name`.
Selector with_label(const Selector& kind, std::string_view name) {
    FieldFilter filter;
    filter.push_back(FieldCondition{label_field_id, Value(Label{InternedName::intern(name)})});
    return Selector::elem(*kind.get_if<ElemSelector>()->element, std::move(filter));
}

TEST(Introspector, SelectorAlgebraKeepsDocumentOrder) {
    // Spaces 1, 3, 5 and parbreaks 2, 4; element 3 is labelled.
    Introspector index = index_of_elements(
        {located(1), located(2, std::nullopt, parbreak_shared()), located(3, "mid"),
         located(4, std::nullopt, parbreak_shared()), located(5)});
    Selector paras = Selector::elem(ParbreakElem::record());
    Selector mid = label("mid");
    Selector nothing = label("none");
    struct Case {
        Selector selector;
        std::vector<uint64_t> expected;
    };
    const Case cases[] = {
        {Selector::any_of({spaces(), spaces()}), {1, 3, 5}},
        {Selector::any_of({paras, spaces()}), {1, 2, 3, 4, 5}},
        {Selector::all_of({spaces(), spaces()}), {1, 3, 5}},
        {Selector::all_of({spaces(), mid}), {3}},
        {Selector::all_of({paras, mid}), {}},
        {Selector::before(spaces(), mid, true), {1, 3}},
        {Selector::before(spaces(), mid, false), {1}},
        {Selector::before(spaces(), Selector::location(loc(4)), true), {1, 3}},
        {Selector::before(spaces(), nothing, true), {1, 3, 5}},
        {Selector::after(spaces(), mid, true), {3, 5}},
        {Selector::after(spaces(), mid, false), {5}},
        {Selector::after(spaces(), nothing, false), {1, 3, 5}},
        {Selector::location(loc(4)), {4}},
        // Alike but for a filter's value: never one list for both.
        {with_label(spaces(), "mid"), {3}},
        {with_label(spaces(), "none"), {}},
        {Selector::any_of({with_label(spaces(), "mid"), paras}), {2, 3, 4}},
        {Selector::any_of({with_label(spaces(), "none"), paras}), {2, 4}},
        // A kind the index holds none of, with and without a filter.
        {Selector::elem(LinebreakElem::record()), {}},
        {with_label(Selector::elem(LinebreakElem::record()), "mid"), {}},
        {Selector::any_of({Selector::elem(LinebreakElem::record()), mid}), {3}},
    };
    for (const Case& c : cases) {
        std::vector<Location> expected;
        for (uint64_t id : c.expected) expected.push_back(loc(id));
        EXPECT_EQ(locations_of(index.query(c.selector)), expected) << c.expected.size();
    }
    // Counts before every place, the element itself included, and all of
    // them for an unknown one: asked first, again (from what the first
    // kept), and of a copy of the index, which keeps only the lists.
    const Introspector copy = index;
    for (const Case& c : cases) {
        for (uint64_t at : {1, 2, 3, 4, 5, 77}) {
            std::size_t expected = 0;
            for (uint64_t id : c.expected) expected += id <= at ? 1 : 0;
            for (const Introspector* asked : {&std::as_const(index), &std::as_const(index), &copy})
                EXPECT_EQ(asked->query_count_before(c.selector, loc(at)), expected)
                    << c.expected.size() << " before " << at;
        }
    }
    EXPECT_EQ(index.query_count_before(spaces(), loc(3)), 2u);  // the element itself counts
    EXPECT_EQ(index.query_count_before(spaces(), loc(4)), 2u);
    EXPECT_EQ(index.query_count_before(spaces(), loc(77)), 3u);
}

TEST(Introspector, EmptyIndexFallsBack) {
    Introspector index;
    EXPECT_EQ(index.pages(), 1u);
    EXPECT_EQ(index.page(loc(1)), 1u);
    EXPECT_EQ(index.position(loc(1)), PagePosition{});
    EXPECT_EQ(index.page_numbering(loc(1)), nullptr);
    EXPECT_TRUE(index.page_supplement(loc(1)).is_empty());
    EXPECT_EQ(index.anchor_of(loc(1)), nullptr);
    EXPECT_TRUE(index.query(spaces()).empty());
    EXPECT_EQ(index.query_count_before(spaces(), loc(1)), 0u);
}

TEST(Introspector, PagesKeepTheirNumberingAndSupplement) {
    Frame first = blank_page();
    Frame second = blank_page();
    push_start(second, pt_at(0, 0), located(1));
    NumberingSpec numbering{Function()};
    Content supplement = located(50);
    std::vector<IntrospectedPage> pages{{&first, std::nullopt, empty_content()},
                                        {&second, numbering, supplement}};
    Introspector index = introspect_pages(pages);
    ASSERT_NE(index.page_numbering(loc(1)), nullptr);
    EXPECT_EQ(index.page_numbering(loc(1))->form.index(), 1u);
    EXPECT_EQ(index.page_numbering(loc(2)), nullptr);  // page 1 has none
    EXPECT_EQ(index.page_supplement(loc(1)).header(), supplement.header());
}

TEST(Introspector, CopiesSnapshotTheQueryCache) {
    Introspector index = index_of_elements({located(1), located(2)});
    ContentList cached = index.query(spaces());
    EXPECT_TRUE(ptr_eq(index.query(spaces()), cached));

    Introspector copy(index);
    EXPECT_TRUE(ptr_eq(copy.query(spaces()), cached));
    EXPECT_EQ(copy.position(loc(2)), index.position(loc(2)));
    // Cached in the copy only.
    Selector first = Selector::location(loc(1));
    ContentList in_copy = copy.query(first);
    EXPECT_TRUE(ptr_eq(copy.query(first), in_copy));
    EXPECT_FALSE(ptr_eq(index.query(first), in_copy));
}

// What an index answers about the elements 1 to 40 and the end keys 1 to 3,
// one line each.
std::vector<std::string> answers_of(const Introspector& index) {
    std::vector<std::string> out{"pages " + std::to_string(index.page_count()) + ", elements " +
                                 std::to_string(index.elements().size())};
    for (uint64_t id = 1; id <= 40; ++id) {
        const PagePosition at = index.position(loc(id));
        std::string line = std::to_string(id) + ": #" +
                           std::to_string(index.location_index(loc(id))) + " " + debug_text(at);
        for (uint64_t key = 1; key <= 3; ++key)
            if (std::optional<Location> near = index.nearest_of_group(Hash128{key, 7}, loc(id)))
                line +=
                    " k" + std::to_string(key) + "→" + std::to_string(index.location_index(*near));
        out.push_back(std::move(line));
    }
    for (std::string_view name : {"a", "b"}) {
        MessageResult<Content> found = index.query_label(Label{InternedName::intern(name)});
        out.push_back(std::string(name) + ": " +
                      (found ? std::to_string(index.element_index(*found)) : found.error().str()));
    }
    return out;
}

// Pages composed of layers, as the page composer makes them: the index
// built with the layers and pages it kept from the builds before equals one
// built by walking every page, over edits that change a layer, move one on
// its page, add, drop and reorder pages, share a layer between pages, move
// layers to other pages and back, and hand back pages as they were.
TEST(PageWalkMemory, LayersReplayedGiveTheIndexOfAWholeWalk) {
    auto layer = [](std::initializer_list<std::pair<Point, Content>> starts) {
        Frame frame = frame_new_hard({AbsoluteLength::pt(400), AbsoluteLength::pt(600)});
        for (const auto& [at, element] : starts) push_start(frame, at, element);
        return frame;
    };
    // The header names element 1 on every page: its first page decides.
    Frame header = layer({{pt_at(5, 5), located(1)}});
    Frame first = layer({{pt_at(0, 0), located(2, "a")}, {pt_at(0, 10), located(3)}});
    push_end(first, pt_at(0, 12), loc(3), Hash128{1, 7});
    {
        // Content of element 3 placed below it, a nested one of element 4
        // inside it, and a turned group.
        Frame floating = layer({{pt_at(1, 1), located(4)}});
        Frame nested = layer({{pt_at(2, 2), located(5)}});
        frame_set_parent(nested, loc(4), 0);
        frame_push_frame(floating, pt_at(3, 3), nested);
        push_start(floating, pt_at(4, 4), located(6));
        frame_set_parent(floating, loc(3), 1);
        frame_push_frame(first, pt_at(0, 300), floating);
        Frame turned = layer({{pt_at(1, 2), located(7)}});
        frame_transform(turned, Transform::rotate(Angle::deg(30)));
        frame_push_frame(first, pt_at(-0.0, 20.5), turned);
        push_start(first, pt_at(9, 9), located(8), TagFlags{false, true});
    }
    Frame second = layer({{pt_at(0, 0), located(9, "b")}, {pt_at(0, 5), located(2)}});
    push_end(second, pt_at(0, 6), loc(9), Hash128{1, 7});
    push_end(second, pt_at(0, 7), loc(9), Hash128{2, 7});
    {
        Frame orphan = layer({{pt_at(0, 0), located(10)}});
        frame_set_parent(orphan, loc(99), 1);
        frame_push_frame(second, pt_at(0, 40), orphan);
        Frame late = layer({{pt_at(0, 0), located(11)}});
        frame_set_parent(late, loc(2), 0);
        frame_push_frame(second, pt_at(0, 50), late);
    }
    Frame third = layer({{pt_at(0, 0), located(12, "b")}, {pt_at(1, 0), located(3)}});
    Frame edited = layer({{pt_at(0, 0), located(13)}, {pt_at(0, 10), located(9, "a")}});
    push_end(edited, pt_at(0, 20), loc(13), Hash128{3, 7});

    struct Placed {
        const Frame* layer;
        Point at;
    };
    auto page = [&](std::initializer_list<Placed> layers, std::optional<uint64_t> before = {}) {
        Frame frame = blank_page();
        if (before) push_start(frame, Point{}, located(*before));
        for (const Placed& placed : layers) frame_push_frame(frame, placed.at, *placed.layer);
        return frame;
    };
    const Placed top{&header, pt_at(0, 0)};
    auto body = [](const Frame& frame) { return Placed{&frame, pt_at(50, 70)}; };
    // Pages met again as they stand, as the composer hands back a page it
    // kept, among pages composed anew of the same layers.
    const Frame kept_first = page({top, body(first)});
    const Frame kept_second = page({top, body(second)});
    const Frame kept_third = page({top, body(third)}, 20);
    const std::vector<std::vector<Frame>> steps{
        {page({top, body(first)}), page({top, body(second)}), page({top, body(third)})},
        {page({top, body(first)}), page({top, body(second)}), page({top, body(third)})},
        {page({top, body(first)}), page({top, body(edited)}), page({top, body(third)})},
        {page({top, body(third)}, 20), page({top, body(first)}), page({top, body(edited)}),
         page({top, body(third)})},
        {page({{&header, pt_at(0, 1)}, body(first)}), page({top, body(second)}),
         page({top, body(first)})},
        {page({top, body(third)}), page({body(second), top}), page({top, body(first)})},
        {page({top, body(second)})},
        {page({top, body(second)}), page({top, Placed{&second, pt_at(50, 71)}})},
        {page({top, body(second)})},
        {page({top, body(second)})},
        {page({top, body(second)})},
        {page({top, body(second)})},
        {kept_first, kept_second, kept_third},
        {kept_first, kept_second, kept_third},
        {kept_second, kept_first},
        {kept_third, page({top, body(second)}, 21), kept_first},
        {page({top, body(third)}, 21), kept_first, kept_first},
        {kept_first, page({top, body(second)}), kept_second},
        // The same layers moved to other pages and back: each build gives
        // its own pages and points, whatever the builds before it met.
        {page({body(first)}), page({body(second)})},
        {page({body(first), body(second)})},
        {page({body(first)}), page({body(second)})},
        {page({body(first), body(second)})},
        {page({body(first)}), blank_page(), page({Placed{&second, pt_at(50, 90)}})},
        {page({body(first)}), page({body(second)})},
    };
    PageWalkMemory memory;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        std::vector<IntrospectedPage> pages;
        for (const Frame& frame : steps[i])
            pages.push_back(IntrospectedPage{&frame, std::nullopt, empty_content()});
        EXPECT_EQ(answers_of(introspect_pages(pages, memory)), answers_of(introspect_pages(pages)))
            << "step " << i;
    }
    // The layers of the last five builds, and only those: the two bodies
    // (the second kept at one place).
    EXPECT_EQ(memory.size(), 2u);
}

// The first pages of a build taken whole from a kept build whose first
// pages they are: each build equals one that walks every page, whatever
// changed after the taken pages. A later page that comes to name an element
// of the taken pages as its parent, or to locate one of their elements
// again; an earlier page whose group names an element of a later page, or
// an element that never becomes one; pages dropped, added and moved; labels,
// kinds and numberings of the taken pages against the new ones.
TEST(PageWalkMemory, FirstPagesTakenWholeGiveTheIndexOfAWholeWalk) {
    auto page = [](std::initializer_list<Content> starts) {
        Frame frame = blank_page();
        double y = 0;
        for (const Content& element : starts) push_start(frame, pt_at(0, y += 10), element);
        return frame;
    };
    // A page of its own elements, and content of `parent` in a group.
    auto naming = [&](std::initializer_list<Content> starts, uint64_t parent,
                      std::initializer_list<Content> content) {
        Frame frame = page(starts);
        Frame group = frame_new_soft({AbsoluteLength::pt(10), AbsoluteLength::pt(10)});
        for (const Content& element : content) push_start(group, pt_at(1, 1), element);
        frame_set_parent(group, loc(parent), 0);
        frame_push_frame(frame, pt_at(0, 500), group);
        return frame;
    };
    const Frame one = page({located(1, "a"), located(2), located(3, "b", linebreak_shared())});
    Frame two = page({located(4), located(5, "a")});
    push_end(two, pt_at(0, 30), loc(4), Hash128{1, 7});
    const Frame three = page({located(6), located(7, "b", linebreak_shared())});
    Frame three_edited = page({located(6), located(8)});
    push_end(three_edited, pt_at(0, 30), loc(8), Hash128{1, 7});
    const Frame names_taken = naming({located(9)}, 2, {located(10), located(11)});
    const Frame locates_taken = page({located(4), located(12, "a"), located(1)});
    const Frame names_later = naming({located(13)}, 14, {located(15)});
    const Frame later_parent = page({located(14)});
    const Frame later_edited = page({located(16), located(14)});
    const Frame names_nothing = naming({located(17)}, 99, {located(18)});
    const Frame names_one = naming({located(9)}, 2, {located(10)});

    const NumberingSpec numbering{Function()};
    struct Build {
        std::vector<const Frame*> frames;
        bool numbered = false;
    };
    const std::vector<Build> builds{
        {{&one, &two, &three}},
        {{&one, &two, &three}},
        {{&one, &two, &three}, true},
        {{&one, &two, &three_edited}},
        {{&one, &two, &names_taken}},
        {{&one, &two, &three}},
        {{&one, &two, &locates_taken}},
        {{&one, &two}},
        {{&one, &two, &three, &three_edited}},
        {{&one, &names_later, &later_parent}},
        {{&one, &names_later, &later_edited}},
        {{&one, &names_later, &three}},
        {{&one, &names_later}},
        {{&one, &names_nothing, &three}},
        {{&one, &names_nothing, &three_edited}},
        // One element never placed, one placed among the first pages': the
        // first pages' elements are as many as their serials, but not theirs.
        {{&one, &names_nothing, &names_one}},
        {{&one, &names_nothing, &three}},
        {{&two, &one, &three}},
        {{&one, &two, &three}},
    };
    auto answers = [](const Introspector& index) {
        std::vector<std::string> out = answers_of(index);
        for (const Selector& kind :
             {spaces(), Selector::elem(LinebreakElem::record()), label("a"), label("b")}) {
            std::string line = "query";
            for (const Content& found : index.query(kind))
                line += " " + std::to_string(index.element_index(found));
            out.push_back(line);
        }
        for (uint64_t id = 1; id <= 18; ++id)
            out.push_back(std::to_string(id) + " numbered " +
                          std::to_string(index.page_numbering(loc(id)) != nullptr));
        return out;
    };
    PageWalkMemory memory;
    for (std::size_t i = 0; i < builds.size(); ++i) {
        std::vector<IntrospectedPage> pages;
        for (const Frame* frame : builds[i].frames)
            pages.push_back(IntrospectedPage{
                frame, builds[i].numbered ? std::optional(numbering) : std::nullopt,
                empty_content()});
        EXPECT_EQ(answers(introspect_pages(pages, memory)), answers(introspect_pages(pages)))
            << "build " << i;
    }
}

// A first page laid out anew as it stood is another list of the same
// items: the build takes its part of the index, and that of the pages after
// it, from the kept build as for the very list it held. A page made again
// with anything the walk reads changed (a label, an element's kind, a
// point, an end marker's key) is walked. Each build equals one that walks
// every page; a taken page's elements are the ones first walked.
TEST(PageWalkMemory, PagesMadeAgainOfTheSameItemsAreTakenAsTheKeptOnes) {
    struct Start {
        double y;
        uint64_t id;
        std::optional<std::string_view> label = std::nullopt;
        bool linebreak = false;
    };
    auto page = [](std::initializer_list<Start> starts, Hash128 end_key) {
        Frame frame = blank_page();
        for (const Start& start : starts)
            push_start(frame, pt_at(0, start.y),
                       start.linebreak ? located(start.id, start.label, linebreak_shared())
                                       : located(start.id, start.label));
        push_end(frame, pt_at(0, 90), loc(1), end_key);
        return frame;
    };
    const Hash128 key{1, 7};
    auto alike = [&] { return page({{10, 1, "a"}, {20, 2}}, key); };
    const Frame second = page({{10, 3}}, Hash128{2, 7});
    struct Build {
        const char* what;
        Frame first;
        bool taken;
    };
    const Build builds[] = {
        {"first", alike(), true},
        {"made again", alike(), true},
        {"a label", page({{10, 1, "b"}, {20, 2}}, key), false},
        {"made again after a label", alike(), true},
        {"a kind", page({{10, 1, "a"}, {20, 2, std::nullopt, true}}, key), false},
        {"made again after a kind", alike(), true},
        {"a point", page({{10, 1, "a"}, {21, 2}}, key), false},
        {"made again after a point", alike(), true},
        {"an end key", page({{10, 1, "a"}, {20, 2}}, Hash128{3, 7}), false},
        {"made again after an end key", alike(), true},
    };
    auto answers = [](const Introspector& index) {
        std::vector<std::string> out = answers_of(index);
        for (const Selector& kind : {spaces(), Selector::elem(LinebreakElem::record())}) {
            std::string line = "query";
            for (const Content& found : index.query(kind))
                line += " " + std::to_string(index.element_index(found));
            out.push_back(line);
        }
        return out;
    };
    PageWalkMemory memory;
    const PackedElementHeader* first_walked = nullptr;
    for (const Build& build : builds) {
        const std::vector<IntrospectedPage> pages{
            IntrospectedPage{&build.first, std::nullopt, empty_content()},
            IntrospectedPage{&second, std::nullopt, empty_content()}};
        const Introspector index = introspect_pages(pages, memory);
        EXPECT_EQ(answers(index), answers(introspect_pages(pages))) << build.what;
        ASSERT_EQ(index.elements().size(), 3u) << build.what;
        const PackedElementHeader* element = index.elements()[0].element.header();
        if (!first_walked) {
            first_walked = element;
            continue;
        }
        EXPECT_EQ(element == first_walked, build.taken) << build.what;
    }
}

TEST(Location, DerivedLocationsDiffer) {
    Location l = loc(1);
    EXPECT_NE(location_derive(l, 0), location_derive(l, 1));
    EXPECT_NE(location_derive(l, 0), l);
    EXPECT_NE(location_derive(l, 1), l);
    EXPECT_EQ(location_derive(l, 1), location_derive(l, 1));
}

}  // namespace
}  // namespace quorel
