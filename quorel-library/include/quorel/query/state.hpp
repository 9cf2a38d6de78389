#pragma once
// States: a document-wide value named by a key, changed by update content
// placed in the document. Its value at a point is read from the updates the
// previous pass left in the introspector: the initial value, then the value
// after each placed update of the key in document order (its sequence).
#include <string>
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/dynamic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/query/location.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

// What one update does. The alternative index is the variant word hashing
// feeds: Set 0, Func 1.
struct StateUpdate {
    using Repr = std::variant<Value, Function>;
    Repr repr;
};

class State {
  public:
    State(SharedString key, Value init) : key_(std::move(key)), init_(std::move(init)) {}
    const SharedString& key() const noexcept { return key_; }
    const Value& init() const noexcept { return init_; }

    // The state-update elements of the key.
    Selector update_selector() const;
    // The initial value, then the value after each update. Memoised per key
    // and initial value; the tracked inputs are the pass's host,
    // introspector, trace target, route and sink.
    DiagResult<SharedVector<Value>> sequence(PassContext& engine) const;
    // The value after the updates up to the element at `location` (all of
    // them for a location the introspector does not know).
    DiagResult<Value> at_location(PassContext& engine, Location location) const;

  private:
    SharedString key_;
    Value init_;
};

Value state_into_value(State state);
const State* value_state(const Value& value);

// One update of a state placed in the document.
struct StateUpdateElem {
    static constexpr ElementInfo info{"state-update", "State Update",
                                      "Executes a display of a state.", "StateUpdateElem"};
    static constexpr bool internal = true;
    SharedString key;
    StateUpdate update;
    static constexpr auto fields() {
        return std::tuple{
            field<&StateUpdateElem::key>("key", "The key that identifies the state.",
                                         field_flag::positional | field_flag::required),
            internal_field<&StateUpdateElem::update>("update")};
    }
    // The key's bytes and 0xFF, the update's variant word, then its value or function.
    static Hash128 field_hash(const Content& content);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The constructor `state` and the type's scope: get, at, final, update.
const NativeFuncRecord& state_constructor_record();
Scope build_state_scope();

}  // namespace quorel
