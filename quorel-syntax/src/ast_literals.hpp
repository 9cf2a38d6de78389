#pragma once

// Decoders of leaf texts behind the typed views, over bare texts.

#include <cstdint>
#include <string_view>
#include <utility>

#include "quorel/syntax/ast.hpp"

namespace quorel::syntax::ast::literals {

char32_t escape(std::string_view text);
char32_t shorthand(std::string_view text);
char32_t math_shorthand(std::string_view text);
std::int64_t integer(std::string_view text);
double floating(std::string_view text);
std::pair<double, NumericUnit> numeric(std::string_view text);
std::optional<std::uint64_t> enum_number(std::string_view marker);

}  // namespace quorel::syntax::ast::literals
