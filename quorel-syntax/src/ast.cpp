/*
 * Gives typed, read-only views over the nodes of a syntax tree, and turns token text into values
 * such as numbers, operators, labels and import names. An accessor finds its result by scanning
 * the direct children of its node, either for a node kind or for the first, last or n-th child
 * that casts to an expression or pattern, so the order of children carries meaning. Where a
 * required child is absent, the accessor answers with a view of a shared placeholder node, while
 * optional parts give nullopt. The from functions decide which kinds count as which item, and both
 * the child ranges and the searches build on them. The free functions near the end hold the longer
 * rules, and many accessors just forward to them.
 */
#include "quorel/syntax/ast.hpp"

#include <string>

#include "ast_literals.hpp"
#include "chars.hpp"
#include "quorel/syntax/literals.hpp"
#include "quorel/syntax/package.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel::syntax::ast {
namespace {

using K = SyntaxKind;

struct Placeholders {
    SyntaxNode markup = SyntaxNode::leaf(K::Markup, SharedString());
    SyntaxNode none = SyntaxNode::leaf(K::None, SharedString());
    SyntaxNode math = SyntaxNode::leaf(K::Math, SharedString());
    SyntaxNode ident = SyntaxNode::leaf(K::Ident, SharedString());
    SyntaxNode code = SyntaxNode::leaf(K::Code, SharedString());
    SyntaxNode params = SyntaxNode::leaf(K::Params, SharedString());
    SyntaxNode args = SyntaxNode::leaf(K::Args, SharedString());
    SyntaxNode import_item_path = SyntaxNode::leaf(K::ImportItemPath, SharedString());
};

// Decides what the expression searches can see. Space, Named, Keyed, Spread, Underscore and
// Destructuring are left out on purpose, as other code handles them separately. Adding a kind here
// shifts the positions that nth_expr counts, and with them results such as the bodies of a
// conditional or the initializer of a let binding.
bool is_expression_kind(SyntaxKind kind) {
    switch (kind) {
        case K::Text:
        case K::Linebreak:
        case K::Parbreak:
        case K::Escape:
        case K::Shorthand:
        case K::SmartQuote:
        case K::Strong:
        case K::Emph:
        case K::Raw:
        case K::Link:
        case K::Label:
        case K::Ref:
        case K::Heading:
        case K::ListItem:
        case K::EnumItem:
        case K::TermItem:
        case K::Equation:
        case K::Math:
        case K::MathText:
        case K::MathIdent:
        case K::MathShorthand:
        case K::MathAlignPoint:
        case K::MathDelimited:
        case K::MathAttach:
        case K::MathPrimes:
        case K::MathFrac:
        case K::MathRoot:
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
        case K::Unary:
        case K::Binary:
        case K::FieldAccess:
        case K::FuncCall:
        case K::Closure:
        case K::LetBinding:
        case K::DestructAssignment:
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

// ---- child searches -------------------------------------------------------

const SyntaxNode* first_child(const SyntaxNode& node, SyntaxKind kind) {
    // The result points into the child storage of the node, so it is valid only while those
    // children stay in place.
    for (const auto& child : node.children())
        if (child.kind() == kind) return &child;
    return nullptr;
}

// The searches look at direct children alone; a match nested deeper belongs to another node and is
// not found.
const SyntaxNode* last_child(const SyntaxNode& node, SyntaxKind kind) {
    auto kids = node.children();
    // The test runs before the decrement, so three children are visited as 2, 1, 0, and an empty
    // list ends the loop at once without an index being formed.
    for (std::size_t i = kids.size(); i-- > 0;)
        if (kids[i].kind() == kind) return &kids[i];
    return nullptr;
}

// V's kind must be one that placeholder() knows, because the fallback throws for the rest. A new
// view type used here or in last_or_placeholder needs a placeholder node first.
template <class V>
V first_or_placeholder(const SyntaxNode& node) {
    const SyntaxNode* found = first_child(node, V::kKind);
    return V(found ? *found : placeholder(V::kKind));
}

// Serves nodes where an earlier child of the same kind may have another role, as with the two
// names in a field access. If there is just one such child, this and first_or_placeholder return
// the same node.
template <class V>
V last_or_placeholder(const SyntaxNode& node) {
    const SyntaxNode* found = last_child(node, V::kKind);
    return V(found ? *found : placeholder(V::kKind));
}

// For parts that may be absent, where the caller has to tell a missing child from a present one.
template <class V>
std::optional<V> first_view(const SyntaxNode& node) {
    const SyntaxNode* found = first_child(node, V::kKind);
    if (!found) return std::nullopt;
    return V(*found);
}

template <class V>
std::optional<V> last_view(const SyntaxNode& node) {
    const SyntaxNode* found = last_child(node, V::kKind);
    if (!found) return std::nullopt;
    return V(*found);
}

// The n-th child (from 1) at or after index `from` that casts to an expression.
std::optional<Expression> nth_expr(const SyntaxNode& node, std::size_t n, std::size_t from = 0) {
    // Children that are not expressions, such as keywords and spaces, do not use up n. For the
    // children if, space, identifier, space, code block, n = 2 gives the code block. n must be at
    // least 1: from 0 the decrement wraps around and no child matches.
    auto kids = node.children();
    for (std::size_t i = from; i < kids.size(); ++i) {
        if (auto e = Expression::from(kids[i])) {
            if (--n == 0) return e;
        }
    }
    return std::nullopt;
}

std::optional<Expression> first_expr(const SyntaxNode& node) {
    return nth_expr(node, 1);
}

std::optional<Expression> last_expr(const SyntaxNode& node) {
    auto kids = node.children();
    for (std::size_t i = kids.size(); i-- > 0;)
        if (auto e = Expression::from(kids[i])) return e;
    return std::nullopt;
}

// The first expression at or after the first child of the kind.
std::optional<Expression> first_expr_after(const SyntaxNode& node, SyntaxKind kind) {
    // Only the first child of the kind sets the starting point. The search starts on that child
    // itself, which makes no difference for the token kinds passed here, since they are not
    // expression kinds.
    auto kids = node.children();
    for (std::size_t i = 0; i < kids.size(); ++i)
        if (kids[i].kind() == kind) return nth_expr(node, 1, i);
    return std::nullopt;
}

// Lets required accessors return a plain Expression: an incomplete tree yields one of kind None
// instead of an error.
Expression or_none(std::optional<Expression> e) {
    return e ? *e : Expression::none_placeholder();
}

// BindingPattern::from accepts expressions as plain patterns, so this stops at the first child
// that is an expression, an underscore or a destructuring, whichever comes first.
std::optional<BindingPattern> first_pattern(const SyntaxNode& node) {
    for (const auto& child : node.children())
        if (auto p = BindingPattern::from(child)) return p;
    return std::nullopt;
}

std::optional<BindingPattern> last_pattern(const SyntaxNode& node) {
    auto kids = node.children();
    for (std::size_t i = kids.size(); i-- > 0;)
        if (auto p = BindingPattern::from(kids[i])) return p;
    return std::nullopt;
}

// The dereference relies on None being an expression kind: the placeholder then casts to a plain
// pattern. Taking None out of is_expression_kind would leave this optional empty.
BindingPattern pattern_or_none(std::optional<BindingPattern> p) {
    return p ? *p : *BindingPattern::from(placeholder(K::None));
}

// ---- bare import names ----------------------------------------------------

bool is_identifier(std::string_view text) {
    // An empty text would pass the loop below without a test, so it is turned down first.
    if (text.empty()) return false;
    std::size_t i = 0;
    bool first = true;
    while (i < text.size()) {
        auto [c, len] = chars::decode(text, i);
        // A real U+FFFD takes three bytes in UTF-8, so this character with length 1 on a non-ASCII
        // byte means that the byte did not decode.
        if (c == 0xFFFD && len == 1 && static_cast<unsigned char>(text[i]) >= 0x80) return false;
        // A hyphen is allowed after the first character only, so my-mod passes while -mod fails. A
        // digit cannot start a name either, so 2d fails and d2 passes.
        bool ok = first ? (c == '_' || chars::is_xid_start(c))
                        : (c == '_' || c == '-' || chars::is_xid_continue(c));
        if (!ok) return false;
        first = false;
        i += len;
    }
    return true;
}

// The last component of a path without its last extension; a leading dot
// starts no extension, and "." and ".." are no stems.
std::optional<std::string_view> file_stem(std::string_view path) {
    // Both slash styles separate components, whatever the platform.
    std::size_t slash = path.find_last_of("/\\");
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // A path that ends in a separator, such as dir/, leaves an empty name and so has no stem.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::size_t dot = name.rfind('.');
    // Only the last extension is cut: a.tar.gz gives a.tar. A name such as .hidden has its dot at
    // position 0 and is returned whole.
    if (dot == std::string_view::npos || dot == 0) return name;
    return name.substr(0, dot);
}

// Declared ahead because patterns and destructurings nest in each other and the two functions call
// one another.
void bindings_into(BindingPattern pattern, std::vector<Ident>& out);

// Appends names in source order. For (a, b: (c, ..d)) the result is a, c, d: the b before the
// colon selects a key and is not bound itself.
void destructuring_bindings(Destructuring d, std::vector<Ident>& out) {
    for (ParamItem item : d.items()) {
        switch (item.kind()) {
            case ParamItem::Kind::Positional:
                // The kind was set by ParamItem::from after the node had cast to a pattern, so
                // positional() holds a value here.
                bindings_into(*item.positional(), out);
                break;
            case ParamItem::Kind::Named:
                bindings_into(item.named()->pattern(), out);
                break;
            case ParamItem::Kind::Spread:
                // A spread without a name, such as a bare .. in the pattern, binds nothing.
                if (auto name = item.spread()->sink_ident()) out.push_back(*name);
                break;
        }
    }
}

void bindings_into(BindingPattern pattern, std::vector<Ident>& out) {
    switch (pattern.kind()) {
        case BindingPattern::Kind::Plain:
            // A plain pattern may be some other expression, for instance a field access on the
            // left of a destructuring assignment. It adds no binding.
            if (auto id = view_as<Ident>(pattern.node())) out.push_back(*id);
            break;
        case BindingPattern::Kind::Placeholder:
            break;
        case BindingPattern::Kind::Parenthesized:
            // Parentheses only group, so the search goes on with the pattern inside them.
            bindings_into(pattern.parenthesized()->pattern(), out);
            break;
        case BindingPattern::Kind::Destructuring:
            destructuring_bindings(*pattern.destructuring(), out);
            break;
    }
}

}  // namespace

const SyntaxNode& placeholder(SyntaxKind kind) {
    // A function-local static is built on the first call, and the language makes that
    // initialization thread-safe.
    static NoDestructor<Placeholders> nodes;
    switch (kind) {
        case K::Markup:
            return nodes->markup;
        case K::None:
            return nodes->none;
        case K::Math:
            return nodes->math;
        case K::Ident:
            return nodes->ident;
        case K::Code:
            return nodes->code;
        case K::Params:
            return nodes->params;
        case K::Args:
            return nodes->args;
        case K::ImportItemPath:
            return nodes->import_item_path;
        default:
            throw_internal_error("no placeholder node of kind " + std::string(kind_name(kind)));
    }
}

// ---- Expression -----------------------------------------------------------

std::optional<Expression> Expression::from(const SyntaxNode& node) {
    // Works by kind alone and does not look at the children, so an expression may still lack its
    // parts; the accessors cover that with placeholders.
    if (!is_expression_kind(node.kind())) return std::nullopt;
    return Expression(node.kind(), node);
}

// Keeps spaces as items of their own, for content in which whitespace between expressions matters.
// Other kinds follow the same rule as from().
std::optional<Expression> Expression::from_with_space(const SyntaxNode& node) {
    if (node.kind() == K::Space) return Expression(K::Space, node);
    return from(node);
}

Expression Expression::none_placeholder() {
    return Expression(K::None, placeholder(K::None));
}

// Ends in a thrown internal error that names both the kind held and the kind asked for, since such
// a mismatch is a mistake in the calling code and not in the user's source.
void Expression::wrong_kind(SyntaxKind wanted) const {
    throw_internal_error("expression of kind " + std::string(kind_name(kind_)) + " viewed as " +
                         std::string(kind_name(wanted)));
}

std::optional<Expression> syntax_node_as_expression(const SyntaxNode& node) {
    return Expression::from(node);
}

std::optional<Expression> syntax_node_as_expression_with_space(const SyntaxNode& node) {
    return Expression::from_with_space(node);
}

// The enumerator's value is the index, so the table must list the texts in the order of the
// enumeration: value 2 gives * and value 14 gives not in. A new operator needs its text at the
// matching position.
std::string_view operator_text(BinaryOperator op) {
    static constexpr std::string_view kTexts[] = {"+",      "-",  "*",  "/",  "and", "or", "==",
                                                  "!=",     "<",  "<=", ">",  ">=",  "=",  "in",
                                                  "not in", "+=", "-=", "*=", "/="};
    return kTexts[static_cast<std::size_t>(op)];
}

// Indexed by enumerator value like the binary table, so order and length must follow the
// enumeration.
std::string_view operator_text(UnaryOperator op) {
    static constexpr std::string_view kTexts[] = {"+", "-", "not"};
    return kTexts[static_cast<std::size_t>(op)];
}

// Indexed by enumerator value as well: value 0 gives pt and value 8 gives %.
std::string_view unit_suffix(NumericUnit unit) {
    static constexpr std::string_view kTexts[] = {"pt",  "mm", "cm", "in", "rad",
                                                  "deg", "em", "fr", "%"};
    return kTexts[static_cast<std::size_t>(unit)];
}

// ---- containers -----------------------------------------------------------

ChildRange<Expression> Markup::items() const {
    return {*node_, &Expression::from_with_space};
}
ChildRange<Expression> Math::items() const {
    return {*node_, &Expression::from_with_space};
}
// Looks at the outermost two children only. The size test comes first because front() and back()
// must not be called on an empty span.
bool Math::wrapped_in_parens() const {
    auto kids = node_->children();
    return kids.size() >= 2 && kids.front().kind() == K::LeftParen &&
           kids.back().kind() == K::RightParen;
}
// Unlike markup and math, code casts with from(), so spaces between statements are not expressions
// here.
ChildRange<Expression> Code::items() const {
    return {*node_, &Expression::from};
}

std::string_view Label::name() const {
    return label_text(*this);
}

// ---- markup ---------------------------------------------------------------

Markup Strong::body() const {
    return first_or_placeholder<Markup>(*node_);
}
Markup Emph::body() const {
    return first_or_placeholder<Markup>(*node_);
}
Markup ListItem::body() const {
    return first_or_placeholder<Markup>(*node_);
}
Markup ContentBlock::body() const {
    return first_or_placeholder<Markup>(*node_);
}
Markup Heading::body() const {
    return first_or_placeholder<Markup>(*node_);
}
Markup EnumItem::body() const {
    return first_or_placeholder<Markup>(*node_);
}
// The term is the first markup child and the description the last. An item with a single markup
// child therefore returns that same node for both.
Markup TermItem::term() const {
    return first_or_placeholder<Markup>(*node_);
}
Markup TermItem::description() const {
    return last_or_placeholder<Markup>(*node_);
}
Code CodeBlock::body() const {
    return first_or_placeholder<Code>(*node_);
}
Math Equation::body() const {
    return first_or_placeholder<Math>(*node_);
}

std::size_t Heading::depth() const {
    return heading_depth(*this);
}
std::optional<std::uint64_t> EnumItem::number() const {
    return enum_item_number(*this);
}
bool Equation::block() const {
    return equation_is_block(*this);
}

std::optional<SharedString> Raw::lang() const {
    return raw_language(*this);
}
bool Raw::block() const {
    return raw_is_block(*this);
}
// Only Text children are lines; delimiters, the language tag and trimmed whitespace have kinds of
// their own.
ChildRange<Text> Raw::lines() const {
    return {*node_, &view_as<Text>};
}

std::string_view Ref::target() const {
    return ref_target(*this);
}
std::optional<ContentBlock> Ref::supplement() const {
    return last_view<ContentBlock>(*node_);
}

// ---- math -----------------------------------------------------------------

Expression MathDelimited::open() const {
    return or_none(first_expr(*node_));
}
Math MathDelimited::body() const {
    return first_or_placeholder<Math>(*node_);
}
Expression MathDelimited::close() const {
    return or_none(last_expr(*node_));
}

// For a_1^2 the children are a, _, 1, ^, 2: the base is the first expression, bottom() takes the
// one after the underscore and top() the one after the hat.
Expression MathAttach::base() const {
    return or_none(first_expr(*node_));
}
std::optional<Expression> MathAttach::bottom() const {
    return first_expr_after(*node_, K::Underscore);
}
std::optional<Expression> MathAttach::top() const {
    return first_expr_after(*node_, K::Hat);
}
// Primes count only when they directly follow the base. The loop finds the first expression and
// checks just the next child, so primes that stand later, for example in an exponent, are not
// credited to this base.
std::optional<MathPrimes> MathAttach::primes() const {
    auto kids = node_->children();
    for (std::size_t i = 0; i < kids.size(); ++i) {
        if (!Expression::from(kids[i])) continue;
        if (i + 1 < kids.size()) return view_as<MathPrimes>(kids[i + 1]);
        return std::nullopt;
    }
    return std::nullopt;
}

std::size_t MathPrimes::count() const {
    std::size_t n = 0;
    // The comparison adds 1 for a prime and 0 for other children.
    for (const auto& child : node_->children()) n += child.kind() == K::Prime;
    return n;
}

// For a/b the numerator is the first expression and the denominator the last; the slash between
// them is not an expression.
Expression MathFrac::num() const {
    return or_none(first_expr(*node_));
}
Expression MathFrac::denom() const {
    return or_none(last_expr(*node_));
}

std::optional<std::uint8_t> MathRoot::index() const {
    return math_root_index(*this);
}
Expression MathRoot::radicand() const {
    return or_none(first_expr(*node_));
}

// ---- code -----------------------------------------------------------------

Expression Parenthesized::expr() const {
    return or_none(first_expr(*node_));
}
// The same node can be read as an expression or as a pattern. This reading also accepts an
// underscore or a destructuring, which expr() passes over.
BindingPattern Parenthesized::pattern() const {
    return pattern_or_none(first_pattern(*node_));
}

// A spread is not an expression kind, so it needs its own test. Commas, parentheses and spaces
// match neither test and give nullopt.
std::optional<ArrayEntry> ArrayEntry::from(const SyntaxNode& node) {
    if (node.kind() == K::Spread) return ArrayEntry(Kind::Spread, node);
    if (Expression::from(node)) return ArrayEntry(Kind::Positional, node);
    return std::nullopt;
}
std::optional<Spread> ArrayEntry::spread() const {
    return view_as<ast::Spread>(*node_);
}
std::optional<Expression> ArrayEntry::positional() const {
    if (kind_ != Kind::Positional) return std::nullopt;
    return Expression::from(*node_);
}

// A bare expression is no dictionary item: only named, keyed and spread nodes are accepted.
std::optional<DictItem> DictItem::from(const SyntaxNode& node) {
    switch (node.kind()) {
        case K::Named:
            return DictItem(Kind::Named, node);
        case K::Keyed:
            return DictItem(Kind::Keyed, node);
        case K::Spread:
            return DictItem(Kind::Spread, node);
        default:
            return std::nullopt;
    }
}
std::optional<Named> DictItem::named() const {
    return view_as<ast::Named>(*node_);
}
std::optional<Keyed> DictItem::keyed() const {
    return view_as<ast::Keyed>(*node_);
}
std::optional<Spread> DictItem::spread() const {
    return view_as<ast::Spread>(*node_);
}

ChildRange<ArrayEntry> Array::items() const {
    return {*node_, &ArrayEntry::from};
}
ChildRange<DictItem> Dict::items() const {
    return {*node_, &DictItem::from};
}

Ident Named::name() const {
    return first_or_placeholder<Ident>(*node_);
}
// The name is itself an expression, so the value has to be taken from the end: for b: c the name
// is b and this returns c.
Expression Named::expr() const {
    return or_none(last_expr(*node_));
}
// Also sees values that are patterns but not expressions. For b: _ this gives the underscore,
// whereas expr() would settle on b.
BindingPattern Named::pattern() const {
    return pattern_or_none(last_pattern(*node_));
}

Expression Keyed::key() const {
    return or_none(first_expr(*node_));
}
Expression Keyed::expr() const {
    return or_none(last_expr(*node_));
}

Expression Spread::expr() const {
    return or_none(first_expr(*node_));
}
// Considers direct children only: ..rest gives rest, while in ..f(x) the identifier sits inside
// the call and is not found.
std::optional<Ident> Spread::sink_ident() const {
    return first_view<Ident>(*node_);
}
std::optional<Expression> Spread::sink_expr() const {
    return first_expr(*node_);
}

UnaryOperator Unary::op() const {
    return unary_operator_of(*this);
}
Expression Unary::expr() const {
    return or_none(last_expr(*node_));
}

BinaryOperator Binary::op() const {
    return binary_operator_of(*this);
}
Expression Binary::lhs() const {
    return or_none(first_expr(*node_));
}
Expression Binary::rhs() const {
    return or_none(last_expr(*node_));
}

// Chains nest to the left: for a.b.c the target is the access a.b and the field is c.
Expression FieldAccess::target() const {
    return or_none(first_expr(*node_));
}
// In a.b both sides are identifiers, so the first one would be the target; the last one is the
// field.
Ident FieldAccess::field() const {
    return last_or_placeholder<Ident>(*node_);
}

Expression FuncCall::callee() const {
    return or_none(first_expr(*node_));
}
Args FuncCall::args() const {
    return last_or_placeholder<Args>(*node_);
}

// Named and spread arguments have kinds outside the expression set, so leaving out their tests
// would drop them from the argument list.
std::optional<CallArgItem> CallArgItem::from(const SyntaxNode& node) {
    if (node.kind() == K::Named) return CallArgItem(Kind::Named, node);
    if (node.kind() == K::Spread) return CallArgItem(Kind::Spread, node);
    if (Expression::from(node)) return CallArgItem(Kind::Positional, node);
    return std::nullopt;
}
std::optional<Named> CallArgItem::named() const {
    return view_as<ast::Named>(*node_);
}
std::optional<Spread> CallArgItem::spread() const {
    return view_as<ast::Spread>(*node_);
}
std::optional<Expression> CallArgItem::positional() const {
    if (kind_ != Kind::Positional) return std::nullopt;
    return Expression::from(*node_);
}

ChildRange<CallArgItem> Args::items() const {
    return {*node_, &CallArgItem::from};
}
bool Args::trailing_comma() const {
    return args_trailing_comma(*this);
}

std::optional<BindingPattern> BindingPattern::from(const SyntaxNode& node) {
    switch (node.kind()) {
        case K::Underscore:
            return BindingPattern(Kind::Placeholder, node);
        // Tested before the expression cast: a parenthesized pattern is no plain expression.
        case K::Parenthesized:
            return BindingPattern(Kind::Parenthesized, node);
        case K::Destructuring:
            return BindingPattern(Kind::Destructuring, node);
        default:
            // The remaining expressions count as plain patterns, closures included. let_kind
            // depends on this to recognize a function definition.
            if (Expression::from(node)) return BindingPattern(Kind::Plain, node);
            return std::nullopt;
    }
}
std::optional<Parenthesized> BindingPattern::parenthesized() const {
    return view_as<ast::Parenthesized>(*node_);
}
std::optional<Destructuring> BindingPattern::destructuring() const {
    return view_as<ast::Destructuring>(*node_);
}
std::optional<Expression> BindingPattern::plain() const {
    if (kind_ != Kind::Plain) return std::nullopt;
    return Expression::from(*node_);
}

// Shared by parameter lists and destructurings. Named and spread nodes do not cast to patterns, so
// what is left is positional if BindingPattern::from accepts it.
std::optional<ParamItem> ParamItem::from(const SyntaxNode& node) {
    if (node.kind() == K::Named) return ParamItem(Kind::Named, node);
    if (node.kind() == K::Spread) return ParamItem(Kind::Spread, node);
    if (BindingPattern::from(node)) return ParamItem(Kind::Positional, node);
    return std::nullopt;
}
std::optional<Named> ParamItem::named() const {
    return view_as<ast::Named>(*node_);
}
std::optional<Spread> ParamItem::spread() const {
    return view_as<ast::Spread>(*node_);
}
std::optional<BindingPattern> ParamItem::positional() const {
    if (kind_ != Kind::Positional) return std::nullopt;
    return BindingPattern::from(*node_);
}

ChildRange<ParamItem> Params::items() const {
    return {*node_, &ParamItem::from};
}
ChildRange<ParamItem> Destructuring::items() const {
    return {*node_, &ParamItem::from};
}

// Only the very first child can be the name. Searching further would mistake a body that is a
// single identifier for the name of an unnamed closure.
std::optional<Ident> Closure::name() const {
    auto kids = node_->children();
    if (kids.empty()) return std::nullopt;
    return view_as<Ident>(kids.front());
}
Params Closure::params() const {
    return first_or_placeholder<Params>(*node_);
}
Expression Closure::body() const {
    return or_none(last_expr(*node_));
}

// The stored node depends on the kind: let_kind puts the name there for a closure and the pattern
// node otherwise. The kind must be checked before the node is viewed as an identifier.
std::optional<Ident> LetKind::closure_name() const {
    if (kind_ != Kind::Closure) return std::nullopt;
    return Ident(*node_);
}
std::optional<BindingPattern> LetKind::pattern() const {
    if (kind_ != Kind::Plain) return std::nullopt;
    return BindingPattern::from(*node_);
}

LetKind LetBinding::kind() const {
    return let_kind(*this);
}
std::optional<Expression> LetBinding::init() const {
    return let_initializer(*this);
}

BindingPattern DestructAssignment::pattern() const {
    return pattern_or_none(first_pattern(*node_));
}
Expression DestructAssignment::value() const {
    return or_none(last_expr(*node_));
}

Expression SetRule::target() const {
    return or_none(first_expr(*node_));
}
Args SetRule::args() const {
    return last_or_placeholder<Args>(*node_);
}
// For set f(x) if c this is c. Starting at the if keyword keeps the target from being taken as the
// condition.
std::optional<Expression> SetRule::condition() const {
    return first_expr_after(*node_, K::If);
}

// For show a: b the search goes back from the colon and returns a. For show: b there is no
// expression before the colon, so the rule has no selector.
std::optional<Expression> ShowRule::selector() const {
    auto kids = node_->children();
    std::size_t i = kids.size();
    // Looks for the last colon from the end. With none, the final test decrements i from 0 and it
    // wraps to the largest size_t, which the range check below catches.
    while (i-- > 0 && kids[i].kind() != K::Colon) {
    }
    if (i >= kids.size()) return std::nullopt;  // no colon
    while (i-- > 0)
        if (auto e = Expression::from(kids[i])) return e;
    return std::nullopt;
}
Expression ShowRule::transform() const {
    return or_none(last_expr(*node_));
}

Expression Contextual::body() const {
    return or_none(first_expr(*node_));
}

Expression Conditional::condition() const {
    return or_none(first_expr(*node_));
}
// Parts are told apart by count: in if a {b} else {c} the expressions are a, {b} and {c}, numbers
// 1, 2 and 3. Without an else there is no third one, and for else if the third is a nested
// conditional.
Expression Conditional::if_body() const {
    return or_none(nth_expr(*node_, 2));
}
std::optional<Expression> Conditional::else_body() const {
    return nth_expr(*node_, 3);
}

Expression WhileLoop::condition() const {
    return or_none(first_expr(*node_));
}
Expression WhileLoop::body() const {
    return or_none(last_expr(*node_));
}

BindingPattern ForLoop::pattern() const {
    return pattern_or_none(first_pattern(*node_));
}
// The loop pattern is often an expression too, so the search starts at the in keyword: for x in y
// {} gives y and not x.
Expression ForLoop::iterable() const {
    return or_none(first_expr_after(*node_, K::In));
}
Expression ForLoop::body() const {
    return or_none(last_expr(*node_));
}

// ---- imports --------------------------------------------------------------

ChildRange<Ident> ImportItemPath::segments() const {
    return {*node_, &view_as<Ident>};
}
// The last segment is the imported name: for a.b.c it is c.
Ident ImportItemPath::name() const {
    return last_or_placeholder<Ident>(*node_);
}

ImportItemPath RenamedImportItem::path() const {
    return first_or_placeholder<ImportItemPath>(*node_);
}
Ident RenamedImportItem::original_name() const {
    return path().name();
}
Ident RenamedImportItem::new_name() const {
    return last_or_placeholder<Ident>(*node_);
}

std::optional<ImportItem> ImportItem::from(const SyntaxNode& node) {
    if (node.kind() == K::ImportItemPath) return ImportItem(Kind::Simple, node);
    if (node.kind() == K::RenamedImportItem) return ImportItem(Kind::Renamed, node);
    return std::nullopt;
}
// Both forms lead to a path: a simple item is the path itself, a renamed one contains it.
ImportItemPath ImportItem::path() const {
    if (kind_ == Kind::Simple) return ImportItemPath(*node_);
    return RenamedImportItem(*node_).path();
}
// The name that the import introduces: a.b binds b, and a.b as c binds c.
Ident ImportItem::bound_name() const {
    if (kind_ == Kind::Simple) return ImportItemPath(*node_).name();
    return RenamedImportItem(*node_).new_name();
}

ChildRange<ImportItem> ImportItems::items() const {
    return {*node_, &ImportItem::from};
}

std::optional<ImportItems> ImportSelection::items() const {
    return view_as<ImportItems>(*node_);
}

Expression ModuleImport::source() const {
    return or_none(first_expr(*node_));
}
// The first star or item list decides the selection. An import with neither brings in no
// individual names, which nullopt expresses.
std::optional<ImportSelection> ModuleImport::imports() const {
    for (const auto& child : node_->children()) {
        if (child.kind() == K::Star) return ImportSelection(ImportSelection::Kind::Wildcard, child);
        if (child.kind() == K::ImportItems)
            return ImportSelection(ImportSelection::Kind::Items, child);
    }
    return std::nullopt;
}
// Starts at the as keyword so that an identifier used as the source is not returned: import a as b
// gives b. Without the keyword the index ends at the child count and the second loop does not run.
std::optional<Ident> ModuleImport::new_name() const {
    auto kids = node_->children();
    std::size_t i = 0;
    while (i < kids.size() && kids[i].kind() != K::As) ++i;
    for (; i < kids.size(); ++i)
        if (auto id = view_as<Ident>(kids[i])) return id;
    return std::nullopt;
}
std::expected<SharedString, BareNameError> ModuleImport::bare_name() const {
    return bare_import_name(*this);
}

Expression ModuleInclude::source() const {
    return or_none(last_expr(*node_));
}
// A return without a value is valid, so a missing body stays nullopt and is not replaced by None.
std::optional<Expression> FuncReturn::body() const {
    return last_expr(*node_);
}

// ---- named operations -----------------------------------------------------

SharedString string_literal_value(Str node) {
    // Cuts one quote from each end: the four bytes of "ab" become substr(1, 2). Texts under two
    // bytes give an empty inner part, because the length would otherwise wrap below zero.
    std::string_view text = node.node().text();
    std::string_view inner =
        text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
    // The common case copies the inner text straight (inline up to 15 bytes).
    if (inner.find('\\') == std::string_view::npos) return SharedString(inner);
    // The decoder receives the full literal, quotes included. The syntax:: prefix is needed, since
    // the plain name would find this function first.
    return SharedString(syntax::string_literal_value(text));
}

char32_t escape_char(Escape node) {
    return literals::escape(node.node().text());
}
char32_t shorthand_char(Shorthand node) {
    return literals::shorthand(node.node().text());
}
char32_t math_shorthand_char(MathShorthand node) {
    return literals::math_shorthand(node.node().text());
}
bool smart_quote_is_double(SmartQuote node) {
    return node.node().text().view() == "\"";
}

// The first character alone selects the kind. A number keeps its whole text, so 12 is one piece;
// otherwise the text must be exactly one character, so x is accepted and xy throws.
MathTextPiece math_text_piece(MathText node) {
    std::string_view text = node.text();
    if (text.empty()) throw_internal_error("empty math text");
    auto [c, len] = chars::decode(text, 0);
    if ((c >= '0' && c <= '9') || chars::is_numeric(c))
        return {MathTextPiece::Kind::Number, text, 0};
    if (len != text.size()) throw_internal_error("math text of more than one character");
    return {MathTextPiece::Kind::Character, {}, c};
}

bool bool_literal_value(Bool node) {
    return node.node().text().view() == "true";
}
std::int64_t int_literal_value(Int node) {
    return literals::integer(node.node().text());
}
double float_literal_value(Float node) {
    return literals::floating(node.node().text());
}
std::pair<double, NumericUnit> numeric_value(Numeric node) {
    return literals::numeric(node.node().text());
}

// Strips every leading < and trailing >, so <fig> gives fig. The result is a view into the node's
// text, and short texts are stored inline, so it must not be used after the node is gone or has
// been changed.
std::string_view label_text(Label node) {
    std::string_view text = node.node().text();
    while (!text.empty() && text.front() == '<') text.remove_prefix(1);
    while (!text.empty() && text.back() == '>') text.remove_suffix(1);
    return text;
}

// For the marker @fig this gives fig, and without a marker an empty view. The view points into the
// marker node and shares its lifetime.
std::string_view ref_target(Ref node) {
    const SyntaxNode* marker = first_child(node.node(), K::RefMarker);
    if (!marker) return {};
    std::string_view text = marker->text();
    while (!text.empty() && text.front() == '@') text.remove_prefix(1);
    return text;
}

// The marker's length in bytes is the depth, so === gives 3. A missing or empty marker counts as
// 1, which keeps the depth at 1 or more.
std::size_t heading_depth(Heading node) {
    const SyntaxNode* marker = first_child(node.node(), K::HeadingMarker);
    if (!marker) return 1;
    std::size_t len = marker->len();
    return len < 1 ? 1 : len;
}

// A marker whose text holds no number does not end the search, and nullopt tells the caller that
// the item has no explicit number.
std::optional<std::uint64_t> enum_item_number(EnumItem node) {
    for (const auto& child : node.node().children()) {
        if (child.kind() != K::EnumMarker) continue;
        if (auto n = literals::enum_number(child.text())) return n;
    }
    return std::nullopt;
}

// Only the cube root and fourth root signs carry an index of their own. Other texts of the first
// child, a plain square root sign among them, give nullopt.
std::optional<std::uint8_t> math_root_index(MathRoot node) {
    auto kids = node.node().children();
    if (kids.empty()) return std::nullopt;
    std::string_view sign = kids.front().text();
    if (sign == "\u221B") return 3;
    if (sign == "\u221C") return 4;
    return std::nullopt;
}

namespace {
// The opening delimiter makes a block only with three backticks or more.
bool raw_has_long_delim(Raw node) {
    const SyntaxNode* delim = first_child(node.node(), K::RawDelim);
    return delim && delim->len() >= 3;
}
}  // namespace

std::optional<SharedString> raw_language(Raw node) {
    // With a short delimiter the node has no language, even if a language child is present.
    if (!raw_has_long_delim(node)) return std::nullopt;
    const SyntaxNode* lang = first_child(node.node(), K::RawLang);
    if (!lang) return std::nullopt;
    return lang->text();
}

// Two conditions must hold: a long opening delimiter and a line break in a trimmed part. Three
// backticks opened and closed on one line therefore stay inline.
bool raw_is_block(Raw node) {
    if (!raw_has_long_delim(node)) return false;
    for (const auto& child : node.node().children()) {
        if (child.kind() != K::RawTrimmed) continue;
        std::string_view text = child.text();
        for (std::size_t i = 0; i < text.size();) {
            // Steps by the decoded length so that a multi-byte character is tested once as a whole
            // and not byte by byte.
            auto [c, len] = chars::decode(text, i);
            if (chars::is_newline(c)) return true;
            i += len;
        }
    }
    return false;
}

// A block equation has a space just inside each dollar sign: for the children $, space, body,
// space, $ the tests hit indexes 1 and 3. The size test must come first, since both indexes need
// at least two children.
bool equation_is_block(Equation node) {
    auto kids = node.node().children();
    return kids.size() >= 2 && kids[1].kind() == K::Space &&
           kids[kids.size() - 2].kind() == K::Space;
}

// Returns at the first operator token. not in consists of two tokens, so a not is only remembered
// until an in follows. The not of an operand such as not x belongs to the nested unary node and is
// not seen here.
BinaryOperator binary_operator_of(Binary node) {
    bool not_seen = false;
    for (const auto& child : node.node().children()) {
        switch (child.kind()) {
            case K::Not:
                not_seen = true;
                break;
            case K::In:
                return not_seen ? BinaryOperator::NotIn : BinaryOperator::In;
            case K::Plus:
                return BinaryOperator::Add;
            case K::Minus:
                return BinaryOperator::Sub;
            case K::Star:
                return BinaryOperator::Mul;
            case K::Slash:
                return BinaryOperator::Div;
            case K::And:
                return BinaryOperator::And;
            case K::Or:
                return BinaryOperator::Or;
            case K::EqEq:
                return BinaryOperator::Eq;
            case K::ExclEq:
                return BinaryOperator::Neq;
            case K::Lt:
                return BinaryOperator::Lt;
            case K::LtEq:
                return BinaryOperator::Leq;
            case K::Gt:
                return BinaryOperator::Gt;
            case K::GtEq:
                return BinaryOperator::Geq;
            case K::Eq:
                return BinaryOperator::Assign;
            case K::PlusEq:
                return BinaryOperator::AddAssign;
            case K::HyphEq:
                return BinaryOperator::SubAssign;
            case K::StarEq:
                return BinaryOperator::MulAssign;
            case K::SlashEq:
                return BinaryOperator::DivAssign;
            default:
                break;
        }
    }
    // A node without an operator token still needs a result, and addition is the fallback.
    return BinaryOperator::Add;
}

UnaryOperator unary_operator_of(Unary node) {
    for (const auto& child : node.node().children()) {
        switch (child.kind()) {
            case K::Plus:
                return UnaryOperator::Pos;
            case K::Minus:
                return UnaryOperator::Neg;
            case K::Not:
                return UnaryOperator::Not;
            default:
                break;
        }
    }
    // Plus serves as the fallback when no operator token is found.
    return UnaryOperator::Pos;
}

// For f(a, )[b] the scan passes the content block, stops at the closing parenthesis, skips the
// space and meets the comma, so the result is true. For f() it meets the opening parenthesis and
// the result is false.
bool args_trailing_comma(Args node) {
    // Content blocks written after the parentheses follow the closing
    // parenthesis, so the search starts there rather than at the last child.
    auto kids = node.node().children();
    std::size_t i = kids.size();
    while (i-- > 0 && kids[i].kind() != K::RightParen) {
    }
    // Without a closing parenthesis, as in f[b], the index has wrapped around and there is no list
    // that could end in a comma.
    if (i >= kids.size()) return false;
    while (i-- > 0) {
        if (is_trivia(kids[i].kind())) continue;
        return kids[i].kind() == K::Comma;
    }
    return false;
}

// A definition such as let f(x) = y holds a closure as its first pattern, and the closure's name
// becomes the bound name. In let f = (x) => y the first pattern is f, so that binding stays plain.
// The result refers to a tree node or a placeholder, not to the local views.
LetKind let_kind(LetBinding node) {
    std::optional<BindingPattern> pattern = first_pattern(node.node());
    if (pattern && pattern->kind() == BindingPattern::Kind::Plain &&
        pattern->node().kind() == K::Closure) {
        std::optional<Ident> name = Closure(pattern->node()).name();
        return LetKind(LetKind::Kind::Closure, name ? name->node() : placeholder(K::Ident));
    }
    return LetKind(LetKind::Kind::Plain, pattern ? pattern->node() : placeholder(K::None));
}

// A plain or parenthesized pattern is an expression itself, so the value is the second one: let x
// = 1 gives 1, and let x alone gives nullopt. Underscores and destructurings are not expressions,
// so let (a, b) = c takes the first, which is c. For a function definition the whole closure is
// the value and also comes first.
std::optional<Expression> let_initializer(LetBinding node) {
    std::optional<BindingPattern> pattern = first_pattern(node.node());
    bool closure = pattern && pattern->kind() == BindingPattern::Kind::Plain &&
                   pattern->node().kind() == K::Closure;
    bool second = pattern && !closure &&
                  (pattern->kind() == BindingPattern::Kind::Plain ||
                   pattern->kind() == BindingPattern::Kind::Parenthesized);
    return nth_expr(node.node(), second ? 2 : 1);
}

// Names come in source order, and a name that occurs twice is listed twice.
std::vector<Ident> pattern_bindings(BindingPattern pattern) {
    std::vector<Ident> out;
    bindings_into(pattern, out);
    return out;
}

// A function definition binds only its name; the parameters belong to the closure. Otherwise the
// pattern is present, because let_kind stores a node that casts to one, falling back to the None
// placeholder.
std::vector<Ident> pattern_bindings(LetKind kind) {
    if (auto name = kind.closure_name()) return {*name};
    return pattern_bindings(*kind.pattern());
}

// Derives the name from the form of the source: an identifier gives itself, a.b gives b, a string
// starting with @ gives the package name, and another string gives its file stem.
std::expected<SharedString, BareNameError> bare_import_name(ModuleImport node) {
    Expression source = node.source();
    switch (source.kind()) {
        case K::Ident:
            return source.to<Ident>().text();
        case K::FieldAccess:
            return source.to<FieldAccess>().field().text();
        case K::Str: {
            SharedString text = string_literal_value(source.to<Str>());
            if (text.view().starts_with('@')) {
                auto spec = PackageSpec::parse(text);
                if (!spec) return std::unexpected(BareNameError::InvalidPackage);
                return spec->name;
            }
            auto stem = file_stem(text);
            // The stem must also be usable as an identifier: dir/my-mod.x gives my-mod, while
            // dir/2d.x fails because 2d starts with a digit.
            if (!stem || !is_identifier(*stem)) return std::unexpected(BareNameError::InvalidPath);
            // The stem is a view into the local text, so it has to be copied before the function
            // returns.
            return SharedString(*stem);
        }
        default:
            // Covers sources whose name cannot be read from the syntax, such as a function call.
            // An absent source ends here as well, since it reads as None.
            return std::unexpected(BareNameError::Dynamic);
    }
}

}  // namespace quorel::syntax::ast
