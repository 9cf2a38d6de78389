#pragma once
// The elements realization groups content into: paragraphs and the three
// kinds of list, with the settings their layout reads.
#include <tuple>

#include <variant>
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/layout/align.hpp"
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

// The marker of a bullet list's items: a list of contents that cycles
// through the nesting depths (never empty), or a function of the depth.
struct MarkerSpec {
    std::variant<SharedVector<Content>, Function> form;
};

// The three default markers "•", "‣" and "–", built once and shared.
const MarkerSpec& default_list_marker();
// The default term separator, a weak 0.6em `h`, built once and shared.
const Content& default_terms_separator();
// The default numbering of numbered lists, the pattern "1.", parsed once.
const NumberingSpec& default_enum_numbering();

// A bullet list of `list.item` children.
struct ListElem {
    static constexpr ElementInfo info{"list", "Bullet List", "A bullet list.", "ListElem"};
    Settable<bool> tight;
    Settable<MarkerSpec> marker;
    Settable<Length> indent;
    Settable<Length> body_indent;
    Settable<Smart<Length>> spacing;
    SharedVector<Content> children;
    static constexpr auto fields() {
        return std::tuple{
            field<&ListElem::tight>("tight", "Whether the items are spaced apart tightly.",
                                    field_flag::settable, [] { return true; }),
            field<&ListElem::marker>("marker", "The marker which introduces each item.",
                                     field_flag::settable, [] { return default_list_marker(); }),
            field<&ListElem::indent>("indent", "The indent of each item.", field_flag::settable,
                                     [] { return Length::zero(); }),
            field<&ListElem::body_indent>("body-indent",
                                          "The spacing between the marker and the body of each "
                                          "item.",
                                          field_flag::settable, [] { return Length::ems(0.5); }),
            field<&ListElem::spacing>("spacing", "The spacing between the items of the list.",
                                      field_flag::settable,
                                      [] { return Smart<Length>::automatic(); }),
            field<&ListElem::children>(
                "children", "The bullet list's children.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    // Every child is cast before any error is reported.
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    // Binds `item`.
    static Scope scope();
    static const ElementRecord& record();
};

// A numbered list of `enum.item` children.
struct EnumElem {
    static constexpr ElementInfo info{"enum", "Numbered List", "A numbered list.", "EnumElem"};
    Settable<bool> tight;
    Settable<NumberingSpec> numbering;
    Settable<Smart<uint64_t>> start;
    Settable<bool> full;
    Settable<bool> reversed;
    Settable<Length> indent;
    Settable<Length> body_indent;
    Settable<Smart<Length>> spacing;
    Settable<Alignment> number_align;
    SharedVector<Content> children;
    static constexpr auto fields() {
        return std::tuple{
            field<&EnumElem::tight>("tight", "Whether the items are spaced apart tightly.",
                                    field_flag::settable, [] { return true; }),
            field<&EnumElem::numbering>("numbering", "How to number the enumeration.",
                                        field_flag::settable,
                                        [] { return default_enum_numbering(); }),
            field<&EnumElem::start>("start", "Which number to start the enumeration with.",
                                    field_flag::settable,
                                    [] { return Smart<uint64_t>::automatic(); }),
            field<&EnumElem::full>("full",
                                   "Whether to display the full numbering, including the "
                                   "numbers of the parents.",
                                   field_flag::settable, [] { return false; }),
            field<&EnumElem::reversed>("reversed", "Whether to reverse the numbering.",
                                       field_flag::settable, [] { return false; }),
            field<&EnumElem::indent>("indent", "The indentation of each item.",
                                     field_flag::settable, [] { return Length::zero(); }),
            field<&EnumElem::body_indent>("body-indent",
                                          "The space between the numbering and the body of "
                                          "each item.",
                                          field_flag::settable, [] { return Length::ems(0.5); }),
            field<&EnumElem::spacing>("spacing", "The spacing between the items of the list.",
                                      field_flag::settable,
                                      [] { return Smart<Length>::automatic(); }),
            field<&EnumElem::number_align>(
                "number-align", "The alignment that enum numbers should have.",
                field_flag::settable,
                [] { return Alignment::both(HAlignment::End, VAlignment::Top); }),
            field<&EnumElem::children>(
                "children", "The numbered list's children.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static Scope scope();
    static const ElementRecord& record();
};

// A list of terms and their descriptions.
struct TermsElem {
    static constexpr ElementInfo info{"terms", "Term List",
                                      "A list of terms and their descriptions.", "TermsElem"};
    Settable<bool> tight;
    Settable<Content> separator;
    Settable<Length> indent;
    Settable<Length> hanging_indent;
    Settable<Smart<Length>> spacing;
    SharedVector<Content> children;
    static constexpr auto fields() {
        return std::tuple{
            field<&TermsElem::tight>("tight", "Whether the items are spaced apart tightly.",
                                     field_flag::settable, [] { return true; }),
            field<&TermsElem::separator>(
                "separator", "The separator between the item and the description.",
                field_flag::settable, [] { return default_terms_separator(); }),
            field<&TermsElem::indent>("indent", "The indentation of each item.",
                                      field_flag::settable, [] { return Length::zero(); }),
            field<&TermsElem::hanging_indent>(
                "hanging-indent", "The hanging indent of the description.", field_flag::settable,
                [] { return Length::ems(2.0); }),
            field<&TermsElem::spacing>("spacing", "The spacing between the items of the term list.",
                                       field_flag::settable,
                                       [] { return Smart<Length>::automatic(); }),
            field<&TermsElem::children>(
                "children", "The term list's children.",
                field_flag::positional | field_flag::variadic | field_flag::required)};
    }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static Scope scope();
    static const ElementRecord& record();
};

// A value as a `list.item`: a given item itself, else a new item around the
// value as content (none gives an empty body).
HintedMessageResult<Content> list_item_from_value(Value value);
// A value as an `enum.item`: an item itself, a (number, body) pair, or
// content as the body of an unnumbered item.
HintedMessageResult<Content> cast_enum_item(Value value);
// A value as a `terms.item`: an item itself or a (term, description) pair.
HintedMessageResult<Content> term_item_from_value(Value value);

// The item with `styles` applied to its body (copied first when shared).
Content list_item_styled(Content item, Styles styles);
Content restyle_enum_item_body(Content item, Styles styles);
// The item with `styles` applied to both its term and its description.
Content term_item_styled(Content item, Styles styles);

}  // namespace quorel
