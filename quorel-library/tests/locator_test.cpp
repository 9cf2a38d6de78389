#include "quorel/query/locator.hpp"
#include "quorel/query/locator_split.hpp"

#include <gtest/gtest.h>

#include <set>

#include "element_index_support.hpp"

namespace quorel {
namespace {

using testing::blank_page;
using testing::index_of;
using testing::loc;
using testing::located;
using testing::pt_at;
using testing::push_end;
using testing::push_start;

const Hash128 kKey{0xabc, 1};

std::vector<Location> three(const Locator& locator, const TrackedIntrospector& t) {
    LocatorSplit split(locator);
    return {locator_next_location(split, t, kKey), locator_next_location(split, t, kKey),
            locator_next_location(split, t, kKey)};
}

TEST(Locator, EqualKeysAreCountedApartAndRepeatable) {
    Introspector index;
    TrackedIntrospector t(index);
    OuterLink parent = OuterLink::to(Locator{Hash128{5, 5}});
    for (const Locator& locator : {Locator{Hash128{1, 2}}, Locator{Hash128{1, 2}, &parent}}) {
        std::vector<Location> got = three(locator, t);
        EXPECT_EQ(std::set<Location>(got.begin(), got.end()).size(), 3u);
        EXPECT_EQ(three(locator, t), got);  // a fresh split gives the same again
    }
    // The enclosing locator changes every location.
    EXPECT_NE(three(Locator{Hash128{1, 2}}, t), three(Locator{Hash128{1, 2}, &parent}, t));

    LocatorSplit split(Locator{Hash128{1, 2}});
    Locator a = locator_derive_next(split, kKey);
    Locator b = locator_derive_next(split, kKey);
    EXPECT_NE(a.local, b.local);
    EXPECT_EQ(a.outer, nullptr);
}

// Room made for keys ahead, before any is counted or once many are (the
// table then grows past what it held), keeps every count: the locations a
// split hands out after it are those of a split that made no room.
TEST(Locator, RoomMadeForKeysKeepsEveryCount) {
    Introspector index;
    TrackedIntrospector t(index);
    auto key = [](uint64_t i) { return Hash128{i % 37, 7}; };
    for (std::size_t counted_first : {std::size_t{0}, std::size_t{200}}) {
        LocatorSplit plain(Locator{Hash128{1, 2}});
        LocatorSplit roomy(Locator{Hash128{1, 2}});
        for (uint64_t i = 0; i < counted_first; ++i) {
            (void)locator_next_location(plain, t, key(i));
            locator_skip_uses(roomy, key(i), 1);
        }
        locator_reserve_keys(roomy, 5000);
        EXPECT_EQ(locator_key_count(roomy), locator_key_count(plain));
        for (uint64_t i = 0; i < 37; ++i)
            EXPECT_EQ(locator_key_uses(roomy, key(i)), locator_key_uses(plain, key(i)));
        for (uint64_t i = 0; i < 300; ++i)
            EXPECT_EQ(locator_next_location(roomy, t, key(i * 3)),
                      locator_next_location(plain, t, key(i * 3)));
        EXPECT_EQ(locator_key_count(roomy), 37u);
    }
}

TEST(Locator, MeasurementBorrowsThePreviousLocationOrTheAnchor) {
    Frame page = blank_page();
    for (uint64_t i = 1; i <= 3; ++i) push_start(page, pt_at(0, double(i)), located(i));
    push_end(page, pt_at(0, 9), loc(3), kKey);
    Introspector index = index_of({page});

    OuterLink measured = OuterLink::measurement(loc(2));
    // Measurement mode spreads to locators nested below the link.
    OuterLink nested = OuterLink::to(Locator{Hash128{9, 9}, &measured});
    IntrospectorConstraint pass;
    TrackedIntrospector t = pass.track(index);
    for (const OuterLink* link : {&measured, &nested}) {
        LocatorSplit split(Locator{Hash128{1, 1}, link});
        EXPECT_EQ(locator_next_location(split, t, kKey), loc(3));
        EXPECT_EQ(locator_next_location(split, t, Hash128{4, 4}),
                  loc(2));  // empty group: the anchor
    }
    ASSERT_EQ(pass.entries().size(), 2u);
    EXPECT_EQ(pass.entries()[0].call.kind, IntrospectorCallKind::nearest_of_group);
}

// The place of a locator is what resolving its chain gives, found without
// asking a tracked handle or resolving a link, so that it records nothing.
TEST(Locator, APlaceIsFoundWithoutAskingOrResolvingAnything) {
    const Locator outer{Hash128{5, 5}};
    TrackedLocator::Log log(nullptr);
    const TrackedLocator root(outer);
    const TrackedLocator handle = root.borrowed(log);
    const OuterLink tracked = OuterLink::tracked(handle);
    const OuterLink plain = OuterLink::to(outer);
    const Locator at{Hash128{1, 2}, &tracked};

    const std::optional<Hash128> place = locator_place(at);
    ASSERT_TRUE(place);
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(locator_place(Locator{Hash128{1, 2}, &plain}), place);
    EXPECT_NE(locator_place(Locator{Hash128{1, 3}, &plain}), place);
    EXPECT_NE(locator_place(Locator{Hash128{1, 2}}), place);

    // Once a location resolved the link, the place stays what it was.
    Introspector index;
    TrackedIntrospector t(index);
    (void)three(at, t);
    EXPECT_EQ(log.take().size(), 1u);
    EXPECT_EQ(locator_place(at), place);

    const OuterLink measured = OuterLink::measurement(Hash128{7, 7});
    const OuterLink below = OuterLink::to(Locator{Hash128{9, 9}, &measured});
    EXPECT_FALSE(locator_place(Locator{Hash128{1, 2}, &below}));
}

}  // namespace
}  // namespace quorel
