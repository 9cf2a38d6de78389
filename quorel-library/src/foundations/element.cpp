// The non-template parts of element records: argument takers of the
// generated construct and set slots, their messages, the scope store.
#include <fmt/format.h>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/messages.hpp"

namespace quorel {

SharedString missing_argument_message(std::string_view name) {
    return SharedString(fmt::format("missing argument: {}", name));
}

std::unexpected<DiagnosticList> cannot_construct_error(const Arguments& args) {
    return error_at_span(args.span, SharedString("cannot be constructed manually"));
}

// When a name is given more than once, the last value wins, yet all its occurrences are removed:
// with "a: 1, a: 2" the result is 2 and neither item stays behind.
std::optional<TakenArgument> element_take_named(Arguments& args, std::string_view name) {
    auto& items = args.items_mut();
    std::optional<TakenArgument> found;
    for (std::size_t i = 0; i < items.size();) {
        const ArgumentItem& item = items[i];
        if (item.name && item.name->view() == name) {
            // The value is copied out before the erase, because item refers to the slot being
            // erased. The index then stays put, since the next item has moved into it.
            found = TakenArgument{item.value, item.value_span};
            items.erase(i);
        } else {
            ++i;
        }
    }
    return found;
}

std::optional<TakenArgument> element_take_positional(Arguments& args) {
    auto& items = args.items_mut();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].name) continue;
        TakenArgument taken{items[i].value, items[i].value_span};
        items.erase(i);
        return taken;
    }
    return std::nullopt;
}

// Positional arguments that the predicate turns down stay in place and in order, so a later taker
// can still claim them. Named arguments never reach the predicate.
std::optional<TakenArgument> element_find_positional(Arguments& args,
                                                     bool (*accepts)(const Value& value)) {
    auto& items = args.items_mut();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].name || !accepts(items[i].value)) continue;
        TakenArgument taken{items[i].value, items[i].value_span};
        items.erase(i);
        return taken;
    }
    return std::nullopt;
}

SharedVector<TakenArgument> element_take_all_positional(Arguments& args) {
    auto& items = args.items_mut();
    SharedVector<TakenArgument> taken;
    std::size_t positional = 0;
    for (const ArgumentItem& item : items) positional += item.name ? 0 : 1;
    if (positional == 0) return taken;
    taken.reserve(positional);
    // One pass: positional arguments are taken in order and the named ones
    // close up behind them (erasing one by one moved the rest every time).
    std::span<ArgumentItem> all = items.make_mut();
    // Next free slot for a named argument. For (a, x: 1, b, y: 2), a and b go to the result while
    // x and y end up in slots 0 and 1, and kept ends at 2.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i].name) {
            // The test avoids moving an item onto itself while no positional argument has been
            // passed yet.
            if (kept != i) all[kept] = std::move(all[i]);
            ++kept;
            continue;
        }
        taken.push_back(TakenArgument{std::move(all[i].value), all[i].value_span});
    }
    // The slots from kept onward hold moved-from items and must be dropped.
    items.truncate(kept);
    return taken;
}

const Scope& element_scope(const ElementRecord& record) {
    ElementStore& store = record.store();
    // The scope is built on first use and then shared. call_once makes concurrent first callers
    // wait for one build, so the returned reference never points at a half-built scope.
    std::call_once(store.scope_once, [&] { store.scope.emplace(record.scope()); });
    return *store.scope;
}

bool element_has_capability(const ElementRecord& record, CapabilityId id) {
    return record.capability && record.capability(id) != nullptr;
}

const void* locatable_tagged_capability(CapabilityId id) {
    // element_has_capability tests just for a non-null pointer, so the address of the marker
    // serves as a plain yes.
    if (id == capability::locatable || id == capability::tag_bearing) return &marker_capability;
    return nullptr;
}
const void* locatable_capability(CapabilityId id) {
    return id == capability::locatable ? &marker_capability : nullptr;
}
const void* tagged_capability(CapabilityId id) {
    return id == capability::tag_bearing ? &marker_capability : nullptr;
}

std::optional<FieldId> element_field_id(const ElementRecord& record, std::string_view name) {
    // Answered before the record's own lookup, so "label" resolves even for a record without one,
    // and a record cannot give the name another meaning.
    if (name == "label") return label_field_id;
    if (!record.field_id_by_name) return std::nullopt;
    return record.field_id_by_name(name);
}

std::optional<Value> element_field_from_styles(const ElementRecord& record, FieldId id,
                                               const StyleChain& styles) {
    if (id >= record.fields.size()) return std::nullopt;
    return record.fields[id].get_from_styles(styles);
}

DiagResult<Styles> element_set_rule(const ElementRecord& record, PassContext& engine,
                                    Arguments args) {
    // The record's set slot must run before finish_arguments, which is handed the list as that
    // slot left it. If either fails, QTRY returns the error and no styles come out.
    Styles styles = QTRY(record.set(engine, args));
    QTRY(finish_arguments(std::move(args)));
    return styles;
}

}  // namespace quorel
