/*
 * Realizes small hand-built content trees and checks the pairs that come back: which paragraphs,
 * lists and equations are formed, which spaces disappear, and where tags end up. A tree goes
 * through the fixture together with a realization kind; the roots group text into paragraphs,
 * while `PagedParagraph` hands its elements back bare. `PagedContainer` also takes a pointer
 * through which the run reports whether the content was inline only, so that variable is read
 * after the run. Where a test compares headers or data pointers instead of values, it checks that
 * realization shares the input and does not copy it.
 */
#include "quorel/realize/realize.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "quorel/layout/pagebreak.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/frac.hpp"
#include "quorel/model/markup_elements.hpp"
#include "realize_test_support.hpp"

namespace quorel::realize {
namespace {

using namespace test;

TEST(Realize, PlainTextIsOneParagraphOverTheElements) {
    Fixture f;
    Content hello = text("Hello");
    Content doc = seq({hello, space_shared(), text("world")});
    auto pairs = f.run(PagedRoot{}, doc);
    ASSERT_EQ(pairs.size(), 1u);
    const ParElem* par = content_as<ParElem>(*pairs[0].content);
    ASSERT_NE(par, nullptr);
    const SequenceElem* body = content_as<SequenceElem>(par->body);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->children.size(), 3u);
    // No copy of unlabelled text: the very element of the input.
    EXPECT_EQ(body->children[0].header(), hello.header());

    // A lone element becomes the paragraph's body directly, with no sequence around it.
    auto single = f.run(PagedRoot{}, hello);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(content_as<ParElem>(*single[0].content)->body.header(), hello.header());
}

TEST(Realize, StyledWordKeepsOnlyItsExtraStyles) {
    Fixture f;
    Styles size = bool_property(TextElem::record(), 0, true);
    Content big = make_content(StyledElem{text("big"), size});
    Content doc = seq({text("Hello"), space_shared(), big, space_shared(), text("world")});
    // The chain views this list, so the list needs a local that outlives the run.
    Styles root_styles = bool_property(ParElem::record(), 200, true);
    StyleChain outer{};
    StyleChain root = outer.chain(root_styles);
    auto pairs = f.run(PagedRoot{}, doc, root);
    ASSERT_EQ(pairs.size(), 1u);
    // The paragraph takes the chain its pieces have in common, here the root's, although one word
    // has a further style.
    EXPECT_TRUE(pairs[0].chain == root);
    const SequenceElem* body =
        content_as<SequenceElem>(content_as<ParElem>(*pairs[0].content)->body);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->children.size(), 5u);
    // Index 2 is "big", after "Hello" and a space. Its wrapper holds the text setting alone: the
    // root's entry already reaches it through the paragraph's own chain and must not be repeated.
    const StyledElem* styled = content_as<StyledElem>(body->children[2]);
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->styles.entries.size(), 1u);
    EXPECT_EQ(style_entry_element(styled->styles.entries[0]), &TextElem::record());
}

TEST(Realize, StyledPiecesOfAParagraphCarryEveryListBeyondItsStylesOuterFirst) {
    Fixture f;
    Styles outer_list = bool_property(TextElem::record(), 0, true);
    Styles inner_list = bool_property(StrongElem::record(), 0, true);
    Content one = make_content(StyledElem{text("one"), outer_list});
    Content two =
        make_content(StyledElem{make_content(StyledElem{text("two"), inner_list}), outer_list});
    // In a container the lists are entered as they stand (the root marks
    // copies of them); the break keeps the container from being inline.
    Content doc = seq({parbreak_shared(), text("a"), space_shared(), one, space_shared(), two,
                       space_shared(), text("b")});
    ContainerContentKind kind = ContainerContentKind::HasBlocks;
    auto pairs = f.run(PagedContainer{&kind}, doc);
    ASSERT_EQ(pairs.size(), 1u);
    const SequenceElem* body =
        content_as<SequenceElem>(content_as<ParElem>(*pairs[0].content)->body);
    ASSERT_NE(body, nullptr);
    // Two words, two styled pieces and the three spaces between them make seven children. The
    // leading paragraph break is not among them, so the styled pieces sit at 2 and 4.
    ASSERT_EQ(body->children.size(), 7u);
    // One list beyond the paragraph's styles: that very list, not a copy.
    const StyledElem* first = content_as<StyledElem>(body->children[2]);
    ASSERT_NE(first, nullptr);
    // Equal data pointers mean the entries are shared all the way from `outer_list` through the
    // `StyledElem` into the paragraph's body.
    EXPECT_EQ(first->styles.entries.data(), outer_list.entries.data());
    // Two lists: both, the outer one first.
    const StyledElem* second = content_as<StyledElem>(body->children[4]);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->styles.entries.size(), 2u);
    EXPECT_EQ(style_entry_element(second->styles.entries[0]), &TextElem::record());
    EXPECT_EQ(style_entry_element(second->styles.entries[1]), &StrongElem::record());
    // The child is the text itself: the two nested styled elements became one wrapper with two
    // entries.
    EXPECT_EQ(content_as<TextElem>(second->child)->text.view(), "two");
}

TEST(Realize, BulletItemsGroupIntoLists) {
    Fixture f;
    // A space between items joins the open list without becoming a child, and the list stays
    // tight.
    auto tight = f.run(PagedRoot{}, seq({item("a"), space_shared(), item("b")}));
    ASSERT_EQ(tight.size(), 1u);
    const ListElem* list = content_as<ListElem>(*tight[0].content);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->tight.get());
    EXPECT_EQ(list->children.size(), 2u);

    // A paragraph break does not end the list either; it only makes it loose.
    auto loose = f.run(PagedRoot{}, seq({item("a"), parbreak_shared(), item("b")}));
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_FALSE(content_as<ListElem>(*loose[0].content)->tight.get());

    // A setting for the list element interrupts the open list, so "b" starts a second one although
    // only a space separates the items.
    Content set_list =
        make_content(StyledElem{seq({item("b")}), bool_property(ListElem::record(), 0, false)});
    auto two = f.run(PagedRoot{}, seq({item("a"), space_shared(), set_list}));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(content_is<ListElem>(*two[0].content));
    EXPECT_TRUE(content_is<ListElem>(*two[1].content));

    auto mixed = f.run(PagedRoot{}, seq({text("Intro"), space_shared(), item("a"), space_shared(),
                                         item("b"), space_shared(), text("Outro")}));
    // An item cannot join the paragraph, nor text the list, so each change closes the group before
    // it. The spaces at the two borders leave no pair.
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_TRUE(content_is<ParElem>(*mixed[0].content));
    EXPECT_TRUE(content_is<ListElem>(*mixed[1].content));
    EXPECT_TRUE(content_is<ParElem>(*mixed[2].content));
}

TEST(Realize, GroupsStillFormWhereMoreKindsAlternateThanAreKeptInMind) {
    // Text, breaks, items of two lists and their groups: more kinds than the
    // few whose answers realization keeps, met again after the others.
    auto numbered = [](const char* s) {
        EnumItem e;
        e.body = text(s);
        return make_content(std::move(e));
    };
    std::vector<Content> items;
    // Each round brings six kinds (text, paragraph break, list item, page break, enum item, space)
    // and builds three more (paragraph, list, enum). That exceeds the eight slots of
    // `RealizeState::kinds`, so later rounds meet kinds whose answers may have given way.
    for (int round = 0; round < 3; ++round) {
        for (Content c : {text("a"), parbreak_shared(), item("b"), parbreak_shared(),
                          make_content(PagebreakElem{}), numbered("c"), space_shared(),
                          numbered("d"), parbreak_shared()})
            items.push_back(std::move(c));
    }
    Fixture f;
    auto pairs = f.run(PagedRoot{}, seq(std::move(items)));
    // Three rounds of four pairs: paragraph, list, page break, enum. The paragraph breaks leave
    // none, so each round starts at a multiple of four.
    ASSERT_EQ(pairs.size(), 12u);
    for (std::size_t i = 0; i < pairs.size(); i += 4) {
        EXPECT_TRUE(content_is<ParElem>(*pairs[i].content)) << i;
        EXPECT_TRUE(content_is<ListElem>(*pairs[i + 1].content)) << i;
        EXPECT_TRUE(content_is<PagebreakElem>(*pairs[i + 2].content)) << i;
        const EnumElem* list = content_as<EnumElem>(*pairs[i + 3].content);
        ASSERT_NE(list, nullptr) << i;
        EXPECT_EQ(list->children.size(), 2u);
    }

    // Few kinds, each met again while its answers are kept.
    auto three = f.run(
        PagedRoot{}, seq({text("a"), parbreak_shared(), text("b"), parbreak_shared(), text("c")}));
    ASSERT_EQ(three.size(), 3u);
    for (const RealizedPair& pair : three) EXPECT_TRUE(content_is<ParElem>(*pair.content));
}

TEST(Realize, InlineContainerKeepsBarePairs) {
    Fixture f;
    // Starts as the opposite of the expected result, so `InlineOnly` below can only have been
    // written by the run.
    ContainerContentKind kind = ContainerContentKind::HasBlocks;
    auto pairs = f.run(PagedContainer{&kind}, seq({space_shared(), text("a"), space_shared(),
                                                   space_shared(), text("b"), space_shared()}));
    EXPECT_EQ(kind, ContainerContentKind::InlineOnly);
    // Six elements give three pairs: the outer spaces go and the two in the middle collapse into
    // one.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_TRUE(content_is<TextElem>(*pairs[0].content));
    EXPECT_TRUE(content_is<SpaceElem>(*pairs[1].content));

    // The paragraph break alone keeps the container from counting as inline, so the same kind of
    // text is now grouped into a paragraph.
    ContainerContentKind after_break = ContainerContentKind::HasBlocks;
    auto blocks = f.run(PagedContainer{&after_break}, seq({parbreak_shared(), text("a")}));
    EXPECT_EQ(after_break, ContainerContentKind::HasBlocks);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_TRUE(content_is<ParElem>(*blocks[0].content));
}

TEST(Realize, InterruptedParagraphInContainerGivesTwoParagraphs) {
    Fixture f;
    ContainerContentKind kind = ContainerContentKind::HasBlocks;
    Content set_par =
        make_content(StyledElem{text("b"), bool_property(ParElem::record(), 200, true)});
    auto pairs = f.run(PagedContainer{&kind}, seq({text("a"), set_par, text("c")}));
    EXPECT_EQ(kind, ContainerContentKind::HasBlocks);
    // The setting ends the paragraph of "a" where it begins and that of "b" where it stops
    // applying, so "c" gets a third. Such an interruption also rules out an inline container.
    ASSERT_EQ(pairs.size(), 3u);
    for (const auto& pair : pairs) EXPECT_TRUE(content_is<ParElem>(*pair.content));
}

TEST(Realize, SymbolBecomesText) {
    Fixture f;
    Content symbol = make_content(SymbolElem{SharedString("→")});
    auto pairs = f.run(PagedParagraph{}, symbol);
    ASSERT_EQ(pairs.size(), 1u);
    const TextElem* t = content_as<TextElem>(*pairs[0].content);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->text.view(), "→");
}

TEST(Realize, MathOutsideAnEquationIsWrappedOnce) {
    Fixture f;
    FracElem frac;
    frac.num = text("1");
    frac.denom = text("2");
    // The explicit span lets the check below show that the wrapping equation takes over the span
    // of the fraction.
    Content fraction = make_content(std::move(frac)).spanned(NodeSpan::from_range(FileId{1}, 3, 9));
    auto pairs = f.run(PagedParagraph{}, fraction);
    ASSERT_EQ(pairs.size(), 1u);
    const EquationElem* eq = content_as<EquationElem>(*pairs[0].content);
    ASSERT_NE(eq, nullptr);
    EXPECT_EQ(eq->body.header(), fraction.header());
    EXPECT_EQ(pairs[0].content->span().bits, fraction.span().bits);

    // An equation is never wrapped again; in math its body stands for it.
    EquationElem outer;
    outer.body = make_content(EquationElem{});
    Content nested = make_content(std::move(outer));
    // Both equations give way to their bodies in math, and the innermost body is empty, so nothing
    // is left.
    EXPECT_TRUE(f.run(MathBody{}, nested).empty());
    // Outside math the outer equation is kept as it is, and its body is not unwrapped.
    auto kept = f.run(PagedParagraph{}, nested);
    ASSERT_EQ(kept.size(), 1u);
    const EquationElem* same = content_as<EquationElem>(*kept[0].content);
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(content_is<EquationElem>(same->body));
}

TEST(Realize, ParagraphRealizationCollapsesSpaces) {
    Fixture f;
    auto pairs = f.run(PagedParagraph{},
                       seq({space_shared(), text("a"), space_shared(), space_shared(),
                            linebreak_shared(), space_shared(), text("b"), space_shared()}));
    // Eight elements give three pairs. The spaces at both ends go, and so do those on either side
    // of the line break, even the doubled ones before it.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_TRUE(content_is<TextElem>(*pairs[0].content));
    EXPECT_TRUE(content_is<LinebreakElem>(*pairs[1].content));
    EXPECT_TRUE(content_is<TextElem>(*pairs[2].content));
    // Empty content gives no pair at all, not an empty paragraph.
    EXPECT_TRUE(f.run(PagedRoot{}, empty_content()).empty());
}

// Null when the pair is no paragraph, and also when its body is a single element and not a
// sequence, so callers assert the result before reading children. The pointer refers into the
// content of the pair.
const SequenceElem* par_body(const RealizedPair& pair) {
    const ParElem* par = content_as<ParElem>(*pair.content);
    return par ? content_as<SequenceElem>(par->body) : nullptr;
}

TEST(RealizeTags, TrailingTagsStayWithTheirPartners) {
    Fixture f;
    // The end tag of an element begun inside stays in the paragraph; an end
    // tag of something begun elsewhere comes after it; trailing spaces go.
    auto pairs = f.run(PagedRoot{}, seq({text("a"), start_tag(1), text("b"), space_shared(),
                                         end_tag(1), space_shared(), end_tag(2)}));
    ASSERT_EQ(pairs.size(), 2u);
    const SequenceElem* body = par_body(pairs[0]);
    ASSERT_NE(body, nullptr);
    // What remains is "a", start 1, "b", end 1. Both spaces go, since only tags follow them, and
    // end 2 has no start in the paragraph, so it becomes the second pair.
    ASSERT_EQ(body->children.size(), 4u);
    EXPECT_TRUE(content_tag(body->children[1])->is_start());
    EXPECT_TRUE(content_tag(body->children[3])->is_end());
    ASSERT_NE(content_tag(*pairs[1].content), nullptr);
    // The number given to the tag helper is the first half of the location, which identifies the
    // tag.
    EXPECT_EQ(content_tag(*pairs[1].content)->location(), (Hash128{2, 0}));
}

TEST(RealizeTags, StartTagJustBeforeTheFirstWordJoinsTheParagraph) {
    Fixture f;
    auto pairs =
        f.run(PagedRoot{}, seq({start_tag(1), text("a"), end_tag(1), space_shared(), text("b")}));
    // The start tag arrives before any group is open. The paragraph opened by "a" reaches back
    // over it, so no pair is left in front.
    ASSERT_EQ(pairs.size(), 1u);
    const SequenceElem* body = par_body(pairs[0]);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->children.size(), 5u);
    EXPECT_TRUE(content_tag(body->children[0])->is_start());
    EXPECT_TRUE(content_tag(body->children[2])->is_end());
}

TEST(RealizeTags, TagsInsideAListComeAfterIt) {
    Fixture f;
    auto pairs =
        f.run(PagedRoot{}, seq({item("a"), end_tag(3), space_shared(), end_tag(4), item("b")}));
    // Unlike a paragraph, the list takes only its items as children. The tags met between them
    // move behind it in input order, 3 before 4, and the space is dropped.
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(content_as<ListElem>(*pairs[0].content)->children.size(), 2u);
    EXPECT_EQ(content_tag(*pairs[1].content)->location(), (Hash128{3, 0}));
    EXPECT_EQ(content_tag(*pairs[2].content)->location(), (Hash128{4, 0}));
}

}  // namespace
}  // namespace quorel::realize
