// Equations cached across compilations. Evaluating a document again after an
// edit evaluates every equation again, though most are unchanged. An equation
// of plain math (no embedded code, no method calls) reads nothing of the
// evaluator but the names it looks up, and whatever its calls read through
// the engine: its value is cached per syntax tree, with those lookups and the
// engine's inputs tracked.
#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "evaluator.hpp"
#include "memo.hpp"

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel::eval {

void hash(Hasher128& h, const NameCall& call) {
    h.write_str(call.name.view());
    h.write_bool(call.code);
}

void record_code_name(const EvalState& state, std::string_view name,
                      const HintedMessageResult<const Binding*>& found) {
    state.names->record(NameCall{SharedString(name), true}, math_name_answer(found));
}

Hash128 math_name_answer(const HintedMessageResult<const Binding*>& found) {
    Hasher128 h;
    if (found) {
        h.write_u64(0);
        hash_binding(**found, h);
    } else {
        h.write_u64(1);
        hash_str_slice(found.error().as_span(), h);
    }
    return h.finish128();
}

namespace {

using K = SyntaxKind;

// Kinds whose evaluation reads no scope and runs no code: literals,
// punctuation and trivia.
bool inert_leaf(K kind) {
    switch (kind) {
        case K::Dollar:
        case K::Space:
        case K::Linebreak:
        case K::Escape:
        case K::Shorthand:
        case K::MathShorthand:
        case K::MathText:
        case K::MathAlignPoint:
        case K::MathPrimes:
        case K::LeftParen:
        case K::RightParen:
        case K::Comma:
        case K::Semicolon:
        case K::Colon:
        case K::Underscore:
        case K::Hat:
        case K::Prime:
        case K::Slash:
        case K::Root:
        case K::Dot:
        case K::Str:
        case K::LineComment:
        case K::BlockComment:
            return true;
        default:
            return false;
    }
}

// The key of an equation whose syntax is plain math: names are looked up
// only as math identifiers, and calls go to a named function, never to a
// method that could change a variable. None for any other equation.
//
// The key covers the tree as evaluation sees it: every node's kind, span
// and text, inner nodes' child counts and numbering bounds (error traces
// read them).
//
// Each node takes one word for its kind, span and count (its text's length
// or its children): the span's number in the low 48 bits, the kind above
// it, then whether the node is inner, then the count. A count too large for
// its 7 bits, or a span in another file than the equation's, is marked with
// the escape count and follows in full. Texts follow in whole words, the last
// one padded with zeros, so that every write stays word-aligned. An inner
// node's bound and children come when it is taken from the stack: each
// child's word in order (with a leaf's text), the inner ones pushed to be
// expanded in turn. Without `Hashing`, only whether there is a key (a zero
// one when there is).
template <bool Hashing = true>
std::optional<Hash128> plain_math_key(const SyntaxNode& equation) {
    constexpr uint64_t kEscape = 127;
    if (!equation.is_inner()) return std::nullopt;
    Hasher128 h;
    const uint64_t file = equation.span().bits >> 48;
    h.write_u64(file);
    auto write_node = [&](K kind, bool inner, uint64_t span, std::size_t count) {
        static_assert(sizeof(K) == 1);
        if constexpr (!Hashing) return;
        const bool small = count < kEscape && span >> 48 == file;
        h.write_u64((span & NodeSpan::kNumberMask) | uint64_t(kind) << 48 | uint64_t(inner) << 56 |
                    (small ? uint64_t(count) : kEscape) << 57);
        if (!small) {
            h.write_u64(count);
            h.write_u64(span);
        }
    };
    // A leaf is written whole; false for one evaluation would look up or run.
    auto write_leaf = [&](const SyntaxNode& node, bool name) {
        const K kind = node.kind();
        if (!inert_leaf(kind) && kind != K::MathIdent && !(name && kind == K::Ident)) return false;
        if constexpr (!Hashing) return true;
        std::string_view text = node.text().view();
        write_node(kind, false, node.span().bits, text.size());
        // Byte by byte: most texts here are one or two bytes long.
        uint64_t word = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            word |= uint64_t(uint8_t(text[at])) << (8 * (at % 8));
            if (at % 8 == 7 || at + 1 == text.size()) {
                h.write_u64(word);
                word = 0;
            }
        }
        return true;
    };
    absl::InlinedVector<const SyntaxNode*, 16> todo{&equation};
    write_node(equation.kind(), true, equation.span().bits, equation.children().size());
    while (!todo.empty()) {
        const SyntaxNode* node = todo.back();
        todo.pop_back();
        std::span<const SyntaxNode> kids = node->children();
        // The child that is an argument's or field's name, which is no lookup.
        std::size_t name_at = kids.size();
        switch (node->kind()) {
            case K::Equation:
            case K::Math:
            case K::MathDelimited:
            case K::MathAttach:
            case K::MathFrac:
            case K::MathRoot:
            case K::MathPrimes:
            case K::Args:
            case K::Array:
                break;
            case K::FuncCall:
                if (kids.empty() || kids.front().kind() != K::MathIdent) return std::nullopt;
                break;
            case K::Named:
                name_at = 0;
                break;
            case K::FieldAccess:
                if (kids.empty()) return std::nullopt;
                name_at = kids.size() - 1;
                break;
            default:
                return std::nullopt;
        }
        if constexpr (Hashing) h.write_u64(node->upper_bound());
        for (std::size_t i = 0; i < kids.size(); ++i) {
            const SyntaxNode& kid = kids[i];
            if (kid.is_error_node()) return std::nullopt;
            if (kid.is_leaf()) {
                if (!write_leaf(kid, i == name_at)) return std::nullopt;
                continue;
            }
            write_node(kid.kind(), true, kid.span().bits, kid.children().size());
            todo.push_back(&kid);
        }
    }
    if constexpr (!Hashing) return Hash128{};
    return h.finish128();
}

DiagResult<Value> eval_equation_uncached(EvalState& state, ast::Equation node) {
    EquationElem equation;
    equation.block = ast::equation_is_block(node);
    Value body = QTRY(eval_math(state, node.body()));
    equation.body = body.get<Content>();
    return Value(make_content(std::move(equation)));
}

// The key of an equation of a file's markup from its source text: what its
// tree holds follows from the text (an equation parses alike wherever it
// stands in a file's markup) and from where the file's numbering put it. The
// numbering of a subtree follows from its node count and its range, which
// the equation's own number, its first child's (the opening dollar, a leaf,
// one stride further) and its bound give. None for a tree of another shape;
// whether the tree is plain math is checked only when a key misses.
std::optional<Hash128> equation_text_key(const SyntaxNode& equation, std::string_view text) {
    if (!equation.is_inner() || equation.len() != text.size()) return std::nullopt;
    std::span<const SyntaxNode> kids = equation.children();
    if (kids.empty() || !kids.front().is_leaf()) return std::nullopt;
    Hasher128 h;
    h.write_u64(~uint64_t{0});  // no file id: apart from every tree key
    h.write_u64(equation.span().bits);
    h.write_u64(kids.front().span().bits);
    h.write_u64(equation.upper_bound());
    h.write_str(text);
    return h.finish128();
}

// What a cached run of plain math reads: the engine's inputs and the names.
template <class Result>
using PlainMathCache =
    MemoCache<Result, Tracked<CompileHost>, Tracked<TraceTarget>, TrackedMut<DiagnosticSink>,
              Tracked<NestingRoute>, Tracked<MathNames>>;

// For a cached body: the state evaluates in the body's engine, and reads its
// own scopes only through the names' handle.
struct LentState {
    EvalState& state;
    PassContext outer;
    const Tracked<MathNames>* outer_names;
    LentState(EvalState& s, const PassContext& engine, const Tracked<MathNames>* names)
        : state(s), outer(std::exchange(s.engine, engine)), outer_names(s.names) {
        state.names = names;
    }
    ~LentState() {
        state.names = outer_names;
        state.engine = outer;
    }
    LentState(const LentState&) = delete;
    LentState& operator=(const LentState&) = delete;
};

// The cached evaluation under `key`, with the names looked up through
// `names_handle`; `is_plain` tells, only on a miss, whether the equation may
// be cached (its tree is plain math), and `plain` receives whether it was.
template <class IsPlain>
DiagResult<Value> eval_equation_keyed(EvalState& state, ast::Equation node, const Hash128& key,
                                      const Tracked<MathNames>& names_handle, IsPlain&& is_plain,
                                      bool& plain) {
    PassContext& engine = state.engine;
    static NoDestructor<PlainMathCache<DiagResult<Value>>> cache;
    const Tracked<CompileHost> host = host_handle(*engine.host);
    const Tracked<TraceTarget> trace = trace_handle(*engine.trace);
    const TrackedMut<DiagnosticSink> sink(*engine.sink);
    const Tracked<NestingRoute> route = NestingRoute::track(*engine.route);
    if (std::optional<DiagResult<Value>> hit =
            cache->lookup(key, host, trace, sink, route, names_handle)) {
        plain = true;
        return std::move(*hit);
    }
    if (!is_plain()) return eval_equation_uncached(state, node);
    plain = true;
    auto body = [&](const Tracked<CompileHost>& host_in, const Tracked<TraceTarget>& trace_in,
                    const TrackedMut<DiagnosticSink>& sink_in,
                    const Tracked<NestingRoute>& route_in, const Tracked<MathNames>& names_in) {
        BodyContext run(engine, host_in, trace_in, route_in);
        DiagResult<Value> result = [&] {
            LentState lend(state, run.engine(), &names_in);
            return eval_equation_uncached(state, node);
        }();
        hand_on(sink_in, run.diagnostics());
        return result;
    };
    return cache->run(key, body, host, trace, sink, route, names_handle);
}

// What a cached run could not replay: an inspected span, introspection,
// or an engine without the inputs the cache tracks.
// Only outside a context (as in a file's markup), which the run then
// cannot read. An equation may be cached inside a cached stretch's run
// (`in_run`), its names looked up through the stretch's handle; a stretch
// may not.
bool equation_cacheable(const EvalState& state, bool in_run = false) {
    const PassContext& engine = state.engine;
    return !(state.inspected || (state.names && !in_run) || engine.introspector || !engine.host ||
             !engine.trace || !engine.sink || !engine.route || state.context.location ||
             state.context.styles);
}

}  // namespace

// The names of a stretch of equations, made on first use.
struct EquationNames::Held {
    MathNames names;
    Tracked<MathNames> handle;
    explicit Held(const Scopes* scopes) : names{scopes}, handle(names) {}
};
EquationNames::EquationNames() = default;
EquationNames::EquationNames(const Tracked<MathNames>& run_names) noexcept
    : run_names_(&run_names) {}
EquationNames::~EquationNames() = default;
void EquationNames::forget() noexcept {
    held_.reset();
}

struct EquationNamesAccess {
    static const Tracked<MathNames>& handle(EquationNames& names, const Scopes& scopes) {
        if (names.run_names_) return *names.run_names_;
        if (!names.held_ || names.held_->names.scopes != &scopes)
            names.held_ = std::make_unique<EquationNames::Held>(&scopes);
        return names.held_->handle;
    }
};

DiagResult<Value> eval_equation(EvalState& state, ast::Equation node) {
    if (!equation_cacheable(state, true)) return eval_equation_uncached(state, node);
    const std::optional<Hash128> key = plain_math_key(node.node());
    if (!key) return eval_equation_uncached(state, node);
    bool plain = false;
    if (state.names)
        return eval_equation_keyed(
            state, node, *key, *state.names, [] { return true; }, plain);
    const MathNames names{&state.scopes};
    return eval_equation_keyed(
        state, node, *key, Tracked<MathNames>(names), [] { return true; }, plain);
}

DiagResult<Value> eval_equation(EvalState& state, ast::Equation node,
                                std::optional<std::string_view> text, EquationNames& names,
                                bool& plain) {
    plain = false;
    if (!equation_cacheable(state, true)) return eval_equation_uncached(state, node);
    const Tracked<MathNames>& handle =
        state.names ? *state.names : EquationNamesAccess::handle(names, state.scopes);
    if (text) {
        if (const std::optional<Hash128> key = equation_text_key(node.node(), *text))
            return eval_equation_keyed(
                state, node, *key, handle,
                [&] { return plain_math_key<false>(node.node()).has_value(); }, plain);
    }
    const std::optional<Hash128> key = plain_math_key(node.node());
    if (!key) return eval_equation_uncached(state, node);
    return eval_equation_keyed(
        state, node, *key, handle, [] { return true; }, plain);
}

namespace {

// The plain stretches' pieces, keyed by their text and places.
PlainMathCache<DiagResult<SharedVector<Content>>>& plain_stretches() {
    static NoDestructor<PlainMathCache<DiagResult<SharedVector<Content>>>> cache;
    return *cache;
}

// Whether two nodes are the same, `kept` one of those an entry holds (a
// leaf or an inner node with children): a leaf by its kind, place and text,
// an inner node by its shared record, found by its children's storage, which
// cannot change or be freed while the entry holds it (and so neither can its
// text, its numbering nor its children).
bool same_kid(const SyntaxNode& kept, const SyntaxNode& now) {
    if (kept.kind() != now.kind()) return false;
    if (kept.is_inner()) return now.is_inner() && kept.children().data() == now.children().data();
    // A leaf's kind, text and place. An unchanged leaf's text is the same
    // storage, or the same bytes held inline: the same handle bytes are the
    // same text, and only others are compared as texts.
    if (!now.is_leaf()) return false;
    const SharedString& was = kept.text();
    const SharedString& is = now.text();
    return (std::memcmp(&was, &is, sizeof(SharedString)) == 0 || was == is) &&
           kept.span() == now.span();
}

// The keys of plain stretches by the nodes they were made from, found again
// where a markup's unread nodes start with the same ones. The key is made
// from what the nodes hold, and the stretch's end and contents follow from
// the nodes alone, given whether a statement comes just before (a space
// after one is skipped) and, for a stretch that ran to the markup's end
// rather than to a paragraph break, that it still does. Entries are dropped
// by the memo caches' eviction step once no compilation of the last
// `max_age` used them, as the memo's own runs are.
class StretchesByNodes final : public memo_detail::CacheBase {
  public:
    struct Found {
        Hash128 key;
        std::size_t kids = 0;         // the nodes the stretch stands on
        std::size_t length = 0;       // their text's
        std::size_t last_length = 0;  // the last one's
    };

    StretchesByNodes() { register_cache(); }
    ~StretchesByNodes() override { unregister(); }
    StretchesByNodes(const StretchesByNodes&) = delete;
    StretchesByNodes& operator=(const StretchesByNodes&) = delete;

    std::optional<Found> find(std::span<const SyntaxNode> rest, bool after_statement) {
        // A document without plain math asks at every stretch it starts.
        if (rest.empty() || entries_held_.load(std::memory_order_relaxed) == 0) return std::nullopt;
        std::lock_guard guard(lock_);
        auto it = entries_.find(rest.front().span().bits);
        if (it == entries_.end()) return std::nullopt;
        Entry& entry = it->second;
        const std::size_t count = entry.kids.size();
        if (entry.after_statement != after_statement || rest.size() < count ||
            (entry.open_end && rest.size() != count))
            return std::nullopt;
        for (std::size_t i = 0; i < count; ++i)
            if (!same_kid(entry.kids[i], rest[i])) return std::nullopt;
        entry.last_used = memo_detail::current_generation();
        return Found{entry.key, count, entry.length, entry.kids.back().len()};
    }

    // Whether `kids` can be found by identity: leaves and inner nodes with
    // children.
    static bool keepable(std::span<const SyntaxNode> kids) {
        for (const SyntaxNode& kid : kids)
            if (!kid.is_leaf() && !(kid.is_inner() && !kid.children().empty())) return false;
        return !kids.empty();
    }

    void keep(std::span<const SyntaxNode> kids, bool after_statement, const Hash128& key) {
        if (!keepable(kids)) return;
        const bool open_end = kids.back().kind() != SyntaxKind::Parbreak;
        std::size_t length = 0;
        for (const SyntaxNode& kid : kids) length += kid.len();
        Entry entry{std::vector<SyntaxNode>(kids.begin(), kids.end()),
                    key,
                    length,
                    open_end,
                    after_statement,
                    memo_detail::current_generation()};
        std::lock_guard guard(lock_);
        // What it replaces goes with `entry`, after the lock.
        std::swap(entries_.try_emplace(kids.front().span().bits).first->second, entry);
        entries_held_.store(entries_.size(), std::memory_order_relaxed);
    }

    void evict(uint64_t generation, uint64_t max_age) override {
        if (generation < max_age) return;
        const uint64_t oldest_kept = generation - max_age;
        std::vector<Entry> dropped;  // released after the lock
        std::lock_guard guard(lock_);
        for (auto it = entries_.begin(); it != entries_.end();) {
            if (it->second.last_used < oldest_kept) {
                dropped.push_back(std::move(it->second));
                entries_.erase(it++);
            } else {
                ++it;
            }
        }
        entries_held_.store(entries_.size(), std::memory_order_relaxed);
    }

  private:
    struct Entry {
        std::vector<SyntaxNode> kids;
        Hash128 key;
        std::size_t length = 0;
        bool open_end = false;  // ran to the markup's end
        bool after_statement = false;
        uint64_t last_used = 0;
    };
    std::mutex lock_;
    absl::flat_hash_map<uint64_t, Entry> entries_;  // by the first node's place
    std::atomic<std::size_t> entries_held_{0};      // its size, read without the lock
};

StretchesByNodes& stretches_by_nodes() {
    static NoDestructor<StretchesByNodes> memory;
    return *memory;
}

}  // namespace

DiagResult<bool> eval_known_plain_stretch(EvalState& state, MarkupStream& stream,
                                          EquationNames& names, std::vector<Content>& pieces) {
    // As `eval_plain_stretch` asks before it keys a stretch.
    if (!stream.knows_text() || memo_single_compilation() ||
        !equation_cacheable(state, names.run_names() != nullptr))
        return false;
    const std::optional<StretchesByNodes::Found> found =
        stretches_by_nodes().find(stream.rest(), stream.after_statement());
    if (!found) return false;
    PassContext& engine = state.engine;
    const Tracked<CompileHost> host = host_handle(*engine.host);
    const Tracked<TraceTarget> trace = trace_handle(*engine.trace);
    const TrackedMut<DiagnosticSink> sink(*engine.sink);
    const Tracked<NestingRoute> route = NestingRoute::track(*engine.route);
    const Tracked<MathNames>& names_handle = EquationNamesAccess::handle(names, state.scopes);
    std::optional<DiagResult<SharedVector<Content>>> hit =
        plain_stretches().lookup(found->key, host, trace, sink, route, names_handle);
    if (!hit) return false;
    if (!*hit) return std::unexpected(std::move(*hit).error());
    pieces.insert(pieces.end(), (*hit)->begin(), (*hit)->end());
    stream.skip_kids(found->kids, found->length, found->last_length);
    return true;
}

DiagResult<PlainStretch> eval_plain_stretch(EvalState& state, MarkupStream& stream,
                                            EquationNames& names, std::vector<Content>& pieces) {
    // A process that compiles once evaluates each file once: nothing would
    // be reused.
    if (!stream.knows_text() || memo_single_compilation() ||
        !equation_cacheable(state, names.run_names() != nullptr))
        return PlainStretch{false, stream.remaining() + 1};
    // Where the stretch ends, and whether it holds an equation: text alone
    // is made faster than a stretch is looked up.
    MarkupStream probe = stream;
    std::size_t count = 0;
    absl::InlinedVector<ast::Expression, 16> equations;
    while (std::optional<ast::Expression> expr = probe.next()) {
        ++count;
        const SyntaxKind kind = expr->kind();
        if (kind == SyntaxKind::Equation) {
            equations.push_back(*expr);
            continue;
        }
        // Besides equations, leaves whose evaluation reads nothing but their text.
        if (!binds_nothing(kind) || !expr->node().is_leaf()) return PlainStretch{false, count};
        if (kind == SyntaxKind::Parbreak) break;
    }
    if (equations.empty()) return PlainStretch{false, std::max<std::size_t>(count, 1)};
    static constexpr uint64_t kStretchIdentity = 0x71726c2d73747263;
    Hasher128 h;
    h.write_u64(kStretchIdentity);
    h.write_length_prefix(count);
    MarkupStream keyed = stream;
    for (std::size_t i = 0; i < count; ++i) {
        const ast::Expression expr = *keyed.next();
        h.write_u8(uint8_t(expr.kind()));
        if (expr.kind() != SyntaxKind::Equation) {
            h.write_u64(expr.span().bits);
            h.write_str(expr.node().text().view());
            continue;
        }
        const std::optional<std::string_view> text = keyed.last_text();
        const std::optional<Hash128> equation_key =
            text ? equation_text_key(expr.node(), *text) : std::nullopt;
        if (!equation_key) return PlainStretch{false, count};
        h.write_hash(*equation_key);
    }
    const Hash128 key = h.finish128();
    const std::span<const SyntaxNode> kids = probe.kids_since(stream);
    stretches_by_nodes().keep(kids, stream.after_statement(), key);

    PassContext& engine = state.engine;
    PlainMathCache<DiagResult<SharedVector<Content>>>* cache = &plain_stretches();
    const Tracked<CompileHost> host = host_handle(*engine.host);
    const Tracked<TraceTarget> trace = trace_handle(*engine.trace);
    const TrackedMut<DiagnosticSink> sink(*engine.sink);
    const Tracked<NestingRoute> route = NestingRoute::track(*engine.route);
    const Tracked<MathNames>& names_handle = EquationNamesAccess::handle(names, state.scopes);
    auto take = [&](DiagResult<SharedVector<Content>> made) -> DiagResult<PlainStretch> {
        if (!made) return std::unexpected(std::move(made).error());
        for (const Content& piece : *made) pieces.push_back(piece);
        stream = probe;
        return PlainStretch{true, 0};
    };
    if (std::optional<DiagResult<SharedVector<Content>>> hit =
            cache->lookup(key, host, trace, sink, route, names_handle))
        return take(std::move(*hit));
    // Only a stretch whose equations are plain math reads nothing else.
    for (const ast::Expression& equation : equations)
        if (!plain_math_key<false>(equation.node())) return PlainStretch{false, count};
    const MarkupStream start = stream;
    auto body = [&](const Tracked<CompileHost>& host_in, const Tracked<TraceTarget>& trace_in,
                    const TrackedMut<DiagnosticSink>& sink_in,
                    const Tracked<NestingRoute>& route_in,
                    const Tracked<MathNames>& names_in) -> DiagResult<SharedVector<Content>> {
        BodyContext run(engine, host_in, trace_in, route_in);
        DiagResult<SharedVector<Content>> result = [&]() -> DiagResult<SharedVector<Content>> {
            // The leaves look nothing up; each equation is its own cached
            // run inside this one, so that an edit of the stretch evaluates
            // again only the equations it changed.
            LentState lend(state, run.engine(), nullptr);
            SharedVector<Content> made;
            made.reserve(count);
            MarkupStream at = start;
            for (std::size_t i = 0; i < count; ++i) {
                const ast::Expression expr = *at.next();
                if (expr.kind() != SyntaxKind::Equation) {
                    made.push_back(markup_piece(QTRY(eval_expression(state, expr)), expr));
                    continue;
                }
                const Hash128 equation_key = *equation_text_key(expr.node(), *at.last_text());
                Value value = QTRY(eval_expression_with(state, expr, [&] {
                    bool plain = false;
                    return eval_equation_keyed(
                        state, expr.to<ast::Equation>(), equation_key, names_in,
                        [] { return true; }, plain);
                }));
                made.push_back(markup_piece(std::move(value), expr));
            }
            return made;
        }();
        hand_on(sink_in, run.diagnostics());
        return result;
    };
    return take(cache->run(key, body, host, trace, sink, route, names_handle));
}

namespace {

// What a kept stretch may hold at its top; the rest binds names, attaches
// to the pieces before it or jumps.
bool keepable(SyntaxKind kind) {
    if (is_statement(kind)) return false;
    switch (kind) {
        case SyntaxKind::Label:
        case SyntaxKind::LoopBreak:
        case SyntaxKind::LoopContinue:
        case SyntaxKind::FuncReturn:
            return false;
        default:
            return true;
    }
}

// A kept stretch's pieces, with the nodes its key names by address: held
// by the entry, they stay where they are while it lives.
struct KeptStretch {
    SharedVector<Content> pieces;
    Rc<std::vector<SyntaxNode>> nodes;
};

// The key of a stretch's nodes: each node's kind and span, an inner node's
// shared record by its address (with its counters), a leaf's text by its
// shared storage's address or, when short and held inline, by its bytes.
// An edit's file takes over the nodes it did not change, records and texts
// included, so the stretches around the change key as before.
std::optional<Hash128> kept_stretch_key(std::span<const SyntaxNode> nodes, bool after_statement) {
    static constexpr uint64_t kKeptStretch = 0x71726c2d6b657074;
    Hasher128 h;
    h.write_u64(kKeptStretch);
    h.write_bool(after_statement);
    h.write_length_prefix(nodes.size());
    for (const SyntaxNode& node : nodes) {
        h.write_u64(node.span().bits);
        h.write_u8(uint8_t(node.kind()));
        if (node.is_error_node()) return std::nullopt;
        if (node.is_inner()) {
            h.write_u8(1);
            h.write_address(node.children().data());
            h.write_u64(node.len());
            h.write_u64(node.descendant_count());
            h.write_u64(node.upper_bound());
            continue;
        }
        const std::string_view text = node.text().view();
        h.write_u8(0);
        if (text.size() <= 15) {
            h.write_str(text);
        } else {
            h.write_address(text.data());
            h.write_u64(text.size());
        }
    }
    return h.finish128();
}

}  // namespace

DiagResult<PlainStretch> eval_kept_stretch(EvalState& state, MarkupStream& stream,
                                           EquationNames& names, std::vector<Content>& pieces) {
    if (memo_single_compilation() || !equation_cacheable(state, names.run_names() != nullptr))
        return PlainStretch{false, 0};
    MarkupStream probe = stream;
    std::size_t count = 0;
    bool costly = false;
    while (std::optional<ast::Expression> expr = probe.next()) {
        ++count;
        const SyntaxKind kind = expr->kind();
        if (!keepable(kind)) return PlainStretch{false, count};
        if (kind != SyntaxKind::Equation && !(binds_nothing(kind) && expr->node().is_leaf()))
            costly = true;
        if (kind == SyntaxKind::Parbreak) break;
    }
    // Text and equations alone are the plain stretch's.
    if (!costly) return PlainStretch{false, 0};

    const std::span<const SyntaxNode> nodes = probe.kids_since(stream);
    const std::optional<Hash128> key = kept_stretch_key(nodes, stream.after_statement());
    if (!key) return PlainStretch{false, count};

    PassContext& engine = state.engine;
    static NoDestructor<PlainMathCache<DiagResult<KeptStretch>>> cache;
    const Tracked<CompileHost> host = host_handle(*engine.host);
    const Tracked<TraceTarget> trace = trace_handle(*engine.trace);
    const TrackedMut<DiagnosticSink> sink(*engine.sink);
    const Tracked<NestingRoute> route = NestingRoute::track(*engine.route);
    const MathNames scopes{&state.scopes};
    // Within a run, its names; else a handle of the stretch's own, since
    // what the markup evaluated before may have bound any name.
    std::optional<Tracked<MathNames>> own_names;
    if (!names.run_names()) own_names.emplace(scopes);
    const Tracked<MathNames>& names_handle = own_names ? *own_names : *names.run_names();
    if (std::optional<DiagResult<KeptStretch>> hit =
            cache->lookup(*key, host, trace, sink, route, names_handle)) {
        for (const Content& piece : (*hit)->pieces) pieces.push_back(piece);
        stream = probe;
        return PlainStretch{true, 0};
    }
    const MarkupStream start = stream;
    MarkupStream at = start;
    bool keep = true;
    auto body = [&](const Tracked<CompileHost>& host_in, const Tracked<TraceTarget>& trace_in,
                    const TrackedMut<DiagnosticSink>& sink_in,
                    const Tracked<NestingRoute>& route_in,
                    const Tracked<MathNames>& names_in) -> DiagResult<KeptStretch> {
        BodyContext run(engine, host_in, trace_in, route_in);
        const bool touched = std::exchange(state.touched_scopes, false);
        DiagResult<KeptStretch> result = [&]() -> DiagResult<KeptStretch> {
            // Each lookup goes through the names' handle, and equations are
            // evaluated within this run, their names recorded with the rest.
            LentState lend(state, run.engine(), &names_in);
            SharedVector<Content> made;
            made.reserve(count);
            for (std::size_t i = 0; i < count && !state.flow; ++i) {
                const ast::Expression expr = *at.next();
                made.push_back(markup_piece(QTRY(eval_expression(state, expr)), expr));
            }
            return KeptStretch{std::move(made),
                               Rc<std::vector<SyntaxNode>>::make(nodes.begin(), nodes.end())};
        }();
        keep = !state.touched_scopes && !state.flow;
        state.touched_scopes = touched || state.touched_scopes;
        hand_on(sink_in, run.diagnostics());
        return result;
    };
    DiagResult<KeptStretch> made = cache->run_keyed_after(
        [&](const DiagResult<KeptStretch>& result) -> std::optional<Hash128> {
            if (!result || !keep) return std::nullopt;
            return *key;
        },
        body, host, trace, sink, route, names_handle);
    // What ran may have bound a name the equations' answers read.
    if (!keep) names.forget();
    if (!made) return std::unexpected(std::move(made).error());
    for (const Content& piece : made->pieces) pieces.push_back(piece);
    stream = at;
    return PlainStretch{true, 0};
}

namespace {

// Where a run of stretches may end: before a stretch whose first node's
// place hashes to one value in 32, so that the runs past an edit start and
// end where they did; and after so many stretches at the most.
constexpr std::size_t kRunStretches = 128;
bool run_may_end_before(const SyntaxNode& node) {
    return (node.span().bits * 0x9e3779b97f4a7c15) >> 59 == 0;
}

// The runs' pieces, and their nodes by the first one's place.
PlainMathCache<DiagResult<SharedVector<Content>>>& kept_runs() {
    static NoDestructor<PlainMathCache<DiagResult<SharedVector<Content>>>> cache;
    return *cache;
}
StretchesByNodes& runs_by_nodes() {
    static NoDestructor<StretchesByNodes> memory;
    return *memory;
}

// Whether the `count` expressions from where `stream` stands are leaves
// that look nothing up (text, spaces, breaks, quotes).
bool text_alone(MarkupStream stream, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<ast::Expression> expr = stream.next();
        if (!expr) return true;
        if (!binds_nothing(expr->kind()) || !expr->node().is_leaf()) return false;
    }
    return true;
}

// The handles a run is looked up and made with. The names are the
// markup's, which it forgets whenever something may have bound one: the
// runs of a markup then ask each name once.
struct RunHandles {
    Tracked<CompileHost> host;
    Tracked<TraceTarget> trace;
    TrackedMut<DiagnosticSink> sink;
    Tracked<NestingRoute> route;
    const Tracked<MathNames>& names;
    RunHandles(EvalState& state, EquationNames& markup_names)
        : host(host_handle(*state.engine.host)),
          trace(trace_handle(*state.engine.trace)),
          sink(*state.engine.sink),
          route(NestingRoute::track(*state.engine.route)),
          names(EquationNamesAccess::handle(markup_names, state.scopes)) {}
};

}  // namespace

DiagResult<bool> eval_kept_run(EvalState& state, MarkupStream& stream, EquationNames& names,
                               std::vector<Content>& pieces) {
    if (!stream.knows_text() || memo_single_compilation() || !equation_cacheable(state))
        return false;
    const std::span<const SyntaxNode> rest = stream.rest();
    if (rest.empty()) return false;
    std::optional<RunHandles> handles;
    if (const std::optional<StretchesByNodes::Found> found =
            runs_by_nodes().find(rest, stream.after_statement())) {
        handles.emplace(state, names);
        const std::optional<DiagResult<SharedVector<Content>>> hit =
            kept_runs().lookup(found->key, handles->host, handles->trace, handles->sink,
                               handles->route, handles->names);
        // Only runs that ended well are kept.
        if (hit && *hit) {
            pieces.insert(pieces.end(), (*hit)->begin(), (*hit)->end());
            stream.skip_kids(found->kids, found->length, found->last_length);
            return true;
        }
    }
    // What a run does not hold, at once: a statement or a label.
    {
        MarkupStream probe = stream;
        const std::optional<ast::Expression> first = probe.next();
        if (!first || !keepable(first->kind())) return false;
    }
    if (!handles) handles.emplace(state, names);

    PassContext& engine = state.engine;
    const bool after_statement = stream.after_statement();
    MarkupStream at = stream;
    std::size_t stretches = 0;
    bool keep = true;
    auto body = [&](const Tracked<CompileHost>& host_in, const Tracked<TraceTarget>& trace_in,
                    const TrackedMut<DiagnosticSink>& sink_in,
                    const Tracked<NestingRoute>& route_in,
                    const Tracked<MathNames>& names_in) -> DiagResult<SharedVector<Content>> {
        BodyContext run(engine, host_in, trace_in, route_in);
        const bool touched = std::exchange(state.touched_scopes, false);
        DiagResult<SharedVector<Content>> result = [&]() -> DiagResult<SharedVector<Content>> {
            // Each stretch as the markup's loop takes it, its names asked
            // through the run's handle and its own cache asked within the
            // run, so that what it reads is recorded for the run as well.
            LentState lend(state, run.engine(), &names_in);
            EquationNames run_names(names_in);
            std::vector<Content> made;
            while (!at.rest().empty()) {
                if (stretches > 0 &&
                    (stretches == kRunStretches || run_may_end_before(at.rest().front())))
                    break;
                if (QTRY(eval_known_plain_stretch(state, at, run_names, made))) {
                    ++stretches;
                    continue;
                }
                const PlainStretch kept = QTRY(eval_kept_stretch(state, at, run_names, made));
                if (kept.taken) {
                    ++stretches;
                    // What it bound or left is not run again: the run ends
                    // here and is not kept.
                    if (state.touched_scopes || state.flow) break;
                    continue;
                }
                if (kept.skip != 0) break;
                const PlainStretch plain = QTRY(eval_plain_stretch(state, at, run_names, made));
                if (plain.taken) {
                    ++stretches;
                    continue;
                }
                // Text alone, evaluated piece by piece; anything else is left
                // to the markup's loop.
                if (!text_alone(at, plain.skip)) break;
                for (std::size_t i = 0; i < plain.skip; ++i) {
                    const std::optional<ast::Expression> expr = at.next();
                    if (!expr) break;
                    made.push_back(markup_piece(QTRY(eval_expression(state, *expr)), *expr));
                }
                ++stretches;
            }
            return SharedVector<Content>(std::span<const Content>(made));
        }();
        keep = !state.touched_scopes && !state.flow;
        state.touched_scopes = touched || state.touched_scopes;
        hand_on(sink_in, run.diagnostics());
        return result;
    };
    // Each run made is a key of its own: its nodes are found to be the
    // same by identity before it is looked up, so that the key only tells
    // it apart from the other runs, and its nodes are not hashed.
    static std::atomic<uint64_t> runs_made{0};
    std::optional<Hash128> run_key;
    DiagResult<SharedVector<Content>> made = kept_runs().run_keyed_after(
        [&](const DiagResult<SharedVector<Content>>& result) -> std::optional<Hash128> {
            if (!result || !keep || stretches == 0 ||
                !StretchesByNodes::keepable(at.kids_since(stream)))
                return std::nullopt;
            static constexpr uint64_t kKeptRun = 0x71726c2d72756e73;
            Hasher128 h;
            h.write_u64(kKeptRun);
            h.write_u64(runs_made.fetch_add(1, std::memory_order_relaxed));
            run_key = h.finish128();
            return run_key;
        },
        body, handles->host, handles->trace, handles->sink, handles->route, handles->names);
    // What ran may have bound a name the equations' answers read.
    if (!keep) names.forget();
    if (!made) return std::unexpected(std::move(made).error());
    if (stretches == 0) return false;
    if (run_key) runs_by_nodes().keep(at.kids_since(stream), after_statement, *run_key);
    pieces.insert(pieces.end(), made->begin(), made->end());
    stream = at;
    return true;
}

}  // namespace quorel::eval

namespace quorel {

Hash128 TrackTraits<eval::MathNames>::answer(const eval::MathNames& names,
                                             const eval::NameCall& call) {
    return eval::math_name_answer(call.code ? scopes_get(*names.scopes, call.name.view())
                                            : scopes_get_in_math(*names.scopes, call.name.view()));
}

}  // namespace quorel
