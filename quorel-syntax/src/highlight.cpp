/*
 * Assigns highlight classes to syntax tree nodes and maps each class to a scope name. Most node
 * kinds decide their class alone, while some tokens also depend on their parent or next sibling.
 * Hashes and identifiers have functions of their own that look at neighbouring leaves. A hash
 * takes the class of the first leaf of the expression behind it, which leads back into
 * highlight_class and, for a name, on to the identifier rules. An empty result means the node has
 * no class of its own.
 */
#include "quorel/syntax/highlight.hpp"

#include "quorel/syntax/ast.hpp"

namespace quorel::syntax {
namespace {

using K = SyntaxKind;
using H = HighlightClass;

// False for a node without a parent, so callers needn't treat the root specially.
bool parent_is(const PositionedNode& node, SyntaxKind kind) {
    auto parent = node.parent_kind();
    return parent && *parent == kind;
}

// Expressions whose first token a preceding hash takes its class from.
bool embeds_after_hash(SyntaxKind kind) {
    // A kind absent from this list leaves the hash before it without a class, even when it is an
    // expression.
    switch (kind) {
        case K::Ident:
        case K::None:
        case K::Auto:
        case K::Bool:
        case K::Int:
        case K::Float:
        case K::Numeric:
        case K::Str:
        case K::CodeBlock:
        case K::ContentBlock:
        case K::Parenthesized:
        case K::Array:
        case K::Dict:
        case K::FieldAccess:
        case K::FuncCall:
        case K::LetBinding:
        case K::SetRule:
        case K::ShowRule:
        case K::Contextual:
        case K::Conditional:
        case K::WhileLoop:
        case K::ForLoop:
        case K::ModuleImport:
        case K::ModuleInclude:
        case K::LoopBreak:
        case K::LoopContinue:
        case K::FuncReturn:
            return true;
        default:
            return false;
    }
}

bool is_ident(const PositionedNode& node) {
    return node.node().kind() == K::Ident || node.node().kind() == K::MathIdent;
}

}  // namespace

// The class value is used directly as an index, so the names must stay in the order of the
// HighlightClass enumerators. A surplus name fails to compile, but a forgotten one would silently
// leave an empty string at the end.
std::string_view scope_name(HighlightClass cls) {
    static constexpr std::string_view kNames[kHighlightClassCount] = {
        "comment.quorel",
        "punctuation.quorel",
        "constant.character.escape.quorel",
        "markup.bold.quorel",
        "markup.italic.quorel",
        "markup.underline.link.quorel",
        "markup.raw.quorel",
        "entity.name.label.quorel",
        "markup.other.reference.quorel",
        "markup.heading.quorel",
        "punctuation.definition.list.quorel",
        "markup.list.term.quorel",
        "punctuation.definition.math.quorel",
        "keyword.operator.math.quorel",
        "keyword.quorel",
        "keyword.operator.quorel",
        "constant.numeric.quorel",
        "string.quoted.double.quorel",
        "entity.name.function.quorel",
        "meta.interpolation.quorel",
        "invalid.quorel",
    };
    return kNames[static_cast<std::size_t>(cls)];
}

std::optional<HighlightClass> highlight_class(const PositionedNode& node) {
    SyntaxKind kind = node.node().kind();
    // Tested before the switch, so a keyword kind gets this class whatever the cases below say.
    if (is_keyword(kind)) return H::Keyword;
    switch (kind) {
        case K::Error:
            return H::Invalid;
        case K::Shebang:
        case K::LineComment:
        case K::BlockComment:
            return H::Comment;
        case K::LeftBrace:
        case K::RightBrace:
        case K::LeftBracket:
        case K::RightBracket:
        case K::LeftParen:
        case K::RightParen:
        case K::Comma:
        case K::Semicolon:
        case K::Colon:
        case K::Dot:
            return H::Punctuation;
        case K::Linebreak:
        case K::Escape:
        case K::Shorthand:
        case K::MathShorthand:
            return H::Escape;
        case K::Strong:
            return H::Bold;
        case K::Emph:
            return H::Italic;
        case K::Link:
            return H::Link;
        case K::Raw:
            return H::Raw;
        case K::Label:
            return H::LabelName;
        case K::Ref:
            return H::Reference;
        case K::Heading:
            return H::Heading;
        case K::ListMarker:
        case K::EnumMarker:
        case K::TermMarker:
            return H::ListMarker;
        case K::Dollar:
            return H::MathDelimiter;
        case K::MathAlignPoint:
        case K::Hat:
        case K::Prime:
        case K::Root:
            return H::MathOperator;
        case K::Bool:
            return H::Keyword;
        case K::Plus:
        case K::Minus:
        case K::EqEq:
        case K::ExclEq:
        case K::Lt:
        case K::LtEq:
        case K::Gt:
        case K::GtEq:
        case K::PlusEq:
        case K::HyphEq:
        case K::StarEq:
        case K::SlashEq:
        case K::Dots:
        case K::Arrow:
            return H::Operator;
        case K::Int:
        case K::Float:
        case K::Numeric:
            return H::Number;
        case K::Str:
            return H::StringLiteral;
        case K::Star:
            // Inside Strong the star is a delimiter, and the Strong node already carries the bold
            // class.
            if (parent_is(node, K::Strong)) return std::nullopt;
            return H::Operator;
        case K::Underscore:
            // Only the underscore that attaches a subscript in math is an operator; elsewhere it
            // gets no class.
            if (parent_is(node, K::MathAttach)) return H::MathOperator;
            return std::nullopt;
        case K::Slash:
            if (parent_is(node, K::MathFrac)) return H::MathOperator;
            return H::Operator;
        case K::Eq:
            // As part of a heading the sign belongs to the Heading node, which has its own class.
            if (parent_is(node, K::Heading)) return std::nullopt;
            return H::Operator;
        case K::Markup:
            // A term item can hold markup on both sides of its colon. Only the part directly
            // before the colon is the term; the description after it gets no class.
            if (parent_is(node, K::TermItem) && node.next_sibling_kind() == K::Colon)
                return H::ListTerm;
            return std::nullopt;
        case K::Hash:
            return highlight_hash_class(node);
        case K::Ident:
        case K::MathIdent:
            return highlight_ident_class(node);
        default:
            return std::nullopt;
    }
}

// In "#f(x)" the next sibling is the call and its leftmost leaf is "f", which is a function name,
// so the hash is coloured as one too. With "#let" it becomes a keyword. A hash with nothing after
// it, or before an expression outside the list, gets no class.
std::optional<HighlightClass> highlight_hash_class(const PositionedNode& node) {
    auto next = node.next_sibling();
    if (!next) return std::nullopt;
    auto expr = ast::Expression::from(next->node());
    if (!expr || !embeds_after_hash(expr->kind())) return std::nullopt;
    auto leaf = next->leftmost_leaf();
    if (!leaf) return std::nullopt;
    return highlight_class(*leaf);
}

std::optional<HighlightClass> highlight_ident_class(const PositionedNode& start) {
    // A name after `ident.` takes the class of that ident; followed as a loop
    // so that long field chains need no deep recursion.
    PositionedNode node = start;
    while (true) {
        auto next = node.next_leaf();
        // The bracket must touch the name: with a gap between them the offsets differ and this
        // isn't read as a call.
        if (next && next->offset() == node.offset() + node.node().len()) {
            SyntaxKind nk = next->node().kind();
            // The parent check tells argument and parameter lists from ordinary parentheses, so
            // both "f(x)" and a definition's "f(x)" match. A content block directly after the name
            // counts as a call as well.
            if ((nk == K::LeftParen &&
                 (parent_is(*next, K::Args) || parent_is(*next, K::Params))) ||
                (nk == K::LeftBracket && parent_is(*next, K::ContentBlock)))
                return H::FunctionName;
        }
        // Comes after the call test, so a math name followed by arguments is a function name and
        // any other one is an interpolation.
        if (node.node().kind() == K::MathIdent) return H::Interpolation;

        // Climbs to the outermost field access, so that in "#a.b.c" each name is judged by what
        // surrounds the whole chain. It points into node and must be set anew on each round, as
        // node is replaced at the end of the loop.
        const PositionedNode* ancestor = &node;
        while (ancestor->parent() && ancestor->parent_kind() == K::FieldAccess)
            ancestor = ancestor->parent();

        auto prev = node.prev_leaf();
        // In a show rule a name on either side of the colon counts as a function, as both names in
        // "show a: b" do.
        if (parent_is(*ancestor, K::ShowRule) && ((next && next->node().kind() == K::Colon) ||
                                                  (prev && prev->node().kind() == K::Colon)))
            return H::FunctionName;

        // Looks before the whole chain, not before the name: for "c" in "#a.b.c" the previous leaf
        // is a dot, but the leaf before the chain is the hash.
        auto before_ancestor = ancestor->prev_leaf();
        if (before_ancestor && before_ancestor->node().kind() == K::Hash) return H::Interpolation;

        // Steps one name to the left and repeats all tests there. If "c" and "b" are Ident and "a"
        // is a MathIdent, "a.b.c" moves from "c" to "b" to "a" and yields an interpolation. Each
        // round moves to an earlier leaf, so the loop ends.
        if (prev && prev->node().kind() == K::Dot) {
            auto owner = prev->prev_leaf();
            if (owner && is_ident(*owner)) {
                node = std::move(*owner);
                continue;
            }
        }
        // A plain name in code, with no call, hash, show rule or owning name to decide it, stays
        // unclassified.
        return std::nullopt;
    }
}

}  // namespace quorel::syntax
