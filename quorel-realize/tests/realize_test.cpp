#include "quorel/realize/realize.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/frac.hpp"
#include "quorel/model/document_element.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::realize {
namespace {

Content text(const char* s) {
    return text_content_from_string(SharedString(s));
}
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
    const SequenceElem* body =
        content_as<SequenceElem>(content_as<ParElem>(*pairs[0].content)->body);
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->children.size(), 5u);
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
    ASSERT_EQ(body->children.size(), 7u);
    // One list beyond the paragraph's styles: that very list, not a copy.
    const StyledElem* first = content_as<StyledElem>(body->children[2]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->styles.entries.data(), outer_list.entries.data());
    // Two lists: both, the outer one first.
    const StyledElem* second = content_as<StyledElem>(body->children[4]);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(second->styles.entries.size(), 2u);
    EXPECT_EQ(style_entry_element(second->styles.entries[0]), &TextElem::record());
    EXPECT_EQ(style_entry_element(second->styles.entries[1]), &StrongElem::record());
    EXPECT_EQ(content_as<TextElem>(second->child)->text.view(), "two");
}

Content item(const char* s) {
    return make_content(ListItem{text(s)});
}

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

    Content set_list =
        make_content(StyledElem{seq({item("b")}), bool_property(ListElem::record(), 0, false)});
    auto two = f.run(PagedRoot{}, seq({item("a"), space_shared(), set_list}));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_TRUE(content_is<ListElem>(*two[0].content));
    EXPECT_TRUE(content_is<ListElem>(*two[1].content));

    auto mixed = f.run(PagedRoot{}, seq({text("Intro"), space_shared(), item("a"), space_shared(),
                                         item("b"), space_shared(), text("Outro")}));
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
    for (int round = 0; round < 3; ++round) {
        for (Content c : {text("a"), parbreak_shared(), item("b"), parbreak_shared(),
                          make_content(PagebreakElem{}), numbered("c"), space_shared(),
                          numbered("d"), parbreak_shared()})
            items.push_back(std::move(c));
    }
    Fixture f;
    auto pairs = f.run(PagedRoot{}, seq(std::move(items)));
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
    ContainerContentKind kind = ContainerContentKind::HasBlocks;
    auto pairs = f.run(PagedContainer{&kind}, seq({space_shared(), text("a"), space_shared(),
                                                   space_shared(), text("b"), space_shared()}));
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
    auto pairs = f.run(PagedParagraph{},
                       seq({space_shared(), text("a"), space_shared(), space_shared(),
                            linebreak_shared(), space_shared(), text("b"), space_shared()}));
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
    auto pairs =
        f.run(PagedRoot{}, seq({start_tag(1), text("a"), end_tag(1), space_shared(), text("b")}));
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
    EXPECT_TRUE(content_is<TextElem>(
        content_as<ListItem>(content_as<StyledElem>(styled_item)->child)->body));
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

// A block's kind is known after its first visit, and later blocks of it are
// answered from that alone: they must still end what a paragraph left and
// still be prepared when labelled.
TEST(Realize, BlocksOfAKnownKindForgetTheParagraphAndKeepTheirLabels) {
    Fixture f;
    const Content block = make_content(BlockElem{});
    ParElem paragraph;
    paragraph.body = text("a");
    const Content par = make_content(std::move(paragraph));
    const Content v = make_content(VElem{Spacing::rel(Relative{}), {}, true});
    auto after_par = f.run(PagedRoot{}, seq({block, par, v}));
    EXPECT_TRUE(content_is<VElem>(*after_par.back().content));
    auto after_block = f.run(PagedRoot{}, seq({block, par, block, v}));
    EXPECT_EQ(after_block.back().content->header(), block.header());
    EXPECT_TRUE(std::none_of(after_block.begin(), after_block.end(),
                             [](const RealizedPair& p) { return content_is<VElem>(*p.content); }));

    const Content labelled = content_labelled(block, Label{InternedName::intern("lab")});
    auto located = f.run(PagedRoot{}, seq({block, block, labelled}));
    ASSERT_EQ(located.size(), 5u);
    const Tag* start = content_tag(*located[2].content);
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->is_start());
    EXPECT_TRUE(content_is_prepared(*located[3].content));
    EXPECT_EQ(content_location(*located[3].content), start->location());
    ASSERT_NE(content_tag(*located[4].content), nullptr);
    EXPECT_TRUE(content_tag(*located[4].content)->is_end());
}

// A page setting: realization only looks at the element of the entry.
Styles page_setting() {
    return bool_property(PageElem::record(), 0, true);
}

TEST(RealizeSettings, PageSettingAtTheRootBreaksThePageAroundItsContent) {
    Fixture f;
    Content doc = make_content(StyledElem{text("a"), page_setting()});
    auto pairs = f.run(PagedRoot{}, doc);
    ASSERT_EQ(pairs.size(), 3u);
    ASSERT_TRUE(content_is<PagebreakElem>(*pairs[0].content));
    EXPECT_FALSE(pagebreak_is_boundary(*pairs[0].content));
    EXPECT_EQ(pairs[0].chain.len, 1u);  // the weak break carries the page setting
    EXPECT_TRUE(content_is<ParElem>(*pairs[1].content));
    EXPECT_TRUE(pagebreak_is_boundary(*pairs[2].content));
    EXPECT_EQ(pairs[2].chain.len, 0u);
}

// What a paged root's listener was told, call by call.
struct SettledRecord final : SettledPairs {
    std::vector<std::vector<RealizedPair>> calls;
    void settled(std::span<const ContentWithChain> pairs) override {
        calls.emplace_back(pairs.begin(), pairs.end());
    }
};

TEST(Realize, PageBreaksSettleThePairsBeforeThem) {
    // Text running into a break (its paragraph ends there), tags on both
    // sides, a list, and breaks one after the other.
    Content doc = seq({text("a"), start_tag(1), make_content(PagebreakElem{}), end_tag(1),
                       item("x"), space_shared(), item("y"), make_content(PagebreakElem{}),
                       make_content(PagebreakElem{}), start_tag(2), text("b"), end_tag(2)});
    Fixture f;
    SettledRecord record;
    const std::vector<RealizedPair> all = f.run_all(PagedRoot{nullptr, &record}, doc);
    ASSERT_EQ(record.calls.size(), 3u);
    std::size_t told = 0;
    for (const std::vector<RealizedPair>& call : record.calls) {
        ASSERT_FALSE(call.empty());
        EXPECT_TRUE(content_is<PagebreakElem>(*call.back().content));
        for (const RealizedPair& pair : call) {
            ASSERT_LT(told, all.size());
            EXPECT_EQ(pair.content, all[told].content) << told;
            EXPECT_TRUE(pair.chain == all[told].chain) << told;
            ++told;
        }
    }
    // The last paragraph and its tags come only with the result.
    EXPECT_LT(told, all.size());
    auto first_element = [](const std::vector<RealizedPair>& call) {
        auto it = std::find_if_not(call.begin(), call.end(), accessibility_tag);
        return it == call.end() ? nullptr : it->content;
    };
    EXPECT_TRUE(content_is<ParElem>(*first_element(record.calls[0])));
    EXPECT_TRUE(content_tag(*first_element(record.calls[1])));  // the end tag after the break
    EXPECT_TRUE(
        std::any_of(record.calls[1].begin(), record.calls[1].end(),
                    [](const RealizedPair& p) { return content_is<ListElem>(*p.content); }));
    EXPECT_EQ(record.calls[2].size(), 1u);  // the second break alone

    // Page settings break the page with weak breaks of their own, which
    // settle like any other.
    SettledRecord settings;
    Content set = make_content(StyledElem{text("c"), page_setting()});
    const std::vector<RealizedPair> pairs =
        f.run_all(PagedRoot{nullptr, &settings}, seq({text("a"), set, text("d")}));
    ASSERT_EQ(settings.calls.size(), 2u);
    EXPECT_FALSE(pagebreak_is_boundary(*settings.calls[0].back().content));
    EXPECT_TRUE(pagebreak_is_boundary(*settings.calls[1].back().content));
    EXPECT_EQ(settings.calls[0].size() + settings.calls[1].size() + 1, pairs.size() - 2)
        << "the last paragraph and its two tags come only with the result";
}

TEST(RealizeSettings, PageSettingsOutsideThePagedRoot) {
    struct Row {
        const char* name;
        RealizationKind kind;
    };
    ContainerContentKind container = ContainerContentKind::HasBlocks;
    for (const Row& row :
         {Row{"container", PagedContainer{&container}}, Row{"paragraph", PagedParagraph{}},
          Row{"math", MathBody{}}, Row{"html container", HtmlContainer{&container}}}) {
        SCOPED_TRACE(row.name);
        Fixture f;
        Content doc = make_content(StyledElem{text("a"), page_setting()});
        auto result = realize(row.kind, f.engine, f.locator, f.arenas, doc, {});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().front().message.view(),
                  "page configuration is not allowed inside of containers");
    }
    // A document setting may stand at either root only.
    for (const Row& row :
         {Row{"container", PagedContainer{&container}},
          Row{"html container", HtmlContainer{&container}}, Row{"paragraph", PagedParagraph{}}}) {
        SCOPED_TRACE(row.name);
        Fixture f;
        Content doc =
            make_content(StyledElem{text("a"), bool_property(DocumentElem::record(), 0, true)});
        auto result = realize(row.kind, f.engine, f.locator, f.arenas, doc, {});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().front().message.view(),
                  "document set rules are not allowed inside of containers");
    }
    // HTML output ignores the page with a warning and keeps the content.
    Fixture f;
    DiagnosticSink sink;
    f.engine.sink = &sink;
    Content doc = make_content(StyledElem{text("a"), page_setting()});
    auto pairs = f.run(HtmlRoot{}, doc);
    ASSERT_EQ(sink.warnings().size(), 1u);
    EXPECT_EQ(sink.warnings().front().message.view(),
              "page set rule was ignored during HTML export");
    for (const auto& pair : pairs) EXPECT_FALSE(content_is<PagebreakElem>(*pair.content));
}

TEST(RealizeSettings, FirstRootTextSettingWithALanguageFixesTheDocumentLocale) {
    Fixture f;
    DocumentMetadata metadata;
    Styles size_only;
    push_style_text_size(size_only, TextSize{});
    Styles german;
    push_style_text_lang(german, Lang{{'d', 'e', ' '}});
    Styles austrian;
    push_style_text_lang(austrian, Lang{{'d', 'e', ' '}});
    push_style_text_region(austrian, Region{{'A', 'T'}});
    ContainerContentKind container = ContainerContentKind::HasBlocks;
    // Inside a container a language changes only the text.
    Content boxed = make_content(StyledElem{text("x"), austrian});
    (void)f.run(PagedContainer{&container}, boxed);
    Content doc = seq({make_content(StyledElem{text("a"), size_only}),
                       make_content(StyledElem{text("b"), german}),
                       make_content(StyledElem{text("c"), austrian})});
    (void)f.run(PagedRoot{&metadata}, doc);
    ASSERT_FALSE(metadata.locale.is_auto());
    EXPECT_EQ(lang_as_str(metadata.locale.custom->lang), "de");
    EXPECT_FALSE(metadata.locale.custom->region.has_value());

    // A region alone gives English in that region.
    DocumentMetadata regional;
    Styles region_only;
    push_style_text_region(region_only, Region{{'G', 'B'}});
    document_metadata_populate_locale(regional, region_only);
    ASSERT_FALSE(regional.locale.is_auto());
    EXPECT_EQ(lang_as_str(regional.locale.custom->lang), "en");
    EXPECT_EQ(region_as_str(*regional.locale.custom->region), "GB");
}

// With timing on, a realization is one "realize" region, closed on the error path too.
TEST(Realize, TimingRegionAroundEachRealization) {
    auto regions = [](std::size_t from) {
        std::vector<TimedEventKind> kinds;
        const auto events = timing_record();
        for (std::size_t i = from; i < events.size(); ++i)
            if (events[i].name == "realize") kinds.push_back(events[i].event_kind);
        return kinds;
    };
    Fixture f;
    const std::size_t before = timing_record().size();
    set_timing_enabled(true);
    Content doc = text("a");
    (void)f.run(PagedRoot{}, doc);
    ContainerContentKind container = ContainerContentKind::HasBlocks;
    Content refused = make_content(StyledElem{text("a"), page_setting()});
    EXPECT_FALSE(realize(PagedContainer{&container}, f.engine, f.locator, f.arenas, refused, {}));
    set_timing_enabled(false);
    using K = TimedEventKind;
    EXPECT_EQ(regions(before), (std::vector<K>{K::Start, K::End, K::Start, K::End}));
}
}  // namespace
}  // namespace quorel::realize
