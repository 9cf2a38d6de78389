#include "quorel/query/tracked_index.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "element_index_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/messages.hpp"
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

// A numbering of one counting symbol, without prefix or suffix.
NumberingSpec numbered(CountingSymbol symbol) {
    NumberingPattern pattern;
    pattern.pieces.push_back(NumberingPiece{SharedString(""), symbol});
    return NumberingSpec{pattern};
}

IntrospectorCall query_call(const Selector& selector) {
    IntrospectorCall call;
    call.kind = IntrospectorCallKind::query;
    call.selector = selector;
    return call;
}

IntrospectorCall count_call(const Selector& selector, Location at) {
    IntrospectorCall call;
    call.kind = IntrospectorCallKind::query_count_before;
    call.selector = selector;
    call.location = at;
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

// The check after a pass takes the answers of counts of one kind's elements
// where what they count is alike in the asked index and the built one; every
// case must come out as asking every question again does.
TEST(TrackedIntrospector, QuestionsHoldAsAskingThemAllAgain) {
    const Content a = located(1), b = located(2), c = located(3), d = located(4);
    const Introspector asked = index_of_elements({a, b, c, d});
    const Selector labelled_x = Selector::elem(SpaceElem::record(), [] {
        FieldFilter filter;
        filter.push_back(FieldCondition{label_field_id, Value(Label{InternedName::intern("x")})});
        return filter;
    }());
    IntrospectorConstraint pass;
    const TrackedIntrospector tracked = pass.track(asked);
    introspector_query_count_before(tracked, spaces(), loc(2));
    introspector_query_count_before(tracked, spaces(), loc(3));
    introspector_query_count_before(tracked, labelled_x, loc(3));
    introspector_position(tracked, loc(2));
    introspector_page(tracked, loc(1));
    const std::vector<RecordedCall<IntrospectorCall>> questions = pass.entries();
    ASSERT_EQ(questions.size(), 5u);

    // The four on one page, the one at `moved` a point lower.
    auto moved = [&](std::size_t moved) {
        const std::vector<Content> elements{a, b, c, d};
        Frame page = blank_page();
        for (std::size_t i = 0; i < elements.size(); ++i)
            push_start(page, pt_at(0, 10.0 * double(i) + (i == moved ? 1 : 0)), elements[i]);
        return index_of({page});
    };
    const Content other = located(8, std::nullopt, parbreak_shared());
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
    cases.push_back({"one of another kind put in, the later ones moved down",
                     index_of_elements({a, other, b, c, d}), false});
    cases.push_back({"one put in between", index_of_elements({a, b, located(9), c, d}), false});
    cases.push_back({"one put in first", index_of_elements({located(9), a, b, c, d}), false});
    cases.push_back(
        {"the counted one labelled", index_of_elements({a, b, located(3, "x"), d}), false});
    cases.push_back(
        {"an earlier one labelled", index_of_elements({located(1, "x"), b, c, d}), false});
    cases.push_back({"the first one moved", moved(0), true});
    cases.push_back({"the second one moved", moved(1), false});
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        EXPECT_EQ(pass.validate(one.built), one.holds);
        EXPECT_EQ(questions_hold(asked, one.built, questions), one.holds);
    }

    // Counted up to an element of another kind that moved past a counted
    // one: the counted ones are alike, but not as many lie before it.
    const Introspector other_before = index_of_elements({a, b, other, c, d});
    const Introspector other_after = index_of_elements({a, b, c, other, d});
    IntrospectorConstraint up_to_other;
    introspector_query_count_before(up_to_other.track(other_before), spaces(), loc(8));
    EXPECT_FALSE(up_to_other.validate(other_after));
    EXPECT_FALSE(questions_hold(other_before, other_after, up_to_other.entries()));
    EXPECT_TRUE(
        questions_hold(other_before, index_of_elements({a, b, other, c}), up_to_other.entries()));

    // Which answers are taken, not asked again: a question recorded with an
    // answer no index gives holds only where it is not asked again.
    auto taken = [&](const Introspector& on, IntrospectorCall call) {
        const RecordedCall<IntrospectorCall> wrong{call, memo_detail::call_digest(call),
                                                   Hash128{0xbad, 0xbad}};
        return questions_hold(asked, on, std::span(&wrong, 1));
    };
    const Introspector put_in = index_of_elements({a, b, located(9), c, d});
    EXPECT_TRUE(taken(put_in, count_call(spaces(), loc(1))));
    EXPECT_TRUE(taken(put_in, count_call(labelled_x, loc(2))));
    EXPECT_FALSE(taken(put_in, count_call(spaces(), loc(3))));
    EXPECT_FALSE(taken(put_in, count_call(spaces(), loc(9))));  // not in the asked index
    EXPECT_FALSE(taken(put_in, count_call(spaces(), loc(7))));  // in neither
    EXPECT_FALSE(
        taken(put_in, count_call(Selector::label(Label{InternedName::intern("x")}), loc(1))));
    EXPECT_FALSE(taken(put_in, position_call(loc(1))));
    EXPECT_FALSE(taken(put_in, IntrospectorCall{}));  // the page count
    EXPECT_FALSE(taken(put_in, query_call(spaces())));
    // Counted elements made anew and equal are alike; one labelled is not,
    // nor are those after it; one of another kind put in changes no count.
    EXPECT_TRUE(taken(index_of_elements({located(1), located(2), located(3), located(4)}),
                      count_call(spaces(), loc(4))));
    const Introspector labelled = index_of_elements({a, located(2, "x"), c, d});
    EXPECT_TRUE(taken(labelled, count_call(spaces(), loc(1))));
    EXPECT_FALSE(taken(labelled, count_call(spaces(), loc(2))));
    EXPECT_FALSE(taken(labelled, count_call(spaces(), loc(4))));
    EXPECT_TRUE(taken(index_of_elements({a, other, b, c, d}), count_call(spaces(), loc(4))));
    // A kind neither index holds counts nothing anywhere; one the built
    // index holds counts again.
    const Selector breaks = Selector::elem(*parbreak_shared().record());
    EXPECT_TRUE(taken(put_in, count_call(breaks, loc(3))));
    EXPECT_TRUE(taken(put_in, count_call(breaks, loc(7))));
    EXPECT_FALSE(taken(index_of_elements({a, other, b, c, d}), count_call(breaks, loc(2))));
}

// The check takes lists and counts by kinds, alone or in alternatives, where
// the kinds' elements are alike in both indexes, and works out each page's
// number and numbering once: each question, alone and with all the others,
// must hold as asking it again does.
TEST(TrackedIntrospector, ListsAlternativesAndPagesHoldAsAskingThemAgain) {
    const Content a = located(1), b = located(2), c = located(3);
    const Content p = located(7, std::nullopt, parbreak_shared());
    const Selector breaks = Selector::elem(*parbreak_shared().record());
    const Selector lines = Selector::elem(*linebreak_shared().record());  // held by no index
    const Selector either = Selector::any_of({spaces(), breaks});
    const Selector spaces_or_lines = Selector::any_of({lines, Selector::any_of({spaces()})});
    const NumberingSpec arabic = numbered(CountingSymbol::arabic);
    const NumberingSpec roman = numbered(CountingSymbol::lower_roman);
    // Each page holding its elements in order, numbered as given.
    auto paged = [](const std::vector<std::vector<Content>>& elements,
                    const std::vector<NumberingSpec>& numberings) {
        std::vector<Frame> frames;
        for (const std::vector<Content>& on_page : elements) {
            Frame& page = frames.emplace_back(blank_page());
            for (std::size_t i = 0; i < on_page.size(); ++i)
                push_start(page, pt_at(0, 10.0 * double(i)), on_page[i]);
        }
        std::vector<IntrospectedPage> pages;
        for (std::size_t i = 0; i < frames.size(); ++i)
            pages.push_back(IntrospectedPage{&frames[i], numberings[i], empty_content()});
        return introspect_pages(pages);
    };
    const Introspector asked = paged({{a, p}, {b, c}}, {arabic, roman});

    IntrospectorConstraint pass;
    const TrackedIntrospector tracked = pass.track(asked);
    introspector_query(tracked, spaces());
    introspector_query(tracked, breaks);
    introspector_query(tracked, either);
    introspector_query(tracked, spaces_or_lines);
    introspector_query_count_before(tracked, either, loc(2));
    introspector_query_count_before(tracked, spaces_or_lines, loc(3));
    introspector_page(tracked, loc(1));
    introspector_page(tracked, loc(3));
    introspector_page_numbering(tracked, loc(1));
    introspector_page_numbering(tracked, loc(3));
    introspector_page_numbering(tracked, loc(2));
    const std::vector<RecordedCall<IntrospectorCall>> questions = pass.entries();
    ASSERT_EQ(questions.size(), 11u);

    struct Case {
        std::string what;
        Introspector built;
    };
    std::vector<Case> cases;
    cases.push_back({"the same elements", paged({{a, p}, {b, c}}, {arabic, roman})});
    cases.push_back({"equal elements made anew",
                     paged({{located(1), located(7, std::nullopt, parbreak_shared())},
                            {located(2), located(3)}},
                           {arabic, roman})});
    cases.push_back({"the break after the spaces", paged({{a}, {b, c, p}}, {arabic, roman})});
    cases.push_back({"the break first", paged({{p, a}, {b, c}}, {arabic, roman})});
    cases.push_back(
        {"the second page numbered otherwise", paged({{a, p}, {b, c}}, {arabic, arabic})});
    cases.push_back({"the pages numbered the other way", paged({{a, p}, {b, c}}, {roman, arabic})});
    cases.push_back({"all on the first page", paged({{a, p, b, c}, {}}, {arabic, roman})});
    cases.push_back({"one more space", paged({{a, p}, {b, c, located(4)}}, {arabic, roman})});
    cases.push_back({"a space labelled", paged({{a, p}, {located(2, "x"), c}}, {arabic, roman})});
    cases.push_back({"no break", paged({{a}, {b, c}}, {arabic, roman})});
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        bool all = true;
        for (const RecordedCall<IntrospectorCall>& question : questions) {
            const bool holds =
                replay_introspector_call(one.built, question.call) == question.answer;
            EXPECT_EQ(questions_hold(asked, one.built, std::span(&question, 1)), holds)
                << "question of kind " << int(question.call.kind);
            all = all && holds;
        }
        EXPECT_EQ(questions_hold(asked, one.built, questions), all);
    }

    // Which are taken, not asked again: recorded with an answer no index
    // gives, a question holds only where it is not asked again.
    auto wrong = [](IntrospectorCall call) {
        return RecordedCall<IntrospectorCall>{call, memo_detail::call_digest(call),
                                              Hash128{0xbad, 0xbad}};
    };
    auto taken = [&](const Introspector& on, IntrospectorCall call) {
        const RecordedCall<IntrospectorCall> question = wrong(call);
        return questions_hold(asked, on, std::span(&question, 1));
    };
    const Introspector anew =
        paged({{located(1), located(7, std::nullopt, parbreak_shared())}, {located(2), located(3)}},
              {arabic, roman});
    EXPECT_TRUE(taken(anew, query_call(spaces())));
    EXPECT_TRUE(taken(anew, query_call(spaces_or_lines)));
    EXPECT_TRUE(taken(anew, query_call(lines)));
    EXPECT_TRUE(taken(anew, count_call(either, loc(3))));
    // Two kinds the indexes hold may interleave otherwise: asked again,
    // after alternatives of as many members, one kind held, in one check.
    EXPECT_FALSE(taken(anew, query_call(either)));
    ASSERT_EQ(questions[5].call.kind, IntrospectorCallKind::query_count_before);
    const RecordedCall<IntrospectorCall> in_turn[] = {questions[5], wrong(query_call(either))};
    EXPECT_FALSE(questions_hold(asked, anew, in_turn));
    EXPECT_FALSE(taken(anew, query_call(Selector::label(Label{InternedName::intern("x")}))));
    const Introspector more = paged({{a, p}, {b, c, located(4)}}, {arabic, roman});
    EXPECT_FALSE(taken(more, query_call(spaces())));
    EXPECT_FALSE(taken(more, query_call(spaces_or_lines)));
    EXPECT_TRUE(taken(more, query_call(breaks)));
    EXPECT_TRUE(taken(more, count_call(spaces_or_lines, loc(3))));
    // Of alternatives each kind counts, one held by the built index alone too.
    const Introspector lined =
        paged({{a, p}, {located(9, std::nullopt, linebreak_shared()), b, c}}, {arabic, roman});
    EXPECT_TRUE(taken(lined, count_call(spaces_or_lines, loc(1))));
    EXPECT_FALSE(taken(lined, count_call(spaces_or_lines, loc(3))));
    EXPECT_FALSE(taken(lined, query_call(lines)));
}

TEST(TrackedIntrospector, DigestsAnIndexKeepsAreThoseMadeAnew) {
    const NumberingSpec arabic = numbered(CountingSymbol::arabic);
    const NumberingSpec roman = numbered(CountingSymbol::lower_roman);
    // The roman numerals again, sharing their pieces, with a suffix.
    NumberingSpec roman_dotted = roman;
    std::get<NumberingPattern>(roman_dotted.form).suffix = SharedString(".");
    // Spaces 1 to 3, 5 and 6 and a break 4 on pages numbered in arabic, in
    // roman numerals, not at all, in roman numerals again, with a suffix.
    std::vector<Frame> frames(5, blank_page());
    push_start(frames[0], pt_at(0, 0), located(1));
    push_start(frames[1], pt_at(0, 0), located(2));
    push_start(frames[1], pt_at(0, 10), located(4, std::nullopt, parbreak_shared()));
    push_start(frames[2], pt_at(0, 0), located(3));
    push_start(frames[3], pt_at(0, 0), located(5));
    push_start(frames[4], pt_at(0, 0), located(6));
    const std::vector<IntrospectedPage> pages{{&frames[0], arabic, empty_content()},
                                              {&frames[1], roman, empty_content()},
                                              {&frames[2], std::nullopt, empty_content()},
                                              {&frames[3], roman, empty_content()},
                                              {&frames[4], roman_dotted, empty_content()}};
    const Introspector kept = introspect_pages(pages);
    // A moved-from index answers without its cache.
    Introspector moved = introspect_pages(pages);
    const Introspector taken = std::move(moved);
    const Introspector& anew = moved;
    auto numbering_call = [](Location at) {
        IntrospectorCall call;
        call.kind = IntrospectorCallKind::page_numbering;
        call.location = at;
        return call;
    };
    const Selector breaks = Selector::elem(*parbreak_shared().record());
    const std::vector<IntrospectorCall> calls = {
        numbering_call(loc(1)),  numbering_call(loc(2)),
        numbering_call(loc(4)),  numbering_call(loc(3)),
        numbering_call(loc(99)), query_call(spaces()),
        query_call(breaks),      query_call(Selector::any_of({spaces(), breaks})),
        numbering_call(loc(5)),  numbering_call(loc(6)),
    };
    for (int round = 0; round < 2; ++round)
        for (const IntrospectorCall& call : calls)
            EXPECT_EQ(replay_introspector_call(kept, call), replay_introspector_call(anew, call))
                << "round " << round << ", kind " << int(call.kind);
    // Pages numbered otherwise, and lists of other elements, digest apart.
    EXPECT_NE(replay_introspector_call(kept, calls[0]), replay_introspector_call(kept, calls[1]));
    EXPECT_EQ(replay_introspector_call(kept, calls[1]), replay_introspector_call(kept, calls[2]));
    EXPECT_NE(replay_introspector_call(kept, calls[1]), replay_introspector_call(kept, calls[3]));
    EXPECT_EQ(replay_introspector_call(kept, calls[4]), replay_introspector_call(kept, calls[0]));
    EXPECT_NE(replay_introspector_call(kept, calls[5]), replay_introspector_call(kept, calls[6]));
    EXPECT_EQ(replay_introspector_call(kept, calls[8]), replay_introspector_call(kept, calls[1]));
    EXPECT_NE(replay_introspector_call(kept, calls[9]), replay_introspector_call(kept, calls[8]));
    // Another digest of a list the index has digested is that digest's own.
    auto counted = [](const ContentList& list) { return Hash128{list.size(), 7}; };
    EXPECT_EQ(kept.query_digest(spaces(), counted), (Hash128{5, 7}));
    EXPECT_EQ(replay_introspector_call(kept, calls[5]), replay_introspector_call(anew, calls[5]));
    // What a tracked question records is what the index answers again.
    IntrospectorConstraint pass;
    const TrackedIntrospector tracked = pass.track(taken);
    introspector_page_numbering(tracked, loc(2));
    introspector_page_numbering(tracked, loc(3));
    introspector_query(tracked, breaks);
    EXPECT_TRUE(pass.validate(kept));
    EXPECT_TRUE(pass.validate(anew));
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
}

// Counts are answered as the numbers themselves, so two different counts
// never answer alike; recording and asking again must agree on the form.
TEST(TrackedIntrospector, CountAnswersAreToldApartByTheirNumber) {
    const Introspector none = index_of_elements({});
    const Introspector two = index_of_elements({located(1), located(2)});
    const IntrospectorCall before_two = count_call(spaces(), loc(2));
    EXPECT_NE(replay_introspector_call(none, before_two),
              replay_introspector_call(two, before_two));
    EXPECT_EQ(replay_introspector_call(two, before_two),
              replay_introspector_call(index_of_elements({located(1), located(2)}), before_two));
    EXPECT_NE(replay_introspector_call(two, before_two),
              replay_introspector_call(two, count_call(spaces(), loc(1))));

    IntrospectorConstraint pass;
    const TrackedIntrospector tracked = pass.track(two);
    EXPECT_EQ(introspector_query_count_before(tracked, spaces(), loc(2)), 2u);
    EXPECT_EQ(introspector_pages(tracked), two.pages());
    const std::vector<RecordedCall<IntrospectorCall>> asked = pass.entries();
    ASSERT_EQ(asked.size(), 2u);
    for (const RecordedCall<IntrospectorCall>& question : asked)
        EXPECT_EQ(question.answer, replay_introspector_call(two, question.call));
    EXPECT_TRUE(pass.validate(two));
    EXPECT_FALSE(pass.validate(none));
}

}  // namespace
}  // namespace quorel
