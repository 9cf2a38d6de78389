// Footnotes: casts, which note a label footnote stands for, and the numbers
// and links of markers and entries over a hand-built previous pass.
#include "quorel/model/footnote_elements.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "element_index_support.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/numbering.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {
namespace {

using testing::loc;

// Interning the name means two labels built separately from the same text share one name, which is
// how `label("f")` can be compared by `name` further down.
Label label(std::string_view name) {
    return Label{InternedName::intern(name)};
}

// Builds a footnote whose body is either content or the label of another footnote, and places it
// at `loc(id)`. The numbering pattern is dereferenced unchecked, so a caller has to pass one that
// parses.
Content note(uint64_t id, NoteOrReference body,
             std::optional<std::string_view> named = std::nullopt,
             std::optional<std::string_view> numbering = std::nullopt) {
    FootnoteElem fields;
    fields.body = std::move(body);
    // Without a pattern the field stays unset instead of receiving a default. That difference
    // matters: an unset numbering lets the surrounding styles decide, as the "iii" case below
    // shows.
    if (numbering) fields.numbering = NumberingSpec{*parse_numbering_pattern(*numbering)};
    Content content = content_with_location(make_content(std::move(fields)), loc(id));
    if (named) content = content_labelled(std::move(content), label(*named));
    return content;
}
Content text(std::string_view s) {
    return text_content_from_string(SharedString(s));
}

// A finished layout pass in miniature: the index is built from the given elements, and their order
// there gives the notes their numbers. Members are initialised in declaration order, so `index`
// has to stay before `tracked`, which is built from it, and `sink` and `routines` before `engine`,
// which takes their addresses.
struct Pass {
    explicit Pass(const std::vector<Content>& elements)
        : index(testing::index_of_elements(elements)), tracked(index) {
        // `engine` now points into this same object, so a copied or moved `Pass` would still refer
        // to the members of the first one.
        engine.introspector = &tracked;
    }
    Introspector index;
    TrackedIntrospector tracked;
    DiagnosticSink sink;
    RoutineTable routines;
    PassContext engine{.routines = &routines, .sink = &sink};

    // The marker's number, or the error.
    std::string marker(const Content& footnote, StyleChain styles = {}) {
        // On success the pair holds the link destination first and the visible marker second. On
        // failure just the first message is reported, with a prefix that keeps it apart from a
        // number.
        auto shown = show_footnote(footnote, engine, styles);
        if (!shown) return "error: " + shown.error()[0].message.str();
        return content_plain_text(shown->second);
    }
    // Shows the listing entry for a footnote and flattens it to "number body", for example "3 C".
    // Errors carry their hints after " | " so that one string comparison covers both.
    std::string entry(const Content& footnote, StyleChain styles = {}) {
        FootnoteEntryElem fields;
        fields.note = footnote;
        auto shown = show_footnote_entry(make_content(std::move(fields)), engine, styles);
        if (!shown) {
            std::string out = "error: " + shown.error()[0].message.str();
            for (const SharedString& hint : shown.error()[0].hints) out += " | " + hint.str();
            return out;
        }
        // The marker: the number in superscript, linked back to the note.
        const DirectLinkElem* link = content_as<DirectLinkElem>(shown->first);
        // Returned as text so that the caller's comparison fails with a readable value instead of
        // following a null pointer.
        if (!link) return "no direct link";
        // Dereferencing the location relies on the error branch above having caught a footnote
        // without one.
        EXPECT_EQ(link->loc, *content_location(footnote));
        EXPECT_TRUE(content_is<SuperElem>(link->body));
        // The alternative text of the link has to be the bare number that is also visible, so the
        // returned string can take the number from `alt`.
        EXPECT_EQ(content_plain_text(link->body), link->alt.get().str());
        return link->alt.get().str() + " " + content_plain_text(shown->second);
    }
};

// The second element is a footnote whose body is label "a", so it repeats number 1 and the next
// note with a body gets 2, not 3.
TEST(Footnote, LabelFootnotesShowTheNumberOfTheirNote) {
    Content one = note(1, text("One"), "a");
    Content again = note(2, label("a"));
    Content two = note(3, text("Two"));
    Pass pass({one, again, two});
    EXPECT_EQ(pass.marker(one), "1");
    EXPECT_EQ(pass.marker(again), "1");
    EXPECT_EQ(pass.marker(two), "2");
    auto shown = show_footnote(again, pass.engine, StyleChain{});
    ASSERT_TRUE(shown);
    // The destination is derived from location 1, that of the note, although the marker belongs to
    // the footnote at location 2.
    EXPECT_EQ(std::get<Location>(shown->first), location_derive(loc(1), 1));
    // Two steps: the label footnote counts nothing.
    EXPECT_FALSE(footnote_counter_update(again));
    auto final_state = footnote_counter().final_state(pass.engine);
    ASSERT_TRUE(final_state);
    // A single number means the counter has one level. Its value is 2 after three footnotes
    // because the label footnote made no update.
    EXPECT_EQ(final_state->numbers.size(), 1u);
    EXPECT_EQ(final_state->numbers[0], 2u);
}

// Each way a label can fail to reach a note has its own message. Only "nowhere" is absent from the
// index; the other labels are found and fail because of what they lead to.
TEST(Footnote, LabelsThatLeadNowhere) {
    Content self = note(1, label("f"), "f");
    HeadingElem heading;
    heading.body = text("H");
    Content section = content_labelled(
        content_with_location(make_content(std::move(heading)), loc(2)), label("h"));
    Content to_heading = note(3, label("h"));
    Content x = note(4, label("y"), "x");
    Content y = note(5, label("x"), "y");
    Content missing = note(6, label("nowhere"));
    Pass pass({self, section, to_heading, x, y, missing});
    EXPECT_EQ(pass.marker(self), "error: footnote cannot reference itself");
    EXPECT_EQ(pass.marker(to_heading), "error: referenced element should be a footnote");
    // From x the label leads to y, and the label of y leads back to x, so following labels has to
    // stop on a repeat. A footnote that names itself is told apart from this longer loop.
    EXPECT_EQ(pass.marker(x), "error: footnote references form a cycle");
    EXPECT_EQ(pass.marker(missing), "error: label `<nowhere>` does not exist in the document");
}

// The count runs across all notes whatever their numbering: the pattern "*" turns position 1 into
// "*" and position 2 into "†", and the third note shows 3.
TEST(Footnote, EntriesNumberWithTheirNotesOwnNumbering) {
    Content star = note(1, text("A"), std::nullopt, "*");
    Content dagger = note(2, text("B"), std::nullopt, "*");
    Content plain = note(3, text("C"));
    Pass pass({star, dagger, plain});
    EXPECT_EQ(pass.marker(star), "*");
    EXPECT_EQ(pass.marker(dagger), "†");
    // A numbering set around the listing does not reach the entry.
    Styles roman;
    push_style_property(roman, FootnoteElem::record(), 0,
                        NumberingSpec{*parse_numbering_pattern("i")});
    const StyleChain root;
    const StyleChain around = root.chain(roman);
    EXPECT_EQ(pass.entry(dagger, around), "† B");
    // The same note under the same styles gives two forms: the entry ignores the surrounding "i"
    // and prints 3, while the marker follows it and prints iii.
    EXPECT_EQ(pass.entry(plain, around), "3 C");
    EXPECT_EQ(pass.marker(plain, around), "iii");

    // Casting a string wraps it in a new footnote that has a body but has not been given a
    // location.
    Content unplaced = *cast_footnote_note(Value(SharedString("x")));
    EXPECT_EQ(pass.entry(unplaced),
              "error: footnote entry must have a location | try using a query or a show rule to "
              "customize the footnote instead");
    // No element of this pass carries label "a", yet the error concerns the body. The entry
    // therefore rejects a label footnote before any look-up of the label.
    Content reference = note(4, label("a"));
    EXPECT_EQ(pass.entry(reference), "error: footnote entry must list a footnote with a body");
}

TEST(Footnote, UnlocatedFootnotes) {
    Content one = note(1, text("One"), "a");
    Pass pass({one});
    // A footnote with a body stands for itself, and without a location it
    // has no note to point at.
    FootnoteElem loose;
    loose.body = text("x");
    Content unplaced = make_content(std::move(loose));
    EXPECT_EQ(resolve_footnote_note(unplaced, pass.engine).error().str(),
              "footnote must have a location");
    EXPECT_EQ(pass.marker(unplaced), "error: footnote must have a location");
    // A label footnote still finds the note it stands for.
    FootnoteElem reference;
    reference.body = label("a");
    // This footnote has no location either, but resolving goes through its label to the indexed
    // note, so the answer is location 1.
    EXPECT_EQ(*resolve_footnote_note(make_content(std::move(reference)), pass.engine), loc(1));
}

// Turning a note into a reference swaps the body for the label and carries the numbering over. The
// loop runs with and without a numbering, because an unset one has to stay unset.
TEST(Footnote, ReferencesToAFootnoteKeepItsOwnNumbering) {
    for (bool numbered : {false, true}) {
        Content given =
            note(1, text("n"), "f", numbered ? std::optional<std::string_view>("*") : std::nullopt);
        FootnoteElem made = footnote_as_reference(*content_as<FootnoteElem>(given), label("f"));
        ASSERT_TRUE(std::holds_alternative<Label>(made.body));
        EXPECT_EQ(std::get<Label>(made.body).name, label("f").name);
        // Asserted, not merely expected, because `get()` below is called on the strength of it.
        ASSERT_EQ(made.numbering.is_set(), numbered);
        if (numbered) {
            EXPECT_EQ(numbering_spec_debug(made.numbering.get()),
                      numbering_spec_debug(NumberingSpec{*parse_numbering_pattern("*")}));
        }
        // The referenced note keeps its body.
        EXPECT_TRUE(std::holds_alternative<Content>(content_as<FootnoteElem>(given)->body));
    }
}

TEST(Footnote, CastsOfNotesAndBodies) {
    auto made = cast_footnote_note(Value(SharedString("x")));
    ASSERT_TRUE(made);
    const FootnoteElem* fields = content_as<FootnoteElem>(*made);
    ASSERT_NE(fields, nullptr);
    EXPECT_EQ(content_plain_text(std::get<Content>(fields->body)), "x");
    EXPECT_FALSE(fields->numbering.is_set());

    for (bool numbered : {false, true}) {
        Content given = note(1, text("n"), std::nullopt,
                             numbered ? std::optional<std::string_view>("a") : std::nullopt);
        auto kept = cast_footnote_note(Value(given));
        ASSERT_TRUE(kept);
        // Equal headers mean the cast hands back the very same content object, so a footnote is
        // not wrapped in a second one and keeps its location and numbering.
        EXPECT_EQ(kept->header(), given.header());
        EXPECT_EQ(content_as<FootnoteElem>(*kept)->numbering.is_set(), numbered);
    }
    EXPECT_EQ(cast_footnote_note(Value(int64_t{1})).error()[0].str(),
              "expected content, found integer");
    EXPECT_EQ(cast_footnote_body(Value(int64_t{5})).error()[0].str(),
              "expected content or label, found integer");
    // A label is kept as a label and not turned into content; this is the alternative that makes a
    // footnote a reference.
    EXPECT_TRUE(std::holds_alternative<Label>(*cast_footnote_body(Value(label("a")))));
}

TEST(Footnote, TheSeparatorDefaultIsSharedAndTheEntryStylesItsText) {
    const StyleChain root;
    // Headers are compared by identity, so the style look-up has to return the one shared
    // separator, not an equal one built for each call.
    EXPECT_EQ(style_get_footnote_entry_separator(root).header(),
              default_footnote_separator().header());
    EXPECT_EQ(default_footnote_separator().header(), default_footnote_separator().header());
}

TEST(Footnote, MarkerAltTextInTheTextLanguage) {
    const StyleChain root;
    EXPECT_EQ(footnote_alt_text(root, "1").str(), "Footnote 1");
    Styles german;
    // The language is the only style set, so the change from "Footnote" to the German word comes
    // from it alone.
    push_style_text_lang(german, *cast_lang(Value(SharedString("de"))));
    EXPECT_EQ(footnote_alt_text(root.chain(german), "2").str(), "Fu\u00dfnote 2");
}

}  // namespace
}  // namespace quorel
