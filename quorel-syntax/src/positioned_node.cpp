/*
 * Walks a syntax tree through light cursors that pair a node pointer with its offset, its index
 * and a shared copy of the parent cursor. Offsets are not read from the tree: they are derived by
 * adding or subtracting node lengths along the way. Leaf steps are built on sibling steps and
 * climb through the parent when a level is used up. Cursors point into the tree's own child
 * storage, so the tree must outlive them and keep that storage in place.
 */
#include "quorel/syntax/positioned_node.hpp"

namespace quorel::syntax {

std::optional<SyntaxKind> PositionedNode::parent_kind() const {
    if (!parent_) return std::nullopt;
    return parent_->node_->kind();
}

std::vector<PositionedNode> PositionedNode::children() const {
    std::vector<PositionedNode> out;
    auto kids = node_->children();
    if (kids.empty()) return out;
    // One heap copy of this cursor becomes the parent of all the children. The _S_single policy
    // counts references without atomics, so cursors that share a parent must not be copied or
    // destroyed on several threads at once.
    auto self = std::__make_shared<const PositionedNode, __gnu_cxx::_S_single>(*this);
    std::size_t offset = offset_;
    out.reserve(kids.size());
    for (std::size_t i = 0; i < kids.size(); ++i) {
        out.push_back(PositionedNode(&kids[i], self, i, offset));
        offset += kids[i].len();
    }
    return out;
}

std::optional<PositionedNode> PositionedNode::next_sibling() const {
    if (!parent_) return std::nullopt;
    auto siblings = parent_->node_->children();
    // Starts where this node ends. Skipped trivia still adds its length, or the offset found would
    // fall short.
    std::size_t offset = offset_ + node_->len();
    for (std::size_t i = index_ + 1; i < siblings.size(); ++i) {
        if (!is_trivia(siblings[i].kind())) return PositionedNode(&siblings[i], parent_, i, offset);
        offset += siblings[i].len();
    }
    return std::nullopt;
}

std::optional<PositionedNode> PositionedNode::prev_sibling() const {
    if (!parent_) return std::nullopt;
    auto siblings = parent_->node_->children();
    std::size_t offset = offset_;
    // Counts down from the sibling just before this one: from offset 10, a space of length 1 and a
    // word of length 3 give 9, then 6.
    for (std::size_t i = index_; i-- > 0;) {
        offset -= siblings[i].len();
        if (!is_trivia(siblings[i].kind())) return PositionedNode(&siblings[i], parent_, i, offset);
    }
    return std::nullopt;
}

std::optional<SyntaxKind> PositionedNode::next_sibling_kind() const {
    auto next = next_sibling();
    if (!next) return std::nullopt;
    return next->node_->kind();
}

std::optional<PositionedNode> PositionedNode::leftmost_leaf() const {
    // An error node fails this test and has no children, so it yields no leaf.
    if (!node_->is_inner() && !is_trivia(node_->kind()) && node_->kind() != SyntaxKind::Error)
        return *this;
    for (const auto& child : children()) {
        if (auto leaf = child.leftmost_leaf()) return leaf;
    }
    return std::nullopt;
}

std::optional<PositionedNode> PositionedNode::rightmost_leaf() const {
    if (!node_->is_inner() && !is_trivia(node_->kind())) return *this;
    auto kids = children();
    for (std::size_t i = kids.size(); i-- > 0;) {
        if (auto leaf = kids[i].rightmost_leaf()) return leaf;
    }
    return std::nullopt;
}

std::optional<PositionedNode> PositionedNode::next_leaf() const {
    std::optional<PositionedNode> sibling = next_sibling();
    while (sibling) {
        // A sibling may hold no leaf that counts, such as an empty inner node, so later siblings
        // are tried before climbing.
        if (auto leaf = sibling->leftmost_leaf()) return leaf;
        sibling = sibling->next_sibling();
    }
    if (!parent_) return std::nullopt;
    return parent_->next_leaf();
}

std::optional<PositionedNode> PositionedNode::prev_leaf() const {
    std::optional<PositionedNode> sibling = prev_sibling();
    while (sibling) {
        if (auto leaf = sibling->rightmost_leaf()) return leaf;
        sibling = sibling->prev_sibling();
    }
    if (!parent_) return std::nullopt;
    return parent_->prev_leaf();
}

std::optional<PositionedNode> PositionedNode::find(NodeSpan span) const {
    // Iterative descent: at most one child per level can hold the number.
    PositionedNode current = *this;
    while (true) {
        if (current.node_->span() == span) return current;
        // Relies on numbers that grow in document order, with no node numbered below its parent.
        if (!current.node_->is_inner() || span.number() < current.node_->span().number())
            return std::nullopt;
        auto kids = current.node_->children();
        std::optional<PositionedNode> next;
        auto self = std::__make_shared<const PositionedNode, __gnu_cxx::_S_single>(current);
        std::size_t offset = current.offset_;
        for (std::size_t i = 0; i < kids.size(); ++i) {
            // Passes over a child while the next one still starts at or below the target: with
            // children 10, 20 and 30 and target 25, 10 is passed over and 20 is entered if it is
            // inner.
            bool beyond = i + 1 < kids.size() && kids[i + 1].span().number() <= span.number();
            if (!beyond) {
                PositionedNode child(&kids[i], self, i, offset);
                if (child.node_->span() == span) return child;
                if (child.node_->is_inner() && span.number() >= child.node_->span().number()) {
                    next = std::move(child);
                    break;
                }
                // A leaf that does not match cannot hold the span; later siblings start above it.
            }
            offset += kids[i].len();
        }
        if (!next) return std::nullopt;
        current = std::move(*next);
    }
}

}  // namespace quorel::syntax
