/*
 * Spreads span numbers over a syntax tree so that a node's number lies below those of its
 * descendants and siblings ascend in order. number_own divides an interval into strides and takes
 * the first for the node itself; number_subtree then hands each child as many strides as it has
 * descendants by descendant_count. An interval too small for its subtree ends the numbering with
 * Unnumberable, with the nodes visited so far already changed.
 */
#include "quorel/syntax/numbering.hpp"

namespace quorel::syntax {

namespace {

// Numbers the node itself over [start, end) and gives the numbers each of
// its descendants takes, or none when they do not fit.
std::expected<std::uint64_t, Unnumberable> number_own(SyntaxNode& node, FileId id,
                                                      std::uint64_t start, std::uint64_t end) {
    std::uint64_t n = node.descendant_count();
    std::uint64_t space = end - start;
    std::uint64_t stride;
    // Use only the lower half when possible, so that each level keeps room.
    if (space / 2 >= n) {
        // With 100 numbers for 10 nodes the stride is 100 / 20 = 5, so the nodes take up 50 of
        // them; with only 15 numbers the next case gives a stride of 1.
        stride = space / (2 * n);
    } else if (space >= n) {
        stride = space / n;
    } else {
        return std::unexpected(Unnumberable{});
    }
    // The middle of the node's own first stride: start 2 and stride 5 give (2 + 7) / 2 = 4.
    auto own = NodeSpan::from_number(id, (start + (start + stride)) / 2);
    if (!own) return std::unexpected(Unnumberable{});
    node.set_span(*own);
    // The bound is the end of the whole interval, including the part the strides leave free.
    node.set_upper_bound(end);
    return stride;
}

// Numbers one child over [start, end).
std::expected<void, Unnumberable> number_child(SyntaxNode& child, FileId id, std::uint64_t start,
                                               std::uint64_t end) {
    if (start == end) return std::unexpected(Unnumberable{});
    if (child.is_inner()) return number_subtree(child, id, start, end);
    auto span = NodeSpan::from_number(id, (start + end) / 2);
    if (!span) return std::unexpected(Unnumberable{});
    child.set_span(*span);
    return {};
}

}  // namespace

std::expected<void, Unnumberable> number_subtree(SyntaxNode& node, FileId id, std::uint64_t start,
                                                 std::uint64_t end) {
    auto stride = number_own(node, id, start, end);
    if (!stride) return std::unexpected(stride.error());
    start += *stride;
    std::vector<SyntaxNode>* children = node.children_mut();
    if (!children) return {};
    for (SyntaxNode& child : *children) {
        std::uint64_t child_end = start + *stride * child.descendant_count();
        auto result = number_child(child, id, start, child_end);
        if (!result) return result;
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

std::expected<void, Unnumberable> number_root_children(SyntaxNode& root, FileId id,
                                                       std::size_t from, std::size_t to) {
    if (!root.is_inner()) return std::unexpected(Unnumberable{});
    constexpr std::uint64_t start = 2;
    constexpr std::uint64_t end = NodeSpan::kRangeBase;
    auto stride = number_own(root, id, start, end);
    if (!stride) return std::unexpected(stride.error());
    std::vector<SyntaxNode>* children = root.children_mut();
    if (to > children->size() || from > to) return std::unexpected(Unnumberable{});
    std::uint64_t at = start + *stride;
    for (std::size_t i = 0; i < to; ++i) {
        SyntaxNode& child = (*children)[i];
        std::uint64_t child_end = at + *stride * child.descendant_count();
        if (i >= from) {
            auto result = number_child(child, id, at, child_end);
            if (!result) return result;
        }
        // Children before `from` are skipped but still use up their strides, so the chosen ones
        // get the same intervals that number_tree would give them.
        at = child_end;
    }
    return {};
}

}  // namespace quorel::syntax
