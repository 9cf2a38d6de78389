// The build walk of the tag tree over hand-built frames.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pdf_test_support.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/model/title_element.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/query/metadata.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/shift.hpp"
#include "tags/tree/build.hpp"
#include "tags/tree/kept_tree.hpp"
#include "tags/tree/print.hpp"
#include "tags/tree/walk_events.hpp"

namespace quorel::pdf::tags {
namespace {

using test::dims;

// The second flag is what makes the walk count a marker: with `{true, false}` the markers leave no
// trace in the progression.
constexpr TagFlags kTagged{false, true};

// Elements with a location each, and the frames that hold their markers.
struct Doc {
    LaidOutDocument document;
    // Goes into each new location, so elements of one `Doc` never share one by accident. A copied
    // `Doc` goes on from the same number.
    uint64_t next = 1;

    // A `span_start` of 0 leaves the element without a span of its own. Other values give a span
    // one wide, such as 40 to 41, by which the tests recognize the element an error points at.
    Content located(Content element, std::size_t span_start = 0) {
        if (span_start)
            element = std::move(element).spanned(
                NodeSpan::from_range(FileId{1}, span_start, span_start + 1));
        return content_with_location(std::move(element), Hash128{next++, 7});
    }
    static void start(Frame& frame, const Content& element, TagFlags flags = kTagged) {
        frame_push_item(frame, {}, FrameEntry(Tag::start(element, flags)));
    }
    // An end marker carries just the location, which is how it is matched to its start. The
    // element must therefore have come from `located`, as the location is dereferenced unchecked.
    static void end(Frame& frame, const Content& element, TagFlags flags = kTagged) {
        frame_push_item(frame, {}, FrameEntry(Tag::end(*content_location(element), {}, flags)));
    }
    static void text(Frame& frame) { frame_push_item(frame, {}, FrameEntry(test::shaped("x"))); }
    // A nested frame laid out away from the element at `parent`.
    static void logical(Frame& frame, Frame inner, const Content& parent, bool inherit) {
        // The link to the parent is its location, not its place in the frames, so the inner frame
        // can be put anywhere on the page. `inherit` is passed on as 1 or 0.
        GroupEntry group{std::move(inner)};
        group.parent = FrameParent{*content_location(parent), uint8_t(inherit ? 1 : 0)};
        frame_push_item(frame, {}, FrameEntry(std::move(group)));
    }
    void page(Frame frame) {
        DocumentPage page;
        page.frame = std::move(frame);
        document.pages.push_back(std::move(page));
    }
    // The tree of the walk over the frames; the test fails unless the tree
    // built from the pages' events gathered apart (every other page by
    // another thread, while the build goes on) is the same, or fails alike.
    DiagResult<TreeState> build(PdfValidator validator = PdfValidator::None) const;
};

// Compares two results of the same build. When both failed, only the first error's message and
// span are compared, as there is no tree to look at.
void expect_same_tree(const DiagResult<TreeState>& walked, const DiagResult<TreeState>& gathered) {
    ASSERT_EQ(bool(walked), bool(gathered));
    if (!walked) {
        EXPECT_EQ(walked.error().front().message.str(), gathered.error().front().message.str());
        EXPECT_EQ(walked.error().front().span, gathered.error().front().span);
        return;
    }
    // Prints the raw bits of a span, so that two trees that differ only in a span differ in their
    // text too.
    const SpanPosition position = [](NodeSpan span) {
        return std::optional<std::string>(std::to_string(span.bits));
    };
    EXPECT_EQ(converted_tree_text(*walked, position), converted_tree_text(*gathered, position));
    EXPECT_EQ(walked->progression, gathered->progression);
    EXPECT_EQ(walked->breaks, gathered->breaks);
    EXPECT_EQ(walked->group_end_overrides, gathered->group_end_overrides);
}

// Every test that calls this also checks the threaded gathering. The tree returned is the one from
// the plain walk.
DiagResult<TreeState> Doc::build(PdfValidator validator) const {
    DiagResult<TreeState> walked = build_tag_tree(document, validator);
    PageGathering gathering(document);
    std::thread other([&gathering, pages = document.pages.size()] {
        // Steps by two, so for three pages this thread makes two calls (i = 0 and 2) and the build
        // has to see to what is left.
        for (std::size_t i = 0; i < pages; i += 2) gathering.gather_next();
    });
    const DiagResult<TreeState> gathered = build_tag_tree(document, validator, nullptr, &gathering);
    // Joined before the comparison, because the thread holds a reference to `gathering` and a
    // `std::thread` may not be destroyed while it is joinable.
    other.join();
    expect_same_tree(walked, gathered);
    return walked;
}

Frame frame() {
    return frame_new_hard(dims(100, 100));
}

// Turns group ids into plain numbers that can be compared with literals.
std::vector<uint32_t> ids(const std::vector<GroupId>& list) {
    std::vector<uint32_t> out;
    for (GroupId id : list) out.push_back(id.value);
    return out;
}

const GroupKind& kind_of(const TreeState& state, uint32_t id) {
    return state.groups.groups.get(GroupId{id}).kind;
}
// Empty for a group without a parent.
std::optional<uint32_t> parent_of(const TreeState& state, uint32_t id) {
    const auto parent = state.groups.groups.get(GroupId{id}).parent;
    return parent ? std::optional<uint32_t>(parent->value) : std::nullopt;
}

TEST(TagTree, UntaggedAndPlainWalks) {
    Doc doc;
    const TreeState untagged = untagged_tree(doc.document);
    // Group 0 is the root and exists in every tree, so groups opened by elements are numbered from
    // 1.
    EXPECT_EQ(untagged.groups.groups.size(), 1u);
    EXPECT_EQ(ids(untagged.progression), std::vector<uint32_t>{0});

    // A kind without a rule adds two equal entries; a clear flag adds none.
    Frame f = frame();
    const Content box = doc.located(make_content(MetadataElem{}));
    Doc::start(f, box);
    Doc::end(f, box);
    Doc::start(f, box, TagFlags{true, false});
    Doc::end(f, box, TagFlags{true, false});
    doc.page(std::move(f));
    const auto built = doc.build();
    ASSERT_TRUE(built) << built.error().front().message.str();
    // The progression starts with the root and gets one entry for each counted marker, naming the
    // group that is current after it. The two tagged markers add a 0 each, and the two with a
    // clear flag add nothing.
    EXPECT_EQ(ids(built->progression), (std::vector<uint32_t>{0, 0, 0}));
    EXPECT_EQ(built->groups.groups.size(), 1u);
}

// Each element kind is told by its record: every kind that opens a group
// opens its own, with the data of its kind.
TEST(TagTree, EachElementKindOpensItsGroup) {
    using K = GroupKind;
    // The optional members are checked only where they are set, so a row names just the data its
    // kind of group carries.
    struct Case {
        const char* name;
        Content element;
        std::size_t kind;  // the variant's index
        std::optional<TextAttr> attr = std::nullopt;
        std::optional<StructureKind> tag = std::nullopt;
        std::optional<uint8_t> numbering = std::nullopt;
    };
    auto index = [](auto kind) { return K{kind}.index(); };
    const std::vector<Case> cases = {
        {"hide", make_content(HideElem{}), index(K::Artifact{})},
        {"repeat", make_content(RepeatElem{}), index(K::Artifact{})},
        {"par", make_content(ParElem{}), index(K::Par{})},
        {"strong", make_content(StrongElem{}), index(K::TextAttr{}), TextAttr::Strong},
        {"emph", make_content(EmphElem{}), index(K::TextAttr{}), TextAttr::Emph},
        {"super", make_content(SuperElem{}), index(K::TextAttr{}), TextAttr::Super},
        {"sub", make_content(SubElem{}), index(K::TextAttr{}), TextAttr::Sub},
        {"highlight", make_content(HighlightElem{}), index(K::TextAttr{}), TextAttr::Highlight},
        {"underline", make_content(UnderlineElem{}), index(K::TextAttr{}), TextAttr::Underline},
        {"overline", make_content(OverlineElem{}), index(K::TextAttr{}), TextAttr::Overline},
        {"strike", make_content(StrikeElem{}), index(K::TextAttr{}), TextAttr::Strike},
        {"title", make_content(TitleElem{}), index(K::Standard{}), std::nullopt,
         StructureKind::Title},
        {"footnote entry", make_content(FootnoteEntryElem{}), index(K::Standard{}), std::nullopt,
         StructureKind::Note},
        {"quote", make_content(QuoteElem{}), index(K::Standard{}), std::nullopt,
         StructureKind::Quote},
        {"list", make_content(ListElem{}), index(K::List{}), std::nullopt, std::nullopt, 2},
        {"enum", make_content(EnumElem{}), index(K::List{}), std::nullopt, std::nullopt, 4},
        {"terms", make_content(TermsElem{}), index(K::List{}), std::nullopt, std::nullopt, 0},
        {"caption", make_content(FigureCaptionElem{}), index(K::Caption{})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new document for each case, so that the element's group is always number 1.
        Doc doc;
        Frame f = frame();
        const Content element = doc.located(c.element);
        Doc::start(f, element);
        Doc::end(f, element);
        doc.page(std::move(f));
        const auto built = doc.build();
        ASSERT_TRUE(built) << built.error().front().message.str();
        ASSERT_EQ(built->groups.groups.size(), 2u);
        const GroupKind& kind = kind_of(*built, 1);
        EXPECT_EQ(kind.index(), c.kind);
        if (c.attr) {
            EXPECT_EQ(kind.as<K::TextAttr>()->attr, *c.attr);
        }
        if (c.tag) {
            // A standard group holds a reference to its tag, and the tag itself is looked up
            // through the groups.
            EXPECT_EQ(peek_tag(built->groups, kind.as<K::Standard>()->tag).kind, *c.tag);
        }
        if (c.numbering) {
            EXPECT_EQ(kind.as<K::List>()->numbering, *c.numbering);
        }
        EXPECT_EQ(ids(built->progression), (std::vector<uint32_t>{0, 1, 0}));
    }
}

TEST(TagTree, AParagraphEndingInsideEmphasisIsLiftedOut) {
    Doc doc;
    Frame f = frame();
    const Content emph = doc.located(make_content(EmphElem{}));
    const Content par = doc.located(make_content(ParElem{}));
    // The markers cross: the paragraph opens inside the emphasis but outlives it. The first text
    // is emphasized, the second is not, and both belong to one paragraph.
    Doc::start(f, emph);
    Doc::start(f, par);
    Doc::text(f);
    Doc::end(f, emph);
    Doc::text(f);
    Doc::end(f, par);
    doc.page(std::move(f));
    const auto built = doc.build();
    ASSERT_TRUE(built) << built.error().front().message.str();
    // Groups: 1 emph, 2 par, 3 the emphasis continued inside the paragraph.
    ASSERT_EQ(built->groups.groups.size(), 4u);
    EXPECT_TRUE(kind_of(*built, 3).is<GroupKind::TextAttr>());
    // The paragraph now hangs from the root although it was opened inside group 1, and the
    // emphasis goes on inside it as group 3.
    EXPECT_EQ(parent_of(*built, 2), 0u);
    EXPECT_EQ(parent_of(*built, 3), 2u);
    EXPECT_TRUE(built->groups.groups.get(GroupId{3}).omit_when_empty);
    // Text adds no entry, so four markers and the first entry make five. Opening the paragraph
    // leads to 3, the continued emphasis, where the first text lands. The emphasis end leads to 2,
    // the bare paragraph, and the paragraph end to the root.
    EXPECT_EQ(ids(built->progression), (std::vector<uint32_t>{0, 1, 3, 2, 0}));
    EXPECT_EQ(built->breaks, (std::vector<TreeBreak>{{2, 1, 2}}));
}

TEST(TagTree, StrongOpenAtItsEmphasisEndIsContinued) {
    Doc doc;
    Frame f = frame();
    const Content emph = doc.located(make_content(EmphElem{}));
    const Content strong = doc.located(make_content(StrongElem{}));
    Doc::start(f, emph);
    Doc::start(f, strong);
    // The same crossing as with the paragraph above, but here the inner element is split in two
    // and not lifted out.
    Doc::end(f, emph);
    Doc::end(f, strong);
    doc.page(std::move(f));
    const auto built = doc.build();
    ASSERT_TRUE(built) << built.error().front().message.str();
    EXPECT_EQ(built->breaks, (std::vector<TreeBreak>{{3, 2, 1}}));
    ASSERT_EQ(built->groups.groups.size(), 4u);
    EXPECT_EQ(parent_of(*built, 3), 0u);  // the strong continues beside the emphasis
    // The strong is group 2 until the emphasis ends and group 3 from then on, so its own end
    // marker closes group 3 and returns to the root.
    EXPECT_EQ(ids(built->progression), (std::vector<uint32_t>{0, 1, 2, 3, 0}));
}

TEST(TagTree, SplitConflictsThatCannotBeSplitStopTheWalk) {
    // The table element is taken from a compiled source, while the figure below can be made bare.
    // `located` then gives it a location of this test's own.
    test::CompiledDocument compiled("#table[x]");
    ASSERT_TRUE(compiled.ok()) << compiled.first_error();
    const std::vector<Content> tables = compiled.tagged(TableElem::record());
    ASSERT_EQ(tables.size(), 1u);
    {
        Doc doc;
        Frame f = frame();
        const Content table = doc.located(tables[0]);
        const Content figure = doc.located(make_content(FigureElem{}), 40);
        Doc::start(f, table);
        Doc::start(f, figure);
        // The table closes while the figure is still open. Neither can be split, so the build
        // fails in place of recording a break.
        Doc::end(f, table);
        Doc::end(f, figure);
        doc.page(std::move(f));
        const auto built = doc.build();
        ASSERT_FALSE(built);
        const Diagnostic& error = built.error().front();
        EXPECT_EQ(error.message.str(),
                  "invalid document structure, this element's PDF tag would be split up");
        EXPECT_EQ(test::hints_of(error), std::vector<std::string>{"please report this as a bug"});
        // The error points at the figure, the element still open, and not at the table whose end
        // brought up the conflict.
        EXPECT_EQ(error.span, NodeSpan::from_range(FileId{1}, 40, 41));
    }
    {
        // A link open at its paragraph's end continues, except under PDF/UA-1.
        Doc doc;
        Frame f = frame();
        const Content par = doc.located(make_content(ParElem{}));
        const Content link = doc.located(make_content(LinkMarkerElem{}), 50);
        Doc::start(f, par);
        Doc::start(f, link);
        Doc::end(f, par);
        Doc::end(f, link);
        doc.page(std::move(f));
        // The same frames are built twice, and only the validator decides whether the split link
        // is an error.
        EXPECT_TRUE(doc.build());
        const auto strict = doc.build(PdfValidator::PdfUa1);
        ASSERT_FALSE(strict);
        const Diagnostic& error = strict.error().front();
        EXPECT_EQ(error.message.str(),
                  "PDF/UA-1 error: invalid document structure, this element's PDF tag would be "
                  "split up");
        EXPECT_EQ(test::hints_of(error).size(), 2u);
        // Again the span is that of the element that would be split, the link.
        EXPECT_EQ(error.span, NodeSpan::from_range(FileId{1}, 50, 51));
    }
}

TEST(TagTree, AnElementCrossingTwoFramesOfAFootnoteIsSuspended) {
    Doc doc;
    Frame f = frame();
    const Content footnote = doc.located(make_content(FootnoteElem{}));
    const Content strong = doc.located(make_content(StrongElem{}));
    Doc::start(f, footnote);
    Doc::end(f, footnote);
    // The strong opens in the first frame and closes in the second, so neither frame is balanced
    // by itself.
    Frame first = frame(), second = frame();
    Doc::start(first, strong);
    Doc::text(first);
    Doc::text(second);
    Doc::end(second, strong);
    Doc::logical(f, std::move(first), footnote, true);
    Doc::logical(f, std::move(second), footnote, true);
    doc.page(std::move(f));
    const auto built = doc.build();
    ASSERT_TRUE(built) << built.error().front().message.str();
    // 1 footnote, 2 first frame, 3 strong, 4 second frame.
    ASSERT_EQ(built->groups.groups.size(), 5u);
    // After the footnote's 1 and 0, the first frame opens 2 and the strong 3, and the frame's end
    // leads back to 0 with the strong still open. Entering the second frame leads straight to 3
    // again, the strong's end to 4, the frame's own group, and the frame's end to 0.
    EXPECT_EQ(ids(built->progression), (std::vector<uint32_t>{0, 1, 0, 2, 3, 0, 3, 4, 0}));
    // Entry 5 is where the first frame ends. The group open just before it is the strong, 3, so
    // the override records that the group ending there is 2.
    EXPECT_EQ(built->group_end_overrides, (std::vector<GroupEndOverride>{{5, GroupId{2}}}));
    // Inheriting frames end up under the footnote.
    EXPECT_EQ(parent_of(*built, 2), 1u);
    EXPECT_EQ(parent_of(*built, 4), 1u);
    EXPECT_EQ(kind_of(*built, 2).as<GroupKind::LogicalChild>()->parent, GroupId{1});
    // One first entry, four markers, and one entry each for entering and leaving the two frames: 1
    // + 4 + 4 = 9.
    EXPECT_EQ(built->progression.size(), 1 + 4 + 2 * 2u);
}

TEST(TagTree, AmbiguousLogicalParents) {
    Doc doc;
    Frame f = frame();
    const Content footnote = doc.located(make_content(FootnoteElem{}), 30);
    // Two groups for one location: the element is met twice.
    Doc::start(f, footnote);
    Doc::end(f, footnote);
    Doc::start(f, footnote);
    Doc::end(f, footnote);
    Frame inner = frame();
    Doc::text(inner);
    // The footnote's two groups are 1 and 2, so this frame becomes group 3. Its location matches
    // both, which is the ambiguity.
    Doc::logical(f, std::move(inner), footnote, false);
    doc.page(std::move(f));
    const auto built = doc.build();
    ASSERT_TRUE(built) << built.error().front().message.str();
    const auto* child = kind_of(*built, 3).as<GroupKind::LogicalChild>();
    ASSERT_TRUE(child);
    // Without a strict validator the first of the two groups is taken and the build goes on.
    EXPECT_EQ(child->parent, GroupId{1});
    EXPECT_EQ(parent_of(*built, 3), 0u);  // not inheriting: it stays where it was laid out

    // PDF/UA-1 refuses the same frames, and the error points at the footnote, the parent that was
    // met twice.
    const auto strict = doc.build(PdfValidator::PdfUa1);
    ASSERT_FALSE(strict);
    EXPECT_EQ(strict.error().front().message.str(), "PDF/UA-1 error: ambiguous logical parent");
    EXPECT_EQ(strict.error().front().span, NodeSpan::from_range(FileId{1}, 30, 31));
}

// The walk stops at a tagged element without a location, after the events
// before it: an error those raise comes first.
TEST(TagTree, AnElementWithoutALocationStopsTheWalkWhereItIsMet) {
    for (const bool conflict_before : {false, true}) {
        SCOPED_TRACE(conflict_before ? "after a conflict" : "alone");
        Doc doc;
        Frame first = frame(), second = frame();
        // A balanced element on the first page, so in both runs the walk has passed valid events
        // before it meets the trouble on the second page.
        const Content strong = doc.located(make_content(StrongElem{}));
        Doc::start(first, strong);
        Doc::end(first, strong);
        const Content par = doc.located(make_content(ParElem{}));
        const Content link = doc.located(make_content(LinkMarkerElem{}), 50);
        // The paragraph closes with the link still open, which under PDF/UA-1 is an error. Since
        // it stands before the element without a location, its message is the one expected.
        if (conflict_before) {
            Doc::start(second, par);
            Doc::start(second, link);
            Doc::end(second, par);
        }
        // Passed straight from `make_content`, so it has no location. Only its start is pushed, as
        // `Doc::end` would need one.
        Doc::start(second, make_content(EmphElem{}));
        doc.page(std::move(first));
        doc.page(std::move(second));
        // The validator matters: without PDF/UA-1 the split link would be continued, and the run
        // with a conflict would have no error before the missing location.
        const auto built = doc.build(PdfValidator::PdfUa1);
        ASSERT_FALSE(built);
        const std::string message = built.error().front().message.str();
        if (conflict_before)
            EXPECT_TRUE(message.starts_with("PDF/UA-1 error: invalid document structure"))
                << message;
        else
            EXPECT_TRUE(message.starts_with("internal error: a tagged element has no location"))
                << message;
    }
}

TEST(TagTree, AnUnclosedStartIsAnInternalError) {
    Doc doc;
    Frame f = frame();
    const Content strong = doc.located(make_content(StrongElem{}), 20);
    Doc::start(f, strong);
    doc.page(std::move(f));
    const auto built = doc.build();
    ASSERT_FALSE(built);
    const Diagnostic& error = built.error().front();
    // Only the beginning is compared, because the message goes on with a position in the source
    // file that shifts with edits there.
    EXPECT_TRUE(
        error.message.str().starts_with("internal error: tags weren't properly closed (occurred at "
                                        "quorel-pdf/src/tags/tree/build.cpp:"))
        << error.message.str();
    EXPECT_EQ(test::hints_of(error), std::vector<std::string>{"please report this as a bug"});
    // The error points at the strong that was never closed.
    EXPECT_EQ(error.span, NodeSpan::from_range(FileId{1}, 20, 21));
}

// A tree kept from the last export is taken only where the walk would make
// the same one: the next document's tree, taken or built, prints as a tree
// built anew (groups, spans, the record of current groups) or fails with its
// error. Pages left as they were share their frames with the kept ones.
TEST(TagTree, AKeptTreeIsTakenOnlyWhereTheWalkWouldMakeTheSame) {
    // All paragraphs share one span, so one that is located anew differs from the old one in its
    // location alone.
    auto par = [](Doc& doc) { return doc.located(make_content(ParElem{}), 3); };
    auto quote = [](Doc& doc, bool block) {
        QuoteElem fields;
        fields.block = block;
        return doc.located(make_content(fields), 5);
    };
    // A paragraph on each page; the second opens on the first page and
    // closes on the second where `across`.
    struct Pages {
        Frame first = frame(), second = frame();
    };
    // `a` lies wholly on the first page. Where `b` does not cross, the second page stays empty.
    auto paragraphs = [](const Content& a, const Content& b, bool across) {
        Pages pages;
        Doc::start(pages.first, a);
        Doc::text(pages.first);
        Doc::end(pages.first, a);
        Doc::start(pages.first, b);
        Doc::text(pages.first);
        if (!across) Doc::end(pages.first, b);
        if (across) Doc::end(pages.second, b);
        return pages;
    };
    // `taken` says whether the kept tree must be reused for the next document. Either way the
    // result has to match a fresh build.
    struct Case {
        const char* name;
        bool taken;
        // The kept document, then the next one, from the same element maker.
        std::function<std::pair<Doc, Doc>()> documents;
    };
    // Both documents start as copies of `from`, which has no pages yet, and differ only in the
    // frames given to them.
    auto two = [](Pages kept, Pages next, const Doc& from) {
        Doc a = from, b = from;
        a.page(kept.first);
        a.page(kept.second);
        b.page(next.first);
        b.page(next.second);
        return std::pair{std::move(a), std::move(b)};
    };
    const std::vector<Case> cases = {
        {"the same pages", true,
         [&] {
             Doc doc;
             const Pages pages = paragraphs(par(doc), par(doc), true);
             return two(pages, pages, doc);
         }},
        {"a paragraph located anew on its page", true,
         [&] {
             Doc doc;
             const Content a = par(doc), b = par(doc), edited = par(doc);
             Pages kept = paragraphs(a, b, false), next = paragraphs(edited, b, false);
             // Puts the kept page itself into the next document, so that only the first page
             // counts as changed.
             next.second = kept.second;
             return two(kept, next, doc);
         }},
        {"a paragraph across the break located anew on both pages", true,
         [&] {
             Doc doc;
             const Content a = par(doc), b = par(doc), edited = par(doc);
             // Start and end both carry the new location, so the pairs match up as before and the
             // tree keeps its shape.
             return two(paragraphs(a, b, true), paragraphs(a, edited, true), doc);
         }},
        {"a paragraph located anew whose end is on a page left as it was", false,
         [&] {
             Doc doc;
             const Content a = par(doc), b = par(doc), edited = par(doc);
             Pages kept = paragraphs(a, b, true), next = paragraphs(a, edited, true);
             next.second = kept.second;  // still ends the kept location: never closed
             return two(kept, next, doc);
         }},
        {"two paragraphs that swap their locations", true,
         [&] {
             Doc doc;
             const Content a = par(doc), b = par(doc);
             // Each location still opens and closes one paragraph, only in the other order, so the
             // shape of the tree is the same.
             Pages kept = paragraphs(a, b, false), next = paragraphs(b, a, false);
             next.second = kept.second;
             return two(kept, next, doc);
         }},
        {"a quote that became a block", false,
         [&] {
             Doc doc;
             const Content inline_quote = quote(doc, false);
             Content block = quote(doc, true);
             // Gives the block quote the inline quote's location, so the two differ in the `block`
             // field alone. Equal locations and the same element kind must not be enough to reuse
             // the tree.
             block = content_with_location(std::move(block), *content_location(inline_quote));
             Pages kept, next;
             for (auto [pages, element] : {std::pair{&kept, &inline_quote}, {&next, &block}}) {
                 Doc::start(pages->first, *element);
                 Doc::text(pages->first);
                 Doc::end(pages->first, *element);
             }
             return two(kept, next, doc);
         }},
        {"a tag opened across the page start", false,
         [&] {
             Doc doc;
             const Content a = par(doc), b = par(doc);
             const Content strong = doc.located(make_content(StrongElem{}), 9);
             // Both frames are replaced below. The strong adds a start on the first page and an
             // end on the second, so the open elements at the page start are no longer those of
             // the kept tree.
             Pages kept = paragraphs(a, b, true), next = kept;
             next.first = frame();
             Doc::start(next.first, a);
             Doc::end(next.first, a);
             Doc::start(next.first, b);
             Doc::start(next.first, strong);
             next.second = frame();
             Doc::text(next.second);
             Doc::end(next.second, strong);
             Doc::end(next.second, b);
             return two(kept, next, doc);
         }},
    };
    const SpanPosition position = [](NodeSpan span) {
        return std::optional<std::string>(std::to_string(span.bits));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [kept, next] = c.documents();
        for (const PdfValidator validator : {PdfValidator::None, PdfValidator::PdfUa1}) {
            // A new kept tree for each validator, so that the count of reuses starts from zero.
            KeptTree tree;
            // Nothing is kept yet, so this call has to build. It also gives the tree that the next
            // document is compared with.
            const auto first = tree.tree_of(kept.document, validator);
            ASSERT_TRUE(first) << first.error().front().message.str();
            EXPECT_EQ(converted_tree_text(*first, position),
                      converted_tree_text(*kept.build(validator), position));
            const auto taken = tree.tree_of(next.document, validator);
            const auto built = next.build(validator);
            // The comparison of the texts alone would not tell a reuse from a rebuild, so the
            // count is checked too.
            EXPECT_EQ(tree.reused(), c.taken ? 1u : 0u);
            ASSERT_EQ(bool(taken), bool(built));
            if (!built) {
                EXPECT_EQ(taken.error().front().message.str(), built.error().front().message.str());
                // A next document that fails, like the paragraph that is never closed, leaves no
                // tree to compare or to take again.
                continue;
            }
            EXPECT_EQ(converted_tree_text(*taken, position), converted_tree_text(*built, position));
            // Kept again: the next document once more is taken.
            ASSERT_TRUE(tree.tree_of(next.document, validator));
            // This take counts in both cases. A next tree that was itself taken brings the count
            // from 1 to 2, and one that had to be built was kept in turn, so the count goes from 0
            // to 1.
            EXPECT_EQ(tree.reused(), c.taken ? 2u : 1u);
        }
    }
}

// Each export that takes the kept tree gets a tree of its own, made on the
// pool after the export before it (where that one started its copy) or here:
// what the marking changes in one (children appended, the walk's records
// cleared) is in neither the kept tree nor the next one taken, however many
// exports take it in a row.
TEST(TagTree, TreesTakenInARowAreEachTheTreeBuiltAnew) {
    Doc doc;
    const Content a = doc.located(make_content(ParElem{}), 3);
    const Content b = doc.located(make_content(ParElem{}), 4);
    Frame first = frame(), second = frame();
    Doc::start(first, a);
    Doc::text(first);
    Doc::end(first, a);
    Doc::start(first, b);
    Doc::text(first);
    // The second paragraph ends on the second page, so the tree also covers an element open across
    // a page break.
    Doc::end(second, b);
    doc.page(std::move(first));
    doc.page(std::move(second));
    const SpanPosition position = [](NodeSpan span) {
        return std::optional<std::string>(std::to_string(span.bits));
    };
    for (const PdfValidator validator : {PdfValidator::None, PdfValidator::PdfUa1}) {
        // The expected text is made once, before the loop, from a tree that the changes below
        // cannot reach.
        const std::string built = converted_tree_text(*doc.build(validator), position);
        KeptTree tree;
        // Nine takes go three times through the states of the copy. Takes 0 and 1 start one
        // afterwards and take 2 does not, so take 3 finds none. Takes 1, 4 and 7 first have the
        // queued copies made, while 2, 5 and 8 take theirs in whatever state it is.
        for (int take = 0; take < 9; ++take) {
            SCOPED_TRACE(take);
            // Of the exports before, one in three started no copy, so this
            // one copies the tree itself; the others started one, which
            // this one takes made, or still queued or being made.
            if (take % 3 == 1) KeptTree::make_queued_spares();
            auto taken = tree.tree_of(doc.document, validator);
            ASSERT_TRUE(taken) << taken.error().front().message.str();
            EXPECT_EQ(converted_tree_text(*taken, position), built);
            // The first take builds the tree and each later one reuses it, so the count equals the
            // number of the take.
            EXPECT_EQ(tree.reused(), std::size_t(take));
            // Changes every group of the tree just taken. If it shared groups with the kept tree
            // or with the next copy, the following take would print these children and differ from
            // `built`.
            for (Group& group : taken->groups.groups.items_mut())
                group.children.push_back(GroupChild{GroupChild::MarkedContent{{7}}});
            taken->progression.clear();
            taken->stack.clear();
            // The copy is started only after the changes above, so a kept tree that they had
            // reached would hand them on to the next take.
            if (take % 3 != 2) tree.start_spare();
        }
    }
}

}  // namespace
}  // namespace quorel::pdf::tags
