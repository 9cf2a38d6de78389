// The memoised fragment, block and paragraph entries of flow layout.
#include <algorithm>
#include <type_traits>

#include "../memo_support.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/flow/block.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/inline/paragraph.hpp"

namespace quorel::layout {

namespace {

memo::Cache<DiagResult<Fragment>>& fragment_cache() {
    static NoDestructor<memo::Cache<DiagResult<Fragment>>> cache;
    return *cache;
}
memo::Cache<DiagResult<Frame>>& single_block_cache() {
    static NoDestructor<memo::Cache<DiagResult<Frame>>> cache;
    return *cache;
}
memo::Cache<DiagResult<Fragment>>& multi_block_cache() {
    static NoDestructor<memo::Cache<DiagResult<Fragment>>> cache;
    return *cache;
}
memo::Cache<DiagResult<Fragment>>& paragraph_cache() {
    static NoDestructor<memo::Cache<DiagResult<Fragment>>> cache;
    return *cache;
}
memo::Cache<DiagResult<Fragment>>& inline_cache() {
    static NoDestructor<memo::Cache<DiagResult<Fragment>>> cache;
    return *cache;
}

// A block with nothing inside: its fragment is empty frames of its own size
// and finish, read from its fields and styles alone, which costs less than
// hashing them for a lookup and storing a run.
bool without_body(const Content& block) {
    const BlockElem* elem = content_as<BlockElem>(block);
    return elem && !(elem->body.is_set() && elem->body.get());
}

// A block's key: the block, its styles and the region (unbreakable) or
// regions (breakable) it is laid out in.
template <class Regions>
Hash128 block_key(const Content& block, const StyleChain& styles, const Regions& regions) {
    Hasher128 key;
    hash_content(key, block);
    hash_style_chain(key, styles);
    if constexpr (std::is_same_v<Regions, LayoutRegion>) {
        hash_layout_region(key, regions);
    } else {
        hash_layout_regions(key, regions);
    }
    return key.finish128();
}

// Whether inline content's lines may depend on the height of the region
// it is laid out in: the collector hands that height only to boxes and
// inline elements.
bool reads_base_height(std::span<const ContentWithChain> pairs) {
    return std::any_of(pairs.begin(), pairs.end(), [](const ContentWithChain& pair) {
        return content_is<BoxElem>(*pair.content) || content_is<InlineElem>(*pair.content);
    });
}

Hash128 paragraph_key(const Content& par, const StyleChain& styles, Dimensions base, bool expand,
                      ParagraphSituation situation) {
    Hasher128 key;
    hash_content(key, par);
    hash_style_chain(key, styles);
    key.write_f64(base.width.to_raw());
    key.write_f64(base.height.to_raw());
    key.write_bool(expand);
    key.write_u64(static_cast<uint64_t>(situation));
    return key.finish128();
}

}  // namespace

std::size_t memo::flow_caches_size() {
    return fragment_cache().size() + single_block_cache().size() + multi_block_cache().size() +
           paragraph_cache().size() + inline_cache().size();
}

DiagResult<Fragment> layout_fragment_memoized(PassContext& engine, const Content& content,
                                              const Locator& locator, StyleChain styles,
                                              LayoutRegions regions, uint64_t count,
                                              ResolvedRelative gutter) {
    const Hash128 key = layout_fragment_key(content, styles, regions, count, gutter);
    return memo::run(
        fragment_cache(), LayoutRoutine::fragment, key, engine, locator,
        [&](PassContext& inner, const Locator& inner_locator) {
            return layout_fragment_columns(inner, content, inner_locator, styles, regions, count,
                                           gutter);
        },
        memo::AtPlace::superseded);
}

DiagResult<Fragment> layout_fragment_at_place_memoized(PassContext& engine, const Content& content,
                                                       const Locator& locator, StyleChain styles,
                                                       LayoutRegions regions) {
    const ResolvedRelative gutter{};
    const Hash128 key = layout_fragment_key(content, styles, regions, 1, gutter);
    return memo::run_at_place(
        fragment_cache(), LayoutRoutine::fragment, key, engine, locator,
        [&](PassContext& inner, const Locator& inner_locator) {
            return layout_fragment_columns(inner, content, inner_locator, styles, regions, 1,
                                           gutter);
        },
        memo::AtPlace::superseded);
}

DiagResult<Frame> layout_single_block_memoized(PassContext& engine, const Content& block,
                                               const Locator& locator, StyleChain styles,
                                               LayoutRegion region) {
    return memo::run(single_block_cache(), LayoutRoutine::single_block,
                     block_key(block, styles, region), engine, locator,
                     [&](PassContext& inner, const Locator& inner_locator) {
                         return layout_with_modifiers(styles, [&](StyleChain s) {
                             return layout_single_block(block, inner, inner_locator, s, region);
                         });
                     });
}

DiagResult<Fragment> layout_multi_block_memoized(PassContext& engine, const Content& block,
                                                 const Locator& locator, StyleChain styles,
                                                 LayoutRegions regions) {
    if (without_body(block))
        return layout_with_modifiers(styles, [&](StyleChain s) {
            return layout_multi_block(block, engine, locator, s, regions);
        });
    return memo::run(multi_block_cache(), LayoutRoutine::multi_block,
                     block_key(block, styles, regions), engine, locator,
                     [&](PassContext& inner, const Locator& inner_locator) {
                         return layout_with_modifiers(styles, [&](StyleChain s) {
                             return layout_multi_block(block, inner, inner_locator, s, regions);
                         });
                     });
}

DiagResult<Fragment> layout_paragraph_memoized(PassContext& engine, const Content& par,
                                               const Locator& locator, StyleChain styles,
                                               Dimensions base, bool expand,
                                               ParagraphSituation situation) {
    return memo::run(
        paragraph_cache(), LayoutRoutine::paragraph,
        paragraph_key(par, styles, base, expand, situation), engine, locator,
        [&](PassContext& inner, const Locator& inner_locator) {
            return layout_paragraph(inner, par, inner_locator, styles, base, expand, situation);
        },
        memo::AtPlace::superseded);
}

// The work laid out ahead asks these and may never make the call itself (a
// breakable block is laid out ahead in a whole column and placed in the
// height left): the runs found are kept as used, else each would be
// dropped ten compilations after it was made and laid out ahead again.
bool single_block_memo_holds(const Content& block, StyleChain styles, LayoutRegion region) {
    return single_block_cache().holds_in_use(block_key(block, styles, region));
}

bool multi_block_memo_holds(const Content& block, StyleChain styles, const LayoutRegions& regions) {
    return multi_block_cache().holds_in_use(block_key(block, styles, regions));
}

std::optional<DiagResult<Fragment>> paragraph_memo_lookup(PassContext& engine, const Content& par,
                                                          const Locator& locator, StyleChain styles,
                                                          Dimensions base, bool expand,
                                                          ParagraphSituation situation) {
    return memo::lookup(paragraph_cache(), paragraph_key(par, styles, base, expand, situation),
                        engine, locator);
}

DiagResult<Fragment> layout_inline_memoized(PassContext& engine,
                                            std::span<const ContentWithChain> pairs,
                                            const Locator& locator, StyleChain shared,
                                            Dimensions base, bool expand) {
    Hasher128 key;
    hash_pairs(key, pairs);
    hash_style_chain(key, shared);
    key.write_f64(base.width.to_raw());
    // Only boxes and inline elements are laid out in the height; lines of
    // text alone are the same in any, so a container laid out again in each
    // lower height left (a list item above footnotes) finds its lines.
    const bool reads_height = reads_base_height(pairs);
    key.write_bool(reads_height);
    if (reads_height) key.write_f64(base.height.to_raw());
    key.write_bool(expand);
    return memo::run(
        inline_cache(), LayoutRoutine::inline_content, key.finish128(), engine, locator,
        [&](PassContext& inner, const Locator& inner_locator) {
            return layout_inline(inner, pairs, inner_locator, shared, base, expand);
        },
        memo::AtPlace::superseded);
}

}  // namespace quorel::layout
