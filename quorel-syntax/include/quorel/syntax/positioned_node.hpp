#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "quorel/syntax/syntax_node.hpp"

namespace quorel::syntax {

// A node of a tree seen with its parent, its index among its siblings and its
// byte offset. Short-lived and used on one thread; the tree must outlive it.
class PositionedNode {
    // Parent links are counted without atomics: a chain lives on one thread.
    using ParentLink = std::__shared_ptr<const PositionedNode, __gnu_cxx::_S_single>;

  public:
    explicit PositionedNode(const SyntaxNode& root) : node_(&root) {}

    const SyntaxNode& node() const { return *node_; }
    const PositionedNode* parent() const { return parent_.get(); }
    std::size_t index() const { return index_; }
    std::size_t offset() const { return offset_; }
    std::pair<std::size_t, std::size_t> range() const { return {offset_, offset_ + node_->len()}; }

    std::optional<SyntaxKind> parent_kind() const;
    std::vector<PositionedNode> children() const;
    // The nearest non-trivia sibling after / before this node.
    std::optional<PositionedNode> next_sibling() const;
    std::optional<PositionedNode> prev_sibling() const;
    std::optional<SyntaxKind> next_sibling_kind() const;
    // The first / last non-trivia leaf of the subtree (never an error node on the left).
    std::optional<PositionedNode> leftmost_leaf() const;
    std::optional<PositionedNode> rightmost_leaf() const;
    std::optional<PositionedNode> next_leaf() const;
    std::optional<PositionedNode> prev_leaf() const;
    // The node of the subtree whose span equals the given one.
    std::optional<PositionedNode> find(NodeSpan span) const;

  private:
    PositionedNode(const SyntaxNode* node, ParentLink parent, std::size_t index, std::size_t offset)
        : node_(node), parent_(std::move(parent)), index_(index), offset_(offset) {}

    const SyntaxNode* node_;
    ParentLink parent_;
    std::size_t index_ = 0;
    std::size_t offset_ = 0;
};

}  // namespace quorel::syntax
