/*
 * Takes call arguments apart and builds argument lists from plain values. Positional and named
 * items share one ordered list, where a missing name marks a positional one. Taking an argument
 * removes it from that list, so whatever is left at the end is unexpected, and finish_arguments
 * reports it.
 */
#include "quorel/foundations/args.hpp"

#include <fmt/format.h>

#include <limits>

namespace quorel {

namespace {

bool is_named(const ArgumentItem& item, std::string_view name) {
    // Length first: most names differ there.
    return item.name && item.name->size() == name.size() && item.name->view() == name;
}

ArgumentItem positional_item(NodeSpan span, Value value) {
    return ArgumentItem{std::nullopt, std::move(value), span, span};
}

Value count_value(uint64_t count) {
    // A count above the int64_t maximum becomes a double instead of turning negative: 5 stays the
    // integer 5, while 2^63 becomes a float, and larger counts may be rounded.
    if (count <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return Value(static_cast<int64_t>(count));
    return Value(static_cast<double>(count));
}

}  // namespace

namespace args_detail {

std::size_t first_positional(const Arguments& args) {
    const auto& items = args.items();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].name) return i;
    return npos;
}

// With `from`, a search can go on past an earlier match by passing its index plus one.
std::size_t find_named(const Arguments& args, std::string_view name, std::size_t from) {
    const auto& items = args.items();
    for (std::size_t i = from; i < items.size(); ++i)
        if (is_named(items[i], name)) return i;
    return npos;
}

TakenValue take_item(Arguments& args, std::size_t index) {
    // make_mut copies a shared vector (cloning every item) before we touch it.
    auto items = args.items_mut().make_mut();
    // The value is moved out before the erase, which shifts later items down and makes indexes
    // held past this one stale.
    TakenValue taken{std::move(items[index].value), items[index].value_span};
    args.items_mut().erase(index);
    return taken;
}

std::vector<TakenValue> take_positional_values(Arguments& args) {
    std::vector<TakenValue> taken;
    if (args.items().empty()) return taken;
    auto& vector = args.items_mut();
    auto items = vector.make_mut();
    // Compacts in one pass: `kept` is the next slot for a named item. From (1, x: 2, 3, y: 4), the
    // values 1 and 3 are taken, x moves to slot 0 and y to slot 1, and the list is cut to two. The
    // test before the move avoids moving an item onto itself.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].name) {
            if (kept != i) items[kept] = std::move(items[i]);
            ++kept;
        } else {
            taken.push_back(TakenValue{std::move(items[i].value), items[i].value_span});
        }
    }
    vector.truncate(kept);
    return taken;
}

DiagnosticList cast_failure(HintedMessage message, NodeSpan span) {
    // Goes through the error builder only to get its list; an empty message throws there.
    return hinted_error_at_span(span, std::move(message)).error();
}

}  // namespace args_detail

Diagnostic missing_argument_error(const Arguments& args, std::string_view what) {
    for (const auto& item : args.items()) {
        // An argument that was passed by name where a positional one is wanted gets its own error,
        // with a hint, instead of a plain missing argument.
        if (!is_named(item, what)) continue;
        Diagnostic diagnostic{item.span,
                              {},
                              {},
                              SharedString(fmt::format("the argument `{}` is positional", what)),
                              Severity::error};
        diagnostic.hints.push_back(SharedString(fmt::format("try removing `{}:`", what)));
        return diagnostic;
    }
    return Diagnostic{args.span,
                      {},
                      {},
                      SharedString(fmt::format("missing argument: {}", what)),
                      Severity::error};
}

DiagResult<void> finish_arguments(Arguments args) {
    if (args.items().empty()) return {};
    // Only the first leftover is reported, even when several remain.
    const ArgumentItem& first = args.items().front();
    if (first.name)
        return error_at_span(
            first.span, SharedString(fmt::format("unexpected argument: {}", first.name->view())));
    return error_at_span(first.span, SharedString("unexpected argument"));
}

void insert_positional(Arguments& args, std::size_t index, NodeSpan value_span, Value value) {
    // An index equal to the size is allowed and appends. Named items count towards the index too.
    if (index > args.items().size())
        throw InternalError("argument inserted past the end of the list");
    args.items_mut().insert(index,
                            ArgumentItem{std::nullopt, std::move(value), value_span, args.span});
}

DiagResult<SharedVector<ArgumentItem>> take_positional_count(Arguments& args, std::size_t n) {
    SharedVector<ArgumentItem> taken;
    if (n == 0) return taken;
    taken.reserve(n);
    // Items come out in call order, with named ones skipped. When they run out, those already
    // taken stay removed from `args`.
    while (taken.size() < n) {
        std::size_t index = args_detail::first_positional(args);
        if (index == args_detail::npos)
            return error_at_span(args.span, SharedString("not enough arguments"));
        // Fetched anew in each round, because the erase below changes the list it points into.
        auto items = args.items_mut().make_mut();
        taken.push_back(std::move(items[index]));
        args.items_mut().erase(index);
    }
    return taken;
}

Arguments arguments_from_values(NodeSpan span) {
    return Arguments::from_items(span, {});
}

Arguments arguments_from_values(NodeSpan span, Value value) {
    auto items = SharedVector<ArgumentItem>::with_capacity(1);
    items.push_back(positional_item(span, std::move(value)));
    return Arguments::from_items(span, std::move(items));
}

Arguments arguments_from_values(NodeSpan span, Value first, Value second) {
    auto items = SharedVector<ArgumentItem>::with_capacity(2);
    items.push_back(positional_item(span, std::move(first)));
    items.push_back(positional_item(span, std::move(second)));
    return Arguments::from_items(span, std::move(items));
}

Arguments arguments_from_counts(NodeSpan span, uint64_t count) {
    return arguments_from_values(span, count_value(count));
}

Arguments arguments_from_counts(NodeSpan span, uint64_t first, uint64_t second) {
    return arguments_from_values(span, count_value(first), count_value(second));
}

}  // namespace quorel
