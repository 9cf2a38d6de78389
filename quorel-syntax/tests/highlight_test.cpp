/*
 * Parses small sources, walks the positioned tree and flattens every node that has a highlight
 * class into one string of `text=Class` entries, which is compared with the expected string. Nodes
 * without a class leave no trace of their own, but their children are still visited.
 */
#include <gtest/gtest.h>

#include <string>

#include "quorel/syntax/highlight.hpp"
#include "quorel/syntax/parser.hpp"

namespace quorel::syntax {
namespace {

// Indexed by the numeric value of HighlightClass, so the order here must follow the enum; a
// swapped pair would print wrong names without failing to compile.
const char* const kClassNames[kHighlightClassCount] = {
    "Comment",       "Punctuation",   "Escape",    "Bold",     "Italic",     "Link",
    "Raw",           "LabelName",     "Reference", "Heading",  "ListMarker", "ListTerm",
    "MathDelimiter", "MathOperator",  "Keyword",   "Operator", "Number",     "StringLiteral",
    "FunctionName",  "Interpolation", "Invalid",
};

// Every classed node below the root, in document order: "text=Class".
void collect(const PositionedNode& node, std::string& out) {
    // A parent is written before its descendants and with its whole text, so `*a*` gives
    // `*a*=Bold`, delimiters included.
    if (auto cls = highlight_class(node)) {
        if (!out.empty()) out += ' ';
        out += node.node().full_text() + "=" + kClassNames[static_cast<int>(*cls)];
    }
    for (const auto& child : node.children()) collect(child, out);
}

std::string classes(const SyntaxNode& root) {
    std::string out;
    // Starts at the root's children, so a class on the root itself would not show up.
    for (const auto& child : PositionedNode(root).children()) collect(child, out);
    return out;
}

struct Case {
    char mode;  // 'm' markup, 'c' code
    const char* text;
    const char* classes;
};

TEST(Highlight, ClassesOfSmallSources) {
    // The class depends on context. A hash takes the class of what follows it: Keyword before
    // `let`, Number before `1`, FunctionName in `#f[b]`. In `f (x)` the space prevents a call, and
    // the error node there has empty text, hence the entry `=Invalid` with nothing before the
    // equals sign.
    const Case cases[] = {
        {'c', "f(x)", "f=FunctionName (=Punctuation )=Punctuation"},
        {'c', "f (x)", "=Invalid (=Punctuation )=Punctuation"},
        {'m', "#f[b]", "#=FunctionName f=FunctionName [=Punctuation ]=Punctuation"},
        {'m', "#x", "#=Interpolation x=Interpolation"},
        {'m', "#let x = 1", "#=Keyword let=Keyword ==Operator 1=Number"},
        {'m', "#(1 + 2)", "#=Punctuation (=Punctuation 1=Number +=Operator 2=Number )=Punctuation"},
        {'m', "#show heading: it => it",
         "#=Keyword show=Keyword heading=FunctionName :=Punctuation =>=Operator"},
        {'c', "a.b(1)", ".=Punctuation b=FunctionName (=Punctuation 1=Number )=Punctuation"},
        {'m', "#a.b.c",
         "#=Interpolation a=Interpolation .=Punctuation b=Interpolation .=Punctuation "
         "c=Interpolation"},
        {'m', "*a*", "*a*=Bold"},
        {'c', "2 * 3", "2=Number *=Operator 3=Number"},
        {'m', "= Head", "= Head=Heading"},
        {'m', "/ Term: desc", "/=ListMarker Term=ListTerm :=Punctuation"},
        {'m', "$x_1/2$", "$=MathDelimiter _=MathOperator /=MathOperator $=MathDelimiter"},
        {'m', "$sin(x)$",
         "$=MathDelimiter sin=FunctionName (=Punctuation )=Punctuation $=MathDelimiter"},
        {'m', "$a b$", "$=MathDelimiter $=MathDelimiter"},
        {'m', "$pi.alt #x$",
         "$=MathDelimiter pi=Interpolation .=Punctuation alt=Interpolation #=Interpolation "
         "x=Interpolation $=MathDelimiter"},
        {'m', "#1 + 2", "#=Number 1=Number"},
        {'m', "#-x", "-=Invalid"},
        {'c', "// note\n\"s\"; true; none",
         "// note=Comment \"s\"=StringLiteral ;=Punctuation true=Keyword ;=Punctuation "
         "none=Keyword"},
        {'m', "\\* -- <l> @r `r`", "\\*=Escape --=Escape <l>=LabelName @r=Reference `r`=Raw"},
    };
    for (const Case& c : cases) {
        // The two modes need different entry points; anything other than 'c' is parsed as markup.
        SyntaxNode root = c.mode == 'c' ? parse_code(c.text) : parse(c.text);
        EXPECT_EQ(classes(root), c.classes) << c.text;
    }
}

TEST(Highlight, ScopeNames) {
    EXPECT_EQ(scope_name(HighlightClass::Comment), "comment.quorel");
    EXPECT_EQ(scope_name(HighlightClass::FunctionName), "entity.name.function.quorel");
    EXPECT_EQ(scope_name(HighlightClass::Invalid), "invalid.quorel");
}

}  // namespace
}  // namespace quorel::syntax
