// Realization of list items with their own styles, attached spacing, blocks
// of a known kind, page settings and breaks, the document locale, and the
// timing region.
#include "quorel/realize/realize.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "quorel/diag/sink.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/page.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/model/document_element.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/timing.hpp"
#include "realize_test_support.hpp"

namespace quorel::realize {
namespace {

using namespace test;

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
    // What it was told as realization went, all calls in one.
    std::vector<RealizedPair> so_far;
    void settled(std::span<const ContentWithChain> pairs, std::size_t plain) override {
        calls.emplace_back(pairs.begin(), pairs.end());
        plains.push_back(plain);
        // The pairs vouched for hold no tag and no break.
        EXPECT_LE(plain, pairs.size());
        for (std::size_t i = 0; i < plain && i < pairs.size(); ++i) {
            EXPECT_FALSE(content_tag(*pairs[i].content)) << i;
            EXPECT_FALSE(content_is<PagebreakElem>(*pairs[i].content)) << i;
        }
    }
    std::vector<std::size_t> plains;
    void realized_so_far(std::span<const ContentWithChain> pairs) override {
        so_far.insert(so_far.end(), pairs.begin(), pairs.end());
    }
};

TEST(Realize, PairsToldAsRealizationGoesAreTheResultsFirst) {
    // Paragraphs and lists (groups that take the items, spaces and tags
    // after them), tags between them that a later group reaches back over,
    // and a break: what the listener hears as realization goes is the
    // result's first pairs as the result has them, and ends with no tag.
    Content doc = seq({text("a"), start_tag(1), item("x"), space_shared(), item("y"), end_tag(1),
                       start_tag(2), text("b"), end_tag(2), start_tag(3), item("z"), end_tag(3),
                       make_content(PagebreakElem{}), text("c"), start_tag(4), item("w"),
                       end_tag(4), text("d")});
    Fixture f;
    SettledRecord record;
    const std::vector<RealizedPair> all = f.run_all(PagedRoot{nullptr, &record}, doc);
    ASSERT_GE(record.so_far.size(), 6u);
    ASSERT_LT(record.so_far.size(), all.size());
    for (std::size_t i = 0; i < record.so_far.size(); ++i) {
        EXPECT_EQ(record.so_far[i].content, all[i].content) << i;
        EXPECT_TRUE(record.so_far[i].chain == all[i].chain) << i;
    }
    EXPECT_FALSE(content_tag(*record.so_far.back().content));
}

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

TEST(Realize, ABreakVouchesForThePlainBlocksThatStartItsPairs) {
    // Blocks sent as they stand before a tag, blocks alone, and blocks after
    // a paragraph that a block ends: only the blocks at the start of a
    // settle's pairs are vouched for (the listener checks that none of them
    // is a tag or a break). The first block's kind is asked for the first
    // time, which sends it the long way.
    auto block = [] { return make_content(BlockElem{}); };
    const Content pagebreak = make_content(PagebreakElem{});
    Content doc =
        seq({block(), pagebreak, block(), block(), start_tag(1), block(), end_tag(1), pagebreak,
             block(), block(), pagebreak, text("a"), block(), pagebreak, pagebreak, block()});
    Fixture f;
    SettledRecord record;
    f.run_all(PagedRoot{nullptr, &record}, doc);
    EXPECT_EQ(record.plains, (std::vector<std::size_t>{0, 2, 2, 0, 0}));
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
