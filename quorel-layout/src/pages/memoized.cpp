// The memoised document and page run entries.
#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "../memo_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/content_run_memory.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/layout/pages/pages.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/utils/cached_hash.hpp"

namespace quorel::layout {

namespace {

memo::Cache<DiagResult<LaidOutDocument>>& document_cache() {
    static NoDestructor<memo::Cache<DiagResult<LaidOutDocument>>> cache;
    return *cache;
}
memo::Cache<DiagResult<std::vector<LaidOutPage>>>& page_run_cache() {
    static NoDestructor<memo::Cache<DiagResult<std::vector<LaidOutPage>>>> cache;
    return *cache;
}

// Asks for the lines of an element's header and of the first `fields`
// bytes after it.
void prefetch_element(const Content& content, std::size_t fields = 0) {
    const char* header = reinterpret_cast<const char*>(content.header());
    const char* end = header + sizeof(PackedElementHeader) + fields;
    for (const char* at = header; at < end; at += 64) __builtin_prefetch(at);
    __builtin_prefetch(end - 1);
}

bool field_hash_known(const Content& content) {
    return !load_cached_hash128(&content.header()->field_hash).is_zero();
}

// A document made afresh is hashed child by child, and each child's header
// was last read when evaluation made or reused it: asked for all at once,
// the reads overlap instead of waiting one after the other.
void prefetch_children(const Content& content) {
    if (field_hash_known(content)) return;
    const SequenceElem* sequence = content_as<SequenceElem>(content);
    if (!sequence) return;
    for (const Content& child : sequence->children) prefetch_element(child);
}

// The same for a run of pages, whose paragraphs realization made afresh:
// hashing one reads its header, its body's and the body's children's, each
// needing the one before. So every pair is asked for a few pairs ahead, one
// level deeper as it comes nearer, and the reads overlap the hashing.
class RunPrefetch {
  public:
    explicit RunPrefetch(std::span<const ContentWithChain> pairs) : pairs_(pairs) {
        for (std::size_t i = 0; i < kAhead && i < pairs.size(); ++i) step(i, 0);
    }
    // Called before pair `i` is hashed.
    void before(std::size_t i) { step(i + kAhead, i); }

  private:
    static constexpr std::size_t kAhead = 12;

    void step(std::size_t far, std::size_t now) {
        if (far < pairs_.size()) {
            const Content& content = *pairs_[far].content;
            prefetch_element(content, content_is<ParElem>(content) ? sizeof(ParElem) : 0);
        }
        if (const ParElem* par = fresh_par(now + 8)) prefetch_element(par->body, 64);
        if (const SequenceElem* body = fresh_body(now + 4))
            for (const char* at = reinterpret_cast<const char*>(body->children.data());
                 at < reinterpret_cast<const char*>(body->children.data() + body->children.size());
                 at += 64)
                __builtin_prefetch(at);
        if (const SequenceElem* body = fresh_body(now + 2))
            for (const Content& child : body->children) prefetch_element(child);
    }
    const ParElem* fresh_par(std::size_t i) const {
        if (i >= pairs_.size()) return nullptr;
        const Content& content = *pairs_[i].content;
        const ParElem* par = content_as<ParElem>(content);
        return par && !field_hash_known(content) ? par : nullptr;
    }
    const SequenceElem* fresh_body(std::size_t i) const {
        const ParElem* par = fresh_par(i);
        if (!par) return nullptr;
        const SequenceElem* body = content_as<SequenceElem>(par->body);
        return body && !field_hash_known(par->body) ? body : nullptr;
    }

    std::span<const ContentWithChain> pairs_;
};

// An editor's compilation hashes its document and its runs of pages in
// stretches of their nodes, each stretch's hash found again by the nodes'
// identity (evaluation hands on the unchanged nodes of an edited document),
// so that an edit hashes again only the stretches it changed. A stretch ends
// after a paragraph or page break once it holds 16 nodes, or at 256 nodes:
// the cuts follow the kinds of the nodes, which their handles tell, so equal
// contents are cut alike whatever nodes hold them, and a node put in or taken
// out moves the cuts only up to the next break. A process that compiles once
// hashes as it goes.
constexpr std::size_t kShortestStretch = 16;
constexpr std::size_t kLongestStretch = 256;

// The breaks a stretch ends after, looked up once: every node is asked.
struct StretchEnds {
    const ElementRecord* parbreak = &ParbreakElem::record();
    const ElementRecord* pagebreak = &PagebreakElem::record();
};

// The last node of the stretch that starts at `from`: the first break once
// it holds the shortest length, or the node at the longest length, or the
// last of all. The nodes before the shortest length are not asked.
template <class Node, class NodeOf>
std::size_t stretch_last(std::span<const Node> nodes, std::size_t from, NodeOf node_of) {
    static const StretchEnds stretch_ends;
    const ElementRecord* const parbreak = stretch_ends.parbreak;
    const ElementRecord* const pagebreak = stretch_ends.pagebreak;
    const std::size_t last = std::min(from + kLongestStretch, nodes.size()) - 1;
    std::size_t i = std::min(from + kShortestStretch, nodes.size()) - 1;
    for (; i < last; ++i) {
        const ElementRecord* record = node_of(nodes[i]).record();
        if (record == parbreak || record == pagebreak) break;
    }
    return i;
}

struct Itself {
    const Content& operator()(const Content& node) const { return node; }
};
struct OfPair {
    const Content& operator()(const ContentWithChain& pair) const { return *pair.content; }
};

ContentRunMemory& document_stretches() {
    static NoDestructor<ContentRunMemory> memory;
    return *memory;
}
ContentRunMemory& run_stretches() {
    static NoDestructor<ContentRunMemory> memory;
    return *memory;
}

// The stretches of the document hashed last, by their place. An edited
// document is compared with it once, and a stretch of the new one that lies
// wholly in the start or the end the two share takes its digest from here,
// without its nodes being looked up among the kept runs: its cut follows from
// its own nodes, and from the document's end only where it ends the
// document in both.
struct DocumentStretches {
    struct Stretch {
        std::size_t from;
        std::size_t length;
        Hash128 digest;
    };
    // Held, so the nodes keep their addresses while kept.
    SharedVector<Content> children;
    std::vector<Stretch> stretches;
};

// One document's stretches, taken out for a hashing and put back after, so
// no two threads share them (a second document hashed at the same time
// looks its stretches up as they come).
class LastDocument {
  public:
    std::unique_ptr<DocumentStretches> take() {
        std::lock_guard guard(lock_);
        return std::move(kept_);
    }
    void give_back(std::unique_ptr<DocumentStretches> stretches) {
        std::unique_ptr<DocumentStretches> dropped;
        {
            std::lock_guard guard(lock_);
            dropped = std::move(kept_);
            kept_ = std::move(stretches);
        }
        if (dropped) release_at_eviction(std::move(dropped->children));
    }

  private:
    std::mutex lock_;
    std::unique_ptr<DocumentStretches> kept_;
};

LastDocument& last_document() {
    static NoDestructor<LastDocument> last;
    return *last;
}

// The kept stretch that stands at `from` of the `n` children now, if any:
// `ends` are what they share with the `last` children.
const DocumentStretches::Stretch* kept_stretch(const DocumentStretches& last,
                                               const CommonEnds& ends, std::size_t from,
                                               std::size_t n, std::size_t& next) {
    const std::size_t m = last.children.size();
    std::size_t at = 0;
    if (from < ends.prefix) {
        at = from;
    } else if (from >= n - ends.suffix) {
        at = from - n + m;
    } else {
        return nullptr;
    }
    // Asked in the order of `from`, and so of `at`.
    const std::vector<DocumentStretches::Stretch>& kept = last.stretches;
    while (next < kept.size() && kept[next].from < at) ++next;
    if (next == kept.size() || kept[next].from != at) return nullptr;
    const DocumentStretches::Stretch& stretch = kept[next];
    if (from < ends.prefix && from + stretch.length > ends.prefix) return nullptr;
    if ((from + stretch.length == n) != (at + stretch.length == m)) return nullptr;
    return &stretch;
}

// The stretch digests of the page runs whose pairs are a stretch of the
// document's own children (blocks sent as they stand point into their
// sequence), by their place among them, for the document hashed last and
// the one before it. A run of the edited document that lies wholly in the
// start or the end the two share holds the very nodes that the run at the
// same place held before, and so is cut into the same stretches with the
// same digests: they are taken from here, and the run's nodes are neither
// cut nor looked up among the kept runs. Only the run's chains are hashed
// anew. A run is known to be of the document by its pairs' addresses, which
// lie in the held children's storage.
class RunPlaces {
  public:
    using Digests = absl::InlinedVector<Hash128, 4>;

    // A document hashed anew: `last` the children hashed before it, with
    // which it shares `ends`.
    void begin(const SharedVector<Content>& now, const SharedVector<Content>* last,
               const CommonEnds& ends) {
        SharedVector<Content> dropped_last;
        SharedVector<Content> dropped_now;
        {
            std::lock_guard guard(lock_);
            // A document whose layout was found whole hashed no runs: where
            // it holds the nodes of the one before it throughout, that one's
            // runs stand at their places in it.
            if (now_runs_.empty() && ends_.prefix == now_.size() && now_.size() == last_.size())
                now_runs_ = std::move(last_runs_);
            dropped_last = std::move(last_);
            if (last && same_children(now_, *last)) {
                last_ = std::move(now_);
                last_runs_ = std::move(now_runs_);
            } else {
                dropped_now = std::move(now_);
                last_runs_.clear();
            }
            now_ = now;
            now_runs_.clear();
            ends_ = ends;
        }
        release_at_eviction(std::move(dropped_last));
        release_at_eviction(std::move(dropped_now));
    }

    // The digests kept for the `length` nodes from `first` on, if they are
    // a stretch of the document hashed last that it holds digests for.
    bool find(const Content* first, std::size_t length, Digests& out) {
        std::lock_guard guard(lock_);
        std::size_t from = 0;
        if (!place_in_now(first, length, from)) return false;
        if (auto found = now_runs_.find(Place{from, length}); found != now_runs_.end()) {
            out = found->second;
            return true;
        }
        const std::size_t n = now_.size();
        const std::size_t m = last_.size();
        std::size_t at = 0;
        if (m == 0) return false;
        if (from + length <= ends_.prefix) {
            at = from;
        } else if (from >= n - ends_.suffix) {
            at = from - n + m;
        } else {
            return false;
        }
        auto found = last_runs_.find(Place{at, length});
        if (found == last_runs_.end()) return false;
        out = found->second;
        now_runs_.emplace(Place{from, length}, out);
        return true;
    }

    void keep(const Content* first, std::size_t length, const Digests& digests) {
        std::lock_guard guard(lock_);
        std::size_t from = 0;
        if (place_in_now(first, length, from)) now_runs_.emplace(Place{from, length}, digests);
    }

  private:
    struct Place {
        std::size_t from;
        std::size_t length;
        bool operator==(const Place&) const = default;
        template <class H>
        friend H AbslHashValue(H h, const Place& place) {
            return H::combine(std::move(h), place.from, place.length);
        }
    };

    static bool same_children(const SharedVector<Content>& a, const SharedVector<Content>& b) {
        return a.data() == b.data() && a.size() == b.size();
    }

    // Under the lock: whether the nodes lie in the last document's children,
    // and from which place.
    bool place_in_now(const Content* first, std::size_t length, std::size_t& from) const {
        const auto begin = reinterpret_cast<std::uintptr_t>(now_.data());
        const auto at = reinterpret_cast<std::uintptr_t>(first);
        if (now_.empty() || at < begin) return false;
        from = (at - begin) / sizeof(Content);
        return (at - begin) % sizeof(Content) == 0 && from <= now_.size() &&
               length <= now_.size() - from;
    }

    std::mutex lock_;
    SharedVector<Content> now_;
    SharedVector<Content> last_;
    CommonEnds ends_;
    absl::flat_hash_map<Place, Digests> now_runs_;
    absl::flat_hash_map<Place, Digests> last_runs_;
};

RunPlaces& run_places() {
    static NoDestructor<RunPlaces> places;
    return *places;
}

void hash_document_stretches(Hasher128& key, const SharedVector<Content>& children) {
    const std::span<const Content> nodes(children);
    const std::size_t n = nodes.size();
    std::unique_ptr<DocumentStretches> last = last_document().take();
    CommonEnds ends;
    if (last) ends = common_ends(last->children, children);
    run_places().begin(children, last ? &last->children : nullptr, ends);
    auto made = std::make_unique<DocumentStretches>();
    made->children = children;
    if (last) made->stretches.reserve(last->stretches.size() + 2);
    key.write_length_prefix(n);
    std::size_t next = 0;
    for (std::size_t from = 0; from < n;) {
        const DocumentStretches::Stretch* kept =
            last ? kept_stretch(*last, ends, from, n, next) : nullptr;
        DocumentStretches::Stretch stretch;
        if (kept) {
            stretch = {from, kept->length, kept->digest};
        } else {
            const std::size_t length = stretch_last(nodes, from, Itself{}) + 1 - from;
            stretch = {from, length, document_stretches().digest(nodes.subspan(from, length))};
        }
        key.write_hash(stretch.digest);
        made->stretches.push_back(stretch);
        from += stretch.length;
    }
    last_document().give_back(std::move(made));
    if (last) release_at_eviction(std::move(last->children));
}

// The document's part of its key.
void hash_document(Hasher128& key, const Content& content) {
    // A document that opens with set rules is their styles over its
    // sequence, one styled node for each nesting of them.
    std::size_t styled = 0;
    const Content* inner = &content;
    while (const StyledElem* elem = content_as<StyledElem>(*inner)) {
        inner = &elem->child;
        ++styled;
    }
    const SequenceElem* sequence = content_as<SequenceElem>(*inner);
    if (!sequence || memo_single_compilation()) {
        prefetch_children(content);
        hash_content(key, content);
        return;
    }
    // The sequence's own hash is its children's: they stand in its place.
    // A styled node's is its styles' and its child's, the sequence in the
    // end. A document met again (an unchanged recompile, the next pass)
    // finds its children's hash by its own identity.
    static constexpr uint64_t kInStretches = 0x646f632d73747265;
    key.write_u64(kInStretches);
    key.write_u64(styled);
    for (const Content* node = &content; node != inner;) {
        const StyledElem& elem = *content_as<StyledElem>(*node);
        hash_content_apart_from_fields(key, *node);
        hash_styles(key, elem.styles);
        node = &elem.child;
    }
    hash_content_apart_from_fields(key, *inner);
    static NoDestructor<ContentRunMemory> documents;
    const std::span<const Content> root(&content, 1);
    if (std::optional<Hash128> known = documents->find(root)) {
        key.write_hash(*known);
        return;
    }
    Hasher128 children;
    hash_document_stretches(children, sequence->children);
    const Hash128 digest = children.finish128();
    documents->keep(root, digest);
    key.write_hash(digest);
}

// A run's pairs, as `hash_pairs` hashes them: in a process that compiles
// once pair by pair, with the reads asked for ahead; otherwise their
// contents in stretches, then each pair whose chain is not its
// predecessor's, by its place and its chain (the links the run met before
// by their place among them), and the count to end them.
void hash_run_pairs(Hasher128& key, std::span<const ContentWithChain> pairs) {
    if (memo_single_compilation()) {
        key.write_length_prefix(pairs.size());
        RunPrefetch prefetch(pairs);
        const StyleChain* previous = nullptr;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            prefetch.before(i);
            memo::hash_pair(key, pairs[i], previous);
        }
        return;
    }
    static constexpr uint64_t kInStretches = 0x72756e2d73747265;
    key.write_u64(kInStretches);
    // The stretches are cut as the document's are. A stretch whose
    // nodes stand one after the other (blocks sent as they stand point into
    // their sequence) is compared as one span of handles; the others are
    // gathered node by node.
    ContentRunMemory& memory = run_stretches();
    const ContentWithChain* const at = pairs.data();
    const std::size_t n = pairs.size();
    key.write_length_prefix(n);
    // A run whose nodes stand one after the other in the document may take
    // its stretches' digests from the run that stood at its place before.
    // Asked in one pass: most runs are such, and their pairs share one chain.
    const Content* const first_node = n > 0 ? at[0].content : nullptr;
    bool in_place = n > 0;
    bool one_chain = true;
    for (std::size_t i = 1; i < n; ++i) {
        in_place &= at[i].content == first_node + i;
        one_chain &= at[i].chain == at[0].chain;
    }
    RunPlaces::Digests digests;
    if (in_place && run_places().find(first_node, n, digests)) {
        for (const Hash128& digest : digests) key.write_hash(digest);
    } else {
        absl::InlinedVector<const Content*, 128> scattered;
        std::size_t from = 0;
        while (from < n) {
            const std::size_t i = stretch_last(pairs, from, OfPair{});
            const std::size_t length = i + 1 - from;
            const Content* const first = at[from].content;
            std::size_t k = 1;
            if (in_place) {
                k = length;
            } else {
                while (k < length && at[from + k].content == first + k) ++k;
            }
            Hash128 digest;
            if (k == length) {
                digest = memory.digest(std::span<const Content>(first, length));
            } else {
                scattered.clear();
                for (k = from; k <= i; ++k) scattered.push_back(at[k].content);
                digest = memory.digest(std::span<const Content* const>(scattered));
            }
            key.write_hash(digest);
            if (in_place) digests.push_back(digest);
            from = i + 1;
        }
        if (in_place) run_places().keep(first_node, n, digests);
    }
    // Then each pair whose chain is not its predecessor's.
    memo::ChainKeys chains;
    for (std::size_t i = 0; i < (one_chain ? std::min<std::size_t>(n, 1) : n); ++i) {
        if (i > 0 && at[i - 1].chain == at[i].chain) continue;
        key.write_u64(i);
        chains.hash(key, at[i].chain);
    }
    key.write_u64(n);
}

}  // namespace

std::size_t memo::document_cache_size() {
    return document_cache().size();
}
std::size_t memo::page_run_cache_size() {
    return page_run_cache().size();
}

DiagResult<LaidOutDocument> layout_document_memoized(PassContext& engine, const Content& content,
                                                     StyleChain styles) {
    Hasher128 key;
    hash_document(key, content);
    hash_style_chain(key, styles);
    // The document is laid out from the root locator the body makes; the
    // tracked one is never asked.
    static const Locator root;
    return memo::run(document_cache(), LayoutRoutine::document, key.finish128(), engine, root,
                     [&](PassContext& inner, const Locator&) {
                         return layout_document_body(inner, content, styles);
                     });
}

namespace {

thread_local uint64_t runs_laid_out_here = 0;

}  // namespace

Hash128 page_run_key(std::span<const ContentWithChain> pairs, StyleChain styles) {
    Hasher128 key;
    hash_run_pairs(key, pairs);
    hash_style_chain(key, styles);
    return key.finish128();
}

bool page_run_memo_holds(const Hash128& key) {
    return page_run_cache().holds(key);
}

uint64_t page_runs_laid_out_on_this_thread() {
    return runs_laid_out_here;
}

DiagResult<std::vector<LaidOutPage>> page_run_memoized(PassContext& engine,
                                                       std::span<const ContentWithChain> pairs,
                                                       const Locator& locator, StyleChain styles,
                                                       const Hash128& key) {
    return memo::run(
        page_run_cache(), LayoutRoutine::page_run, key, engine, locator,
        [&](PassContext& inner, const Locator& inner_locator) {
            ++runs_laid_out_here;
            return page_run_body(inner, pairs, inner_locator, styles);
        },
        memo::AtPlace::superseded);
}

DiagResult<std::vector<LaidOutPage>> page_run_memoized(PassContext& engine,
                                                       std::span<const ContentWithChain> pairs,
                                                       const Locator& locator, StyleChain styles) {
    return page_run_memoized(engine, pairs, locator, styles, page_run_key(pairs, styles));
}

DiagResult<std::vector<LaidOutPage>> page_run(PassContext& engine,
                                              std::span<const ContentWithChain> pairs,
                                              const Locator& locator, StyleChain styles) {
    return page_run_memoized(engine, pairs, locator, styles);
}

}  // namespace quorel::layout
