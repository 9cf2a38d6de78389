// Footnotes in root flows: hand-made lines carry the notes' start tags, the
// separator is a block of fixed size and each entry lays out the note's
// body (entries have no show rule of their own yet).
#include <gtest/gtest.h>

#include "flow_support.hpp"
#include "quorel/layout/flow/compose.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/visualize/shape_elements.hpp"

namespace quorel::layout::test {
namespace {

Content block_of(double w, double h) {
    BlockElem b;
    b.width = Smart<Relative>::of(Relative::from_length(Length::pt(w)));
    b.height = SizeSpec::rel(Relative::from_length(Length::pt(h)));
    b.fill = std::optional<Paint>(Paint(kRed));
    return make_content(std::move(b));
}

Content note(uint64_t id, Content body) {
    FootnoteElem elem;
    elem.body = std::move(body);
    return content_with_location(make_content(std::move(elem)), Hash128{id, 42});
}

Content body_of(const Content& note) {
    const NoteOrReference& body = content_as<FootnoteElem>(note)->body;
    return std::holds_alternative<Content>(body) ? std::get<Content>(body) : Content();
}

struct Notes {
    Doc doc{""};
    FlowArena arena;
    std::vector<FlowChild> list;

    // A line of the given width and height whose frame marks `notes`.
    void line(double w, double h, std::vector<Content> notes) {
        Frame f = marked(w, h);
        for (Content& n : notes)
            frame_push_item(f, at(0, h / 2), FrameEntry(Tag::start(std::move(n), TagFlags{})));
        list.push_back(FlowChild::line(
            FlowLine::make(arena, f, pt(h), {FixedAlignment::Start, FixedAlignment::Start})));
    }

    Fragment run(LayoutRegions regions, FlowMode mode = FlowMode::Root) {
        FlowConfig config = flow_config(StyleChain{}, regions, 1, ResolvedRelative{}, mode);
        config.footnote.separator = block_of(30, 1);
        config.footnote.entry = &body_of;
        auto fragment = flow_regions(doc.engine, list, config, Locator{}, regions);
        EXPECT_TRUE(fragment.has_value());
        return fragment ? std::move(*fragment) : Fragment();
    }
};

TEST(FlowFootnotes, DefaultSeparatorIsAThinShortLine) {
    const LineElem* line = content_as<LineElem>(default_footnote_separator());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->length.get(), Relative::from_ratio(Ratio::from(0.3)));
    EXPECT_EQ(*line->stroke.get().thickness.custom, Length::pt(0.5));
    EXPECT_FALSE(line->stroke.get().paint.custom.has_value());
    EXPECT_EQ(default_footnote_separator().header(), default_footnote_separator().header());
}

TEST(FlowFootnotes, EntriesSitUnderTheSeparator) {
    Notes n;
    n.line(10, 10, {note(1, block_of(40, 5))});
    n.line(20, 10, {note(2, block_of(50, 5))});
    Fragment f = n.run(regions_of(dims(200, 100), {}));
    ASSERT_EQ(f.size(), 1u);
    // 1em clearance above the separator, 0.5em before each entry (11pt text).
    EXPECT_EQ(find_width(f[0], 10), at(0, 0));
    EXPECT_EQ(find_width(f[0], 20), at(0, 10));
    EXPECT_EQ(find_width(f[0], 30), at(0, 31));
    EXPECT_EQ(find_width(f[0], 40), at(0, 37.5));
    EXPECT_EQ(find_width(f[0], 50), at(0, 48));
    EXPECT_EQ(f[0].height(), pt(53));
    // Each note was met again after the redo its entry caused: placed once.
    EXPECT_EQ(count_parented(f[0]), 2u);
}

TEST(FlowFootnotes, OnlyRootFlowsPlaceFootnotes) {
    Notes n;
    n.line(10, 10, {note(1, block_of(40, 5))});
    Fragment f = n.run(regions_of(dims(200, 100), {}), FlowMode::Block);
    EXPECT_FALSE(find_width(f[0], 30).has_value());
    EXPECT_FALSE(find_width(f[0], 40).has_value());
}

TEST(FlowFootnotes, LongEntryContinuesUnderANewSeparator) {
    Notes n;
    n.line(10, 10, {note(1, block_of(40, 150))});
    std::vector<AbsoluteLength> backlog{pt(100)};
    Fragment f = n.run(regions_of(dims(200, 100), backlog));
    ASSERT_EQ(f.size(), 2u);
    // First region: 100 − 10 (the line) − 12 (separator) − 5.5 (gap) for the entry.
    EXPECT_EQ(find_width(f[0], 30), at(0, 21));
    std::optional<Point> piece = find_width(f[0], 40);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->y, pt(27.5));
    EXPECT_EQ(f[0].height(), pt(100));
    // The rest opens the next region's listing under a fresh separator.
    EXPECT_EQ(find_width(f[1], 30), at(0, 11));
    EXPECT_EQ(find_width(f[1], 40), at(0, 17.5));
    EXPECT_EQ(f[1].height(), pt(17.5 + 77.5));
}

TEST(FlowFootnotes, NotesMetWhileAnEntryContinuesWait) {
    Notes n;
    n.line(10, 10, {note(1, block_of(40, 150))});
    // A line of no height still fits the region the first entry filled.
    n.line(20, 0, {note(2, block_of(50, 5))});
    std::vector<AbsoluteLength> backlog{pt(200)};
    Fragment f = n.run(regions_of(dims(200, 100), backlog));
    ASSERT_EQ(f.size(), 2u);
    // The second line fits the first region; its note waits behind the rest.
    EXPECT_TRUE(find_width(f[0], 20).has_value());
    EXPECT_FALSE(find_width(f[0], 50).has_value());
    std::optional<Point> rest = find_width(f[1], 40);
    std::optional<Point> second = find_width(f[1], 50);
    ASSERT_TRUE(rest && second);
    EXPECT_LT(rest->y, second->y);
}

}  // namespace
}  // namespace quorel::layout::test
