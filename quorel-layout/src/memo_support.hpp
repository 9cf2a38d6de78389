#pragma once
// How the memoised layout entries run their bodies: in a pass context of
// their own whose host, introspector, trace target and route record through
// the handles the cache passes in, with a fresh sink that is handed on to
// the caller's as one recorded call, and under a locator linked to the
// caller's through its tracked handle. Every record is reached through these
// handles; the trace target's through a frame on the body's thread, matched
// by the target's address, so a pool thread that picks up another run's task
// while it waits records into the right run.
#include <absl/container/flat_hash_map.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/memo_body_context.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel::layout::memo {

template <class Result>
using Cache = MemoCache<Result, Tracked<CompileHost>, TrackedIntrospector, Tracked<TraceTarget>,
                        Tracked<NestingRoute>, TrackedLocator, TrackedMut<DiagnosticSink>>;

// The caches, for the entry count.
std::size_t document_cache_size();
std::size_t page_run_cache_size();
std::size_t flow_caches_size();

void count_body_run(LayoutRoutine routine);

// One pair of `hash_pairs`, after the pair `previous` last pointed at
// (null before the first); updates `previous`.
void hash_pair(Hasher128& hasher, const ContentWithChain& pair, const StyleChain*& previous);

// One link of a style chain by what it is made of: its entries' storage,
// their count and its outer link, none of which can change while a chain
// through it is in use.
struct ChainLink {
    const StyleEntry* entries;
    std::size_t len;
    const StyleChain* tail;
    friend bool operator==(const ChainLink&, const ChainLink&) = default;
    template <class H>
    friend H AbslHashValue(H h, const ChainLink& link) {
        return H::combine(std::move(h), link.entries, link.len, link.tail);
    }
};

// The style chains of one key, each link written whole only the first time
// the key meets it: the children of a page, or the pairs of a page run, share
// most of their chains' outer links (the document's styles, a section's),
// and writing those again for every child was a tenth of an edit's passes.
// A link met again is written as its place among the links met before, whose
// entries and outer links the key holds already; a link is known by what it
// is made of (its entries' storage, their count and its outer link), which
// cannot change while the key is made. Equal chains held by other links key
// apart, which only costs a miss; realization makes the same links for the
// same content from pass to pass and request to request, so keys made of
// unchanged children stay as they were.
class ChainKeys {
  public:
    void hash(Hasher128& hasher, const StyleChain& chain);

  private:
    // The first chain's links go into the table only when a second chain
    // is hashed: a page run mostly has one chain, whose links are all new.
    void enter_first();

    absl::flat_hash_map<ChainLink, uint64_t> met_;
    std::optional<StyleChain> first_;
    // The outer link of the last chain written with a link of its own, if
    // it had one.
    std::optional<ChainLink> last_outer_;
};

// A style chain's digest, made from the outermost link in: a link's digest
// is made of its entry count, its entries' cached hashes and its outer
// link's digest, so that it stands for the link and every link outside it.
// The pieces of one flow share their chains' links (the paragraphs mostly
// whole chains, the blocks all but an innermost link of their own), and
// hashing each piece's chain entry by entry was half of its key. Links are
// known by what they are made of, as in ChainKeys: a table may only be
// asked of chains whose links all outlive it (a flow's realized pairs, for
// the flow's collection).
class ChainDigests {
  public:
    Hash128 digest(const StyleChain& chain);
    // The innermost link's own words and its outer link's digest: a block's
    // innermost link is mostly its own, met once (see block_digest).
    void hash_innermost_whole(Hasher128& hasher, const StyleChain& chain);

  private:
    absl::flat_hash_map<ChainLink, Hash128> known_;
    std::vector<const StyleChain*> unknown_;
    // The chain asked last and its digest: the blocks of a flow mostly hang
    // their own links on one chain, whose digest each asks in turn.
    bool has_last_ = false;
    ChainLink last_{nullptr, 0, nullptr};
    Hash128 last_digest_;
};
// The same, with no link known beforehand.
Hash128 style_chain_digest(const StyleChain& chain);
void hash_innermost_whole(Hasher128& hasher, const StyleChain& chain);
// `block_digest`, its chain's digest taken from `known`.
Hash128 block_digest(const Content& block, const StyleChain& styles, ChainDigests& known);

inline bool can_track(const PassContext& engine) {
    return engine.host && engine.trace && engine.sink && engine.route;
}

// Whether a new run of an entry replaces the runs stored at its place under
// other keys (MemoCache::supersede_at), in a one-shot process: for entries
// that the next pass asks for under a new key wherever anything in them
// changed (realized content with a footnote's new number, or the regions a
// piece is given after it moved), and whose older runs no pass asks for again.
enum class AtPlace : bool { kept, superseded };

// `body` as the cache runs it: in a body context over the handles, with
// `before()` first. With `asked_place`, that flag says afterwards whether
// the body asked where it is (resolved its locator).
template <class Result, class Body, class Before>
auto in_body_context(LayoutRoutine routine, PassContext& engine, Body& body, Before before,
                     bool* asked_place = nullptr) {
    return [&engine, &body, routine, before, asked_place](
               const Tracked<CompileHost>& host, const TrackedIntrospector& introspector,
               const Tracked<TraceTarget>& trace, const Tracked<NestingRoute>& route,
               const TrackedLocator& tracked_locator,
               const TrackedMut<DiagnosticSink>& sink) -> Result {
        count_body_run(routine);
        before();
        MemoBodyContext context(engine, host, introspector, trace, route);
        // The place is asked through a log of its own, which passes the
        // question on to the run's.
        CallLog<LocatorCall> place_log(tracked_locator.log());
        const OuterLink link =
            OuterLink::tracked(asked_place ? tracked_locator.nested(place_log) : tracked_locator);
        const Locator inner{Hash128{}, &link};
        Result result = body(context.engine, inner);
        context.hand_on(sink);
        if (asked_place) *asked_place = !place_log.take().empty();
        return result;
    };
}

// The handles a cache call of the engine under `locator` passes.
struct CallHandles {
    CallHandles(const PassContext& engine, const Locator& locator)
        : host(host_handle(*engine.host)),
          introspector(engine_introspector(engine)),
          trace(trace_handle(*engine.trace)),
          route(NestingRoute::track(*engine.route)),
          locator(locator),
          sink(*engine.sink) {}
    const Tracked<CompileHost> host;
    const TrackedIntrospector introspector;
    const Tracked<TraceTarget> trace;
    const Tracked<NestingRoute> route;
    const TrackedLocator locator;
    const TrackedMut<DiagnosticSink> sink;
};

// The paragraphs of one flow's plan looked up in the paragraph cache, as
// `layout_paragraph_memoized` would find them: the engine's handles and the
// part of the key the flow's paragraphs share (the base size, the expansion
// and the situation) are made once for the plan rather than once a
// paragraph, which was about a seventh of a hit. Every lookup still asks all
// of its run's recorded questions again. The engine's inputs must not change
// while the lookups are in use.
class ParagraphLookups {
  public:
    ParagraphLookups(PassContext& engine, Dimensions base, bool expand)
        : engine_(engine), base_(base), expand_(expand) {}
    // A valid run's result, kept in the cache, what it reported replayed
    // into `sink`; none on a miss (nothing is laid out) or where the engine
    // cannot track.
    std::optional<Cache<DiagResult<Fragment>>::Kept> find(const Content& par,
                                                          const Locator& locator,
                                                          ParagraphSituation situation,
                                                          const Hash128& chain_digest,
                                                          DiagnosticSink& sink);

  private:
    struct Handles {
        explicit Handles(const PassContext& engine)
            : host(host_handle(*engine.host)),
              introspector(engine_introspector(engine)),
              trace(trace_handle(*engine.trace)),
              route(NestingRoute::track(*engine.route)) {}
        const Tracked<CompileHost> host;
        const TrackedIntrospector introspector;
        const Tracked<TraceTarget> trace;
        const Tracked<NestingRoute> route;
    };
    PassContext& engine_;
    const Dimensions base_;
    const bool expand_;
    // Made at the first lookup: many flows look none up.
    std::optional<Handles> handles_;
    std::array<std::optional<Hash128>, 3> shared_;  // by situation
};

// `key` at `place`: where a run that asked where it is is stored.
inline Hash128 placed_key(const Hash128& key, const Hash128& place) {
    Hasher128 hasher;
    hasher.write_hash(key);
    hasher.write_hash(place);
    return hasher.finish128();
}

// Looks `key` up in `cache`; on a miss runs `body(PassContext&, const
// Locator&)` in a body context.
template <class Result, class Body>
Result run(Cache<Result>& cache, LayoutRoutine routine, const Hash128& key, PassContext& engine,
           const Locator& locator, Body&& body, AtPlace at_place = AtPlace::kept) {
    if (!can_track(engine)) {
        count_body_run(routine);
        return body(engine, locator);
    }
    // Before the body, so that what it replaces is released as it goes
    // (a page run's pages, say) rather than held beside its result.
    auto supersede = [&] {
        if (at_place == AtPlace::superseded && memo_single_compilation())
            if (const std::optional<Hash128> place = locator_place(locator))
                cache.supersede_at(*place, key);
    };
    auto wrapped = in_body_context<Result>(routine, engine, body, supersede);
    return cache.call(key, wrapped, host_handle(*engine.host), engine_introspector(engine),
                      trace_handle(*engine.trace), NestingRoute::track(*engine.route),
                      TrackedLocator(locator), TrackedMut<DiagnosticSink>(*engine.sink));
}

// As `run`, for content laid out at many places (a page's header, on
// every page) whose run may read its place (the page number). A run that
// asked where it is is stored under `key` and the place, so that each place
// finds its own among a few: under `key` alone, a thousand places would
// push one another's runs out of the key's newest few. A run that did not
// ask is stored under `key`, for every place to reuse; a call looks under
// both. A one-shot process, or a locator without a place, calls `run`.
template <class Result, class Body>
Result run_at_place(Cache<Result>& cache, LayoutRoutine routine, const Hash128& key,
                    PassContext& engine, const Locator& locator, Body&& body, AtPlace at_place) {
    const std::optional<Hash128> place =
        can_track(engine) && !memo_single_compilation() ? locator_place(locator) : std::nullopt;
    if (!place) return run(cache, routine, key, engine, locator, body, at_place);
    const Hash128 placed = placed_key(key, *place);
    const CallHandles handles(engine, locator);
    const auto& [host, introspector, trace, route, tracked_locator, sink] = handles;
    for (const Hash128& k : {placed, key})
        if (std::optional<Result> hit =
                cache.lookup(k, host, introspector, trace, route, tracked_locator, sink))
            return std::move(*hit);
    bool asked_place = false;
    auto wrapped = in_body_context<Result>(
        routine, engine, body, [] {}, &asked_place);
    return cache.run_keyed_after([&](const Result&) { return asked_place ? placed : key; }, wrapped,
                                 host, introspector, trace, route, tracked_locator, sink);
}

// As `run` on a miss, stored under `key_of(result)`, for a call whose key
// follows from what its body read. The engine must be able to track.
template <class Result, class KeyOf, class Body>
Result run_keyed_after(Cache<Result>& cache, LayoutRoutine routine, KeyOf&& key_of,
                       PassContext& engine, const Locator& locator, Body&& body) {
    auto wrapped = in_body_context<Result>(routine, engine, body, [] {});
    return cache.run_keyed_after(key_of, wrapped, host_handle(*engine.host),
                                 engine_introspector(engine), trace_handle(*engine.trace),
                                 NestingRoute::track(*engine.route), TrackedLocator(locator),
                                 TrackedMut<DiagnosticSink>(*engine.sink));
}

// The hit path of `run` alone: a valid run's result, what it reported
// replayed into the engine's sink, or none (nothing is laid out).
template <class Result>
std::optional<Result> lookup(Cache<Result>& cache, const Hash128& key, PassContext& engine,
                             const Locator& locator) {
    if (!can_track(engine)) return std::nullopt;
    return cache.lookup(key, host_handle(*engine.host), engine_introspector(engine),
                        trace_handle(*engine.trace), NestingRoute::track(*engine.route),
                        TrackedLocator(locator), TrackedMut<DiagnosticSink>(*engine.sink));
}

}  // namespace quorel::layout::memo
