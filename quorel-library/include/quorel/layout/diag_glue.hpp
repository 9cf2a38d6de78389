#pragma once
// Moving failures between their shapes where a call site is known: trace entries for errors that
// leave a call, the sink operations of the compile driver, and the check that
// a dictionary read key by key holds nothing more.
#include <optional>
#include <span>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/context.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

// The call context's parts come from context.hpp.

// Appends (entry, call) to the trace of every diagnostic that does not
// already point inside the call's source range. Nothing changes when the call
// has no range (a detached span or a source the host cannot give).
DiagnosticList add_trace_entries(DiagnosticList diagnostics, const CompileHost& host,
                                 const TraceEntry& entry, NodeSpan call);

template <class T>
DiagResult<T> add_trace(DiagResult<T> result, const CompileHost& host, const TraceEntry& entry,
                        NodeSpan call) {
    if (result) return result;
    return std::unexpected(add_trace_entries(std::move(result).error(), host, entry, call));
}

// The warnings of a finished compilation; the rest of the sink is released.
DiagnosticList sink_into_warnings(DiagnosticSink sink);
// Everything of `other` into `into` (warnings deduplicated by `into`).
void sink_absorb(DiagnosticSink& into, DiagnosticSink other);

// Success when a cast has taken every key; else "unexpected key(s) …", with
// the valid keys when given.
MessageResult<void> dict_reject_unexpected_keys(
    const Dictionary& dict, std::optional<std::span<const std::string_view>> valid = std::nullopt);

}  // namespace quorel
