#pragma once
// Footnotes: `footnote` (a note, or the label of another footnote whose
// number it shows again), `footnote.entry` (a note as the listing at the
// bottom of a page shows it, with the listing's separator, clearance, gap
// and indent) and the internal `footnote-marker`.
#include <optional>
#include <tuple>
#include <utility>
#include <variant>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/length.hpp"
#include "quorel/model/link_target.hpp"
#include "quorel/query/counter.hpp"

namespace quorel {

// A note's content, or the label of the footnote it stands for.
using NoteOrReference = std::variant<Content, Label>;

struct FootnoteElem {
    static constexpr ElementInfo info{
        "footnote", "Footnote",
        "A footnote.\n\nIncludes additional remarks and references on the same page with "
        "footnotes.",
        "FootnoteElem"};
    Settable<NumberingSpec> numbering;
    NoteOrReference body;
    static constexpr auto fields();
    static Scope scope();
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// Whether the note refers to another footnote by label.
bool footnote_is_reference(const FootnoteElem& note);
// The pattern "1", parsed once.
const NumberingSpec& default_footnote_numbering();
// The counter of all footnotes.
Counter footnote_counter();
// A note of its own steps the footnote counter at level 1; a label footnote
// changes nothing.
std::optional<CounterUpdate> footnote_counter_update(const Content& content);

// none, a string, a symbol or content as content; a label; anything else:
// "expected content or label, found …".
HintedMessageResult<NoteOrReference> cast_footnote_body(Value value);
// A footnote unchanged (its own numbering set or unset); other content, none,
// a string or a symbol as the body of a new footnote; anything else:
// "expected content, found …".
HintedMessageResult<Content> cast_footnote_note(Value value);

// The location of the footnote whose body the footnote shows: its own, or
// for a label footnote the first footnote with a body along its labels (read
// from the previous pass). Fails without a span.
MessageResult<Location> resolve_footnote_note(const Content& footnote, PassContext& engine);
// A new footnote standing for `referenced`, which carries `label`: the label
// as its body and a copy of the referenced footnote's own numbering (unset
// stays unset, so that the chain decides). What a reference to a labelled
// footnote shows.
FootnoteElem footnote_as_reference(const FootnoteElem& referenced, Label label);
// The marker in the text: where it links (the note's entry) and the number.
DiagResult<std::pair<LinkTarget, Content>> show_footnote(const Content& footnote,
                                                         PassContext& engine,
                                                         const StyleChain& styles);
// The localized word for a footnote, a space and the number.
SharedString footnote_alt_text(const StyleChain& styles, std::string_view number);

// Marks that the default footnote rule is in use: the HTML footnote rule
// inserts one. It has no fields, and its constructor reads no argument
// (those given are left for the caller to reject).
struct FootnoteMarkerElem {
    static constexpr ElementInfo info{"footnote-marker", "Footnote Marker",
                                      "Marks that the default footnote rule is in use.",
                                      "FootnoteMarker"};
    static constexpr auto fields() { return std::tuple{}; }
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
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
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// A line 30% long with a 0.5pt stroke, built once and shared.
const Content& default_footnote_separator();
// The separator in force.
Content style_get_footnote_entry_separator(const StyleChain& styles);
// Smaller text with a tighter leading: par leading 0.5em, text size 0.85em.
Styles footnote_entry_show_set(const Content& content, const StyleChain& styles);
// The entry's marker (its number, linked back to the note) and the note's
// body. The number uses the note's own numbering, else "1".
DiagResult<std::pair<Content, Content>> show_footnote_entry(const Content& entry,
                                                            PassContext& engine,
                                                            const StyleChain& styles);

constexpr auto FootnoteElem::fields() {
    return std::tuple{
        field<&FootnoteElem::numbering>("numbering", "How to number footnotes.",
                                        field_flag::settable,
                                        [] { return default_footnote_numbering(); }),
        field<&FootnoteElem::body>(
            "body",
            "The content to put into the footnote. Can also be the label of another footnote.",
            field_flag::positional | field_flag::required)};
}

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
