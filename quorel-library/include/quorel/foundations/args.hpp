#pragma once
// The argument list of a call and the readers through which native functions
// take their parameters out of it. A reader removes what it reads (copying the
// items first when another holder shares them), casts the value and reports a
// failed cast at the value's span; `finish_arguments` then rejects what is left.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// A cast as the readers use it: `can_cast` looks only at the kind of the value
// (never converts), `cast_from_value` takes the value over. A cast that wants
// the value's span may take it as a second argument instead.
template <class C>
concept ArgumentCast = requires(const Value& value) {
    typename C::Output;
    { C::can_cast(value) } -> std::same_as<bool>;
};

// A converted value with the span of the value it came from, so that the caller
// can report later failures (a file that cannot be read, a range) there.
template <class T>
struct WithSpan {
    T value;
    NodeSpan span;
};

// Reads the target of `C` paired with its value span.
template <ArgumentCast C>
struct Spanned {
    using Output = WithSpan<typename C::Output>;
    static bool can_cast(const Value& value) { return C::can_cast(value); }
    static HintedMessageResult<Output> cast_from_value(Value value, NodeSpan span);
};

namespace args_detail {

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

struct TakenValue {
    Value value;
    NodeSpan span;  // of the value alone
};

std::size_t first_positional(const Arguments& args);
std::size_t find_named(const Arguments& args, std::string_view name, std::size_t from);
// Makes the items the list's own, then moves the item out; the rest shift down.
TakenValue take_item(Arguments& args, std::size_t index);
// Removes every positional item in order; named items keep their order.
std::vector<TakenValue> take_positional_values(Arguments& args);
DiagnosticList cast_failure(HintedMessage message, NodeSpan span);

template <class C>
DiagResult<typename C::Output> cast_taken(TakenValue taken) {
    auto result = [&] {
        if constexpr (requires { C::cast_from_value(std::move(taken.value), taken.span); })
            return C::cast_from_value(std::move(taken.value), taken.span);
        else
            return C::cast_from_value(std::move(taken.value));
    }();
    if (!result) return std::unexpected(cast_failure(std::move(result).error(), taken.span));
    return DiagResult<typename C::Output>(std::in_place, std::move(*result));
}

}  // namespace args_detail

template <ArgumentCast C>
HintedMessageResult<typename Spanned<C>::Output> Spanned<C>::cast_from_value(Value value,
                                                                             NodeSpan span) {
    auto result = [&] {
        if constexpr (requires { C::cast_from_value(std::move(value), span); })
            return C::cast_from_value(std::move(value), span);
        else
            return C::cast_from_value(std::move(value));
    }();
    if (!result) return std::unexpected(std::move(result).error());
    return Output{std::move(*result), span};
}

// --- Operations on the list ------------------------------------------------

// The error of a required positional parameter `what` without a positional
// item: "the argument `what` is positional" at a named item of that name,
// else "missing argument: what" at the whole list. The list is not changed.
Diagnostic missing_argument_error(const Arguments& args, std::string_view what);

// Fails on the first item left ("unexpected argument: name" or "unexpected
// argument", at the item). Takes the list over.
DiagResult<void> finish_arguments(Arguments args);

// Inserts a positional item before `index` (at most the number of items); its
// item span is the list's span.
void insert_positional(Arguments& args, std::size_t index, NodeSpan value_span, Value value);

// Removes the first `n` positional items uncast; "not enough arguments" at
// the list when there are fewer (those found are dropped, not put back).
DiagResult<SharedVector<ArgumentItem>> take_positional_count(Arguments& args, std::size_t n);

// --- The readers -----------------------------------------------------------

// The first positional item, cast; absent when there is none. The item stays
// removed when its cast fails.
template <ArgumentCast C>
DiagResult<std::optional<typename C::Output>> take_positional(Arguments& args) {
    using Out = std::optional<typename C::Output>;
    std::size_t index = args_detail::first_positional(args);
    if (index == args_detail::npos) return Out();
    auto result = args_detail::cast_taken<C>(args_detail::take_item(args, index));
    if (!result) return std::unexpected(std::move(result).error());
    return Out(std::move(*result));
}

// The first positional item that the cast accepts by kind; the items passed
// over stay in place and are never converted.
template <ArgumentCast C>
DiagResult<std::optional<typename C::Output>> find_positional(Arguments& args) {
    using Out = std::optional<typename C::Output>;
    const auto& items = args.items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].name || !C::can_cast(items[i].value)) continue;
        auto result = args_detail::cast_taken<C>(args_detail::take_item(args, i));
        if (!result) return std::unexpected(std::move(result).error());
        return Out(std::move(*result));
    }
    return Out();
}

// The first positional item, cast, or the missing-argument error for `what`.
template <ArgumentCast C>
DiagResult<typename C::Output> expect_positional(Arguments& args, std::string_view what) {
    std::size_t index = args_detail::first_positional(args);
    if (index == args_detail::npos)
        return std::unexpected(single_diagnostic_list(missing_argument_error(args, what)));
    return args_detail::cast_taken<C>(args_detail::take_item(args, index));
}

// Every item called `name`, in order; the last one wins. The first failing
// cast ends the read and leaves the later items of that name in the list.
template <ArgumentCast C>
DiagResult<std::optional<typename C::Output>> take_named(Arguments& args, std::string_view name) {
    std::optional<typename C::Output> held;
    std::size_t index = 0;
    while ((index = args_detail::find_named(args, name, index)) != args_detail::npos) {
        auto result = args_detail::cast_taken<C>(args_detail::take_item(args, index));
        if (!result) return std::unexpected(std::move(result).error());
        held.reset();
        held.emplace(std::move(*result));
    }
    return held;
}

// Every positional item, cast in order. All failing items report: the error
// is the list of their diagnostics in item order.
template <ArgumentCast C>
DiagResult<std::vector<typename C::Output>> take_all_positional(Arguments& args) {
    std::vector<typename C::Output> values;
    DiagnosticList errors;
    auto taken = args_detail::take_positional_values(args);
    values.reserve(taken.size());
    for (auto& item : taken) {
        auto result = args_detail::cast_taken<C>(std::move(item));
        if (result) {
            values.push_back(std::move(*result));
        } else {
            for (const auto& diagnostic : result.error()) errors.push_back(diagnostic);
        }
    }
    if (!errors.empty()) return std::unexpected(std::move(errors));
    return values;
}

// --- Argument lists built by native code -----------------------------------

// Positional items only; the list, every value span and every item span are
// `span` (the function about to be called, so that its argument errors point
// at it).
Arguments arguments_from_values(NodeSpan span);
Arguments arguments_from_values(NodeSpan span, Value value);
Arguments arguments_from_values(NodeSpan span, Value first, Value second);
// Counts (a level, a column and a row): an integer when it fits, else a float.
Arguments arguments_from_counts(NodeSpan span, uint64_t count);
Arguments arguments_from_counts(NodeSpan span, uint64_t first, uint64_t second);

}  // namespace quorel
