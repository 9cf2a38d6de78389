/*
 * Checks that the markup, code and math parsers build the expected trees, report the expected
 * errors and keep the whole input. Fixed tables compare a rendered tree or the joined error text,
 * while generated inputs check that full_text() gives back the source even when it is malformed.
 * Another group repeats one unit up to 100,000 times and expects a depth error instead of a stack
 * overflow, partly on a small thread stack, and long but ordinary inputs must stay free of errors.
 * The last tests cover nested closures, which are costly to parse, and the decoding of string
 * escapes.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "quorel/syntax/literals.hpp"
#include "quorel/syntax/parser.hpp"
#include "render.hpp"

namespace quorel::syntax {
namespace {

// Joins the errors in the order collect_errors() gives them, with "; " between errors and " | "
// before each hint. One error with two hints reads "error | hint | hint", and a tree without
// errors gives an empty string, which the tables use to say that an input is valid.
std::string errors_of(const SyntaxNode& root) {
    std::string out;
    for (const auto& e : root.collect_errors()) {
        if (!out.empty()) out += "; ";
        out += e.message.str();
        for (const auto& h : e.hints) out += " | " + h.str();
    }
    return out;
}

// These three wrappers parse in one mode and render the tree at once, so a test can compare plain
// strings.
std::string code(std::string_view text) {
    return render(parse_code(text));
}
std::string markup(std::string_view text) {
    return render(parse(text));
}
std::string math(std::string_view text) {
    return render(parse_math(text));
}

// Even empty input yields a root node of the mode's own kind, with no children. The last check
// shows that spaces and comments are kept as nodes, and that the line break after a line comment
// is a separate Space, not part of the comment.
TEST(Parser, EmptyInputs) {
    EXPECT_EQ(markup(""), "Markup()");
    EXPECT_EQ(code(""), "Code()");
    EXPECT_EQ(math(""), "Math()");
    EXPECT_EQ(markup(" // c\n"), "Markup(Space« » LineComment«// c» Space«\n»)");
}

// One row of the golden table: `text` is parsed in the given mode and its rendering must equal
// `tree` exactly, down to the spaces.
struct TreeCase {
    char mode;  // 'm' markup, 'c' code, 'x' math
    const char* text;
    // A leaf is written Kind«text» and an inner node Kind(children). An error leaf adds its
    // message in braces, with hints after a bare `|`, unlike the " | " that errors_of() writes. An
    // Error«» with no text marks something that was expected but absent, so it adds nothing to
    // full_text().
    const char* tree;
};

// Pairs of similar rows pin down one decision each. `not a and b` negates only `a`, while `not a
// == b` negates the whole comparison. `(1)` is a parenthesized value, but `(1,)` is an array and
// `(:)` a dictionary. In code `context x + 1` takes the whole sum, but after `#` in markup it
// stops at `x`. In math `a_b^c` is one attachment, while `a_b_c` nests the second subscript inside
// the first. Round brackets around a fraction's operand become LeftParen and RightParen tokens,
// whereas square ones stay a MathDelimited.
const TreeCase kTrees[] = {
    // Precedence and associativity.
    {'c', "1 + 2 * 3",
     "Code(Binary(Int«1» Space« » Plus«+» Space« » Binary(Int«2» Space« » Star«*» Space« » "
     "Int«3»)))"},
    {'c', "a - b - c",
     "Code(Binary(Binary(Ident«a» Space« » Minus«-» Space« » Ident«b») Space« » Minus«-» Space« » "
     "Ident«c»))"},
    {'c', "a = b = c",
     "Code(Binary(Ident«a» Space« » Eq«=» Space« » Binary(Ident«b» Space« » Eq«=» Space« » "
     "Ident«c»)))"},
    {'c', "-a * b", "Code(Binary(Unary(Minus«-» Ident«a») Space« » Star«*» Space« » Ident«b»))"},
    {'c', "not a and b",
     "Code(Binary(Unary(Not«not» Space« » Ident«a») Space« » And«and» Space« » Ident«b»))"},
    {'c', "not a == b",
     "Code(Unary(Not«not» Space« » Binary(Ident«a» Space« » EqEq«==» Space« » Ident«b»)))"},
    {'c', "a not in b",
     "Code(Binary(Ident«a» Space« » Not«not» Space« » In«in» Space« » Ident«b»))"},
    {'c', "f(x).y",
     "Code(FieldAccess(FuncCall(Ident«f» Args(LeftParen«(» Ident«x» RightParen«)»)) Dot«.» "
     "Ident«y»))"},
    // Groups.
    {'c', "(1)", "Code(Parenthesized(LeftParen«(» Int«1» RightParen«)»))"},
    {'c', "(1,)", "Code(Array(LeftParen«(» Int«1» Comma«,» RightParen«)»))"},
    {'c', "()", "Code(Array(LeftParen«(» RightParen«)»))"},
    {'c', "(:)", "Code(Dict(LeftParen«(» Colon«:» RightParen«)»))"},
    {'c', "(..a)", "Code(Array(LeftParen«(» Spread(Dots«..» Ident«a») RightParen«)»))"},
    {'c', "(: ..a)",
     "Code(Dict(LeftParen«(» Colon«:» Space« » Spread(Dots«..» Ident«a») RightParen«)»))"},
    {'c', "(a: 1, \"b\": 2)",
     "Code(Dict(LeftParen«(» Named(Ident«a» Colon«:» Space« » Int«1») Comma«,» "
     "Space« » Keyed(Str«\"b\"» Colon«:» Space« » Int«2») RightParen«)»))"},
    // Closures, destructuring, blocks.
    {'c', "x => x", "Code(Closure(Params(Ident«x») Space« » Arrow«=>» Space« » Ident«x»))"},
    {'c', "_ = f()",
     "Code(DestructAssignment(Underscore«_» Space« » Eq«=» Space« » FuncCall(Ident«f» "
     "Args(LeftParen«(» RightParen«)»))))"},
    {'c', "(x, y) => x",
     "Code(Closure(Params(LeftParen«(» Ident«x» Comma«,» Space« » Ident«y» RightParen«)») "
     "Space« » Arrow«=>» Space« » Ident«x»))"},
    {'c', "(a, b) = (b, a)",
     "Code(DestructAssignment(Destructuring(LeftParen«(» Ident«a» Comma«,» Space« » "
     "Ident«b» RightParen«)») Space« » Eq«=» Space« » Array(LeftParen«(» Ident«b» "
     "Comma«,» Space« » Ident«a» RightParen«)»)))"},
    {'c', "(a) = 1",
     "Code(Binary(Parenthesized(LeftParen«(» Ident«a» RightParen«)») Space« » Eq«=» Space« » "
     "Int«1»))"},
    {'c', "let (a) = 1",
     "Code(LetBinding(Let«let» Space« » Parenthesized(LeftParen«(» Ident«a» RightParen«)») "
     "Space« » Eq«=» Space« » Int«1»))"},
    {'c', "let (a: x, ..) = d",
     "Code(LetBinding(Let«let» Space« » Destructuring(LeftParen«(» Named(Ident«a» Colon«:» Space« "
     "» Ident«x») "
     "Comma«,» Space« » Spread(Dots«..») RightParen«)») Space« » Eq«=» Space« » Ident«d»))"},
    {'c', "let f(x) = x",
     "Code(LetBinding(Let«let» Space« » Closure(Ident«f» Params(LeftParen«(» Ident«x» "
     "RightParen«)») Space« » Eq«=» Space« » Ident«x»)))"},
    {'c', "{a\n.b()}",
     "Code(CodeBlock(LeftBrace«{» Code(FuncCall(FieldAccess(Ident«a» Space«\n» Dot«.» "
     "Ident«b») Args(LeftParen«(» RightParen«)»))) RightBrace«}»))"},
    {'c', "{a\nb}",
     "Code(CodeBlock(LeftBrace«{» Code(Ident«a» Space«\n» Ident«b») RightBrace«}»))"},
    {'c', "if a {} \n else {}",
     "Code(Conditional(If«if» Space« » Ident«a» Space« » CodeBlock(LeftBrace«{» Code() "
     "RightBrace«}») Space« \n » Else«else» Space« » CodeBlock(LeftBrace«{» Code() "
     "RightBrace«}»)))"},
    {'c', "f(x)[a][b]",
     "Code(FuncCall(Ident«f» Args(LeftParen«(» Ident«x» RightParen«)» ContentBlock("
     "LeftBracket«[» Markup(Text«a») RightBracket«]») ContentBlock(LeftBracket«[» "
     "Markup(Text«b») RightBracket«]»))))"},
    {'c', "import \"m\": a, b.c as d",
     "Code(ModuleImport(Import«import» Space« » Str«\"m\"» Colon«:» Space« » "
     "ImportItems(ImportItemPath("
     "Ident«a») Comma«,» Space« » RenamedImportItem(ImportItemPath(Ident«b» Dot«.» Ident«c») "
     "Space« » "
     "As«as» Space« » Ident«d»))))"},
    {'c', "show: it => it",
     "Code(ShowRule(Show«show» Colon«:» Space« » Closure(Params(Ident«it») Space« » "
     "Arrow«=>» Space« » Ident«it»)))"},
    {'c', "set text(1pt) if x",
     "Code(SetRule(Set«set» Space« » Ident«text» Args(LeftParen«(» Numeric«1pt» "
     "RightParen«)») Space« » If«if» Space« » Ident«x»))"},
    {'c', "(x: 1, y) => x",
     "Code(Closure(Params(LeftParen«(» Named(Ident«x» Colon«:» Space« » Int«1») Comma«,» "
     "Space« » Ident«y» RightParen«)») Space« » Arrow«=>» Space« » Ident«x»))"},
    {'c', "let (a,) = b",
     "Code(LetBinding(Let«let» Space« » Destructuring(LeftParen«(» Ident«a» Comma«,» "
     "RightParen«)») Space« » Eq«=» Space« » Ident«b»))"},
    {'c', "(x.y, z) = w",
     "Code(DestructAssignment(Destructuring(LeftParen«(» FieldAccess(Ident«x» Dot«.» "
     "Ident«y») Comma«,» Space« » Ident«z» RightParen«)») Space« » Eq«=» Space« » Ident«w»))"},
    {'c', "for x, y in z {}",
     "Code(ForLoop(For«for» Space« » Ident«x» Error«,»{unexpected comma|destructuring "
     "patterns must be wrapped in parentheses} Space« » Ident«y» Space« » In«in» Space« » "
     "Ident«z» Space« » CodeBlock(LeftBrace«{» Code() RightBrace«}»)))"},
    {'c', "context x + 1",
     "Code(Contextual(Context«context» Space« » Binary(Ident«x» Space« » Plus«+» Space« » "
     "Int«1»)))"},
    // Markup.
    {'m', "= A\nb", "Markup(Heading(HeadingMarker«=» Space« » Markup(Text«A»)) Space«\n» Text«b»)"},
    {'m', "a = b", "Markup(Text«a» Space« » Text«=» Space« » Text«b»)"},
    {'m', "= A <l>",
     "Markup(Heading(HeadingMarker«=» Space« » Markup(Text«A»)) Space« » Label«<l>»)"},
    {'m', "- a\n  b\n- c",
     "Markup(ListItem(ListMarker«-» Space« » Markup(Text«a» Space«\n  » Text«b»)) "
     "Space«\n» ListItem(ListMarker«-» Space« » Markup(Text«c»)))"},
    {'m', "+ - a",
     "Markup(EnumItem(EnumMarker«+» Space« » Markup(ListItem(ListMarker«-» Space« » "
     "Markup(Text«a»)))))"},
    {'m', "/ T: d",
     "Markup(TermItem(TermMarker«/» Space« » Markup(Text«T») Colon«:» Space« » Markup(Text«d»)))"},
    {'m', "*a*", "Markup(Strong(Star«*» Markup(Text«a») Star«*»))"},
    {'m', "*a\n\nb",
     "Markup(Strong(Error«*»{unclosed delimiter} Markup(Text«a» Parbreak«\n\n»)) Text«b»)"},
    {'m', "[a]", "Markup(Text«[» Text«a» Text«]»)"},
    {'m', "@r[s] @t [u]",
     "Markup(Ref(RefMarker«@r» ContentBlock(LeftBracket«[» Markup(Text«s») "
     "RightBracket«]»)) Space« » Ref(RefMarker«@t») Space« » Text«[» Text«u» Text«]»)"},
    {'m', "$ ab $", "Markup(Equation(Dollar«$» Space« » Math(MathIdent«ab») Space« » Dollar«$»))"},
    {'m', "#x.y z", "Markup(Hash«#» FieldAccess(Ident«x» Dot«.» Ident«y») Space« » Text«z»)"},
    {'m', "#x. y", "Markup(Hash«#» Ident«x» Text«. y»)"},
    {'m', "#f(1);x",
     "Markup(Hash«#» FuncCall(Ident«f» Args(LeftParen«(» Int«1» RightParen«)»)) Semicolon«;» "
     "Text«x»)"},
    {'m', "#context x + 1",
     "Markup(Hash«#» Contextual(Context«context» Space« » Ident«x») Space« » Text«+» "
     "Space« » Text«1»)"},
    {'m', "#let x = 1 ;y",
     "Markup(Hash«#» LetBinding(Let«let» Space« » Ident«x» Space« » Eq«=» Space« » "
     "Int«1») Space« » Semicolon«;» Text«y»)"},
    {'m', "1. a\n  b\n2. c",
     "Markup(EnumItem(EnumMarker«1.» Space« » Markup(Text«a» Space«\n  » Text«b»)) "
     "Space«\n» EnumItem(EnumMarker«2.» Space« » Markup(Text«c»)))"},
    {'m', "/ t",
     "Markup(TermItem(TermMarker«/» Space« » Markup(Text«t») Error«»{expected colon} Markup()))"},
    {'m', "# x", "Markup(Hash«#» Error«»{expected expression} Space« » Text«x»)"},
    // Math.
    {'x', "a_b^c", "Math(MathAttach(MathText«a» Underscore«_» MathText«b» Hat«^» MathText«c»))"},
    {'x', "a^b_c", "Math(MathAttach(MathText«a» Hat«^» MathText«b» Underscore«_» MathText«c»))"},
    {'x', "a_b_c",
     "Math(MathAttach(MathText«a» Underscore«_» MathAttach(MathText«b» Underscore«_» "
     "MathText«c»)))"},
    {'x', "a'", "Math(MathAttach(MathText«a» MathPrimes(Prime«'»)))"},
    {'x', "a''_b",
     "Math(MathAttach(MathText«a» MathPrimes(Prime«'» Prime«'») Underscore«_» MathText«b»))"},
    {'x', "x''^2_i y",
     "Math(MathAttach(MathText«x» MathPrimes(Prime«'» Prime«'») Hat«^» MathText«2» "
     "Underscore«_» MathText«i») Space« » MathText«y»)"},
    // Primes, then a script, then a spaced group: one attachment of four children.
    {'x', "f'_x (a)",
     "Math(MathAttach(MathText«f» MathPrimes(Prime«'») Underscore«_» MathText«x») Space« » "
     "MathDelimited(MathText«(» Math(MathText«a») MathText«)»))"},
    {'x', "a'/b",
     "Math(MathFrac(MathAttach(MathText«a» MathPrimes(Prime«'»)) Slash«/» MathText«b»))"},
    {'x', "(a+b)/2",
     "Math(MathFrac(Math(LeftParen«(» Math(MathText«a» MathText«+» MathText«b») "
     "RightParen«)») Slash«/» MathText«2»))"},
    {'x', "[a]/2",
     "Math(MathFrac(MathDelimited(MathText«[» Math(MathText«a») MathText«]») Slash«/» "
     "MathText«2»))"},
    {'x', "a/b/c",
     "Math(MathFrac(MathFrac(MathText«a» Slash«/» MathText«b») Slash«/» MathText«c»))"},
    {'x', "1/x^2",
     "Math(MathFrac(MathText«1» Slash«/» MathAttach(MathText«x» Hat«^» MathText«2»)))"},
    {'x', "f(x)/2",
     "Math(MathFrac(Math(MathText«f» MathDelimited(MathText«(» Math(MathText«x») "
     "MathText«)»)) Slash«/» MathText«2»))"},
    {'x', "n!/2", "Math(MathFrac(Math(MathText«n» MathText«!») Slash«/» MathText«2»))"},
    {'x', "ab (x)",
     "Math(MathIdent«ab» Space« » MathDelimited(MathText«(» Math(MathText«x») MathText«)»))"},
    {'x', "mat(1, 2; 3, 4)",
     "Math(FuncCall(MathIdent«mat» Args(LeftParen«(» Array(MathText«1» Comma«,» Space« » "
     "MathText«2») "
     "Semicolon«;» Space« » Array(MathText«3» Comma«,» Space« » MathText«4») RightParen«)»)))"},
    {'x', "mat(1, 2; 3, 4;)",
     "Math(FuncCall(MathIdent«mat» Args(LeftParen«(» Array(MathText«1» Comma«,» Space« » "
     "MathText«2») "
     "Semicolon«;» Space« » Array(MathText«3» Comma«,» Space« » MathText«4») Semicolon«;» "
     "RightParen«)»)))"},
    {'x', "mat(;)",
     "Math(FuncCall(MathIdent«mat» Args(LeftParen«(» Array(Math()) Semicolon«;» RightParen«)»)))"},
    {'x', "fn(..a, b: c d)",
     "Math(FuncCall(MathIdent«fn» Args(LeftParen«(» Spread(Dots«..» MathText«a») "
     "Comma«,» Space« » Named(Ident«b» Colon«:» Space« » Math(MathText«c» Space« » "
     "MathText«d»)) RightParen«)»)))"},
    {'x', "fn(.., x)",
     "Math(FuncCall(MathIdent«fn» Args(LeftParen«(» Math(MathText«.» MathText«.») Comma«,» Space« "
     "» "
     "MathText«x» RightParen«)»)))"},
    {'x', "(a]", "Math(MathDelimited(MathText«(» Math(MathText«a») MathText«]»))"},
    {'x', "(a", "Math(Math(MathText«(» MathText«a»))"},
    {'x', "√(x)", "Math(MathRoot(Root«√» Math(LeftParen«(» Math(MathText«x») RightParen«)»)))"},
    {'x', "fn(x)", "Math(FuncCall(MathIdent«fn» Args(LeftParen«(» MathText«x» RightParen«)»)))"},
    {'x', "#x + 1", "Math(Hash«#» Ident«x» Space« » MathText«+» Space« » MathText«1»)"},
};

// Each row is checked twice: render() compares the structure, and full_text() compares the leaves
// joined together with the source, so a wrong expected tree cannot hide lost text.
TEST(Parser, GoldenTrees) {
    for (const auto& c : kTrees) {
        // Any mode other than 'c' and 'x' falls through to markup, so a mistyped letter in a row
        // would parse as markup and not be reported as such.
        SyntaxNode root = c.mode == 'c'   ? parse_code(c.text)
                          : c.mode == 'x' ? parse_math(c.text)
                                          : parse(c.text);
        EXPECT_EQ(render(root), c.tree) << "input: " << c.text;
        EXPECT_EQ(root.full_text(), c.text);
    }
}

// One row of the error table. Only the messages are compared here, so a change in tree shape does
// not break a row as long as the errors stay the same.
struct ErrorCase {
    char mode;
    const char* text;
    // Written in the format of errors_of(). An empty string demands that there be no error, as for
    // `x.let`, where a keyword is a valid field name, and for `fn(a b)` in math, where a space
    // does not end an argument.
    const char* errors;
};

// Several rows fix the number of errors as well as their text, so that one mistake does not cause
// a chain of messages. `let x = 0b102` reports only the bad number and no missing expression.
// `show heading it => it` does give two, in source order. Duplicate keys are compared by value,
// not by spelling: in `("a": 1, a: 2)` the string and the identifier are the same key.
const ErrorCase kErrors[] = {
    {'c', "(a: 1, 2)", "expected named or keyed pair, found integer"},
    {'c', "(1, a: 2)", "expected expression, found named pair"},
    {'c', "(a: 1, a: 2)", "duplicate key: a"},
    {'c', "(\"a\": 1, a: 2)", "duplicate key: a"},
    {'c', "f(a: 1, a: 2)", "duplicate argument: a"},
    {'c', "f(1: 2)", "expected identifier, found integer"},
    {'c', "(x, ..rest, ..more) => 0", "only one argument sink is allowed"},
    {'c', "(x, x) => 0", "duplicate parameter: x"},
    // A token the lexer refused stands for the value: its own message only.
    {'c', "let x = 0b102", "invalid binary number: 0b102"},
    {'c', "let x = \"open", "unclosed string"},
    {'m', "#let x = 1e", "invalid floating point number: 1e"},
    {'c', "let (a, a) = (1, 2)", "duplicate binding: a"},
    {'c', "let (a, ..b, ..c) = d", "only one destructuring sink is allowed"},
    {'c', "let (1, b) = c", "expected pattern, found integer"},
    {'c', "let (if, b) = c",
     "expected pattern, found keyword `if` | keyword `if` is not allowed as an identifier; "
     "try `if_` instead"},
    {'c', "let = 1", "expected pattern"},
    {'c', "let let = 1",
     "expected pattern, found keyword `let` | keyword `let` is not allowed as an identifier; "
     "try `let_` instead"},
    {'c', "set text (size: 1pt)",
     "expected argument list | there may not be any spaces before the argument list"},
    {'c', "a b", "expected semicolon or line break"},
    {'c', "f (x)", "expected semicolon or line break"},
    {'c', "a <l>",
     "expected semicolon or line break | labels can only be applied in markup mode | try wrapping "
     "your code in a markup block (`[ ]`)"},
    {'c', "a not b", "expected keyword `in`"},
    {'c', "_", "expected expression, found underscore"},
    {'c', "show heading it => it", "expected colon; expected semicolon or line break"},
    {'c', "for x, y in z {}",
     "unexpected comma | destructuring patterns must be wrapped in parentheses"},
    {'c', "if a b", "expected block; expected semicolon or line break"},
    {'c', "(x, y) =>", "expected expression"},
    {'c', "(1, 2", "unclosed delimiter"},
    {'c', "{a", "unclosed delimiter"},
    {'c', "(x, y", "unclosed delimiter"},
    {'c', "let f(x", "unclosed delimiter; expected equals sign"},
    {'c', "x.let", ""},
    {'c', "x.", "expected identifier"},
    {'c', "}", "unexpected closing brace"},
    {'c', "(a b)", "expected comma"},
    {'m', "]", "unexpected closing bracket | try using a backslash escape: \\]"},
    {'m', "*a", "unclosed delimiter"},
    {'m', "$a", "unclosed delimiter"},
    {'m', "#", "expected expression"},
    {'m', "# x", "expected expression"},
    {'m', "#let x = 1 y", "expected semicolon or line break"},
    {'m', "/ term", "expected colon"},
    {'m', "#+", "unexpected plus"},
    {'m', "#(", "unclosed delimiter"},
    {'x', "fn(a: 1, a: 2)", "duplicate argument: a"},
    {'x', "fn(a:)", "expected expression"},
    {'x', "fn(a", "unclosed delimiter"},
    {'x', "fn(a b)", ""},
    {'x', "_a", "unexpected underscore"},
};

TEST(Parser, ErrorMessages) {
    for (const auto& c : kErrors) {
        SyntaxNode root = c.mode == 'c'   ? parse_code(c.text)
                          : c.mode == 'x' ? parse_math(c.text)
                                          : parse(c.text);
        // The tree is printed on failure because the messages alone do not show where in the input
        // the parser placed them.
        EXPECT_EQ(errors_of(root), c.errors) << "input: " << c.text << "\ntree: " << render(root);
        // Recovery must not drop tokens, so the source has to come back whole from a tree with
        // errors too.
        EXPECT_EQ(root.full_text(), c.text);
    }
}

TEST(Parser, ConsumeUnexpectedReplacesExpected) {
    // The "expected expression" inserted before the closing paren is replaced
    // by the error on the consumed token, not reported twice.
    SyntaxNode root = parse_code("(a #)");
    EXPECT_EQ(errors_of(root), "the character `#` is not valid in code");
    // A semicolon ends the group early: the opening paren is reported as unclosed, and the `)`
    // after the 2 then has no partner and is reported as well. Here both errors are real, so both
    // are kept.
    EXPECT_EQ(errors_of(parse_code("(1 ; 2)")), "unclosed delimiter; unexpected closing paren");
}

// Random inputs from the language's own pieces, and mutations of them.
std::string random_input(std::mt19937& rng) {
    // The pieces are mostly openers, closers, operators and markers, so that random strings reach
    // unbalanced and half-finished constructs. Some hold characters of several bytes or a
    // two-character line ending, which test positions that a byte-by-byte reader could split. "+ "
    // is listed twice and is therefore drawn twice as often as the others.
    static const char* pieces[] = {
        "#",      "let ", "x",
        " = ",    "(",    ")",
        "[",      "]",    "{",
        "}",      "$",    "a",
        "_",      "^",    "/",
        "*",      "'",    "\"",
        "\\",     ",",    ";",
        ":",      "..",   ".",
        "=>",     "-",    "+ ",
        "= ",     "\n",   "\n\n",
        "  ",     "<l>",  "@r",
        "`",      "```",  "1.5em",
        "0x1",    "if",   "else",
        "for",    "in",   "not",
        "show",   "set",  "context",
        "import", "//",   "/*",
        "*/",     "√",    "ab",
        "mat",    "é",    "中",
        "\r\n",   "!",    "https://a.b/(c)",
        "- ",     "+ ",   "/ ",
        "~",      "&",    "|",
        "<",      ">",
    };
    // Both ends of this distribution are included, hence the size minus one: the plain size could
    // pick an index just past the array.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    // From 0 to 40 pieces, so the empty string is among the possible inputs.
    std::uniform_int_distribution<int> len(0, 40);
    std::string out;
    for (int i = len(rng); i > 0; --i) out += pieces[pick(rng)];
    return out;
}

TEST(Parser, LosslessOnGeneratedInput) {
    // The seed is fixed, so a run draws the same inputs each time and a failure can be repeated.
    std::mt19937 rng(12345);
    for (int i = 0; i < 10000; ++i) {
        std::string text = random_input(rng);
        // For every third input one byte is removed at a random place. That can cut a character
        // such as `é` in half, so the parsers also meet invalid UTF-8. The test for empty text
        // must come first, because the remainder by a size of 0 is undefined.
        if (i % 3 == 1 && !text.empty()) text.erase(rng() % text.size(), 1);
        // Each text goes through all three modes, whatever mode its pieces belong to. ASSERT stops
        // at the first failing input, so one defect does not print thousands of reports.
        ASSERT_EQ(parse(text).full_text(), text) << text;
        ASSERT_EQ(parse_code(text).full_text(), text) << text;
        ASSERT_EQ(parse_math(text).full_text(), text) << text;
    }
}

TEST(Parser, DeepNestingIsAnErrorNotACrash) {
    // Any repeated unit parses losslessly in every mode without overflowing the stack.
    for (const char* unit :
         {"(", "[", "{", "#[", "*_", "$(", "- ", "-", "x => ", "a_", "#f(", "√", "let (", "+ "}) {
        std::string text;
        // For a three-byte unit such as `#f(` this makes 300,000 bytes of input with nothing
        // closed.
        for (int i = 0; i < 100000; ++i) text += unit;
        // The units are tried in modes where they do not nest as well, since plain text or errors
        // of this length must round-trip too. No error is required here; the table below checks
        // for that.
        for (auto parser : {parse, parse_code, parse_math})
            EXPECT_EQ(parser(text).full_text(), text) << unit;
    }
    // Pairs a parser with a unit that nests in its mode. `prefix` is written once in front, for
    // units that need something to attach to: "x" and `.a` give `x.a.a.a`, in which every step
    // wraps the tree built so far.
    struct Deep {
        SyntaxNode (*parser)(std::string_view);
        const char* unit;
        const char* prefix = "";
    } deep[] = {{parse_code, "("},
                {parse_code, "{"},
                {parse_code, "-"},
                {parse, "#["},
                {parse, "*_"},
                {parse, "- "},
                {parse_math, "("},
                {parse_math, "a_"},
                // Chains that deepen the tree in a loop rather than by recursion.
                {parse_code, "1 + "},
                {parse, "1 + ", "#("},
                {parse_code, "(1)", "f"},
                {parse_code, ".a", "x"},
                {parse_code, ".rev()", "x"},
                {parse_math, "1/"},
                {parse_math, "^1", "x"},
                {parse_math, "!", "1"}};
    for (const auto& d : deep) {
        std::string text = d.prefix;
        for (int i = 0; i < 100000; ++i) text += d.unit;
        // The tree is a temporary that ends with this statement, so the checks below rely on the
        // collected errors not pointing into it.
        auto errors = d.parser(text).collect_errors();
        // This has to be an ASSERT: back() on an empty list is undefined, so the loop must not go
        // on without an error.
        ASSERT_FALSE(errors.empty()) << d.unit;
        // The depth error is expected last, which means that nothing is reported after the parser
        // gives up on going deeper.
        EXPECT_EQ(errors.back().message.view(), "maximum nesting depth exceeded") << d.unit;
        EXPECT_LE(errors.size(), 2u) << d.unit;  // no cascade of unclosed delimiters
    }
}

// Runs `body` on a thread whose stack is far smaller than the compile thread's.
void on_small_stack(const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 128 KiB. The size must be set before the thread is created, because a running thread's stack
    // cannot be resized through these attributes.
    pthread_attr_setstacksize(&attr, 128 * 1024);
    pthread_t thread;
    // pthread_create() takes a plain function pointer, and a lambda converts to one only without
    // captures. `body` therefore travels through the void pointer and is cast back here.
    auto entry = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    // The const_cast only satisfies the void* parameter; the entry function restores the const
    // before the call. If creation fails, ASSERT_EQ returns from here, so the join below never
    // sees a thread that was not started.
    ASSERT_EQ(pthread_create(&thread, &attr, entry, const_cast<std::function<void()>*>(&body)), 0);
    // Waiting here keeps `body` alive while the thread uses it.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(Parser, NestingLimitDoesNotDependOnTheStackSize) {
    // Nesting up to the limit (and past it) needs the same from any stack,
    // however large the frames of the build are.
    on_small_stack([] {
        // `close` is empty for units that nest by prefix, as in `x => x => x`, where nothing has
        // to be closed.
        struct Nest {
            SyntaxNode (*parser)(std::string_view);
            const char* open;
            const char* close;
        } nests[] = {{parse_code, "(", ")"},   {parse_code, "{", "}"}, {parse, "#[", "]"},
                     {parse, "*_", "_*"},      {parse_math, "(", ")"}, {parse_code, "let (", ""},
                     {parse_code, "x => ", ""}};
        for (const auto& n : nests) {
            std::string text;
            // 150 levels, closed again where the unit has a closer, must survive on the small
            // stack. Only the text is compared, because `let (` stays unclosed and is not valid
            // code.
            for (int i = 0; i < 150; ++i) text += n.open;
            text += "x";
            for (int i = 0; i < 150; ++i) text += n.close;
            EXPECT_EQ(n.parser(text).full_text(), text) << n.open;
            // The openers are appended to the same text, so the parser first handles the 150
            // levels and then runs into 100,000 more that are never closed.
            for (int i = 0; i < 100000; ++i) text += n.open;
            auto errors = n.parser(text).collect_errors();
            // The depth error may stand anywhere in the list. This is looser than the test above,
            // which wants it last, because here the first part of the input can add errors of its
            // own.
            EXPECT_TRUE(std::ranges::any_of(errors, [](const auto& e) {
                return e.message.view() == "maximum nesting depth exceeded";
            })) << n.open;
        }
    });
}

TEST(Parser, LongChainsStayBelowTheNestingLimit) {
    // Realistic repetition that recurses once per item must not hit the limit.
    std::string chain = "if x {}";
    // Each `else if` is a conditional inside the else branch of the one before, so the 300 repeats
    // nest although the source looks flat.
    for (int i = 0; i < 300; ++i) chain += " else if x {}";
    EXPECT_FALSE(parse_code(chain).has_errors());
    std::string sum = "1";
    // Addition groups to the left, so `1 + 1 + 1` becomes ((1 + 1) + 1) and 300 terms put the
    // first number 300 levels deep. The 100,000 terms of the test above must fail, these must not.
    for (int i = 0; i < 300; ++i) sum += " + 1";
    EXPECT_FALSE(parse_code(sum).has_errors());
    std::string calls = "x";
    // One `.at(0).a` adds three levels: a field access, a call and another field access. With 100
    // repeats the tree is about 300 levels deep.
    for (int i = 0; i < 100; ++i) calls += ".at(0).a";
    EXPECT_FALSE(parse_code(calls).has_errors());
    std::string blocks;
    // Switches between markup and code on every level: a call in markup holds a named argument,
    // whose content block is markup again. The closers below come in the matching order, `]`
    // before `)`.
    for (int i = 0; i < 100; ++i) blocks += "#f(a: [";
    for (int i = 0; i < 100; ++i) blocks += "])";
    EXPECT_FALSE(parse(blocks).has_errors());
}

TEST(Parser, ReparseMemoKeepsNestedClosuresLinear) {
    // Nested parameter lists with closure defaults; without the memo this is exponential.
    std::string text;
    // Two levels read `(a: (b) => (a: (b) => 1) => 0) => 0`. An opening paren may start a group or
    // a parameter list, and only the `=>` after its closing paren tells which. If each level were
    // parsed once for either reading, 30 levels would mean 2^30 passes, about a billion, over the
    // innermost part.
    for (int i = 0; i < 30; ++i) text += "(a: (b) => ";
    text += "1";
    for (int i = 0; i < 30; ++i) text += ") => 0";
    // There is no time check, so a lost memo would show up as a test that does not finish, not as
    // a failed expectation.
    SyntaxNode root = parse_code(text);
    EXPECT_EQ(root.full_text(), text);
    EXPECT_EQ(errors_of(root), "");
}

TEST(Literals, StringValue) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {R"("abc")", "abc"},
        {R"("a\"b")", "a\"b"},
        {R"("\\\n\t\r")", "\\\n\t\r"},
        {R"("\u{41}\u{1F600}")", "A\U0001F600"},
        {R"("\u{D800}")", "\\u{D800}"},
        {R"("\u{}")", "\\u{}"},
        {R"("\u{41")", "A"},
        {R"("\q\u")", "\\q\\u"},
        {"\"a\\\"", "a\\"},
    };
    for (auto& c : cases) EXPECT_EQ(string_literal_value(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace quorel::syntax
