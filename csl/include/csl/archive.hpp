#pragma once
// The built-in archive of styles: 81 independent styles in alphabetical order
// of their first names. A style is parsed on first use, once per process.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "csl/style.hpp"

namespace csl {

inline constexpr std::size_t builtin_style_count = 81;

// The index of the style that has `name` as one of its names (exact, byte for
// byte), or nothing.
std::optional<std::size_t> find_builtin_style(std::string_view name);

// The names of a style: its name, then a short alias if it has one.
std::span<const std::string_view> builtin_style_names(std::size_t index);

// The style's full title.
std::string_view builtin_style_title(std::size_t index);

// The parsed style; the reference stays valid for the life of the process.
const Style& builtin_style(std::size_t index);

// The CSL source text of a style, as embedded.
std::string_view builtin_style_source(std::size_t index);

}  // namespace csl
