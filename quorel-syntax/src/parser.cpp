/*
 * Turns markup, code or math text into one syntax tree by recursive descent with one token of
 * lookahead. Finished nodes stand in a flat list; a routine remembers an index into it, pushes
 * tokens and nested constructs, and then has wrap() fold everything since that index into a single
 * inner node. Mistakes in the input become error nodes, so parsing goes on to the end of the text.
 * Lexer and newline modes are switched around nested constructs, and a depth count bounds the
 * nesting. The entry points parse, parse_code and parse_math drive a Parser and collect the root
 * through finish().
 */
#include "quorel/syntax/parser.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "chars.hpp"
#include "quorel/syntax/lexer.hpp"
#include "quorel/syntax/literals.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/math_class.hpp"
#include "quorel/utils/stack_growth.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::syntax {
namespace {

using K = SyntaxKind;

// A set of kinds as a 128-bit mask; kinds 128 and above are never members.
struct KindSet {
    unsigned __int128 bits = 0;
    constexpr KindSet() = default;
    constexpr KindSet(std::initializer_list<K> kinds) {
        for (K k : kinds) add(k);
    }
    constexpr void add(K k) {
        auto i = static_cast<unsigned>(k);
        // Shifting a 128-bit value by 128 or more is undefined, so a larger kind is dropped here
        // and answered with false in contains().
        if (i < 128) bits |= static_cast<unsigned __int128>(1) << i;
    }
    constexpr KindSet operator|(KindSet o) const {
        KindSet s;
        s.bits = bits | o.bits;
        return s;
    }
    constexpr bool contains(K k) const {
        auto i = static_cast<unsigned>(k);
        return i < 128 && ((bits >> i) & 1) != 0;
    }
};

// Loops over groups, arguments, patterns and import items end on these. The closers of other
// constructs are included, so an unclosed `(` does not swallow the `}` or `]` of the construct
// around it.
constexpr KindSet kTerminators{K::End, K::Semicolon, K::RightBrace, K::RightParen, K::RightBracket};
constexpr KindSet kAtomicCodeStart{
    K::Ident, K::LeftBrace, K::LeftBracket, K::LeftParen, K::Dollar, K::Let,    K::Set,
    K::Show,  K::Context,   K::If,          K::While,     K::For,    K::Import, K::Include,
    K::Break, K::Continue,  K::Return,      K::None,      K::Auto,   K::Int,    K::Float,
    K::Bool,  K::Numeric,   K::Str,         K::Label,     K::Raw};
// What may begin an expression in full code but not right after a `#` in markup: there the atomic
// set applies, and code_primary refuses these in atomic mode.
constexpr KindSet kCodeExprStart =
    kAtomicCodeStart | KindSet{K::Underscore, K::Plus, K::Minus, K::Not};
// After one of these, embedded_code insists that the line, the enclosing bracket or a semicolon
// ends the statement.
constexpr KindSet kStatementKeywords{K::Let, K::Set, K::Show, K::Import, K::Include, K::Return};
// This must agree with the cases of math_expr_prec_body. The math loops call it for a kind in this
// set and trust it to consume something; a kind listed here without a case there could keep them
// on the same token forever.
constexpr KindSet kMathExprStart{K::Hash,     K::MathIdent,     K::FieldAccess, K::Dot,
                                 K::Comma,    K::Semicolon,     K::RightParen,  K::Text,
                                 K::MathText, K::MathShorthand, K::Linebreak,   K::MathAlignPoint,
                                 K::Escape,   K::Str,           K::Root,        K::Prime};
constexpr KindSet kPatternStart = kAtomicCodeStart | KindSet{K::Underscore};
constexpr KindSet kPatternItemStart = kPatternStart | KindSet{K::Dots};
constexpr KindSet kItemStart = kCodeExprStart | KindSet{K::Dots};
// The comma, the semicolon and the right parenthesis are also in kMathExprStart, where they stand
// for plain text. Inside arguments this set has to be tested first, or the separators would be
// read as content.
constexpr KindSet kMathArgStop{K::End, K::Dollar, K::Comma, K::Semicolon, K::RightParen};
constexpr KindSet kUnaryOps{K::Plus, K::Minus, K::Not};

// Decides what a line break before a token means. Continue ignores it and Stop turns the token
// into End. ContextualContinue lets only `.` and `else` carry on, StopAtParbreak ends at a
// paragraph break, and RequireColumn ends at a token whose column is not greater than `column`.
struct NewlineMode {
    enum Kind : std::uint8_t {
        Continue,
        Stop,
        ContextualContinue,
        StopAtParbreak,
        RequireColumn
    } kind;
    std::size_t column = 0;
    // The column only counts for RequireColumn; two other modes of the same kind are equal
    // whatever it holds.
    friend bool operator==(const NewlineMode& a, const NewlineMode& b) {
        return a.kind == b.kind && (a.kind != RequireColumn || a.column == b.column);
    }
};

// Exists for a token only if a line break lies in the trivia before it. The column is filled in by
// lex() in markup mode alone, so it can be absent although there was a line break.
struct NewlineInfo {
    std::optional<std::size_t> column;
    bool parbreak = false;
};

// The current token, not yet in the node list. `kind` is what the grammar sees: it can be End
// while `node` still holds the real token, because a line break ended the construct. The
// `n_trivia` nodes before it are already at the end of the list, and `prev_end` is the byte where
// those trivia begin.
struct Token {
    K kind = K::End;
    SyntaxNode node;
    std::size_t n_trivia = 0;
    std::optional<NewlineInfo> newline;
    std::size_t start = 0;
    std::size_t prev_end = 0;
};

// Enough to go back to an earlier token. The node list is recorded by its length alone, so nodes
// below that length must not be changed between taking a checkpoint and restoring it.
struct Checkpoint {
    std::size_t node_len;
    std::size_t cursor;
    LexerMode mode;
    Token token;
};

// The nodes of one finished reading, as the range [begin, end) of `memo_store_`, with the parser
// state right after it.
struct MemoEntry {
    std::size_t begin;
    std::size_t end;
    Checkpoint checkpoint;
};

// The three two-character delimiters are looked up first; beyond them only a text of exactly one
// code point has a class, so `ab` yields none.
std::optional<MathClass> math_class_of_text(std::string_view text) {
    if (text.empty()) return std::nullopt;
    if (text == "[|") return MathClass::Opening;
    if (text == "|]") return MathClass::Closing;
    if (text == "||") return MathClass::Fence;
    auto d = chars::decode(text, 0);
    if (d.len != text.size()) return std::nullopt;
    return math_class_of(d.c);
}

bool all_alphabetic(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto d = chars::decode(text, i);
        if (!chars::is_alphabetic(d.c)) return false;
        i += d.len;
    }
    return true;
}

// The list `nodes_` ends with the trivia that precede the current token, and `token_` itself is
// added only by advance(). Much of the index arithmetic below rests on this, as do the routines
// that put errors or wrapped nodes in front of those trivia.
class Parser {
  public:
    // Reading the first token here means that the routines can look at `token_` from the start.
    // The text is held as a view and must outlive the parser.
    Parser(std::string_view text, LexerMode mode) : text_(text), lexer_(text, mode) { lex(); }

    // Moves the nodes out, so it can be called once. Trailing trivia are included, since they
    // already stand in the list when End is reached.
    SyntaxNode finish(K root_kind) {
        if (!at(K::End)) throw InternalError("assertion failed: self.at(SyntaxKind::End)");
        return SyntaxNode::inner(root_kind, std::move(nodes_));
    }

    // Every cycle of the grammar's recursion passes through markup_expr,
    // code_expr_prec, math_expr_prec or destructuring. These four continue on
    // a fresh stack segment when the thread's stack runs low, so the nesting
    // limit, not the size of the caller's stack or its frames, bounds a parse.

    // ---- markup -------------------------------------------------------------
    void markup_run(bool at_start, KindSet stop);
    void markup_expr(bool at_start, std::size_t& nesting) {
        with_stack([&] { markup_expr_body(at_start, nesting); });
    }
    [[gnu::noinline]] void markup_expr_body(bool at_start, std::size_t& nesting);
    [[gnu::noinline]] void strong_or_emph(K marker, K kind);
    [[gnu::noinline]] void heading();
    [[gnu::noinline]] void list_item(K kind);
    [[gnu::noinline]] void term_item();
    [[gnu::noinline]] void reference();
    [[gnu::noinline]] void equation();
    [[gnu::noinline]] void embedded_code();

    // ---- code ---------------------------------------------------------------
    void statements(KindSet stop);
    [[gnu::noinline]] void code_block();
    [[gnu::noinline]] void content_block();
    void code_expr() { code_expr_prec(false, 0); }
    void code_expr_prec(bool atomic, std::size_t min_prec) {
        with_stack([&] { code_expr_prec_body(atomic, min_prec); });
    }
    [[gnu::noinline]] void code_expr_prec_body(bool atomic, std::size_t min_prec);
    void code_primary(bool atomic);
    void block();
    [[gnu::noinline]] void let_binding();
    [[gnu::noinline]] void set_rule();
    [[gnu::noinline]] void show_rule();
    void contextual(bool atomic);
    [[gnu::noinline]] void conditional();
    [[gnu::noinline]] void while_loop();
    [[gnu::noinline]] void for_loop();
    [[gnu::noinline]] void module_import();
    [[gnu::noinline]] void import_items();
    [[gnu::noinline]] K group();
    [[gnu::noinline]] void group_item(std::optional<K>& kind, bool& maybe_parens,
                                      std::set<std::string>& seen);

    // ---- arguments, parameters, patterns ------------------------------------
    [[gnu::noinline]] void args();
    [[gnu::noinline]] void arg(std::set<std::string>& seen);
    [[gnu::noinline]] void params();
    [[gnu::noinline]] void param(std::set<std::string>& seen, bool& sink);
    void pattern(bool reassign, std::set<std::string>& seen, std::optional<std::string_view> dupe);
    [[gnu::noinline]] void pattern_leaf(bool reassign, std::set<std::string>& seen,
                                        std::optional<std::string_view> dupe);
    void destructuring(bool reassign, std::set<std::string>& seen) {
        with_stack([&] { destructuring_body(reassign, seen); });
    }
    [[gnu::noinline]] void destructuring_body(bool reassign, std::set<std::string>& seen);
    [[gnu::noinline]] void destructuring_item(bool reassign, std::set<std::string>& seen,
                                              bool& sink, bool& maybe_parens);
    [[gnu::noinline]] void paren_construct(bool atomic);

    // ---- math ---------------------------------------------------------------
    void math_expr_prec(std::size_t min_prec, K stop) {
        with_stack([&] { math_expr_prec_body(min_prec, stop); });
    }
    [[gnu::noinline]] void math_expr_prec_body(std::size_t min_prec, K stop);
    [[gnu::noinline]] void math_delimited();
    [[gnu::noinline]] void math_args();
    [[gnu::noinline]] bool math_arg(std::set<std::string>& seen);
    std::size_t math_exprs_until_arg_stop();
    void strip_math_parens(std::size_t marker);

    // ---- primitives ---------------------------------------------------------
    K current() const { return token_.kind; }
    bool at(K k) const { return token_.kind == k; }
    bool at_set(KindSet s) const { return s.contains(token_.kind); }
    // True only without any trivia in between. This is what tells the call `f(x)` from `f (x)`,
    // and it also guards field access in embedded code and the primes in math.
    bool directly_at(K k) const { return token_.kind == k && token_.n_trivia == 0; }
    bool had_trivia() const { return token_.n_trivia > 0; }
    // Runs from the token's start to the lexer's cursor, so it is right only while the lexer
    // stands directly behind the current token.
    std::string_view current_text() const {
        return text_.substr(token_.start, lexer_.cursor() - token_.start);
    }
    // The index the current token will get when it is pushed, as its trivia are in the list
    // already.
    std::size_t marker() const { return nodes_.size(); }
    // The index just behind the last node that is not pending trivia. Wrapping up to here leaves
    // the spaces after a construct outside of it.
    std::size_t before_trivia() const { return nodes_.size() - token_.n_trivia; }
    // Lets report_expected stay silent when the last node is an error already, so one mistake does
    // not bring a second message at the same place.
    bool after_error() const {
        std::size_t m = before_trivia();
        return m > 0 && nodes_[m - 1].kind() == K::Error;
    }

    // Pushes the current token and lexes the next; returns the pushed index.
    std::size_t advance() {
        std::size_t index = nodes_.size();
        nodes_.push_back(std::move(token_.node));
        lex();
        return index;
    }
    bool advance_if(K k) {
        if (!at(k)) return false;
        advance();
        return true;
    }
    void assert_advance(K k) {
        if (!at(k))
            throw InternalError("assertion failed: parser expected " + std::string(kind_name(k)));
        advance();
    }
    void advance_as(K k) {
        // An error token keeps its kind, so its message is not lost when it is taken as text.
        if (!token_.node.is_error_node()) token_.node.change_kind(k);
        advance();
    }
    void wrap(std::size_t marker, K kind);
    bool expect(K k);
    void expect_closing(std::size_t marker, K k);
    // The error goes in front of the pending trivia, directly behind the construct that lacks
    // something, and the current token is not consumed. Loops that call this need another step
    // that moves on.
    void report_expected(std::string_view thing) {
        if (!after_error()) insert_expected(before_trivia(), thing);
    }
    // Everything from `index` on shifts by one, so an index taken earlier that lies at or behind
    // this position no longer names the same node.
    void insert_expected(std::size_t index, std::string_view thing) {
        nodes_.insert(
            nodes_.begin() + static_cast<std::ptrdiff_t>(index),
            SyntaxNode::error(NodeError::make("expected " + std::string(thing)), SharedString()));
    }
    void remove_trailing_empty_errors();
    void consume_unexpected();
    void hint_last(std::string_view hint) {
        std::size_t m = before_trivia();
        if (m > 0 && nodes_[m - 1].is_error_node()) nodes_[m - 1].add_hint(hint);
    }
    // Gives the pending trivia to the construct being built: the next wrap() then reaches over
    // them. Moving `prev_end` up to the token matters when with_modes reads that token again,
    // since it would otherwise go back and read the same spaces a second time.
    void flush_trivia() {
        token_.n_trivia = 0;
        token_.prev_end = token_.start;
    }

    template <typename F>
    void with_newline_mode(NewlineMode mode, F&& f);
    template <typename F>
    void with_modes(LexerMode lexer_mode, NewlineMode mode, F&& f);

    Checkpoint checkpoint() const {
        return Checkpoint{nodes_.size(), lexer_.cursor(), lexer_.mode(), token_};
    }
    // Drops the nodes added since the checkpoint and brings back the token as it was read. The
    // depth count is not part of this: it is balanced by the destructors of Depth and Links.
    void restore(const Checkpoint& cp) {
        truncate(cp.node_len);
        lexer_.jump(cp.cursor);
        lexer_.set_mode(cp.mode);
        token_ = cp.token;
    }

  private:
    void lex();
    K effective_kind(const Token& token, const NewlineMode& mode) const;
    void truncate(std::size_t len) {
        while (nodes_.size() > len) nodes_.pop_back();
    }

    // Entering a nested construct; false (after swallowing the rest of the
    // input into one error) when nesting is too deep. The constructs are kept
    // out of line so that each level of recursion costs only the frames of
    // the routines it really passes through.
    bool enter();
    void leave() { --depth_; }
    // Holds one level of nesting for the scope of a routine. `ok` must be tested before anything
    // else is done, because a refused entry has already replaced the rest of the input; such an
    // entry was not counted and is not given back.
    struct Depth {
        Parser& p;
        bool ok;
        explicit Depth(Parser& parser) : p(parser), ok(parser.enter()) {}
        ~Depth() {
            if (ok) p.leave();
        }
    };
    // A loop that wraps the node it has built again and again (operator,
    // call, field and attachment chains) deepens the tree without recursing:
    // each link counts as one level of nesting.
    struct Links {
        Parser& p;
        std::size_t n = 0;
        explicit Links(Parser& parser) : p(parser) {}
        // A copy would give back the same levels twice in its destructor.
        Links(const Links&) = delete;
        Links& operator=(const Links&) = delete;
        bool add() {
            if (!p.enter()) return false;
            ++n;
            return true;
        }
        ~Links() { p.depth_ -= n; }
    };

    std::string_view text_;
    Lexer lexer_;
    Token token_;
    // The mode under which the next token is judged; with_newline_mode sets and restores it.
    NewlineMode nl_mode_{NewlineMode::Continue};
    std::vector<SyntaxNode> nodes_;
    // Copies of nodes from finished readings of parenthesised constructs. It only grows, so the
    // ranges kept in `memo_` stay valid.
    std::vector<SyntaxNode> memo_store_;
    // Keyed by the byte offset of the opening parenthesis.
    std::unordered_map<std::size_t, MemoEntry> memo_;
    std::size_t depth_ = 0;
    // Once set it stays set: no further construct is entered, and the messages that would follow
    // from the cut are suppressed.
    bool too_deep_ = false;

    friend struct Depth;
};

// ---- primitives -------------------------------------------------------------

K Parser::effective_kind(const Token& token, const NewlineMode& mode) const {
    K kind = token.node.kind();
    if (!token.newline) return kind;
    switch (mode.kind) {
        case NewlineMode::Continue:
            return kind;
        case NewlineMode::Stop:
            return K::End;
        case NewlineMode::ContextualContinue:
            // Lets a chain go on with `.field` on the next line, and lets `else` stand on the line
            // below the closing brace.
            return (kind == K::Dot || kind == K::Else) ? kind : K::End;
        case NewlineMode::StopAtParbreak:
            return token.newline->parbreak ? K::End : kind;
        case NewlineMode::RequireColumn:
            // For a list marker in column 2, a line starting in column 3 still belongs to the
            // item, while one in column 2 or less ends it. Without a recorded column the token
            // goes on.
            return (token.newline->column && *token.newline->column <= mode.column) ? K::End : kind;
    }
    return kind;
}

// Reads trivia straight into `nodes_` until a real token turns up. Line breaks and paragraph
// breaks are gathered over all the trivia passed, so `newline` describes the whole gap and not
// just its last piece.
void Parser::lex() {
    // Taken before the loop moves the cursor: with_modes returns to this place to read the gap and
    // the token again.
    token_.prev_end = lexer_.cursor();
    token_.n_trivia = 0;
    bool newline = false;
    bool parbreak = false;
    while (true) {
        std::size_t start = lexer_.cursor();
        auto [kind, node] = lexer_.next();
        if (is_trivia(kind)) {
            newline |= lexer_.newline();
            parbreak |= kind == K::Parbreak;
            nodes_.push_back(std::move(node));
            ++token_.n_trivia;
            continue;
        }
        token_.start = start;
        token_.node = std::move(node);
        break;
    }
    token_.newline.reset();
    if (newline) {
        NewlineInfo info;
        info.parbreak = parbreak;
        if (lexer_.mode() == LexerMode::Markup) info.column = lexer_.column(token_.start);
        token_.newline = info;
    }
    token_.kind = effective_kind(token_, nl_mode_);
}

// The current token keeps the kind it got under the old mode while `f` starts; the new mode
// applies from the next token on. A `return` inside `f` leaves only the callable, so the old mode
// is restored on that path too.
template <typename F>
void Parser::with_newline_mode(NewlineMode mode, F&& f) {
    NewlineMode saved = nl_mode_;
    nl_mode_ = mode;
    f();
    nl_mode_ = saved;
    // The token behind the construct was judged by the inner mode. In `#f(x)` followed by a new
    // line, the first token of that line was read under Continue; judged again under Stop, it
    // becomes End and the embedded code ends.
    if (!(saved == mode) && token_.newline) token_.kind = effective_kind(token_, saved);
}

// Switches the lexer for the duration of `f`. As with the newline mode, the token that opens the
// construct has been read in the outer mode already, and the new mode starts with the token after
// it.
template <typename F>
void Parser::with_modes(LexerMode lexer_mode, NewlineMode mode, F&& f) {
    LexerMode saved = lexer_.mode();
    lexer_.set_mode(lexer_mode);
    with_newline_mode(mode, f);
    // The lookahead token was cut by the rules of the inner mode and may read differently outside.
    // So the lexer goes back to the end of the last consumed token, the trivia already pushed are
    // removed to keep them from appearing twice, and both are read anew. The newline mode is the
    // outer one again by then, so lex() judges the token correctly.
    if (saved != lexer_mode) {
        lexer_.set_mode(saved);
        lexer_.jump(token_.prev_end);
        truncate(nodes_.size() - token_.n_trivia);
        lex();
    }
}

// Replaces the nodes from `marker` up to the pending trivia by one node at the same index, so
// wrapping again from that marker nests the result one level deeper. Markers inside the replaced
// range are void afterwards.
void Parser::wrap(std::size_t marker, K kind) {
    std::size_t end = before_trivia();
    // A marker can lie behind the trivia when nothing was parsed after it. For a list holding `a`
    // and a space, marker 2 is lowered to 1, and an empty node is inserted between the two.
    std::size_t start = std::min(marker, end);
    std::vector<SyntaxNode> children;
    children.reserve(end - start);
    for (std::size_t i = start; i < end; ++i) children.push_back(std::move(nodes_[i]));
    SyntaxNode node = SyntaxNode::inner(kind, std::move(children));
    if (start == end) {
        nodes_.insert(nodes_.begin() + static_cast<std::ptrdiff_t>(start), std::move(node));
    } else {
        nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(start + 1),
                     nodes_.begin() + static_cast<std::ptrdiff_t>(end));
        nodes_[start] = std::move(node);
    }
}

// Takes `k` or reports that it is missing. A wrong token is normally left where it is for the
// caller to deal with; both failing paths return false.
bool Parser::expect(K k) {
    if (at(k)) {
        advance();
        return true;
    }
    // A keyword in place of a name is most likely meant as the name. It is consumed and marked, so
    // the rest of the construct can be parsed as if an identifier had been there.
    if (k == K::Ident && is_keyword(current())) {
        remove_trailing_empty_errors();
        std::size_t index = advance();
        nodes_[index].mark_expected("identifier");
    } else {
        report_expected(message_name(k));
    }
    return false;
}

// If the closer is missing, the error goes to the opening delimiter at `marker`, not to the place
// where the parser gave up. The current token is left for the enclosing construct.
void Parser::expect_closing(std::size_t marker, K k) {
    if (at(k)) {
        advance();
        return;
    }
    // Past the nesting limit the rest is already one error; no follow-ups.
    if (too_deep_) return;
    if (marker < nodes_.size()) nodes_[marker].turn_into_error("unclosed delimiter");
}

// Removes `expected ...` errors that cover no text and stand right before the current token. The
// token is about to be marked itself, and two messages for one place would only repeat each other.
void Parser::remove_trailing_empty_errors() {
    while (true) {
        std::size_t m = before_trivia();
        if (m == 0) return;
        const SyntaxNode& node = nodes_[m - 1];
        if (!node.is_error_node() || node.len() != 0) return;
        nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(m - 1));
    }
}

// Always pushes one token, which is what keeps the recovery loops moving. The index comes from
// advance() because removing errors first may have shortened the list.
void Parser::consume_unexpected() {
    remove_trailing_empty_errors();
    std::size_t index = advance();
    nodes_[index].mark_unexpected();
}

// Counts one more level and returns true, or refuses. On the first refusal the input is cut off
// here; later calls return false at once, so there is a single error for the excess depth.
bool Parser::enter() {
    if (too_deep_) return false;
    if (depth_ >= kMaxParseDepth) {
        too_deep_ = true;
        // Everything from the current token on becomes one error node; every
        // loop then sees End and the constructs above close without cascades.
        std::size_t from = token_.start;
        nodes_.push_back(SyntaxNode::error(NodeError::make("maximum nesting depth exceeded"),
                                           SharedString(text_.substr(from))));
        // From here to the end of the branch the parser is put into the state it would have at the
        // end of the text, with no trivia pending. `prev_end` has to move as well: with_modes
        // jumps back to it on the way out, and an older value would make the swallowed text be
        // read again.
        lexer_.jump(text_.size());
        token_.node = SyntaxNode::leaf(K::End, SharedString());
        token_.kind = K::End;
        token_.n_trivia = 0;
        token_.newline.reset();
        token_.start = text_.size();
        token_.prev_end = text_.size();
        return false;
    }
    ++depth_;
    return true;
}

// ---- markup -----------------------------------------------------------------

void Parser::markup_run(bool at_start, KindSet stop) {
    std::size_t nesting = 0;
    // `nesting` counts the square brackets opened as plain text, so their closers do not end the
    // run. In the content block `[a [b] c]` the inner pair is text, and only the last bracket
    // stops the loop.
    while (!(at_set(stop) && (!at(K::RightBracket) || nesting == 0))) {
        markup_expr(at_start, nesting);
        at_start = token_.newline.has_value();
    }
}

void Parser::markup_expr_body(bool at_start, std::size_t& nesting) {
    Depth depth(*this);
    if (!depth.ok) return;
    switch (current()) {
        case K::Text:
        case K::Linebreak:
        case K::Escape:
        case K::Shorthand:
        case K::SmartQuote:
        case K::Raw:
        case K::Link:
        case K::Label:
            advance();
            return;
        case K::Hash:
            embedded_code();
            return;
        case K::Star:
            strong_or_emph(K::Star, K::Strong);
            return;
        case K::Underscore:
            strong_or_emph(K::Underscore, K::Emph);
            return;
        case K::HeadingMarker:
            if (at_start) return heading();
            break;
        case K::ListMarker:
            if (at_start) return list_item(K::ListItem);
            break;
        case K::EnumMarker:
            if (at_start) return list_item(K::EnumItem);
            break;
        case K::TermMarker:
            if (at_start) return term_item();
            break;
        case K::RefMarker:
            reference();
            return;
        case K::Dollar:
            equation();
            return;
        case K::LeftBracket:
            ++nesting;
            advance_as(K::Text);
            return;
        case K::RightBracket:
            // With a bracket open in the text this one closes it. Otherwise the bracket is a
            // stray, which occurs only when the stop set has no right bracket, as in parse(); in
            // other runs markup_run stops before it.
            if (nesting > 0) {
                --nesting;
                advance_as(K::Text);
            } else {
                consume_unexpected();
                hint_last("try using a backslash escape: \\]");
            }
            return;
        case K::Colon:
            advance_as(K::Text);
            return;
        default:
            consume_unexpected();
            return;
    }
    // A marker that does not stand at the start of a line is text.
    advance_as(K::Text);
}

// Parses text between two equal markers. StopAtParbreak confines a forgotten closer to its
// paragraph: the body ends there and expect_closing marks the opening marker.
void Parser::strong_or_emph(K marker_kind, K kind) {
    with_newline_mode({NewlineMode::StopAtParbreak}, [&] {
        std::size_t m = marker();
        assert_advance(marker_kind);
        // The body starts before the pending trivia, and flush_trivia below adds the ones at its
        // end, so spaces next to the markers belong to the text inside them.
        std::size_t body = nodes_.size() - token_.n_trivia;
        markup_run(token_.newline.has_value(), {K::End, K::RightBracket, marker_kind});
        flush_trivia();
        wrap(body, K::Markup);
        expect_closing(m, marker_kind);
        wrap(m, kind);
    });
}

// The heading ends with its line. A label ends it as well and is left to the enclosing run, so it
// becomes a sibling behind the heading instead of part of its body.
void Parser::heading() {
    with_newline_mode({NewlineMode::Stop}, [&] {
        std::size_t m = marker();
        assert_advance(K::HeadingMarker);
        std::size_t body = marker();
        markup_run(token_.newline.has_value(), {K::End, K::Label, K::RightBracket});
        wrap(body, K::Markup);
        wrap(m, K::Heading);
    });
}

void Parser::list_item(K kind) {
    // After a line break the column is already known from lex(); a marker at the start of the text
    // or of a content block has none recorded, so it is asked from the lexer.
    std::size_t column = (token_.newline && token_.newline->column) ? *token_.newline->column
                                                                    : lexer_.column(token_.start);
    with_newline_mode({NewlineMode::RequireColumn, column}, [&] {
        std::size_t m = marker();
        advance();
        std::size_t body = marker();
        // The body counts as the start of a line, so in `- - a` the second marker opens a list
        // nested in the first item.
        markup_run(true, {K::End, K::RightBracket});
        wrap(body, K::Markup);
        wrap(m, kind);
    });
}

// The whole item follows the column rule of list_item, while the term is parsed under a stricter
// inner mode: it has to end on its own line, at the colon. The description may then run over
// several lines that are indented deeper than the marker.
void Parser::term_item() {
    std::size_t column = (token_.newline && token_.newline->column) ? *token_.newline->column
                                                                    : lexer_.column(token_.start);
    with_newline_mode({NewlineMode::RequireColumn, column}, [&] {
        std::size_t m = marker();
        with_newline_mode({NewlineMode::Stop}, [&] {
            assert_advance(K::TermMarker);
            std::size_t term = marker();
            markup_run(token_.newline.has_value(), {K::End, K::Colon, K::RightBracket});
            wrap(term, K::Markup);
        });
        expect(K::Colon);
        std::size_t description = marker();
        markup_run(true, {K::End, K::RightBracket});
        wrap(description, K::Markup);
        wrap(m, K::TermItem);
    });
}

void Parser::reference() {
    std::size_t m = marker();
    assert_advance(K::RefMarker);
    // Only a bracket that touches the reference is its supplement; after a space it is ordinary
    // markup.
    if (directly_at(K::LeftBracket)) content_block();
    wrap(m, K::Ref);
}

// The opening `$` is consumed inside the math mode, so the first token of the body is already read
// as math. The closing one is consumed there too, and with_modes then reads what follows in the
// outer mode.
void Parser::equation() {
    std::size_t m = marker();
    with_modes(LexerMode::Math, {NewlineMode::Continue}, [&] {
        assert_advance(K::Dollar);
        std::size_t body = marker();
        while (!at(K::End) && !at(K::Dollar)) {
            if (at_set(kMathExprStart)) {
                math_expr_prec(0, K::End);
            } else {
                consume_unexpected();
            }
        }
        wrap(body, K::Math);
        expect_closing(m, K::Dollar);
    });
    wrap(m, K::Equation);
}

// Parses one expression after `#` and returns to markup. The Stop mode ends it at the line break
// unless a nested construct in brackets switches to Continue.
void Parser::embedded_code() {
    with_modes(LexerMode::Code, {NewlineMode::Stop}, [&] {
        assert_advance(K::Hash);
        // The expression has to touch the `#`. The `return` leaves only the lambda, so the markup
        // mode is still restored.
        if (had_trivia() || at(K::End)) {
            report_expected("expression");
            return;
        }
        bool statement = at_set(kStatementKeywords);
        bool atomic_start = at_set(kAtomicCodeStart);
        // Atomic parsing takes calls and field accesses but no operators: in `#a + b` only `a` is
        // code, and ` + b` is read again as markup.
        code_expr_prec(true, 0);
        // For `#-1`, code_primary has reported a missing expression and left the `-` in place.
        // Consuming the token replaces that empty error by one on the token itself.
        if (!atomic_start) consume_unexpected();
        if (statement) {
            if (at(K::End) || at(K::RightBracket)) return;
            if (at(K::Semicolon)) {
                advance();
            } else {
                report_expected("semicolon or line break");
            }
        } else if (directly_at(K::Semicolon)) {
            // After a plain expression a semicolon is optional and only taken if it touches it, so
            // `#x ;` keeps the semicolon as markup.
            advance();
        }
    });
}

// ---- code -------------------------------------------------------------------

void Parser::statements(KindSet stop) {
    while (!at_set(stop)) {
        // The mode is set for each statement anew. A line break makes the next token End, which
        // finishes the statement; on leaving the mode the token gets its own kind back and the
        // loop goes on with the next statement.
        with_newline_mode({NewlineMode::ContextualContinue}, [&] {
            if (at_set(kCodeExprStart)) {
                code_expr();
                // The stop sets in use contain End, so a statement ended by a line break needs no
                // semicolon.
                if (!at_set(stop)) {
                    if (at(K::Semicolon)) {
                        advance();
                    } else {
                        report_expected("semicolon or line break");
                        if (at(K::Label)) {
                            hint_last("labels can only be applied in markup mode");
                            hint_last("try wrapping your code in a markup block (`[ ]`)");
                        }
                    }
                }
            } else {
                consume_unexpected();
            }
        });
    }
}

// Continue undoes a Stop or column rule from outside, so a block begun in embedded code may span
// lines; each statement sets its own mode inside.
void Parser::code_block() {
    Depth depth(*this);
    if (!depth.ok) return;
    std::size_t m = marker();
    with_modes(LexerMode::Code, {NewlineMode::Continue}, [&] {
        assert_advance(K::LeftBrace);
        std::size_t body = marker();
        // A `]` or `)` ends the block as well and stays unconsumed. The brace is then marked as
        // unclosed, and the outer construct can still find its closer.
        statements({K::End, K::RightBrace, K::RightBracket, K::RightParen});
        wrap(body, K::Code);
        expect_closing(m, K::RightBrace);
    });
    wrap(m, K::CodeBlock);
}

void Parser::content_block() {
    Depth depth(*this);
    if (!depth.ok) return;
    std::size_t m = marker();
    with_modes(LexerMode::Markup, {NewlineMode::Continue}, [&] {
        assert_advance(K::LeftBracket);
        // As in strong_or_emph, spaces after the opening and before the closing bracket are part
        // of the content. The content counts as the start of a line, so `[= Title]` holds a
        // heading.
        std::size_t body = nodes_.size() - token_.n_trivia;
        markup_run(true, {K::End, K::RightBracket});
        flush_trivia();
        wrap(body, K::Markup);
        expect_closing(m, K::RightBracket);
    });
    wrap(m, K::ContentBlock);
}

namespace {

// A higher `prec` binds tighter; `right` marks operators that group from the right.
struct BinOp {
    std::size_t prec;
    bool right;
};

// Assignments are the weakest operators and the only ones that group from the right. The two-word
// `not in` has no token of its own here and is put together in code_expr_prec_body.
std::optional<BinOp> binary_op(K k) {
    switch (k) {
        case K::Star:
        case K::Slash:
            return BinOp{6, false};
        case K::Plus:
        case K::Minus:
            return BinOp{5, false};
        case K::EqEq:
        case K::ExclEq:
        case K::Lt:
        case K::LtEq:
        case K::Gt:
        case K::GtEq:
        case K::In:
            return BinOp{4, false};
        case K::And:
            return BinOp{3, false};
        case K::Or:
            return BinOp{2, false};
        case K::Eq:
        case K::PlusEq:
        case K::HyphEq:
        case K::StarEq:
        case K::SlashEq:
            return BinOp{1, true};
        default:
            return std::nullopt;
    }
}

}  // namespace

// Precedence climbing: after the first operand, operators are taken as long as they bind at least
// as tightly as `min_prec`. In `a + b * c` the right side of `+` is parsed with minimum 6, so it
// takes the `*` and becomes `b * c`. In `a - b - c` the second `-` with 5 is refused there, and
// the outer loop wraps `a - b` as its left operand.
void Parser::code_expr_prec_body(bool atomic, std::size_t min_prec) {
    Depth depth(*this);
    if (!depth.ok) return;
    std::size_t m = marker();
    if (!atomic && at_set(kUnaryOps)) {
        // `not` has the level of the comparisons: `not a == b` negates the comparison, while `not
        // a and b` negates only `a`. Signs use 7, above the binary operators, so `-a * b` is `(-a)
        // * b`; calls and field accesses do not look at `min_prec` and still bind tighter.
        std::size_t prec = at(K::Not) ? 4 : 7;
        advance();
        code_expr_prec(false, prec);
        wrap(m, K::Unary);
    } else {
        code_primary(atomic);
    }

    Links links(*this);
    while (true) {
        if (directly_at(K::LeftParen) || directly_at(K::LeftBracket)) {
            if (!links.add()) break;
            args();
            wrap(m, K::FuncCall);
            continue;
        }
        bool field_access = false;
        if (directly_at(K::Dot)) {
            // A copy of the lexer looks one token ahead without moving the real one. In markup,
            // the dot in `#name. Next` is followed by a space, so it stays a full stop and does
            // not start a field access.
            Lexer ahead = lexer_;
            field_access = ahead.next().first == K::Ident;
        }
        // An atomic expression ends here unless a field follows directly; the operators below are
        // for full code.
        if (atomic && !field_access) break;
        if (at(K::Dot)) {
            if (!links.add()) break;
            advance();
            expect(K::Ident);
            wrap(m, K::FieldAccess);
            continue;
        }
        std::optional<BinOp> op = binary_op(current());
        if (!op) {
            // `not` between operands can only begin `not in`. The level has to be tested before
            // `not` is consumed, or a tighter-binding operand would take a word that belongs to
            // the outer level.
            if (min_prec <= 4 && at(K::Not)) {
                advance();
                if (at(K::In)) {
                    op = BinOp{4, false};
                } else {
                    report_expected("keyword `in`");
                    break;
                }
            } else {
                break;
            }
        }
        // Tested before the operator is consumed, so that an enclosing call can take it.
        if (op->prec < min_prec) break;
        if (!links.add()) break;
        advance();
        // One more than its own level makes an operator group from the left. Assignments pass
        // their level unchanged, so `a = b = c` becomes `a = (b = c)`.
        code_expr_prec(false, op->right ? op->prec : op->prec + 1);
        wrap(m, K::Binary);
    }
}

// Parses one operand by its first token and consumes nothing when it reports a missing expression.
// With `atomic` set, an identifier followed by `=>` is just the identifier, and `_` is refused.
void Parser::code_primary(bool atomic) {
    std::size_t m = marker();
    switch (current()) {
        case K::Ident:
            advance();
            if (!atomic && at(K::Arrow)) {
                // The name alone becomes the parameter list, so `x => y` has the same shape as
                // `(x) => y`.
                wrap(m, K::Params);
                assert_advance(K::Arrow);
                code_expr();
                wrap(m, K::Closure);
            }
            return;
        case K::Underscore:
            if (atomic) break;
            advance();
            if (at(K::Eq)) {
                advance();
                code_expr();
                wrap(m, K::DestructAssignment);
            } else if (at(K::Arrow)) {
                wrap(m, K::Params);
                advance();
                code_expr();
                wrap(m, K::Closure);
            } else {
                // An underscore has a meaning only as a target or a parameter; on its own it is
                // marked, although it has been consumed.
                nodes_[m].mark_expected("expression");
            }
            return;
        case K::LeftBrace:
            code_block();
            return;
        case K::LeftBracket:
            content_block();
            return;
        case K::LeftParen:
            paren_construct(atomic);
            return;
        case K::Dollar:
            equation();
            return;
        case K::Let:
            let_binding();
            return;
        case K::Set:
            set_rule();
            return;
        case K::Show:
            show_rule();
            return;
        case K::Context:
            contextual(atomic);
            return;
        case K::If:
            conditional();
            return;
        case K::While:
            while_loop();
            return;
        case K::For:
            for_loop();
            return;
        case K::Import:
            module_import();
            return;
        case K::Include:
            advance();
            code_expr();
            wrap(m, K::ModuleInclude);
            return;
        case K::Break:
            advance();
            wrap(m, K::LoopBreak);
            return;
        case K::Continue:
            advance();
            wrap(m, K::LoopContinue);
            return;
        case K::Return:
            advance();
            // The value is optional. A line break or a closer gives a kind that cannot start an
            // expression, and the node then holds only the keyword.
            if (at_set(kCodeExprStart)) code_expr();
            wrap(m, K::FuncReturn);
            return;
        case K::Raw:
        case K::None:
        case K::Auto:
        case K::Int:
        case K::Float:
        case K::Bool:
        case K::Numeric:
        case K::Str:
        case K::Label:
            advance();
            return;
        case K::Error:
            // A token the lexer refused (a malformed number, an unclosed
            // string) already carries its own message: it stands for the
            // expression instead of an "expected expression" that would hide it.
            advance();
            return;
        default:
            break;
    }
    report_expected("expression");
}

void Parser::block() {
    if (at(K::LeftBrace)) {
        code_block();
    } else if (at(K::LeftBracket)) {
        content_block();
    } else {
        report_expected("block");
    }
}

// Handles `let x`, `let x = v`, `let f(a) = v` and `let (a, b) = v`. The value may be omitted only
// after a plain name; a function or a pattern makes the `=` required.
void Parser::let_binding() {
    std::size_t m = marker();
    assert_advance(K::Let);
    std::size_t name = marker();
    bool closure = false;
    bool required = false;
    if (at(K::Ident)) {
        advance();
        if (directly_at(K::LeftParen)) {
            std::size_t p = marker();
            params();
            wrap(p, K::Params);
            closure = required = true;
        }
    } else {
        std::set<std::string> seen;
        pattern(false, seen, std::nullopt);
        required = true;
    }
    if (required) {
        if (expect(K::Eq)) code_expr();
    } else if (advance_if(K::Eq)) {
        code_expr();
    }
    // Name, parameters and body together form the closure, so this wrap comes before the one that
    // adds the `let` keyword.
    if (closure) wrap(name, K::Closure);
    wrap(m, K::LetBinding);
}

void Parser::set_rule() {
    std::size_t m = marker();
    assert_advance(K::Set);
    std::size_t target = marker();
    expect(K::Ident);
    while (at(K::Dot)) {
        advance();
        expect(K::Ident);
        // Wrapping from the same marker nests to the left: `a.b.c` becomes an access of `c` on the
        // access of `b` on `a`.
        wrap(target, K::FieldAccess);
    }
    args();
    if (at(K::If)) {
        advance();
        code_expr();
    }
    wrap(m, K::SetRule);
}

void Parser::show_rule() {
    std::size_t m = marker();
    assert_advance(K::Show);
    // Remembered so that a missing colon is reported directly behind `show`, even though it is
    // noticed only after the selector was parsed. The insertion shifts the selector but not `m`,
    // which lies before it.
    std::size_t after_keyword = before_trivia();
    if (!at(K::Colon)) code_expr();
    if (at(K::Colon)) {
        advance();
        code_expr();
    } else {
        insert_expected(after_keyword, "colon");
    }
    wrap(m, K::ShowRule);
}

void Parser::contextual(bool atomic) {
    std::size_t m = marker();
    assert_advance(K::Context);
    // The flag is passed on, so in markup `#context a + b` covers only `a`, as embedded code would
    // without the keyword.
    code_expr_prec(atomic, 0);
    wrap(m, K::Contextual);
}

// An `else if` calls this routine again directly, so it counts a level of its own for every link
// of such a chain.
void Parser::conditional() {
    Depth depth(*this);
    if (!depth.ok) return;
    std::size_t m = marker();
    assert_advance(K::If);
    code_expr();
    block();
    if (advance_if(K::Else)) {
        if (at(K::LeftBrace)) {
            code_block();
        } else if (at(K::LeftBracket)) {
            content_block();
        } else if (at(K::If)) {
            conditional();
        } else {
            report_expected("block");
        }
    }
    wrap(m, K::Conditional);
}

void Parser::while_loop() {
    std::size_t m = marker();
    assert_advance(K::While);
    code_expr();
    block();
    wrap(m, K::WhileLoop);
}

void Parser::for_loop() {
    std::size_t m = marker();
    assert_advance(K::For);
    std::set<std::string> seen;
    pattern(false, seen, std::nullopt);
    // In `for a, b in c` the comma is marked, but the second pattern is still parsed. Otherwise
    // the `in` would not be found and more errors would follow.
    if (at(K::Comma)) {
        std::size_t comma = advance();
        nodes_[comma].mark_unexpected();
        nodes_[comma].add_hint("destructuring patterns must be wrapped in parentheses");
        if (at_set(kPatternStart)) pattern(false, seen, std::nullopt);
    }
    expect(K::In);
    code_expr();
    block();
    wrap(m, K::ForLoop);
}

void Parser::module_import() {
    std::size_t m = marker();
    assert_advance(K::Import);
    code_expr();
    if (advance_if(K::As)) expect(K::Ident);
    if (advance_if(K::Colon)) {
        if (at(K::LeftParen)) {
            // Parentheses let the list of items run over several lines; without them it ends where
            // the statement does.
            with_newline_mode({NewlineMode::Continue}, [&] {
                std::size_t open = marker();
                advance();
                import_items();
                expect_closing(open, K::RightParen);
            });
        } else if (!advance_if(K::Star)) {
            import_items();
        }
    }
    wrap(m, K::ModuleImport);
}

// Each item is wrapped as a path even if it is a single name, and a rename encloses that path. A
// missing comma is only reported, so the next round starts with the token that stood in its place.
void Parser::import_items() {
    std::size_t m = marker();
    while (!at_set(kTerminators)) {
        std::size_t item = marker();
        if (at(K::Ident)) {
            advance();
        } else {
            consume_unexpected();
        }
        while (at(K::Dot)) {
            advance();
            expect(K::Ident);
        }
        wrap(item, K::ImportItemPath);
        if (at(K::As)) {
            advance();
            expect(K::Ident);
            wrap(item, K::RenamedImportItem);
        }
        if (!at_set(kTerminators)) expect(K::Comma);
    }
    wrap(m, K::ImportItems);
}

// Parses what stands in parentheses as an array, a dictionary or a single expression in
// parentheses, and returns which one it was. paren_construct needs the answer to decide about a
// second reading.
K Parser::group() {
    std::size_t m = marker();
    std::optional<K> kind;
    std::size_t count = 0;
    bool maybe_parens = true;
    std::set<std::string> seen;
    with_newline_mode({NewlineMode::Continue}, [&] {
        assert_advance(K::LeftParen);
        // A leading colon settles the kind before there is an item, which makes `(:)` an empty
        // dictionary while `()` is an empty array.
        if (advance_if(K::Colon)) kind = K::Dict;
        while (!at_set(kTerminators)) {
            if (!at(K::Dots) && !at_set(kCodeExprStart)) {
                consume_unexpected();
                continue;
            }
            group_item(kind, maybe_parens, seen);
            ++count;
            if (!at_set(kTerminators) && expect(K::Comma)) maybe_parens = false;
        }
        expect_closing(m, K::RightParen);
    });
    // One item without a comma, spread or pair is only put in parentheses: `(a)` is an expression,
    // `(a,)` an array of one. When only spreads were seen, `kind` is unset and the result is an
    // array.
    K result = (count == 1 && maybe_parens) ? K::Parenthesized : kind.value_or(K::Array);
    wrap(m, result);
    return result;
}

// The first item that is not a spread fixes the kind unless a leading colon did. Later items of
// the other sort are marked: `(a, b: 1)` flags the pair and `(a: 1, b)` flags the `b`.
void Parser::group_item(std::optional<K>& kind, bool& maybe_parens, std::set<std::string>& seen) {
    std::size_t mi = marker();
    if (at(K::Dots)) {
        advance();
        code_expr();
        wrap(mi, K::Spread);
        maybe_parens = false;
        return;
    }
    code_expr();
    if (at(K::Colon)) {
        advance();
        code_expr();
        SyntaxNode& key = nodes_[mi];
        // Read before the key may be turned into an error, since that would change what its kind
        // says.
        K pair = key.kind() == K::Ident ? K::Named : K::Keyed;
        // Names and string keys share one set, with strings compared by their decoded value, so
        // `(a: 1, "a": 2)` is a duplicate. Other keys are not compared.
        std::optional<std::string> key_text;
        if (key.kind() == K::Ident) key_text = key.text().str();
        if (key.kind() == K::Str) key_text = string_literal_value(key.text().view());
        if (key_text) {
            if (seen.contains(*key_text)) {
                key.turn_into_error("duplicate key: " + *key_text);
            } else {
                seen.insert(*key_text);
            }
        }
        wrap(mi, pair);
        maybe_parens = false;
        if (kind == K::Array) {
            nodes_[mi].mark_expected("expression");
        } else {
            kind = K::Dict;
        }
    } else if (kind == K::Dict) {
        nodes_[mi].mark_expected("named or keyed pair");
    } else {
        kind = K::Array;
    }
}

// ---- arguments, parameters, patterns ----------------------------------------

void Parser::args() {
    // A space before the list is reported, but the list is still parsed, so its contents do not
    // cause further errors.
    if (!directly_at(K::LeftParen) && !directly_at(K::LeftBracket)) {
        report_expected("argument list");
        if (at(K::LeftParen) || at(K::LeftBracket))
            hint_last("there may not be any spaces before the argument list");
    }
    // Taken after a possible insertion of the error above, which would otherwise have shifted the
    // position it names.
    std::size_t m = marker();
    if (at(K::LeftParen)) {
        with_newline_mode({NewlineMode::Continue}, [&] {
            std::size_t open = marker();
            advance();
            std::set<std::string> seen;
            while (!at_set(kTerminators)) {
                if (at_set(kItemStart)) {
                    arg(seen);
                    if (!at_set(kTerminators)) expect(K::Comma);
                } else {
                    consume_unexpected();
                }
            }
            expect_closing(open, K::RightParen);
        });
    }
    while (directly_at(K::LeftBracket)) content_block();
    wrap(m, K::Args);
}

// Parses one call argument. Whether it is named shows only after the expression, when a colon
// follows, so the part before it is parsed as an expression first and judged as a name afterwards.
void Parser::arg(std::set<std::string>& seen) {
    std::size_t ma = marker();
    if (at(K::Dots)) {
        advance();
        code_expr();
        wrap(ma, K::Spread);
        return;
    }
    // Has to be saved before the expression is parsed, as the token is gone afterwards. It is the
    // first token only, which is the whole name in the one case where it is used.
    std::string text(current_text());
    code_expr();
    if (at(K::Colon)) {
        advance();
        // The reference is valid only until nodes are pushed again, so the key is dealt with
        // before the value is parsed.
        SyntaxNode& key = nodes_[ma];
        if (key.kind() == K::Ident) {
            if (seen.contains(text)) {
                key.turn_into_error("duplicate argument: " + text);
            } else {
                seen.insert(text);
            }
        } else {
            key.mark_expected("identifier");
        }
        code_expr();
        wrap(ma, K::Named);
    }
}

// Parses a parameter list with its parentheses but does not wrap it: the callers do so, as each
// has a marker of its own.
void Parser::params() {
    Depth depth(*this);
    if (!depth.ok) return;
    with_newline_mode({NewlineMode::Continue}, [&] {
        std::set<std::string> seen;
        bool sink = false;
        std::size_t open = marker();
        assert_advance(K::LeftParen);
        while (true) {
            switch (current()) {
                case K::End:
                case K::RightBrace:
                case K::RightBracket:
                case K::Semicolon:
                    if (!too_deep_) nodes_[open].turn_into_error("unclosed delimiter");
                    // Leaves only the lambda, so the newline mode is still restored.
                    return;
                case K::RightParen:
                    advance();
                    return;
                default:
                    break;
            }
            if (at_set(kPatternItemStart)) {
                param(seen, sink);
                if (!at_set(kTerminators)) expect(K::Comma);
            } else {
                consume_unexpected();
            }
        }
    });
}

void Parser::param(std::set<std::string>& seen, bool& sink) {
    std::size_t mp = marker();
    if (at(K::Dots)) {
        advance();
        // The name is optional: a bare `..` accepts further arguments without binding them.
        if (at_set(kAtomicCodeStart)) pattern_leaf(false, seen, "parameter");
        wrap(mp, K::Spread);
        // Done after wrapping, so in `(..a, ..b)` the whole second spread becomes the error.
        if (sink) nodes_[mp].turn_into_error("only one argument sink is allowed");
        sink = true;
        return;
    }
    pattern(false, seen, "parameter");
    if (at(K::Colon)) {
        advance();
        // A default value needs a plain name before the colon, so a destructuring pattern there is
        // marked.
        if (nodes_[mp].kind() != K::Ident) nodes_[mp].mark_expected("identifier");
        code_expr();
        wrap(mp, K::Named);
    }
}

// `reassign` means that existing places are assigned to and not new names bound. `seen` is shared
// across nested patterns, so a repeated name is found at any depth; an underscore binds nothing
// and may be repeated.
void Parser::pattern(bool reassign, std::set<std::string>& seen,
                     std::optional<std::string_view> dupe) {
    if (at(K::LeftParen)) {
        destructuring(reassign, seen);
    } else if (at(K::Underscore)) {
        advance();
    } else {
        pattern_leaf(reassign, seen, dupe);
    }
}

// Parses a single target. `dupe` is the word for a repeated name in the message, with `binding` as
// the default.
void Parser::pattern_leaf(bool reassign, std::set<std::string>& seen,
                          std::optional<std::string_view> dupe) {
    if (is_keyword(current())) {
        std::size_t index = advance();
        nodes_[index].mark_expected("pattern");
        return;
    }
    if (!at_set(kAtomicCodeStart)) {
        report_expected("pattern");
        return;
    }
    std::size_t ml = marker();
    std::string text(current_text());
    // An atomic expression is read whole, so `a.b` is consumed in one piece. It is a fine target
    // for an assignment, which returns on the next line; a new binding has to be an identifier,
    // and anything else is marked.
    code_expr_prec(true, 0);
    if (reassign || ml >= nodes_.size()) return;
    SyntaxNode& node = nodes_[ml];
    if (node.kind() == K::Ident) {
        if (seen.contains(text)) {
            node.turn_into_error("duplicate " + std::string(dupe.value_or("binding")) + ": " +
                                 text);
        } else {
            seen.insert(text);
        }
    } else {
        node.mark_expected("pattern");
    }
}

void Parser::destructuring_body(bool reassign, std::set<std::string>& seen) {
    Depth depth(*this);
    if (!depth.ok) return;
    std::size_t m = marker();
    bool sink = false;
    bool maybe_parens = true;
    std::size_t count = 0;
    with_newline_mode({NewlineMode::Continue}, [&] {
        assert_advance(K::LeftParen);
        while (!at_set(kTerminators)) {
            if (!at_set(kPatternItemStart)) {
                consume_unexpected();
                continue;
            }
            destructuring_item(reassign, seen, sink, maybe_parens);
            ++count;
            if (!at_set(kTerminators) && expect(K::Comma)) maybe_parens = false;
        }
        expect_closing(m, K::RightParen);
    });
    // As in group, a single item without comma or sink counts as parenthesised, so `(a)` is a
    // pattern in parentheses and not a destructuring of one element. A named item has cleared
    // `maybe_parens` already.
    wrap(m, (maybe_parens && count == 1 && !sink) ? K::Parenthesized : K::Destructuring);
}

void Parser::destructuring_item(bool reassign, std::set<std::string>& seen, bool& sink,
                                bool& maybe_parens) {
    std::size_t mi = marker();
    if (at(K::Dots)) {
        advance();
        if (at_set(kAtomicCodeStart)) pattern_leaf(reassign, seen, std::nullopt);
        wrap(mi, K::Spread);
        if (sink) nodes_[mi].turn_into_error("only one destructuring sink is allowed");
        sink = true;
        return;
    }
    // Two tokens are needed to see whether this is `key: pattern`. If no colon follows the name,
    // it is read again as a pattern. For a real key that does not happen, so the key is not
    // entered in `seen`: only the pattern after the colon binds names.
    Checkpoint cp = checkpoint();
    bool named = false;
    if (at(K::Ident)) {
        advance();
        named = at(K::Colon);
    }
    if (!named) {
        restore(cp);
        pattern(reassign, seen, std::nullopt);
    }
    if (at(K::Colon)) {
        advance();
        // Reached without a plain key when something like `a.b` was parsed as a pattern and a
        // colon follows.
        if (nodes_[mi].kind() != K::Ident) nodes_[mi].mark_expected("identifier");
        pattern(reassign, seen, std::nullopt);
        wrap(mi, K::Named);
        maybe_parens = false;
    }
}

// What a parenthesis opens is known only behind its closer: `=` makes it a destructuring and `=>`
// a parameter list. It is therefore read as a group first and, if needed, restored and read again.
// Nested constructs would be read repeatedly at each level, so a finished second reading is kept
// and replayed. In atomic mode neither form can follow and one reading is enough.
void Parser::paren_construct(bool atomic) {
    if (atomic) {
        group();
        return;
    }
    std::size_t key = token_.start;
    if (auto it = memo_.find(key); it != memo_.end()) {
        for (std::size_t i = it->second.begin; i < it->second.end; ++i)
            nodes_.push_back(memo_store_[i]);
        // Continue after the stored read; the nodes just appended stay, even if
        // the enclosing reading holds a different number of nodes before them.
        const Checkpoint& after = it->second.checkpoint;
        lexer_.jump(after.cursor);
        lexer_.set_mode(after.mode);
        token_ = after.token;
        // The stored kind was judged under the newline mode of the earlier reading, which may
        // differ from the present one.
        token_.kind = effective_kind(token_, nl_mode_);
        return;
    }
    Checkpoint cp = checkpoint();
    K kind = group();
    // Past the nesting limit the input is consumed; reading again would lose it.
    if (too_deep_) return;
    // `(a) = 1` is no destructuring: the group stays as it is, and the operator loop in
    // code_expr_prec_body takes the `=` as an ordinary assignment.
    if (at(K::Eq) && kind != K::Parenthesized) {
        restore(cp);
        std::size_t m = marker();
        std::set<std::string> seen;
        destructuring(true, seen);
        if (!expect(K::Eq)) return;
        code_expr();
        wrap(m, K::DestructAssignment);
    } else if (at(K::Arrow)) {
        restore(cp);
        std::size_t m = marker();
        params();
        wrap(m, K::Params);
        if (!expect(K::Arrow)) return;
        code_expr();
        wrap(m, K::Closure);
    } else {
        return;
    }
    // Remember the re-read so that an enclosing re-read replays it.
    std::size_t begin = memo_store_.size();
    for (std::size_t i = cp.node_len; i < nodes_.size(); ++i) memo_store_.push_back(nodes_[i]);
    // Stored only after a complete second reading; a failed `expect` above has returned before
    // this. The offset identifies the construct because the text does not change during a parse.
    memo_.emplace(key, MemoEntry{begin, memo_store_.size(), checkpoint()});
}

// ---- math -------------------------------------------------------------------

void Parser::math_expr_prec_body(std::size_t min_prec, K stop) {
    Depth depth(*this);
    if (!depth.ok) return;
    std::size_t m = marker();
    bool continuable = false;
    switch (current()) {
        case K::Hash:
            embedded_code();
            break;
        case K::MathIdent:
        case K::FieldAccess:
            continuable = true;
            advance();
            // Only a parenthesis that touches the identifier makes a call; otherwise it is a
            // separate delimited group.
            if (directly_at(K::MathText) && current_text() == "(") {
                math_args();
                wrap(m, K::FuncCall);
                continuable = false;
            }
            break;
        case K::Dot:
        case K::Comma:
        case K::Semicolon:
        case K::RightParen:
            // Outside of arguments these signs separate nothing and are shown as they are.
            advance_as(K::MathText);
            break;
        case K::Text:
        case K::MathText:
        case K::MathShorthand: {
            auto cls = math_class_of_text(current_text());
            // Marks operands that read together with a bracket right behind them, such as a letter
            // or a run of letters.
            continuable = cls == MathClass::Alphabetic || all_alphabetic(current_text());
            if (cls == MathClass::Opening) {
                math_delimited();
            } else {
                advance();
            }
            break;
        }
        case K::Linebreak:
        case K::MathAlignPoint:
            advance();
            break;
        case K::Escape:
        case K::Str:
            continuable = true;
            advance();
            break;
        case K::Root: {
            advance();
            std::size_t radicand = marker();
            // Level 2 admits scripts but no fraction: the root in `√a^2` covers the exponent,
            // whereas `√a/b` is the root of `a` divided by `b`.
            math_expr_prec(2, stop);
            strip_math_parens(radicand);
            wrap(m, K::MathRoot);
            break;
        }
        case K::Prime:
            continuable = true;
            while (at(K::Prime)) {
                std::size_t primes = marker();
                advance();
                while (directly_at(K::Prime)) advance();
                wrap(primes, K::MathPrimes);
            }
            break;
        default:
            report_expected("expression");
            break;
    }

    // Joins an operand with the bracket that touches it, so in `a(b)/c` the fraction takes `a(b)`
    // as its numerator and not just the bracket.
    if (continuable && !had_trivia() && math_class_of_text(current_text()) == MathClass::Opening) {
        math_delimited();
        wrap(m, K::Math);
    }

    // True while primes stand behind the base without an enclosing attachment. They are kept open
    // so that a script can join them: `a'_b` becomes one attachment with base, primes and
    // subscript.
    bool primed = false;
    Links links(*this);
    while (true) {
        if (at(K::End) || at(stop)) return;
        if (directly_at(K::MathText)) {
            // A factorial sign becomes part of the operand. Other text that touches it starts an
            // expression of its own, so this one ends there.
            if (current_text() == "!") {
                if (!links.add()) return;
                advance();
                wrap(m, K::Math);
                continue;
            }
            if (primed) wrap(m, K::MathAttach);
            return;
        }
        if (directly_at(K::Prime)) {
            if (!links.add()) return;
            std::size_t primes = marker();
            advance();
            while (directly_at(K::Prime)) advance();
            wrap(primes, K::MathPrimes);
            primed = true;
            // The top of the loop returns at `stop` without wrapping, so the primes have to be
            // attached here first.
            if (at(stop)) wrap(m, K::MathAttach);
            continue;
        }
        if (at(K::Underscore) || at(K::Hat) || at(K::Slash)) {
            bool frac = at(K::Slash);
            K kind = frac ? K::MathFrac : K::MathAttach;
            std::size_t prec = frac ? 1 : 2;
            // A fraction takes the primed base as a finished numerator, so the attachment is
            // closed before it.
            if (frac && primed) wrap(m, K::MathAttach);
            if (prec < min_prec) return;
            // The parentheses in `(a + b)/c` only group the numerator and are not to be shown;
            // this waits until it is certain that the fraction belongs to this operand.
            if (frac) strip_math_parens(m);
            if (!links.add()) return;
            // After `_` the operand stops at `^` and the other way round, so both scripts in
            // `a_b^c` belong to `a`. The same sign twice nests instead: `a_b_c` gives `b` the
            // subscript `c`.
            K op_stop = at(K::Underscore) ? K::Hat : at(K::Hat) ? K::Underscore : K::End;
            // The operand may carry scripts but no fraction, so `a/b/c` groups as `(a/b)/c`.
            std::size_t next_min = 2;
            advance();
            std::size_t operand = marker();
            math_expr_prec(next_min, op_stop);
            strip_math_parens(operand);
            // The operand ended at the other script sign; its script goes into the same attachment
            // node.
            if (at(K::Underscore) || at(K::Hat)) {
                advance();
                std::size_t second = marker();
                math_expr_prec(next_min, K::End);
                strip_math_parens(second);
            }
            wrap(m, kind);
            // The primes now sit inside this node; wrapping again would nest
            // it in an attachment of nothing.
            primed = false;
            continue;
        }
        if (primed) wrap(m, K::MathAttach);
        return;
    }
}

// Parses from an opening delimiter to the next closing one. The two need not be a pair, so `[0,
// 1)` is delimited as well. Without a closer the content becomes a plain Math node and no error is
// raised.
void Parser::math_delimited() {
    Depth depth(*this);
    if (!depth.ok) return;
    std::size_t m = marker();
    advance();
    if (at(K::End) || at(K::Dollar)) {
        wrap(m, K::Math);
        return;
    }
    std::size_t body = marker();
    while (true) {
        // Has to come before the test for an expression, because a `)` would also be accepted
        // there as plain text.
        if (math_class_of_text(current_text()) == MathClass::Closing && !at(K::End)) {
            wrap(body, K::Math);
            if (at(K::RightParen)) {
                advance_as(K::MathText);
            } else {
                advance();
            }
            wrap(m, K::MathDelimited);
            return;
        }
        if (at_set(kMathExprStart)) {
            math_expr_prec(0, K::End);
        } else {
            consume_unexpected();
        }
        if (at(K::End) || at(K::Dollar)) {
            wrap(m, K::Math);
            return;
        }
    }
}

// Makes grouping parentheses recognisable as such by giving them the paren kinds and turning the
// node into plain Math. Their nodes stay, so no source text is lost. Other delimiters, such as
// square brackets, are left alone.
void Parser::strip_math_parens(std::size_t marker) {
    if (marker >= nodes_.size()) return;
    SyntaxNode& node = nodes_[marker];
    if (node.kind() != K::MathDelimited || !node.is_inner()) return;
    auto kids = node.children();
    if (kids.size() < 2 || kids.front().text() != "(" || kids.back().text() != ")") return;
    auto* children = node.children_mut();
    children->front().change_kind(K::LeftParen);
    children->back().change_kind(K::RightParen);
    node.change_kind(K::Math);
}

// Returns the number of expressions parsed; unexpected tokens are consumed but not counted.
std::size_t Parser::math_exprs_until_arg_stop() {
    std::size_t count = 0;
    while (!at_set(kMathArgStop)) {
        if (at_set(kMathExprStart)) {
            math_expr_prec(0, K::End);
            ++count;
        } else {
            consume_unexpected();
        }
    }
    return count;
}

// Parses the arguments of a math call. Commas separate arguments and semicolons rows: `(1, 2; 3,
// 4)` becomes two arrays, while `(1, 2)` without a semicolon stays flat.
void Parser::math_args() {
    Depth depth(*this);
    if (!depth.ok) return;
    std::size_t m = marker();
    advance_as(K::LeftParen);
    bool positional = true;
    bool has_rows = false;
    std::size_t row_start = marker();
    std::set<std::string> seen;
    while (!at(K::End) && !at(K::Dollar) && !at(K::RightParen)) {
        positional = math_arg(seen);
        switch (current()) {
            case K::Comma:
                advance();
                // A named argument does not belong to a row, so the next row starts behind it.
                if (!positional) row_start = marker();
                break;
            case K::Semicolon:
                if (!positional) row_start = marker();
                wrap(row_start, K::Array);
                advance();
                row_start = marker();
                has_rows = true;
                break;
            case K::End:
            case K::Dollar:
            case K::RightParen:
                break;
            default:
                report_expected("comma or semicolon");
                break;
        }
    }
    // The last row has no semicolon behind it. It is wrapped only if there were rows before,
    // something follows the last semicolon and the final argument is positional.
    if (row_start != marker() && has_rows && positional) wrap(row_start, K::Array);
    expect_closing(m, K::RightParen);
    wrap(m, K::Args);
}

// Parses one argument up to its separator and returns whether it was positional. Spreads and names
// are recognised here with the help of the lexer, since the same characters mean something else in
// ordinary math.
bool Parser::math_arg(std::set<std::string>& seen) {
    std::size_t ma = marker();
    std::size_t start = token_.start;
    if (at(K::Dot)) {
        if (auto dots = lex_math_spread_argument(lexer_, start)) {
            // The lexer helper supplies a new node in place of the dot already read, so the
            // current token is replaced before it is pushed.
            token_.node = std::move(*dots);
            token_.kind = K::Dots;
            advance();
            std::size_t exprs = marker();
            std::size_t count = math_exprs_until_arg_stop();
            if (count == 1) {
                wrap(ma, K::Spread);
            } else if (count > 1) {
                wrap(exprs, K::Math);
                wrap(ma, K::Spread);
            } else {
                std::vector<SyntaxNode> dots_text;
                dots_text.push_back(SyntaxNode::leaf(K::MathText, SharedString(".")));
                dots_text.push_back(SyntaxNode::leaf(K::MathText, SharedString(".")));
                // Dots with nothing to spread are ordinary text, so the spread token is exchanged
                // for two text dots.
                nodes_[ma] = SyntaxNode::inner(K::Math, std::move(dots_text));
            }
            return true;
        }
    }
    bool named = false;
    if (at(K::MathText) || at(K::MathIdent) || at(K::Underscore)) {
        if (auto name_node = lex_math_named_argument(lexer_, start)) {
            std::string name(text_.substr(start, lexer_.cursor() - start));
            token_.kind = name_node->kind();
            token_.node = std::move(*name_node);
            advance();
            // The token behind the name is pushed as a colon whatever kind the math lexer gave it.
            advance_as(K::Colon);
            if (seen.contains(name)) {
                nodes_[ma].turn_into_error("duplicate argument: " + name);
            } else {
                seen.insert(name);
            }
            named = true;
        }
    }
    std::size_t value = marker();
    std::size_t count = math_exprs_until_arg_stop();
    if (count == 0) {
        if (named) report_expected("expression");
        // With the trivia flushed, an empty positional argument is placed behind the spaces,
        // directly at its separator, and not in front of them.
        flush_trivia();
    }
    // Several expressions, or none, are gathered in one Math node, so an argument's value is a
    // single node: `f(a, , b)` has an empty one in the middle.
    if (count != 1) wrap(value, K::Math);
    if (named) wrap(ma, K::Named);
    return !named;
}

}  // namespace

SyntaxNode parse(std::string_view text) {
    TimingScope scope("parse");
    Parser p(text, LexerMode::Markup);
    // Only the end of the text stops the run, so a stray `]` is reported and parsing continues
    // behind it.
    p.markup_run(true, {K::End});
    return p.finish(K::Markup);
}

SyntaxNode parse_code(std::string_view text) {
    TimingScope scope("parse code");
    Parser p(text, LexerMode::Code);
    p.statements({K::End});
    return p.finish(K::Code);
}

SyntaxNode parse_math(std::string_view text) {
    TimingScope scope("parse math");
    Parser p(text, LexerMode::Math);
    // The loop of equation() without its delimiters: a `$` is not a way out here but an unexpected
    // token.
    while (!p.at(K::End)) {
        if (p.at_set(kMathExprStart)) {
            p.math_expr_prec(0, K::End);
        } else {
            p.consume_unexpected();
        }
    }
    return p.finish(K::Math);
}

}  // namespace quorel::syntax
