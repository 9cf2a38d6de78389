// The memoised fragment, block and paragraph entries of flow layout.
#include <algorithm>
#include <atomic>
#include <type_traits>

#include "../memo_support.hpp"
#include "container_memo.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/flow/block.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/inline/paragraph.hpp"
#include "quorel/realize/relative_pairs.hpp"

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

// A container body as realized once, its pairs apart from the chain they
// were realized under.
struct RealizedBody final : RcObject {
    // What the pairs and links point into beyond their own contents: the
    // body (the style lists of its styled children) and the realization's
    // stores.
    Content content;
    realize::RealizationArenas arenas;
    realize::RelativePairs pairs;
    realize::ContainerContentKind kind = realize::ContainerContentKind::HasBlocks;
    // Whether the realization asked where it is (it handed out locations).
    bool asked_place = false;
};
std::atomic<bool> realization_reuse{true};

memo::Cache<Rc<RealizedBody>>& realization_cache() {
    static NoDestructor<memo::Cache<Rc<RealizedBody>>> cache;
    return *cache;
}

// A block with nothing inside: its fragment is empty frames of its own size
// and finish, read from its fields and styles alone, which costs less than
// hashing them for a lookup and storing a run.
bool without_body(const Content& block) {
    const BlockElem* elem = content_as<BlockElem>(block);
    return elem && !(elem->body.is_set() && elem->body.get());
}

// A block's key: the block and its styles (its digest) and the region
// (unbreakable) or regions (breakable) it is laid out in.
template <class Regions>
Hash128 block_key(const Hash128& digest, const Regions& regions) {
    Hasher128 key;
    key.write_hash(digest);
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

// What a paragraph's key holds beside the paragraph and its chain: the base
// size, the expansion and the situation, which the paragraphs of a flow
// share (see memo::ParagraphLookups).
Hash128 paragraph_key_shared(Dimensions base, bool expand, ParagraphSituation situation) {
    Hasher128 shared;
    shared.write_f64(base.width.to_raw());
    shared.write_f64(base.height.to_raw());
    shared.write_bool(expand);
    shared.write_u64(static_cast<uint64_t>(situation));
    return shared.finish128();
}

// The paragraph, its chain's digest (memo::ChainDigests) and the shared part.
Hash128 paragraph_key(const Content& par, const Hash128& chain_digest, const Hash128& shared) {
    Hasher128 key;
    hash_content(key, par);
    key.write_hash(chain_digest);
    key.write_hash(shared);
    return key.finish128();
}

}  // namespace

std::size_t memo::flow_caches_size() {
    return fragment_cache().size() + single_block_cache().size() + multi_block_cache().size() +
           paragraph_cache().size() + inline_cache().size() + realization_cache().size();
}

void set_container_realization_reuse(bool on) noexcept {
    realization_reuse.store(on, std::memory_order_relaxed);
}

DiagResult<std::vector<realize::RealizedPair>> realize_container_memoized(
    PassContext& engine, const Locator& outer, const Locator& inner,
    realize::RealizationArenas& arenas, const Content& content, StyleChain styles,
    realize::ContainerContentKind& kind) {
    if (!memo::can_track(engine) || !realization_reuse.load(std::memory_order_relaxed))
        return realize::realize(realize::PagedContainer{&kind}, engine, inner, arenas, content,
                                styles);
    static constexpr uint64_t kIdentity = 0x716c2d626f647973;
    Hasher128 hasher;
    hasher.write_u64(kIdentity);
    hasher.write_address(engine.routines);
    hash_content(hasher, content);
    hash_style_chain(hasher, styles);
    const Hash128 key = hasher.finish128();
    // A run that hands out locations (a paragraph's, for its tag) asks where
    // it is and is stored under its place as well, so that the same cell
    // repeated through a document finds its own run at once; one that does
    // not is found at every place.
    const std::optional<Hash128> place = locator_place(outer);
    const Hash128 placed = place ? memo::placed_key(key, *place) : key;
    const memo::CallHandles handles(engine, outer);
    const auto& [host, introspector, trace, route, tracked_locator, sink] = handles;
    std::vector<realize::RealizedPair> pairs;
    // The fragment body's own run depends on its place wherever the
    // realization's does: resolving its locator records that there.
    auto take = [&](const Rc<RealizedBody>& run) {
        if (run->asked_place) (void)TrackTraits<Locator>::answer(inner, LocatorCall{});
        arenas.keep(run);
        kind = run->kind;
    };
    for (const Hash128& k : {placed, key}) {
        if (std::optional<Rc<RealizedBody>> hit = realization_cache().lookup(
                k, host, introspector, trace, route, tracked_locator, sink)) {
            (*hit)->pairs.take(arenas, styles, pairs);
            take(*hit);
            return pairs;
        }
        if (!place) break;
    }
    // This call's own pairs, which point into the caller's chain; a failed
    // realization, which is not stored.
    std::optional<DiagnosticList> failure;
    bool stored = false;
    auto body = [&](const Tracked<CompileHost>& body_host,
                    const TrackedIntrospector& body_introspector,
                    const Tracked<TraceTarget>& body_trace, const Tracked<NestingRoute>& body_route,
                    const TrackedLocator& body_locator,
                    const TrackedMut<DiagnosticSink>& body_sink) -> Rc<RealizedBody> {
        memo::count_body_run(LayoutRoutine::container_realization);
        Rc<RealizedBody> made = make_rc<RealizedBody>();
        // Filled here, on this thread, before anything else sees it.
        RealizedBody* run = made.get_mut_if_unique();
        run->content = content;
        MemoBodyContext context(engine, body_host, body_introspector, body_trace, body_route);
        // Under a locator that resolves as `inner` does (no local value over
        // `outer`), through a link that asks `outer` on this run's handle: the
        // locations are those of a realization without the memo.
        CallLog<LocatorCall> place_log(body_locator.log());
        const OuterLink link = OuterLink::tracked(body_locator.nested(place_log));
        const Locator own{Hash128{}, &link};
        DiagResult<std::vector<realize::RealizedPair>> realized = realize::realize(
            realize::PagedContainer{&run->kind}, context.engine, own, run->arenas, content, styles);
        context.hand_on(body_sink);
        run->asked_place = !place_log.take().empty();
        if (!realized) {
            failure = std::move(realized).error();
            return made;
        }
        stored = run->pairs.store(*realized, styles);
        pairs = std::move(*realized);
        return made;
    };
    Rc<RealizedBody> run = realization_cache().run_keyed_after(
        [&](const Rc<RealizedBody>& made) -> std::optional<Hash128> {
            if (failure || !stored) return std::nullopt;
            return made->asked_place ? placed : key;
        },
        body, host, introspector, trace, route, tracked_locator, sink);
    if (failure) return std::unexpected(std::move(*failure));
    take(run);
    return pairs;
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

DiagResult<Fragment> layout_fragment_realized_once_memoized(PassContext& engine,
                                                            const Content& content,
                                                            const Locator& locator,
                                                            StyleChain styles,
                                                            LayoutRegions regions) {
    const ResolvedRelative gutter{};
    const Hash128 key = layout_fragment_key(content, styles, regions, 1, gutter);
    return memo::run(
        fragment_cache(), LayoutRoutine::fragment, key, engine, locator,
        [&](PassContext& inner, const Locator& inner_locator) {
            return layout_fragment_columns(inner, content, inner_locator, styles, regions, 1,
                                           gutter, &locator);
        },
        memo::AtPlace::superseded);
}

DiagResult<Fragment> layout_fragment_at_place_memoized(PassContext& engine, const Content& content,
                                                       const Locator& locator, StyleChain styles,
                                                       LayoutRegions regions) {
    const Hash128 key = layout_fragment_key(content, styles, regions, 1, ResolvedRelative{});
    return layout_fragment_at_place_memoized(engine, content, locator, styles, std::move(regions),
                                             key);
}

Hash128 fragment_at_place_memo_key(const Content& content, StyleChain styles,
                                   const LayoutRegions& regions) {
    return layout_fragment_key(content, styles, regions, 1, ResolvedRelative{});
}

// What memo::run_at_place finds, looked for where it looks: under the key at
// the place, then under the key alone.
std::optional<DiagResult<Fragment>> fragment_at_place_memo_lookup(PassContext& engine,
                                                                  const Hash128& key,
                                                                  const Locator& locator) {
    if (!memo::can_track(engine)) return std::nullopt;
    const std::optional<Hash128> place =
        memo_single_compilation() ? std::nullopt : locator_place(locator);
    const memo::CallHandles handles(engine, locator);
    const auto& [host, introspector, trace, route, tracked_locator, sink] = handles;
    if (place)
        if (std::optional<DiagResult<Fragment>> hit =
                fragment_cache().lookup(memo::placed_key(key, *place), host, introspector, trace,
                                        route, tracked_locator, sink))
            return hit;
    return fragment_cache().lookup(key, host, introspector, trace, route, tracked_locator, sink);
}

DiagResult<Fragment> layout_fragment_at_place_memoized(PassContext& engine, const Content& content,
                                                       const Locator& locator, StyleChain styles,
                                                       LayoutRegions regions, const Hash128& key) {
    const ResolvedRelative gutter{};
    return memo::run_at_place(
        fragment_cache(), LayoutRoutine::fragment, key, engine, locator,
        [&](PassContext& inner, const Locator& inner_locator) {
            return layout_fragment_columns(inner, content, inner_locator, styles, regions, 1,
                                           gutter);
        },
        memo::AtPlace::superseded);
}

// The content, then the chain: its innermost link whole, which realization
// makes for each block on its own, and its outer links by their digest,
// which the blocks of a flow share (see memo::ChainDigests).
Hash128 block_digest(const Content& block, StyleChain styles) {
    Hasher128 digest;
    hash_content(digest, block);
    memo::hash_innermost_whole(digest, styles);
    return digest.finish128();
}

Hash128 memo::block_digest(const Content& block, const StyleChain& styles, ChainDigests& known) {
    Hasher128 digest;
    hash_content(digest, block);
    known.hash_innermost_whole(digest, styles);
    return digest.finish128();
}

DiagResult<Frame> layout_single_block_memoized(PassContext& engine, const Content& block,
                                               const Locator& locator, StyleChain styles,
                                               LayoutRegion region) {
    return layout_single_block_memoized(engine, block, locator, styles, region,
                                        block_digest(block, styles));
}

DiagResult<Frame> layout_single_block_memoized(PassContext& engine, const Content& block,
                                               const Locator& locator, StyleChain styles,
                                               LayoutRegion region, const Hash128& digest) {
    return memo::run(single_block_cache(), LayoutRoutine::single_block, block_key(digest, region),
                     engine, locator, [&](PassContext& inner, const Locator& inner_locator) {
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
    return layout_multi_block_memoized(engine, block, locator, styles, std::move(regions),
                                       block_digest(block, styles));
}

DiagResult<Fragment> layout_multi_block_memoized(PassContext& engine, const Content& block,
                                                 const Locator& locator, StyleChain styles,
                                                 LayoutRegions regions, const Hash128& digest) {
    if (without_body(block))
        return layout_with_modifiers(styles, [&](StyleChain s) {
            return layout_multi_block(block, engine, locator, s, regions);
        });
    // A breakable block the next pass lays out again under a new key (its
    // contents or its regions changed) replaces the earlier pass's run at its
    // place: at 400 pages about 2,300 such runs, which were otherwise held
    // beside the new ones to the end of the pass. A run of the same pass is
    // never replaced (a block laid out ahead in a whole column keeps it when
    // laid out again in the height left).
    return memo::run(
        multi_block_cache(), LayoutRoutine::multi_block, block_key(digest, regions), engine,
        locator,
        [&](PassContext& inner, const Locator& inner_locator) {
            return layout_with_modifiers(styles, [&](StyleChain s) {
                return layout_multi_block(block, inner, inner_locator, s, regions);
            });
        },
        memo::AtPlace::superseded);
}

DiagResult<Fragment> layout_paragraph_memoized(PassContext& engine, const Content& par,
                                               const Locator& locator, StyleChain styles,
                                               Dimensions base, bool expand,
                                               ParagraphSituation situation) {
    return layout_paragraph_memoized(engine, par, locator, styles, base, expand, situation,
                                     memo::style_chain_digest(styles));
}

DiagResult<Fragment> layout_paragraph_memoized(PassContext& engine, const Content& par,
                                               const Locator& locator, StyleChain styles,
                                               Dimensions base, bool expand,
                                               ParagraphSituation situation,
                                               const Hash128& chain_digest) {
    return memo::run(
        paragraph_cache(), LayoutRoutine::paragraph,
        paragraph_key(par, chain_digest, paragraph_key_shared(base, expand, situation)), engine,
        locator,
        [&](PassContext& inner, const Locator& inner_locator) {
            return layout_paragraph(inner, par, inner_locator, styles, base, expand, situation);
        },
        memo::AtPlace::superseded);
}

// The work laid out ahead asks these and may never make the call itself (a
// breakable block is laid out ahead in a whole column and placed in the
// height left): the runs found are kept as used, else each would be
// dropped ten compilations after it was made and laid out ahead again.
bool single_block_memo_holds(const Hash128& digest, LayoutRegion region) {
    return single_block_cache().holds_in_use(block_key(digest, region));
}

Hash128 multi_block_memo_key(const Hash128& digest, const LayoutRegions& regions) {
    return block_key(digest, regions);
}

bool multi_block_memo_holds(const Hash128& key) {
    return multi_block_cache().holds_in_use(key);
}

std::optional<memo::Cache<DiagResult<Fragment>>::Kept> memo::ParagraphLookups::find(
    const Content& par, const Locator& locator, ParagraphSituation situation,
    const Hash128& chain_digest, DiagnosticSink& sink) {
    if (!can_track(engine_)) return std::nullopt;
    if (!handles_) handles_.emplace(engine_);
    std::optional<Hash128>& shared = shared_[static_cast<std::size_t>(situation)];
    if (!shared) shared = paragraph_key_shared(base_, expand_, situation);
    return paragraph_cache().lookup_kept(paragraph_key(par, chain_digest, *shared), handles_->host,
                                         handles_->introspector, handles_->trace, handles_->route,
                                         TrackedLocator(locator), TrackedMut<DiagnosticSink>(sink));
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
