/*
 * Builds library values from plain C++ data, turns results and errors back into text that tests
 * can compare, and supplies native functions to use as settings. Those wrapped in `recording`
 * write what they received into the single global `seen` before computing their answer. A test
 * that checks the call count must therefore reset `seen` first. The call count adds up, while the
 * arguments and spans describe just the latest call.
 */
#pragma once
// What the per-cell setting tests share: value builders, the repr on one
// line, and native functions that stand in for the user's and record their
// calls.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/grid/cellwise.hpp"

namespace quorel::cellwise_support {

inline const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);
inline const Color kBlue = Color::rgb(0.0f, 0.0f, 1.0f);
inline const NodeSpan kFuncSpan = NodeSpan::from_range(syntax::FileId{1}, 40, 47);

inline Value pt(double n) {
    return Value(Length::pt(n));
}
inline Value array(std::vector<Value> items) {
    SharedVector<Value> v;
    for (Value& item : items) v.push_back(std::move(item));
    return Value(Array::from_items(std::move(v)));
}
inline Value dict(std::vector<std::pair<std::string, Value>> pairs) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : pairs) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(std::move(d));
}
// The repr on one line, however long.
inline std::string repr(const Value& v) {
    std::string text(repr_value(v).view());
    auto replace = [&](std::string_view from, std::string_view to) {
        // The search starts again from the front after each replacement. It ends because every
        // replacement used below is shorter than its pattern.
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, from.size(), to);
    };
    // The general line-break pattern must come last, or it would turn the break after "(" into a
    // space. For example "(\n  1pt,\n  2pt,\n)" loses its last comma, then its first break, and
    // ends as "(1pt, 2pt)".
    replace(",\n)", ")");
    replace("(\n  ", "(");
    replace("\n  ", " ");
    return text;
}
// Reads entry 0 of the error and ignores further entries. A success gives a marker text, so a
// comparison with an expected message fails readably.
template <class T>
inline std::string error_of(const HintedMessageResult<T>& result) {
    if (result) return "<no error>";
    return std::string(result.error()[0].view());
}
// The function holds a pointer to the record, so the record must outlive it. The constants below
// have static storage; a temporary would not do.
inline Function func_of(const NativeFuncRecord& record) {
    return Function{FunctionRepr(&record), kFuncSpan};
}

// --- Native functions standing in for the user's -------------------------------

struct CallSeen {
    int calls = 0;
    std::vector<Value> args;
    // Two entries per argument: the span of its value, then the span of the item.
    std::vector<NodeSpan> spans;
    NodeSpan list_span = NodeSpan::detached();
    bool styles = false;
    bool location = false;
};
inline CallSeen seen;

// Records its call; gives back whatever `answer` makes of (x, y).
template <Value (*answer)(const Value& x, const Value& y)>
DiagResult<Value> recording(PassContext&, const Context& context, Arguments& args) {
    seen.calls += 1;
    seen.args.clear();
    seen.spans.clear();
    for (const ArgumentItem& item : args.items()) {
        seen.args.push_back(item.value);
        seen.spans.push_back(item.value_span);
        seen.spans.push_back(item.span);
    }
    seen.list_span = args.span;
    seen.styles = context.styles.has_value();
    seen.location = context.location.has_value();
    // Copies are taken because the next line empties the list. The call needs at least two
    // arguments, the column and then the row.
    Value x = args.items()[0].value, y = args.items()[1].value;
    args.items_mut().clear();
    return answer(x, y);
}

// Reads the row as an integer, so it suits rows that fit in int64_t.
inline Value center_first_row(const Value&, const Value& y) {
    bool first = y.get<int64_t>() == 0;
    return alignment_value(Alignment::h(first ? HAlignment::Center : HAlignment::Left));
}
inline Value one_point(const Value&, const Value&) {
    return pt(1);
}
inline Value one_em(const Value&, const Value&) {
    return Value(Length::ems(1));
}
inline Value no_fill(const Value&, const Value&) {
    return Value(NoneValue{});
}

inline const NativeFuncRecord kCenterFirstRow{.name = "center-first-row",
                                              .call = &recording<&center_first_row>};
inline const NativeFuncRecord kOnePoint{.name = "one-point", .call = &recording<&one_point>};
inline const NativeFuncRecord kOneEm{.name = "one-em", .call = &recording<&one_em>};
inline const NativeFuncRecord kNoFill{.name = "no-fill", .call = &recording<&no_fill>};
// Does not go through `recording`, so a call to it leaves `seen` unchanged.
inline const NativeFuncRecord kFails{
    .name = "fails", .call = [](PassContext&, const Context&, Arguments&) -> DiagResult<Value> {
        return hinted_error_at_span(kFuncSpan, hinted_message_from_text(SharedString("boom")));
    }};

}  // namespace quorel::cellwise_support
