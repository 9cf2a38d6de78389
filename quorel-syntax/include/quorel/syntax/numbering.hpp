#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>

#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/syntax_node.hpp"

namespace quorel::syntax {

// A subtree did not fit into the interval of numbers given to it.
struct Unnumberable {};

// Numbers an inner node and everything below it within [start, end): numbers
// grow in pre-order and leave gaps, so that a number is found again by a
// descent that enters one child per level.
std::expected<void, Unnumberable> number_subtree(SyntaxNode& node, FileId id, std::uint64_t start,
                                                 std::uint64_t end);

// Numbers a whole parsed tree: a leaf or error root takes the middle of the
// range, an inner root is numbered over [2, 2^47).
std::expected<void, Unnumberable> number_tree(SyntaxNode& root, FileId id);

// Numbers the root and its children [from, to) as `number_tree` would number
// the whole tree, and leaves the other children as they are: for a tree that
// takes over children numbered before, among as many nodes as it has now.
std::expected<void, Unnumberable> number_root_children(SyntaxNode& root, FileId id,
                                                       std::size_t from, std::size_t to);

}  // namespace quorel::syntax
