/*
 * Collects what is reported besides a result: warnings, delayed errors and traced values. Each
 * kind has its own list, and merging another sink applies the same rules as direct calls, so the
 * value cap and the duplicate check for warnings hold across merges.
 */
#include "quorel/diag/sink.hpp"

#include "quorel/utils/hasher128.hpp"

namespace quorel {
namespace {

// The structural hash of (span, message): trace and hints take no part.
std::pair<uint64_t, uint64_t> warning_key(const Diagnostic& warning) {
    Hasher128 hasher;
    hasher.write_u64(warning.span.bits);
    hasher.write_str(warning.message.view());
    Hash128 key = hasher.finish128();
    return {key.lo, key.hi};
}

}  // namespace

void DiagnosticSink::warn(Diagnostic warning) {
    // The same message at another span is a new warning; a repeat that differs only in its hints
    // is dropped, and the first one stays.
    if (!warned_.insert(warning_key(warning)).second) return;
    warnings_.push_back(std::move(warning));
}

void DiagnosticSink::delay(DiagnosticList errors) {
    if (errors.empty()) return;
    delayed_.reserve(delayed_.size() + errors.size());
    for (const auto& error : errors) delayed_.push_back(error);
}

void DiagnosticSink::value(Value value, std::optional<Styles> styles) {
    if (values_.size() >= max_values) return;
    values_.push_back(TracedValue{std::move(value), std::move(styles)});
}

void DiagnosticSink::extend(DiagnosticList delayed, DiagnosticList warnings,
                            SharedVector<TracedValue> values) {
    delay(std::move(delayed));
    for (const auto& warning : warnings) warn(warning);
    for (const auto& traced : values) {
        // Values past the cap are dropped without an error, and the earliest ones are kept.
        if (values_.size() >= max_values) break;
        values_.push_back(traced);
    }
}

void DiagnosticSink::extend(DiagnosticSink other) {
    extend(std::move(other.delayed_), std::move(other.warnings_), std::move(other.values_));
}

}  // namespace quorel
