/*
 * Declares ten element types that attach a mark above or below some content. The two line elements
 * are written out by hand and hold just a body. The other eight come from one macro, so they share
 * the same two fields and differ in their names and documentation strings. That common shape is
 * what lets the single math_annotation template work for each of the eight. Every type still
 * declares its own capability lookup and record, so the kinds stay distinct to the element system
 * even where their layout is identical.
 */
#pragma once
// Lines, braces, brackets, parentheses and tortoise shell brackets over or
// under content; all but the lines with an optional annotation beyond the
// mark.
#include <optional>
#include <tuple>

#include "quorel/foundations/element.hpp"

namespace quorel {

// The math module's own line elements. The text decorations of the same
// names are other kinds: tell them apart by record, never by debug name.
namespace math {

// None of its fields is settable, so an instance is complete once it has its body, and no style
// chain is needed to resolve a value.
struct UnderlineElem {
    static constexpr ElementInfo info{
        "underline", "Underline",
        "A horizontal line under content.\n\n```example\n$ underline(1 + 2 + ... + 5) $\n```",
        "UnderlineElem"};
    Content body;
    // The table has one entry, both positional and required: underline(1 + 2) takes 1 + 2 as the
    // body, and a call without an argument has no default to fall back on.
    static constexpr auto fields() {
        return std::tuple{field<&UnderlineElem::body>(
            "body", "The content above the line.", field_flag::positional | field_flag::required)};
    }
    // The result is an untyped pointer, so the caller has to know from the id which type to read
    // it as.
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Same shape as UnderlineElem but a type of its own, with its own record. Here the body lies below
// the line, as its field documentation says.
struct OverlineElem {
    static constexpr ElementInfo info{
        "overline", "Overline",
        "A horizontal line over content.\n\n```example\n$ overline(1 + 2 + ... + 5) $\n```",
        "OverlineElem"};
    Content body;
    static constexpr auto fields() {
        return std::tuple{field<&OverlineElem::body>(
            "body", "The content below the line.", field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

}  // namespace math

// An element of body and optional annotation; the annotation is unset, none
// or content, and the three stay apart in equality and hashing.
#define QUOREL_MATH_ANNOTATED_ELEMENT(Type, NAME, TITLE, DOCS, BODY_DOCS, ANNOTATION_DOCS) \
    struct Type {                                                                          \
        static constexpr ElementInfo info{                                                 \
            NAME, TITLE,                                                                   \
            DOCS "\n\n```example\n$ " NAME                                                 \
                 "(\n  0 + 1 + dots.c + n,\n  n + 1 \"numbers\",\n) $\n```",               \
            #Type};                                                                        \
        Content body;                                                                      \
        Settable<std::optional<Content>> annotation;                                       \
        static constexpr auto fields() {                                                   \
            return std::tuple{                                                             \
                field<&Type::body>("body", BODY_DOCS,                                      \
                                   field_flag::positional | field_flag::required),         \
                field<&Type::annotation>("annotation", ANNOTATION_DOCS,                    \
                                         field_flag::positional | field_flag::settable,    \
                                         [] { return std::optional<Content>(); })};        \
        }                                                                                  \
        static const void* capability(CapabilityId id);                                    \
        static const ElementRecord& record();                                              \
    };

// Expands to a whole struct: the type name is also turned into the debug name, and the example is
// joined to the documentation by literal concatenation, so the name and documentation arguments
// must be string literals. The macro body ends with its own semicolon, so these uses take none.
// Both fields are positional, body first: in the generated example 0 + 1 + dots.c + n becomes the
// body and n + 1 "numbers" the annotation. Leaving out the second argument keeps the annotation
// unset, so a set rule can still supply one, while passing none rules that out.
QUOREL_MATH_ANNOTATED_ELEMENT(
    UnderbraceElem, "underbrace", "Underbrace",
    "A horizontal brace under content, with an optional annotation below.",
    "The content above the brace.", "The optional content below the brace.")
QUOREL_MATH_ANNOTATED_ELEMENT(OverbraceElem, "overbrace", "Overbrace",
                              "A horizontal brace over content, with an optional annotation above.",
                              "The content below the brace.",
                              "The optional content above the brace.")
QUOREL_MATH_ANNOTATED_ELEMENT(
    UnderbracketElem, "underbracket", "Underbracket",
    "A horizontal bracket under content, with an optional annotation below.",
    "The content above the bracket.", "The optional content below the bracket.")
QUOREL_MATH_ANNOTATED_ELEMENT(
    OverbracketElem, "overbracket", "Overbracket",
    "A horizontal bracket over content, with an optional annotation above.",
    "The content below the bracket.", "The optional content above the bracket.")
QUOREL_MATH_ANNOTATED_ELEMENT(
    UnderparenElem, "underparen", "Underparen",
    "A horizontal parenthesis under content, with an optional annotation below.",
    "The content above the parenthesis.", "The optional content below the parenthesis.")
QUOREL_MATH_ANNOTATED_ELEMENT(
    OverparenElem, "overparen", "Overparen",
    "A horizontal parenthesis over content, with an optional annotation above.",
    "The content below the parenthesis.", "The optional content above the parenthesis.")
QUOREL_MATH_ANNOTATED_ELEMENT(
    UndershellElem, "undershell", "Undershell",
    "A horizontal tortoise shell bracket under content, with an optional\nannotation below.",
    "The content above the tortoise shell bracket.",
    "The optional content below the tortoise shell bracket.")
QUOREL_MATH_ANNOTATED_ELEMENT(
    OvershellElem, "overshell", "Overshell",
    "A horizontal tortoise shell bracket over content, with an optional\nannotation above.",
    "The content below the tortoise shell bracket.",
    "The optional content above the tortoise shell bracket.")

#undef QUOREL_MATH_ANNOTATED_ELEMENT

// The annotation of any of the eight under `styles`: the element's own
// (none included), else the innermost set rule's for that kind, else none.
template <class E>
std::optional<Content> math_annotation(const E& element, const StyleChain& styles);

}  // namespace quorel
