#pragma once
// What the memoised entries of evaluation track, and their keys.
//
// Each entry is keyed by a hash of its plain arguments. Its tracked inputs are
// never hashed: the body reads them through handles that record each question
// with the hash of its answer, and a cached run is reused only while those
// questions still answer the same.
//
// - The compile host is wrapped in a `TrackingHost` that records every call;
//   an entry called inside another finds the wrapper and records into the
//   outer run's log as well.
// - The trace target is asked once per `EvalState`, for the file of the
//   state's target span (`record_trace_lookup`).
// - The nesting route records the questions asked of it (route.hpp); the
//   closure call's context is asked as a whole.
// - The sink: a body writes into a fresh sink whose contents are handed to the
//   caller's sink as one recorded call, replayed onto the caller's sink on a hit.
#include <cstdint>
#include <optional>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/scopes.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/syntax/source_file.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/tracked.hpp"

namespace quorel::eval {

// The host, trace and sink tracking is the library's, shared with the
// other memoised computations of a pass.
using quorel::answer_file;
using quorel::answer_font;
using quorel::answer_font_book;
using quorel::answer_library;
using quorel::answer_main_file;
using quorel::answer_source;
using quorel::answer_today;
using quorel::answer_trace;
using quorel::host_handle;
using quorel::HostCall;
using quorel::record_trace_lookup;
using quorel::SinkCall;
using quorel::trace_handle;
using quorel::TraceCall;
using quorel::TraceFrame;
using quorel::TrackingHost;

// The context, asked as a whole.
struct WholeCall {};
void hash(Hasher128& hasher, const WholeCall& call);

// A closure call's context as the closure entry tracks it: a type of its
// own, since the library tracks `Context` itself query by query.
struct WholeContext {
    const Context* context = nullptr;
};

// The evaluator's scopes as a cached equation or stretch of markup reads
// them: name by name, as a math identifier or (`code`) as code looks it up.
struct MathNames {
    const Scopes* scopes = nullptr;
};
struct NameCall {
    SharedString name;
    bool code = false;
};
void hash(Hasher128& h, const NameCall& call);
// The hash of a lookup's outcome: the binding found, or the error's text.
Hash128 math_name_answer(const HintedMessageResult<const Binding*>& found);

// Hands what a body left in its own sink to the caller's. A body that left
// nothing records nothing: its run and every run around it keep no entry.
void hand_on(const TrackedMut<DiagnosticSink>& sink, const DiagnosticSink& local);

// The pass context a memoised body runs in: the caller's, but asking the host,
// the trace and the route through the body's handles, and keeping its
// diagnostics apart for `hand_on`. The route is an empty link: the body's own
// segment nests in the caller's handle, so the depth questions it asks are
// recorded.
class BodyContext {
  public:
    BodyContext(const PassContext& outer, const Tracked<CompileHost>& host,
                const Tracked<TraceTarget>& trace, const Tracked<NestingRoute>& route)
        : route_(route, std::nullopt, 0),
          tracking_(host),
          frame_(&trace.get(), &trace),
          inner_(outer) {
        inner_.host = &tracking_;
        inner_.trace = &trace.get();
        inner_.sink = &local_;
        inner_.route = &route_;
    }
    BodyContext(const BodyContext&) = delete;
    BodyContext& operator=(const BodyContext&) = delete;

    PassContext& engine() { return inner_; }
    const DiagnosticSink& diagnostics() const { return local_; }

  private:
    NestingRoute route_;
    TrackingHost tracking_;
    TraceFrame frame_;
    DiagnosticSink local_;
    PassContext inner_;
};

}  // namespace quorel::eval

namespace quorel {

// Made once for a stretch of a markup's equations, whose answers it keeps.
template <>
struct TrackTraits<eval::MathNames> {
    using Call = eval::NameCall;
    static Hash128 answer(const eval::MathNames& names, const eval::NameCall& call);
};

// The whole context: the location and the style chain.
template <>
struct TrackTraits<eval::WholeContext> {
    using Call = eval::WholeCall;
    static Hash128 answer(const eval::WholeContext& whole, const eval::WholeCall&);
};

}  // namespace quorel

namespace quorel::eval {

// The memo keys.
Hash128 source_key(const syntax::SourceFile& source);
Hash128 string_key(std::string_view text, NodeSpan span, EvalMode mode, const Scope& scope);
Hash128 closure_key(const Function& function, const Closure& closure, const Arguments& args);

}  // namespace quorel::eval
