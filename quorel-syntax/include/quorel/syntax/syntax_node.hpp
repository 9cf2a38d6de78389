#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quorel/syntax/span.hpp"
#include "quorel/syntax/syntax_kind.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"
#include "quorel/utils/shared_vector.hpp"

namespace quorel::syntax {

// The error carried by an error node.
struct NodeError {
    NodeSpan span = NodeSpan::detached();
    SharedString message;
    SharedVector<SharedString> hints;

    // An error with the detached span and no hints.
    static NodeError make(std::string_view message);
};

class SyntaxNode;

// The shared record of an inner node. Its counters are fixed when it is made.
struct InnerNode {
    SyntaxKind kind;
    std::uint64_t len = 0;
    NodeSpan span = NodeSpan::detached();
    std::uint64_t descendant_count = 1;
    bool has_errors = false;
    std::uint64_t upper_bound = 0;
    std::vector<SyntaxNode> children;
};

struct ErrorNode {
    SharedString text;
    NodeError error;
};

// One node of a lossless syntax tree: a leaf held inline (kind, text, span), an
// inner node or an error node held by shared reference. 32 bytes.
class SyntaxNode {
  public:
    enum class Form : std::uint8_t { Leaf, Inner, Error };

    // A leaf of kind End with empty text and the detached span.
    SyntaxNode() noexcept;
    SyntaxNode(const SyntaxNode& other) noexcept;
    SyntaxNode(SyntaxNode&& other) noexcept;
    SyntaxNode& operator=(const SyntaxNode& other) noexcept;
    SyntaxNode& operator=(SyntaxNode&& other) noexcept;
    // Iterative, so that arbitrarily deep trees release without deep recursion.
    ~SyntaxNode();

    static SyntaxNode leaf(SyntaxKind kind, SharedString text);
    static SyntaxNode inner(SyntaxKind kind, std::vector<SyntaxNode> children);
    static SyntaxNode error(NodeError error, SharedString text);

    Form form() const { return form_; }
    bool is_leaf() const { return form_ == Form::Leaf; }
    bool is_inner() const { return form_ == Form::Inner; }
    bool is_error_node() const { return form_ == Form::Error; }

    // Error for every error node.
    SyntaxKind kind() const { return kind_; }
    // Length in bytes of all text below the node.
    std::size_t len() const;
    NodeSpan span() const;
    // The text of a leaf or error node; empty for an inner node.
    const SharedString& text() const;
    // The whole source text below the node.
    std::string full_text() const;
    std::span<const SyntaxNode> children() const;
    std::uint64_t descendant_count() const;
    bool has_errors() const;
    // The errors below the node, in source order.
    std::vector<NodeError> collect_errors() const;
    // The error of an error node (nullptr otherwise).
    const NodeError* error_data() const;
    // The numbering bound of an inner node (0 otherwise, or before numbering).
    std::uint64_t upper_bound() const;

    // Changes; shared records are copied first.
    void add_hint(std::string_view hint);
    void assign_span_to_all(NodeSpan span);
    // Throws InternalError "cannot convert error" on an error node.
    void change_kind(SyntaxKind kind);
    void turn_into_error(std::string_view message);
    void mark_expected(std::string_view what);
    void mark_unexpected();

    // For numbering and the parser: the span of this node alone.
    void set_span(NodeSpan span);
    void set_upper_bound(std::uint64_t bound);
    // Mutable children of an inner node (the record is made private first).
    std::vector<SyntaxNode>* children_mut();

    // Nodes are equal when their kinds, texts, spans and children are.
    friend bool operator==(const SyntaxNode& a, const SyntaxNode& b);

  private:
    struct Leaf {
        SharedString text;
        NodeSpan span;
    };
    void destroy() noexcept;
    static void release_inner(Rc<InnerNode>& rc) noexcept;
    InnerNode& inner_mut();
    ErrorNode& error_mut();
    void copy_from(const SyntaxNode& other) noexcept;
    void move_from(SyntaxNode& other) noexcept;

    union {
        Leaf leaf_;
        Rc<InnerNode> inner_;
        Rc<ErrorNode> error_;
    };
    SyntaxKind kind_;
    Form form_;
};

static_assert(sizeof(SyntaxNode) == 32);

}  // namespace quorel::syntax
