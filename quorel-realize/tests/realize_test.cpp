#include "quorel/realize/realize.hpp"

#include <gtest/gtest.h>

#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel::realize {
namespace {

Content text(const char* s) { return text_content_from_string(SharedString(s)); }
Content seq(std::vector<Content> items) {
    SharedVector<Content> children;
    for (Content& c : items) children.push_back(std::move(c));
    return make_content(SequenceElem{std::move(children)});
}

struct BoolOps {
    static void hash(Hasher128& h, bool v) { h.write_bool(v); }
    static void debug(std::string& out, bool v) { out += v ? "true" : "false"; }
};
Styles bool_property(const ElementRecord& element, uint8_t field, bool value) {
    StyleProperty p;
    p.element = &element;
    p.field = field;
    p.value = StyleValueBox::make<bool, BoolOps>(value);
    return styles_from_one(StyleEntry(std::move(p)));
}

// Paragraphs, lists and their items carry accessibility tags; the structure
// tests look past them and keep the introspection tags they build themselves.
bool accessibility_tag(const RealizedPair& pair) {
    const Tag* tag = content_tag(*pair.content);
    return tag && tag->flags().tagged;
}

struct Fixture {
    PassContext engine;
    Locator locator;
    RealizationArenas arenas;
    std::vector<RealizedPair> run(const RealizationKind& kind, const Content& content,
                                  StyleChain chain = {}) {
        std::vector<RealizedPair> pairs = run_all(kind, content, chain);
        std::erase_if(pairs, accessibility_tag);
        return pairs;
    }
    // The output may point into the input, which must outlive it: the
    // arenas keep each input (often a temporary of the calling line).
    std::vector<RealizedPair> run_all(const RealizationKind& kind, const Content& input,
                                      StyleChain chain = {}) {
        const Content& content = arenas.store(input);
        auto result = realize(kind, engine, locator, arenas, content, chain);
        EXPECT_TRUE(result.has_value());
        return result ? *result : std::vector<RealizedPair>{};
    }
};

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

    auto single = f.run(PagedRoot{}, hello);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(content_as<ParElem>(*single[0].content)->body.header(), hello.header());
}

TEST(Realize, StyledWordKeepsOnlyItsExtraStyles) {
    Fixture f;
    Styles size = bool_property(TextElem::record(), 0, true);
    Content big = make_content(StyledElem{text("big"), size});
    Content doc = seq({text("Hello"), space_shared(), big, space_shared(), text("world")});
    Styles root_styles = bool_property(ParElem::record(), 200, true);
    StyleChain outer{};
    StyleChain root = outer.chain(root_styles);
    auto pairs = f.run(PagedRoot{}, doc, root);
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_TRUE(pairs[0].chain == root);
    const SequenceElem* body = content_as<SequenceElem>(content_as<ParElem>(*pairs[0].content)->body);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->children.size(), 5u);
    const StyledElem* styled = content_as<StyledElem>(body->children[2]);
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->styles.entries.size(), 1u);
    EXPECT_EQ(style_entry_element(styled->styles.entries[0]), &TextElem::record());
}

Content item(const char* s) { return make_content(ListItem{text(s)}); }

TEST(Realize, BulletItemsGroupIntoLists) {
    Fixture f;
    auto tight = f.run(PagedRoot{}, seq({item("a"), space_shared(), item("b")}));
    ASSERT_EQ(tight.size(), 1u);
    const ListElem* list = content_as<ListElem>(*tight[0].content);
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->tight.get());
    EXPECT_EQ(list->children.size(), 2u);

    auto loose = f.run(PagedRoot{}, seq({item("a"), parbreak_shared(), item("b")}));
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_FALSE(content_as<ListElem>(*loose[0].content)->tight.get());

    Content set_list = make_content(
        StyledElem{seq({item("b")}), bool_property(ListElem::record(), 0, false)});
    auto two = f.run(PagedRoot{}, seq({item("a"), space_shared(), set_list}));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(content_is<ListElem>(*two[0].content));
    EXPECT_TRUE(content_is<ListElem>(*two[1].content));

    auto mixed = f.run(PagedRoot{}, seq({text("Intro"), space_shared(), item("a"),
                                         space_shared(), item("b"), space_shared(),
                                         text("Outro")}));
    ASSERT_EQ(mixed.size(), 3u);
    EXPECT_TRUE(content_is<ParElem>(*mixed[0].content));
    EXPECT_TRUE(content_is<ListElem>(*mixed[1].content));
    EXPECT_TRUE(content_is<ParElem>(*mixed[2].content));
}

TEST(Realize, InlineContainerKeepsBarePairs) {
    Fixture f;
    ContainerContentKind kind = ContainerContentKind::HasBlocks;
    auto pairs = f.run(PagedContainer{&kind},
                       seq({space_shared(), text("a"), space_shared(), space_shared(),
                            text("b"), space_shared()}));
    EXPECT_EQ(kind, ContainerContentKind::InlineOnly);
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_TRUE(content_is<TextElem>(*pairs[0].content));
    EXPECT_TRUE(content_is<SpaceElem>(*pairs[1].content));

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
    EXPECT_TRUE(f.run(MathBody{}, nested).empty());
    auto kept = f.run(PagedParagraph{}, nested);
    ASSERT_EQ(kept.size(), 1u);
    const EquationElem* same = content_as<EquationElem>(*kept[0].content);
    ASSERT_NE(same, nullptr);
    EXPECT_TRUE(content_is<EquationElem>(same->body));
}

TEST(Realize, ParagraphRealizationCollapsesSpaces) {
    Fixture f;
    auto pairs = f.run(PagedParagraph{}, seq({space_shared(), text("a"), space_shared(),
                                              space_shared(), linebreak_shared(),
                                              space_shared(), text("b"), space_shared()}));
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_TRUE(content_is<TextElem>(*pairs[0].content));
    EXPECT_TRUE(content_is<LinebreakElem>(*pairs[1].content));
    EXPECT_TRUE(content_is<TextElem>(*pairs[2].content));
    EXPECT_TRUE(f.run(PagedRoot{}, empty_content()).empty());
}

Content start_tag(uint64_t id) {
    Content element = content_with_location(text("located"), Hash128{id, 0});
    return TagElem::packed(Tag::start(element, TagFlags{true, false}));
}
Content end_tag(uint64_t id) {
    return TagElem::packed(Tag::end(Hash128{id, 0}, Hash128{id, 7}, TagFlags{true, false}));
}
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
    ASSERT_EQ(body->children.size(), 4u);
    EXPECT_TRUE(content_tag(body->children[1])->is_start());
    EXPECT_TRUE(content_tag(body->children[3])->is_end());
    ASSERT_NE(content_tag(*pairs[1].content), nullptr);
    EXPECT_EQ(content_tag(*pairs[1].content)->location(), (Hash128{2, 0}));
}

TEST(RealizeTags, StartTagJustBeforeTheFirstWordJoinsTheParagraph) {
    Fixture f;
    auto pairs = f.run(PagedRoot{}, seq({start_tag(1), text("a"), end_tag(1), space_shared(),
                                         text("b")}));
    ASSERT_EQ(pairs.size(), 1u);
    const SequenceElem* body = par_body(pairs[0]);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->children.size(), 5u);
    EXPECT_TRUE(content_tag(body->children[0])->is_start());
    EXPECT_TRUE(content_tag(body->children[2])->is_end());
}

TEST(RealizeTags, TagsInsideAListComeAfterIt) {
    Fixture f;
    auto pairs = f.run(PagedRoot{}, seq({item("a"), end_tag(3), space_shared(), end_tag(4),
                                         item("b")}));
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(content_as<ListElem>(*pairs[0].content)->children.size(), 2u);
    EXPECT_EQ(content_tag(*pairs[1].content)->location(), (Hash128{3, 0}));
    EXPECT_EQ(content_tag(*pairs[2].content)->location(), (Hash128{4, 0}));
}

TEST(Realize, ListItemsWithOwnStylesKeepThemInTheirBodies) {
    Fixture f;
    Styles extra = bool_property(TextElem::record(), 0, true);
    Content styled_item = make_content(StyledElem{item("b"), extra});
    auto pairs = f.run(PagedRoot{}, seq({item("a"), space_shared(), styled_item}));
    ASSERT_EQ(pairs.size(), 1u);
    const ListElem* list = content_as<ListElem>(*pairs[0].content);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->children.size(), 2u);
    EXPECT_TRUE(content_is<TextElem>(content_as<ListItem>(list->children[0])->body));
    EXPECT_TRUE(content_is<StyledElem>(content_as<ListItem>(list->children[1])->body));
    // The input item is untouched.
    EXPECT_TRUE(content_is<TextElem>(content_as<ListItem>(content_as<StyledElem>(styled_item)->child)->body));
}

TEST(Realize, AttachedSpacingStaysOnlyAfterAParagraph) {
    Fixture f;
    VElem spacing{Spacing::rel(Relative{}), {}, true};
    Content v = make_content(std::move(spacing));
    auto after_par = f.run(PagedRoot{}, seq({text("a"), v}));
    ASSERT_EQ(after_par.size(), 2u);
    EXPECT_TRUE(content_is<VElem>(*after_par[1].content));
    auto alone = f.run(PagedRoot{}, seq({v, text("a")}));
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_TRUE(content_is<ParElem>(*alone[0].content));
}

}  // namespace
}  // namespace quorel::realize
