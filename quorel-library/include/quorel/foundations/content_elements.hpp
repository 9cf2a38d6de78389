/*
 * Describes kinds of content to the generic element code: each struct joins its static info, a
 * field table built by fields() and a record() that content handles point to as their kind. The
 * record must outlive every handle that holds its address. Kinds declare repr, debug, eq or
 * capability functions of their own just where they have them, and those work on a Content handle,
 * not on the struct.
 */
#pragma once
// The generic elements that hold composed content (sequence, styled) and
// the shared singletons (space, linebreak, parbreak, align-point).
#include <string>
#include <tuple>

#include "quorel/foundations/element.hpp"

namespace quorel {

struct SequenceElem {
    static constexpr ElementInfo info{"sequence", "Sequence", "A sequence of content.", "Sequence"};
    // Children are handles, so a sequence shares their allocations by reference count, and one
    // element can appear twice with different spans.
    SharedVector<Content> children;
    static constexpr auto fields() {
        return std::tuple{field<&SequenceElem::children>(
            "children", "The elements.", field_flag::positional | field_flag::required)};
    }
    static std::string repr(const Content& content, const ReprHooks& hooks);
    static void debug(const Content& content, std::string& out);
    static const ElementRecord& record();
};

struct StyledElem {
    static constexpr ElementInfo info{"styled", "Styled", "Content alongside styles.", "Styled"};
    Content child;
    Styles styles;
    // Table order is the order in which content_fields reports the fields: child, then styles.
    static constexpr auto fields() {
        return std::tuple{
            field<&StyledElem::child>("child", "The content.",
                                      field_flag::positional | field_flag::required),
            field<&StyledElem::styles>("styles", "The styles.",
                                       field_flag::positional | field_flag::required)};
    }
    // Only the children are compared; the styles are not.
    static bool eq(const Content& a, const Content& b);
    static std::string repr(const Content& content, const ReprHooks& hooks);
    static void debug(const Content& content, std::string& out);
    static const ElementRecord& record();
};

// With no fields to compare, two spaces are equal under content_eq even when their labels or spans
// differ.
struct SpaceElem {
    static constexpr ElementInfo info{"space", "Space", "A text space.", "SpaceElem"};
    static constexpr auto fields() { return std::tuple{}; }
    // The result is untyped, so the id alone tells the caller what type to read it as.
    static const void* capability(CapabilityId id);
    static std::string repr(const Content& content, const ReprHooks& hooks);
    static const ElementRecord& record();
};

struct LinebreakElem {
    static constexpr ElementInfo info{"linebreak", "Line Break", "Inserts a line break.",
                                      "LinebreakElem"};
    // An instance may leave this unset; the function in the table then supplies false as the
    // default.
    Settable<bool> justify;
    static constexpr auto fields() {
        return std::tuple{field<&LinebreakElem::justify>(
            "justify", "Whether to justify the line before the break.", field_flag::settable,
            [] { return false; })};
    }
    static const ElementRecord& record();
};

struct ParbreakElem {
    static constexpr ElementInfo info{"parbreak", "Paragraph Break", "A paragraph break.",
                                      "ParbreakElem"};
    static constexpr auto fields() { return std::tuple{}; }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

struct AlignPointElem {
    static constexpr ElementInfo info{"align-point", "Alignment Point",
                                      "A math alignment point: `&`, `&&`.", "AlignPointElem"};
    // With an empty table, content_fields can yield nothing but the label.
    static constexpr auto fields() { return std::tuple{}; }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

}  // namespace quorel
