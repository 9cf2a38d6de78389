#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quorel/syntax/syntax_kind.hpp"
#include "quorel/syntax/syntax_node.hpp"

namespace quorel::syntax {

enum class LexerMode : std::uint8_t { Markup, Math, Code };

// Cuts source text into tokens. The parser sets the mode before each token and
// may jump back; copying a lexer is cheap, so look-ahead copies it.
class Lexer {
  public:
    Lexer(std::string_view text, LexerMode mode) : text_(text), mode_(mode) {}

    LexerMode mode() const { return mode_; }
    void set_mode(LexerMode mode) { mode_ = mode; }
    std::size_t cursor() const { return s_; }
    // Moves to the offset, limited to the text and moved back to a character start.
    void jump(std::size_t offset);
    // Whether the last token contained a newline (only whitespace tokens do).
    bool newline() const { return newline_; }
    // Characters between the last newline before the offset and the offset.
    std::size_t column(std::size_t offset) const;
    std::string_view text() const { return text_; }

    // The next token: End with an empty leaf at the end of the text, on every call.
    std::pair<SyntaxKind, SyntaxNode> next();

  private:
    friend std::optional<SyntaxNode> lex_math_named_argument(Lexer& lexer, std::size_t start);
    friend std::optional<SyntaxNode> lex_math_spread_argument(Lexer& lexer, std::size_t start);

    // Scanning.
    bool done() const { return s_ >= text_.size(); }
    std::optional<char32_t> peek() const;
    std::optional<char32_t> peek_at(std::size_t offset) const;
    std::optional<char32_t> peek_second() const;
    std::optional<char32_t> eat();
    bool eat_if(char32_t c);
    bool eat_if(std::string_view s);
    bool at(std::string_view s) const { return text_.substr(s_).starts_with(s); }
    template <typename P>
    void eat_while(P pred);
    bool space_or_end() const;
    std::optional<char32_t> char_before(std::size_t offset) const;
    SyntaxKind fail(std::string_view message);
    void hint(std::string_view text);

    SyntaxKind whitespace(std::size_t start, char32_t c);
    void block_comment();
    SyntaxKind markup(std::size_t start, char32_t c);
    SyntaxKind math(std::size_t start, char32_t c, std::optional<SyntaxNode>& node);
    SyntaxKind code(std::size_t start, char32_t c);
    SyntaxKind backslash();
    SyntaxKind string();
    SyntaxKind label();
    SyntaxKind ref_marker();
    SyntaxKind text_run();
    SyntaxKind numbering(std::size_t start);
    SyntaxKind link();
    SyntaxKind number(std::size_t start, char32_t c);
    SyntaxKind ident(std::size_t start);
    std::optional<SyntaxKind> math_shorthand(char32_t c);
    SyntaxKind raw(std::size_t start, std::optional<SyntaxNode>& node);
    void raw_inline(std::size_t content_end, std::vector<SyntaxNode>& nodes, std::size_t& prev);
    void raw_block(std::size_t content_end, std::vector<SyntaxNode>& nodes, std::size_t& prev);
    std::optional<SyntaxNode> math_ident_or_field(std::size_t start);

    std::string_view text_;
    std::size_t s_ = 0;
    LexerMode mode_;
    bool newline_ = false;
    std::optional<NodeError> error_;
};

// Used by the math argument parser: an identifier directly before ':' (not
// ":=" or "::="), or ".." directly before a spread argument.
std::optional<SyntaxNode> lex_math_named_argument(Lexer& lexer, std::size_t start);
std::optional<SyntaxNode> lex_math_spread_argument(Lexer& lexer, std::size_t start);

// An identifier-start character or '_', then identifier-continue characters.
bool is_identifier(std::string_view text);
// Non-empty, of identifier-continue characters, '.' and ':'.
bool is_label_text(std::string_view text);
bool is_newline_char(char32_t c);

// The lines of a text; newlines (CR LF as one) belong to no line. Never empty.
std::vector<std::string_view> split_lines(std::string_view text);

// The length of the URL body at the start of the text (after its scheme) and
// whether its brackets are balanced.
std::pair<std::size_t, bool> scan_link_prefix(std::string_view text);

}  // namespace quorel::syntax
