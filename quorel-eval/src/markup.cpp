// Markup into content: the markup kinds build their elements, embedded code
// is displayed, labels attach to the content before them, and set rules style
// the rest of their markup.
#include <string>

#include "evaluator.hpp"
#include "quorel/utils/stack_growth.hpp"

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel::eval {

// Walks the children of a markup node and gathers them into one content sequence. eval_markup
// first offers its position to helpers that can take several children at once; what they leave
// comes singly from MarkupStream::next, is evaluated, and is then displayed or, for a label,
// attached to an earlier piece. A nested body gets its own stream, while a set or show rule
// recurses on the same stream, so the rule's content uses up the rest. state.flow stops these
// loops early, and the names kept for equations must be forgotten before anything that could
// change a binding.
bool is_statement(SyntaxKind kind) {
    switch (kind) {
        case SyntaxKind::LetBinding:
        case SyntaxKind::SetRule:
        case SyntaxKind::ShowRule:
        case SyntaxKind::ModuleImport:
        case SyntaxKind::ModuleInclude:
            return true;
        default:
            return false;
    }
}

namespace {

// The capability lookup is itself optional, so it is tested before the call; an element without
// one can be labelled.
bool unlabellable(const Content& content) {
    return content.element().capability &&
           content.element().capability(capability::unlabellable) != nullptr;
}

Diagnostic warning_at(NodeSpan span, std::string message, std::string hint = {}) {
    Diagnostic warning;
    warning.severity = Severity::warning;
    warning.span = span;
    warning.message = SharedString(message);
    if (!hint.empty()) warning.hints.push_back(SharedString(hint));
    return warning;
}

// Searches backwards for the nearest piece that can take the label. With three pieces of which the
// last is unlabellable, i visits 2 and then 1, and the label lands on index 1. Only this call's
// pieces are in reach: content before a set or show rule sits in the outer call's vector, so a
// label right after the rule cannot attach to it.
void attach_label(EvalState& state, std::vector<Content>& pieces, Label label, NodeSpan span) {
    // Testing i before lowering it lets the unsigned index stop at zero, and an empty vector goes
    // straight to the warning below.
    for (std::size_t i = pieces.size(); i-- > 0;) {
        if (unlabellable(pieces[i])) continue;
        // The warning points at the content that already has a label; the new label's own span is
        // used only when nothing takes it.
        if (content_label(pieces[i]))
            state.warn(warning_at(pieces[i].span(), "content labelled multiple times",
                                  "only the last label is used, the rest are ignored"));
        pieces[i] = content_labelled(std::move(pieces[i]), label);
        return;
    }
    state.warn(
        warning_at(span, "label `" + repr_label(label).str() + "` is not attached to anything"));
}

// Uses a throwaway stream, so the body can still be evaluated from its start afterwards. The test
// is on syntax alone: a body whose code yields nothing visible is not empty here.
bool markup_is_empty(ast::Markup markup) {
    MarkupStream stream(markup.node());
    return !stream.next();
}

// The nested body gets a stream of its own, which confines a set or show rule inside it to that
// body.
DiagResult<Content> eval_body(EvalState& state, ast::Markup markup) {
    MarkupStream stream(markup.node());
    return eval_markup(state, stream);
}

DiagResult<Value> eval_math_items(EvalState& state, ast::Math math) {
    return eval_math(state, math);
}

// An equation is evaluated as `eval_expression` would, with the text the
// stream knows for its cache key and the markup's names.
DiagResult<Value> eval_markup_expression(EvalState& state, const MarkupStream& stream,
                                         ast::Expression expr, EquationNames& names) {
    if (expr.kind() != SyntaxKind::Equation) {
        // Must come before the evaluation: code such as a let binding can change what a name in a
        // later equation resolves to.
        if (!binds_nothing(expr.kind())) names.forget();
        return eval_expression(state, expr);
    }
    return eval_expression_with(state, expr, [&] {
        // Starts false, so an equation that does not report itself plain, or that fails early,
        // makes the names forgotten. That happens after the evaluation because the equation itself
        // is still given the names kept so far.
        bool plain = false;
        auto result =
            eval_equation(state, expr.to<ast::Equation>(), stream.last_text(), names, plain);
        if (!plain) names.forget();
        return result;
    });
}

}  // namespace

// The default is the cautious answer. A kind left off this list only costs the kept names, while
// one wrongly added would let later equations use stale bindings.
bool binds_nothing(SyntaxKind kind) {
    switch (kind) {
        case SyntaxKind::Text:
        case SyntaxKind::Space:
        case SyntaxKind::Linebreak:
        case SyntaxKind::Parbreak:
        case SyntaxKind::SmartQuote:
            return true;
        default:
            return false;
    }
}

// Content that already carries a span keeps it, so it still points to where it was made. Empty
// content is left detached.
Content markup_piece(Value value, const ast::Expression& expr) {
    Content content = display_value(std::move(value));
    if (content.span().is_detached() && !content.is_empty()) content.set_span(expr.span());
    return content;
}

// The offset moves over every child, also those that yield no expression, so it stays just past
// the last child taken while last_at_ marks where that child began. From offset 0, children of
// length 3 and 1 leave last_at_ at 3 and offset_ at 4.
std::optional<ast::Expression> MarkupStream::next() {
    while (at_ < kids_.size()) {
        const SyntaxNode& kid = kids_[at_++];
        if (knows_text_) {
            last_at_ = offset_;
            offset_ += kid.len();
        }
        // The old flag is read before this child overwrites it. Only the space directly after a
        // statement is dropped: that space clears the flag, so a second one in a row would be
        // kept.
        bool follows_statement = after_statement_;
        after_statement_ = is_statement(kid.kind());
        if (kid.kind() == SyntaxKind::Space && follows_statement) continue;
        if (auto expr = ast::Expression::from_with_space(kid)) return expr;
    }
    return std::nullopt;
}

// Leaves the stream as if next() had passed over count children, of total length `length`, the
// last being last_length long. From offset 10 with lengths 7 and 2, last_at_ becomes 15 and
// offset_ 17. The count must not run past the remaining children.
void MarkupStream::skip_kids(std::size_t count, std::size_t length, std::size_t last_length) {
    // Without this, a zero count would read the child before the current one, or index below zero
    // at the start.
    if (count == 0) return;
    at_ += count;
    if (knows_text_) {
        // Computed from the old offset, so it has to precede the addition.
        last_at_ = offset_ + length - last_length;
        offset_ += length;
    }
    // Taken from the last skipped child, so a space following a skipped statement is still
    // dropped.
    after_statement_ = is_statement(kids_[at_ - 1].kind());
}

DiagResult<Content> eval_markup(EvalState& state, MarkupStream& stream) {
    // Nested bodies and rules re-enter this function, so the recursion depth follows the input and
    // needs the growing stack.
    return with_stack([&]() -> DiagResult<Content> {
        // An event already pending is set aside; otherwise the first flow check below would end
        // this markup at once.
        std::optional<FlowEvent> saved = std::exchange(state.flow, std::nullopt);
        std::vector<Content> pieces;
        pieces.reserve(stream.remaining());
        EquationNames names;
        // How many expressions to take singly before the helpers are asked again. A skip of 3
        // evaluates three one by one; the third brings the count to 0 and the next round tries the
        // helpers.
        std::size_t before_stretch = 0;
        while (true) {
            // Whichever helper takes something restarts the loop, so the new position is again
            // offered to this one first.
            if (before_stretch == 0 && QTRY(eval_kept_run(state, stream, names, pieces))) {
                if (state.flow) break;
                continue;
            }
            if (before_stretch == 0 && QTRY(eval_known_plain_stretch(state, stream, names, pieces)))
                continue;
            if (before_stretch == 0) {
                const PlainStretch kept = QTRY(eval_kept_stretch(state, stream, names, pieces));
                if (kept.taken) {
                    if (state.flow) break;
                    continue;
                }
                // A skip of zero leaves the position to eval_plain_stretch below; any other value
                // bypasses it.
                before_stretch = kept.skip;
            }
            if (before_stretch == 0) {
                const PlainStretch stretch = QTRY(eval_plain_stretch(state, stream, names, pieces));
                if (stretch.taken) continue;
                before_stretch = stretch.skip;
            }
            std::optional<ast::Expression> expr = stream.next();
            if (!expr) break;
            --before_stretch;
            if (expr->kind() == SyntaxKind::SetRule) {
                names.forget();
                Styles styles = QTRY(eval_set_rule(state, expr->to<ast::SetRule>()));
                if (state.flow) break;
                bool stopped = false;
                // This may move the stream further and hands back the styles to use. If it reports
                // a stop, the rest is not evaluated and the styles go onto empty content.
                styles = QTRY(eval_set_rule_run(state, stream, std::move(styles), stopped));
                // The recursive call runs to the end of the stream or to a flow event, so this
                // loop has nothing left to add after it.
                Content rest = stopped ? empty_content() : QTRY(eval_markup(state, stream));
                pieces.push_back(content_with_styles(std::move(rest), std::move(styles)));
            } else if (expr->kind() == SyntaxKind::ShowRule) {
                names.forget();
                ShowRuleValue rule = QTRY(eval_show_rule(state, expr->to<ast::ShowRule>()));
                if (state.flow) break;
                // The rule is applied to the remaining content as a whole, so that content has to
                // be complete first.
                Content rest = QTRY(eval_markup(state, stream));
                pieces.push_back(
                    QTRY(content_after_show_rule(state, std::move(rule), std::move(rest))));
            } else {
                Value value = QTRY(eval_markup_expression(state, stream, *expr, names));
                // The test is on the value, not the syntax, so embedded code that yields a label
                // attaches it too.
                if (auto* label = value.get_if<Label>()) {
                    attach_label(state, pieces, *label, expr->span());
                } else {
                    pieces.push_back(markup_piece(std::move(value), *expr));
                }
            }
            // Checked after the push, so content from the expression that raised the event is
            // kept.
            if (state.flow) break;
        }
        // The earlier event takes precedence over one raised here. With none saved, a new event
        // stays set for the caller to see.
        if (saved) state.flow = std::move(saved);
        return sequence_from_items(std::move(pieces));
    });
}

DiagResult<Value> eval_markup_kind(EvalState& state, ast::Expression expr) {
    switch (expr.kind()) {
        case SyntaxKind::Text:
            return Value(text_content_from_string(expr.to<ast::Text>().text()));
        case SyntaxKind::Space:
            return Value(space_shared());
        case SyntaxKind::Linebreak:
            return Value(linebreak_shared());
        case SyntaxKind::Parbreak:
            return Value(parbreak_shared());
        case SyntaxKind::SmartQuote: {
            SmartQuoteElem quote;
            quote.double_ = ast::smart_quote_is_double(expr.to<ast::SmartQuote>());
            return Value(make_content(std::move(quote)));
        }
        case SyntaxKind::Strong: {
            auto node = expr.to<ast::Strong>();
            // Only a warning: evaluation goes on and an element with an empty body is still built.
            if (markup_is_empty(node.body()))
                state.warn(warning_at(
                    expr.span(), "no text within stars",
                    "using multiple consecutive stars (e.g. **) has no additional effect"));
            StrongElem strong;
            strong.body = QTRY(eval_body(state, node.body()));
            return Value(make_content(std::move(strong)));
        }
        case SyntaxKind::Emph: {
            auto node = expr.to<ast::Emph>();
            if (markup_is_empty(node.body()))
                state.warn(warning_at(expr.span(), "no text within underscores",
                                      "using multiple consecutive underscores (e.g. __) has no "
                                      "additional effect"));
            return Value(make_content(EmphElem{QTRY(eval_body(state, node.body()))}));
        }
        case SyntaxKind::Raw: {
            auto node = expr.to<ast::Raw>();
            SharedVector<std::pair<SharedString, NodeSpan>> lines;
            for (ast::Text line : node.lines()) lines.push_back({line.text(), line.span()});
            RawElem raw;
            raw.text = raw_text_from_lines(std::move(lines));
            raw.block = ast::raw_is_block(node);
            if (auto lang = ast::raw_language(node)) raw.lang = std::optional<SharedString>(*lang);
            return Value(make_content(std::move(raw)));
        }
        case SyntaxKind::Link: {
            // make_url's error has no position of its own, so the link's span is added here.
            SharedString url =
                QTRY(result_at_span(make_url(expr.to<ast::Link>().text().view()), expr.span()));
            return Value(link_from_url(std::move(url)));
        }
        case SyntaxKind::Label: {
            // Turns `<intro>` into `intro` before interning, so that a reference's target,
            // stripped of its `@`, gives the same name.
            std::string_view name = ast::label_text(expr.to<ast::Label>());
            while (name.starts_with('<')) name.remove_prefix(1);
            while (name.ends_with('>')) name.remove_suffix(1);
            if (name.empty()) throw_internal_error("unexpected empty label");
            return Value(Label{InternedName::intern(name)});
        }
        case SyntaxKind::Ref: {
            auto node = expr.to<ast::Ref>();
            std::string_view target = ast::ref_target(node);
            while (target.starts_with('@')) target.remove_prefix(1);
            if (target.empty()) throw_internal_error("unexpected empty reference");
            RefElem ref;
            ref.target = Label{InternedName::intern(target)};
            if (auto supplement = node.supplement())
                ref.supplement = SupplementValue::of(
                    ContentOrFunction(QTRY(eval_content_block(state, *supplement))));
            return Value(make_content(std::move(ref)));
        }
        case SyntaxKind::Heading: {
            auto node = expr.to<ast::Heading>();
            HeadingElem heading;
            std::size_t depth = ast::heading_depth(node);
            // The field holds a positive integer, so a depth of 0 is raised to 1; 3 stays 3.
            heading.depth = PositiveInt{depth == 0 ? 1 : uint64_t(depth)};
            heading.body = QTRY(eval_body(state, node.body()));
            return Value(make_content(std::move(heading)));
        }
        case SyntaxKind::ListItem:
            return Value(
                make_content(ListItem{QTRY(eval_body(state, expr.to<ast::ListItem>().body()))}));
        case SyntaxKind::EnumItem: {
            auto node = expr.to<ast::EnumItem>();
            EnumItem item;
            // Without a written number the field stays unset, which differs from an explicit 0.
            if (auto number = ast::enum_item_number(node))
                item.number.set(Smart<uint64_t>::of(*number));
            item.body = QTRY(eval_body(state, node.body()));
            return Value(make_content(std::move(item)));
        }
        case SyntaxKind::TermItem: {
            auto node = expr.to<ast::TermItem>();
            TermItem item;
            // The term goes before the description, so effects of embedded code happen in source
            // order.
            item.term = QTRY(eval_body(state, node.term()));
            item.description = QTRY(eval_body(state, node.description()));
            return Value(make_content(std::move(item)));
        }
        case SyntaxKind::Equation:
            return eval_equation(state, expr.to<ast::Equation>());
        case SyntaxKind::Math:
            return eval_math_items(state, expr.to<ast::Math>());
        case SyntaxKind::MathText: {
            ast::MathTextPiece piece = ast::math_text_piece(expr.to<ast::MathText>());
            if (piece.kind == ast::MathTextPiece::Kind::Number)
                return Value(text_content_from_string(SharedString(piece.number)));
            return Value(make_content(SymbolElem{expr.to<ast::MathText>().text()}));
        }
        case SyntaxKind::MathIdent:
            return eval_math_ident(state, expr.to<ast::MathIdent>());
        case SyntaxKind::MathDelimited:
            return eval_math_delimited(state, expr.to<ast::MathDelimited>());
        case SyntaxKind::MathAttach:
            return eval_math_attach(state, expr.to<ast::MathAttach>());
        case SyntaxKind::MathPrimes:
            return eval_math_primes(expr.to<ast::MathPrimes>());
        case SyntaxKind::MathFrac:
            return eval_math_frac(state, expr.to<ast::MathFrac>());
        case SyntaxKind::MathRoot:
            return eval_math_root(state, expr.to<ast::MathRoot>());
        case SyntaxKind::MathAlignPoint:
            return Value(align_point_shared());
        default:
            // The code dispatcher sends only the kinds above here.
            throw_internal_error("eval_markup_kind: not a markup or math expression");
    }
}

}  // namespace quorel::eval
