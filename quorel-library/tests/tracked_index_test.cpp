#include "quorel/query/tracked_index.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "element_index_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/query/questions_hold.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {
namespace {

using testing::blank_page;
using testing::index_of;
using testing::index_of_elements;
using testing::loc;
using testing::located;
using testing::pt_at;
using testing::push_start;

Selector spaces() {
    return Selector::elem(SpaceElem::record());
}

IntrospectorCall query_call(const Selector& selector) {
    IntrospectorCall call;
    call.kind = IntrospectorCallKind::query;
    call.selector = selector;
    return call;
}
IntrospectorCall position_call(Location location) {
    IntrospectorCall call;
    call.kind = IntrospectorCallKind::position;
    call.location = location;
    return call;
}

TEST(TrackedIntrospector, EachDistinctQuestionIsOneEntry) {
    Introspector index = index_of_elements({located(1), located(2)});
    IntrospectorConstraint pass;
    EXPECT_TRUE(pass.validate(index));  // nothing asked: stable

    TrackedIntrospector tracked = pass.track(index);
    EXPECT_EQ(introspector_query(tracked, spaces()).size(), 2u);
    introspector_query(tracked, spaces());
    ASSERT_EQ(pass.entries().size(), 1u);
    introspector_query(tracked, Selector::location(loc(1)));
    introspector_pages(tracked);
    ASSERT_EQ(pass.entries().size(), 3u);
    EXPECT_EQ(pass.entries()[2].call.kind, IntrospectorCallKind::pages);
    EXPECT_TRUE(pass.validate(index));

    // Without a constraint nothing is recorded and the answer is the same.
    TrackedIntrospector plain(index);
    EXPECT_EQ(introspector_page(plain, loc(2)), 1u);
}

TEST(TrackedIntrospector, DigestsSeeOrderAndAnyMove) {
    Content a = located(1);
    Content b = located(2);
    Introspector forward = index_of_elements({a, b});
    Introspector backward = index_of_elements({b, a});
    EXPECT_NE(replay_introspector_call(forward, query_call(spaces())),
              replay_introspector_call(backward, query_call(spaces())));

    auto page_with_y = [&](double y) {
        Frame page = blank_page();
        push_start(page, pt_at(3, y), a);
        return index_of({page});
    };
    Introspector here = page_with_y(10);
    Introspector nudged = page_with_y(10.0000001);
    EXPECT_NE(replay_introspector_call(here, position_call(loc(1))),
              replay_introspector_call(nudged, position_call(loc(1))));
    EXPECT_EQ(replay_introspector_call(here, position_call(loc(1))),
              replay_introspector_call(page_with_y(10), position_call(loc(1))));

    // A pass asked the moved position: the new index is not stable for it.
    IntrospectorConstraint pass;
    introspector_position(pass.track(here), loc(1));
    EXPECT_TRUE(pass.validate(here));
    EXPECT_FALSE(pass.validate(nudged));
}

TEST(TrackedIntrospector, ValidationStopsAtTheFirstChange) {
    Introspector old_index = index_of_elements({located(1)});
    Introspector new_index = index_of_elements({located(1), located(2)});
    IntrospectorConstraint pass;
    TrackedIntrospector tracked = pass.track(old_index);
    introspector_page(tracked, loc(1));
    introspector_query(tracked, spaces());
    introspector_nearest_of_group(tracked, Hash128{1, 1}, loc(1));
    EXPECT_TRUE(pass.validate(old_index));
    EXPECT_FALSE(pass.validate(new_index));
}

// The check after a pass takes the answers of questions about elements where
// the asked index and the built one begin alike from the asked index; every
// case must come out as asking every question again does.
TEST(TrackedIntrospector, QuestionsHoldAsAskingThemAllAgain) {
    const Content a = located(1), b = located(2), c = located(3), d = located(4);
    const Introspector asked = index_of_elements({a, b, c, d});
    const Selector x = Selector::label(Label{InternedName::intern("x")});
    const Selector before_last = Selector::before(spaces(), Selector::location(loc(4)), false);
    IntrospectorConstraint pass;
    const TrackedIntrospector tracked = pass.track(asked);
    introspector_query_count_before(tracked, spaces(), loc(2));
    introspector_query_count_before(tracked, spaces(), loc(3));
    introspector_query_count_before(tracked, x, loc(3));
    introspector_query_count_before(tracked, before_last, loc(2));
    introspector_position(tracked, loc(2));
    introspector_page(tracked, loc(1));
    const std::vector<RecordedCall<IntrospectorCall>> questions = pass.entries();
    ASSERT_EQ(questions.size(), 6u);

    // The four on one page, the one at `moved` a point lower.
    auto moved = [&](std::size_t moved) {
        const std::vector<Content> elements{a, b, c, d};
        Frame page = blank_page();
        for (std::size_t i = 0; i < elements.size(); ++i)
            push_start(page, pt_at(0, 10.0 * double(i) + (i == moved ? 1 : 0)), elements[i]);
        return index_of({page});
    };
    struct Case {
        std::string what;
        Introspector built;
        bool holds;
    };
    std::vector<Case> cases;
    cases.push_back({"the same elements", index_of_elements({a, b, c, d}), true});
    cases.push_back({"equal elements made anew",
                     index_of_elements({located(1), located(2), located(3), located(4)}), true});
    cases.push_back({"one more at the end", index_of_elements({a, b, c, d, located(5)}), true});
    cases.push_back({"the last one gone", index_of_elements({a, b, c}), true});
    cases.push_back({"one put in between", index_of_elements({a, b, located(9), c, d}), false});
    cases.push_back(
        {"the counted one labelled", index_of_elements({a, b, located(3, "x"), d}), false});
    cases.push_back({"the first one moved", moved(0), true});
    cases.push_back({"the second one moved", moved(1), false});
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        EXPECT_EQ(pass.validate(one.built), one.holds);
        EXPECT_EQ(questions_hold(asked, one.built, questions), one.holds);
    }

    // Which answers are taken, not asked again: a question recorded with an
    // answer no index gives holds only where it is not asked again. With an
    // element put in third, the two indexes begin alike for two elements.
    const Introspector built = index_of_elements({a, b, located(9), c, d});
    auto taken = [&](const Introspector& on, IntrospectorCall call) {
        const RecordedCall<IntrospectorCall> wrong{call, memo_detail::call_digest(call),
                                                   Hash128{0xbad, 0xbad}};
        return questions_hold(asked, on, std::span(&wrong, 1));
    };
    auto count_call = [](const Selector& selector, Location at) {
        IntrospectorCall call;
        call.kind = IntrospectorCallKind::query_count_before;
        call.selector = selector;
        call.location = at;
        return call;
    };
    IntrospectorCall page_of_unknown;
    page_of_unknown.kind = IntrospectorCallKind::page;
    page_of_unknown.location = loc(7);
    EXPECT_TRUE(taken(built, count_call(spaces(), loc(2))));
    EXPECT_TRUE(taken(built, count_call(Selector::any_of({spaces(), x}), loc(1))));
    EXPECT_TRUE(taken(built, position_call(loc(2))));
    EXPECT_FALSE(taken(built, count_call(spaces(), loc(3))));
    EXPECT_FALSE(taken(built, position_call(loc(9))));  // the first element not alike
    EXPECT_FALSE(taken(built, count_call(before_last, loc(1))));
    EXPECT_FALSE(taken(built, page_of_unknown));
    EXPECT_FALSE(taken(built, IntrospectorCall{}));  // the page count
    EXPECT_FALSE(taken(built, query_call(spaces())));
    // Equal elements made anew begin alike; a first element moved, not.
    EXPECT_TRUE(taken(index_of_elements({located(1), located(2), located(3), located(4)}),
                      position_call(loc(4))));
    EXPECT_FALSE(taken(moved(0), position_call(loc(2))));
}

TEST(TrackedIntrospector, MemoisedQuestionsReachThePassLogAndReplayOnHits) {
    static NoDestructor<MemoCache<std::size_t, TrackedIntrospector>> cache;
    int runs = 0;
    auto count_spaces = [&](const TrackedIntrospector& t) {
        ++runs;
        return introspector_query(t, spaces()).size();
    };
    Introspector index = index_of_elements({located(1), located(2)});
    const Hash128 key{0xfeed, 1};

    IntrospectorConstraint first;
    EXPECT_EQ(cache->call(key, count_spaces, first.track(index)), 2u);
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(first.entries().size(), 1u);

    // A hit asks the cached questions again, through the new pass's handle.
    IntrospectorConstraint second;
    EXPECT_EQ(cache->call(key, count_spaces, second.track(index)), 2u);
    EXPECT_EQ(runs, 1);
    ASSERT_EQ(second.entries().size(), 1u);
    EXPECT_EQ(second.entries()[0].answer, replay_introspector_call(index, query_call(spaces())));

    // Another answer misses and runs again.
    Introspector other = index_of_elements({located(1)});
    IntrospectorConstraint third;
    EXPECT_EQ(cache->call(key, count_spaces, third.track(other)), 1u);
    EXPECT_EQ(runs, 2);
}

TEST(TrackedIntrospector, LabelAnswersDigestTheVariantThenTheErrorText) {
    Introspector index;
    IntrospectorCall call;
    call.kind = IntrospectorCallKind::query_label;
    call.label = Label{InternedName::intern("a")};
    Hasher128 expected;
    expected.write_u64(1);
    expected.write_str("label `<a>` does not exist in the document");
    EXPECT_EQ(replay_introspector_call(index, call), expected.finish128());

    Hasher128 pages;
    pages.write_u64(1);
    EXPECT_EQ(replay_introspector_call(index, IntrospectorCall{}), pages.finish128());
}

}  // namespace
}  // namespace quorel
