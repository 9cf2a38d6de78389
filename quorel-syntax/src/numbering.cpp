#include "quorel/syntax/numbering.hpp"

namespace quorel::syntax {

std::expected<void, Unnumberable> number_subtree(SyntaxNode& node, FileId id, std::uint64_t start,
                                                 std::uint64_t end) {
    std::uint64_t n = node.descendant_count();
    std::uint64_t space = end - start;
    std::uint64_t stride;
    // Use only the lower half when possible, so that each level keeps room.
    if (space / 2 >= n) {
        stride = space / (2 * n);
    } else if (space >= n) {
        stride = space / n;
    } else {
        return std::unexpected(Unnumberable{});
    }
    auto own = NodeSpan::from_number(id, (start + (start + stride)) / 2);
    if (!own) return std::unexpected(Unnumberable{});
    node.set_span(*own);
    node.set_upper_bound(end);
    start += stride;
    std::vector<SyntaxNode>* children = node.children_mut();
    if (!children) return {};
    for (SyntaxNode& child : *children) {
        std::uint64_t child_start = start;
        std::uint64_t child_end = start + stride * child.descendant_count();
        if (child_start == child_end) return std::unexpected(Unnumberable{});
        if (child.is_inner()) {
            auto result = number_subtree(child, id, child_start, child_end);
            if (!result) return result;
        } else {
            auto span = NodeSpan::from_number(id, (child_start + child_end) / 2);
            if (!span) return std::unexpected(Unnumberable{});
            child.set_span(*span);
        }
        start = child_end;
    }
    return {};
}

std::expected<void, Unnumberable> number_tree(SyntaxNode& root, FileId id) {
    if (!root.is_inner()) {
        root.set_span(*NodeSpan::from_number(id, NodeSpan::kRootLeafNumber));
        return {};
    }
    return number_subtree(root, id, 2, NodeSpan::kRangeBase);
}

}  // namespace quorel::syntax
