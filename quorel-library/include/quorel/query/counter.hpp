#pragma once
// Counters: what a counter counts (its key), its numbers at one point (its
// state), the changes placed in the document (updates), and the run of
// states over the whole document that every question about a counter
// indexes (its sequence). A sequence is computed from the previous pass's
// introspector, once per key and pass.
#include <absl/container/inlined_vector.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/dynamic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/query/location.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

class Frame;
class Hasher128;

namespace capability {
// The kind tells the counter sequence how one of its elements changes the
// counters that count it (`CountableCapability`).
inline constexpr CapabilityId countable{0x4d1e7b9c20a35f86, 0x9};
}  // namespace capability

// The deepest level a counter may be stepped at: deeper levels would only
// fill memory with zeros.
inline constexpr uint64_t max_counter_level = 65536;

// The numbers of a counter at one point, level 1 first.
struct CounterState {
    absl::InlinedVector<uint64_t, 3> numbers;

    // [1] for the page counter, [0] for every other.
    static CounterState initial(bool page);
    // The first number, 1 for the empty state.
    uint64_t first() const noexcept { return numbers.empty() ? 1 : numbers.front(); }
    // Pads with zeros up to `level`, adds `amount` (saturating) at `level` and
    // drops the deeper numbers. `level` is at least 1 and at most
    // `max_counter_level`.
    void step(uint64_t level, uint64_t amount);

    friend bool operator==(const CounterState&, const CounterState&) = default;
};
// The length, then the numbers.
void hash(Hasher128& hasher, const CounterState& state);

struct CounterUpdate {
    // The alternative index is the variant word hashing feeds: Set, Step, Func.
    using Repr = std::variant<CounterState, uint64_t, Function>;
    Repr repr;

    static CounterUpdate set(CounterState state) {
        return {Repr(std::in_place_index<0>, std::move(state))};
    }
    static CounterUpdate step(uint64_t level) { return {Repr(std::in_place_index<1>, level)}; }
    static CounterUpdate func(Function function) {
        return {Repr(std::in_place_index<2>, std::move(function))};
    }
};
void hash(Hasher128& hasher, const CounterUpdate& update);
// "Set([1, 2])", "Step(1)", "Func(name)".
std::string debug_counter_update(const CounterUpdate& update);

// What a counter counts. The alternative index is the discriminant hashing
// feeds: Page 0, Selector 1, Str 2.
struct PageCounterKey {};
struct CounterKey {
    using Repr = std::variant<PageCounterKey, Selector, SharedString>;
    Repr repr;

    static CounterKey page() { return {Repr(PageCounterKey{})}; }
    static CounterKey selector(Selector selector) { return {Repr(std::move(selector))}; }
    static CounterKey str(SharedString key) { return {Repr(std::move(key))}; }
    bool is_page() const noexcept { return repr.index() == 0; }
};
bool counter_keys_equal(const CounterKey& a, const CounterKey& b);
void hash(Hasher128& hasher, const CounterKey& key);
// "Page", "Selector(heading)", "Str(\"mine\")".
std::string debug_counter_key(const CounterKey& key);
// The page element function, the selector value or the string.
Value counter_key_to_value(const CounterKey& key);
// A string or symbol, a label, an element function (the page's is the page
// counter), a location, a regular expression or a selector; anything else:
// "expected string, label, function, location, or selector, found …".
HintedMessageResult<CounterKey> cast_counter_key(Value value);

// An integer or an array of integers, none negative.
HintedMessageResult<CounterState> cast_counter_state(Value value);
// A function (or what stands for one) updates by calling it; an integer or
// array sets the state; anything else: "expected integer, array, or
// function, found …".
HintedMessageResult<CounterUpdate> cast_counter_update(Value value);
// Always an array: a number below 2^63 as an integer, a larger one as a float.
Value counter_state_to_value(const CounterState& state);
// One positional argument per number, each as `counter_state_to_value` makes it.
Arguments counter_numbers_arguments(const CounterState& state, NodeSpan span);

// Applies one update. A function update is called with the numbers under an
// empty context; its result must cast to a state, else the error is at the
// function's span. On an error the state is left as it was.
DiagResult<void> counter_state_apply(CounterState& state, PassContext& engine,
                                     const CounterUpdate& update);

// One point of a sequence: the state after an update and the page it lies on
// (always 1 for counters other than the page counter).
struct CounterEntry {
    CounterState state;
    uint64_t page = 1;
};
using CounterSequence = SharedVector<CounterEntry>;

// How numbers are formatted by a display: a numbering, or auto (none here)
// for the one the counted element or the page uses.
struct CounterNumbering {
    std::optional<NumberingSpec> spec;
};

class Counter {
  public:
    explicit Counter(CounterKey key) : key_(std::move(key)) {}
    const CounterKey& key() const noexcept { return key_; }

    // The elements that change the counter: its explicit updates, and for a
    // selector key the counted elements too.
    Selector update_selector() const;
    // The initial entry, then one entry per matching element in document
    // order. Memoised per key; the tracked inputs are the pass's host,
    // introspector, trace target, route and sink.
    DiagResult<CounterSequence> sequence(PassContext& engine) const;
    // The state after every update up to the element at `location`; for the
    // page counter carried on to the location's page.
    DiagResult<CounterState> state_at(PassContext& engine, Location location) const;
    DiagResult<CounterState> final_state(PassContext& engine) const;
    // [first at the location, first of the final state].
    DiagResult<CounterState> both_at(PassContext& engine, Location location) const;
    // The state at the location formatted with `numbering`, as content.
    DiagResult<Content> display_at(PassContext& engine, Location location, const StyleChain& styles,
                                   const NumberingSpec& numbering) const;
    // The display of `counter.display` and the counter-display element: the
    // numbering given, else the one in force for the page or the counted
    // element, else "1.1"; the result as the numbering gives it.
    DiagResult<Value> display_value(PassContext& engine, Location location,
                                    const CounterNumbering& numbering, bool both,
                                    std::optional<StyleChain> styles) const;

  private:
    CounterKey key_;
};

// The counters of all headings and of all equations.
Counter heading_counter();
Counter equation_counter();

// The answer of a countable kind: the update one of its elements makes, or
// none when it leaves its counters alone.
struct CountableCapability {
    std::optional<CounterUpdate> (*update)(const Content& content);
};

Value counter_into_value(Counter counter);
const Counter* value_counter(const Value& value);

// One change of a counter placed in the document.
struct CounterUpdateElem {
    static constexpr ElementInfo info{"counter-update", "Counter Update",
                                      "Executes an update of a counter.", "CounterUpdateElem"};
    static constexpr bool internal = true;
    CounterKey key;
    CounterUpdate update;
    static constexpr auto fields() {
        return std::tuple{
            field<&CounterUpdateElem::key>("key", "The key that identifies the counter.",
                                           field_flag::positional | field_flag::required),
            internal_field<&CounterUpdateElem::update>("update")};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};
// A new counter-update element with the given span.
Content make_counter_update(CounterKey key, CounterUpdate update, NodeSpan span);

// A display of a counter; nothing in the library makes one yet.
struct CounterDisplayElem {
    static constexpr ElementInfo info{"counter-display", "Counter Display",
                                      "Executes a display of a counter.", "CounterDisplayElem"};
    static constexpr bool internal = true;
    Counter counter{CounterKey::page()};
    CounterNumbering numbering;
    bool both = false;
    static constexpr auto fields() {
        return std::tuple{internal_field<&CounterDisplayElem::counter>("counter"),
                          internal_field<&CounterDisplayElem::numbering>("numbering"),
                          internal_field<&CounterDisplayElem::both>("both")};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The native show rule of counter-display: the display at the element's
// location under the rule's styles, as content.
DiagResult<Content> show_counter_display(const Content& content, PassContext& engine,
                                         const StyleChain& styles);

// The running page number of one run of pages: the page counter's explicit
// updates found in each finished page govern that page and the ones after.
struct PageCounterTracker {
    uint64_t physical = 1;
    uint64_t logical = 1;

    // Applies the page counter updates whose start markers the frame holds,
    // in order, groups included.
    DiagResult<void> visit(PassContext& engine, const Frame& frame);
    // To the next page.
    void step();
};

// The constructor `counter` and the type's scope: get, display, at, final,
// step, update.
const NativeFuncRecord& counter_constructor_record();
Scope build_counter_scope();

}  // namespace quorel
