#pragma once
// Assembly of the standard library: the global module every document sees,
// the math module, `std` and the feature set. The process-wide default
// library is built once, with no features and no inputs.
#include <optional>

#include "quorel/foundations/foundations.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/scopes.hpp"
#include "quorel/utils/inline_bit_set.hpp"

namespace quorel {

struct LibraryConfig {
    const RoutineTable* routines = nullptr;  // its HTML routine serves the HTML feature
    InlineBitSet features = {};              // bit `html_feature` adds the `html` module
    std::optional<Dictionary> inputs = {};   // `sys.inputs`; empty when absent
};

// Cannot fail.
StandardLibrary build_library(const LibraryConfig& config);
// With the process-wide routines and no inputs.
StandardLibrary build_standard_library(const InlineBitSet& features);

// The process-wide routine table with the native rule map, built once on
// first use (concurrent first callers wait for the one build) and never
// changed afterwards.
const RoutineTable& process_routines();
// Built on first use.
const StandardLibrary& default_library();

}  // namespace quorel
