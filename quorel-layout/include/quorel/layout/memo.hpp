#pragma once
// The memoised entry points of layout. Each is keyed by a hash of its plain
// arguments; the host, the previous pass's introspector, the trace target,
// the nesting route and the locator are tracked inputs, and the sink is the
// mutable one (see quorel/utils/memo.hpp). A call whose key matches an
// earlier run and whose tracked questions all answer alike gets a copy of
// that run's result, and what the run reported reaches the caller's sink
// again. An engine without host, trace, sink or route (a bare engine of a
// test or a tool) runs the body directly.
//
// Locations: a body lays out under a locator of its own that links to the
// caller's through the tracked handle, so the locations it hands out follow
// from what the caller's locator resolves to, and a cached result is reused
// under any locator that resolves alike.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/inline/paragraph.hpp"
#include "quorel/layout/pages/page_run.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/layout/rel.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {
struct LaidOutDocument;  // layout/laid_out_document.hpp
}  // namespace quorel

namespace quorel::layout {

// One layout pass over the whole document.
DiagResult<LaidOutDocument> layout_document_memoized(PassContext& engine, const Content& content,
                                                     StyleChain styles);
// One run of pages (its pairs and initial styles are the key).
DiagResult<std::vector<LaidOutPage>> page_run_memoized(PassContext& engine,
                                                       std::span<const ContentWithChain> pairs,
                                                       const Locator& locator, StyleChain styles);
// The same with its key made beforehand by page_run_key, for a caller that
// first asks whether the cache holds it.
Hash128 page_run_key(std::span<const ContentWithChain> pairs, StyleChain styles);
DiagResult<std::vector<LaidOutPage>> page_run_memoized(PassContext& engine,
                                                       std::span<const ContentWithChain> pairs,
                                                       const Locator& locator, StyleChain styles,
                                                       const Hash128& key);
// Whether any run is stored under the key, valid or not: a cheap guess,
// asking no recorded question, at whether the call would hit.
bool page_run_memo_holds(const Hash128& key);
// How many page runs the calling thread has laid out afresh (not found in
// the cache) so far: a caller that guessed a hit learns whether it was one.
uint64_t page_runs_laid_out_on_this_thread();
// Content as a flow of `count` columns over the regions (one column and no
// gutter for the fragment routine of block-level containers).
DiagResult<Fragment> layout_fragment_memoized(PassContext& engine, const Content& content,
                                              const Locator& locator, StyleChain styles,
                                              LayoutRegions regions, uint64_t count,
                                              ResolvedRelative gutter);
// The same in one column, with the realization of `content` memoised apart
// (see layout_fragment_realized_once); stored and found as the call above.
DiagResult<Fragment> layout_fragment_realized_once_memoized(PassContext& engine,
                                                            const Content& content,
                                                            const Locator& locator,
                                                            StyleChain styles,
                                                            LayoutRegions regions);
// The same in one column, for content laid out at many places: a run that
// read its place is kept under it (see memo::run_at_place).
DiagResult<Fragment> layout_fragment_at_place_memoized(PassContext& engine, const Content& content,
                                                       const Locator& locator, StyleChain styles,
                                                       LayoutRegions regions);
// The key of the call above; the call under a key made beforehand; and its
// hit path alone (the run found, what it reported replayed into the engine's
// sink), or none where nothing valid is kept (nothing is laid out).
Hash128 fragment_at_place_memo_key(const Content& content, StyleChain styles,
                                   const LayoutRegions& regions);
DiagResult<Fragment> layout_fragment_at_place_memoized(PassContext& engine, const Content& content,
                                                       const Locator& locator, StyleChain styles,
                                                       LayoutRegions regions, const Hash128& key);
std::optional<DiagResult<Fragment>> fragment_at_place_memo_lookup(PassContext& engine,
                                                                  const Hash128& key,
                                                                  const Locator& locator);
// What the two block calls below key of the block and its styles: made once
// by a caller that checks for or makes several calls of one block.
Hash128 block_digest(const Content& block, StyleChain styles);
// A block into one region, with the frame modifiers of its styles applied.
DiagResult<Frame> layout_single_block_memoized(PassContext& engine, const Content& block,
                                               const Locator& locator, StyleChain styles,
                                               LayoutRegion region);
DiagResult<Frame> layout_single_block_memoized(PassContext& engine, const Content& block,
                                               const Locator& locator, StyleChain styles,
                                               LayoutRegion region, const Hash128& digest);
// A breakable block over the regions, with the frame modifiers applied to
// each of its frames.
DiagResult<Fragment> layout_multi_block_memoized(PassContext& engine, const Content& block,
                                                 const Locator& locator, StyleChain styles,
                                                 LayoutRegions regions);
DiagResult<Fragment> layout_multi_block_memoized(PassContext& engine, const Content& block,
                                                 const Locator& locator, StyleChain styles,
                                                 LayoutRegions regions, const Hash128& digest);
// A paragraph into its lines; with its chain's digest where the caller
// made it (a flow makes its pairs' chains' digests link by link).
DiagResult<Fragment> layout_paragraph_memoized(PassContext& engine, const Content& par,
                                               const Locator& locator, StyleChain styles,
                                               Dimensions base, bool expand,
                                               ParagraphSituation situation);
DiagResult<Fragment> layout_paragraph_memoized(PassContext& engine, const Content& par,
                                               const Locator& locator, StyleChain styles,
                                               Dimensions base, bool expand,
                                               ParagraphSituation situation,
                                               const Hash128& chain_digest);
// For work laid out ahead only where the call would miss: whether a run of
// the block call above is stored under its key, still valid or not (nothing
// is asked of the tracked inputs); the hit path alone of the paragraph call
// is memo::ParagraphLookups (memo_support.hpp). A block is named by its
// digest; a breakable block's key (its digest in the regions) is made
// apart, so that a caller that knows it from before need not make it again.
bool single_block_memo_holds(const Hash128& digest, LayoutRegion region);
Hash128 multi_block_memo_key(const Hash128& digest, const LayoutRegions& regions);
bool multi_block_memo_holds(const Hash128& key);
// The inline content of a container that holds no block: its lines. A
// container's flow lays this out again each time it is given other regions
// (a column block spilling over pages with footnotes, say).
DiagResult<Fragment> layout_inline_memoized(PassContext& engine,
                                            std::span<const ContentWithChain> pairs,
                                            const Locator& locator, StyleChain shared,
                                            Dimensions base, bool expand);

// Key parts. A chain link by link, innermost first: the entry count, each
// entry's cached hash, then whether another link follows.
void hash_style_chain(Hasher128& hasher, const StyleChain& styles);
// A list of pairs: its length, then each pair's content and chain. Runs of
// pairs mostly share one chain: a chain equal to the one before (same links,
// so the same entries) is written as a marker instead of again.
void hash_pairs(Hasher128& hasher, std::span<const ContentWithChain> pairs);
// Current width and height, expansion, full height, the backlog (count and
// heights) and the last height (presence and value).
void hash_layout_regions(Hasher128& hasher, const LayoutRegions& regions);
// Width, height, then the two expansion flags.
void hash_layout_region(Hasher128& hasher, const LayoutRegion& region);
// The key of `layout_fragment_memoized`.
Hash128 layout_fragment_key(const Content& content, const StyleChain& styles,
                            const LayoutRegions& regions, uint64_t count, ResolvedRelative gutter);

// How often each memoised routine's body ran in this process, and how many
// runs their caches hold together (for tests, benchmarks and statistics).
enum class LayoutRoutine : uint8_t {
    document,
    page_run,
    fragment,
    single_block,
    multi_block,
    paragraph,
    inline_content,
    region,
    // A container body's realization, kept across the regions it is laid
    // out in.
    container_realization,
    // A page run's marginals (headers, footers, backgrounds, foregrounds),
    // taken together.
    marginals,
};
uint64_t layout_body_runs(LayoutRoutine routine);
// Whether container realizations are kept across regions (on by default;
// for tests and benchmarks that compare).
void set_container_realization_reuse(bool on) noexcept;
// Whether a paragraph laid out again in a one-shot process takes the lines
// its last layout at the same place had after a break that falls where one
// did (on by default; for tests and benchmarks that compare), and how many
// lines it took so.
void set_paragraph_line_reuse(bool on) noexcept;
uint64_t paragraph_lines_reused() noexcept;
std::size_t layout_memo_entries();

}  // namespace quorel::layout
