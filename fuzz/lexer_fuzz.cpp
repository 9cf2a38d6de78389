// Fuzz target for the lexer on its own: in each mode the tokens must cover
// the input without gap or overlap, and every token must move forward.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "quorel/syntax/lexer.hpp"

using namespace quorel::syntax;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void lex_all(std::string_view text, LexerMode mode) {
    Lexer lexer(text, mode);
    std::string joined;
    while (true) {
        std::size_t before = lexer.cursor();
        auto [kind, node] = lexer.next();
        if (kind == SyntaxKind::End) break;
        check(lexer.cursor() > before);
        joined += node.full_text();
    }
    check(joined == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (LexerMode mode : {LexerMode::Markup, LexerMode::Math, LexerMode::Code})
        lex_all(text, mode);
    return 0;
}
