// The keys of the memoised layout entries. The entries of fragments and what
// a second pass reuses are in layout_memo_passes_test.cpp, the pages of
// edited documents in layout_memo_pages_test.cpp, the pool and threads in
// layout_memo_pool_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>

#include "flow/fields.hpp"
#include "flow_support.hpp"
#include "memo_support.hpp"
#include "quorel/layout/math_memo.hpp"
#include "quorel/layout/memo.hpp"

namespace quorel::layout::test {
namespace {

// --- Keys -------------------------------------------------------------------

Hash128 chain_hash(const StyleChain& chain) {
    Hasher128 h;
    hash_style_chain(h, chain);
    return h.finish128();
}

TEST(LayoutMemoKeys, EqualChainsHashAlikeAndLinksCount) {
    const Styles left = fields::align_styles(Alignment::h(HAlignment::Left));
    const Styles left_again = fields::align_styles(Alignment::h(HAlignment::Left));
    const Styles right = fields::align_styles(Alignment::h(HAlignment::Right));
    const StyleChain a{left.entries.data(), left.entries.size(), nullptr};
    const StyleChain b{left_again.entries.data(), left_again.entries.size(), nullptr};
    const StyleChain c{right.entries.data(), right.entries.size(), nullptr};
    EXPECT_EQ(chain_hash(a), chain_hash(b));
    EXPECT_NE(chain_hash(a), chain_hash(c));
    // The same entries over two links are another chain than one link.
    const StyleChain outer = a.chain(left_again);
    const Styles both = [&] {
        Styles s = left;
        for (const StyleEntry& e : left_again.entries) s.entries.push_back(e);
        return s;
    }();
    const StyleChain flat{both.entries.data(), both.entries.size(), nullptr};
    EXPECT_NE(chain_hash(outer), chain_hash(flat));
    const StyleChain outer_again = b.chain(left);
    EXPECT_EQ(chain_hash(outer), chain_hash(outer_again));
}

// A chain met again right after itself is written as a marker: the key must
// still tell every list of chains from the others, whoever follows whom.
TEST(LayoutMemoKeys, PairListsDifferWhereverAChainDiffers) {
    const Styles left = fields::align_styles(Alignment::h(HAlignment::Left));
    const Styles left_again = fields::align_styles(Alignment::h(HAlignment::Left));
    const Styles right = fields::align_styles(Alignment::h(HAlignment::Right));
    const StyleChain l{left.entries.data(), left.entries.size(), nullptr};
    const StyleChain l2{left_again.entries.data(), left_again.entries.size(), nullptr};
    const StyleChain r{right.entries.data(), right.entries.size(), nullptr};
    const Content block = sized_block(10, 10);
    auto key = [&](std::vector<StyleChain> chains) {
        std::vector<ContentWithChain> pairs;
        for (const StyleChain& chain : chains) pairs.push_back({&block, chain});
        Hasher128 h;
        hash_pairs(h, pairs);
        return h.finish128();
    };
    const std::vector<std::vector<StyleChain>> lists{{l, l, l}, {l, l, r}, {l, r, r}, {l, r, l},
                                                     {r, l, l}, {r, r, l}, {l, l},    {l, r}};
    for (std::size_t i = 0; i < lists.size(); ++i)
        for (std::size_t j = i + 1; j < lists.size(); ++j)
            EXPECT_NE(key(lists[i]), key(lists[j])) << "lists " << i << " and " << j;
    // The same list from other links of equal entries keys alike.
    EXPECT_EQ(key({l, l, r}), key({l2, l2, r}));
}

// The chains of one key write a link met before as its place among the
// links met: lists of chains key apart wherever a link's entries or its
// outer links differ, whichever links they share, and alike where equal
// entries are shared alike.
// Chains over lists of equal entries kept apart (the left ones, then the
// right ones): roots of each list, and links over the roots, where `a` and
// `a_elsewhere` hold the same entries over other outer links and the
// `_again` ones hold equal entries in other lists alike.
struct SharedLinks {
    SharedLinks() {
        for (HAlignment side :
             {HAlignment::Left, HAlignment::Left, HAlignment::Right, HAlignment::Right})
            lists.push_back(fields::align_styles(Alignment::h(side)));
        const Styles &left = lists[0], &left_again = lists[1], &right = lists[2],
                     &right_again = lists[3];
        auto outermost = [](const Styles& styles) {
            return StyleChain{styles.entries.data(), styles.entries.size(), nullptr};
        };
        root = outermost(left);
        other_root = outermost(right);
        root_again = outermost(left_again);
        a = root.chain(right);
        b = root.chain(left_again);
        a_elsewhere = other_root.chain(right);
        a_again = root_again.chain(right_again);
        b_again = root_again.chain(left);
    }
    std::vector<Styles> lists;
    StyleChain root, other_root, root_again, a, b, a_elsewhere, a_again, b_again;
};

TEST(LayoutMemoKeys, ChainsOfOneKeyWriteEachLinkOnce) {
    const SharedLinks links;
    const auto& [lists, root, other_root, root_again, a, b, a_elsewhere, a_again, b_again] = links;
    auto key = [](std::vector<StyleChain> chains) {
        Hasher128 h;
        memo::ChainKeys keys;
        for (const StyleChain& chain : chains) keys.hash(h, chain);
        return h.finish128();
    };
    const std::vector<std::vector<StyleChain>> keyed{
        {a, b},           {b, a},        {a, a},       {b, b},      {a},    {b},
        {a, b, a},        {a, b, b},     {root, a},    {a, root},   {root}, {a, a_elsewhere},
        {a_elsewhere, a}, {a_elsewhere}, {other_root}, {a, root, b}};
    for (std::size_t i = 0; i < keyed.size(); ++i)
        for (std::size_t j = i + 1; j < keyed.size(); ++j)
            EXPECT_NE(key(keyed[i]), key(keyed[j])) << "lists " << i << " and " << j;
    // The same entries shared alike by other links key alike.
    EXPECT_EQ(key({a, b, a}), key({a_again, b_again, a_again}));
    EXPECT_EQ(key({root}), key({root_again}));
    // A chain over the outer link of the last chain with a link of its own,
    // or that outer link itself, is written by a mark for it: lists where a
    // later chain hangs on another outer link, on the link before it, or is
    // another outer link, key apart from those where it hangs on or is the
    // same one.
    const StyleChain b_elsewhere = other_root.chain(lists[1]);
    const StyleChain over_a = a.chain(lists[1]);
    const StyleChain over_b = b.chain(lists[1]);
    const std::vector<std::vector<StyleChain>> hung{{a, b},
                                                    {a, b_elsewhere},
                                                    {a_elsewhere, b},
                                                    {a_elsewhere, b_elsewhere},
                                                    {a, b, over_a},
                                                    {a, b, over_b},
                                                    {a, over_a, b},
                                                    {a, over_b, b},
                                                    {a, root, b},
                                                    {a, b_elsewhere, b},
                                                    {a, b, b_elsewhere},
                                                    {b, a, over_a, over_b},
                                                    {a, root},
                                                    {a, other_root},
                                                    {a, other_root, b},
                                                    {a, b_elsewhere, root},
                                                    {a, b_elsewhere, other_root},
                                                    {a, over_a, a},
                                                    {a, over_a, root}};
    for (std::size_t i = 0; i < hung.size(); ++i)
        for (std::size_t j = i + 1; j < hung.size(); ++j)
            EXPECT_NE(key(hung[i]), key(hung[j])) << "hung lists " << i << " and " << j;
}

// A flow keeps the digests of the links it met: whichever chains it met
// before, in whatever order, each chain's digest is the one made from
// nothing, chains apart where a link's entries or an outer link differ, and
// alike where equal entries lie in other links alike.
TEST(LayoutMemoKeys, ChainDigestsKeptForTheLinksMet) {
    const SharedLinks links;
    const auto& [lists, root, other_root, root_again, a, b, a_elsewhere, a_again, b_again] = links;
    const StyleChain deep = a.chain(lists[0]);
    const StyleChain deep_elsewhere = a_elsewhere.chain(lists[0]);
    const std::vector<const StyleChain*> apart{&root, &other_root,    &a, &b, &a_elsewhere,
                                               &deep, &deep_elsewhere};
    const Content block = sized_block(10, 10);
    for (const bool reversed : {false, true}) {
        std::vector<const StyleChain*> order = apart;
        if (reversed) std::reverse(order.begin(), order.end());
        memo::ChainDigests known;
        for (const StyleChain* chain : order) {
            EXPECT_EQ(known.digest(*chain), memo::style_chain_digest(*chain));
            EXPECT_EQ(memo::block_digest(block, *chain, known), block_digest(block, *chain));
        }
    }
    for (std::size_t i = 0; i < apart.size(); ++i)
        for (std::size_t j = i + 1; j < apart.size(); ++j) {
            EXPECT_NE(memo::style_chain_digest(*apart[i]), memo::style_chain_digest(*apart[j]))
                << "chains " << i << " and " << j;
            EXPECT_NE(block_digest(block, *apart[i]), block_digest(block, *apart[j]))
                << "blocks over chains " << i << " and " << j;
        }
    memo::ChainDigests known;
    EXPECT_EQ(known.digest(a), known.digest(a_again));
    EXPECT_EQ(known.digest(root_again), memo::style_chain_digest(root));
}

TEST(LayoutMemoKeys, RegionsKeyEveryPart) {
    const Content body = sized_block(10, 10);
    const std::vector<AbsoluteLength> backlog{pt(30)};
    LayoutRegions base;
    base.size = dims(100, 50);
    base.full = pt(50);
    base.backlog = backlog;
    base.last = pt(40);
    const Hash128 key = layout_fragment_key(body, StyleChain{}, base, 1, ResolvedRelative{});
    EXPECT_EQ(key, layout_fragment_key(body, StyleChain{}, base, 1, ResolvedRelative{}));

    const std::vector<AbsoluteLength> other_backlog{pt(31)};
    struct Case {
        const char* what;
        LayoutRegions regions;
    };
    std::vector<Case> cases;
    auto with = [&](const char* what, auto change) {
        LayoutRegions r = base;
        change(r);
        cases.push_back({what, r});
    };
    with("last height", [](LayoutRegions& r) { r.last = pt(41); });
    with("no last height", [](LayoutRegions& r) { r.last.reset(); });
    with("backlog", [&](LayoutRegions& r) { r.backlog = other_backlog; });
    with("no backlog", [](LayoutRegions& r) { r.backlog = {}; });
    with("full height", [](LayoutRegions& r) { r.full = pt(51); });
    with("expand y", [](LayoutRegions& r) { r.expand.y = true; });
    with("width", [](LayoutRegions& r) { r.size.width = pt(101); });
    for (const Case& c : cases)
        EXPECT_NE(key, layout_fragment_key(body, StyleChain{}, c.regions, 1, ResolvedRelative{}))
            << c.what;
    EXPECT_NE(key, layout_fragment_key(body, StyleChain{}, base, 2, ResolvedRelative{}));
    EXPECT_NE(key, layout_fragment_key(body, StyleChain{}, base, 1, rel_pt(1)));
}

TEST(LayoutMemoKeys, MathTextKeysCoverTheFamiliesAndFlags) {
    const FaceVariant variant;
    const std::vector<ShapingFeature> features{{0x73733031, 1}};
    const SharedVector<FontFamily> plain{font_family_new("libertinus")};
    const SharedVector<FontFamily> covered{
        font_family_with_covers("libertinus", CoverageSelector::latin_in_cjk())};
    const Hash128 key = math_shape_text_key(variant, features, "en", true, "x", plain);
    EXPECT_EQ(key, math_shape_text_key(variant, features, "en", true, "x", plain));
    EXPECT_NE(key, math_shape_text_key(variant, features, "en", true, "x", covered));
    EXPECT_NE(key, math_shape_text_key(variant, features, "en", false, "x", plain));
    EXPECT_NE(key, math_shape_text_key(variant, {}, "en", true, "x", plain));
    // Texts end with a marker, so the language and the text cannot trade bytes.
    EXPECT_NE(math_shape_text_key(variant, features, "e", true, "nx", plain), key);

    eval::StandInHost host("", "main.qrl", default_library());
    int built = 0;
    auto glyph = [&] {
        return math_glyph_memoized<int>(host, StyleChain{}, "x",
                                        [&](const CompileHost&) { return ++built; });
    };
    EXPECT_EQ(glyph(), glyph());
    EXPECT_EQ(built, 1);
}

}  // namespace
}  // namespace quorel::layout::test
