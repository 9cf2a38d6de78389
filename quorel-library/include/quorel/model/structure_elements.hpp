#pragma once
// The elements realization groups content into: paragraphs and the three
// kinds of list. Only the fields grouping writes and reads are declared so
// far; the layout settings of each arrive with their layout.
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/model/par.hpp"

namespace quorel {

// One paragraph: a run of inline content, and the settings its layout reads.
struct ParElem {
    static constexpr ElementInfo info{"par", "Paragraph",
                                      "A logical subdivison of textual content.", "ParElem"};
    Settable<Length> leading;
    Settable<Length> spacing;
    Settable<bool> justify;
    Settable<JustificationLimits> justification_limits;
    Settable<Smart<LineBreakStrategy>> linebreaks;
    Settable<FirstLineIndent> first_line_indent;
    Settable<Length> hanging_indent;
    Content body;
    static constexpr auto fields() {
        return std::tuple{
            field<&ParElem::leading>("leading", "The spacing between lines.", field_flag::settable,
                                     [] { return Length::ems(0.65); }),
            field<&ParElem::spacing>("spacing", "The spacing between paragraphs.",
                                     field_flag::settable, [] { return Length::ems(1.2); }),
            field<&ParElem::justify>("justify", "Whether to justify text in its line.",
                                     field_flag::settable, [] { return false; }),
            field<&ParElem::justification_limits>(
                "justification-limits",
                "How much the spacing between words and characters may be adjusted during "
                "justification.",
                field_flag::settable, [] { return default_justification_limits(); }),
            field<&ParElem::linebreaks>("linebreaks", "How to determine line breaks.",
                                        field_flag::settable,
                                        [] { return Smart<LineBreakStrategy>::automatic(); }),
            field<&ParElem::first_line_indent>(
                "first-line-indent", "The indent the first line of a paragraph should have.",
                field_flag::settable, [] { return FirstLineIndent{}; }),
            field<&ParElem::hanging_indent>(
                "hanging-indent",
                "The indent that all but the first line of a paragraph should have.",
                field_flag::settable, [] { return Length::zero(); }),
            field<&ParElem::body>("body", "The contents of the paragraph.",
                                  field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    // Binds `line`, the line numbering settings.
    static Scope scope();
    static const ElementRecord& record();
};

// A bullet list of `list.item` children.
struct ListElem {
    static constexpr ElementInfo info{"list", "Bullet List",
                                      "A bullet list.", "ListElem"};
    Settable<bool> tight;
    SharedVector<Content> children;
    static constexpr auto fields() {
        return std::tuple{
            field<&ListElem::tight>("tight", "Whether the items are spaced apart tightly.",
                                    field_flag::settable, [] { return true; }),
            field<&ListElem::children>("children", "The bullet list's children.",
                                       field_flag::positional | field_flag::variadic |
                                           field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// A numbered list of `enum.item` children.
struct EnumElem {
    static constexpr ElementInfo info{"enum", "Numbered List", "A numbered list.", "EnumElem"};
    Settable<bool> tight;
    SharedVector<Content> children;
    static constexpr auto fields() {
        return std::tuple{
            field<&EnumElem::tight>("tight", "Whether the items are spaced apart tightly.",
                                    field_flag::settable, [] { return true; }),
            field<&EnumElem::children>("children", "The numbered list's children.",
                                       field_flag::positional | field_flag::variadic |
                                           field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// A list of terms and their descriptions.
struct TermsElem {
    static constexpr ElementInfo info{"terms", "Term List",
                                      "A list of terms and their descriptions.", "TermsElem"};
    Settable<bool> tight;
    SharedVector<Content> children;
    static constexpr auto fields() {
        return std::tuple{
            field<&TermsElem::tight>("tight", "Whether the items are spaced apart tightly.",
                                     field_flag::settable, [] { return true; }),
            field<&TermsElem::children>("children", "The term list's children.",
                                        field_flag::positional | field_flag::variadic |
                                            field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The item with `styles` applied to its body (copied first when shared).
Content list_item_styled(Content item, Styles styles);
Content restyle_enum_item_body(Content item, Styles styles);
// The item with `styles` applied to both its term and its description.
Content term_item_styled(Content item, Styles styles);

}  // namespace quorel
