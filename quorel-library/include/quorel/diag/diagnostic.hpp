#pragma once
// Diagnostics and the result types through which language errors travel.
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include "quorel/syntax/span.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel {

using syntax::NodeSpan;

enum class Severity : uint8_t { error = 0, warning = 1 };

// What evaluation was doing where an error passed on its way out.
enum class TraceKind : uint8_t { call = 0, show = 1, import = 2 };
struct TraceEntry {
    TraceKind kind = TraceKind::call;
    std::optional<SharedString> name;  // the called function or the shown element
};

struct Diagnostic {
    NodeSpan span = NodeSpan::detached();
    SharedVector<std::pair<TraceEntry, NodeSpan>> trace;
    SharedVector<SharedString> hints;
    SharedString message;
    Severity severity = Severity::error;
};

using DiagnosticList = SharedVector<Diagnostic>;
// The failure of a language operation: a non-empty list of diagnostics.
// Dropping a result loses its errors, so the compiler refuses it; a result
// ignored on purpose is cast to `void` with the reason beside it.
template <class T>
class [[nodiscard]] DiagResult : public std::expected<T, DiagnosticList> {
  public:
    using Base = std::expected<T, DiagnosticList>;
    using Base::Base;
    DiagResult() = default;
    DiagResult(Base base) : Base(std::move(base)) {}
};

// Failures of routines below the evaluator; the caller attaches the span.
template <class T>
using MessageResult = std::expected<T, SharedString>;
// The message first, then its hints; never empty.
using HintedMessage = SharedVector<SharedString>;
template <class T>
using HintedMessageResult = std::expected<T, HintedMessage>;

// Unwraps a `std::expected` or returns its error from the enclosing function.
#define QTRY(expr)                                                       \
    ({                                                                   \
        auto&& qtry_result_ = (expr);                                    \
        if (!qtry_result_.has_value())                                   \
            return ::std::unexpected(::std::move(qtry_result_).error()); \
        ::std::move(qtry_result_).value();                               \
    })

DiagnosticList single_diagnostic_list(Diagnostic diagnostic);

bool contains_access_denied(std::string_view message);

// One error at `span`; a message about a refused file access gets the two
// hints on the project root.
std::unexpected<DiagnosticList> error_at_span(NodeSpan span, SharedString message);
// The first string is the message, the rest its hints; adds no hints itself.
std::unexpected<DiagnosticList> hinted_error_at_span(NodeSpan span, HintedMessage message);

template <class T>
DiagResult<T> result_at_span(MessageResult<T> result, NodeSpan span) {
    if (result) return DiagResult<T>(std::in_place, std::move(*result));
    return error_at_span(span, std::move(result).error());
}
template <>
inline DiagResult<void> result_at_span(MessageResult<void> result, NodeSpan span) {
    if (result) return {};
    return error_at_span(span, std::move(result).error());
}
template <class T>
DiagResult<T> hinted_result_at_span(HintedMessageResult<T> result, NodeSpan span) {
    if (result) return DiagResult<T>(std::in_place, std::move(*result));
    return hinted_error_at_span(span, std::move(result).error());
}

HintedMessage hinted_message_from_text(SharedString message);
// Appends `source` to `target`, moving the strings when `source` is not shared.
void extend_string_list(SharedVector<SharedString>& target, SharedVector<SharedString> source);

class DiagnosticSink;
// Warns about the use of a deprecated binding.
void deprecation_warning(DiagnosticSink& sink, NodeSpan span, std::string_view message,
                         std::optional<std::string_view> until);

}  // namespace quorel
