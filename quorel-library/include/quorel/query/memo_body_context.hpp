#pragma once
// The pass context a memoised body runs in, when the cache tracks the host,
// the previous pass's introspector, the trace target and the route: they
// record through the handles the cache passes in, and the body reports into
// a sink of its own that is handed on as one recorded call.
#include <optional>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/query/tracked_index.hpp"

namespace quorel {

class MemoBodyContext {
  public:
    MemoBodyContext(const PassContext& outer, const Tracked<CompileHost>& host,
                    const TrackedIntrospector& introspector, const Tracked<TraceTarget>& trace,
                    const Tracked<NestingRoute>& route)
        : host_(host),
          trace_{trace.get().span},
          frame_(&trace_, &trace),
          route_(route, std::nullopt, 0),
          engine{outer.routines, &host_, &introspector, &trace_, &sink_, &route_} {}
    MemoBodyContext(const MemoBodyContext&) = delete;
    MemoBodyContext& operator=(const MemoBodyContext&) = delete;

    void hand_on(const TrackedMut<DiagnosticSink>& sink) const { hand_on_sink(sink, sink_); }

  private:
    TrackingHost host_;
    TraceTarget trace_;
    // Only this thread runs the body, so a frame, taking no lock, does.
    TraceFrame frame_;
    // An empty segment: the body's questions reach the caller's route
    // through the handle, and no nesting level is added.
    NestingRoute route_;
    DiagnosticSink sink_;

  public:
    PassContext engine;
};

}  // namespace quorel
