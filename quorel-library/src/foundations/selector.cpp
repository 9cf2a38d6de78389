/*
 * Builds, checks, prints, compares, hashes and matches selectors: trees whose leaves name an
 * element, label, location, regex or capability and whose inner nodes combine or bound other
 * selectors. Language values come in through the casts, which give a selector or an error message,
 * and go out boxed by `selector_into_value`. The language functions near the end follow that path:
 * cast the arguments, join them with a `Selector` factory, box the result. Comparison and hashing
 * walk the same tree, so a new selector kind or field has to be added to both, as well as to the
 * checks, printing and matching.
 */
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/value_compare.hpp"

#include <re2/re2.h>

#include <array>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/args_type.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/dynamic_box.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/list_format.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/repr_depth.hpp"
#include "quorel/foundations/scope_define.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// Fixed identity words fed first into the hashes of the two value types.
constexpr uint64_t kSelectorIdentity = 0x71726c2d73656c65;
// Differs from the selector word, so a boxed location and a boxed selector feed different data to
// the hasher from the first word on.
constexpr uint64_t kLocationIdentity = 0x71726c2d6c6f6361;

HintedMessage hinted(std::string_view text) {
    return hinted_message_from_text(SharedString(text));
}

// Turns a field id back into a name for printing. The label id is tested first because it stands
// for no entry of the `fields` table; an id past the end of the table prints as `?` instead of
// reading out of bounds.
std::string_view field_name(const ElementRecord& element, FieldId field) {
    if (field == label_field_id) return "label";
    if (field < element.fields.size()) return element.fields[field].name;
    return "?";
}

// An element may have no capability function at all; it then answers to nothing. Otherwise a
// non-null result for the id counts as yes, and the pointer itself is not used here.
bool answers(const ElementRecord& element, CapabilityId id) {
    return element.capability && element.capability(id) != nullptr;
}

// Appends exactly 32 lower-case digits, high word first. The shift runs from 60 down to 0 in steps
// of 4, so leading zeros are kept: with `hi` 0 and `lo` 0xAB the output is thirty zeros and then
// `ab`.
void hex128(std::string& out, CapabilityId id) {
    static constexpr char digits[] = "0123456789abcdef";
    for (uint64_t word : {id.hi, id.lo})
        for (int shift = 60; shift >= 0; shift -= 4) out += digits[(word >> shift) & 0xF];
}

// Declared ahead because the comparison is mutually recursive: a selector compares its filter, a
// filter value may itself be a selector, and that leads back here. The `same` flag has to be
// handed through each of these calls unchanged.
bool compare_selectors(const Selector& a, const Selector& b, bool same);

// Compares position by position, so order matters: a list of A, B does not equal a list of B, A,
// although both would match the same elements. Two empty lists compare equal.
bool lists_compare(const SharedVector<Selector>& a, const SharedVector<Selector>& b, bool same) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!compare_selectors(a[i], b[i], same)) return false;
    return true;
}

// Filter values that are the same value, not only equal ones: equality
// across types (an integer and a float) is not an equivalence, and two
// filters that compare equal across types can select differently. Kinds
// other than these are never taken for the same.
bool same_filter_value(const Value& a, const Value& b) {
    // Rejecting different kinds first is what makes 1 and 1.0 not the same here, and it also
    // guarantees that each `b.get_if` below is non-null once the one for `a` has succeeded.
    if (a.kind() != b.kind()) return false;
    if (const auto* x = a.get_if<SharedString>())
        return x->view() == b.get_if<SharedString>()->view();
    if (const auto* x = a.get_if<Label>())
        return x->name.value() == b.get_if<Label>()->name.value();
    if (const auto* x = a.get_if<int64_t>()) return *x == *b.get_if<int64_t>();
    if (const auto* x = a.get_if<bool>()) return *x == *b.get_if<bool>();
    // The last chance is a selector nested as a value. Any other kind, such as a float, gives a
    // null pointer here and so the answer false, even when a value is compared with itself.
    const Selector* x = value_selector(a);
    const Selector* y = value_selector(b);
    return x && y && compare_selectors(*x, *y, true);
}

// Conditions are compared in the order they were added. The filters (level: 1, label: x) and
// (label: x, level: 1) are therefore unequal. The `same` flag chooses between the strict value
// test and ordinary `values_equal`.
bool filters_compare(const FieldFilter& a, const FieldFilter& b, bool same) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].field != b[i].field || !(same ? same_filter_value(a[i].value, b[i].value)
                                               : values_equal(a[i].value, b[i].value)))
            return false;
    return true;
}

// Reads one field of an element for matching. An empty result means that the field has no value or
// that the id is not known to this element; `selector_matches` treats both as a failed condition.
std::optional<Value> element_field_value(const Content& content, FieldId field,
                                         const StyleChain* styles) {
    // The label is kept apart from the element's field table, so it has to be handled before
    // `field` is used as an index. Styles play no part in it.
    if (field == label_field_id) {
        if (auto label = content_label(content)) return Value(*label);
        return std::nullopt;
    }
    // Ids index the table of the element at hand, hence the bounds check before the entry is
    // taken.
    const auto& fields = content.element().fields;
    if (field >= fields.size()) return std::nullopt;
    const ElementFieldEntry& entry = fields[field];
    // A field the styles cannot set (a synthesized one) answers only with
    // the value the element holds.
    if (styles && entry.get_with_styles)
        if (auto value = entry.get_with_styles(content, *styles)) return value;
    // Reached without styles, without a style-aware getter, or when that getter had no value to
    // give. The order matters: a value resolved through the styles wins over the plain one.
    if (entry.get) return entry.get(content);
    return std::nullopt;
}

// --- Checks ----------------------------------------------------------------

MessageResult<void> check_locatable(const Selector& selector) {
    // Decides whether a selector may be used where elements are looked up by location. Compound
    // selectors pass only if each part passes, and the first failing part supplies the message: an
    // `or` of a locatable element and a string fails with `text is not locatable`. An `or` or
    // `and` without entries passes.
    switch (selector.kind()) {
        case SelectorKind::elem: {
            const ElementRecord& element = *selector.get_if<ElemSelector>()->element;
            // Two conditions have to hold: the element answers to `locatable`, and it does not
            // answer to `query_exempt`. An element with both capabilities is refused with the same
            // message as one with neither.
            if (!answers(element, capability::locatable) ||
                answers(element, capability::query_exempt)) {
                std::string text(element.name);
                text += " is not locatable";
                return std::unexpected(SharedString(text));
            }
            return {};
        }
        case SelectorKind::location:
        case SelectorKind::label:
            return {};
        case SelectorKind::regex:
            return std::unexpected(SharedString("text is not locatable"));
        case SelectorKind::can:
            return std::unexpected(SharedString("capability is not locatable"));
        case SelectorKind::or_:
            for (const Selector& entry : selector.get_if<OrSelector>()->entries)
                QTRY(check_locatable(entry));
            return {};
        case SelectorKind::and_:
            for (const Selector& entry : selector.get_if<AndSelector>()->entries)
                QTRY(check_locatable(entry));
            return {};
        case SelectorKind::before: {
            const auto& s = *selector.get_if<BeforeSelector>();
            // Both halves are checked, the selection as well as its bound, since either may hold a
            // text or capability selector deep inside. The selection's message comes first if both
            // fail.
            QTRY(check_locatable(*s.selector));
            return check_locatable(*s.end);
        }
        case SelectorKind::after: {
            const auto& s = *selector.get_if<AfterSelector>();
            QTRY(check_locatable(*s.selector));
            return check_locatable(*s.start);
        }
    }
    return {};
}

// Tells whether a show rule can use the selector. `nested` is false only for the outermost call;
// the recursion into `or` and `and` passes true.
bool fits_show(const Selector& selector, bool nested) {
    switch (selector.kind()) {
        case SelectorKind::elem:
        case SelectorKind::label:
            return true;
        case SelectorKind::regex:
            // A regex is allowed on its own but not inside a combination. A plain string selector
            // thus passes, while an `or` of that string and an element is refused, at whatever
            // depth the string sits.
            return !nested;
        case SelectorKind::or_:
            for (const Selector& entry : selector.get_if<OrSelector>()->entries)
                if (!fits_show(entry, true)) return false;
            return true;
        case SelectorKind::and_:
            for (const Selector& entry : selector.get_if<AndSelector>()->entries)
                if (!fits_show(entry, true)) return false;
            return true;
        case SelectorKind::location:
        case SelectorKind::can:
        case SelectorKind::before:
        case SelectorKind::after:
            return false;
    }
    return false;
}

}  // namespace

// --- Building --------------------------------------------------------------

void FieldFilter::push_back(FieldCondition condition) {
    // The first condition goes to `first_` and later ones to `rest_`, so the order of adding is
    // kept and `rest_` can only hold something once `first_` is set. That order is visible in
    // comparison, hash and printing.
    if (!first_) {
        first_.emplace(std::move(condition));
    } else {
        rest_.push_back(std::move(condition));
    }
}

// Dereferences the downcast without a null check, so a `RegexSelector` must hold nothing but a
// boxed `Regex`. `Selector::regex` verifies this before it stores the value.
const Regex& RegexSelector::object() const {
    return *regex.downcast<Regex>();
}

// Keeps only the address of the record, which must therefore outlive the selector. The address is
// also the element's identity when selectors are compared, hashed and matched.
Selector Selector::elem(const ElementRecord& element, std::optional<FieldFilter> filter) {
    return Selector(ElemSelector{&element, std::move(filter)});
}
Selector Selector::location(Location location) {
    return Selector(LocationSelector{location});
}
Selector Selector::label(Label label) {
    return Selector(LabelSelector{label});
}
Selector Selector::can(CapabilityId capability) {
    return Selector(CanSelector{capability});
}
// Stores the entries as given: nothing is flattened, sorted or freed of duplicates. An empty list
// is legal and matches no element, whereas an empty list in `all_of` matches each element.
Selector Selector::any_of(SharedVector<Selector> entries) {
    return Selector(OrSelector{std::move(entries)});
}
Selector Selector::all_of(SharedVector<Selector> entries) {
    return Selector(AndSelector{std::move(entries)});
}

// A string selector becomes a regex selector, so the later steps need to know only one kind of
// text selector. For example `a.b` is escaped to `a\.b`, which finds `a.b` but not `axb`.
MessageResult<Selector> Selector::text(std::string_view text) {
    // An empty text would turn into an empty pattern, which matches at each position, so it is
    // refused before the regex is built.
    if (text.empty()) return std::unexpected(SharedString("text selector is empty"));
    // Escaped, the text is a pattern that matches exactly itself; the engine
    // may still refuse it (a text beyond its size limit), with its own message.
    std::string escaped = RE2::QuoteMeta(re2::StringPiece(text.data(), text.size()));
    DynamicValue regex = QTRY(build_regex(escaped));
    return Selector(RegexSelector{std::move(regex)});
}

// Takes an already built regex. A value of another type is a mistake of the calling code and
// throws an internal error; an unsuitable pattern is the user's mistake and comes back as a
// message.
MessageResult<Selector> Selector::regex(DynamicValue regex) {
    const auto* object = regex.downcast<Regex>();
    if (!object) throw_internal_error("Selector::regex: not a regex");
    if (object->pattern().empty()) return std::unexpected(SharedString("regex selector is empty"));
    // The pattern is tried on the empty text. `a*` finds a match there and is refused, while `a+`
    // finds none and is accepted. An error from the search itself is passed on by `QTRY`.
    auto empty_match = QTRY(regex_search(*object, "", 0));
    if (empty_match) return std::unexpected(SharedString("regex matches empty text"));
    return Selector(RegexSelector{std::move(regex)});
}

// The two parts are moved into reference-counted boxes because a `Selector` cannot contain another
// `Selector` directly: its size would depend on itself. The boxes are always filled here, and the
// code below dereferences them without a null test.
Selector Selector::before(Selector selector, Selector end, bool inclusive) {
    return Selector(BeforeSelector{Rc<Selector>::make(std::move(selector)),
                                   Rc<Selector>::make(std::move(end)), inclusive});
}
Selector Selector::after(Selector selector, Selector start, bool inclusive) {
    return Selector(AfterSelector{Rc<Selector>::make(std::move(selector)),
                                  Rc<Selector>::make(std::move(start)), inclusive});
}

// --- Repr, debug, equality, hash ---------------------------------------------

SharedString repr_selector(const Selector& selector) {
    // Each recursive call makes its own `ReprDepth`, so nested selectors count towards one limit.
    // It has to come before any other work; past the limit the elided text is returned and the
    // recursion stops.
    ReprDepth depth;
    if (depth.too_deep()) return kReprElided;
    switch (selector.kind()) {
        case SelectorKind::elem: {
            const auto& s = *selector.get_if<ElemSelector>();
            std::string out(s.element->name);
            if (s.filter) {
                // The conditions are copied into a dictionary so that names and values print like
                // any other dictionary. Its repr follows `.where` directly in place of an argument
                // list, so no parentheses are added here.
                Dictionary fields = dictionary_new();
                for (std::size_t i = 0; i < s.filter->size(); ++i) {
                    const FieldCondition& c = (*s.filter)[i];
                    dictionary_insert(fields, SharedString(field_name(*s.element, c.field)),
                                      c.value);
                }
                out += ".where";
                out += repr_dictionary(fields);
            }
            return SharedString(out);
        }
        case SelectorKind::location:
            // The location's value is deliberately absent from the text, so two different
            // locations have the same repr and the result cannot be used to tell them apart.
            return SharedString("..");
        case SelectorKind::label:
            return repr_label(selector.get_if<LabelSelector>()->label);
        case SelectorKind::regex:
            return selector.get_if<RegexSelector>()->regex->repr();
        case SelectorKind::can: {
            std::string out = "TypeId(0x";
            hex128(out, selector.get_if<CanSelector>()->capability);
            out += ')';
            return SharedString(out);
        }
        case SelectorKind::or_:
        case SelectorKind::and_: {
            const auto& entries = selector.kind() == SelectorKind::or_
                                      ? selector.get_if<OrSelector>()->entries
                                      : selector.get_if<AndSelector>()->entries;
            std::vector<SharedString> parts;
            parts.reserve(entries.size());
            for (const Selector& entry : entries) parts.push_back(repr_selector(entry));
            std::string out = selector.kind() == SelectorKind::or_ ? "or" : "and";
            out += pretty_list_repr(parts, false);
            return SharedString(out);
        }
        case SelectorKind::before:
        case SelectorKind::after: {
            // Both kinds have the same layout and differ only in the name of the bound, `end` or
            // `start`. The flag picks the matching `get_if` each time; asking for the other type
            // would give a null pointer.
            bool before = selector.kind() == SelectorKind::before;
            const Selector& inner = before ? *selector.get_if<BeforeSelector>()->selector
                                           : *selector.get_if<AfterSelector>()->selector;
            const Selector& bound = before ? *selector.get_if<BeforeSelector>()->end
                                           : *selector.get_if<AfterSelector>()->start;
            bool inclusive = before ? selector.get_if<BeforeSelector>()->inclusive
                                    : selector.get_if<AfterSelector>()->inclusive;
            std::string out(repr_selector(inner).view());
            out += before ? ".before(" : ".after(";
            out += repr_selector(bound).view();
            // Only the non-default setting is printed. An inclusive bound gives
            // `heading.before(<a>)`, an exclusive one `heading.before(<a>, inclusive: false)`.
            // This has to stay in step with the default in `bound_entry`.
            if (!inclusive) out += ", inclusive: false";
            out += ')';
            return SharedString(out);
        }
    }
    return SharedString("..");
}

// Appends the debug form to `out` rather than returning a string, so nested lists write into a
// single buffer. Lists recurse into this function, while capability, `before` and `after` wrap the
// text of `repr_selector`: a bounded selector shows up as `Before(heading.before(<a>))`.
void debug_selector(const Selector& selector, std::string& out) {
    auto list = [&](std::string_view name, const SharedVector<Selector>& entries) {
        out += name;
        out += '(';
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i) out += ", ";
            debug_selector(entries[i], out);
        }
        out += ')';
    };
    switch (selector.kind()) {
        case SelectorKind::elem: {
            const auto& s = *selector.get_if<ElemSelector>();
            out += "Elem(";
            // The debug form uses the record's `debug_name`, where the repr uses `name`; the
            // fields go into square brackets, and a filter without conditions still prints as an
            // empty pair.
            out += s.element->debug_name;
            if (s.filter) {
                out += ", [";
                for (std::size_t i = 0; i < s.filter->size(); ++i) {
                    if (i) out += ", ";
                    out += field_name(*s.element, (*s.filter)[i].field);
                    out += ": ";
                    out += repr_value((*s.filter)[i].value).view();
                }
                out += ']';
            }
            out += ')';
            return;
        }
        case SelectorKind::location:
            out += "Location(..)";
            return;
        case SelectorKind::label:
            out += "Label(";
            out += repr_label(selector.get_if<LabelSelector>()->label).view();
            out += ')';
            return;
        case SelectorKind::regex:
            selector.get_if<RegexSelector>()->regex->debug(out, false);
            return;
        case SelectorKind::can:
            out += "Can(";
            out += repr_selector(selector).view();
            out += ')';
            return;
        case SelectorKind::or_:
            list("Or", selector.get_if<OrSelector>()->entries);
            return;
        case SelectorKind::and_:
            list("And", selector.get_if<AndSelector>()->entries);
            return;
        case SelectorKind::before:
        case SelectorKind::after:
            out += selector.kind() == SelectorKind::before ? "Before(" : "After(";
            out += repr_selector(selector).view();
            out += ')';
            return;
    }
}

namespace {

// The walk of both comparisons; `same` asks for the same selector (see
// `selectors_same`), else for equal ones.
bool compare_selectors(const Selector& a, const Selector& b, bool same) {
    // Once the kinds agree, each `get_if` below for that kind is non-null on both sides, which is
    // why the results are dereferenced at once.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case SelectorKind::elem: {
            const auto& x = *a.get_if<ElemSelector>();
            const auto& y = *b.get_if<ElemSelector>();
            // A missing filter and an empty one are different: `heading` and `heading.where()` are
            // unequal, although both match each heading. The check also ensures that `y.filter` is
            // set wherever `x.filter` is.
            if (x.element != y.element || x.filter.has_value() != y.filter.has_value())
                return false;
            return !x.filter || filters_compare(*x.filter, *y.filter, same);
        }
        case SelectorKind::location:
            return a.get_if<LocationSelector>()->location == b.get_if<LocationSelector>()->location;
        case SelectorKind::label:
            return a.get_if<LabelSelector>()->label.name == b.get_if<LabelSelector>()->label.name;
        case SelectorKind::regex:
            // Equal means equal pattern text, whichever way the regex was made: the string `ab`
            // and a regex with pattern `ab` give equal selectors. In the strict mode a regex is
            // never the same, not even as itself.
            return !same && a.get_if<RegexSelector>()->object().pattern() ==
                                b.get_if<RegexSelector>()->object().pattern();
        case SelectorKind::can:
            return a.get_if<CanSelector>()->capability == b.get_if<CanSelector>()->capability;
        case SelectorKind::or_:
            return lists_compare(a.get_if<OrSelector>()->entries, b.get_if<OrSelector>()->entries,
                                 same);
        case SelectorKind::and_:
            return lists_compare(a.get_if<AndSelector>()->entries, b.get_if<AndSelector>()->entries,
                                 same);
        case SelectorKind::before: {
            const auto& x = *a.get_if<BeforeSelector>();
            const auto& y = *b.get_if<BeforeSelector>();
            return x.inclusive == y.inclusive &&
                   compare_selectors(*x.selector, *y.selector, same) &&
                   compare_selectors(*x.end, *y.end, same);
        }
        case SelectorKind::after: {
            const auto& x = *a.get_if<AfterSelector>();
            const auto& y = *b.get_if<AfterSelector>();
            return x.inclusive == y.inclusive &&
                   compare_selectors(*x.selector, *y.selector, same) &&
                   compare_selectors(*x.start, *y.start, same);
        }
    }
    return false;
}

}  // namespace

// The looser comparison, in which filter values go through `values_equal` and regexes through
// their pattern text. Boxed selectors use it as their equality.
bool selectors_equal(const Selector& a, const Selector& b) {
    return compare_selectors(a, b, false);
}

// The strict comparison: true means that one selector can stand in for the other. False proves
// nothing, because regexes and filter values of most kinds always give false; a caller must treat
// it as `not known to be the same`.
bool selectors_same(const Selector& a, const Selector& b) {
    return compare_selectors(a, b, true);
}

// Feeds the hasher the same parts, in the same order, that `compare_selectors` looks at. Selectors
// that are equal need equal hashes, so whatever equality ignores must not be written here.
void hash_selector(const Selector& selector, Hasher128& hasher) {
    // The kind goes first so that an `or` and an `and` with the same entries, or a `before` and an
    // `after` with the same parts, write different data.
    hasher.write_u64(static_cast<uint64_t>(selector.kind()));
    switch (selector.kind()) {
        case SelectorKind::elem: {
            const auto& s = *selector.get_if<ElemSelector>();
            // The record's address stands for the element, just as in the comparison. Such a hash
            // is meaningful only within the running process and must not be stored for another
            // run.
            hasher.write_address(s.element);
            // The flag separates a selector without a filter from one with an empty filter, which
            // comparison also keeps apart.
            hasher.write_u64(s.filter ? 1 : 0);
            if (s.filter) {
                hasher.write_length_prefix(s.filter->size());
                for (std::size_t i = 0; i < s.filter->size(); ++i) {
                    hasher.write_u8((*s.filter)[i].field);
                    hash_value((*s.filter)[i].value, hasher);
                }
            }
            return;
        }
        case SelectorKind::location:
            hasher.write_hash(selector.get_if<LocationSelector>()->location);
            return;
        case SelectorKind::label:
            hasher.write_u64(selector.get_if<LabelSelector>()->label.name.value());
            return;
        case SelectorKind::regex:
            hasher.write_str(selector.get_if<RegexSelector>()->object().pattern());
            return;
        case SelectorKind::can:
            hasher.write_u64(selector.get_if<CanSelector>()->capability.hi);
            return;
        case SelectorKind::or_:
        case SelectorKind::and_: {
            const auto& entries = selector.kind() == SelectorKind::or_
                                      ? selector.get_if<OrSelector>()->entries
                                      : selector.get_if<AndSelector>()->entries;
            // The length marks where a nested list ends. Without it, or(or(a), b) and or(or(a, b))
            // would write the same kinds and leaves in the same sequence.
            hasher.write_length_prefix(entries.size());
            for (const Selector& entry : entries) hash_selector(entry, hasher);
            return;
        }
        case SelectorKind::before: {
            const auto& s = *selector.get_if<BeforeSelector>();
            hash_selector(*s.selector, hasher);
            hash_selector(*s.end, hasher);
            hasher.write_bool(s.inclusive);
            return;
        }
        case SelectorKind::after: {
            const auto& s = *selector.get_if<AfterSelector>();
            hash_selector(*s.selector, hasher);
            hash_selector(*s.start, hasher);
            hasher.write_bool(s.inclusive);
            return;
        }
    }
}

// --- Matching ----------------------------------------------------------------

bool selector_matches(const Selector& selector, const Content& content, const StyleChain* styles) {
    // Tests a single element, with `styles` optional. Combinations recurse and stop at the first
    // entry that settles the result, so an `or` without entries is false and an `and` without
    // entries is true.
    switch (selector.kind()) {
        case SelectorKind::elem: {
            const auto& s = *selector.get_if<ElemSelector>();
            // For `heading.where(level: 1)` the record must be the heading's first; field ids have
            // a meaning only for that record. Then the level is read, through the styles if given,
            // and compared with 1. One missing or differing field is enough to fail; without
            // conditions the loop does not run and the element matches.
            if (content.record() != s.element) return false;
            if (!s.filter) return true;
            for (std::size_t i = 0; i < s.filter->size(); ++i) {
                const FieldCondition& c = (*s.filter)[i];
                auto value = element_field_value(content, c.field, styles);
                if (!value || !values_equal(*value, c.value)) return false;
            }
            return true;
        }
        case SelectorKind::location: {
            auto location = content_location(content);
            return location && *location == selector.get_if<LocationSelector>()->location;
        }
        case SelectorKind::label: {
            auto label = content_label(content);
            return label && label->name == selector.get_if<LabelSelector>()->label.name;
        }
        case SelectorKind::can:
            return answers(content.element(), selector.get_if<CanSelector>()->capability);
        case SelectorKind::or_:
            for (const Selector& entry : selector.get_if<OrSelector>()->entries)
                if (selector_matches(entry, content, styles)) return true;
            return false;
        case SelectorKind::and_:
            for (const Selector& entry : selector.get_if<AndSelector>()->entries)
                if (!selector_matches(entry, content, styles)) return false;
            return true;
        case SelectorKind::regex:
        case SelectorKind::before:
        case SelectorKind::after:
            // These kinds cannot be decided from one element: a regex applies to text, and a bound
            // depends on where another element occurs. The answer is a plain false, so such an
            // entry adds nothing to an `or` and makes an `and` fail for each element.
            return false;
    }
    return false;
}

// --- Casts -----------------------------------------------------------------

bool can_cast_to_selector(const Value& value) {
    // A quick test by kind that does not promise success. An empty string or a function that is
    // not an element function passes here and is turned down later by `cast_value_to_selector`,
    // with a more precise message.
    switch (value.kind()) {
        case ValueKind::str:
        case ValueKind::symbol:
        case ValueKind::function:
        case ValueKind::type:
        case ValueKind::label:
            return true;
        case ValueKind::dynamic:
            return value_selector(value) || value_is_regex(value) || value_location(value);
        default:
            return false;
    }
}

HintedMessageResult<Selector> cast_value_to_selector(Value value) {
    // A value that already is a selector is copied out unchanged. In the branches below, `value`
    // is moved from only where the branch also returns, so the final error can still describe the
    // original value.
    if (const Selector* selector = value_selector(value)) return *selector;
    if (value.is<SharedString>() || value.is<Symbol>()) {
        // Strings and symbols share one path: both become text first and then an escaped regex. A
        // refusal, such as that of the empty text, is only a plain message and is wrapped into a
        // hinted one.
        SharedString text = QTRY(cast_value_to_str(std::move(value)));
        auto selector = Selector::text(text.view());
        if (!selector) return std::unexpected(hinted_message_from_text(selector.error()));
        return std::move(*selector);
    }
    if (value.is<Function>() || value.is<Type>()) {
        Function function = QTRY(cast_to_function(std::move(value)));
        // The kind has to be checked before the `std::get` below, which throws if `repr` holds
        // something other than an element record. Closures and other functions end here with a
        // message.
        if (function.kind() != FunctionKind::element)
            return std::unexpected(hinted("only element functions can be used as selectors"));
        return Selector::elem(*std::get<const ElementRecord*>(function.repr));
    }
    if (const Label* label = value.get_if<Label>()) return Selector::label(*label);
    if (value_is_regex(value)) {
        auto selector = Selector::regex(value.get<DynamicValue>());
        if (!selector) return std::unexpected(hinted_message_from_text(selector.error()));
        return std::move(*selector);
    }
    if (auto location = value_location(value)) return Selector::location(*location);
    return std::unexpected(describe_cast_error(
        accepted_types({NativeTypeId::str, NativeTypeId::function, NativeTypeId::label,
                        NativeTypeId::regex, NativeTypeId::location, NativeTypeId::selector}),
        value));
}

HintedMessageResult<LocatableSelector> cast_value_to_locatable_selector(Value value) {
    // Checked up front so that a value of a wrong type, say an integer, gets the shorter list of
    // types that make sense here instead of the full list from the general cast. A string passes
    // this test and fails in `check_locatable` with its own message.
    if (!can_cast_to_selector(value))
        return std::unexpected(
            describe_cast_error(accepted_types({NativeTypeId::label, NativeTypeId::function,
                                                NativeTypeId::location, NativeTypeId::selector}),
                                value));
    Selector selector = QTRY(cast_value_to_selector(std::move(value)));
    // The check comes after the cast because it needs the finished tree. `LocatableSelector`
    // thereby carries the result in its type, and `bound_entry` need not test its bound again.
    if (auto checked = check_locatable(selector); !checked)
        return std::unexpected(hinted_message_from_text(checked.error()));
    return LocatableSelector{std::move(selector)};
}

HintedMessageResult<ShowRuleSelector> cast_value_to_show_selector(Value value) {
    // Works in the same three steps as the locatable cast: type test with its own list of accepted
    // types, general cast, then a test of the finished selector.
    if (!can_cast_to_selector(value))
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::symbol, NativeTypeId::str, NativeTypeId::label,
                            NativeTypeId::function, NativeTypeId::regex, NativeTypeId::selector}),
            value));
    Selector selector = QTRY(cast_value_to_selector(std::move(value)));
    // Passing false marks the outermost level, the only one at which a text or regex selector is
    // allowed.
    if (!fits_show(selector, false))
        return std::unexpected(hinted("this selector cannot be used with show"));
    return ShowRuleSelector{std::move(selector)};
}

// --- Values ------------------------------------------------------------------

template <>
const NativeTypeRecord& DynamicBox<Selector>::static_type() {
    return native_type(NativeTypeId::selector);
}
template <>
void DynamicBox<Selector>::debug(std::string& out, bool) const {
    debug_selector(value_, out);
}
template <>
SharedString DynamicBox<Selector>::repr() const {
    return repr_selector(value_);
}
template <>
bool DynamicBox<Selector>::equal(const Selector& a, const Selector& b) {
    // Uses the loose comparison, in line with `hash_selector`; the strict one would make a boxed
    // regex selector unequal to itself.
    return selectors_equal(a, b);
}
template <>
void DynamicBox<Selector>::hash(Hasher128& hasher) const {
    hasher.write_u64(kSelectorIdentity);
    hash_selector(value_, hasher);
}

Value selector_into_value(Selector selector) {
    return dynamic_value<Selector>(std::move(selector));
}
// Gives null for values that are not dynamic and for dynamic values of another type. The result is
// a borrowed pointer into the boxed value, so a caller that needs the selector longer must copy
// it, as `cast_value_to_selector` does.
const Selector* value_selector(const Value& value) {
    const auto* dynamic = value.get_if<DynamicValue>();
    if (!dynamic) return nullptr;
    return dynamic->downcast<Selector>();
}

template <>
const NativeTypeRecord& DynamicBox<Location>::static_type() {
    return native_type(NativeTypeId::location);
}
template <>
void DynamicBox<Location>::debug(std::string& out, bool alternate) const {
    out += "Location(";
    // The alternate form prints the whole 128-bit number in decimal. Both words are joined by hand
    // and the digits peeled off from the right, as `std::to_string` has no overload for this type.
    // With `hi` 0 and `lo` 0x12345 it gives 74565.
    if (alternate) {
        unsigned __int128 full = (static_cast<unsigned __int128>(value_.hi) << 64) | value_.lo;
        std::string digits;
        // The loop tests at the end so that zero still yields one digit, `0`, instead of empty
        // parentheses.
        do {
            digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(full % 10)));
            full /= 10;
        } while (full != 0);
        out += digits;
    } else {
        // The short form keeps just the low 16 bits: `lo` 0x12345 is cut to 0x2345 and prints
        // 9029. Different locations can share this number, so it serves for reading and not as an
        // identity.
        out += std::to_string(value_.lo & 0xFFFF);
    }
    out += ')';
}
template <>
SharedString DynamicBox<Location>::repr() const {
    return SharedString("..");
}
template <>
bool DynamicBox<Location>::equal(const Location& a, const Location& b) {
    return a == b;
}
template <>
void DynamicBox<Location>::hash(Hasher128& hasher) const {
    hasher.write_u64(kLocationIdentity);
    hasher.write_hash(value_);
}

Value location_into_value(Location location) {
    return dynamic_value<Location>(location);
}
// Returns a copy, unlike `value_selector`, so the result stays valid after the value is gone.
std::optional<Location> value_location(const Value& value) {
    const auto* dynamic = value.get_if<DynamicValue>();
    if (!dynamic) return std::nullopt;
    const Location* location = dynamic->downcast<Location>();
    if (!location) return std::nullopt;
    return *location;
}

// --- Language functions ------------------------------------------------------

namespace {

AcceptedInput selector_input() {
    return accepted_types({NativeTypeId::str, NativeTypeId::function, NativeTypeId::label,
                           NativeTypeId::regex, NativeTypeId::location, NativeTypeId::selector});
}
AcceptedInput locatable_input() {
    return accepted_types({NativeTypeId::label, NativeTypeId::function, NativeTypeId::location,
                           NativeTypeId::selector});
}
Value default_true() {
    return Value(true);
}

DiagResult<Value> construct_entry(PassContext&, const Context&, Arguments& args) {
    // All the work is in the cast: a value that is already a selector comes back as an equal one,
    // and a failed cast is returned as the diagnostic.
    Selector selector = QTRY(expect_positional<SelectorCast>(args, "target"));
    return selector_into_value(std::move(selector));
}

// One body serves both `or` and `and`; the flag is fixed at compile time and only chooses the
// factory at the end.
template <bool Any>
DiagResult<Value> combine_entry(PassContext&, const Context&, Arguments& args) {
    // `self` must be taken before the remaining positional arguments, or it would end up among the
    // others. It also stays in front: a.or(b, c) gives the entries a, b, c. Chaining nests
    // instead: a.or(b).or(c) has two entries, or(a, b) and c.
    Selector self = QTRY(expect_positional<SelectorCast>(args, "self"));
    std::vector<Selector> others = QTRY(take_all_positional<SelectorCast>(args));
    auto entries = SharedVector<Selector>::with_capacity(others.size() + 1);
    entries.push_back(std::move(self));
    for (Selector& other : others) entries.push_back(std::move(other));
    return selector_into_value(Any ? Selector::any_of(std::move(entries))
                                   : Selector::all_of(std::move(entries)));
}

// Serves `before` when the flag is true and `after` when it is false. The flag selects the
// argument name used for the bound as well as the factory.
template <bool Before>
DiagResult<Value> bound_entry(PassContext&, const Context&, Arguments& args) {
    Selector self = QTRY(expect_positional<SelectorCast>(args, "self"));
    // Only the bound is required to be locatable at this point. The selection in `self` may be any
    // selector, and is checked along with the rest if the result is later cast to a locatable
    // selector.
    LocatableSelector bound =
        QTRY(expect_positional<LocatableSelectorCast>(args, Before ? "end" : "start"));
    std::optional<bool> inclusive = QTRY(take_named<Castable<bool>>(args, "inclusive"));
    // An omitted `inclusive` means true. The same default is declared through `default_true` in
    // `bound_params` and assumed by `repr_selector`, so the three have to change together.
    bool keep = inclusive.value_or(true);
    return selector_into_value(
        Before ? Selector::before(std::move(self), std::move(bound.selector), keep)
               : Selector::after(std::move(self), std::move(bound.selector), keep));
}

// Shared by the parameter lists of `or`, `and`, `before` and `after`, whose first argument is the
// selector they are called on.
ParameterInfo self_param() {
    ParameterInfo info;
    info.name = "self";
    info.input = selector_input();
    info.positional = true;
    info.required = true;
    return info;
}

const std::vector<ParameterInfo>& construct_params() {
    // Built on the first call and kept from then on, so the returned reference stays valid. C++
    // makes the initialization of a local static run once even if several threads arrive together.
    // The other lists below work the same way.
    static const std::vector<ParameterInfo> params = [] {
        ParameterInfo target;
        target.name = "target";
        target.docs =
            "Can be an element function like a `heading` or `figure`, a `{<label>}`\n"
            "or a more complex selector like `{heading.where(level: 1)}`.";
        target.input = selector_input();
        target.positional = true;
        target.required = true;
        return std::vector<ParameterInfo>{target};
    }();
    return params;
}

const std::vector<ParameterInfo>& combine_params() {
    static const std::vector<ParameterInfo> params = [] {
        ParameterInfo others;
        others.name = "others";
        others.docs = "The other selectors to match on.";
        others.input = selector_input();
        others.positional = true;
        // One entry describes any number of arguments, which `combine_entry` collects with
        // `take_all_positional`.
        others.variadic = true;
        others.required = true;
        return std::vector<ParameterInfo>{self_param(), others};
    }();
    return params;
}

// Each instantiation has its own static list, so the one for `before` and the one for `after` are
// built separately, with the bound named `end` or `start` to agree with `bound_entry`.
template <bool Before>
const std::vector<ParameterInfo>& bound_params() {
    static const std::vector<ParameterInfo> params = [] {
        ParameterInfo bound;
        bound.name = Before ? "end" : "start";
        bound.docs = Before ? "The original selection will end at the first match of `end`."
                            : "The original selection will start at the first match of `start`.";
        bound.input = locatable_input();
        bound.positional = true;
        bound.required = true;
        ParameterInfo inclusive;
        inclusive.name = "inclusive";
        inclusive.docs =
            Before ? "Whether `end` itself should match or not. This is only relevant if\n"
                     "both selectors match the same type of element. Defaults to `{true}`."
                   : "Whether `start` itself should match or not. This is only relevant\n"
                     " if both selectors match the same type of element. Defaults to\n"
                     " `{true}`.";
        inclusive.input = AcceptedInput::of_type(NativeTypeId::bool_);
        inclusive.default_value = &default_true;
        inclusive.named = true;
        return std::vector<ParameterInfo>{self_param(), bound, inclusive};
    }();
    return params;
}

constexpr std::string_view kConstructDocs =
    "Turns a value into a selector. The following values are accepted:\n"
    "- An element function like a `heading` or `figure`.\n"
    "- A string or regular expression.\n"
    "- A `{<label>}`.\n"
    "- A location.\n"
    "- A more complex selector like `{heading.where(level: 1)}`.";

// The record can be a compile-time constant because it holds only literals and function pointers;
// the parameter list, which needs allocation, is reached through a function. The same holds for
// the records that follow.
constexpr NativeFuncRecord construct_record{
    .name = "selector",
    .title = "Construct",
    .docs = kConstructDocs,
    .call = &construct_entry,
    .params = &construct_params,
    .returns = &returns_type<NativeTypeId::selector>,
};
constexpr NativeFuncRecord or_record{
    .name = "or",
    .title = "Or",
    .docs = "Selects all elements that match this or any of the other selectors.",
    .call = &combine_entry<true>,
    .params = &combine_params,
    .returns = &returns_type<NativeTypeId::selector>,
};
constexpr NativeFuncRecord and_record{
    .name = "and",
    .title = "And",
    .docs = "Selects all elements that match this and all of the other selectors.",
    .call = &combine_entry<false>,
    .params = &combine_params,
    .returns = &returns_type<NativeTypeId::selector>,
};
constexpr NativeFuncRecord before_record{
    .name = "before",
    .title = "Before",
    .docs =
        "Returns a modified selector that will only match elements that occur\n"
        "before the first match of `end`.",
    .call = &bound_entry<true>,
    .params = &bound_params<true>,
    .returns = &returns_type<NativeTypeId::selector>,
};
constexpr NativeFuncRecord after_record{
    .name = "after",
    .title = "After",
    .docs =
        "Returns a modified selector that will only match elements that occur\n"
        "after the first match of `start`.",
    .call = &bound_entry<false>,
    .params = &bound_params<false>,
    .returns = &returns_type<NativeTypeId::selector>,
};

// --- function.where ------------------------------------------------------------

DiagResult<Value> where_entry(PassContext&, const Context&, Arguments& args) {
    Function self = QTRY(expect_positional<Castable<Function>>(args, "self"));
    // The named arguments must be collected before `args.storage` is replaced below, since that
    // step drops them. What stays in `args` are the positional items left after `self`, in their
    // old order.
    SharedVector<NamedValue> named = named_values(args);
    SharedVector<ArgumentItem> positional;
    for (const ArgumentItem& item : args.items())
        if (!item.name) positional.push_back(item);
    args.storage = std::move(positional);

    // Only an element function has a record with fields. The test also protects the `std::get`
    // that follows, which would throw for another kind of function.
    if (self.kind() != FunctionKind::element)
        return error_at_span(args.span,
                             SharedString("`where()` can only be called on element functions"));
    const ElementRecord& element = *std::get<const ElementRecord*>(self.repr);
    FieldFilter filter;
    for (const NamedValue& entry : named) {
        std::optional<FieldId> id;
        // The label is resolved by hand because it is not in the element's own table, so
        // `where(label: ..)` works even for an element without a name lookup. For other names a
        // missing lookup function counts as an unknown field.
        if (entry.name.view() == "label") {
            id = label_field_id;
        } else if (element.field_id_by_name) {
            id = element.field_id_by_name(entry.name.view());
        }
        if (!id) {
            std::string text = "element `";
            text += element.name;
            text += "` does not have field `";
            text += entry.name.view();
            text += '`';
            return error_at_span(args.span, SharedString(text));
        }
        // The value is stored as given, without a check against the field's type; one that cannot
        // equal the field simply never matches. For `where(level: 1, label: x)` the filter gets
        // two conditions in the order of the arguments.
        filter.push_back(FieldCondition{*id, entry.value});
    }
    // The filter is passed even when no field was named. The selector then matches like the bare
    // element but does not compare equal to it.
    return selector_into_value(Selector::elem(element, std::move(filter)));
}

const std::vector<ParameterInfo>& where_params() {
    static const std::vector<ParameterInfo> params = [] {
        ParameterInfo self;
        self.name = "self";
        self.input = AcceptedInput::of_type(NativeTypeId::function);
        self.positional = true;
        self.required = true;
        ParameterInfo fields;
        fields.name = "fields";
        fields.docs = "The fields to filter for.";
        fields.positional = true;
        fields.variadic = true;
        fields.required = true;
        return std::vector<ParameterInfo>{self, fields};
    }();
    return params;
}

constexpr NativeFuncRecord where_record{
    .name = "where",
    .title = "Where",
    .docs =
        "Returns a selector that filters for elements belonging to this function\n"
        "whose fields have the values of the given arguments.\n"
        "\n"
        "```example\n"
        "#show heading.where(level: 2): set text(fill: blue)\n"
        "= Section\n"
        "== Subsection\n"
        "=== Sub-subsection\n"
        "```",
    .call = &where_entry,
    .params = &where_params,
    .returns = &returns_type<NativeTypeId::selector>,
};

}  // namespace

// These accessors hand the records, which are local to this source file, to other code. The
// records have static storage, so the references stay valid for the whole run.
const NativeFuncRecord& selector_constructor_record() {
    return construct_record;
}
const NativeFuncRecord& selector_or_record() {
    return or_record;
}
const NativeFuncRecord& selector_and_record() {
    return and_record;
}
const NativeFuncRecord& selector_before_record() {
    return before_record;
}
const NativeFuncRecord& selector_after_record() {
    return after_record;
}
const NativeFuncRecord& function_where_record() {
    return where_record;
}

const Scope& selector_type_scope() {
    // Holds the four methods found on the selector type; the constructor and `where` are not among
    // them and are reached through their own accessors. `NoDestructor` keeps the scope from being
    // destroyed at exit, so references to it remain usable during shutdown.
    static NoDestructor<Scope> scope([] {
        Scope s = empty_member_scope();
        s.define_native_function(or_record);
        s.define_native_function(and_record);
        s.define_native_function(before_record);
        s.define_native_function(after_record);
        return s;
    }());
    return *scope;
}

}  // namespace quorel
