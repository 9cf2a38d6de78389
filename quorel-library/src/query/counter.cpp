/*
 * Computes the values of counters from the indexed elements of a document and gives counters, keys
 * and updates their language form. A counter is just a key: `sequence` queries the elements the
 * key stands for, folds their updates into a running state and stores the state after each one,
 * behind a first entry for the start. `state_at` finds its entry by counting the matching elements
 * before a location, so the query and the count must use the same `update_selector`. The display
 * functions then pass the numbers to a numbering. Page counters also advance with the pages
 * between elements, which is why entries carry a page. `PageCounterTracker` works apart from this,
 * walking frames directly.
 */
#include "quorel/query/counter.hpp"

#include <absl/container/inlined_vector.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "quorel/diag/route.hpp"
#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/dynamic_box.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/layout/value_conversions.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "sequence_memo.hpp"

namespace quorel {

namespace {

constexpr uint64_t kCounterIdentity = 0x71726c2d636e7472;  // "qrl-cntr"
constexpr uint64_t kTwoTo63 = uint64_t{1} << 63;

// Numbers from 2^63 up do not fit the signed integer and become floats, which lose the low digits:
// 2^63 + 1 comes out as 2^63. `cast_counter_state` takes integers alone, so an update function
// that returns such a number unchanged gets a cast error.
Value number_value(uint64_t number) {
    if (number < kTwoTo63) return Value(static_cast<int64_t>(number));
    return Value(static_cast<double>(number));
}

// The page key's language form is the page element function, which `cast_counter_key` recognises
// and turns back into the page key.
Value page_function_value() {
    return Value(Function{FunctionRepr(&PageElem::record()), NodeSpan::detached()});
}

HintedMessage level_too_large() {
    return hinted_message_from_text(
        SharedString(fmt::format("counter level is too large (at most {})", max_counter_level)));
}

}  // namespace

// --- States and updates ----------------------------------------------------

CounterState CounterState::initial(bool page) {
    // The first page is already page 1 before anything steps the counter, while other counters
    // start at 0 so that their first step gives 1.
    CounterState state;
    state.numbers.push_back(page ? 1 : 0);
    return state;
}

// Adds to one level, filling missing levels with 0 and dropping the deeper ones. With amount 1,
// [1, 2, 3] stepped at level 2 becomes [1, 3], and [1] stepped at level 3 becomes [1, 0, 1].
void CounterState::step(uint64_t level, uint64_t amount) {
    // Levels count from 1. `counter_state_apply` reports a level that is too deep to the user
    // beforehand, so one that arrives here is a programming error.
    if (level == 0 || level > max_counter_level)
        throw_internal_error("counter step level out of range");
    while (numbers.size() < level) numbers.push_back(0);
    uint64_t& number = numbers[level - 1];
    // On overflow the builtin leaves the wrapped sum in `number`; it is replaced by the largest
    // value, so the counter sticks there instead of starting over.
    if (__builtin_add_overflow(number, amount, &number))
        number = std::numeric_limits<uint64_t>::max();
    // The loop has already padded up to `level`, so this can only shorten the list.
    numbers.resize(level);
}

void hash(Hasher128& hasher, const CounterState& state) {
    // The length goes first so that the numbers cannot run together with whatever is hashed next.
    hasher.write_length_prefix(state.numbers.size());
    for (uint64_t number : state.numbers) hasher.write_u64(number);
}

void hash(Hasher128& hasher, const CounterUpdate& update) {
    // The kind goes in before the payload, which keeps a step to level 3 apart from other updates
    // with similar content.
    hasher.write_u64(update.repr.index());
    switch (update.repr.index()) {
        case 0:
            hash(hasher, std::get<0>(update.repr));
            break;
        case 1:
            hasher.write_u64(std::get<1>(update.repr));
            break;
        default:
            hash_function_value(std::get<2>(update.repr), hasher);
            break;
    }
}

namespace {
std::string debug_state(const CounterState& state) {
    std::string out = "[";
    for (std::size_t i = 0; i < state.numbers.size(); ++i) {
        if (i) out += ", ";
        out += std::to_string(state.numbers[i]);
    }
    return out + "]";
}
}  // namespace

std::string debug_counter_update(const CounterUpdate& update) {
    switch (update.repr.index()) {
        case 0:
            return "Set(" + debug_state(std::get<0>(update.repr)) + ")";
        case 1:
            return "Step(" + std::to_string(std::get<1>(update.repr)) + ")";
        default:
            return "Func(" + std::string(repr_function(std::get<2>(update.repr)).view()) + ")";
    }
}

// --- Keys --------------------------------------------------------------------

bool counter_keys_equal(const CounterKey& a, const CounterKey& b) {
    // The alternatives must match before `std::get` reads the other key, as it throws on a
    // different one.
    if (a.repr.index() != b.repr.index()) return false;
    if (const auto* s = std::get_if<Selector>(&a.repr))
        return selectors_equal(*s, std::get<Selector>(b.repr));
    if (const auto* s = std::get_if<SharedString>(&a.repr))
        return s->view() == std::get<SharedString>(b.repr).view();
    // What remains is the page key, which carries no data, so two of them are equal.
    return true;
}

// Has to stay in step with `counter_keys_equal`: what compares equal must hash alike. The page key
// writes nothing but its index.
void hash(Hasher128& hasher, const CounterKey& key) {
    hasher.write_u64(key.repr.index());
    if (const auto* s = std::get_if<Selector>(&key.repr)) hash_selector(*s, hasher);
    if (const auto* s = std::get_if<SharedString>(&key.repr)) {
        hasher.write_str(s->view());
    }
}

std::string debug_counter_key(const CounterKey& key) {
    if (const auto* s = std::get_if<Selector>(&key.repr)) {
        std::string out = "Selector(";
        debug_selector(*s, out);
        return out + ")";
    }
    if (const auto* s = std::get_if<SharedString>(&key.repr))
        return "Str(" + std::string(repr_string(s->view()).view()) + ")";
    return "Page";
}

// This form is also the value that `make_update_selector` filters updates by, so a change here
// changes which updates a counter finds.
Value counter_key_to_value(const CounterKey& key) {
    if (const auto* s = std::get_if<Selector>(&key.repr)) return selector_into_value(*s);
    if (const auto* s = std::get_if<SharedString>(&key.repr)) return Value(*s);
    return page_function_value();
}

// Turns a user's value into a key, trying the cases in order. The branches that move the value
// also return, so the error at the end still has it whole to describe.
HintedMessageResult<CounterKey> cast_counter_key(Value value) {
    if (value.is<SharedString>() || value.is<Symbol>())
        return CounterKey::str(QTRY(cast_value_to_str(std::move(value))));
    if (const Label* label = value.get_if<Label>())
        return CounterKey::selector(Selector::label(*label));
    if (value.is<Function>() || value.is<Type>()) {
        const ElementRecord* element = QTRY(cast_element_function(std::move(value)));
        // Checked before a selector is made, so that the page function counts pages and not page
        // elements.
        if (element == &PageElem::record()) return CounterKey::page();
        // The value was moved into the cast above, so the function is made anew from the record it
        // gave.
        Value function(Function{FunctionRepr(element), NodeSpan::detached()});
        return CounterKey::selector(
            QTRY(cast_value_to_locatable_selector(std::move(function))).selector);
    }
    // Locations, regular expressions and selectors.
    if (value.is<DynamicValue>() && can_cast_to_selector(value))
        return CounterKey::selector(
            QTRY(cast_value_to_locatable_selector(std::move(value))).selector);
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::str, NativeTypeId::label, NativeTypeId::function,
                        NativeTypeId::location, NativeTypeId::selector}),
        value));
}

// --- Conversions -------------------------------------------------------------

HintedMessageResult<CounterState> cast_counter_state(Value value) {
    // A lone integer is a state with one level: 3 becomes [3]. A negative one is refused by the
    // cast.
    if (value.is<int64_t>()) {
        CounterState state;
        state.numbers.push_back(QTRY(cast_non_negative_int(std::move(value))));
        return state;
    }
    // An array gives one level per item. An empty one is accepted and yields a state without
    // numbers, which a later step pads from 0.
    if (const Array* array = value.get_if<Array>()) {
        CounterState state;
        state.numbers.reserve(array->items().size());
        for (const Value& item : array->items()) {
            // The type is checked before the cast so that an item of another type is reported as
            // not being an integer.
            if (!item.is<int64_t>())
                return std::unexpected(
                    describe_cast_error(AcceptedInput::of_type(NativeTypeId::int_), item));
            state.numbers.push_back(QTRY(cast_non_negative_int(item)));
        }
        return state;
    }
    return std::unexpected(
        describe_cast_error(accepted_types({NativeTypeId::int_, NativeTypeId::array}), value));
}

// An integer or array replaces the state and does not advance it: 3 sets the counter to [3]. Steps
// have no value form here and are made in code.
HintedMessageResult<CounterUpdate> cast_counter_update(Value value) {
    if (value.is<Function>() || value.is<Type>() || value.is<Symbol>())
        return CounterUpdate::func(QTRY(cast_to_function(std::move(value))));
    if (value.is<int64_t>() || value.is<Array>())
        return CounterUpdate::set(QTRY(cast_counter_state(std::move(value))));
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::int_, NativeTypeId::array, NativeTypeId::function}), value));
}

Value counter_state_to_value(const CounterState& state) {
    auto items = SharedVector<Value>::with_capacity(state.numbers.size());
    for (uint64_t number : state.numbers) items.push_back(number_value(number));
    return Value(Array::from_items(std::move(items)));
}

// The levels become separate unnamed arguments, so a function applied to the state [1, 2] is
// called with 1 and 2 and not with an array.
Arguments counter_numbers_arguments(const CounterState& state, NodeSpan span) {
    auto items = SharedVector<ArgumentItem>::with_capacity(state.numbers.size());
    for (uint64_t number : state.numbers)
        items.push_back(ArgumentItem{std::nullopt, number_value(number), span, span});
    return Arguments::from_items(span, std::move(items));
}

// Applies one update in place: a set replaces the state with its levels, a step advances one
// level, and a function gets the current numbers and returns the new state. On an error the state
// keeps its earlier value.
DiagResult<void> counter_state_apply(CounterState& state, PassContext& engine,
                                     const CounterUpdate& update) {
    switch (update.repr.index()) {
        case 0:
            state = std::get<0>(update.repr);
            return {};
        case 1: {
            uint64_t level = std::get<1>(update.repr);
            // Level 0 is taken as the top level, since `step` does not accept it.
            if (level == 0) level = 1;
            // A heading may ask for any depth; numbers that deep are refused
            // rather than allocated.
            if (level > max_counter_level)
                return hinted_error_at_span(NodeSpan::detached(), level_too_large());
            state.step(level, 1);
            return {};
        }
        default: {
            const Function& function = std::get<2>(update.repr);
            // The function runs with no context, one route level further in.
            std::optional<NestingRoute> level;
            if (engine.route) {
                level.emplace(NestingRoute::track(*engine.route), std::nullopt, 0);
            } else {
                level.emplace(static_cast<const NestingRoute*>(nullptr), std::nullopt, 0);
            }
            // A copy, so that the deeper route does not leak into the caller's engine.
            PassContext inner = engine;
            inner.route = &*level;
            Value result = QTRY(call_function(function, inner, Context{},
                                              counter_numbers_arguments(state, function.span)));
            // The result goes through the same cast as a user's state, so it must be an integer or
            // an array of integers; errors point at the function.
            state =
                QTRY(hinted_result_at_span(cast_counter_state(std::move(result)), function.span));
            return {};
        }
    }
}

// --- The counter elements -----------------------------------------------------

template <>
struct FieldOps<CounterKey> {
    static Value into(const CounterKey& v) { return counter_key_to_value(v); }
    static HintedMessageResult<CounterKey> cast(const Value& v) { return cast_counter_key(v); }
    static MessageResult<CounterKey> from(const Value& v) {
        auto key = cast_counter_key(v);
        // This variant has room for a single message, so it keeps the first entry of the hinted
        // error and drops the others.
        if (!key) return std::unexpected(key.error()[0]);
        return std::move(*key);
    }
    // The array is static because the span outlives the call. It names the same types as the error
    // in `cast_counter_key`.
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::label,
                                               NativeTypeId::function, NativeTypeId::location,
                                               NativeTypeId::selector};
        return ids;
    }
    // The namespace is spelled out because the member of the same name hides the free functions.
    static void hash(Hasher128& h, const CounterKey& v) { quorel::hash(h, v); }
    static bool eq(const CounterKey& a, const CounterKey& b) { return counter_keys_equal(a, b); }
    static void debug(std::string& out, const CounterKey& v) { out += debug_counter_key(v); }
};

template <>
struct FieldOps<CounterUpdate> {
    static void hash(Hasher128& h, const CounterUpdate& v) { quorel::hash(h, v); }
    static void debug(std::string& out, const CounterUpdate& v) { out += debug_counter_update(v); }
};

template <>
struct FieldOps<Counter> {
    // A counter has no state of its own, so its key is enough to identify it.
    static void hash(Hasher128& h, const Counter& v) { quorel::hash(h, v.key()); }
    static void debug(std::string& out, const Counter& v) {
        out += "Counter(" + debug_counter_key(v.key()) + ")";
    }
};

template <>
struct FieldOps<CounterNumbering> {
    static void hash(Hasher128& h, const CounterNumbering& v) {
        // A flag for presence comes first, which keeps an automatic numbering apart from a chosen
        // one.
        h.write_u64(v.spec ? 1 : 0);
        if (v.spec) h.write_hash(hash128_optional_numbering(v.spec));
    }
    static void debug(std::string& out, const CounterNumbering& v) {
        out += v.spec ? "Custom(" + numbering_spec_debug(*v.spec) + ")" : std::string("Auto");
    }
};

// The field operations above are specialisations and must be declared before anything instantiates
// them, so these definitions stay below.
QUOREL_DEFINE_ELEMENT(CounterUpdateElem)
QUOREL_DEFINE_ELEMENT(CounterDisplayElem)

namespace {

// Must be given a counter update element, as the cast result is used unchecked. It is reached
// through that element's own capability.
std::optional<CounterUpdate> counter_update_of(const Content& content) {
    return content_as<CounterUpdateElem>(content)->update;
}
constexpr CountableCapability counter_update_countable{&counter_update_of};

}  // namespace

// Being countable is what lets `compute_sequence` apply the stored update instead of the plain
// step it uses for elements without this capability.
const void* CounterUpdateElem::capability(CapabilityId id) {
    if (id == capability::countable) return &counter_update_countable;
    return locatable_capability(id);
}

// A display has to be locatable because `show_counter_display` needs its position to know which
// state to show. Both capabilities are bare marks, so they share one answer.
const void* CounterDisplayElem::capability(CapabilityId id) {
    if (id == capability::locatable || id == capability::query_exempt) return &marker_capability;
    return nullptr;
}

Content make_counter_update(CounterKey key, CounterUpdate update, NodeSpan span) {
    Content content = make_content(CounterUpdateElem{std::move(key), std::move(update)});
    content.set_span(span);
    return content;
}

// Shows the counter as it stands at the display's own location. Content of another kind, or
// without a location, is an internal error and not a user's mistake.
DiagResult<Content> show_counter_display(const Content& content, PassContext& engine,
                                         const StyleChain& styles) {
    const CounterDisplayElem* element = content_as<CounterDisplayElem>(content);
    if (!element) throw_internal_error("show_counter_display: not a counter display");
    std::optional<Location> location = content_location(content);
    if (!location) throw_internal_error("show_counter_display: the display has no location");
    Value value = QTRY(element->counter.display_value(engine, *location, element->numbering,
                                                      element->both, styles));
    return quorel::display_value(std::move(value));
}

// --- The sequence --------------------------------------------------------------

namespace {

// Matches the updates whose field 0 equals the key. A selector key also matches the selected
// elements themselves, since they advance the counter too; a string or page key has explicit
// updates alone.
Selector make_update_selector(const CounterKey& key) {
    FieldFilter filter;
    filter.push_back(FieldCondition{0, counter_key_to_value(key)});
    Selector updates = Selector::elem(CounterUpdateElem::record(), std::move(filter));
    if (const auto* selector = std::get_if<Selector>(&key.repr)) {
        SharedVector<Selector> entries;
        entries.push_back(std::move(updates));
        entries.push_back(*selector);
        return Selector::any_of(std::move(entries));
    }
    return updates;
}

// The updates' selector of each counter keyed by a kind alone (the
// headings', the equations'), or by a kind whose filter holds element
// functions (a figure kind's: `figure.where(kind: table)`), made once a kind
// and filter. Every numbered element counts before itself with it, and the
// index finds the order it counted with before by comparing selectors:
// copies of one selector share its lists, which tells them alike at once,
// where two made apart are walked down to their filters' values (and an
// element function is never taken for the same there). Such keys select,
// and hash, by their records alone; they are few and never go away.
class KindUpdates {
  public:
    // Two kinds are the same when the record and the conditions agree, the conditions in the same
    // order. Element functions are compared by the record they point to.
    struct Kind {
        const ElementRecord* record = nullptr;
        // Each condition's field and the element its function stands for.
        absl::InlinedVector<std::pair<FieldId, const ElementRecord*>, 2> conditions;
        bool operator==(const Kind&) const = default;
    };

    // The key's kind when it is such a key.
    static std::optional<Kind> kind_of(const CounterKey& key) {
        // Gives nothing for a key that does not fit, and the caller then builds its selector
        // afresh.
        const auto* selector = std::get_if<Selector>(&key.repr);
        const ElemSelector* of_kind = selector ? selector->get_if<ElemSelector>() : nullptr;
        if (!of_kind) return std::nullopt;
        Kind kind{of_kind->element, {}};
        if (of_kind->filter) {
            // An empty filter selects alike but is another selector.
            if (of_kind->filter->empty()) return std::nullopt;
            for (std::size_t i = 0; i < of_kind->filter->size(); ++i) {
                const FieldCondition& condition = (*of_kind->filter)[i];
                const Function* function = condition.value.get_if<Function>();
                // One condition of another sort rules the whole key out: a filter on a string
                // value, for instance, is not kept here.
                if (!function || function->kind() != FunctionKind::element) return std::nullopt;
                // The kind check above guarantees that the function holds an element record, so
                // `std::get` cannot throw.
                kind.conditions.emplace_back(condition.field, std::get<1>(function->repr));
            }
        }
        return kind;
    }

    // Returns the one selector kept for this kind, making it on first use. It is returned by value
    // because the vector may move its entries when another thread adds one.
    Selector of(const CounterKey& key, const Kind& kind) {
        {
            std::shared_lock guard(lock_);
            for (const auto& [known, selector] : made_)
                if (known == kind) return selector;
        }
        // Built without holding the lock, so readers are not kept waiting; at worst two threads
        // build it and one result is thrown away.
        Selector made = make_update_selector(key);
        std::unique_lock guard(lock_);
        // Another thread may have added the kind between the two locks. Taking its selector keeps
        // all copies sharing the same lists, which is the point of this class.
        for (const auto& [known, selector] : made_)
            if (known == kind) return selector;
        made_.emplace_back(kind, made);
        return made;
    }

  private:
    // Guards `made_`: shared for looking up, exclusive for adding.
    std::shared_mutex lock_;
    std::vector<std::pair<Kind, Selector>> made_;
};

}  // namespace

Selector Counter::update_selector() const {
    if (std::optional<KindUpdates::Kind> kind = KindUpdates::kind_of(key_)) {
        // One table serves all counters, and it is not destroyed at exit.
        static NoDestructor<KindUpdates> kinds;
        return kinds->of(key_, *kind);
    }
    return make_update_selector(key_);
}

namespace {

// An element without the capability counts as one step at the top level. One that has it decides
// for itself and may return nothing, which leaves the state alone.
std::optional<CounterUpdate> update_of_element(const Content& element) {
    const void* answer = element.element().capability
                             ? element.element().capability(capability::countable)
                             : nullptr;
    if (!answer) return CounterUpdate::step(1);
    return static_cast<const CountableCapability*>(answer)->update(element);
}

// Runs through the matching elements in the order the index gives them and records the state after
// each. For a counter that is not the page's, steps at levels 1, 2 and 2 give the entries [0],
// [1], [1, 1] and [1, 2].
DiagResult<CounterSequence> compute_sequence(const Counter& counter, PassContext& engine) {
    const bool page_key = counter.key().is_page();
    const TrackedIntrospector introspector = engine_introspector(engine);
    CounterState state = CounterState::initial(page_key);
    uint64_t page = 1;
    ContentList elements = introspector_query(introspector, counter.update_selector());
    CounterSequence sequence = CounterSequence::with_capacity(elements.size() + 1);
    // The start state is entry 0, so entry k is the state after k elements. It also means that the
    // sequence is not empty even when nothing matches.
    sequence.push_back(CounterEntry{state, page});
    for (const Content& element : elements) {
        if (page_key) {
            std::optional<Location> location = content_location(element);
            if (!location) throw_internal_error("an indexed counter update without a location");
            const uint64_t here = introspector_page(introspector, *location);
            // Elements placed by a parent group can come out of page order;
            // the counter never goes back.
            if (here > page) {
                // The pages passed are added before the element's own update. If the first update
                // sits on page 4 and sets 10, the state goes from 1 to 4 and then to 10, and the
                // entry is 10 on page 4.
                state.step(1, here - page);
                page = here;
            }
        }
        if (std::optional<CounterUpdate> update = update_of_element(element))
            QTRY(counter_state_apply(state, engine, *update));
        // Added even when the element changed nothing; otherwise the later entries would no longer
        // line up with the count in `state_at`.
        sequence.push_back(CounterEntry{state, page});
    }
    return sequence;
}

}  // namespace

DiagResult<CounterSequence> Counter::sequence(PassContext& engine) const {
    // Without the whole pass at hand (a bare engine of a test or a tool) the
    // sequence is computed on the spot.
    if (!engine.host || !engine.trace || !engine.sink || !engine.route)
        return compute_sequence(*this, engine);
    using Cache =
        MemoCache<DiagResult<CounterSequence>, Tracked<CompileHost>, TrackedIntrospector,
                  Tracked<TraceTarget>, Tracked<NestingRoute>, TrackedMut<DiagnosticSink>>;
    static NoDestructor<Cache> cache;
    // The key's hash stands for the counter in the cache, as the key is the one part of the
    // counter the computation reads. The cache type lists the engine parts that matter besides it.
    Hasher128 key;
    hash(key, key_);
    return memoized_sequence(*cache, key.finish128(), engine,
                             [&](PassContext& inner) { return compute_sequence(*this, inner); });
}

// Looks the state up instead of folding the updates again: the number of matching elements before
// the location is the index of the entry.
DiagResult<CounterState> Counter::state_at(PassContext& engine, Location location) const {
    CounterSequence sequence = QTRY(this->sequence(engine));
    const TrackedIntrospector introspector = engine_introspector(engine);
    std::size_t k = introspector_query_count_before(introspector, update_selector(), location);
    // Keeps the index inside the sequence should the count exceed the elements it was built from.
    if (k >= sequence.size()) k = sequence.size() - 1;
    CounterState state = sequence[k].state;
    if (key_.is_page()) {
        const uint64_t page = introspector_page(introspector, location);
        // Adds the pages since the entry. From 10 on page 4, a location on page 6 gives 12. The
        // comparison also keeps the unsigned subtraction from wrapping when the location lies on
        // an earlier page.
        if (page > sequence[k].page) state.step(1, page - sequence[k].page);
    }
    return state;
}

DiagResult<CounterState> Counter::final_state(PassContext& engine) const {
    CounterSequence sequence = QTRY(this->sequence(engine));
    // There is a last entry even without updates, because `compute_sequence` puts the start state
    // in first.
    const CounterEntry& last = sequence[sequence.size() - 1];
    CounterState state = last.state;
    if (key_.is_page()) {
        const uint64_t pages = introspector_pages(engine_introspector(engine));
        // Pages after the last update still count: with 10 on page 4 of 9 pages, the final value
        // is 15.
        if (pages > last.page) state.step(1, pages - last.page);
    }
    return state;
}

// Pairs the current value with the final one, using the top level of each: page 3 of 12 becomes
// [3, 12]. Deeper levels are left out so that the numbering gets exactly two numbers.
DiagResult<CounterState> Counter::both_at(PassContext& engine, Location location) const {
    CounterState at = QTRY(state_at(engine, location));
    CounterState end = QTRY(final_state(engine));
    CounterState both;
    both.numbers.push_back(at.first());
    both.numbers.push_back(end.first());
    return both;
}

// Uses the numbering it is given, without the lookup in styles that `display_value` does. The
// location and styles go along as the context for the numbering.
DiagResult<Content> Counter::display_at(PassContext& engine, Location location,
                                        const StyleChain& styles,
                                        const NumberingSpec& numbering) const {
    CounterState state = QTRY(state_at(engine, location));
    Context context{location, styles};
    Value value = QTRY(
        apply_numbering(numbering, engine, context,
                        std::span<const uint64_t>(state.numbers.data(), state.numbers.size())));
    return quorel::display_value(std::move(value));
}

namespace {

const NumberingSpec& default_numbering() {
    // Parsed once, on first use, and kept until the program ends, so the reference handed out
    // stays valid.
    static NoDestructor<NumberingSpec> spec(NumberingSpec{*parse_numbering_pattern("1.1")});
    return *spec;
}

// The numbering in force for what the key counts, if any.
DiagResult<std::optional<NumberingSpec>> numbering_in_force(const CounterKey& key,
                                                            const StyleChain& styles) {
    // The page key has no selector to take an element from, so its numbering is read from the
    // page's style first.
    if (key.is_page()) return style_get<PageElem, element_field_id<PageElem>("numbering")>(styles);
    const Selector* selector = std::get_if<Selector>(&key.repr);
    if (!selector) return std::optional<NumberingSpec>();
    // Only a selector for a single element kind leads to a style. Its filter plays no part, so a
    // counter for one kind of figure takes the numbering set for figures in general.
    const ElemSelector* elem = selector->get_if<ElemSelector>();
    if (!elem) return std::optional<NumberingSpec>();
    static constexpr std::array<std::string_view, 4> numbered{"heading", "figure", "equation",
                                                              "footnote"};
    const ElementRecord& record = *elem->element;
    // Other elements end here even if they have a field of that name, and `display_value` then
    // falls back to its default.
    if (std::find(numbered.begin(), numbered.end(), record.name) == numbered.end())
        return std::optional<NumberingSpec>();
    std::optional<FieldId> field = element_field_id(record, "numbering");
    if (!field) return std::optional<NumberingSpec>();
    std::optional<Value> value = element_field_from_styles(record, *field, styles);
    if (!value) return std::optional<NumberingSpec>();
    return hinted_result_at_span(cast_optional_numbering(std::move(*value)), NodeSpan::detached());
}

}  // namespace

// Picks the numbering in order: the one asked for, then the one in force in the styles, then
// "1.1". Without styles the middle step is skipped. An error in the lookup is returned and does
// not lead to the default.
DiagResult<Value> Counter::display_value(PassContext& engine, Location location,
                                         const CounterNumbering& numbering, bool both,
                                         std::optional<StyleChain> styles) const {
    std::optional<NumberingSpec> chosen = numbering.spec;
    if (!chosen && styles) chosen = QTRY(numbering_in_force(key_, *styles));
    const NumberingSpec& spec = chosen ? *chosen : default_numbering();
    CounterState state = both ? QTRY(both_at(engine, location)) : QTRY(state_at(engine, location));
    Context context{location, styles};
    return apply_numbering(spec, engine, context,
                           std::span<const uint64_t>(state.numbers.data(), state.numbers.size()));
}

// The selector has no filter, so `update_selector` can use the shared one for headings instead of
// building its own.
Counter heading_counter() {
    return Counter(CounterKey::selector(Selector::elem(HeadingElem::record())));
}

Counter equation_counter() {
    return Counter(CounterKey::selector(Selector::elem(EquationElem::record())));
}

// --- The page counter tracker ---------------------------------------------------

DiagResult<void> PageCounterTracker::visit(PassContext& engine, const Frame& frame) {
    // Skips frames that cannot hold a counter update at all. The answer is just a maybe, so the
    // loop still checks the tags it meets.
    if (!frame_may_hold_start(frame, &CounterUpdateElem::record())) return {};
    for (const FrameItem& item : frame.items()) {
        const FrameEntry& entry = item.second;
        if (const GroupEntry* group = entry.group()) {
            // Groups are entered at their place among the items, so updates take effect in the
            // order of the frame's items.
            QTRY(visit(engine, group->frame));
        } else if (const Tag* tag = entry.tag()) {
            const TagStart* start = tag->as_start();
            // An update is applied at its start tag; reacting to other tags as well could apply it
            // twice.
            if (!start) continue;
            const CounterUpdateElem* update = content_as<CounterUpdateElem>(start->element);
            if (!update || !update->key.is_page()) continue;
            // The update sees the logical number as a state with one level, and only the first
            // level is taken back: setting [5, 2] leaves 5. The physical number is not touched by
            // updates.
            CounterState state;
            state.numbers.push_back(logical);
            QTRY(counter_state_apply(state, engine, update->update));
            logical = state.first();
        }
    }
    return {};
}

// Moves both numbers on by one page. They part once an update changes the logical one, and each
// stops at the largest value instead of wrapping to 0.
void PageCounterTracker::step() {
    if (physical != std::numeric_limits<uint64_t>::max()) ++physical;
    if (logical != std::numeric_limits<uint64_t>::max()) ++logical;
}

// --- The language value ----------------------------------------------------------

template <>
const NativeTypeRecord& DynamicBox<Counter>::static_type() {
    return native_type(NativeTypeId::counter);
}

template <>
void DynamicBox<Counter>::debug(std::string& out, bool) const {
    out += "Counter(" + debug_counter_key(value_.key()) + ")";
}

template <>
SharedString DynamicBox<Counter>::repr() const {
    // Written like the call that makes the counter, with the key as its argument; the page key
    // appears as the bare name `page`.
    const CounterKey& key = value_.key();
    std::string inner;
    if (const auto* s = std::get_if<Selector>(&key.repr)) {
        inner = repr_selector(*s).str();
    } else if (const auto* s = std::get_if<SharedString>(&key.repr)) {
        inner = repr_string(s->view()).str();
    } else {
        inner = "page";
    }
    return SharedString("counter(" + inner + ")");
}

template <>
bool DynamicBox<Counter>::equal(const Counter& a, const Counter& b) {
    // Counters made separately are equal when their keys are, in line with the hash below, which
    // covers the key too.
    return counter_keys_equal(a.key(), b.key());
}

template <>
void DynamicBox<Counter>::hash(Hasher128& hasher) const {
    // The constant marks the hash as a counter's, so it differs from the hash of the bare key.
    hasher.write_u64(kCounterIdentity);
    quorel::hash(hasher, value_.key());
}

Value counter_into_value(Counter counter) {
    return dynamic_value<Counter>(std::move(counter));
}

// Gives null for a value that is not dynamic. The pointer belongs to the value and must not be
// kept beyond it.
const Counter* value_counter(const Value& value) {
    const DynamicValue* dynamic = value.get_if<DynamicValue>();
    if (!dynamic) return nullptr;
    return dynamic->downcast<Counter>();
}

}  // namespace quorel
