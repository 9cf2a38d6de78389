// Counters and states over hand-built introspectors: their model, their
// sequences and the questions the language functions put to them.
#include "quorel/query/counter.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "call_support.hpp"
#include "element_index_support.hpp"
#include "quorel/diag/route.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/native_rules.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/value_compare.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/query/state.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/utils/cached_hash.hpp"

namespace quorel {
namespace {

using testing::blank_page;
using testing::loc;
using testing::pt_at;
using testing::push_start;

// The numbers are appended to a default state, so the helper counts on that state starting without
// numbers: state_of({2}) has to be exactly one level deep for the level checks below to hold.
CounterState state_of(std::initializer_list<uint64_t> numbers) {
    CounterState state;
    for (uint64_t n : numbers) state.numbers.push_back(n);
    return state;
}

// Copies the levels into a plain vector that can be compared with a literal. The copy does not
// refer to the state, so it can be taken from a temporary such as the result of value().
std::vector<uint64_t> numbers(const CounterState& state) {
    return {state.numbers.begin(), state.numbers.end()};
}

// A pass over an index: the engine sees it through a tracked handle.
struct Pass {
    // The engine is pointed at the handle inside this same object, so a Pass has to stay where it
    // was built. A copy's engine would still point into the original.
    explicit Pass(const Introspector& index) : tracked(index) { engine.introspector = &tracked; }
    TrackedIntrospector tracked;
    DiagnosticSink sink;
    RoutineTable routines;
    // Gives the engine its routines and sink; the introspector is filled in by the constructor.
    // Tests that also need a host, a trace or a route build their own PassContext instead.
    PassContext engine{.routines = &routines, .sink = &sink};
};

// The id chosen here is the one a test later passes to loc() to ask for the state at this element.
Content placed(Content content, uint64_t id) {
    return content_with_location(std::move(content), loc(id));
}

// Pages of the given count; each element goes on its page at (0, 10·i).
Introspector pages_with(std::size_t count,
                        const std::vector<std::pair<std::size_t, Content>>& elements) {
    // Page numbers in the list start at 1 and are not checked, so they must lie between 1 and
    // count: page 0 would wrap around to an index far outside the vector.
    std::vector<Frame> frames(count, blank_page());
    // The height comes from the position in the whole list, not from the place on the page. With a
    // reset on page 3 and a marker on page 5, the marker sits at y = 10 although it is alone
    // there.
    for (std::size_t i = 0; i < elements.size(); ++i)
        push_start(frames[elements[i].first - 1], pt_at(0, 10.0 * i), elements[i].second);
    return testing::index_of(frames);
}

TEST(CounterModel, StepSetAndValues) {
    // Stepping a level drops the deeper ones: 2 becomes 3 at level 1, and the 5 below it is cut
    // off.
    CounterState a = state_of({2, 5});
    a.step(1, 1);
    EXPECT_EQ(numbers(a), (std::vector<uint64_t>{3}));
    // Levels skipped by a step are filled with zeros. From {2}, a step at level 3 adds a 0 for
    // level 2 and then a 1 for level 3.
    CounterState b = state_of({2});
    b.step(3, 1);
    EXPECT_EQ(numbers(b), (std::vector<uint64_t>{2, 0, 1}));
    // At the largest number a step saturates; wrapping around would give 0.
    CounterState top = state_of({UINT64_MAX});
    top.step(1, 1);
    EXPECT_EQ(numbers(top), (std::vector<uint64_t>{UINT64_MAX}));

    // An empty array is a valid state with no numbers at all, and first() then answers 1 instead
    // of reading a missing element.
    CounterState empty =
        cast_counter_state(Value(Array::from_items(SharedVector<Value>()))).value();
    EXPECT_TRUE(empty.numbers.empty());
    EXPECT_EQ(empty.first(), 1u);

    // 2^63 is one more than the largest signed 64-bit integer, so it turns into a float, while the
    // 7 beside it stays an integer. A power of two is exact as a double, which is why plain
    // equality works here.
    Value big = counter_state_to_value(state_of({uint64_t{1} << 63, 7}));
    const Array& items = big.get<Array>();
    // Stops the test on a wrong size, since the lines below index both items.
    ASSERT_EQ(items.items().size(), 2u);
    ASSERT_TRUE(items.items()[0].is<double>());
    EXPECT_EQ(items.items()[0].get<double>(), std::ldexp(1.0, 63));
    EXPECT_EQ(items.items()[1].get<int64_t>(), 7);

    // A negative integer has the right type but is out of range, so it gets its own message,
    // unlike the string below, which is refused for its type.
    EXPECT_EQ(cast_counter_state(Value(int64_t{-1})).error()[0].view(),
              "number must be at least zero");
    EXPECT_EQ(cast_counter_state(Value(SharedString("a"))).error()[0].view(),
              "expected integer or array, found string");
}

// An update can fail, and a failed one must leave the state as it was. The level asked for is one
// past the limit, the smallest that is refused.
TEST(CounterModel, ApplyRefusesDeepLevels) {
    Introspector index;
    Pass pass(index);
    CounterState state = state_of({1});
    auto deep = counter_state_apply(state, pass.engine, CounterUpdate::step(max_counter_level + 1));
    // The error is read on the next line, so the test has to stop here if the update was accepted.
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error()[0].message.view(), "counter level is too large (at most 65536)");
    // Still {1}: the level is checked before the state is touched, not after it has been filled up
    // with zeros.
    EXPECT_EQ(numbers(state), (std::vector<uint64_t>{1}));
}

// The page counter follows the pages themselves and needs no update elements. It starts at 1 and
// gains one for each page break, and an explicit update replaces the number from its place on.
TEST(CounterSequence, PageCounterOnHandBuiltPages) {
    Counter page(CounterKey::page());
    // Nothing but a marker on page 3 of 5.
    Introspector plain = pages_with(5, {{3, testing::located(1)}});
    Pass pass(plain);
    // Two page breaks lie before page 3, so the count is 1 + 2 = 3.
    EXPECT_EQ(numbers(page.state_at(pass.engine, loc(1)).value()), (std::vector<uint64_t>{3}));
    // The final state covers the pages after the last element too: nothing is placed on pages 4
    // and 5, yet the result is 5.
    EXPECT_EQ(numbers(page.final_state(pass.engine).value()), (std::vector<uint64_t>{5}));

    // Reset to 1 on page 3; a marker on page 5 reads 1 plus two page breaks.
    Content reset =
        placed(make_counter_update(CounterKey::page(), CounterUpdate::set(state_of({1})),
                                   NodeSpan::detached()),
               2);
    // The reset and the marker lie two pages apart, so the answer shows whether the breaks after
    // an update are added to the number it set.
    Introspector updated = pages_with(5, {{3, reset}, {5, testing::located(3)}});
    Pass again(updated);
    EXPECT_EQ(numbers(page.state_at(again.engine, loc(3)).value()), (std::vector<uint64_t>{3}));
    // An update at the queried location is already counted.
    EXPECT_EQ(numbers(page.state_at(again.engine, loc(2)).value()), (std::vector<uint64_t>{1}));
    // The last page is the marker's page, so the final state is the same 3, although there are
    // five physical pages.
    EXPECT_EQ(numbers(page.final_state(again.engine).value()), (std::vector<uint64_t>{3}));
}

// Feeds one frame straight to the tracker, which keeps the logical number, open to updates, beside
// the physical one, which merely counts pages.
TEST(CounterSequence, PageTrackerAppliesPageUpdatesInFrames) {
    auto update = [](CounterKey key, uint64_t to, uint64_t id) {
        return placed(make_counter_update(std::move(key), CounterUpdate::set(state_of({to})),
                                          NodeSpan::detached()),
                      id);
    };
    Frame page = blank_page();
    Frame inner = frame_new_hard({AbsoluteLength::pt(50), AbsoluteLength::pt(50)});
    // The page update sits in a nested frame, so the tracker finds it only by descending into
    // subframes.
    push_start(inner, pt_at(1, 2), update(CounterKey::page(), 5, 1));
    frame_push_frame(page, pt_at(0, 0), inner);
    // An update for another key on the same page must be passed over. If the tracker looked at the
    // kind of element alone, logical would end up as 9.
    push_start(page, pt_at(0, 9), update(CounterKey::str(SharedString("x")), 9, 2));
    // The index stays empty on purpose of the test's set-up: the number can come from nowhere but
    // the frame that is visited.
    Introspector index;
    Pass pass(index);
    PageCounterTracker tracker;
    ASSERT_TRUE(tracker.visit(pass.engine, page));
    EXPECT_EQ(tracker.logical, 5u);
    // One step moves both numbers: logical goes from the 5 that was set to 6, while physical
    // reaches 2, unaffected by the update.
    tracker.step();
    EXPECT_EQ(tracker.logical, 6u);
    EXPECT_EQ(tracker.physical, 2u);
}

// Asking for both feeds the pattern two numbers: the state at the location and the final state.
// Page 3 of 10 therefore fills the two places of "1 / 1" with 3 and 10.
TEST(CounterSequence, BothWithAPatternOnPageThreeOfTen) {
    Counter page(CounterKey::page());
    Introspector index = pages_with(10, {{3, testing::located(1)}});
    Pass pass(index);
    CounterNumbering numbering{NumberingSpec{parse_numbering_pattern("1 / 1").value()}};
    auto shown = page.display_value(pass.engine, loc(1), numbering, true, std::nullopt);
    ASSERT_TRUE(shown);
    EXPECT_EQ(repr_value(*shown).view(), "\"3 / 10\"");
    // Without a numbering and without styles: "1.1" of the state at the location.
    auto plain = page.display_value(pass.engine, loc(1), CounterNumbering{}, false, std::nullopt);
    EXPECT_EQ(repr_value(plain.value()).view(), "\"3\"");
}

TEST(CounterSequence, HeadingsStepAtTheirLevelAndUnnumberedOnesDoNot) {
    // Builds a heading at the given level and location. When numbered is false the field is left
    // unset, which is what keeps such a heading from counting. The level must be at least 1 to fit
    // PositiveInt.
    auto heading = [](int64_t level, bool numbered, uint64_t id) {
        HeadingElem h;
        h.level = Smart<PositiveInt>::of(PositiveInt{uint64_t(level)});
        if (numbered)
            h.numbering =
                std::optional<NumberingSpec>(NumberingSpec{*parse_numbering_pattern("1.1")});
        h.body = empty_content();
        return placed(make_content(std::move(h)), id);
    };
    // Step by step the state goes {1}, {2}, then {2, 0, 1} for the level 3 heading, whose missing
    // level 2 is filled with 0. The last heading is unnumbered and changes nothing.
    Introspector index = testing::index_of_elements(
        {heading(1, true, 1), heading(1, true, 2), heading(3, true, 3), heading(2, false, 4)});
    Pass pass(index);
    Counter headings = heading_counter();
    EXPECT_EQ(numbers(headings.state_at(pass.engine, loc(3)).value()),
              (std::vector<uint64_t>{2, 0, 1}));
    // Had the unnumbered level 2 heading stepped, the deeper level would be cut and the result
    // would read {2, 1}.
    EXPECT_EQ(numbers(headings.final_state(pass.engine).value()), (std::vector<uint64_t>{2, 0, 1}));
    EXPECT_EQ(headings.final_state(pass.engine).value().first(), 2u);

    // An explicit update of the heading counter counts along.
    Content set = placed(make_counter_update(headings.key(), CounterUpdate::set(state_of({7})),
                                             NodeSpan::detached()),
                         5);
    // Traced in order: the first heading gives {1}, the update replaces it with {7}, and the
    // second heading steps from there to {8}.
    Introspector with_set =
        testing::index_of_elements({heading(1, true, 1), set, heading(1, true, 2)});
    Pass again(with_set);
    EXPECT_EQ(numbers(headings.final_state(again.engine).value()), (std::vector<uint64_t>{8}));
}

// Three counters share one index, two of them for the same kind. Their questions are interleaved
// so that whatever one counter leaves behind in the index would show up as a wrong count in the
// next.
TEST(CounterSequence, CountersOfKindsAskedInTurnOfOneIndexEachCountTheirOwn) {
    auto heading = [](uint64_t id) {
        HeadingElem h;
        h.level = Smart<PositiveInt>::of(PositiveInt{1});
        h.numbering = std::optional<NumberingSpec>(NumberingSpec{*parse_numbering_pattern("1.1")});
        h.body = empty_content();
        return placed(make_content(std::move(h)), id);
    };
    Counter headings = heading_counter();
    const Selector of_spaces = Selector::elem(SpaceElem::record());
    Counter spaces{CounterKey::selector(of_spaces)};
    // Made apart, of the same kind: counts as the first.
    Counter spaces_again{CounterKey::selector(Selector::elem(SpaceElem::record()))};
    Content set = placed(make_counter_update(headings.key(), CounterUpdate::set(state_of({7})),
                                             NodeSpan::detached()),
                         4);
    // Headings 1, 3 and 7, spaces 2, 5 and 6, the headings set to 7 at 4.
    Introspector index =
        testing::index_of_elements({heading(1), testing::located(2), heading(3), set,
                                    testing::located(5), testing::located(6), heading(7)});
    // Entry id - 1 holds the state at location id. Headings 1 and 3 count to 2, the update at 4
    // jumps to 7, and heading 7 steps to 8; at the other places the last number simply carries
    // over.
    const std::vector<uint64_t> heading_at[] = {{1}, {1}, {2}, {7}, {7}, {7}, {8}};
    // The first space is at location 2, so the count at location 1 is still 0. It is not affected
    // by the update at 4, which belongs to the headings.
    const uint64_t spaces_at[] = {0, 1, 1, 1, 2, 3, 3};
    // Each asked in turn of one index, whose counts find the order each
    // counted with before, and then backwards.
    Pass pass(index);
    // The second run asks for later locations before earlier ones, so a count kept from one
    // question must not leak into an earlier place.
    for (bool backwards : {false, true}) {
        for (uint64_t n = 0; n < 7; ++n) {
            // With n from 0 to 6 this gives 1 to 7 forwards and 7 to 1 backwards.
            const uint64_t id = backwards ? 7 - n : n + 1;
            SCOPED_TRACE(::testing::Message() << "at " << id << (backwards ? ", backwards" : ""));
            EXPECT_EQ(numbers(headings.state_at(pass.engine, loc(id)).value()), heading_at[id - 1]);
            EXPECT_EQ(numbers(spaces.state_at(pass.engine, loc(id)).value()),
                      (std::vector<uint64_t>{spaces_at[id - 1]}));
            EXPECT_EQ(numbers(spaces_again.state_at(pass.engine, loc(id)).value()),
                      (std::vector<uint64_t>{spaces_at[id - 1]}));
        }
    }
}

// A counter finds its explicit updates through update_selector(). If two different keys gave equal
// selectors, one counter would pick up the other's updates; if one key made twice gave unequal
// ones, equal counters would look different.
TEST(CounterSequence, CountersOfKindsMadeApartCountWithTheirOwnUpdates) {
    // Kinds, with filters of element functions (as a figure kind's), an
    // empty filter, and a filter of another value.
    auto function_of = [](const ElementRecord& element) {
        return Value(Function{FunctionRepr(&element), NodeSpan::detached()});
    };
    auto filtered = [](const ElementRecord& kind,
                       std::vector<std::pair<FieldId, Value>> conditions) {
        // The conditions keep the order in which they are listed, and an empty list still yields a
        // filter, which the keys below set against having no filter at all.
        FieldFilter filter;
        for (auto& [field, value] : conditions) filter.push_back(FieldCondition{field, value});
        return Selector::elem(kind, std::move(filter));
    };
    const ElementRecord& spaces = SpaceElem::record();
    const ElementRecord& breaks = ParbreakElem::record();
    // A lambda rather than a constant, so that the selectors are built afresh on each call.
    // Neighbouring keys differ in one respect, such as the kind, the field id, the function or the
    // type of the value.
    auto keys = [&] {
        return std::vector<Selector>{
            Selector::elem(spaces),
            Selector::elem(breaks),
            filtered(spaces, {}),
            filtered(spaces, {{0, function_of(breaks)}}),
            filtered(spaces, {{0, function_of(spaces)}}),
            filtered(spaces, {{1, function_of(breaks)}}),
            filtered(breaks, {{0, function_of(breaks)}}),
            filtered(spaces, {{0, function_of(breaks)}, {1, function_of(breaks)}}),
            filtered(spaces, {{0, Value(int64_t{3})}}),
        };
    };
    auto digest = [](const Selector& selector) {
        Hasher128 h;
        hash_selector(selector, h);
        return h.finish128();
    };
    // Each made twice apart: alike for the same key, apart for any other.
    const std::vector<Selector> first = keys(), second = keys();
    // Compares each of the nine keys with each of the nine made apart, 81 pairs, of which just the
    // nine on the diagonal may match.
    for (std::size_t i = 0; i < first.size(); ++i)
        for (std::size_t j = 0; j < second.size(); ++j) {
            const Selector a = Counter(CounterKey::selector(first[i])).update_selector();
            const Selector b = Counter(CounterKey::selector(second[j])).update_selector();
            // The digest and the direct comparison have to agree on each pair, so a lookup by hash
            // separates the same counters as a lookup by equality.
            EXPECT_EQ(digest(a) == digest(b), i == j) << i << " against " << j;
            EXPECT_EQ(selectors_equal(a, b), i == j) << i << " against " << j;
        }
}

// An element that does not say how it counts is taken as one step at level 1. Two elements carry
// the label x, so the count is 2, and the one labelled y is left out.
TEST(CounterSequence, ElementsWithoutTheCapabilityStepAtLevelOne) {
    Counter labelled(cast_counter_key(Value(Label{InternedName::intern("x")})).value());
    Introspector index = testing::index_of_elements(
        {testing::located(1, "x"), testing::located(2, "x"), testing::located(3, "y")});
    Pass pass(index);
    EXPECT_EQ(numbers(labelled.final_state(pass.engine).value()), (std::vector<uint64_t>{2}));
    // A custom counter with no updates stays [0].
    Counter custom(CounterKey::str(SharedString("mine")));
    EXPECT_EQ(numbers(custom.final_state(pass.engine).value()), (std::vector<uint64_t>{0}));
    // An element does exist at location 2, but it belongs to the label and not to this key, so the
    // custom counter still reads 0.
    EXPECT_EQ(numbers(custom.state_at(pass.engine, loc(2)).value()), (std::vector<uint64_t>{0}));
}

TEST(CounterSequence, QuestionsReachThePassRecord) {
    Counter custom(CounterKey::str(SharedString("c")));
    Content step =
        placed(make_counter_update(custom.key(), CounterUpdate::step(1), NodeSpan::detached()), 1);
    Introspector index = testing::index_of_elements({step});
    IntrospectorConstraint constraint;
    // The handle comes from the constraint, so questions asked through it are recorded there. A
    // handle built directly over the index would leave the constraint without entries.
    TrackedIntrospector tracked = constraint.track(index);
    testing::TestHost host;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    RoutineTable routines;
    // The second round asks the same question with a fresh sink. The answer must stay 1 and not
    // step once more.
    for (int round = 0; round < 2; ++round) {
        DiagnosticSink sink;
        PassContext engine{&routines, &host, &tracked, &trace, &sink, &route};
        EXPECT_EQ(numbers(custom.final_state(engine).value()), (std::vector<uint64_t>{1}));
    }
    // The update query was recorded, and a changed index no longer validates.
    EXPECT_FALSE(constraint.entries().empty());
    // Validation compares the recorded answers with those of the given index. The same index gives
    // the same answers, while the one below holds a second step, so its answer to the update query
    // differs.
    EXPECT_TRUE(constraint.validate(index));
    EXPECT_FALSE(constraint.validate(testing::index_of_elements(
        {step,
         placed(make_counter_update(custom.key(), CounterUpdate::step(1), NodeSpan::detached()),
                2)})));
}

TEST(CounterElements, RecordsHashesAndCapabilities) {
    Content update = make_counter_update(CounterKey::str(SharedString("k")), CounterUpdate::step(2),
                                         NodeSpan::detached());
    const ElementRecord& record = CounterUpdateElem::record();
    EXPECT_EQ(record.field_id_by_name("key"), std::optional<FieldId>(0));
    // The update is not reachable by name as a field, although it still takes part in the debug
    // text and in the hash checked below.
    EXPECT_EQ(record.field_id_by_name("update"), std::nullopt);
    EXPECT_EQ(repr_value(*record.fields[0].get(update)).view(), "\"k\"");
    EXPECT_TRUE(element_has_capability(record, capability::locatable));
    EXPECT_TRUE(element_has_capability(record, capability::countable));
    EXPECT_TRUE(element_has_capability(CounterDisplayElem::record(), capability::query_exempt));
    // The debug function appends to the string it is handed, so the string has to start empty for
    // the exact comparison.
    std::string debug;
    record.debug(update, debug);
    EXPECT_EQ(debug, "CounterUpdateElem { key: Str(\"k\"), update: Step(2) }");

    // The hash is the key, then the update.
    Hasher128 expected;
    expected.write_u64(2);
    expected.write_str("k");
    expected.write_u64(1);
    expected.write_u64(2);
    EXPECT_EQ(record.hash(update), expected.finish128());

    // A clone keeps the location, the label and the cached hash.
    Content located = content_labelled(placed(update, 9), Label{InternedName::intern("u")});
    // Taken before the clone so that the header already holds a hash to carry over. Without this
    // call the two cached slots could agree merely by both being unset.
    const Hash128 before = content_field_hash(located);
    Content copy = record.clone(located);
    EXPECT_EQ(content_location(copy), loc(9));
    ASSERT_TRUE(content_label(copy));
    EXPECT_EQ(content_label(copy)->name.resolve().str(), "u");
    // Reads the stored slots directly. Asking for the hash again, as the last check does, would
    // also succeed if the clone had lost it and computed it anew.
    EXPECT_EQ(load_cached_hash128(&copy.header()->field_hash),
              load_cached_hash128(&located.header()->field_hash));
    EXPECT_EQ(content_field_hash(copy), before);
}

// Equality and hash follow different rules: the integer 1 and the float 1.0 are equal as values,
// but their hashes differ because the variant goes in. Equal metadata therefore need not have
// equal hashes.
TEST(Metadata, ComparesByValueAndHashesByVariant) {
    auto meta = [](Value v) { return make_content(MetadataElem{MetadataValue{std::move(v)}}); };
    Content one = meta(Value(int64_t{1}));
    Content one_float = meta(Value(1.0));
    EXPECT_TRUE(content_eq(one, one_float));
    EXPECT_NE(MetadataElem::record().hash(one), MetadataElem::record().hash(one_float));
    Introspector index;
    Pass pass(index);
    EXPECT_TRUE(show_nothing(one, pass.engine, StyleChain{}).value().is_empty());
}

TEST(Metadata, DataElementsShowNothingOnBothTargets) {
    NativeRuleMap map = new_native_rule_map();
    EXPECT_EQ(map.size(), 12u);  // five for both targets, raw and raw.line for paged output
    for (Target target : {Target::Paged, Target::Html}) {
        for (const ElementRecord* record :
             {&MetadataElem::record(), &StateUpdateElem::record(), &CounterUpdateElem::record()}) {
            const NativeRule* rule = native_rule_lookup(map, target, record);
            // The rule is dereferenced on the next line, so a missing one has to end the test; the
            // record's name tells which element lacked it.
            ASSERT_NE(rule, nullptr) << record->name;
            EXPECT_EQ(rule->rule, &show_nothing);
        }
        // The display element just needs some rule on both targets. It is left out of the loop
        // above because it is not one of the elements that show nothing.
        EXPECT_NE(native_rule_lookup(map, target, &CounterDisplayElem::record()), nullptr);
    }
}

// --- States --------------------------------------------------------------------

// The value, or a failure naming the first error.
template <class T>
T ok(DiagResult<T> result) {
    // ADD_FAILURE records the failure but lets the function run on, and there is no T to return,
    // so the exception is what ends the test.
    if (!result) {
        ADD_FAILURE() << "error: " << result.error()[0].message.view();
        throw std::runtime_error("failed");
    }
    return std::move(*result);
}

const NativeFuncRecord& state_method(std::string_view name) {
    return testing::method(build_state_scope(), name);
}

// Goes through the language's own update method instead of building the element by hand, so the
// state and the update travel as positional arguments, as they would from a document. The location
// is added afterwards.
Content state_update(const State& state, Value update, uint64_t id) {
    testing::Harness harness;
    Value content = ok(harness.call(state_method("update"), {testing::pos(state_into_value(state)),
                                                             testing::pos(std::move(update))}));
    return placed(content.get<Content>(), id);
}

// Adds one to an integer and warns each time it runs.
DiagResult<Value> add_one_warning(PassContext& engine, const Context&, Arguments& args) {
    // Returns early with the error if the argument is missing. The value is then read as an
    // integer without a check, so this function suits states that hold integers.
    Value value = QTRY(expect_positional<AnyValue>(args, "value"));
    Diagnostic warning;
    warning.severity = Severity::warning;
    warning.span = NodeSpan::from_range(syntax::FileId{1}, 1, 2);
    warning.message = SharedString("ran");
    // The sink is optional in a pass, so the warning is dropped when there is none. The result
    // does not depend on it.
    if (engine.sink) engine.sink->warn(std::move(warning));
    return Value(value.get<int64_t>() + 1);
}
// Lives for the whole program, because function values made from it hold its address.
constexpr NativeFuncRecord add_one_record{.name = "add-one", .call = &add_one_warning};

// A state is identified by its key, while the start value belongs to the object that asks. With
// two updates that add one, zero ends at 0 + 1 + 1 = 2 and ten at 10 + 1 + 1 = 12.
TEST(States, SharedKeysPlacementsAndSelfDependence) {
    State zero(SharedString("s"), Value(int64_t{0}));
    State ten(SharedString("s"), Value(int64_t{10}));
    Value add_one(Function{FunctionRepr(&add_one_record), NodeSpan::detached()});
    Content bump = state_update(zero, add_one, 1);
    // One content placed twice applies twice; a state of the same key with
    // another start sees the same updates.
    Introspector index = testing::index_of_elements({bump, placed(bump, 2)});
    Pass pass(index);
    EXPECT_EQ(repr_value(ok(zero.at_location(pass.engine, loc(2)))).view(), "2");
    EXPECT_EQ(repr_value(ok(ten.at_location(pass.engine, loc(2)))).view(), "12");
    // The update at the queried location is already applied, so the first place gives 11 and not
    // 10.
    EXPECT_EQ(repr_value(ok(ten.at_location(pass.engine, loc(1)))).view(), "11");
    // An unknown location reads the final value.
    EXPECT_EQ(repr_value(ok(ten.at_location(pass.engine, loc(77)))).view(), "12");

    // An update built from the state's own final value never settles.
    std::optional<Introspector> previous;
    // The first round sees an empty index, so its sequence consists of the start value alone.
    previous.emplace();
    std::vector<std::string> finals;
    // Each round sets the state to one more than the final value just read: round 0 reads 0 and
    // places 1, round 1 reads 1 and places 2, round 2 reads 2.
    for (int round = 0; round < 3; ++round) {
        Pass here(*previous);
        SharedVector<Value> sequence = ok(zero.sequence(here.engine));
        // The sequence begins with the start value, so it has at least one entry even without
        // updates and the subtraction cannot wrap.
        Value final = sequence[sequence.size() - 1];
        finals.push_back(repr_value(final).str());
        // The new index replaces the one that here was built over, so here must not be asked
        // anything after this point.
        previous.emplace(
            testing::index_of_elements({state_update(zero, Value(final.get<int64_t>() + 1), 1)}));
    }
    EXPECT_EQ(finals, (std::vector<std::string>{"0", "1", "2"}));
}

TEST(States, ACachedSequenceReplaysItsWarningsOnce) {
    State state(SharedString("warned"), Value(int64_t{0}));
    Value add_one(Function{FunctionRepr(&add_one_record), NodeSpan::detached()});
    Introspector index = testing::index_of_elements({state_update(state, add_one, 1)});
    testing::TestHost host;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    RoutineTable routines;
    TrackedIntrospector tracked(index);
    // The handle is shared by both rounds but the sink is new in each. In round 1 the warning must
    // reach the new sink even if the function is not run again.
    for (int round = 0; round < 2; ++round) {
        DiagnosticSink sink;
        PassContext engine{&routines, &host, &tracked, &trace, &sink, &route};
        EXPECT_EQ(repr_value(ok(state.at_location(engine, loc(1)))).view(), "1");
        EXPECT_EQ(repr_value(ok(state.at_location(engine, loc(1)))).view(), "1");
        // Two questions were asked, yet one warning is expected: the second question must neither
        // run the update again nor repeat what it reported.
        ASSERT_EQ(sink.warnings().size(), 1u) << "round " << round;
        EXPECT_EQ(sink.warnings()[0].message.view(), "ran");
    }
}

TEST(States, ReprEqualityAndUpdateRecord) {
    State a(SharedString("x"), Value(NoneValue{}));
    EXPECT_EQ(repr_value(state_into_value(a)).view(), "state(\"x\", none)");
    // States compare by key and by the value of their start, so an integer 1 and a float 1.0 make
    // equal states.
    EXPECT_TRUE(values_equal(state_into_value(State(SharedString("x"), Value(int64_t{1}))),
                             state_into_value(State(SharedString("x"), Value(1.0)))));
    EXPECT_FALSE(values_equal(state_into_value(a),
                              state_into_value(State(SharedString("y"), Value(NoneValue{})))));
    const ElementRecord& record = StateUpdateElem::record();
    EXPECT_EQ(record.field_id_by_name("key"), std::optional<FieldId>(0));
    EXPECT_EQ(record.field_id_by_name("update"), std::nullopt);
    Content update = state_update(a, Value(int64_t{3}), 4);
    // Here the key's string goes in first with nothing before it, unlike the counter's update
    // element, whose key is preceded by a number.
    Hasher128 expected;
    expected.write_str("x");
    expected.write_u64(0);
    hash_value(Value(int64_t{3}), expected);
    EXPECT_EQ(record.hash(update), expected.finish128());
}

}  // namespace
}  // namespace quorel
