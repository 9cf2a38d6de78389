#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "quorel/syntax/positioned_node.hpp"

namespace quorel::syntax {

// The classes of the language's own syntax in a highlighted raw block; each
// names the theme scope that colours it.
enum class HighlightClass : std::uint8_t {
    Comment,
    Punctuation,
    Escape,
    Bold,
    Italic,
    Link,
    Raw,
    LabelName,
    Reference,
    Heading,
    ListMarker,
    ListTerm,
    MathDelimiter,
    MathOperator,
    Keyword,
    Operator,
    Number,
    StringLiteral,
    FunctionName,
    Interpolation,
    Invalid,
};

inline constexpr int kHighlightClassCount = 21;

// The theme scope of the class ("comment.quorel").
std::string_view scope_name(HighlightClass cls);

// The class of a node, decided by its kind, neighbours and ancestors only;
// none for a node without one.
std::optional<HighlightClass> highlight_class(const PositionedNode& node);
// A Hash node takes the class of the first token of what it embeds.
std::optional<HighlightClass> highlight_hash_class(const PositionedNode& node);
// An Ident or MathIdent: a called or shown function, an interpolated name, or none.
std::optional<HighlightClass> highlight_ident_class(const PositionedNode& node);

}  // namespace quorel::syntax
