// Link annotations: where links lead among the exported pages and the
// headings' named destinations, their rectangles, their place in the
// structure of a tagged export (with a tagging state of the tests' own). The
// annotations in written files are in link_file_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "convert.hpp"
#include "link.hpp"
#include "outline.hpp"
#include "pdf_test_support.hpp"
#include "quorel/foundations/content_ops.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

// Tag groups with kinds and parents, an open-structure stack reduced to its
// top, and the annotations recorded in the groups.
struct FakeTagging : LinkTagging {
    // `parent` is an index into `groups`, and no parent marks a root. Because every member has a
    // default, a test can list just the leading ones in braces.
    struct Group {
        bool link = false;
        std::optional<uint32_t> parent;
        std::optional<std::string> alt;
        NodeSpan span = NodeSpan::detached();
    };
    std::vector<Group> groups;
    // The index of the innermost open group, from which a search for the enclosing link group
    // starts. Empty means that no group is open.
    std::optional<uint32_t> current;
    bool artifact = false;
    // Pairs of group and annotation id in the order of the calls, so that a test can compare both
    // the number of annotations and their order.
    std::vector<std::pair<uint32_t, uint32_t>> recorded;

    std::optional<uint32_t> current_group() const override { return current; }
    // Lookups go through `at`, so a group index outside the list throws and fails the test instead
    // of reading past the end.
    std::optional<uint32_t> group_parent(uint32_t g) const override { return groups.at(g).parent; }
    bool is_link_group(uint32_t g) const override { return groups.at(g).link; }
    std::optional<std::string> link_alt(uint32_t g) const override { return groups.at(g).alt; }
    NodeSpan group_span(uint32_t g) const override { return groups.at(g).span; }
    bool in_artifact() const override { return artifact; }
    void add_group_annotation(uint32_t g, uint32_t a) override { recorded.emplace_back(g, a); }
};

// Different numbers give different spans, which lets a test tell from which group a diagnostic or
// an annotation took its span. The result is dereferenced unchecked, so the number has to be one
// that `from_number` accepts.
NodeSpan span_at(uint64_t number) {
    return *NodeSpan::from_number(syntax::FileId{1}, number);
}

// A document (pages of 100 × 100 pt unless given) and an export of it that
// has been set up.
struct LinkExport {
    // The context is built from `doc` and `options`, so both are declared before it: they then
    // exist first and are destroyed last.
    LaidOutDocument doc;
    PdfExportOptions options = pdf_default_options();
    std::unique_ptr<ExportContext> context;
    // The page that the links are placed on, as the first output page. Tests set its transform
    // before a call of `link` and read the annotations from it afterwards.
    PageContext page = PageContext::for_frame(0, dims(100, 100));

    explicit LinkExport(LaidOutDocument d, PdfValidator validator = PdfValidator::None,
                        std::optional<std::vector<PageRange>> ranges = std::nullopt)
        : doc(std::move(d)) {
        // The options have to be complete before the context is made and `setup_export` runs,
        // since the setup works out the exported pages and the named destinations from them.
        options.conformance.validator = validator;
        options.page_ranges = std::move(ranges);
        context = std::make_unique<ExportContext>(doc, options);
        // GoogleTest's fatal assertions can't be used in a constructor, so a failed setup is
        // reported by throwing, which fails the test.
        if (!setup_export(*context)) throw std::runtime_error("setup failed");
    }
    // Without a tagging state the annotation is filed under `kUntaggedLinkKey`; with one, an
    // ordinary tagged link is filed under the index of its link group.
    DiagResult<void> link(LinkTarget target, LinkTagging* tagging = nullptr,
                          Dimensions size = dims(10, 5)) {
        return handle_link(page, *context, tagging, target, size);
    }
    // The lists are keyed by group, and a missing key throws rather than giving an empty list. The
    // reference points into `page`, so the tests take it after their last call of `link`.
    const std::vector<LinkAnnotation>& under(uint32_t key) const {
        for (const auto& [group, list] : page.annotations)
            if (group == key) return list;
        throw std::runtime_error("no annotations under the key");
    }
};

LaidOutDocument blank_pages(std::size_t n) {
    std::vector<DocumentPage> pages;
    for (std::size_t i = 0; i < n; ++i) pages.push_back(page_of(Frame::hard(dims(100, 100))));
    return introspected(std::move(pages));
}

// The page number counts from 1 in the whole document, while the destinations checked below hold
// an index from 0 among the exported pages.
PagePosition place(std::size_t page, double x, double y) {
    return PagePosition{page, at(x, y)};
}

TEST(Links, TargetsOnExportedPages) {
    // Document pages 2 and 3 are exported as output pages 0 and 1.
    LinkExport s(blank_pages(3), PdfValidator::None, std::vector<PageRange>{{2, 3}});
    // The space in the address is deliberate: the check below expects the URI unchanged, without
    // percent-encoding.
    ASSERT_TRUE(s.link(LinkTarget(LinkUrl{SharedString("https://example.com/a b")})));
    ASSERT_TRUE(s.link(LinkTarget(place(3, 20, 3))));    // 3 pt below the top: y 0
    ASSERT_TRUE(s.link(LinkTarget(place(2, 7.5, 50))));  // 10 pt above the point
    // A link to a page that isn't exported still succeeds; it just adds no annotation, which is
    // why four calls leave a list of three.
    ASSERT_TRUE(s.link(LinkTarget(place(1, 0, 50))));    // not exported: dropped
    const auto& list = s.under(kUntaggedLinkKey);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(std::get<pdfw::UriTarget>(list[0].target).uri, "https://example.com/a b");
    const auto& top = std::get<pdfw::XyzDestination>(list[1].target);
    // Document page 3 is the second exported page, hence index 1. Its y would be 3 - 10 = -7 and
    // is held at the page's top edge, 0.
    EXPECT_EQ(top.page, 1u);
    EXPECT_FLOAT_EQ(top.x, 20);
    EXPECT_FLOAT_EQ(top.y, 0);
    const auto& above = std::get<pdfw::XyzDestination>(list[2].target);
    EXPECT_EQ(above.page, 0u);
    EXPECT_FLOAT_EQ(above.x, 7.5);
    EXPECT_FLOAT_EQ(above.y, 40);
    for (const LinkAnnotation& a : list) {
        // No tagging state was passed, so there is no link group to supply an alternative text or
        // a span, and no id is given out.
        EXPECT_FALSE(a.annotation_id);
        EXPECT_FALSE(a.alt);
        EXPECT_TRUE(a.span.is_detached());
    }
}

TEST(Links, HeadingsWithTheFirstOfALabelAreNamedDestinations) {
    // Two headings share the label "intro" and lie on different pages, so the destination found
    // under that name shows which of them won.
    const Content first = heading_content({.body = "One", .label = "intro"}, 1);
    const Content second = heading_content({.body = "Two", .label = "intro"}, 2);
    const Content other = heading_content({.body = "Three", .label = "later"}, 3);
    Frame p1 = Frame::hard(dims(100, 100)), p2 = Frame::hard(dims(100, 100));
    push_marked(p1, at(10, 30), first);
    push_marked(p2, at(10, 60), second);
    push_marked(p1, at(10, 5), other);
    LinkExport s(introspected({page_of(std::move(p1)), page_of(std::move(p2))}));

    // Three headings give two destinations, because the second "intro" can't reuse a name that is
    // taken. The map is keyed by the heading's location, not by its label.
    ASSERT_EQ(s.context->named_destinations.size(), 2u);
    const auto& named = s.context->named_destinations.at(*content_location(first));
    EXPECT_EQ(named.name, "intro");
    EXPECT_EQ(named.position.page, 0u);
    // The heading is at y 30 and the destination lies 10 pt above it, at 20. The one at y 5 would
    // come to -5 and is held at 0.
    EXPECT_FLOAT_EQ(named.position.y, 20);
    EXPECT_FLOAT_EQ(s.context->named_destinations.at(*content_location(other)).position.y, 0);

    // Both headings can be linked to: the first through its name, the second, which has none,
    // through an explicit position at 60 - 10 = 50 on output page 1.
    ASSERT_TRUE(s.link(LinkTarget(*content_location(first))));
    ASSERT_TRUE(s.link(LinkTarget(*content_location(second))));
    const auto& list = s.under(kUntaggedLinkKey);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(std::get<pdfw::NamedDestination>(list[0].target).name, "intro");
    const auto& explicit_target = std::get<pdfw::XyzDestination>(list[1].target);
    EXPECT_EQ(explicit_target.page, 1u);
    EXPECT_FLOAT_EQ(explicit_target.y, 50);
}

TEST(Links, HeadingsOnExcludedPagesGetNoDestination) {
    const Content heading = heading_content({.body = "One", .label = "intro"}, 1);
    Frame p1 = Frame::hard(dims(100, 100));
    push_marked(p1, at(0, 30), heading);
    // The range has no upper end, so it exports page 2 and leaves out page 1 with the heading.
    LinkExport s(introspected({page_of(std::move(p1)), page_of(Frame::hard(dims(100, 100)))}),
                 PdfValidator::None, std::vector<PageRange>{{2, std::nullopt}});
    EXPECT_TRUE(s.context->named_destinations.empty());
    // With its page left out the heading has neither a name nor a position to lead to. The link is
    // dropped without an error, and not even an empty list is left behind.
    ASSERT_TRUE(s.link(LinkTarget(*content_location(heading))));
    EXPECT_TRUE(s.page.annotations.empty());
}

TEST(Links, DestinationCandidatesTakeTheFirstLocatedHeadingOfEachLabel) {
    // The heading that is not located comes before the first usable "a", so this also checks that
    // a skipped heading doesn't use up its label.
    const std::vector<Content> headings = {
        heading_content({.body = "unlabelled"}, 1),
        heading_content({.body = "not located", .label = "a", .located = false}, 2),
        heading_content({.body = "first a", .label = "a"}, 3),
        heading_content({.body = "second a", .label = "a"}, 4),
        heading_content({.body = "b", .label = "b"}, 5),
    };
    const auto candidates =
        heading_destination_candidates(ContentList(std::span<const Content>(headings)));
    ASSERT_EQ(candidates.size(), 2u);
    // The candidates keep the order of the headings: index 2 for "a", then index 4 for "b".
    EXPECT_EQ(candidates[0].first, *content_location(headings[2]));
    EXPECT_EQ(candidates[0].second.name.resolve().str(), "a");
    EXPECT_EQ(candidates[1].first, *content_location(headings[4]));
    EXPECT_TRUE(heading_destination_candidates(ContentList()).empty());
}

TEST(Links, RectangleIsTheBoxAroundTheTransformedCorners) {
    LinkExport s(blank_pages(1));
    // The rotation applies to the link's corners first and the translation after it. The other
    // order would turn the offset (50, 40) as well.
    s.page.state().transform =
        transform_concat(Transform::translate(pt(50), pt(40)), Transform::rotate(Angle::deg(45)));
    ASSERT_TRUE(s.link(LinkTarget(LinkUrl{SharedString("u")}), nullptr, dims(20, 10)));
    const pdfw::Rect r = s.under(kUntaggedLinkKey).at(0).rects.at(0);
    const double h = std::sqrt(0.5);
    // With h = 0.7071 the corners (0, 0), (20, 0), (0, 10) and (20, 10) turn to (0, 0), (20h,
    // 20h), (-10h, 10h) and (10h, 30h). Moved by (50, 40), their box runs from 42.93 to 64.14
    // across and from 40 to 61.21 down, with y growing downwards.
    EXPECT_NEAR(r.left, 50 - 10 * h, 1e-3);
    EXPECT_NEAR(r.top, 40, 1e-3);
    EXPECT_NEAR(r.right, 50 + 20 * h, 1e-3);
    EXPECT_NEAR(r.bottom, 40 + 30 * h, 1e-3);
}

// A link group (index 1) below a paragraph group (0), the walk inside a span
// group (2) below the link.
FakeTagging link_tagging_state() {
    FakeTagging t;
    t.groups = {{false, std::nullopt, std::nullopt, span_at(1)},
                {true, 0, "to the intro", span_at(2)},
                {false, 1, std::nullopt, span_at(3)}};
    t.current = 2;
    return t;
}

TEST(Links, TaggedLinksJoinTheirLinkGroup) {
    for (PdfValidator validator : {PdfValidator::None, PdfValidator::PdfUa1}) {
        SCOPED_TRACE(pdf_validator_name(validator));
        LinkExport s(blank_pages(1), validator);
        // Made anew for each validator, because `recorded` would otherwise carry the pairs of the
        // first round into the second.
        FakeTagging tagging = link_tagging_state();
        // One link element broken over two lines of the page.
        s.page.state().transform = Transform::translate(pt(60), pt(10));
        ASSERT_TRUE(s.link(LinkTarget(LinkUrl{SharedString("u")}), &tagging));
        s.page.state().transform = Transform::translate(pt(0), pt(22));
        ASSERT_TRUE(s.link(LinkTarget(LinkUrl{SharedString("u")}), &tagging));

        ASSERT_EQ(s.page.annotations.size(), 1u);
        const auto& list = s.under(1);
        // Under PDF/UA-1 the second line adds a rectangle to the annotation that the link group
        // already has on this page. Without a validator each line becomes an annotation of its
        // own.
        const bool ua = validator == PdfValidator::PdfUa1;
        ASSERT_EQ(list.size(), ua ? 1u : 2u);
        EXPECT_EQ(list[0].annotation_id, 0u);
        EXPECT_EQ(list[0].alt, "to the intro");
        // The walk starts in group 2 but the span is that of group 1, its parent: text, span and
        // key are taken from the link group, not from the innermost one.
        EXPECT_EQ(list[0].span, span_at(2));
        if (ua) {
            ASSERT_EQ(list[0].rects.size(), 2u);
            EXPECT_FLOAT_EQ(list[0].rects[1].left, 0);
            EXPECT_FLOAT_EQ(list[0].rects[1].top, 22);
            // The group is told of an annotation once, when it is created; adding a rectangle to
            // it records nothing and uses no further id.
            EXPECT_EQ(tagging.recorded, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}}));
        } else {
            EXPECT_EQ(list[1].annotation_id, 1u);
            EXPECT_EQ(list[1].rects.size(), 1u);
            EXPECT_EQ(tagging.recorded,
                      (std::vector<std::pair<uint32_t, uint32_t>>{{1, 0}, {1, 1}}));
        }
        EXPECT_EQ(s.context->annotation_ids.size(), ua ? 1u : 2u);
    }
}

TEST(Links, LinksInArtifacts) {
    {
        LinkExport s(blank_pages(1), PdfValidator::PdfUa1);
        FakeTagging tagging = link_tagging_state();
        tagging.artifact = true;
        auto failed = s.link(LinkTarget(LinkUrl{SharedString("u")}), &tagging);
        ASSERT_FALSE(failed);
        ASSERT_EQ(failed.error().size(), 1u);
        const Diagnostic& d = failed.error()[0];
        EXPECT_EQ(d.message.view(), "PDF/UA-1 error: PDF artifacts may not contain links");
        EXPECT_EQ(hints_of(d), (std::vector<std::string>{
                                   "references, citations, and footnotes are also considered links "
                                   "in PDF"}));
        // The error points to the link group found above the current group, not to the current
        // group, whose span is `span_at(3)`.
        EXPECT_EQ(d.span, span_at(2));
    }
    {
        LinkExport s(blank_pages(1));
        FakeTagging tagging = link_tagging_state();
        tagging.artifact = true;
        ASSERT_TRUE(s.link(LinkTarget(LinkUrl{SharedString("u")}), &tagging));
        // Without PDF/UA the link in an artifact is kept under its group with the alternative
        // text. It gets no id and is not recorded, so the structure tree has no reference to it.
        const LinkAnnotation& a = s.under(1).at(0);
        EXPECT_FALSE(a.annotation_id);
        EXPECT_EQ(a.alt, "to the intro");
        EXPECT_TRUE(tagging.recorded.empty());
        EXPECT_TRUE(s.context->annotation_ids.empty());
    }
}

TEST(Links, LinksInTilingsFailOnlyUnderUaInATaggedExport) {
    LinkExport ua(blank_pages(1), PdfValidator::PdfUa1);
    // `artifact` stays false here, so the tiling alone has to cause the error.
    ua.context->in_tiling = true;
    FakeTagging tagging = link_tagging_state();
    auto failed = ua.link(LinkTarget(LinkUrl{SharedString("u")}), &tagging);
    ASSERT_FALSE(failed);
    const Diagnostic& d = failed.error()[0];
    EXPECT_EQ(d.message.view(), "PDF/UA-1 error: PDF artifacts may not contain links");
    EXPECT_EQ(hints_of(d), (std::vector<std::string>{
                               "a link was used within a tiling",
                               "references, citations, and footnotes are also considered links in "
                               "PDF"}));
    // A link group with a span is open in the tagging state, yet the error carries no span, unlike
    // the one for a link in an artifact.
    EXPECT_TRUE(d.span.is_detached());

    LinkExport plain(blank_pages(1));
    plain.context->in_tiling = true;
    // The same tagging state is passed, but in a tiling the link is filed under the untagged key
    // instead of under group 1.
    ASSERT_TRUE(plain.link(LinkTarget(LinkUrl{SharedString("u")}), &tagging));
    EXPECT_EQ(plain.under(kUntaggedLinkKey).size(), 1u);
}

TEST(Links, AnUntaggedExportNeverFails) {
    LinkExport s(blank_pages(1), PdfValidator::PdfUa1);
    // Set after the context was made, so the test relies on the context seeing the fixture's own
    // options and not an earlier copy of them.
    s.options.tagged = false;
    FakeTagging tagging = link_tagging_state();
    tagging.artifact = true;
    tagging.current.reset();  // no link ancestor either
    ASSERT_TRUE(s.link(LinkTarget(LinkUrl{SharedString("u")}), &tagging));
    EXPECT_EQ(s.under(kUntaggedLinkKey).size(), 1u);
    EXPECT_TRUE(tagging.recorded.empty());
}

TEST(Links, ATaggedLinkWithoutLinkAncestorIsAnInternalError) {
    LinkExport s(blank_pages(1));
    FakeTagging tagging = link_tagging_state();
    // Group 0 is the paragraph, which is no link and has no parent, so the search upwards ends
    // without a link group.
    tagging.current = 0;
    auto failed = s.link(LinkTarget(LinkUrl{SharedString("u")}), &tagging);
    ASSERT_FALSE(failed);
    const std::string message(failed.error()[0].message.view());
    // `rfind` with position 0 matches at the start of the message only. The expected text stops
    // before the line number, so edits to `link.cpp` don't break the test.
    EXPECT_EQ(message.rfind("internal error: expected link ancestor in logical tree (occurred at "
                            "quorel-pdf/src/link.cpp:",
                            0),
              0u)
        << message;
}

}  // namespace
}  // namespace quorel::pdf
