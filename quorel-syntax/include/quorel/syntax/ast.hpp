#pragma once

// Typed, read-only views of syntax nodes. A view is a pointer to one node of
// a known kind (unions add a one-byte tag); accessors are out of line and
// never fail: a missing required part reads as a static placeholder node, a
// missing optional part as absent, undecodable text as a fixed default.
// Views borrow the tree: it must outlive them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/syntax/syntax_node.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel::syntax::ast {

// The static leaf of one of the kinds Markup, None, Math, Ident, Code, Params,
// Args and ImportItemPath: detached span, empty text. Throws InternalError
// for any other kind.
const SyntaxNode& placeholder(SyntaxKind kind);

// The common part of the views of one kind. The constructor does not check
// the kind: make views of nodes of unknown kind with view_as or Expression::to.
class NodeView {
  public:
    explicit NodeView(const SyntaxNode& node) : node_(&node) {}
    const SyntaxNode& node() const { return *node_; }
    NodeSpan span() const { return node_->span(); }

  protected:
    const SyntaxNode* node_;
};

// The view of kind V::kKind over the node, or absent for any other kind.
template <class V>
std::optional<V> view_as(const SyntaxNode& node) {
    if (node.kind() != V::kKind) return std::nullopt;
    return V(node);
}

// The children of a node that cast to Item, in order; the rest are skipped.
template <class Item>
class ChildRange {
  public:
    using Cast = std::optional<Item> (*)(const SyntaxNode&);

    class iterator {
      public:
        using value_type = Item;
        using difference_type = std::ptrdiff_t;
        iterator() = default;
        iterator(const SyntaxNode* at, const SyntaxNode* end, Cast cast)
            : at_(at), end_(end), cast_(cast) {
            settle();
        }
        Item operator*() const { return *item_; }
        iterator& operator++() {
            ++at_;
            settle();
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

      private:
        void settle() {
            for (; at_ != end_; ++at_) {
                item_ = cast_(*at_);
                if (item_) return;
            }
        }
        const SyntaxNode* at_ = nullptr;
        const SyntaxNode* end_ = nullptr;
        Cast cast_ = nullptr;
        std::optional<Item> item_;
    };

    ChildRange(const SyntaxNode& node, Cast cast) : node_(&node), cast_(cast) {}
    iterator begin() const {
        auto kids = node_->children();
        return iterator(kids.data(), kids.data() + kids.size(), cast_);
    }
    iterator end() const {
        auto kids = node_->children();
        return iterator(kids.data() + kids.size(), kids.data() + kids.size(), cast_);
    }
    std::vector<Item> to_vector() const {
        std::vector<Item> out;
        for (Item item : *this) out.push_back(item);
        return out;
    }

  private:
    const SyntaxNode* node_;
    Cast cast_;
};

struct Markup;
struct Math;
struct Code;
struct Ident;
struct Text;
struct MathPrimes;
struct ContentBlock;
struct Parenthesized;
struct Destructuring;
struct Named;
struct Keyed;
struct Spread;
struct Args;
struct Params;
struct Closure;
struct ImportItems;
struct ImportItemPath;
struct RenamedImportItem;
struct LetBinding;
class BindingPattern;
class LetKind;
class ImportSelection;

// An expression node; the evaluator switches on its kind. Holds one of the
// 59 expression kinds, Space only when made by the markup and math cast.
class Expression {
  public:
    // The expression of the node's kind, or absent (error nodes included).
    static std::optional<Expression> from(const SyntaxNode& node);
    // As above, but a Space node is an expression too.
    static std::optional<Expression> from_with_space(const SyntaxNode& node);
    // The None expression over the None placeholder: what a missing required
    // expression reads as, so that evaluating it yields none.
    static Expression none_placeholder();

    SyntaxKind kind() const { return kind_; }
    const SyntaxNode& node() const { return *node_; }
    NodeSpan span() const { return node_->span(); }
    // The view of the variant; throws InternalError when the kind differs.
    template <class V>
    V to() const {
        if (kind_ != V::kKind) wrong_kind(V::kKind);
        return V(*node_);
    }

  private:
    Expression(SyntaxKind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
    [[noreturn]] void wrong_kind(SyntaxKind wanted) const;
    SyntaxKind kind_;
    const SyntaxNode* node_;
};

std::optional<Expression> syntax_node_as_expression(const SyntaxNode& node);
std::optional<Expression> syntax_node_as_expression_with_space(const SyntaxNode& node);

enum class BinaryOperator : std::uint8_t {
    Add,        // +
    Sub,        // -
    Mul,        // *
    Div,        // /
    And,        // and
    Or,         // or
    Eq,         // ==
    Neq,        // !=
    Lt,         // <
    Leq,        // <=
    Gt,         // >
    Geq,        // >=
    Assign,     // =
    In,         // in
    NotIn,      // not in
    AddAssign,  // +=
    SubAssign,  // -=
    MulAssign,  // *=
    DivAssign,  // /=
};
std::string_view operator_text(BinaryOperator op);

enum class UnaryOperator : std::uint8_t { Pos, Neg, Not };
std::string_view operator_text(UnaryOperator op);

enum class NumericUnit : std::uint8_t { Pt, Mm, Cm, In, Rad, Deg, Em, Fr, Percent };
std::string_view unit_suffix(NumericUnit unit);

enum class BareNameError : std::uint8_t { Dynamic, InvalidPath, InvalidPackage };

// What a MathText node stands for: a number (its whole text) or one character.
struct MathTextPiece {
    enum class Kind : std::uint8_t { Number, Character };
    Kind kind;
    std::string_view number;  // Number only
    char32_t character = 0;   // Character only
};

#define QUOREL_AST_VIEW(Name)                             \
    static constexpr SyntaxKind kKind = SyntaxKind::Name; \
    using NodeView::NodeView

// Containers of expressions.
struct Markup : NodeView {
    QUOREL_AST_VIEW(Markup);
    ChildRange<Expression> items() const;  // Space included
};
struct Math : NodeView {
    QUOREL_AST_VIEW(Math);
    ChildRange<Expression> items() const;  // Space included
    // As a fraction operand: the group was written in parentheses.
    bool wrapped_in_parens() const;
};
struct Code : NodeView {
    QUOREL_AST_VIEW(Code);
    ChildRange<Expression> items() const;
};

// Leaves with text.
struct Text : NodeView {
    QUOREL_AST_VIEW(Text);
    const SharedString& text() const { return node_->text(); }
};
struct Link : NodeView {
    QUOREL_AST_VIEW(Link);
    const SharedString& text() const { return node_->text(); }
};
struct Ident : NodeView {
    QUOREL_AST_VIEW(Ident);
    const SharedString& text() const { return node_->text(); }
};
struct MathIdent : NodeView {
    QUOREL_AST_VIEW(MathIdent);
    const SharedString& text() const { return node_->text(); }
};
struct MathText : NodeView {
    QUOREL_AST_VIEW(MathText);
    const SharedString& text() const { return node_->text(); }
};
struct Escape : NodeView {
    QUOREL_AST_VIEW(Escape);
};
struct Shorthand : NodeView {
    QUOREL_AST_VIEW(Shorthand);
};
struct MathShorthand : NodeView {
    QUOREL_AST_VIEW(MathShorthand);
};
struct SmartQuote : NodeView {
    QUOREL_AST_VIEW(SmartQuote);
};
struct Label : NodeView {
    QUOREL_AST_VIEW(Label);
    std::string_view name() const;
};
struct Bool : NodeView {
    QUOREL_AST_VIEW(Bool);
};
struct Int : NodeView {
    QUOREL_AST_VIEW(Int);
};
struct Float : NodeView {
    QUOREL_AST_VIEW(Float);
};
struct Numeric : NodeView {
    QUOREL_AST_VIEW(Numeric);
};
struct Str : NodeView {
    QUOREL_AST_VIEW(Str);
};

// Views without parts.
struct Space : NodeView {
    QUOREL_AST_VIEW(Space);
};
struct Linebreak : NodeView {
    QUOREL_AST_VIEW(Linebreak);
};
struct Parbreak : NodeView {
    QUOREL_AST_VIEW(Parbreak);
};
struct None : NodeView {
    QUOREL_AST_VIEW(None);
};
struct Auto : NodeView {
    QUOREL_AST_VIEW(Auto);
};
struct MathAlignPoint : NodeView {
    QUOREL_AST_VIEW(MathAlignPoint);
};
struct LoopBreak : NodeView {
    QUOREL_AST_VIEW(LoopBreak);
};
struct LoopContinue : NodeView {
    QUOREL_AST_VIEW(LoopContinue);
};

// Markup.
struct Strong : NodeView {
    QUOREL_AST_VIEW(Strong);
    Markup body() const;
};
struct Emph : NodeView {
    QUOREL_AST_VIEW(Emph);
    Markup body() const;
};
struct Raw : NodeView {
    QUOREL_AST_VIEW(Raw);
    std::optional<SharedString> lang() const;
    bool block() const;
    // The Text children: one per line of the raw text.
    ChildRange<Text> lines() const;
};
struct Ref : NodeView {
    QUOREL_AST_VIEW(Ref);
    std::string_view target() const;
    std::optional<ContentBlock> supplement() const;
};
struct Heading : NodeView {
    QUOREL_AST_VIEW(Heading);
    std::size_t depth() const;
    Markup body() const;
};
struct ListItem : NodeView {
    QUOREL_AST_VIEW(ListItem);
    Markup body() const;
};
struct EnumItem : NodeView {
    QUOREL_AST_VIEW(EnumItem);
    std::optional<std::uint64_t> number() const;
    Markup body() const;
};
struct TermItem : NodeView {
    QUOREL_AST_VIEW(TermItem);
    Markup term() const;
    Markup description() const;
};
struct Equation : NodeView {
    QUOREL_AST_VIEW(Equation);
    Math body() const;
    bool block() const;
};

// Math.
struct MathDelimited : NodeView {
    QUOREL_AST_VIEW(MathDelimited);
    Expression open() const;
    Math body() const;
    Expression close() const;
};
struct MathAttach : NodeView {
    QUOREL_AST_VIEW(MathAttach);
    Expression base() const;
    std::optional<Expression> bottom() const;
    std::optional<Expression> top() const;
    std::optional<MathPrimes> primes() const;
};
struct MathPrimes : NodeView {
    QUOREL_AST_VIEW(MathPrimes);
    std::size_t count() const;
};
struct MathFrac : NodeView {
    QUOREL_AST_VIEW(MathFrac);
    Expression num() const;
    Expression denom() const;
};
struct MathRoot : NodeView {
    QUOREL_AST_VIEW(MathRoot);
    std::optional<std::uint8_t> index() const;
    Expression radicand() const;
};

// Code.
struct CodeBlock : NodeView {
    QUOREL_AST_VIEW(CodeBlock);
    Code body() const;
};
struct ContentBlock : NodeView {
    QUOREL_AST_VIEW(ContentBlock);
    Markup body() const;
};
struct Parenthesized : NodeView {
    QUOREL_AST_VIEW(Parenthesized);
    Expression expr() const;
    BindingPattern pattern() const;
};

class ArrayEntry {
  public:
    enum class Kind : std::uint8_t { Spread, Positional };
    static std::optional<ArrayEntry> from(const SyntaxNode& node);
    Kind kind() const { return kind_; }
    const SyntaxNode& node() const { return *node_; }
    std::optional<ast::Spread> spread() const;
    std::optional<Expression> positional() const;

  private:
    ArrayEntry(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
    Kind kind_;
    const SyntaxNode* node_;
};

class DictItem {
  public:
    enum class Kind : std::uint8_t { Named, Keyed, Spread };
    static std::optional<DictItem> from(const SyntaxNode& node);
    Kind kind() const { return kind_; }
    const SyntaxNode& node() const { return *node_; }
    std::optional<ast::Named> named() const;
    std::optional<ast::Keyed> keyed() const;
    std::optional<ast::Spread> spread() const;

  private:
    DictItem(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
    Kind kind_;
    const SyntaxNode* node_;
};

struct Array : NodeView {
    QUOREL_AST_VIEW(Array);
    ChildRange<ArrayEntry> items() const;
};
struct Dict : NodeView {
    QUOREL_AST_VIEW(Dict);
    ChildRange<DictItem> items() const;
};
struct Named : NodeView {
    QUOREL_AST_VIEW(Named);
    Ident name() const;
    Expression expr() const;
    BindingPattern pattern() const;
};
struct Keyed : NodeView {
    QUOREL_AST_VIEW(Keyed);
    Expression key() const;
    Expression expr() const;
};
struct Spread : NodeView {
    QUOREL_AST_VIEW(Spread);
    Expression expr() const;
    std::optional<Ident> sink_ident() const;
    std::optional<Expression> sink_expr() const;
};
struct Unary : NodeView {
    QUOREL_AST_VIEW(Unary);
    UnaryOperator op() const;
    Expression expr() const;
};
struct Binary : NodeView {
    QUOREL_AST_VIEW(Binary);
    BinaryOperator op() const;
    Expression lhs() const;
    Expression rhs() const;
};
struct FieldAccess : NodeView {
    QUOREL_AST_VIEW(FieldAccess);
    Expression target() const;
    Ident field() const;
};
struct FuncCall : NodeView {
    QUOREL_AST_VIEW(FuncCall);
    Expression callee() const;
    Args args() const;
};

class CallArgItem {
  public:
    enum class Kind : std::uint8_t { Named, Spread, Positional };
    static std::optional<CallArgItem> from(const SyntaxNode& node);
    Kind kind() const { return kind_; }
    const SyntaxNode& node() const { return *node_; }
    std::optional<ast::Named> named() const;
    std::optional<ast::Spread> spread() const;
    std::optional<Expression> positional() const;

  private:
    CallArgItem(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
    Kind kind_;
    const SyntaxNode* node_;
};

struct Args : NodeView {
    QUOREL_AST_VIEW(Args);
    ChildRange<CallArgItem> items() const;
    // Whether the parenthesised list ends in a comma.
    bool trailing_comma() const;
};

// A left side of `let`, `for`, a destructuring assignment or a parameter.
class BindingPattern {
  public:
    enum class Kind : std::uint8_t { Placeholder, Parenthesized, Destructuring, Plain };
    static std::optional<BindingPattern> from(const SyntaxNode& node);
    Kind kind() const { return kind_; }
    const SyntaxNode& node() const { return *node_; }
    NodeSpan span() const { return node_->span(); }
    std::optional<ast::Parenthesized> parenthesized() const;
    std::optional<ast::Destructuring> destructuring() const;
    std::optional<Expression> plain() const;

  private:
    BindingPattern(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
    Kind kind_;
    const SyntaxNode* node_;
};

class ParamItem {
  public:
    enum class Kind : std::uint8_t { Named, Spread, Positional };
    static std::optional<ParamItem> from(const SyntaxNode& node);
    Kind kind() const { return kind_; }
    const SyntaxNode& node() const { return *node_; }
    std::optional<ast::Named> named() const;
    std::optional<ast::Spread> spread() const;
    std::optional<BindingPattern> positional() const;

  private:
    ParamItem(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
    Kind kind_;
    const SyntaxNode* node_;
};

struct Params : NodeView {
    QUOREL_AST_VIEW(Params);
    ChildRange<ParamItem> items() const;
};
struct Destructuring : NodeView {
    QUOREL_AST_VIEW(Destructuring);
    ChildRange<ParamItem> items() const;
};
struct Closure : NodeView {
    QUOREL_AST_VIEW(Closure);
    std::optional<Ident> name() const;
    Params params() const;
    Expression body() const;
};

class LetKind {
  public:
    enum class Kind : std::uint8_t { Closure, Plain };
    Kind kind() const { return kind_; }
    // The closure's name (the Ident placeholder when it has none).
    std::optional<Ident> closure_name() const;
    std::optional<BindingPattern> pattern() const;

  private:
    friend LetKind let_kind(LetBinding node);
    LetKind(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
    Kind kind_;
    const SyntaxNode* node_;
};

struct LetBinding : NodeView {
    QUOREL_AST_VIEW(LetBinding);
    LetKind kind() const;
    std::optional<Expression> init() const;
};
struct DestructAssignment : NodeView {
    QUOREL_AST_VIEW(DestructAssignment);
    BindingPattern pattern() const;
    Expression value() const;
};
struct SetRule : NodeView {
    QUOREL_AST_VIEW(SetRule);
    Expression target() const;
    Args args() const;
    std::optional<Expression> condition() const;
};
struct ShowRule : NodeView {
    QUOREL_AST_VIEW(ShowRule);
    std::optional<Expression> selector() const;
    Expression transform() const;
};
struct Contextual : NodeView {
    QUOREL_AST_VIEW(Contextual);
    Expression body() const;
};
struct Conditional : NodeView {
    QUOREL_AST_VIEW(Conditional);
    Expression condition() const;
    Expression if_body() const;
    std::optional<Expression> else_body() const;
};
struct WhileLoop : NodeView {
    QUOREL_AST_VIEW(WhileLoop);
    Expression condition() const;
    Expression body() const;
};
struct ForLoop : NodeView {
    QUOREL_AST_VIEW(ForLoop);
    BindingPattern pattern() const;
    Expression iterable() const;
    Expression body() const;
};

// Imports.
struct ImportItemPath : NodeView {
    QUOREL_AST_VIEW(ImportItemPath);
    ChildRange<Ident> segments() const;
    Ident name() const;
};
struct RenamedImportItem : NodeView {
    QUOREL_AST_VIEW(RenamedImportItem);
    ImportItemPath path() const;
    Ident original_name() const;
    Ident new_name() const;
};

class ImportItem {
  public:
    enum class Kind : std::uint8_t { Simple, Renamed };
    static std::optional<ImportItem> from(const SyntaxNode& node);
    Kind kind() const { return kind_; }
    const SyntaxNode& node() const { return *node_; }
    ImportItemPath path() const;
    // The name the item binds: the last path segment or the new name.
    Ident bound_name() const;

  private:
    ImportItem(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
    Kind kind_;
    const SyntaxNode* node_;
};

struct ImportItems : NodeView {
    QUOREL_AST_VIEW(ImportItems);
    ChildRange<ImportItem> items() const;
};

class ImportSelection {
  public:
    enum class Kind : std::uint8_t { Wildcard, Items };
    Kind kind() const { return kind_; }
    const SyntaxNode& node() const { return *node_; }
    std::optional<ImportItems> items() const;

  private:
    friend struct ModuleImport;
    ImportSelection(Kind kind, const SyntaxNode& node) : kind_(kind), node_(&node) {}
    Kind kind_;
    const SyntaxNode* node_;
};

struct ModuleImport : NodeView {
    QUOREL_AST_VIEW(ModuleImport);
    Expression source() const;
    std::optional<ImportSelection> imports() const;
    std::optional<Ident> new_name() const;
    // The name a plain import binds the module to.
    std::expected<SharedString, BareNameError> bare_name() const;
};
struct ModuleInclude : NodeView {
    QUOREL_AST_VIEW(ModuleInclude);
    Expression source() const;
};
struct FuncReturn : NodeView {
    QUOREL_AST_VIEW(FuncReturn);
    std::optional<Expression> body() const;
};

#undef QUOREL_AST_VIEW

// Decoding of leaf texts and the other derived parts.
SharedString string_literal_value(Str node);
char32_t escape_char(Escape node);                 // U+0000 when undecodable
char32_t shorthand_char(Shorthand node);           // U+0000 when unknown
char32_t math_shorthand_char(MathShorthand node);  // U+0000 when unknown
bool smart_quote_is_double(SmartQuote node);
MathTextPiece math_text_piece(MathText node);
bool bool_literal_value(Bool node);
std::int64_t int_literal_value(Int node);  // 0 when it overflows
double float_literal_value(Float node);    // 0.0 when it does not parse
std::pair<double, NumericUnit> numeric_value(Numeric node);
std::string_view label_text(Label node);
std::string_view ref_target(Ref node);
std::size_t heading_depth(Heading node);
std::optional<std::uint64_t> enum_item_number(EnumItem node);
std::optional<std::uint8_t> math_root_index(MathRoot node);
std::optional<SharedString> raw_language(Raw node);
bool raw_is_block(Raw node);
bool equation_is_block(Equation node);
BinaryOperator binary_operator_of(Binary node);
UnaryOperator unary_operator_of(Unary node);
bool args_trailing_comma(Args node);
LetKind let_kind(LetBinding node);
std::optional<Expression> let_initializer(LetBinding node);
// The identifiers a pattern binds, in order.
std::vector<Ident> pattern_bindings(BindingPattern pattern);
std::vector<Ident> pattern_bindings(LetKind kind);
std::expected<SharedString, BareNameError> bare_import_name(ModuleImport node);

}  // namespace quorel::syntax::ast
