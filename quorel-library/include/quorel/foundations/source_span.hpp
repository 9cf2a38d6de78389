#pragma once
// The byte range that a span covers in its source.
#include <cstddef>
#include <optional>
#include <utility>

#include "quorel/foundations/pass_context.hpp"
#include "quorel/syntax/source_file.hpp"

namespace quorel {

// A raw range span gives its range whatever its file; a detached span none;
// a node span the range of its node in the host's source (none when the file
// cannot be loaded or does not hold the node).
std::optional<std::pair<std::size_t, std::size_t>> span_byte_range(const CompileHost& host,
                                                                   NodeSpan span);

}  // namespace quorel
