#pragma once
// Selectors: which elements a show rule, a query or a counter concerns. A
// selector is built once and never changed; copies share its lists, its
// inner selectors and its compiled expression.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/dynamic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

class Hasher128;
class Introspector;
template <class T>
class Tracked;
using TrackedIntrospector = Tracked<Introspector>;
class Regex;
class Selector;
struct Context;
// The 128-bit identity of a located element.
using Location = Hash128;

// One condition of an element filter: the field (255 for the label) must
// hold this value.
struct FieldCondition {
    FieldId field = 0;
    Value value;
};

// The conditions of an element filter, in the order given. The first one is
// kept inline, so the common single-condition filter allocates nothing.
class FieldFilter {
  public:
    std::size_t size() const { return first_ ? 1 + rest_.size() : 0; }
    bool empty() const { return !first_; }
    const FieldCondition& operator[](std::size_t i) const {
        return i == 0 ? *first_ : rest_[i - 1];
    }
    void push_back(FieldCondition condition);

  private:
    std::optional<FieldCondition> first_;
    std::vector<FieldCondition> rest_;
};

// Instances of a kind; with a filter (even an empty one) only those whose
// filtered fields hold the given values. An absent and an empty filter
// select alike but are different selectors.
struct ElemSelector {
    const ElementRecord* element = nullptr;
    std::optional<FieldFilter> filter;
};
struct LocationSelector {
    Location location;
};
struct LabelSelector {
    Label label;
};
// Text matched by a compiled expression (the regex object is shared).
struct RegexSelector {
    DynamicValue regex;
    const Regex& object() const;
};
// Kinds whose record answers a capability.
struct CanSelector {
    CapabilityId capability;
};
struct OrSelector {
    SharedVector<Selector> entries;
};
struct AndSelector {
    SharedVector<Selector> entries;
};
struct BeforeSelector {
    Rc<Selector> selector;
    Rc<Selector> end;
    bool inclusive = true;
};
struct AfterSelector {
    Rc<Selector> selector;
    Rc<Selector> start;
    bool inclusive = true;
};

// The alternative index is the variant number that hashing feeds.
enum class SelectorKind : uint8_t { elem, location, label, regex, can, or_, and_, before, after };

class Selector {
  public:
    using Repr = std::variant<ElemSelector, LocationSelector, LabelSelector, RegexSelector,
                              CanSelector, OrSelector, AndSelector, BeforeSelector, AfterSelector>;

    explicit Selector(Repr repr) : repr_(std::move(repr)) {}

    static Selector elem(const ElementRecord& element, std::optional<FieldFilter> filter = {});
    static Selector location(Location location);
    static Selector label(Label label);
    static Selector can(CapabilityId capability);
    static Selector any_of(SharedVector<Selector> entries);
    static Selector all_of(SharedVector<Selector> entries);
    // Exactly this text: "text selector is empty" for the empty one.
    static MessageResult<Selector> text(std::string_view text);
    // "regex selector is empty", "regex matches empty text".
    static MessageResult<Selector> regex(DynamicValue regex);
    static Selector before(Selector selector, Selector end, bool inclusive);
    static Selector after(Selector selector, Selector start, bool inclusive);

    SelectorKind kind() const { return static_cast<SelectorKind>(repr_.index()); }
    const Repr& repr() const { return repr_; }
    template <class T>
    const T* get_if() const {
        return std::get_if<T>(&repr_);
    }

  private:
    Repr repr_;
};

// A selector that names elements introspection can find (no text or
// capability selectors, no kinds that are not located or are exempt).
struct LocatableSelector {
    Selector selector;
    // The one element selected: a location selector answers itself, anything
    // else needs some context and asks the introspector.
    using UniqueQuery = HintedMessageResult<Location> (*)(const TrackedIntrospector& introspector,
                                                          const Selector& selector);
    HintedMessageResult<Location> resolve_unique(const TrackedIntrospector* introspector,
                                                 const Context& context,
                                                 UniqueQuery query_unique) const;
};
// A selector a show rule may target.
struct ShowRuleSelector {
    Selector selector;
};

SharedString repr_selector(const Selector& selector);
void debug_selector(const Selector& selector, std::string& out);
bool selectors_equal(const Selector& a, const Selector& b);
// Whether two selectors are the same selector, so that they hash alike:
// filter values of the same kind and value (strings, labels, integers,
// booleans, selectors); false for regular expressions and any other value.
bool selectors_same(const Selector& a, const Selector& b);
// The variant number, then the variant's payload in order.
void hash_selector(const Selector& selector, Hasher128& hasher);

// Whether one element matches; the styles at hand (if any) supply the fields
// the element does not hold. Text, before and after selectors match no
// single element.
bool selector_matches(const Selector& selector, const Content& content,
                      const StyleChain* styles = nullptr);

// The casts from values: the general one, the one for introspection and the
// one for show rules, each with its own accepted list.
HintedMessageResult<Selector> cast_value_to_selector(Value value);
HintedMessageResult<LocatableSelector> cast_value_to_locatable_selector(Value value);
HintedMessageResult<ShowRuleSelector> cast_value_to_show_selector(Value value);
// Whether the general cast takes values of this kind at all.
bool can_cast_to_selector(const Value& value);

// Argument casts for the readers.
struct SelectorCast {
    using Output = Selector;
    static bool can_cast(const Value& value) { return can_cast_to_selector(value); }
    static HintedMessageResult<Selector> cast_from_value(Value value) {
        return cast_value_to_selector(std::move(value));
    }
};
struct LocatableSelectorCast {
    using Output = LocatableSelector;
    static bool can_cast(const Value& value) { return can_cast_to_selector(value); }
    static HintedMessageResult<LocatableSelector> cast_from_value(Value value) {
        return cast_value_to_locatable_selector(std::move(value));
    }
};

Value selector_into_value(Selector selector);
// The selector of a selector value; nullptr for any other value.
const Selector* value_selector(const Value& value);

Value location_into_value(Location location);
std::optional<Location> value_location(const Value& value);

// The `selector` constructor and the methods of the type, in scope order.
const NativeFuncRecord& selector_constructor_record();
const NativeFuncRecord& selector_or_record();
const NativeFuncRecord& selector_and_record();
const NativeFuncRecord& selector_before_record();
const NativeFuncRecord& selector_after_record();
// or, and, before, after.
const Scope& selector_type_scope();

// `function.where`: an element selector with a field filter.
const NativeFuncRecord& function_where_record();

}  // namespace quorel
