#include "quorel/query/tracked_index.hpp"

#include <gtest/gtest.h>

#include "element_index_support.hpp"
#include "quorel/foundations/content_elements.hpp"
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
