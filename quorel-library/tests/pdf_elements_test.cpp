// The PDF-only elements: marker tags and their wrappers, artifacts and
// their kind.
#include <gtest/gtest.h>

#include <string>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/pdf/artifact.hpp"
#include "quorel/pdf/marker_tag.hpp"

namespace quorel {
namespace {

// Checks the wrappers that put content into PDF marker tags and artifacts. A body with a known
// span and location goes through each wrapper under test, and the tests then look at what the new
// element took over and what stayed on the body. Kinds are compared directly, through equality,
// hashes and debug text, or through styles. Identity of the body is judged by its header pointer,
// so a copy of the element would be noticed even if it compared equal.
const NodeSpan kSpan = NodeSpan::from_range(syntax::FileId{4}, 3, 9);

// Sets both a location and a span, because the wrappers treat them differently: the span is
// carried over to the new element, the location is not.
Content located_body() {
    Content body = content_with_location(space_shared(), Location{0x77, 1});
    body.set_span(kSpan);
    return body;
}

std::string debug_of(const Content& content) {
    std::string out;
    debug_content(content, out);
    return out;
}

TEST(PdfMarkerTag, WrappersSetTheirKindAndMoveTheContentInUnchanged) {
    // The wrapper is a plain function pointer. The bibliography wrapper needs a second argument,
    // so its two rows use lambdas without captures, which convert to that pointer type. The byte
    // pins the numeric value of the kind, so reordering the enumerators fails the test.
    struct Row {
        Content (*wrap)(Content);
        PdfMarkerTagKind kind;
        uint8_t byte;
    };
    const Row rows[] = {
        {&mark_outline_body, PdfMarkerTagKind::OutlineBody, 2},
        {[](Content c) { return mark_bibliography(std::move(c), false); },
         PdfMarkerTagKind::Bibliography, 0},
        {[](Content c) { return mark_bibliography(std::move(c), true); },
         PdfMarkerTagKind::LabelledBibliography, 1},
        {&mark_bib_entry, PdfMarkerTagKind::BibEntry, 4},
        {&mark_list_item_part, PdfMarkerTagKind::ListItemLabel, 5},
        {&mark_list_item_body, PdfMarkerTagKind::ListItemBody, 6},
        {&mark_terms_item_label, PdfMarkerTagKind::TermsItemLabel, 7},
        {&mark_terms_item_body, PdfMarkerTagKind::TermsItemBody, 8},
        {&mark_label, PdfMarkerTagKind::Label, 9},
    };
    for (const Row& row : rows) {
        Content body = located_body();
        // The pointer is taken before wrapping. Passing `body` on by copy keeps the element alive
        // here, so comparing addresses afterwards is meaningful.
        const PackedElementHeader* header = body.header();
        Content marker = row.wrap(body);
        const PdfMarkerTag* tag = content_as<PdfMarkerTag>(marker);
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->kind, row.kind);
        EXPECT_EQ(static_cast<uint8_t>(tag->kind), row.byte);
        EXPECT_EQ(marker.span(), kSpan);
        // The marker gets no location of its own; the one from the body remains on the body.
        EXPECT_FALSE(content_location(marker));
        // The same element, location and all.
        EXPECT_EQ(tag->body.header(), header);
        EXPECT_EQ(content_location(tag->body), (Location{0x77, 1}));
    }
}

TEST(PdfMarkerTag, KindTakesPartInEqualityHashAndDebugText) {
    // The two differ in nothing but the flag, so a difference in equality or hash must come from
    // the kind.
    Content labelled = mark_bibliography(located_body(), true);
    Content plain = mark_bibliography(located_body(), false);
    EXPECT_FALSE(content_eq(labelled, plain));
    EXPECT_NE(content_field_hash(labelled), content_field_hash(plain));
    EXPECT_TRUE(content_eq(labelled, mark_bibliography(located_body(), true)));
    EXPECT_EQ(content_field_hash(labelled),
              content_field_hash(mark_bibliography(located_body(), true)));
    EXPECT_NE(debug_of(labelled).find("kind: Bibliography(true)"), std::string::npos)
        << debug_of(labelled);
    EXPECT_NE(debug_of(plain).find("kind: Bibliography(false)"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(debug_of(plain).rfind("PdfMarkerTag", 0), 0u);
    EXPECT_FALSE(content_eq(mark_label(located_body()), mark_list_item_part(located_body())));
}

TEST(PdfMarkerTag, CannotBeConstructedAndShowsItsBody) {
    const ElementRecord& record = PdfMarkerTag::record();
    EXPECT_EQ(record.name, "pdf-marker-tag");
    // The kind is not among the declared fields; the record lists the body alone.
    ASSERT_EQ(record.fields.size(), 1u);
    EXPECT_EQ(record.fields[0].name, "body");
    PassContext engine;
    // An empty argument list shows that construction is refused as such, not because of some
    // argument.
    Arguments args = Arguments::from_items(kSpan, {});
    auto constructed = record.construct(engine, args);
    ASSERT_FALSE(constructed);
    EXPECT_EQ(constructed.error()[0].message.view(), "cannot be constructed manually");
    Content body = located_body();
    auto shown = show_pdf_marker_tag(mark_label(body), engine, StyleChain{});
    // Showing a marker gives back the very element it wraps, as the equal headers prove.
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->header(), body.header());
}

TEST(Artifact, KindOfTheWrapperAndTheDefault) {
    Content wrapped = content_artifact(located_body(), ArtifactKind::Footer);
    EXPECT_EQ(wrapped.span(), kSpan);
    const ArtifactElem& artifact = *content_as<ArtifactElem>(wrapped);
    EXPECT_EQ(artifact_kind(artifact, StyleChain{}), ArtifactKind::Footer);
    // An element with no kind set, under an empty chain, falls back to Other.
    EXPECT_EQ(artifact_kind(ArtifactElem{}, StyleChain{}), ArtifactKind::Other);
    EXPECT_FALSE(content_eq(wrapped, content_artifact(located_body(), ArtifactKind::Header)));
}

}  // namespace
}  // namespace quorel
