#pragma once
// What one pass collects besides its result.
#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <utility>

#include "quorel/utils/hash128.hpp"

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/value.hpp"

namespace quorel {

struct TracedValue {
    Value value;
    std::optional<Styles> styles;
};

class DiagnosticSink {
  public:
    static constexpr std::size_t max_values = 10;

    DiagnosticSink() = default;

    // Keeps the first warning of each (span, message); later ones are dropped
    // even when their hints differ.
    void warn(Diagnostic warning);
    void delay(DiagnosticList errors);
    void value(Value value, std::optional<Styles> styles);
    void extend(DiagnosticList delayed, DiagnosticList warnings, SharedVector<TracedValue> values);
    void extend(DiagnosticSink other);

    const DiagnosticList& delayed() const { return delayed_; }
    const DiagnosticList& warnings() const { return warnings_; }
    const SharedVector<TracedValue>& values() const { return values_; }

  private:
    DiagnosticList delayed_;
    DiagnosticList warnings_;
    // A key is already a 128-bit hash: its low word is a fine bucket hash.
    struct WarningKeyHash {
        std::size_t operator()(const std::pair<uint64_t, uint64_t>& key) const noexcept {
            return key.first;
        }
    };
    // Keys of (span, message) of the warnings kept.
    std::unordered_set<std::pair<uint64_t, uint64_t>, WarningKeyHash> warned_;
    SharedVector<TracedValue> values_;
};

}  // namespace quorel
