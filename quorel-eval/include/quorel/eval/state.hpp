#pragma once
// The state every evaluation routine receives, and the pending control-flow
// event that `break`, `continue` and `return` leave in it.
#include <cstdint>
#include <optional>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/scopes.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/syntax/ast.hpp"

namespace quorel {
template <class T>
class Tracked;
}  // namespace quorel

namespace quorel::eval {

using syntax::NodeSpan;

struct MathNames;

// A jump waiting to be handled by the construct allowed to handle it.
struct FlowEvent {
    enum class Kind : uint8_t { break_, continue_, return_ };
    Kind kind = Kind::break_;
    NodeSpan span = NodeSpan::detached();
    std::optional<Value> value;  // an explicit return value
    // Set once a return leaves an `if` or a loop: it may not happen every time.
    bool conditional = false;

    // The error of an event that reached a construct that may not handle it.
    Diagnostic forbidden() const;
};

class EvalState {
  public:
    // The inspected span is the trace target's when it lies in the same file
    // as `target`; a detached target inspects nothing.
    EvalState(PassContext engine, Context context, Scopes scopes, NodeSpan target);

    std::optional<FlowEvent> flow;
    Scopes scopes;
    PassContext engine;
    Context context;
    std::optional<NodeSpan> inspected;
    // Inside a cached equation or stretch of markup: where its lookups are
    // recorded.
    const Tracked<MathNames>* names = nullptr;
    // Set when the evaluation bound, changed or captured names, which a
    // cached run would not do again.
    bool touched_scopes = false;

    // Binds under the identifier's text in the current scope; traces the
    // value when the identifier is inspected and warns about the name `is`.
    void bind(syntax::ast::Ident ident, Binding binding);
    // A fresh normal binding defined at the identifier.
    void define(syntax::ast::Ident ident, Value value);
    void trace(const Value& value);
    void warn(Diagnostic warning);
};

}  // namespace quorel::eval
