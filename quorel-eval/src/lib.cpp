// The entries into evaluation and the evaluator state.
#include <atomic>
#include <string>

#include "evaluator.hpp"
#include "memo.hpp"

#include "quorel/eval/eval.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/syntax/parser.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::eval {
namespace {

DiagnosticList syntax_errors(const SyntaxNode& root, std::optional<NodeSpan> at) {
    DiagnosticList out;
    for (const syntax::NodeError& error : root.collect_errors()) {
        Diagnostic d;
        d.span = at ? *at : error.span;
        d.message = error.message;
        d.hints = error.hints;
        out.push_back(std::move(d));
    }
    return out;
}

// The file name without its last extension; a name whose only dot leads, and
// "..", stay whole.
SharedString module_name(const syntax::FileId& file) {
    auto components = file.path().components();
    if (components.empty()) return SharedString();
    std::string_view name = components.back();
    if (name == "..") return SharedString(name);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return SharedString(name);
    return SharedString(name.substr(0, dot));
}

TimedRegion::Guard timed(std::string_view name, NodeSpan span) {
    if (!timing_enabled()) return TimedRegion::Guard();
    return TimedRegion::enter(name, span.bits);
}

DiagResult<Value> check_flow(EvalState& state, Value value) {
    if (state.flow) return std::unexpected(single_diagnostic_list(state.flow->forbidden()));
    return value;
}

}  // namespace

EvalState::EvalState(PassContext engine_in, Context context_in, Scopes scopes_in, NodeSpan target)
    : scopes(std::move(scopes_in)), engine(engine_in), context(std::move(context_in)) {
    // The answer matters to a cached run even when nothing is inspected here.
    if (engine.trace && !target.is_detached())
        record_trace_lookup(engine.trace, target.file_id()->value);
    if (engine.trace && engine.trace->span && !target.is_detached() &&
        engine.trace->span->file_id() == target.file_id())
        inspected = engine.trace->span;
}

void EvalState::bind(ast::Ident ident, Binding binding) {
    if (inspected && *inspected == ident.span()) trace(binding.value);
    if (ident.text().view() == "is") {
        Diagnostic warning;
        warning.severity = Severity::warning;
        warning.span = ident.span();
        warning.message = SharedString(
            "`is` will likely become a keyword in future versions and will not be allowed as an "
            "identifier");
        warning.hints.push_back(SharedString("rename this variable to avoid future errors"));
        warning.hints.push_back(SharedString("try `is_` instead"));
        warn(std::move(warning));
    }
    touched_scopes = true;
    scopes.current.define_binding(ident.text().view(), std::move(binding));
}

void EvalState::define(ast::Ident ident, Value value) {
    bind(ident, Binding(std::move(value), ident.span()));
}

void EvalState::trace(const Value& value) {
    if (!engine.sink) return;
    std::optional<Styles> styles;
    (void)context;
    engine.sink->value(value, std::move(styles));
}

// Inside a memoised entry the sink is the entry's own, whose contents are
// recorded for replay when the entry ends; see memo.hpp.
void EvalState::warn(Diagnostic warning) {
    if (engine.sink) engine.sink->warn(std::move(warning));
}

namespace {

SinkCall contents_of(const DiagnosticSink& sink) {
    return SinkCall{sink.delayed(), sink.warnings(), sink.values()};
}

}  // namespace

void hand_on(const TrackedMut<DiagnosticSink>& sink, const DiagnosticSink& local) {
    if (local.delayed().empty() && local.warnings().empty() && local.values().empty()) return;
    sink.apply(contents_of(local));
}

namespace {

// Closure calls cached at most between two eviction steps: far more than a
// document's show rules and helpers make, few enough that millions of calls
// from one loop or callback keep memory bounded.
constexpr std::size_t kMaxClosureRuns = std::size_t{1} << 16;

// Whether a closure's calls are worth caching. Looking a call up and storing
// its run costs about as much as evaluating a couple of dozen expressions, so
// a body whose runs have all been cheap is called directly from then on. Any
// run found dearer than that, cached or direct, sends its body back to caching
// for good; a recursion that lives on its cache (a plain Fibonacci) therefore
// goes without it for a bounded amount of work only. The answers are the same
// either way: this decides speed, never results.
class ClosurePolicy {
  public:
    static constexpr uint64_t kCheapSteps = 24;
    static constexpr uint64_t kCheapRunsBeforeDirect = 8;

    // Direct calls for this body?
    static bool direct(const Hash128& body) {
        uint64_t word = slot(body).load(std::memory_order_relaxed);
        return (word >> kStateBits) == tag(body) && (word & kStateMask) == kDirect;
    }

    // One run of this body evaluated `steps` expressions, its calls' included.
    static void note(const Hash128& body, uint64_t steps) {
        std::atomic<uint64_t>& at = slot(body);
        uint64_t word = at.load(std::memory_order_relaxed);
        uint64_t state = (word >> kStateBits) == tag(body) ? word & kStateMask : 0;
        if (state == kAlwaysCached) return;
        if (steps > kCheapSteps) {
            state = kAlwaysCached;
        } else if (state == kDirect) {
            return;
        } else if (++state == kCheapRunsBeforeDirect) {
            state = kDirect;
        }
        at.store((tag(body) << kStateBits) | state, std::memory_order_relaxed);
    }

  private:
    // A slot holds the body's tag above its state: a count of cheap runs, or
    // one of the two settled states. Two bodies sharing a slot only cost each
    // other a few cached runs.
    static constexpr int kStateBits = 8;
    static constexpr uint64_t kStateMask = (uint64_t{1} << kStateBits) - 1;
    static constexpr uint64_t kDirect = 0xFE;
    static constexpr uint64_t kAlwaysCached = 0xFF;
    static constexpr std::size_t kSlots = 4096;

    static uint64_t tag(const Hash128& body) { return body.hi >> kStateBits; }
    static std::atomic<uint64_t>& slot(const Hash128& body) {
        static std::atomic<uint64_t> slots[kSlots];
        return slots[body.lo % kSlots];
    }
};

// Runs `call` and tells the policy what the run cost.
template <class Call>
auto measured_run(const Hash128& body, Call&& call) {
    uint64_t steps_before = t_eval_steps;
    auto result = call();
    ClosurePolicy::note(body, t_eval_steps - steps_before);
    return result;
}

DiagResult<Module> eval_source_uncached(const RoutineTable& routines, const CompileHost& host,
                                        const TraceTarget& trace, DiagnosticSink& sink,
                                        const Tracked<NestingRoute>& route,
                                        const syntax::SourceFile& source) {
    const SyntaxNode& root = source.root();

    if (NestingRoute::contains(route, source.id()))
        throw_internal_error("Tried to cyclicly evaluate " + source.id().path().text());
    NestingRoute frame(route, source.id(), 1);
    PassContext engine{&routines, &host, nullptr, &trace, &sink, &frame};
    EvalState state(engine, Context{}, Scopes(&host.library()), root.span());
    if (root.has_errors() && !state.inspected)
        return std::unexpected(syntax_errors(root, std::nullopt));
    if (root.kind() != SyntaxKind::Markup)
        throw_internal_error("eval_source: the root is not markup");
    MarkupStream stream(root, source.text());
    Content content = QTRY(eval_markup(state, stream));
    QTRY(check_flow(state, Value(NoneValue{})));
    Module module = module_new_from_scope(std::move(state.scopes.current));
    module = module_with_name(std::move(module), module_name(source.id()));
    module = module_with_content(std::move(module), std::move(content));
    return module_with_file_id(std::move(module), source.id());
}

DiagResult<Value> eval_string_uncached(const RoutineTable& routines, const CompileHost& host,
                                       DiagnosticSink& sink, std::string_view text, NodeSpan span,
                                       EvalMode mode, const Scope& scope,
                                       const Tracked<NestingRoute>& outer) {
    SyntaxNode root = mode == EvalMode::markup ? syntax::parse(text)
                      : mode == EvalMode::math ? syntax::parse_math(text)
                                               : syntax::parse_code(text);
    root.assign_span_to_all(span);
    if (root.has_errors()) return std::unexpected(syntax_errors(root, span));
    static const TraceTarget nothing{};
    NestingRoute route(outer, std::nullopt, 1);
    PassContext engine{&routines, &host, nullptr, &nothing, &sink, &route};
    Scopes scopes(&host.library());
    scopes.pushed.push_back(scope);
    EvalState state(engine, Context{}, std::move(scopes), root.span());
    switch (mode) {
        case EvalMode::code: {
            CodeStream stream(root);
            Value value = QTRY(eval_code(state, stream));
            return check_flow(state, std::move(value));
        }
        case EvalMode::markup: {
            MarkupStream stream(root);
            Content content = QTRY(eval_markup(state, stream));
            return check_flow(state, Value(std::move(content)));
        }
        case EvalMode::math: {
            auto expr = ast::Expression::from(root);
            Value body = expr ? QTRY(eval_expression(state, *expr)) : Value(empty_content());
            EquationElem equation;
            equation.block = false;
            equation.body = body.get<Content>();
            Content content = make_content(std::move(equation));
            content.set_span(span);
            return check_flow(state, Value(std::move(content)));
        }
    }
    return Value(NoneValue{});
}

}  // namespace

DiagResult<Module> eval_source(const RoutineTable& routines, const CompileHost& host,
                               const TraceTarget& trace, DiagnosticSink& sink,
                               const NestingRoute& route, const syntax::SourceFile& source) {
    auto timing = timed("eval", source.root().span());
    using Cache = MemoCache<DiagResult<Module>, Tracked<CompileHost>, Tracked<TraceTarget>,
                            TrackedMut<DiagnosticSink>, Tracked<NestingRoute>>;
    static NoDestructor<Cache> cache;
    auto body = [&](const Tracked<CompileHost>& host_in, const Tracked<TraceTarget>& trace_in,
                    const TrackedMut<DiagnosticSink>& sink_in,
                    const Tracked<NestingRoute>& route_in) {
        TrackingHost tracking(host_in);
        TraceFrame frame(&trace_in.get(), &trace_in);
        DiagnosticSink local;
        auto result =
            eval_source_uncached(routines, tracking, trace_in.get(), local, route_in, source);
        hand_on(sink_in, local);
        return result;
    };
    return cache->call(source_key(source), body, host_handle(host), trace_handle(trace),
                       TrackedMut<DiagnosticSink>(sink), NestingRoute::track(route));
}

DiagResult<Value> eval_string(const RoutineTable& routines, const CompileHost& host,
                              DiagnosticSink& sink, std::string_view text, NodeSpan span,
                              EvalMode mode, const Scope& scope, const NestingRoute* route) {
    using Cache = MemoCache<DiagResult<Value>, Tracked<CompileHost>, TrackedMut<DiagnosticSink>,
                            Tracked<NestingRoute>>;
    static NoDestructor<Cache> cache;
    static const NestingRoute outermost(nullptr, std::nullopt, 0);
    auto body = [&](const Tracked<CompileHost>& host_in, const TrackedMut<DiagnosticSink>& sink_in,
                    const Tracked<NestingRoute>& route_in) {
        TrackingHost tracking(host_in);
        DiagnosticSink local;
        auto result =
            eval_string_uncached(routines, tracking, local, text, span, mode, scope, route_in);
        hand_on(sink_in, local);
        return result;
    };
    return cache->call(string_key(text, span, mode, scope), body, host_handle(host),
                       TrackedMut<DiagnosticSink>(sink),
                       NestingRoute::track(route ? *route : outermost));
}

DiagResult<Value> eval_closure(const Function& function, const Closure& closure,
                               PassContext& engine, const Context& context, Arguments args) {
    // Introspection cannot be revalidated yet, so calls that see it always run.
    if (engine.introspector || !engine.host || !engine.trace || !engine.sink || !engine.route)
        return call_closure(function, closure, engine, context, std::move(args));
    const Hash128 body_hash = hash_closure_cached(closure);
    if (ClosurePolicy::direct(body_hash))
        return measured_run(body_hash, [&] {
            return call_closure(function, closure, engine, context, std::move(args));
        });
    using Cache =
        MemoCache<DiagResult<Value>, Tracked<CompileHost>, Tracked<TraceTarget>,
                  TrackedMut<DiagnosticSink>, Tracked<NestingRoute>, Tracked<WholeContext>>;
    static NoDestructor<Cache> cache(kMaxClosureRuns);
    Hash128 key = closure_key(function, closure, args);
    const WholeContext whole{&context};
    auto body = [&](const Tracked<CompileHost>& host_in, const Tracked<TraceTarget>& trace_in,
                    const TrackedMut<DiagnosticSink>& sink_in,
                    const Tracked<NestingRoute>& route_in,
                    const Tracked<WholeContext>& context_in) {
        context_in.ask(WholeCall{});
        BodyContext run(engine, host_in, trace_in, route_in);
        auto result = measured_run(body_hash, [&] {
            return call_closure(function, closure, run.engine(), *context_in.get().context,
                                std::move(args));
        });
        hand_on(sink_in, run.diagnostics());
        return result;
    };
    return cache->call(key, body, host_handle(*engine.host), trace_handle(*engine.trace),
                       TrackedMut<DiagnosticSink>(*engine.sink), NestingRoute::track(*engine.route),
                       Tracked<WholeContext>(whole));
}

const RoutineTable& routines() {
    static const RoutineTable table{
        .eval_string = &eval_string,
        .eval_closure = &eval_closure,
        .html_module = nullptr,
    };
    return table;
}

}  // namespace quorel::eval
