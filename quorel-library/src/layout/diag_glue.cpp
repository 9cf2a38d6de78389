/*
 * Glue between diagnostics and their callers: it adds call traces to a diagnostic list, passes
 * sink contents on, and turns dictionary keys that are still left into an error.
 */
#include "quorel/layout/diag_glue.hpp"

#include <vector>

#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/messages.hpp"
#include "quorel/layout/context.hpp"
#include "quorel/syntax/source_file.hpp"

namespace quorel {

namespace {

struct SourceRange {
    uint16_t file;
    std::size_t start;
    std::size_t end;
};

// Gives nullopt at the first step that fails: a detached span, no file id, a source the host does
// not supply, or a span that source cannot place.
std::optional<SourceRange> range_of(const CompileHost& host, NodeSpan span) {
    if (span.is_detached()) return std::nullopt;
    auto id = span.file_id();
    if (!id) return std::nullopt;
    auto source = host.source(*id);
    if (!source) return std::nullopt;
    auto range = source->range_of(span);
    if (!range) return std::nullopt;
    return SourceRange{id->value, range->first, range->second};
}

}  // namespace

DiagnosticList add_trace_entries(DiagnosticList diagnostics, const CompileHost& host,
                                 const TraceEntry& entry, NodeSpan call) {
    auto call_range = range_of(host, call);
    if (!call_range) return diagnostics;
    DiagnosticList out;
    for (const Diagnostic& original : diagnostics) {
        Diagnostic d = original;
        auto own = range_of(host, d.span);
        // Both ends are inclusive: for a call at 10..20, a diagnostic at 12..20 gets no entry,
        // while one at 8..15 does. One whose own span cannot be placed counts as outside and gets
        // the entry.
        bool inside = own && own->file == call_range->file && own->start >= call_range->start &&
                      own->end <= call_range->end;
        if (!inside) d.trace.push_back({entry, call});
        out.push_back(std::move(d));
    }
    return out;
}

DiagnosticList sink_into_warnings(DiagnosticSink sink) {
    return sink.warnings();
}

void sink_absorb(DiagnosticSink& into, DiagnosticSink other) {
    into.extend(std::move(other));
}

MessageResult<void> dict_reject_unexpected_keys(
    const Dictionary& dict, std::optional<std::span<const std::string_view>> valid) {
    auto left = dictionary_key_span(dict);
    // No keys left means success, whatever `valid` holds.
    if (left.empty()) return {};
    std::vector<std::string_view> keys;
    keys.reserve(left.size());
    for (const SharedString& key : left) keys.push_back(key.view());
    return std::unexpected(unexpected_keys(keys, valid));
}

}  // namespace quorel
