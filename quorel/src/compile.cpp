#include "quorel/driver/compile.hpp"

#include <absl/container/flat_hash_set.h>

#include <array>
#include <string_view>
#include <utility>

#include "quorel/diag/route.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/scopes.hpp"
#include "quorel/layout/diag_glue.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel {

namespace {

constexpr std::size_t kMaxPasses = 5;
constexpr std::array<std::string_view, kMaxPasses> kPassNames{"layout (1)", "layout (2)", "layout (3)",
                                                              "layout (4)", "layout (5)"};

TimedRegion::Guard timed(std::string_view name) {
    if (!timing_enabled()) return TimedRegion::Guard();
    return TimedRegion::enter(name, NodeSpan::detached().bits);
}

Diagnostic non_convergence_warning() {
    Diagnostic warning;
    warning.severity = Severity::warning;
    warning.span = NodeSpan::detached();
    warning.message = SharedString("layout did not converge within 5 attempts");
    warning.hints.push_back(SharedString("check if any states or queries are updating themselves"));
    return warning;
}

DiagnosticList file_error(const FileLoadError& error) {
    Diagnostic d;
    d.span = NodeSpan::detached();
    d.message = file_error_message(error);
    return single_diagnostic_list(std::move(d));
}

}  // namespace

DiagnosticList deduplicate_diagnostics(DiagnosticList errors) {
    absl::flat_hash_set<std::pair<uint64_t, std::string>> seen;
    DiagnosticList kept;
    for (const Diagnostic& d : errors)
        if (seen.emplace(d.span.bits, d.message.str()).second) kept.push_back(d);
    return kept;
}

DiagResult<LaidOutDocument> compile_until_stable(const CompileHost& host, const TraceTarget& trace,
                                                 DiagnosticSink& sink, const LayoutDocumentFn& layout) {
    const StandardLibrary& library = host.library();
    const Styles& base = library.styles();
    const StyleChain styles{base.entries.data(), base.entries.size(), nullptr};
    const FileId main = host.main_file();
    FileLoadResult<syntax::SourceFile> source = host.source(main);
    if (!source) return std::unexpected(file_error(source.error()));

    const RoutineTable& routines = process_routines();
    Content content;
    {
        NestingRoute route(nullptr, std::nullopt, 0);
        Module module = QTRY(eval::eval_source(routines, host, trace, sink, route, *source));
        content = module_into_content(std::move(module));
    }

    std::optional<LaidOutDocument> current;
    static const Introspector empty;
    DiagnosticSink pass_sink;
    for (std::size_t n = 1; n <= kMaxPasses; ++n) {
        auto pass_timing = timed(kPassNames[n - 1]);
        pass_sink = DiagnosticSink();
        IntrospectorConstraint constraint;
        TrackedIntrospector introspector = constraint.track(current ? current->introspector : empty);
        NestingRoute route(nullptr, std::nullopt, 0);
        PassContext engine{&routines, &host, &introspector, &trace, &pass_sink, &route};
        LaidOutDocument document = QTRY(layout(engine, content, styles));
        current.emplace(std::move(document));
        bool stable;
        {
            auto check = timed("check stabilized");
            stable = constraint.validate(current->introspector);
        }
        if (stable) break;
        if (n == kMaxPasses) pass_sink.warn(non_convergence_warning());
    }
    sink.extend(std::move(pass_sink));
    if (!sink.delayed().empty()) return std::unexpected(sink.delayed());
    return std::move(*current);
}

namespace {

WithWarnings<LaidOutDocument> compile_timed(const CompileHost& host, const LayoutDocumentFn& layout) {
    auto timing = timed("compile");
    DiagnosticSink sink;
    static const TraceTarget nothing{};
    DiagResult<LaidOutDocument> output = compile_until_stable(host, nothing, sink, layout);
    DiagnosticList warnings = sink_into_warnings(std::move(sink));
    if (!output)
        return WithWarnings<LaidOutDocument>{std::unexpected(deduplicate_diagnostics(output.error())),
                                             std::move(warnings)};
    return WithWarnings<LaidOutDocument>{std::move(output), std::move(warnings)};
}

}  // namespace

WithWarnings<LaidOutDocument> compile(const CompileHost& host, const LayoutDocumentFn& layout) {
    WithWarnings<LaidOutDocument> result = compile_timed(host, layout);
    evict_memo_caches();
    return result;
}

}  // namespace quorel
