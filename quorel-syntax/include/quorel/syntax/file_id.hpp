#pragma once

#include <cstdint>

namespace quorel::syntax {

// The interned identifier of a file (1 .. 65535; 0 names no file).
struct FileId {
  std::uint16_t value = 0;
  friend constexpr bool operator==(FileId, FileId) = default;
};

}  // namespace quorel::syntax
