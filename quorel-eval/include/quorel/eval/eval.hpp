#pragma once
// The ways into evaluation: a source file into a module, a string in one of
// the three modes, and the call of a closure. `routines()` is the routine
// table with the evaluator's slots filled in.
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/syntax/source_file.hpp"

namespace quorel::eval {

// The file's top-level bindings and the content its markup produced.
DiagResult<Module> eval_source(const RoutineTable& routines, const CompileHost& host,
                               const TraceTarget& trace, DiagnosticSink& sink,
                               const NestingRoute& route, const syntax::SourceFile& source);

// `text` parsed in `mode`; every node carries `span`, so diagnostics point at
// the caller. `scope` is pushed once below the standard library. `route`,
// when given, is the caller's nesting: the string's calls count on from it.
DiagResult<Value> eval_string(const RoutineTable& routines, const CompileHost& host,
                              DiagnosticSink& sink, std::string_view text, NodeSpan span,
                              EvalMode mode, const Scope& scope,
                              const NestingRoute* route = nullptr);

// Binds the arguments to the closure's parameters and evaluates its body.
DiagResult<Value> eval_closure(const Function& function, const Closure& closure,
                               PassContext& engine, const Context& context, Arguments args);

// The routine table with `eval_string` and `eval_closure` filled in.
const RoutineTable& routines();

}  // namespace quorel::eval
