// Collection of a paragraph's children: the paragraph text, its segments
// (text merged per identical chain, weak spacings merged), the span table,
// direction embeddings, line breaks, quotes, inline elements and the
// warning for elements without a place in a paragraph.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "flow_support.hpp"
#include "layout_test_support.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/layout/inline/collect.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/text/text_elements.hpp"
#include "shaping_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

Content text(std::string_view s) {
    TextElem t;
    t.text = SharedString(s);
    return make_content(std::move(t));
}

// The weak field is assigned only on request, so an ordinary spacing keeps the element's default
// there.
Content h(Spacing amount, bool weak = false) {
    HElem e;
    e.amount = amount;
    if (weak) e.weak = true;
    return make_content(std::move(e));
}

Content h_pt(double pt_amount, bool weak = false) {
    return h(Spacing::rel(Relative::from_length(Length::pt(pt_amount))), weak);
}

// Gathers children through add and hands them to inline_collect in that order. Tests may change
// settings, region or engine up to the call of collect. The member order matters: engine takes the
// address of sink, and chain is made from plain, which must be constructed first.
class Collect : public ::testing::Test {
  public:
    DiagnosticSink sink;
    PassContext engine{.sink = &sink};
    ParagraphSettings settings;
    Dimensions region = dims(200, 100);
    Styles plain = sized(10);
    StyleChain chain = chain_of(plain);

    // Returns a separate Styles object on each call, so two results of the same size are equal in
    // content but distinct as chains.
    static Styles sized(double size) {
        Styles styles;
        push_style_text_size(styles, TextSize{Length::pt(size)});
        return styles;
    }

    void add(Content c) { add(std::move(c), chain); }
    void add(Content c, StyleChain s) {
        contents_.push_back(std::move(c));
        // Keeps a pointer to the stored content, so the content must not move when later children
        // are added.
        children_.push_back({&contents_.back(), s});
    }
    CollectedParagraph collect() {
        auto result = inline_collect(children_, engine, Locator{}, settings, region);
        // Throws because a fatal gtest assertion can't be used in a function that returns a value;
        // the test then fails at this call.
        if (!result) throw std::logic_error("collection failed");
        return std::move(*result);
    }
    // Lengths count UTF-8 bytes, not characters, so one typographic quote counts 3.
    static std::vector<std::size_t> span_lengths(const CollectedParagraph& p) {
        std::vector<std::size_t> out;
        for (const auto& e : p.spans.entries()) out.push_back(e.length);
        return out;
    }
    // Null for a text segment as well as for an item of another kind. The index is unchecked, so
    // callers assert the segment count first.
    static const SpacingItem* spacing_at(const CollectedParagraph& p, std::size_t i) {
        const InlineItem* item = std::get_if<InlineItem>(&p.segments[i]);
        return item ? item->spacing() : nullptr;
    }

  private:
    // A deque, since its push_back leaves references to existing elements valid, where a growing
    // vector would leave the pointers in children_ dangling.
    std::deque<Content> contents_;
    std::vector<ContentWithChain> children_;
};

TEST_F(Collect, NothingAtAll) {
    CollectedParagraph p = collect();
    EXPECT_EQ(p.text, "");
    EXPECT_TRUE(p.segments.empty());
    EXPECT_TRUE(p.spans.entries().empty());
}

TEST_F(Collect, IndentsComeFirst) {
    settings.first_line_indent = pt(15);
    settings.hanging_indent = pt(20);
    CollectedParagraph p = collect();
    // Each indent is represented by one space in the text, which keeps text offsets and segments
    // in step.
    EXPECT_EQ(p.text, "  ");
    ASSERT_EQ(p.segments.size(), 2u);
    EXPECT_EQ(spacing_at(p, 0)->amount.to_raw(), pt(15).to_raw());
    // The hanging indent enters with its sign reversed, 20pt becoming -20pt.
    EXPECT_EQ(spacing_at(p, 1)->amount.to_raw(), pt(-20).to_raw());
    EXPECT_FALSE(spacing_at(p, 1)->weak);
    EXPECT_EQ(span_lengths(p), (std::vector<std::size_t>{1, 1}));
    // The indent comes from the settings and not from a child, so there is no source position to
    // point to.
    EXPECT_EQ(p.spans.entries()[0].span, NodeSpan::detached());
}

// Of seven spacings four remain: 0pt and 0fr vanish, 1fr stays fractional, the weak 3pt and 5pt
// become one of 5pt, and the strong 2pt and weak 4pt follow separately. A weak spacing beside a
// strong one is not resolved at this stage.
TEST_F(Collect, HorizontalSpacing) {
    add(h_pt(0));
    add(h(Spacing::fr(Fraction::zero())));
    add(h(Spacing::fr(Fraction::one())));
    add(h_pt(3, true));
    add(h_pt(5, true));
    add(h_pt(2));
    add(h_pt(4, true));
    CollectedParagraph p = collect();
    EXPECT_EQ(p.text, "    ");
    ASSERT_EQ(p.segments.size(), 4u);
    EXPECT_TRUE(std::get<InlineItem>(p.segments[0]).fractional());
    EXPECT_EQ(spacing_at(p, 1)->amount.to_raw(), pt(5).to_raw());
    EXPECT_TRUE(spacing_at(p, 1)->weak);
    EXPECT_FALSE(spacing_at(p, 2)->weak);
    EXPECT_TRUE(spacing_at(p, 3)->weak);
    // The zero spacings leave no entry; the merged one an empty entry.
    EXPECT_EQ(span_lengths(p), (std::vector<std::size_t>{1, 1, 0, 1, 1}));
}

// Half of an infinite width would be infinite, so it counts as zero. The segment still exists,
// unlike for a spacing given as 0pt, which is dropped before it gets one.
TEST_F(Collect, RelativeSpacingOfAnUnboundedWidthIsNothing) {
    region = Dimensions{AbsoluteLength::inf(), pt(100)};
    add(h(Spacing::rel(Relative::from_ratio(Ratio::percent(50)))));
    CollectedParagraph p = collect();
    ASSERT_EQ(p.segments.size(), 1u);
    EXPECT_EQ(spacing_at(p, 0)->amount.to_raw(), 0);
}

TEST_F(Collect, TextOfTheOtherDirectionIsEmbedded) {
    Styles rtl;
    push_style_text_dir(rtl, TextDir::of(Direction::RTL));
    StyleChain rtl_chain = chain_of(rtl);
    add(text("abc"), rtl_chain);
    add(make_content(SpaceElem{}), rtl_chain);
    add(text("d"));
    CollectedParagraph p = collect();
    EXPECT_EQ(p.text,
              "\u202B"
              "abc"
              "\u202C"
              " d");
    ASSERT_EQ(p.segments.size(), 2u);
    // Both embedding marks take 3 bytes, so the text is 3 + 3 + 3 = 9, and the space under the
    // same chain joins the segment for 10. The space gets its own span entry and stays outside the
    // embedding.
    EXPECT_EQ(std::get<TextSegment>(p.segments[0]).length, 10u);
    EXPECT_EQ(span_lengths(p), (std::vector<std::size_t>{9, 1, 1}));
}

TEST_F(Collect, SegmentsFollowChainIdentity) {
    const Styles same_content = sized(10);  // equal to `plain`, but another chain
    static const Tag tag = Tag::end(Location{}, Hash128{}, TagFlags{});
    add(text("a"));
    add(text("b"));
    add(TagElem::packed(tag));
    add(text("c"));
    add(text("d"), chain_of(same_content));
    CollectedParagraph p = collect();
    EXPECT_EQ(p.text, "abcd");
    // The tag adds no text but splits the run, so b and c stay apart despite sharing a chain. The
    // d is separate because its chain is another one, even though its styles are equal.
    ASSERT_EQ(p.segments.size(), 4u);
    EXPECT_EQ(std::get<TextSegment>(p.segments[0]).length, 2u);
    EXPECT_TRUE(std::get<InlineItem>(p.segments[1]).tag());
    EXPECT_EQ(std::get<TextSegment>(p.segments[2]).length, 1u);
    EXPECT_EQ(std::get<TextSegment>(p.segments[3]).length, 1u);
}

TEST_F(Collect, EmptyTextUnderANewChainStartsASegment) {
    Styles other_styles;
    push_style_text_size(other_styles, TextSize{Length::pt(12)});
    add(text("a"));
    add(text(""), chain_of(other_styles));
    CollectedParagraph p = collect();
    ASSERT_EQ(p.segments.size(), 2u);
    // The change of chain is kept although no text follows, so code that walks the segments has to
    // accept a length of zero.
    EXPECT_EQ(std::get<TextSegment>(p.segments[1]).length, 0u);
}

TEST_F(Collect, LineBreaksAndPlainQuotes) {
    LinebreakElem justified;
    justified.justify = true;
    add(make_content(LinebreakElem{}));
    add(make_content(std::move(justified)));
    SmartQuoteElem off_double;
    off_double.enabled = false;
    SmartQuoteElem off_single;
    off_single.enabled = false;
    off_single.double_ = false;
    add(make_content(std::move(off_double)));
    add(make_content(std::move(off_single)));
    // A plain break gives a newline and a justified one U+2028. Disabled quotes come out as the
    // straight ASCII characters, double or single by the flag.
    EXPECT_EQ(collect().text, "\n\u2028\"'");
}

// With nothing before it the first quote opens; after the letter the second one closes.
TEST_F(Collect, SmartQuotesSeeTheLastVisibleCharacter) {
    add(make_content(SmartQuoteElem{}));
    add(text("a"));
    add(make_content(SmartQuoteElem{}));
    EXPECT_EQ(collect().text,
              "\u201C"
              "a"
              "\u201D");
}

// Stands in for an element's layout function: it ignores its arguments and yields a frame followed
// by a space.
DiagResult<std::vector<InlinePiece>> two_pieces(const Content&, PassContext&, Locator, StyleChain,
                                                Dimensions) {
    std::vector<InlinePiece> pieces;
    pieces.push_back(InlinePiece{Frame(frame_new_soft(dims(5, 5)))});
    pieces.push_back(InlinePiece{InlineSpace{pt(2), false}});
    return pieces;
}

// Two pieces make four segments, because an isolate mark is put on either side of them; the quote
// is the fifth. The marks are invisible items, so surrounding text and the element don't affect
// each other's direction.
TEST_F(Collect, InlineElementPiecesBetweenIsolates) {
    add(inline_new(text("x"), &two_pieces));
    add(make_content(SmartQuoteElem{}));
    CollectedParagraph p = collect();
    ASSERT_EQ(p.segments.size(), 5u);
    EXPECT_EQ(std::get<InlineItem>(p.segments[0]).invisible()->text, kLeftToRightIsolate);
    EXPECT_TRUE(std::get<InlineItem>(p.segments[1]).frame());
    EXPECT_TRUE(std::get<InlineItem>(p.segments[2]).spacing());
    EXPECT_EQ(std::get<InlineItem>(p.segments[3]).invisible()->text, kPopDirectionalIsolate);
    // After the element's space the quote opens.
    EXPECT_EQ(p.text, "\u2066\uFFFC \u2069\u201C");
    // One entry covers the whole element: isolate 3, frame placeholder 3, space 1, closing isolate
    // 3. The quote takes the other 3 bytes.
    EXPECT_EQ(span_lengths(p), (std::vector<std::size_t>{10, 3}));
}

// Kept outside the function because the callback is a plain function and can't carry state. A test
// must reset it before counting.
int counted_layouts = 0;
DiagResult<std::vector<InlinePiece>> counted_piece(const Content&, PassContext&, Locator,
                                                   StyleChain, Dimensions) {
    ++counted_layouts;
    std::vector<InlinePiece> pieces;
    pieces.push_back(InlinePiece{Frame(frame_new_soft(dims(7, 3)))});
    return pieces;
}

TEST_F(Collect, FixedBoxesAreLaidOutOnceAndFractionalOnesWaitForTheirLine) {
    Doc doc("");
    engine = doc.engine;
    // Must follow the assignment above, which overwrites the fixture's sink pointer; otherwise the
    // warnings check at the end would look at a sink nobody writes to.
    engine.sink = &sink;
    counted_layouts = 0;
    BoxElem fixed;
    fixed.body = std::optional<Content>(inline_new(text("x"), &counted_piece));
    fixed.inset = SidesRel::splat(Relative::from_length(Length::pt(1)));
    BoxElem fractional;
    fractional.width = SizeSpec::fr(Fraction::from(2));
    fractional.body = std::optional<Content>(inline_new(text("y"), &counted_piece));
    add(text("a"));
    add(make_content(std::move(fixed)));
    add(make_content(std::move(fractional)));
    CollectedParagraph p = collect();
    // Only the fixed box has run its body. The width of the fractional one depends on what its
    // line leaves over.
    EXPECT_EQ(counted_layouts, 1);
    EXPECT_EQ(p.text, "a\uFFFC ");
    EXPECT_EQ(span_lengths(p), (std::vector<std::size_t>{1, 3, 1}));
    ASSERT_EQ(p.segments.size(), 3u);
    const InlineFrameItem* frame = std::get<InlineItem>(p.segments[1]).frame();
    ASSERT_NE(frame, nullptr);
    // The 7 by 3 body with 1pt of inset on every side.
    EXPECT_EQ(frame->frame.size(), dims(9, 5));
    const FractionalSpacingItem* share = std::get<InlineItem>(p.segments[2]).fractional();
    ASSERT_NE(share, nullptr);
    EXPECT_EQ(share->fraction, Fraction::from(2));
    // The item carries the box along with its fraction, so it can be laid out once the share is
    // known.
    ASSERT_TRUE(share->box);
    EXPECT_TRUE(content_as<BoxElem>(share->box->element));
    EXPECT_TRUE(sink.warnings().empty());
}

TEST_F(Collect, BoxesTakeTheLinkAndHidingOfTheirStyles) {
    BoxElem box;
    box.width = SizeSpec::rel(Relative::from_length(Length::pt(4)));
    box.fill = std::optional<Paint>(Paint(kRed));
    Styles linked = sized(10);
    push_link_current(linked, LinkTarget(LinkUrl{SharedString("https://a.example")}));
    // Copied, because the same box is added again under the hiding styles.
    add(make_content(BoxElem(box)), chain_of(linked));
    Styles hidden = sized(10);
    push_style_property<bool>(hidden, HideElem::record(), hide_hidden_field, true);
    add(make_content(BoxElem(box)), chain_of(hidden));
    CollectedParagraph p = collect();
    ASSERT_EQ(p.segments.size(), 2u);
    const Frame& link = std::get<InlineItem>(p.segments[0]).frame()->frame;
    ASSERT_EQ(link.item_count(), 2u);
    EXPECT_TRUE(link.items()[0].second.shape());
    EXPECT_TRUE(link.items()[1].second.link());
    // Hiding removes the fill but not the segment, so the box still has its place in the
    // paragraph.
    EXPECT_EQ(std::get<InlineItem>(p.segments[1]).frame()->frame.item_count(), 0u);
}

TEST_F(Collect, OtherElementsAreReportedAndIgnored) {
    add(text("a"));
    add(make_content(BlockElem{}));
    CollectedParagraph p = collect();
    EXPECT_EQ(p.text, "a");
    // The ignored block leaves an entry of length zero and no text. It is a warning and not an
    // error, since collect would throw on a failed result.
    EXPECT_EQ(span_lengths(p), (std::vector<std::size_t>{1, 0}));
    ASSERT_EQ(sink.warnings().size(), 1u);
    EXPECT_EQ(sink.warnings()[0].message.view(),
              "block may not occur inside of a paragraph and was ignored");
}

}  // namespace
}  // namespace quorel::layout
