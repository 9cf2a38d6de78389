#pragma once
// The memoised run of a counter's or a state's sequence: computed in a pass
// context of its own whose host, introspector, trace, route and sink are the
// tracked inputs, so that a cached sequence is reused only while everything
// it asked answers alike, and its warnings reach the caller's sink again.
#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel {

// `compute(PassContext&)` runs on a miss; `cache` is the sequence kind's memo.
template <class Cache, class Compute>
auto memoized_sequence(Cache& cache, Hash128 key, PassContext& engine, Compute compute) {
    auto body = [&](const Tracked<CompileHost>& host_in, const TrackedIntrospector& introspector_in,
                    const Tracked<TraceTarget>& trace_in, const Tracked<NestingRoute>& route_in,
                    const TrackedMut<DiagnosticSink>& sink_in) {
        TrackingHost tracking(host_in);
        TraceFrame frame(&trace_in.get(), &trace_in);
        // Extends the caller's route without adding a level.
        NestingRoute route(route_in, std::nullopt, 0);
        DiagnosticSink local;
        PassContext inner{engine.routines, &tracking, &introspector_in,
                          &trace_in.get(), &local,    &route};
        auto result = compute(inner);
        hand_on_sink(sink_in, local);
        return result;
    };
    return cache.call(key, body, host_handle(*engine.host), engine_introspector(engine),
                      trace_handle(*engine.trace), NestingRoute::track(*engine.route),
                      TrackedMut<DiagnosticSink>(*engine.sink));
}

}  // namespace quorel
