#pragma once

#include <cstddef>
#include <string_view>

#include "quorel/syntax/syntax_node.hpp"

namespace quorel::syntax {

// Parsers of Quorel source. None fails: syntax errors become error nodes, and
// the full text of the returned tree is always the input. Nodes carry the
// detached span until the tree is numbered.
SyntaxNode parse(std::string_view text);       // a file: markup, root kind Markup
SyntaxNode parse_code(std::string_view text);  // a code snippet, root kind Code
SyntaxNode parse_math(std::string_view text);  // a math snippet, root kind Math

// How deeply constructs may nest before the rest of the input becomes one
// error node; keeps hostile input from exhausting the stack.
inline constexpr std::size_t kMaxParseDepth = 512;

}  // namespace quorel::syntax
