/*
 * Runs the lexer over short inputs in markup, math and code mode and checks what comes out. Most
 * cases sit in one table: lex_all calls next() until End, renders each token, and the joined
 * string is compared with the expected one. The other tests drive a Lexer by hand to check its
 * state (newline flag, cursor, column, mode), the two math argument scanners and the free text
 * helpers. The last test checks that the tokens put together give back the input.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorel/syntax/lexer.hpp"
#include "render.hpp"

namespace quorel::syntax {
namespace {

// Tokens are joined with a single space that is not part of the input; whitespace from the source
// appears as its own Space or Parbreak token.
std::string lex_all(std::string_view text, LexerMode mode) {
    Lexer lexer(text, mode);
    std::string out;
    // The bound turns a lexer that stops advancing into a failed comparison instead of a hang.
    for (int guard = 0; guard < 1000; ++guard) {
        auto [kind, node] = lexer.next();
        if (kind == SyntaxKind::End) break;
        // The kind is returned twice, beside the node and inside it, and the two must agree, for
        // error tokens too.
        EXPECT_EQ(kind, node.kind()) << text;
        if (!out.empty()) out += " ";
        out += render(node);
    }
    return out;
}

// Expected tokens are written as `Kind«text»`. An error adds its message in braces, followed by
// any hints after `|`, and a node with children is written as `Kind(child child)`.
struct Case {
    LexerMode mode;
    const char* text;
    const char* tokens;
};

constexpr auto M = LexerMode::Markup;
constexpr auto X = LexerMode::Math;
constexpr auto C = LexerMode::Code;

// Some rows sit on a boundary. 9223372036854775807 is the largest signed 64-bit integer, so one
// more becomes a Float, while the same value in hexadecimal is an error. `1EM` reads `1E` as an
// exponent without digits and leaves `M` as the suffix, which gives both messages. `0b10pt`
// suggests `2pt` because binary 10 is 2. In block raw text the closing fence counts towards the
// common indent: indented by two, it strips two spaces from each line, so `b` keeps two of its
// four; at column 0, it strips none.
const Case kCases[] = {
    // Trivia and comments.
    {M, "#!x", "Shebang«#!x»"},
    {C, "#!x\n", "Shebang«#!x» Space«\n»"},
    {M, "a#!x", "Text«a» Hash«#» Text«!x»"},
    {M, "/* a /* b */ c */", "BlockComment«/* a /* b */ c */»"},
    {M, "/* a", "BlockComment«/* a»"},
    {M, "/*/x", "BlockComment«/*/x»"},
    {M, "*/",
     "Error«*/»{unexpected end of block comment|consider escaping the `*` with a backslash or "
     "opening "
     "the block comment with `/*`}"},
    {M, "a // c\nb", "Text«a» Space« » LineComment«// c» Space«\n» Text«b»"},
    {M, "\n\n", "Parbreak«\n\n»"},
    {M, "\r\n  ", "Space«\r\n  »"},
    {M, "\r\n\r\n", "Parbreak«\r\n\r\n»"},
    {C, "\n\n", "Space«\n\n»"},
    // Markup.
    {M, "a*b", "Text«a*b»"},
    {M, "a *b*", "Text«a» Space« » Star«*» Text«b» Star«*»"},
    {M, "中*文", "Text«中» Star«*» Text«文»"},
    {M, "a_b _c_", "Text«a_b» Space« » Underscore«_» Text«c» Underscore«_»"},
    {M, "1. x", "EnumMarker«1.» Space« » Text«x»"},
    {M, "1.x", "Text«1.x»"},
    {M, "99999999999999999999. x", "Text«99999999999999999999. x»"},
    {M, "1.  x", "EnumMarker«1.» Space«  » Text«x»"},
    {M, "+ x", "EnumMarker«+» Space« » Text«x»"},
    {M, "/ t: d", "TermMarker«/» Space« » Text«t» Colon«:» Space« » Text«d»"},
    {M, "- x", "ListMarker«-» Space« » Text«x»"},
    {M, "-1", "Shorthand«-» Text«1»"},
    {M, "-- --- -? ... ~",
     "Shorthand«--» Space« » Shorthand«---» Space« » Shorthand«-?» Space« » "
     "Shorthand«...» Space« » Shorthand«~»"},
    {M, "== A", "HeadingMarker«==» Space« » Text«A»"},
    {M, "==A", "Text«==A»"},
    {M, "a b.c/d-e", "Text«a b.c/d-e»"},
    {M, "a, b", "Text«a, b»"},
    {M, "a ,", "Text«a» Space« » Text«,»"},
    {M, "see http", "Text«see http»"},
    {M, "#[]$'\":",
     "Hash«#» LeftBracket«[» RightBracket«]» Dollar«$» SmartQuote«'» SmartQuote«\"» Colon«:»"},
    {M, "\\u{1F600}", "Escape«\\u{1F600}»"},
    {M, "\\u{D800}", "Error«\\u{D800}»{invalid Unicode codepoint: D800}"},
    {M, "\\u{}", "Error«\\u{}»{invalid Unicode codepoint: }"},
    {M, "\\u{41", "Error«\\u{41»{unclosed Unicode escape sequence}"},
    {M, "\\u{110000}", "Error«\\u{110000}»{invalid Unicode codepoint: 110000}"},
    {M, "\\ a", "Linebreak«\\» Space« » Text«a»"},
    {M, "\\", "Linebreak«\\»"},
    {M, "\\#", "Escape«\\#»"},
    {M, "<a.b:c>", "Label«<a.b:c>»"},
    {M, "<abc", "Error«<abc»{unclosed label}"},
    {M, "<>", "Text«<» Text«>»"},
    {M, "@sec.", "RefMarker«@sec» Text«.»"},
    {M, "@a:b:.", "RefMarker«@a:b» Colon«:» Text«.»"},
    {M, "a@b", "Text«a» RefMarker«@b»"},
    {M, "x@ y", "Text«x@ y»"},
    // Links.
    {M, "https://x.y/a_(b).", "Link«https://x.y/a_(b)» Text«.»"},
    {M, "http://x.y/(a",
     "Error«http://x.y/(a»{automatic links cannot contain unbalanced brackets, use the `link` "
     "function instead}"},
    {M, "http://x.y/a)", "Link«http://x.y/a» Text«)»"},
    {M, "http://x.y/[a)b", "Link«http://x.y/[a» Text«)b»"},
    // Code.
    {C, "a<b", "Ident«a» Error«<b»{unclosed label}"},
    {C, "a < b", "Ident«a» Space« » Lt«<» Space« » Ident«b»"},
    {C, "<=", "LtEq«<=»"},
    {C, "x.if", "Ident«x» Dot«.» Ident«if»"},
    {C, "x..if", "Ident«x» Dots«..» If«if»"},
    {C, "@if", "Error«@»{the character `@` is not valid in code} Ident«if»"},
    {C, "_", "Underscore«_»"},
    {C, "_a", "Ident«_a»"},
    {C, "#", "Error«#»{the character `#` is not valid in code}"},
    {C, "~", "Error«~»{the character `~` is not valid in code}"},
    {C, "a-b", "Ident«a-b»"},
    {C, "=> == = != ! >= > += -= −= *= /= ..",
     "Arrow«=>» Space« » EqEq«==» Space« » Eq«=» Space« » "
     "ExclEq«!=» Space« » Error«!»{the character `!` is not valid in "
     "code} Space« » GtEq«>=» Space« » Gt«>» Space« » PlusEq«+=» "
     "Space« » HyphEq«-=» Space« » HyphEq«−=» Space« » StarEq«*=» "
     "Space« » SlashEq«/=» Space« » Dots«..»"},
    {C, "{}[]();:,$",
     "LeftBrace«{» RightBrace«}» LeftBracket«[» RightBracket«]» LeftParen«(» "
     "RightParen«)» Semicolon«;» Colon«:» Comma«,» Dollar«$»"},
    {C,
     "none auto true false not and or let set show context if else for in while break continue "
     "return "
     "import include as",
     "None«none» Space« » Auto«auto» Space« » Bool«true» Space« » Bool«false» Space« » Not«not» "
     "Space« » "
     "And«and» Space« » Or«or» Space« » Let«let» Space« » Set«set» Space« » Show«show» Space« » "
     "Context«context» Space« » If«if» Space« » Else«else» Space« » For«for» Space« » In«in» "
     "Space« » "
     "While«while» Space« » Break«break» Space« » Continue«continue» Space« » Return«return» "
     "Space« » "
     "Import«import» Space« » Include«include» Space« » As«as»"},
    {C, "\"a\\\"b\"", "Str«\"a\\\"b\"»"},
    {C, "\"a\\\\\"b", "Str«\"a\\\\\"» Ident«b»"},
    {C, "\"abc", "Error«\"abc»{unclosed string}"},
    // Numbers.
    {C, "1", "Int«1»"},
    {C, "1.5", "Float«1.5»"},
    {C, ".5", "Float«.5»"},
    {C, "1e5", "Float«1e5»"},
    {C, "1E-5", "Float«1E-5»"},
    {C, "1em", "Numeric«1em»"},
    {C, "2.5pt", "Numeric«2.5pt»"},
    {C, "50%", "Numeric«50%»"},
    {C, "1fr", "Numeric«1fr»"},
    {C, "1.", "Float«1.»"},
    {C, "1..2", "Int«1» Dots«..» Int«2»"},
    {C, "1.max", "Int«1» Dot«.» Ident«max»"},
    {C, "9223372036854775807", "Int«9223372036854775807»"},
    {C, "9223372036854775808", "Float«9223372036854775808»"},
    {C, "1e", "Error«1e»{invalid floating point number: 1e}"},
    {C, "2.5E-", "Error«2.5E-»{invalid floating point number: 2.5E-}"},
    {C, "1EM", "Error«1EM»{invalid floating point number: 1E|invalid number suffix: M}"},
    {C, "12abc", "Error«12abc»{invalid number suffix: abc}"},
    {C, "0x1F 0b101 0o17", "Int«0x1F» Space« » Int«0b101» Space« » Int«0o17»"},
    {C, "0b102", "Error«0b102»{invalid binary number: 0b102}"},
    {C, "0x", "Error«0x»{invalid hexadecimal number: 0x}"},
    {C, "0x8000000000000000",
     "Error«0x8000000000000000»{invalid hexadecimal number: 0x8000000000000000}"},
    {C, "0b10pt",
     "Error«0b10pt»{binary numbers cannot have a suffix|try using a decimal number: 2pt}"},
    {C, "0b1x", "Error«0b1x»{binary numbers cannot have a suffix|invalid number suffix: x}"},
    {C, "0x10pt", "Error«0x10pt»{invalid hexadecimal number: 0x10pt}"},
    // Raw text.
    {M, "`a`", "Raw(RawDelim«`» Text«a» RawDelim«`»)"},
    {M, "``x", "Raw(RawDelim«`» RawDelim«`») Text«x»"},
    {M, "`a", "Error«`a»{unclosed raw text}"},
    {C, "`a\nb`", "Raw(RawDelim«`» Text«a» RawTrimmed«\n» Text«b» RawDelim«`»)"},
    {M, "````a```", "Error«````a```»{unclosed raw text}"},
    {M, "`a``", "Raw(RawDelim«`» Text«a» RawDelim«`») Error«`»{unclosed raw text}"},
    {M, "```txt\n  a\n    b\n  ```",
     "Raw(RawDelim«```» RawLang«txt» RawTrimmed«\n  » Text«a» RawTrimmed«\n  » Text«  b» "
     "RawTrimmed«\n  » "
     "RawDelim«```»)"},
    {M, "```txt\n  a\n    b\n```",
     "Raw(RawDelim«```» RawLang«txt» RawTrimmed«\n» Text«  a» RawTrimmed«\n» Text«    b» "
     "RawTrimmed«\n» "
     "RawDelim«```»)"},
    {M, "``` x```", "Raw(RawDelim«```» RawTrimmed« » Text«x» RawDelim«```»)"},
    {M, "```x y```", "Raw(RawDelim«```» RawLang«x» RawTrimmed« » Text«y» RawDelim«```»)"},
    {M, "```   ```", "Raw(RawDelim«```» RawTrimmed«   » RawDelim«```»)"},
    {M, "``` `a` ```", "Raw(RawDelim«```» RawTrimmed« » Text«`a`» RawTrimmed« » RawDelim«```»)"},
    {M, "```c++ x```", "Raw(RawDelim«```» RawLang«c» Text«++ x» RawDelim«```»)"},
    {M, "```my-lang\nx\n```",
     "Raw(RawDelim«```» RawLang«my-lang» RawTrimmed«\n» Text«x» RawTrimmed«\n» "
     "RawDelim«```»)"},
    // Math.
    {X, "ab", "MathIdent«ab»"},
    {X, "a", "MathText«a»"},
    {X, "a.b", "MathText«a» Dot«.» MathText«b»"},
    {X, "ab.cd.ef", "FieldAccess(FieldAccess(MathIdent«ab» Dot«.» Ident«cd») Dot«.» Ident«ef»)"},
    {X, "ab.1", "MathIdent«ab» Dot«.» MathText«1»"},
    {X, "12.5", "MathText«12.5»"},
    {X, "12.", "MathText«12» Dot«.»"},
    {X, "<==>", "MathShorthand«<==>»"},
    {X, "<=", "MathShorthand«<=»"},
    {X, "==", "MathText«=» MathText«=»"},
    {X, "a\u20DD", "Text«a\u20DD»"},
    {X, "e\u0301", "MathIdent«e\u0301»"},
    {X, "a_b^c'", "MathText«a» Underscore«_» MathText«b» Hat«^» MathText«c» Prime«'»"},
    {X, "#&,;)/$\\",
     "Hash«#» MathAlignPoint«&» Comma«,» Semicolon«;» RightParen«)» Slash«/» Dollar«$» "
     "Linebreak«\\»"},
    {X, "√x ∛ ∜", "Root«√» MathText«x» Space« » Root«∛» Space« » Root«∜»"},
    {X, "(x]", "MathText«(» MathText«x» MathText«]»"},
    {X, "\"s\"", "Str«\"s\"»"},
    {X, "`a`", "MathText«`» MathText«a» MathText«`»"},
    {X, "x_1", "MathText«x» Underscore«_» MathText«1»"},
};

TEST(Lexer, TokenTable) {
    // The whole string is compared, so a row fixes kinds, token boundaries, messages and hints at
    // once.
    for (const auto& c : kCases)
        EXPECT_EQ(lex_all(c.text, c.mode), c.tokens) << "input: " << c.text;
}

// Each shorthand must come out as one token, which requires the longest match: `<==>` also starts
// with `<==`, `<=` and, in other rows, `<` combinations that would win if shorter ones were tried
// first.
TEST(Lexer, AllMathShorthands) {
    const char* shorthands[] = {
        "->>", "->",  "-->", "-",   "*",   "...", "!=",  ":=", "::=", "<==>", "<-->", "<--", "<-<",
        "<->", "<<-", "<<<", "<=>", "<==", "<~~", "<=",  "<<", "<-",  "<~",   "==>",  "=>",  "=:",
        ">->", ">>>", ">=",  ">>",  "[|",  "|->", "|=>", "|]", "||",  "~~>",  "~>",   "~"};
    // Adding or removing a row means changing this number as well.
    EXPECT_EQ(std::size(shorthands), 38u);
    for (const char* s : shorthands)
        EXPECT_EQ(lex_all(s, LexerMode::Math), "MathShorthand«" + std::string(s) + "»") << s;
    // These characters begin a shorthand but are none by themselves, so alone they fall back to
    // MathText. The spaces keep them from combining, as `<` and `=` otherwise would.
    EXPECT_EQ(lex_all("! : < = > [ |", LexerMode::Math),
              "MathText«!» Space« » MathText«:» Space« » MathText«<» Space« » MathText«=» Space« » "
              "MathText«>» "
              "Space« » MathText«[» Space« » MathText«|»");
}

TEST(Lexer, StateAndNewlines) {
    Lexer empty("", LexerMode::Markup);
    EXPECT_EQ(empty.next().first, SyntaxKind::End);
    // End is repeated: calling next() past the end is allowed and gives the same answer.
    EXPECT_EQ(empty.next().first, SyntaxKind::End);

    Lexer lexer("a\n\nb /* \n */", LexerMode::Markup);
    lexer.next();
    // The flag describes only the latest token. `a` leaves it false, the paragraph break sets it,
    // and `b` clears it again.
    EXPECT_FALSE(lexer.newline());
    EXPECT_EQ(lexer.next().first, SyntaxKind::Parbreak);
    EXPECT_TRUE(lexer.newline());
    lexer.next();
    EXPECT_FALSE(lexer.newline());
    // Consumes the space before the comment, so that the next call returns the comment itself.
    lexer.next();
    EXPECT_EQ(lexer.next().first, SyntaxKind::BlockComment);
    EXPECT_FALSE(lexer.newline());  // comments spanning lines do not set it

    // A carriage return plus line feed counts as a newline, and the indentation after it belongs
    // to the same Space token.
    Lexer code("a\r\n b", LexerMode::Code);
    code.next();
    EXPECT_EQ(code.next().first, SyntaxKind::Space);
    EXPECT_TRUE(code.newline());

    // Offsets are bytes and columns are characters. Here `x` is at byte 3, `é` takes bytes 4 and
    // 5, and the text ends at 6, so column(6) is 2 although three bytes follow the line break.
    Lexer multi("ab\nxé", LexerMode::Markup);
    EXPECT_EQ(multi.column(3), 0u);
    EXPECT_EQ(multi.column(6), 2u);
    EXPECT_EQ(multi.column(5), 1u);  // inside é: its start
    // Byte 5 is inside `é`, so the cursor moves back to its start at 4; a target past the end is
    // clamped to the length, 6.
    multi.jump(5);
    EXPECT_EQ(multi.cursor(), 4u);
    multi.jump(100);
    EXPECT_EQ(multi.cursor(), 6u);

    // Modes switch per token.
    Lexer mixed("#x*", LexerMode::Markup);
    EXPECT_EQ(mixed.next().first, SyntaxKind::Hash);
    // The mode set now decides how the next token is read: `x` is an Ident in code but would be
    // Text in markup.
    mixed.set_mode(LexerMode::Code);
    EXPECT_EQ(mixed.next().first, SyntaxKind::Ident);
    mixed.set_mode(LexerMode::Markup);
    EXPECT_EQ(mixed.next().first, SyntaxKind::Star);
}

TEST(Lexer, MathArguments) {
    std::string text = "_: 1";
    Lexer lexer(text, LexerMode::Math);
    // A lone underscore before a colon is still taken as a name, but returned as an error node.
    // The cursor stops at 1, in front of the colon.
    auto named = lex_math_named_argument(lexer, 0);
    ASSERT_TRUE(named);
    EXPECT_EQ(render(*named), "Error«_»{expected identifier, found underscore}");
    EXPECT_EQ(lexer.cursor(), 1u);

    // Here the colon belongs to `:=` or `::=`, so there is no named argument. The scanner returns
    // nothing and puts the cursor back at the start, which leaves the text to be lexed as ordinary
    // math.
    for (const char* t : {"a := 1", "a::=1", "a:=1"}) {
        Lexer l(t, LexerMode::Math);
        l.jump(0);
        EXPECT_FALSE(lex_math_named_argument(l, 0)) << t;
        EXPECT_EQ(l.cursor(), 0u);
    }
    Lexer ok("abc: 1", LexerMode::Math);
    // The name comes back as Ident, where next() in math mode gives MathIdent for a word of
    // several letters.
    EXPECT_EQ(render(*lex_math_named_argument(ok, 0)), "Ident«abc»");

    // A spread needs its operand directly after exactly two dots. A third dot, a space or the end
    // of the input makes the scanner refuse and restore the cursor.
    for (const char* t : {"...", ".. x", ".."}) {
        Lexer l(t, LexerMode::Math);
        EXPECT_FALSE(lex_math_spread_argument(l, 0)) << t;
        EXPECT_EQ(l.cursor(), 0u);
    }
    Lexer spread("..x", LexerMode::Math);
    EXPECT_EQ(render(*lex_math_spread_argument(spread, 0)), "Dots«..»");
    // Only the dots are consumed; `x` is left for the caller.
    EXPECT_EQ(spread.cursor(), 2u);
}

TEST(Lexer, TextUtilities) {
    using Lines = std::vector<std::string_view>;
    // The pair `\r\n` is one break, not two, and a lone `\r` is a break as well.
    EXPECT_EQ(split_lines("a\r\nb\rc"), (Lines{"a", "b", "c"}));
    // The result has one line more than there are breaks, so empty text still gives one empty line
    // and a trailing break adds an empty last one.
    EXPECT_EQ(split_lines(""), (Lines{""}));
    EXPECT_EQ(split_lines("a\n"), (Lines{"a", ""}));
    EXPECT_EQ(split_lines("a\u2028b"), (Lines{"a", "b"}));
    EXPECT_TRUE(is_identifier("my-pkg_2"));
    // An underscore may come first, but a digit or hyphen may only follow another character.
    EXPECT_TRUE(is_identifier("_x"));
    EXPECT_FALSE(is_identifier("1pkg"));
    EXPECT_FALSE(is_identifier("-a"));
    EXPECT_FALSE(is_identifier(""));
    EXPECT_TRUE(is_label_text("a.b:c"));
    EXPECT_FALSE(is_label_text("a b"));
    // Returns the byte length of the link and whether its brackets balance. Of the ten bytes, the
    // trailing dot is left out, which gives 9.
    EXPECT_EQ(scan_link_prefix("x.y/a_(b)."), (std::pair<std::size_t, bool>(9, true)));
}

TEST(Lexer, LosslessOnAnyInput) {
    // Every token covers the text without gaps, whatever the mode.
    const char* samples[] = {"#let x = (1, 2)\n= Head *b* _i_ `raw` $a^2$",
                             "\xff\xfe bad utf8 \xc3",
                             "```\n\n```",
                             "0b 0o 0x .e 1.e5pt",
                             "\\u{ \\u{zz} <a",
                             "$ a.b.c ... √ ∑_(i) $"};
    for (const char* s : samples) {
        // Every sample runs in every mode, also where its syntax does not belong, so error tokens
        // must carry their source text.
        for (auto mode : {LexerMode::Markup, LexerMode::Math, LexerMode::Code}) {
            Lexer lexer(s, mode);
            std::string joined;
            while (true) {
                auto [kind, node] = lexer.next();
                if (kind == SyntaxKind::End) break;
                // An empty token would not change the joined text, so the comparison below could
                // not reveal it.
                EXPECT_GT(node.len(), 0u);
                // Uses full_text() because raw text and field access are nodes with children, and
                // their own text() is empty.
                joined += node.full_text();
            }
            EXPECT_EQ(joined, s);
        }
    }
}

}  // namespace
}  // namespace quorel::syntax
