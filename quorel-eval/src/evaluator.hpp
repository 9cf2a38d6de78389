#pragma once
// The evaluation routines shared by the files of the evaluator.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quorel/eval/state.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/foundations/style_recipe.hpp"
#include "quorel/syntax/ast.hpp"
#include "quorel/utils/stack_growth.hpp"

namespace quorel::eval {

namespace ast = syntax::ast;
using syntax::SyntaxKind;
using syntax::SyntaxNode;

// The expressions of a code node, consumed from the front; nested calls for
// set and show rules continue where their caller stopped.
class CodeStream {
  public:
    explicit CodeStream(const SyntaxNode& code) : kids_(code.children()) {}
    std::optional<ast::Expression> next();

  private:
    std::span<const SyntaxNode> kids_;
    std::size_t at_ = 0;
};

// The expressions of a markup node: spaces are expressions, except the one
// that directly follows a statement (it ends the statement's line).
class MarkupStream {
  public:
    explicit MarkupStream(const SyntaxNode& markup) : kids_(markup.children()) {}
    // A stream that also knows each expression's source text: `text` is the
    // markup's whole text (as in a file's root).
    MarkupStream(const SyntaxNode& markup, std::string_view text)
        : kids_(markup.children()), text_(text), knows_text_(markup.len() == text.size()) {}
    std::optional<ast::Expression> next();
    std::size_t remaining() const { return kids_.size() - at_; }
    bool knows_text() const { return knows_text_; }
    // The source text of the expression `next` returned last, when known.
    std::optional<std::string_view> last_text() const {
        if (!knows_text_ || at_ == 0) return std::nullopt;
        return text_.substr(last_at_, kids_[at_ - 1].len());
    }
    // The nodes read from where `earlier` (a copy of this stream) stood.
    std::span<const SyntaxNode> kids_since(const MarkupStream& earlier) const {
        return kids_.subspan(earlier.at_, at_ - earlier.at_);
    }
    // Whether a space next is skipped, following a statement.
    bool after_statement() const { return after_statement_; }
    // The nodes not read yet.
    std::span<const SyntaxNode> rest() const { return kids_.subspan(at_); }
    // Stands past the next `count` nodes, as reading them with `next` would:
    // `length` is their text's, `last_length` the last one's.
    void skip_kids(std::size_t count, std::size_t length, std::size_t last_length);

  private:
    std::span<const SyntaxNode> kids_;
    std::size_t at_ = 0;
    bool after_statement_ = false;
    std::string_view text_;
    bool knows_text_ = false;
    std::size_t offset_ = 0;   // of kids_[at_] in text_
    std::size_t last_at_ = 0;  // of kids_[at_ - 1]
};

// Expressions evaluated so far on this thread; the difference across a call
// measures what the call cost, inclusive of the calls it made.
inline thread_local uint64_t t_eval_steps = 0;

// Code (expressions and blocks).
DiagResult<Value> eval_expression(EvalState& state, ast::Expression expr);
DiagResult<Value> eval_code(EvalState& state, CodeStream& stream);
DiagResult<Value> eval_code_block(EvalState& state, ast::CodeBlock block);
DiagResult<Content> eval_content_block(EvalState& state, ast::ContentBlock block);
std::unexpected<DiagnosticList> only_in_blocks_error(NodeSpan span, std::string_view keyword);
// Warns into `sink` (when there is one) that a deprecated binding was used at `span`.
void warn_if_deprecated(DiagnosticSink* sink, const Binding& binding, NodeSpan span);
// A field of a value; `sink` absent: no deprecation warnings.
HintedMessageResult<Value> value_field(const Value& value, std::string_view field,
                                       DiagnosticSink* sink, NodeSpan span);
// Content and functions without a span take `span`.
Value value_spanned(Value value, NodeSpan span);
// Evaluates `expr` through `body` as every expression is: counted, on a
// stack with room, its value spanned and traced when it is the inspected one.
template <class Body>
DiagResult<Value> eval_expression_with(EvalState& state, ast::Expression expr, Body&& body) {
    ++t_eval_steps;
    return with_stack([&]() -> DiagResult<Value> {
        Value value = QTRY(body());
        value = value_spanned(std::move(value), expr.span());
        if (state.inspected && *state.inspected == expr.span()) state.trace(value);
        return value;
    });
}
// The expected-boolean cast.
HintedMessageResult<bool> cast_bool(const Value& value);

// Markup.
DiagResult<Content> eval_markup(EvalState& state, MarkupStream& stream);
// Kinds that bind no name: text, spaces, breaks and smart quotes.
bool binds_nothing(SyntaxKind kind);
// A markup statement: a binding, a rule, an import or an include.
bool is_statement(SyntaxKind kind);
// A piece of markup as an expression's value makes it.
Content markup_piece(Value value, const ast::Expression& expr);
DiagResult<Value> eval_markup_kind(EvalState& state, ast::Expression expr);

// Math.
// An equation, cached across compilations when its syntax allows.
DiagResult<Value> eval_equation(EvalState& state, ast::Equation node);
// The names a markup's equations look up, each answered once for a stretch
// of equations with nothing between them that could bind a name.
class EquationNames {
  public:
    EquationNames();
    // Inside a cached run of stretches: every name is asked through the
    // run's handle, and the stretches within are cached as runs of their own.
    explicit EquationNames(const Tracked<MathNames>& run_names) noexcept;
    ~EquationNames();
    EquationNames(const EquationNames&) = delete;
    EquationNames& operator=(const EquationNames&) = delete;
    // Something may have bound a name: the answers so far no longer hold.
    void forget() noexcept;
    // The run's handle, or null outside a run.
    const Tracked<MathNames>* run_names() const noexcept { return run_names_; }

  private:
    friend struct EquationNamesAccess;
    struct Held;
    std::unique_ptr<Held> held_;
    const Tracked<MathNames>* run_names_ = nullptr;
};
// The same within markup: given the equation's source text when the stream
// knows it (a file's markup does), which keys the cache without reading the
// equation's syntax tree, and the markup's names. `plain` tells whether the
// equation was plain math, which binds no name.
DiagResult<Value> eval_equation(EvalState& state, ast::Equation node,
                                std::optional<std::string_view> text, EquationNames& names,
                                bool& plain);
// A stretch of a file's markup from where `stream` stands to its next
// paragraph break (or its end) that holds only text, spaces, line breaks,
// smart quotes and plain-math equations binds nothing and reads nothing but
// the names its equations look up: with an equation in it, its pieces are
// cached across compilations, keyed by its nodes, so that an edit elsewhere
// makes none of them again. `taken`: its pieces were appended and the stream stands past
// it; otherwise the next `skip` expressions are evaluated one by one before
// a stretch may start.
struct PlainStretch {
    bool taken = false;
    std::size_t skip = 0;
};
DiagResult<PlainStretch> eval_plain_stretch(EvalState& state, MarkupStream& stream,
                                            EquationNames& names, std::vector<Content>& pieces);
// The stretch `eval_plain_stretch` would take where `stream` stands, found
// by its nodes: an edit's file shares the nodes it did not change, and a
// stretch of those nodes keys as it did, so its key is not made again from
// its text. True when its pieces were appended and the stream stands past
// it; false leaves everything as it was.
DiagResult<bool> eval_known_plain_stretch(EvalState& state, MarkupStream& stream,
                                          EquationNames& names, std::vector<Content>& pieces);
DiagResult<Content> eval_display(EvalState& state, ast::Expression expr);
DiagResult<Value> eval_math(EvalState& state, ast::Math math);
DiagResult<Value> eval_math_ident(EvalState& state, ast::MathIdent ident);
DiagResult<Value> eval_math_delimited(EvalState& state, ast::MathDelimited node);
DiagResult<Value> eval_math_attach(EvalState& state, ast::MathAttach node);
Value eval_math_primes(ast::MathPrimes node);
DiagResult<Value> eval_math_frac(EvalState& state, ast::MathFrac node);
DiagResult<Value> eval_math_root(EvalState& state, ast::MathRoot node);

// Inside a cached run (`state.names` set): records a code lookup of `name`
// and what it found.
void record_code_name(const EvalState& state, std::string_view name,
                      const HintedMessageResult<const Binding*>& found);
// A stretch of markup from where `stream` stands to its next paragraph break
// (or its end) that holds more than text and equations, and no statement
// or label: its pieces are cached across compilations, keyed by its nodes
// by identity (an edit's file shares the nodes it did not change) and
// tracked through the names it looks up and the engine's inputs. A run that
// bound, changed or captured a name, or left a jump, is not kept. `taken`:
// the pieces were appended and the stream stands past what was evaluated;
// otherwise `skip` expressions are evaluated one by one first, or with
// `skip` 0, the stretch is left to `eval_plain_stretch`.
DiagResult<PlainStretch> eval_kept_stretch(EvalState& state, MarkupStream& stream,
                                           EquationNames& names, std::vector<Content>& pieces);
// The stretches from where `stream` stands up to a place where a run of
// them may end, cached across compilations as one: found again by their
// nodes, and tracked through the union of what each stretch reads, so that
// the unchanged stretches around an edit are taken with one lookup and
// their names asked once. A run holds the stretches `eval_kept_stretch` and
// `eval_plain_stretch` take and the paragraphs of text alone, and ends
// before anything else; within it each stretch is cached as before, so the
// run an edit changed finds its other stretches one by one. True: the
// pieces were appended and the stream stands past the run; false leaves
// everything as it was.
DiagResult<bool> eval_kept_run(EvalState& state, MarkupStream& stream, EquationNames& names,
                               std::vector<Content>& pieces);

// Control flow.
DiagResult<Value> eval_conditional(EvalState& state, ast::Conditional node);
DiagResult<Value> eval_while_loop(EvalState& state, ast::WhileLoop node);
DiagResult<Value> eval_for_loop(EvalState& state, ast::ForLoop node);
Value eval_loop_break(EvalState& state, ast::LoopBreak node);
Value eval_loop_continue(EvalState& state, ast::LoopContinue node);
DiagResult<Value> eval_func_return(EvalState& state, ast::FuncReturn node);
bool is_invariant(const SyntaxNode& node);
bool can_diverge(const SyntaxNode& node);

// Calls and closures.
DiagResult<Value> eval_func_call(EvalState& state, ast::FuncCall call);
DiagResult<Arguments> eval_args(EvalState& state, ast::Args args);
DiagResult<Value> eval_closure_expr(EvalState& state, ast::Closure closure);
// A `context` element around a closure over the body, which runs when the
// element is realized.
DiagResult<Value> eval_contextual(EvalState& state, ast::Contextual node);
DiagResult<Value> call_closure(const Function& function, const Closure& closure,
                               PassContext& engine, const Context& context, Arguments args);

// Bindings and assignment.
DiagResult<Value> eval_let_binding(EvalState& state, ast::LetBinding node);
DiagResult<void> destructure(EvalState& state, ast::BindingPattern pattern, Value value);
DiagResult<Value> eval_destruct_assignment(EvalState& state, ast::DestructAssignment node);
DiagResult<Value> eval_assignment(EvalState& state, ast::Binary node);

// Imports and includes.
DiagResult<Value> eval_module_import(EvalState& state, ast::ModuleImport node);
DiagResult<Content> eval_module_include(EvalState& state, ast::ModuleInclude node);
// A path (relative to the span's file) or a package name with its version, to its module.
DiagResult<Module> resolve_import_source(const PassContext& engine, std::string_view path,
                                         NodeSpan span);
DiagResult<Module> import_file_module(const PassContext& engine, syntax::FileId file,
                                      NodeSpan span);

// Set and show rules.
DiagResult<Styles> eval_set_rule(EvalState& state, ast::SetRule rule);

// The set rules that directly follow one just evaluated (`first`), taken from
// the stream while the next expression is one, and their styles appended
// after `first`'s: styling the rest once with the whole list gives what
// styling it rule by rule from the innermost gives, without nesting one
// evaluation per rule or copying the list at every level. `stopped`: a later
// rule left a flow event; the rest is then not evaluated, as it would not be.
template <class Stream>
DiagResult<Styles> eval_set_rule_run(EvalState& state, Stream& stream, Styles first,
                                     bool& stopped) {
    stopped = false;
    Styles run = std::move(first);
    while (true) {
        Stream probe = stream;
        auto next = probe.next();
        if (!next || next->kind() != SyntaxKind::SetRule) break;
        stream = probe;
        Styles more = QTRY(eval_set_rule(state, next->template to<ast::SetRule>()));
        if (state.flow) {
            stopped = true;
            break;
        }
        if (more.entries.empty()) continue;
        if (run.entries.size() + more.entries.size() > run.entries.capacity())
            run.entries.reserve(
                std::max(run.entries.size() + more.entries.size(), 2 * run.entries.capacity()));
        run.entries.extend(more.entries.as_span());
    }
    return run;
}
// An evaluated show rule, before it is attached to the rest of its block.
struct ShowRuleValue {
    std::optional<Selector> selector;  // absent: applies to the rest at once
    ShowTransform transform = ShowTransform(Content());
    NodeSpan span = NodeSpan::detached();
};
DiagResult<ShowRuleValue> eval_show_rule(EvalState& state, ast::ShowRule rule);
// The rest of the block as the rule makes it.
DiagResult<Content> content_after_show_rule(EvalState& state, ShowRuleValue rule, Content rest);

}  // namespace quorel::eval
