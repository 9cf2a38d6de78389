#pragma once
// The TOML parser recurses once per level of nesting, and so do its tables
// when dropped: a short text of dotted keys or brackets can nest a million
// deep. This scan finds such nesting before the parser sees the text.
#include <cstddef>
#include <optional>
#include <string_view>

namespace quorel {

// Deeper than any real manifest or data file.
inline constexpr std::size_t kMaxTomlNesting = 128;

// The byte offset at which keys, tables, arrays and inline tables together
// first nest deeper than `kMaxTomlNesting`; none when they never do.
std::optional<std::size_t> toml_nesting_too_deep(std::string_view text);

}  // namespace quorel
