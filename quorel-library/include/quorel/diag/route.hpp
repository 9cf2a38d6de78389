#pragma once
// The chain of nested evaluations that bounds depth and finds cyclic imports.
#include <atomic>
#include <cstddef>
#include <optional>

#include "quorel/syntax/file_id.hpp"

namespace quorel {

using syntax::FileId;

class NestingRoute {
  public:
    NestingRoute(const NestingRoute* outer, std::optional<FileId> file, std::size_t len)
        : outer_(outer), file_(file), len_(len) {}

    // Whether the total length of the route stays within `limit`.
    bool within(std::size_t limit) const;
    // Whether a segment began the evaluation of `file`.
    bool contains_file(FileId file) const;

    const NestingRoute* outer() const { return outer_; }
    std::size_t len() const { return len_; }

  private:
    const NestingRoute* outer_;
    std::optional<FileId> file_;
    std::size_t len_;
    // An upper bound on the length of the enclosing chain; only ever lowered.
    mutable std::atomic<std::size_t> upper_{static_cast<std::size_t>(-1)};
};

}  // namespace quorel
