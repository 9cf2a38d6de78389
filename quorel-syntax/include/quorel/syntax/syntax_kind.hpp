/*
 * Gives each kind of token and tree node one small number, and sorts kinds into trivia, keywords
 * and errors. The lexer returns a kind with each leaf it cuts, and the tree views in
 * positioned_node.hpp use the kinds to step over trivia. The tests are constexpr and look at the
 * number alone, so they need no node or text. They depend on the enumerators in different ways:
 * the keyword test on their order, the trivia test on a list of names.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace quorel::syntax {

// The kind of a syntax node or token. The numeric values are stable: they
// feed structural hashes and the 128-bit kind sets of the parser.
enum class SyntaxKind : std::uint8_t {
    // Being 0, this is also what a value-initialised SyntaxKind holds. The values are implicit and
    // the numbers beside them are only comments, so a kind inserted in the middle shifts every
    // later value while those comments stay as they were.
    End,                 // 0
    Error,               // 1
    Shebang,             // 2
    LineComment,         // 3
    BlockComment,        // 4
    // The root kind of a whole file; Code and Math are the roots of snippets.
    Markup,              // 5
    Text,                // 6
    Space,               // 7
    Linebreak,           // 8
    Parbreak,            // 9
    Escape,              // 10
    Shorthand,           // 11
    SmartQuote,          // 12
    Strong,              // 13
    Emph,                // 14
    Raw,                 // 15
    RawLang,             // 16
    RawDelim,            // 17
    RawTrimmed,          // 18
    Link,                // 19
    Label,               // 20
    Ref,                 // 21
    RefMarker,           // 22
    Heading,             // 23
    HeadingMarker,       // 24
    ListItem,            // 25
    ListMarker,          // 26
    EnumItem,            // 27
    EnumMarker,          // 28
    TermItem,            // 29
    TermMarker,          // 30
    Equation,            // 31
    Math,                // 32
    MathText,            // 33
    MathIdent,           // 34
    MathShorthand,       // 35
    MathAlignPoint,      // 36
    MathDelimited,       // 37
    MathAttach,          // 38
    MathPrimes,          // 39
    MathFrac,            // 40
    MathRoot,            // 41
    Hash,                // 42
    LeftBrace,           // 43
    RightBrace,          // 44
    LeftBracket,         // 45
    RightBracket,        // 46
    LeftParen,           // 47
    RightParen,          // 48
    Comma,               // 49
    Semicolon,           // 50
    Colon,               // 51
    Star,                // 52
    Underscore,          // 53
    Dollar,              // 54
    Plus,                // 55
    Minus,               // 56
    Slash,               // 57
    Hat,                 // 58
    Prime,               // 59
    Dot,                 // 60
    Eq,                  // 61
    EqEq,                // 62
    ExclEq,              // 63
    Lt,                  // 64
    LtEq,                // 65
    Gt,                  // 66
    GtEq,                // 67
    PlusEq,              // 68
    HyphEq,              // 69
    StarEq,              // 70
    SlashEq,             // 71
    Dots,                // 72
    Arrow,               // 73
    Root,                // 74
    // Lower end of the range that is_keyword tests. The kinds from here to As must stay
    // contiguous.
    Not,                 // 75
    And,                 // 76
    Or,                  // 77
    None,                // 78
    Auto,                // 79
    Let,                 // 80
    Set,                 // 81
    Show,                // 82
    Context,             // 83
    If,                  // 84
    Else,                // 85
    For,                 // 86
    In,                  // 87
    While,               // 88
    Break,               // 89
    Continue,            // 90
    Return,              // 91
    Import,              // 92
    Include,             // 93
    // Upper end of the keyword range; a keyword added after this one would not be recognised by
    // is_keyword.
    As,                  // 94
    Code,                // 95
    Ident,               // 96
    Bool,                // 97
    Int,                 // 98
    Float,               // 99
    Numeric,             // 100
    Str,                 // 101
    CodeBlock,           // 102
    ContentBlock,        // 103
    Parenthesized,       // 104
    Array,               // 105
    Dict,                // 106
    Named,               // 107
    Keyed,               // 108
    Unary,               // 109
    Binary,              // 110
    FieldAccess,         // 111
    FuncCall,            // 112
    Args,                // 113
    Spread,              // 114
    Closure,             // 115
    Params,              // 116
    LetBinding,          // 117
    SetRule,             // 118
    ShowRule,            // 119
    Contextual,          // 120
    Conditional,         // 121
    WhileLoop,           // 122
    ForLoop,             // 123
    ModuleImport,        // 124
    ImportItems,         // 125
    ImportItemPath,      // 126
    RenamedImportItem,   // 127
    // From here on the values no longer fit a 128-bit set with one bit per value, which can hold
    // only 0 to 127.
    ModuleInclude,       // 128
    LoopBreak,           // 129
    LoopContinue,        // 130
    FuncReturn,          // 131
    Destructuring,       // 132
    DestructAssignment,  // 133
};

// One more than the last value, 133 + 1, and kept by hand: it must grow with each kind appended.
inline constexpr int kSyntaxKindCount = 134;

// The kind's own name, also its debug form ("LeftParen").
std::string_view kind_name(SyntaxKind kind);

// The name used in error messages ("opening paren").
std::string_view message_name(SyntaxKind kind);

// Spaces, comments, shebangs and paragraph breaks.
constexpr bool is_trivia(SyntaxKind kind) {
    // A list rather than a range, because Linebreak (8) lies between Space (7) and Parbreak (9)
    // and is not trivia. A new kind counts as non-trivia until it is named here.
    switch (kind) {
        case SyntaxKind::Shebang:
        case SyntaxKind::LineComment:
        case SyntaxKind::BlockComment:
        case SyntaxKind::Space:
        case SyntaxKind::Parbreak:
            return true;
        default:
            return false;
    }
}

// The word operators, `none`, `auto` and the keywords proper.
constexpr bool is_keyword(SyntaxKind kind) {
    // Both ends are included, so 75 to 94 pass: Root (74) and Code (95) fall just outside, and so
    // does Bool (97).
    return kind >= SyntaxKind::Not && kind <= SyntaxKind::As;
}

constexpr bool is_error(SyntaxKind kind) {
    // Looks at this node's own kind only; an inner node with an error somewhere below it gives
    // false.
    return kind == SyntaxKind::Error;
}

}  // namespace quorel::syntax
