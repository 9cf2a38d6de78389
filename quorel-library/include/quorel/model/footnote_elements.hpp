#pragma once
// The records of `footnote` and `footnote.entry` with the fields flow
// layout reads: a note's body (content, or the label of another note) and
// the entry's separator, clearance and gap. Their constructors, casts and
// show rules are not here yet; no scope binds them.
#include <tuple>

#include "quorel/foundations/element.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/length.hpp"

namespace quorel {

struct FootnoteElem {
    static constexpr ElementInfo info{
        "footnote", "Footnote",
        "A footnote.\n\nIncludes additional remarks and references on the same page with "
        "footnotes.",
        "FootnoteElem"};
    // Content, or a label: the note then stands for the labelled footnote.
    Value body;
    static constexpr auto fields() {
        return std::tuple{field<&FootnoteElem::body>(
            "body",
            "The content to put into the footnote. Can also be the label of another footnote.",
            field_flag::positional | field_flag::required)};
    }
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Whether the note refers to another footnote by label.
bool footnote_is_reference(const FootnoteElem& note);

// Marks that the default footnote rule is in use: the HTML footnote rule
// inserts one. It has no fields, and its constructor reads no argument
// (those given are left for the caller to reject).
struct FootnoteMarkerElem {
    static constexpr ElementInfo info{"footnote-marker", "Footnote Marker",
                                      "Marks that the default footnote rule is in use.",
                                      "FootnoteMarker"};
    static constexpr auto fields() { return std::tuple{}; }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const ElementRecord& record();
};

struct FootnoteEntryElem {
    static constexpr ElementInfo info{"entry", "Footnote Entry", "An entry in a footnote list.",
                                      "FootnoteEntry"};
    Content note;
    Settable<Content> separator;
    Settable<Length> clearance;
    Settable<Length> gap;
    Settable<Length> indent;
    static constexpr auto fields();
    static const ElementRecord& record();
};

// A line 30% long with a 0.5pt stroke, built once and shared.
const Content& default_footnote_separator();

constexpr auto FootnoteEntryElem::fields() {
    return std::tuple{
        field<&FootnoteEntryElem::note>("note", "The footnote for this entry.",
                                        field_flag::positional | field_flag::required),
        field<&FootnoteEntryElem::separator>(
            "separator", "The separator between the document body and the footnote listing.",
            field_flag::settable, [] { return default_footnote_separator(); }),
        field<&FootnoteEntryElem::clearance>(
            "clearance", "The amount of clearance between the document body and the separator.",
            field_flag::settable, [] { return Length::ems(1.0); }),
        field<&FootnoteEntryElem::gap>("gap", "The gap between footnote entries.",
                                       field_flag::settable, [] { return Length::ems(0.5); }),
        field<&FootnoteEntryElem::indent>("indent", "The indent of each footnote entry.",
                                          field_flag::settable, [] { return Length::ems(1.0); })};
}

}  // namespace quorel
