// A paged root's block-level children, realized run by run: the children of
// the document's sequences from one paragraph or page break to the next (at
// the top level, where no group is open before or after) are a memoised
// call of their own, so that a pass or a compilation after an edit realizes
// again only the runs the edit changed and those whose answers it moved.
//
// A run's pairs depend on
//   - the children (keyed by their hashes) and the chain they are visited
//     with (keyed link by link),
//   - what the visit remembers across children (after a paragraph, a
//     paragraph break seen, at the top level: keyed),
//   - how many elements of each key were located before it, since an
//     element's location counts the earlier ones with its key: each key's
//     count is a recorded question, and a reused run counts its own on,
//   - what its rules ask of the pass (host, previous introspector, trace,
//     route: tracked as the native rules' memo tracks them; the diagnostics
//     are the mutable input),
//   - the show rule applications so far (a recorded question: do its own
//     still fit under the bound?).
// Its pairs refer into its own stores and its children; their chains end in
// the chain the run was visited with, and are stored relative to it: a
// reused run's links are made again on top of the chain it is visited with
// now, each link where the realization made one, so chains shared there are
// shared again. What a run does beyond its pairs (metadata steps, settles of
// the pairs told to a paged root's listener) is recorded and done again.
// A run that leaves a group open, or whose chains do not all end in its
// chain, is realized as before and not stored.
//
// Runs are looked up a stretch at a time (see realize_stretch): a pass whose
// runs all hold takes a stretch of them with one lookup, its runs'
// questions checked once, and realizes it run by run otherwise.
#include "segment_memo.hpp"

#include <absl/container/flat_hash_map.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "native_memo.hpp"
#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/content_run_memory.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/model/document_element.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/query/memo_body_context.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/realize/relative_pairs.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel::realize {

namespace {

// What a run asks of the realization around it.
struct RealizeProgress {
    const LocatorSplit* locator = nullptr;
    std::size_t show_applications = 0;
};

struct ProgressCall {
    enum Kind : uint8_t { located, applications };
    Kind kind = located;
    // The key whose count is asked, or none.
    Hash128 key;
    // The run's own show rule applications.
    uint64_t count = 0;
};

}  // namespace
}  // namespace quorel::realize

namespace quorel {

template <>
struct TrackTraits<realize::RealizeProgress> {
    using Call = realize::ProgressCall;
    // Made for every run and changed as the realization goes on: nothing kept.
    static constexpr bool keeps_answers = false;
    // The answer as it stands, tagged with its kind: these answers are only
    // ever compared with answers to the same call, so they need no hashing
    // (a run asks one for every key it locates under).
    static Hash128 answer(const realize::RealizeProgress& progress,
                          const realize::ProgressCall& call) {
        if (call.kind == realize::ProgressCall::located)
            return Hash128{locator_key_uses(*progress.locator, call.key), 1};
        const bool fits = call.count <= realize::kMaxShowApplications &&
                          progress.show_applications <= realize::kMaxShowApplications - call.count;
        return Hash128{fits ? 1u : 0u, 2};
    }
};

namespace realize {
namespace {

void hash(Hasher128& hasher, const ProgressCall& call) {
    hasher.write_u8(call.kind);
    hasher.write_hash(call.key);
    hasher.write_u64(call.count);
}

}  // namespace
}  // namespace realize

}  // namespace quorel

namespace quorel::realize {

struct SegmentRecording {
    SegmentRecording(const Tracked<RealizeProgress>& progress, std::size_t start)
        : progress(&progress), start(start) {}
    const Tracked<RealizeProgress>* progress;
    std::size_t start;
    // Each key located, in the order first met, with its uses in the run.
    absl::flat_hash_map<Hash128, std::size_t, Hash128Hash> located_at;
    std::vector<std::pair<Hash128, uint64_t>> located;
    std::vector<std::pair<MetadataStep, Styles>> metadata;
    // The output's length (from the run's start) at each settle.
    std::vector<std::size_t> settles;
    // Set for a stretch of runs (see realize_stretch): what is located in
    // it is counted, and asked of the progress only at its end; the runs
    // inside it tell it what they did.
    bool stretch = false;
    // A run inside it was realized but could not be kept, so neither can
    // the stretch.
    bool unusable = false;
    // The runs looked up inside it.
    std::size_t runs = 0;

    void count_located(const Hash128& key, uint64_t uses) {
        auto [found, fresh] = located_at.try_emplace(key, located.size());
        if (fresh) located.emplace_back(key, 0);
        located[found->second].second += uses;
    }
};

namespace {

struct SegmentRun final : RcObject {
    RealizationArenas arenas;
    // The children, which the pairs and links may point into.
    std::vector<Content> children;
    RelativePairs pairs;
    std::vector<std::pair<Hash128, uint64_t>> located;
    std::vector<std::pair<MetadataStep, Styles>> metadata;
    std::vector<std::size_t> settles;
    std::size_t show_applications = 0;
    bool after_paragraph = false;
    bool saw_paragraph_break = false;
    bool root = false;
    // The runs looked up in it: one, or those of a stretch.
    std::size_t runs = 1;
};

using SegmentCache =
    MemoCache<Rc<SegmentRun>, Tracked<CompileHost>, TrackedIntrospector, Tracked<TraceTarget>,
              Tracked<NestingRoute>, Tracked<RealizeProgress>, TrackedMut<DiagnosticSink>>;

std::atomic<bool> reuse_on{true};
std::atomic<bool> stretches_on{true};
std::atomic<uint64_t> reused{0};
std::atomic<uint64_t> stored{0};
std::atomic<uint64_t> quiet_visits{0};
std::atomic<uint64_t> taken_over{0};

DocumentMetadata* metadata_of(const RealizeState& state) {
    const auto* root = std::get_if<PagedRoot>(&state.kind->variant);
    return root ? root->metadata : nullptr;
}

// The kinds the walk over a sequence's children tells apart, looked up
// once: the walk asks them of every child.
struct WalkKinds {
    const ElementRecord* parbreak = &ParbreakElem::record();
    const ElementRecord* pagebreak = &PagebreakElem::record();
    const ElementRecord* space = &SpaceElem::record();
    const ElementRecord* styled = &StyledElem::record();
    const ElementRecord* sequence = &SequenceElem::record();

    bool break_or_space(const Content& content) const {
        const ElementRecord* record = content.record();
        return record == parbreak || record == space || record == pagebreak;
    }
};

const WalkKinds& walk_kinds() {
    static const WalkKinds kinds;
    return kinds;
}

bool is_item(const Content& content) {
    return content_is<ListItem>(content) || content_is<EnumItem>(content) ||
           content_is<TermItem>(content);
}

// A child the visit descends into at the top level (a set rule's styled
// rest of the document, say) instead of one a run takes whole: it holds
// paragraph breaks of its own, where runs of its children are cut.
bool descends_into(const Content& content) {
    const Content* at = &content;
    while (const StyledElem* styled = content_as<StyledElem>(*at)) at = &styled->child;
    const SequenceElem* seq = content_as<SequenceElem>(*at);
    if (!seq) return false;
    for (const Content& child : seq->children)
        if (content_is<ParbreakElem>(child)) return true;
    return false;
}

bool descends(const WalkKinds& kinds, const Content& content) {
    const ElementRecord* record = content.record();
    return (record == kinds.styled || record == kinds.sequence) && descends_into(content);
}

// A paragraph break ends a run unless a list goes on through it: the item
// before it or after it (a loose list's items join across breaks).
bool ends_run(const SharedVector<Content>& children, std::size_t at) {
    if (at + 1 < children.size() && is_item(children[at + 1])) return false;
    for (std::size_t before = at; before-- > 0;) {
        if (content_is<SpaceElem>(children[before])) continue;
        return !is_item(children[before]);
    }
    return true;
}

// The first of `nodes` from `at` on whose kind may end a run: a break, a
// styled child or a sequence. Every child of the document is asked, by its
// record alone, in a loop that calls nothing and so keeps the kinds in
// registers.
[[gnu::noinline]] std::size_t next_that_may_end(const Content* nodes, std::size_t at,
                                                std::size_t size) {
    const WalkKinds& kinds = walk_kinds();
    const ElementRecord* const pagebreak = kinds.pagebreak;
    const ElementRecord* const parbreak = kinds.parbreak;
    const ElementRecord* const styled = kinds.styled;
    const ElementRecord* const sequence = kinds.sequence;
    for (; at < size; ++at) {
        const ElementRecord* record = nodes[at].record();
        if (record == pagebreak || record == parbreak || record == styled || record == sequence)
            break;
    }
    return at;
}

// Just past the run that starts at `from`: after a paragraph break no list
// goes on through, or after a page break (which no group takes either).
std::size_t run_end(const SharedVector<Content>& children, std::size_t from) {
    const WalkKinds& kinds = walk_kinds();
    const Content* const nodes = children.data();
    const std::size_t size = children.size();
    for (std::size_t at = next_that_may_end(nodes, from, size); at < size;
         at = next_that_may_end(nodes, at + 1, size)) {
        const ElementRecord* record = nodes[at].record();
        if (record == kinds.pagebreak || (record == kinds.parbreak && ends_run(children, at)))
            return at + 1;
        if (at > from && descends(kinds, nodes[at])) return at;
    }
    return size;
}

// The children of runs, by their identity: evaluation hands on the nodes
// of an unchanged paragraph (its text and equations come back from its
// memoised stretch as the same nodes), so the run after an edit elsewhere
// finds its children's hash instead of hashing every node again. The
// breaks that end a run are made anew by each evaluation of the markup
// around them and are hashed as they stand.
ContentRunMemory& run_children() {
    static NoDestructor<ContentRunMemory> memory;
    return *memory;
}

void hash_run_children(Hasher128& hasher, std::span<const Content> children) {
    const WalkKinds& kinds = walk_kinds();
    std::size_t kept = children.size();
    while (kept > 0 && kinds.break_or_space(children[kept - 1])) --kept;
    hasher.write_length_prefix(children.size());
    hasher.write_hash(run_children().digest(children.first(kept)));
    for (const Content& child : children.subspan(kept)) hash_content(hasher, child);
}

Hash128 children_digest(std::span<const Content> children) {
    Hasher128 hasher;
    hash_run_children(hasher, children);
    return hasher.finish128();
}

// The same for a stretch of runs, whose children hold the breaks between its
// runs, made anew by each evaluation: their identity is found again only
// where nothing changed, which the stretches kept by place already cover,
// so they are hashed as they stand and not kept among the runs' children.
Hash128 stretch_children_digest(std::span<const Content> children) {
    const WalkKinds& kinds = walk_kinds();
    std::size_t kept = children.size();
    while (kept > 0 && kinds.break_or_space(children[kept - 1])) --kept;
    Hasher128 nodes;
    nodes.write_length_prefix(kept);
    for (const Content& child : children.first(kept)) hash_content(nodes, child);
    Hasher128 hasher;
    hasher.write_length_prefix(children.size());
    hasher.write_hash(nodes.finish128());
    for (const Content& child : children.subspan(kept)) hash_content(hasher, child);
    return hasher.finish128();
}

// The children's digests of one sequence's runs, kept with the sequence's
// storage: the passes of a compilation visit the same document, so the
// second and the third find each run's digest by its place without reading
// a node. The entry holds the children, so their storage keeps its address
// and its nodes while kept (a shared vector is copied before it changes).
class SequenceDigests {
  public:
    explicit SequenceDigests(const SharedVector<Content>& children) : children_(children) {}
    bool holds(const SharedVector<Content>& children) const {
        return children_.data() == children.data() && children_.size() == children.size();
    }
    // A visit asks for its runs in order from the start.
    void start_visit() { next_ = 0; }
    // The digest of the run [at, end), worked out the first time it is asked.
    Hash128 digest(std::size_t at, std::size_t end) {
        while (next_ < runs_.size() && runs_[next_].at < at) ++next_;
        if (next_ < runs_.size() && runs_[next_].at == at && runs_[next_].end == end)
            return runs_[next_++].digest;
        const Run run{at, end,
                      children_digest(std::span<const Content>(children_.data() + at, end - at))};
        if (next_ < runs_.size() && runs_[next_].at == at) {
            runs_[next_] = run;
        } else {
            runs_.insert(runs_.begin() + std::ptrdiff_t(next_), run);
        }
        return runs_[next_++].digest;
    }

  private:
    struct Run {
        std::size_t at;
        std::size_t end;
        Hash128 digest;
    };
    SharedVector<Content> children_;
    // The runs looked up, by their first child (a pass looks up those a
    // pass before did, so they are met in the order kept).
    std::vector<Run> runs_;
    std::size_t next_ = 0;
};

// Puts `entry` first among `kept` under `lock`, and hands back the entry
// that falls past `limit` (none while there is room), for the caller to drop
// outside the lock.
template <class T>
std::unique_ptr<T> keep_first(std::mutex& lock, std::vector<std::unique_ptr<T>>& kept,
                              std::unique_ptr<T> entry, std::size_t limit) {
    std::unique_ptr<T> dropped;
    std::lock_guard guard(lock);
    kept.insert(kept.begin(), std::move(entry));
    if (kept.size() > limit) {
        dropped = std::move(kept.back());
        kept.pop_back();
    }
    return dropped;
}

// Whether two children read the same to the walk over a sequence and hash
// the same (`hash_content`): the same node, or one another evaluation made
// anew with the same kind, header, fields and span (its paragraphs' text
// and the breaks between them are made anew by each evaluation; the old
// node's field hash is kept in it, and the new one's is worked out once
// for every later use).
bool alike(const Content& a, const Content& b) {
    if (a.span().bits != b.span().bits || a.record() != b.record()) return false;
    const PackedElementHeader& x = *a.header();
    const PackedElementHeader& y = *b.header();
    if (&x == &y) return true;
    // What `hash_content` reads of a header besides its field hash.
    static_assert(sizeof(PackedElementHeader) == 80,
                  "a header field more: compare it here as hash_content hashes it");
    if (x.label != y.label || x.location_present != y.location_present ||
        (x.location_present && x.location != y.location) ||
        x.lifecycle.inline_word != y.lifecycle.inline_word ||
        !std::ranges::equal(x.lifecycle.overflow, y.lifecycle.overflow))
        return false;
    return content_field_hash(a) == content_field_hash(b);
}

// How many children two sequences share at their start and, of the rest,
// at their end, each pair alike.
CommonEnds alike_ends(std::span<const Content> before, std::span<const Content> now) {
    const std::size_t most = std::min(before.size(), now.size());
    CommonEnds ends;
    while (ends.prefix < most && alike(before[ends.prefix], now[ends.prefix])) ++ends.prefix;
    const std::size_t left = most - ends.prefix;
    while (ends.suffix < left &&
           alike(before[before.size() - 1 - ends.suffix], now[now.size() - 1 - ends.suffix]))
        ++ends.suffix;
    return ends;
}

// The stretches of one sequence's runs by their start, as `stretch_end`
// found them, with the digests of their children: the passes of a
// compilation visit the same sequence with the same chain, and the second
// and the third find each stretch by its place without walking its runs or
// reading a node. Which runs pass as they stand, and so where a stretch
// ends, is the chain's to say as well as the children's: a visit with
// another chain starts afresh. The entry holds the children, as a
// SequenceDigests entry does.
//
// An edited document's sequence takes over, from the entry of the one
// before it, the stretches that lie in the start or the end the two share
// with everything `stretch_end` read to find them (see `take_over`), so
// that its first visit walks and hashes only the children around the edit.
class SequenceStretches {
  public:
    struct Stretch {
        std::size_t at;
        std::size_t end;
        // Its runs; below 2 where no stretch starts at `at`.
        std::size_t runs;
        std::optional<Hash128> digest;
    };

    explicit SequenceStretches(const SharedVector<Content>& children) : children_(children) {}
    bool holds(const SharedVector<Content>& children) const {
        return children_.data() == children.data() && children_.size() == children.size();
    }
    // A visit asks for its stretches in order from the start.
    void start_visit(const Hash128& chain) {
        if (chain != chain_) {
            stretches_.clear();
            chain_ = chain;
        }
        next_ = 0;
    }
    // The stretch kept for `at`, or null.
    Stretch* find(std::size_t at) {
        while (next_ < stretches_.size() && stretches_[next_].at < at) ++next_;
        return next_ < stretches_.size() && stretches_[next_].at == at ? &stretches_[next_]
                                                                       : nullptr;
    }
    // Keeps the stretch found for `at` (after a `find` of it that found none).
    Stretch& keep(std::size_t at, std::size_t end, std::size_t runs) {
        return *stretches_.insert(stretches_.begin() + std::ptrdiff_t(next_),
                                  Stretch{at, end, runs, std::nullopt});
    }
    Hash128 digest(Stretch& stretch) const {
        if (!stretch.digest)
            stretch.digest = stretch_children_digest(
                std::span<const Content>(children_.data() + stretch.at, stretch.end - stretch.at));
        return *stretch.digest;
    }

    // Whether `children` may be an edit of this entry's: they share the
    // first or the last child.
    bool edited_into(const SharedVector<Content>& children) const {
        if (children.empty() || children_.empty()) return false;
        return alike(children_.front(), children.front()) ||
               alike(children_.back(), children.back());
    }
    // Takes over from `last`, the entry of the sequence this one's children
    // were edited from, the stretches found with the same chain that stand
    // in the children the two share: one in the shared start whose walk
    // read no child past it (its runs, the child after them and the run
    // that follows, with the child after that), or, where the two are as
    // long, one in the shared end with the child before it (not a space: a
    // paragraph break looks back over spaces for a list item). Such a
    // stretch's end, runs and digest are what a walk of this entry's
    // children finds.
    // Answers how many were taken over. On an entry not yet visited. An
    // entry that found no stretch of two runs or more (a sequence of plain
    // blocks, whose quiet runs are found again by their identity) spares
    // less than the comparison costs, and is not taken over from.
    std::size_t take_over(const SequenceStretches& last, const Hash128& chain) {
        if (last.chain_ != chain ||
            std::ranges::none_of(last.stretches_,
                                 [](const Stretch& stretch) { return stretch.runs >= 2; }))
            return 0;
        const SharedVector<Content>& before = last.children_;
        const CommonEnds ends = alike_ends(before, children_);
        const std::size_t shared_end = before.size() - ends.suffix;
        // Only where the two are as long: an edit that puts children in or
        // takes some out numbers the spans anew, and little is shared then.
        const bool same_length = before.size() == children_.size();
        chain_ = chain;
        for (const Stretch& stretch : last.stretches_) {
            if (stretch.end < ends.prefix) {
                if (run_end(children_, stretch.end) < ends.prefix) stretches_.push_back(stretch);
            } else if (same_length && stretch.at > shared_end &&
                       !content_is<SpaceElem>(before[stretch.at - 1])) {
                stretches_.push_back(stretch);
            }
        }
        return stretches_.size();
    }
    // The children, handed out of an entry that is done with.
    SharedVector<Content> release_children() && { return std::move(children_); }

  private:
    SharedVector<Content> children_;
    Hash128 chain_;
    std::vector<Stretch> stretches_;
    std::size_t next_ = 0;
};

// The sequences visited last. A visit takes its sequence's entry out and
// puts it back after, so no two threads share one (a second visit of the
// same sequence at the same time works its entry out for itself).
template <class Entry>
class RecentSequences {
  public:
    std::unique_ptr<Entry> take(const SharedVector<Content>& children) {
        return take_first([&](const Entry& entry) { return entry.holds(children); });
    }
    // The entry of a sequence that `children` may be an edit of.
    std::unique_ptr<Entry> take_edited(const SharedVector<Content>& children) {
        return take_first([&](const Entry& entry) { return entry.edited_into(children); });
    }
    void give_back(std::unique_ptr<Entry> entry) {
        // An old document's sequence may be the last hold on its nodes:
        // dropped outside the lock.
        keep_first(lock_, kept_, std::move(entry), kKept);
    }

  private:
    // The most recently kept entry that `matches`, taken out.
    template <class Matches>
    std::unique_ptr<Entry> take_first(Matches matches) {
        std::lock_guard guard(lock_);
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            if (!matches(**it)) continue;
            std::unique_ptr<Entry> found = std::move(*it);
            kept_.erase(it);
            return found;
        }
        return nullptr;
    }

    static constexpr std::size_t kKept = 8;
    std::mutex lock_;
    std::vector<std::unique_ptr<Entry>> kept_;
};

RecentSequences<SequenceDigests>& recent_sequences() {
    static NoDestructor<RecentSequences<SequenceDigests>> sequences;
    return *sequences;
}

RecentSequences<SequenceStretches>& recent_stretches() {
    static NoDestructor<RecentSequences<SequenceStretches>> sequences;
    return *sequences;
}

Hash128 chain_digest(StyleChain chain) {
    Hasher128 hasher;
    hash_style_chain(hasher, chain);
    return hasher.finish128();
}

// Which pass of its compilation a root realization serves, as the runs can
// tell it: every compilation's first pass asks the empty index, and each
// later one an index the pass before built. A run asks other answers in each
// pass, so it keeps a form for each, and the forms are kept apart by pass:
// a run's lookup then finds first the form the same pass took last time,
// instead of checking the others' questions until an answer differs (and
// passing that check's questions on to the pass). Two compilations at once
// only mix the counts, and a lookup still takes any valid form, so the count
// moves no result, only which form is tried first.
class PassOrdinals {
  public:
    static constexpr uint64_t kLast = 5;
    uint64_t of(const Introspector& index) {
        const bool empty = index.elements().empty() && index.page_count() == 0;
        std::lock_guard guard(lock_);
        if (empty) {
            last_ = nullptr;
            ordinal_ = 1;
        } else if (&index != last_ || index.elements().data() != last_elements_) {
            last_ = &index;
            last_elements_ = index.elements().data();
            ordinal_ = std::min(ordinal_ + 1, kLast);
        }
        return ordinal_;
    }

  private:
    std::mutex lock_;
    const Introspector* last_ = nullptr;
    const IndexedElement* last_elements_ = nullptr;
    uint64_t ordinal_ = 1;
};

PassOrdinals& pass_ordinals() {
    static NoDestructor<PassOrdinals> ordinals;
    return *ordinals;
}

// What a run's key holds but the pass it is kept for: `chain` and
// `children` are the digests of the chain the run is visited with and of its
// children. Written once a run; each pass's key is finished from a copy.
Hasher128 run_key_start(const RealizeState& state, const Hash128& chain, const Hash128& children) {
    static constexpr uint64_t kRunIdentity = 0x71726c2d72756e73;
    Hasher128 hasher;
    hasher.write_u64(kRunIdentity);
    hasher.write_address(state.engine->routines);
    hasher.write_hash(*state.plain_locator);
    hasher.write_u64(uint64_t{state.after_paragraph} | uint64_t{state.saw_paragraph_break} << 1 |
                     uint64_t{state.root} << 2 | uint64_t{metadata_of(state) != nullptr} << 3 |
                     uint64_t{state.settled != nullptr} << 4);
    hasher.write_hash(chain);
    hasher.write_hash(children);
    return hasher;
}

void take_run(RealizeState& state, const Rc<SegmentRun>& kept, StyleChain outer) {
    const SegmentRun& run = *kept;
    const std::size_t start = state.output.size();
    run.pairs.take(*state.arenas, outer, state.output);
    for (const auto& [key, uses] : run.located) locator_skip_uses(state.locator, key, uses);
    // Only a stretch being realized records around a run taken.
    SegmentRecording* stretch = state.recording;
    if (stretch) {
        for (const auto& [key, uses] : run.located) stretch->count_located(key, uses);
        stretch->metadata.insert(stretch->metadata.end(), run.metadata.begin(), run.metadata.end());
        for (std::size_t settle : run.settles)
            stretch->settles.push_back(start + settle - stretch->start);
        stretch->runs += run.runs;
    }
    if (DocumentMetadata* metadata = metadata_of(state)) {
        for (const auto& [step, list] : run.metadata) {
            if (step == MetadataStep::document)
                document_metadata_populate(*metadata, list);
            else
                document_metadata_populate_locale(*metadata, list);
        }
    }
    for (std::size_t settle : run.settles) {
        const std::size_t end = start + settle;
        state.settled->settled(
            std::span<const RealizedPair>(state.output).subspan(state.told, end - state.told), 0);
        state.told = end;
        state.plain_end = end;
    }
    state.after_paragraph = run.after_paragraph;
    state.saw_paragraph_break = run.saw_paragraph_break;
    state.root = run.root;
    state.show_applications += run.show_applications;
    state.arenas->keep(kept);
    reused.fetch_add(run.runs, std::memory_order_relaxed);
}

// The pass's inputs as the runs of one sequence ask them: made once for all
// its runs, so that the answers one run's check asks are known to the next.
struct PassHandles {
    explicit PassHandles(const PassContext& engine)
        : host(host_handle(*engine.host)),
          introspector(engine_introspector(engine)),
          trace(trace_handle(*engine.trace)),
          route(NestingRoute::track(*engine.route)),
          sink(*engine.sink) {}
    const Tracked<CompileHost> host;
    const TrackedIntrospector introspector;
    const Tracked<TraceTarget> trace;
    const Tracked<NestingRoute> route;
    const TrackedMut<DiagnosticSink> sink;
};

// The keys of a run's forms: the one for the pass it is realized in, where
// a form it makes is kept, and those of the passes before it, tried when
// that one holds none that is valid: the first pass's first (a run that
// asks nothing of the index is taken from the form the first pass made, in
// every pass), then the others from the latest.
struct RunKeys {
    Hasher128 start;
    uint64_t pass;
    Hash128 key(uint64_t of_pass) const {
        Hasher128 hasher = start;
        hasher.write_u64(of_pass);
        return hasher.finish128();
    }
    // The pass tried after `tried`, or 0 after the last.
    uint64_t after(uint64_t tried) const {
        if (tried == pass) return pass > 1 ? 1 : 0;
        if (tried == 1) return pass > 2 ? pass - 1 : 0;
        return tried > 2 ? tried - 1 : 0;
    }
};

// The first valid form kept under `keys` (`key` is the pass's own), the
// pass's form first and then those of the passes before it.
std::optional<Rc<SegmentRun>> find_kept(SegmentCache& cache, const RunKeys& keys,
                                        const Hash128& key, const PassHandles& handles,
                                        const Tracked<RealizeProgress>& progress) {
    for (uint64_t pass = keys.pass; pass != 0; pass = keys.after(pass))
        if (std::optional<Rc<SegmentRun>> hit = cache.lookup(
                pass == keys.pass ? key : keys.key(pass), handles.host, handles.introspector,
                handles.trace, handles.route, progress, handles.sink))
            return hit;
    return std::nullopt;
}

// The realization's state as the memo body of a run or a stretch visits in:
// the body's pass context, its run's stores, its introspector and its
// recording, put back as they were by `restore`.
class BodyState {
  public:
    BodyState(RealizeState& state, MemoBodyContext& context, SegmentRun& run,
              const TrackedIntrospector& introspector, SegmentRecording& recording)
        : state_(state),
          engine_(state.engine),
          arenas_(state.arenas),
          introspector_(state.introspector),
          recording_(state.recording),
          applications_(state.show_applications) {
        state.engine = &context.engine;
        state.arenas = &run.arenas;
        state.introspector = introspector;
        state.recording = &recording;
    }
    BodyState(const BodyState&) = delete;
    BodyState& operator=(const BodyState&) = delete;

    void restore() {
        state_.engine = engine_;
        state_.arenas = arenas_;
        state_.introspector = introspector_;
        state_.recording = recording_;
    }
    // The stretch being realized around the body, if any.
    SegmentRecording* outer_recording() const { return recording_; }

    // What the body did beyond its pairs, kept in `run`, whose show rule
    // applications are then asked of the progress.
    void keep_in(SegmentRun& run, SegmentRecording& recording,
                 const Tracked<RealizeProgress>& progress) const {
        run.located = std::move(recording.located);
        run.metadata = std::move(recording.metadata);
        run.settles = std::move(recording.settles);
        run.show_applications = state_.show_applications - applications_;
        run.after_paragraph = state_.after_paragraph;
        run.saw_paragraph_break = state_.saw_paragraph_break;
        run.root = state_.root;
        (void)progress.ask(ProgressCall{ProgressCall::applications, {}, run.show_applications});
    }

  private:
    RealizeState& state_;
    PassContext* engine_;
    RealizationArenas* arenas_;
    const TrackedIntrospector introspector_;
    SegmentRecording* recording_;
    std::size_t applications_;
};

DiagResult<void> realize_run(RealizeState& state, const PassHandles& handles,
                             std::span<const Content> children, StyleChain chain,
                             const RunKeys& keys) {
    static NoDestructor<SegmentCache> cache;
    PassContext& engine = *state.engine;
    const RealizeProgress progress{&state.locator, state.show_applications};
    const Tracked<RealizeProgress> progress_handle(progress);
    const Hash128 key = keys.key(keys.pass);
    if (std::optional<Rc<SegmentRun>> hit =
            find_kept(*cache, keys, key, handles, progress_handle)) {
        take_run(state, *hit, chain);
        return {};
    }
    std::optional<DiagnosticList> failure;
    auto body = [&](const Tracked<CompileHost>& host, const TrackedIntrospector& introspector,
                    const Tracked<TraceTarget>& trace, const Tracked<NestingRoute>& route,
                    const Tracked<RealizeProgress>& progress,
                    const TrackedMut<DiagnosticSink>& sink) -> Rc<SegmentRun> {
        Rc<SegmentRun> made = make_rc<SegmentRun>();
        // Filled here, on this thread, before anything else sees it.
        SegmentRun* run = made.get_mut_if_unique();
        // The pairs point into the run's stores whether or not it is kept.
        state.arenas->keep(made);
        MemoBodyContext context(engine, host, introspector, trace, route);
        SegmentRecording recording(progress, state.output.size());
        BodyState inside(state, context, *run, introspector, recording);
        SegmentRecording* stretch = inside.outer_recording();
        DiagResult<void> visited = [&]() -> DiagResult<void> {
            for (const Content& child : children) QTRY(realize_visit(state, child, chain));
            return {};
        }();
        inside.restore();
        context.hand_on(sink);
        if (!visited) {
            failure = std::move(visited).error();
            return {};
        }
        if (state.open != 0 ||
            !run->pairs.store(std::span<const RealizedPair>(state.output).subspan(recording.start),
                              chain)) {
            if (stretch) stretch->unusable = true;
            return {};
        }
        run->children.assign(children.begin(), children.end());
        inside.keep_in(*run, recording, progress);
        if (stretch) {
            for (const auto& [key, uses] : run->located) stretch->count_located(key, uses);
            stretch->metadata.insert(stretch->metadata.end(), run->metadata.begin(),
                                     run->metadata.end());
            for (std::size_t settle : run->settles)
                stretch->settles.push_back(recording.start + settle - stretch->start);
            ++stretch->runs;
        }
        stored.fetch_add(1, std::memory_order_relaxed);
        return made;
    };
    cache->run_keyed_after(
        [&](const Rc<SegmentRun>& run) -> std::optional<Hash128> {
            if (!run) return std::nullopt;
            return key;
        },
        body, handles.host, handles.introspector, handles.trace, handles.route, progress_handle,
        handles.sink);
    if (failure) return std::unexpected(std::move(*failure));
    return {};
}

// Runs of breaks, spaces and blocks whose headers asked for no show step
// when they were last visited (a node's header does not change), so that
// visiting them again asks only their kinds and the chain.
ContentRunMemory& quiet_runs() {
    static NoDestructor<ContentRunMemory> memory;
    return *memory;
}

// Whether a quiet run's end follows from its nodes' kinds alone: it ends at
// a page break and holds no paragraph break (no list joins across a break
// in it, and whether a child descends is the child's own).
bool ends_by_its_kinds(std::span<const Content> run) {
    const WalkKinds& kinds = walk_kinds();
    if (run.empty() || run.back().record() != kinds.pagebreak) return false;
    for (const Content& child : run)
        if (child.record() == kinds.parbreak) return false;
    return true;
}

// The lengths of quiet runs that end at a page break and hold no paragraph
// break, by their first node. Such a run's end follows from its nodes' kinds
// alone (no list joins across a break in it, and whether a child descends is
// its own), so the same nodes, found among the quiet runs, end where they did
// without the children being walked again to find it. A length kept for the
// node at another place, or for an old node at the same address, is checked
// by that find.
class QuietRunEnds {
  public:
    std::size_t length(const Content& first) const {
        std::lock_guard guard(lock_);
        auto it = lengths_.find(Key{first.header(), first.span().bits});
        return it == lengths_.end() ? 0 : it->second;
    }
    void keep(std::span<const Content> run) {
        if (!ends_by_its_kinds(run)) return;
        std::lock_guard guard(lock_);
        if (lengths_.size() >= kMostKept) lengths_.clear();
        lengths_.insert_or_assign(Key{run.front().header(), run.front().span().bits}, run.size());
    }

  private:
    struct Key {
        const void* header;
        uint64_t span;
        bool operator==(const Key&) const = default;
        template <class H>
        friend H AbslHashValue(H state, const Key& key) {
            return H::combine(std::move(state), key.header, key.span);
        }
    };
    static constexpr std::size_t kMostKept = std::size_t{1} << 14;
    mutable std::mutex lock_;
    absl::flat_hash_map<Key, std::size_t> lengths_;
};

QuietRunEnds& quiet_run_ends() {
    static NoDestructor<QuietRunEnds> ends;
    return *ends;
}

// The quiet runs of a sequence's last visit that end by their kinds, by
// their place. An edited document's sequence is compared with the one
// before it once, and a run that starts in the start or the end the two
// share and lies wholly inside it is the kept run: it ends where it did and
// is quiet with the kinds it had, without its nodes being looked up among
// the quiet runs.
struct VisitedRuns {
    struct Run {
        std::size_t at;
        std::size_t length;
        Hash128 kinds;
        // How many children it starts with of its first child's kind, where
        // a visit learnt it (more than one), or 0.
        std::size_t leading;
    };
    // Held, so the nodes keep their addresses while kept.
    SharedVector<Content> children;
    std::vector<Run> runs;
    // How many keys the visit's locator had counted at its end: about as
    // many as the next visit will count, so its table is made that large
    // at once instead of growing from empty in every pass.
    std::size_t located_keys = 0;
};

// The runs of a visit's sequence against the last visit's.
class KeptRuns {
  public:
    KeptRuns(const VisitedRuns* last, const SharedVector<Content>& now) : last_(last) {
        if (!last_) return;
        ends_ = common_ends(last_->children, now);
        n_ = now.size();
    }
    // The kept run that stands at `at` now, if any; asked in the order of
    // `at`.
    const VisitedRuns::Run* at(std::size_t at) {
        if (!last_) return nullptr;
        std::size_t then = 0;
        if (at < ends_.prefix) {
            then = at;
        } else if (at >= n_ - ends_.suffix) {
            then = at - n_ + last_->children.size();
        } else {
            return nullptr;
        }
        const std::vector<VisitedRuns::Run>& runs = last_->runs;
        while (next_ < runs.size() && runs[next_].at < then) ++next_;
        if (next_ == runs.size() || runs[next_].at != then) return nullptr;
        const VisitedRuns::Run& run = runs[next_];
        if (at < ends_.prefix && at + run.length > ends_.prefix) return nullptr;
        return &run;
    }

  private:
    const VisitedRuns* last_;
    CommonEnds ends_;
    std::size_t n_ = 0;
    std::size_t next_ = 0;
};

// The last visits' runs. A visit takes the entry it is compared with out and
// puts its own back after, so no two threads share one.
class RecentVisits {
  public:
    // The entry of the same sequence, or else of one that shares its first
    // or its last node (the same document edited).
    std::unique_ptr<VisitedRuns> take(const SharedVector<Content>& children) {
        if (children.empty()) return nullptr;
        std::lock_guard guard(lock_);
        auto same = [](const Content& a, const Content& b) {
            return a.header() == b.header() && a.span().bits == b.span().bits;
        };
        for (auto it = kept_.begin(); it != kept_.end(); ++it) {
            const SharedVector<Content>& kept = (*it)->children;
            if (kept.empty()) continue;
            if ((kept.data() == children.data() && kept.size() == children.size()) ||
                same(kept.front(), children.front()) || same(kept.back(), children.back())) {
                std::unique_ptr<VisitedRuns> found = std::move(*it);
                kept_.erase(it);
                return found;
            }
        }
        return nullptr;
    }
    void give_back(std::unique_ptr<VisitedRuns> visited) {
        std::unique_ptr<VisitedRuns> dropped = keep_first(lock_, kept_, std::move(visited), kKept);
        if (dropped) release_at_eviction(std::move(dropped->children));
    }

  private:
    static constexpr std::size_t kKept = 4;
    std::mutex lock_;
    std::vector<std::unique_ptr<VisitedRuns>> kept_;
};

RecentVisits& recent_visits() {
    static NoDestructor<RecentVisits> visits;
    return *visits;
}

// Where the run that starts at `at` ends, and what was kept for it among the
// quiet runs: from the length kept for its first node where that holds.
std::size_t quiet_run_end(const SharedVector<Content>& children, std::size_t at,
                          std::optional<Hash128>& quiet) {
    const std::size_t kept = quiet_run_ends().length(children[at]);
    if (kept > 0 && kept <= children.size() - at &&
        children[at + kept - 1].record() == walk_kinds().pagebreak) {
        quiet = quiet_runs().find(std::span<const Content>(children.data() + at, kept));
        if (quiet) return at + kept;
    }
    const std::size_t end = run_end(children, at);
    quiet = quiet_runs().find(std::span<const Content>(children.data() + at, end - at));
    return end;
}

// Whether the run holds only breaks, spaces and plain blocks, which cost
// less to visit than to look up.
bool run_plain(RealizeState& state, std::span<const Content> run, StyleChain chain) {
    const WalkKinds& kinds = walk_kinds();
    for (const Content& child : run)
        if (!kinds.break_or_space(child) && !passes_as_is(state, child, chain)) return false;
    return true;
}

// What a quiet run keeps of its kinds: the one kind of block it holds
// besides breaks and spaces (none for a run of those alone), or that it
// holds more than one. Its nodes are the same while it is found, so their
// kinds are too.
constexpr uint64_t kSoleKind = 1;

Hash128 quiet_kinds(std::span<const Content> run) {
    const WalkKinds& kinds = walk_kinds();
    const ElementRecord* sole = nullptr;
    for (const Content& child : run) {
        if (kinds.break_or_space(child)) continue;
        if (sole && child.record() != sole) return Hash128{};
        sole = child.record();
    }
    return Hash128{reinterpret_cast<uintptr_t>(sole), kSoleKind};
}

// The same for a quiet run, with each kind of block asked once: what lets a
// block pass (its kind, the chain, no group open) holds for every block of
// its kind, so a run of one kind asks its first block alone.
bool quiet_run_plain(RealizeState& state, std::span<const Content> run, StyleChain chain,
                     const Hash128& kept) {
    const WalkKinds& kinds = walk_kinds();
    if (kept.hi == kSoleKind) {
        const auto* sole = reinterpret_cast<const ElementRecord*>(kept.lo);
        if (!sole) return true;
        for (const Content& child : run)
            if (child.record() == sole) return passes_as_is_quiet(state, child, chain);
        return true;
    }
    const ElementRecord* passing = nullptr;
    for (const Content& child : run) {
        if (child.record() == passing || kinds.break_or_space(child)) continue;
        if (!passes_as_is_quiet(state, child, chain)) return false;
        passing = child.record();
    }
    return true;
}

// The pairs of blocks that go to the output as they stand, with one chain,
// made as they are inserted.
struct PairsAsTheyStand {
    using iterator_category = std::forward_iterator_tag;
    using value_type = RealizedPair;
    using difference_type = std::ptrdiff_t;
    using pointer = const RealizedPair*;
    using reference = RealizedPair;

    const Content* at;
    StyleChain chain;

    RealizedPair operator*() const { return RealizedPair{at, chain}; }
    PairsAsTheyStand& operator++() {
        ++at;
        return *this;
    }
    PairsAsTheyStand operator++(int) {
        PairsAsTheyStand before = *this;
        ++at;
        return before;
    }
    bool operator==(const PairsAsTheyStand& other) const { return at == other.at; }
};

void send_as_they_stand(std::vector<RealizedPair>& output, std::span<const Content> blocks,
                        StyleChain chain) {
    if (output.capacity() - output.size() < blocks.size())
        output.reserve(std::max(output.size() + blocks.size(), 2 * output.capacity()));
    output.insert(output.end(), PairsAsTheyStand{blocks.data(), chain},
                  PairsAsTheyStand{blocks.data() + blocks.size(), chain});
}

// A run of breaks, spaces and plain blocks found among the quiet runs,
// visited as `realize_visit` visits each child, with each kind of block
// asked once: what lets a block pass as it is (its kind, the chain, no group
// open) holds for every later block of that kind while no group is open.
//
// `leading`, where more than one, is how many children the run starts with
// of its first child's kind, as kept for its nodes; it is set to that count
// where the visit learns it.
DiagResult<void> visit_quiet_run(RealizeState& state, std::span<const Content> run,
                                 StyleChain chain, std::size_t& leading) {
    const WalkKinds& kinds = walk_kinds();
    const bool paragraph = std::holds_alternative<PagedParagraph>(state.kind->variant);
    const ElementRecord* passing = nullptr;
    std::size_t i = 0;
    while (i < run.size()) {
        const Content& child = run[i];
        if (child.record() == passing && state.open == 0) {
            // The blocks of the kind that follow go to the output as they
            // stand, all at once: sending one opens no group.
            std::size_t end = i + 1;
            if (i == 1 && leading > 1) {
                end = leading;
            } else {
                while (end < run.size() && run[end].record() == passing) ++end;
                if (i == 1) leading = end;
            }
            if (!paragraph) state.after_paragraph = false;
            note_plain_pairs(state, state.output.size(), end - i);
            send_as_they_stand(state.output, run.subspan(i, end - i), chain);
            i = end;
            continue;
        }
        ++i;
        passing = nullptr;
        if (!kinds.break_or_space(child) && pass_quiet_block(state, child, chain)) {
            passing = child.record();
            continue;
        }
        QTRY(realize_visit(state, child, chain));
    }
    return {};
}

}  // namespace

namespace {

// Whether runs of the children are looked up, as `visits_in_segments` asks
// it, but for a recording: a stretch being realized visits its runs as the
// sequence would.
bool segments_apply(const RealizeState& state) {
    if (!reuse_on.load(std::memory_order_relaxed) || memo_single_compilation() || !state.root ||
        !state.plain_locator || !std::holds_alternative<PagedRoot>(state.kind->variant))
        return false;
    const PassContext& engine = *state.engine;
    return engine.host && engine.trace && engine.sink && engine.route;
}

// What the visit of one sequence's children keeps while it goes.
struct SegmentWalk {
    RealizeState& state;
    const SharedVector<Content>& children;
    StyleChain chain;
    KeptRuns& kept_runs;
    VisitedRuns& visited;
    std::optional<PassHandles> handles;
    bool chain_known = false;
    Hash128 chain_key;
    uint64_t pass = 1;
    std::unique_ptr<SequenceDigests> digests;
    std::unique_ptr<SequenceStretches> stretches;

    void start_chain_key() {
        if (chain_known) return;
        chain_key = chain_digest(chain);
        chain_known = true;
    }
    // The pass's inputs, made once for all the sequence's runs.
    void start_lookups() {
        if (handles) return;
        handles.emplace(*state.engine);
        start_chain_key();
        pass = pass_ordinals().of(handles->introspector.get());
        digests = recent_sequences().take(children);
        if (!digests) digests = std::make_unique<SequenceDigests>(children);
        digests->start_visit();
    }
    // The stretches the last visit of the sequence found, by place.
    void start_stretches() {
        if (stretches) return;
        start_chain_key();
        stretches = recent_stretches().take(children);
        if (!stretches) {
            stretches = std::make_unique<SequenceStretches>(children);
            if (std::unique_ptr<SequenceStretches> last =
                    recent_stretches().take_edited(children)) {
                taken_over.fetch_add(stretches->take_over(*last, chain_key),
                                     std::memory_order_relaxed);
                release_at_eviction(std::move(*last).release_children());
            }
        }
        stretches->start_visit(chain_key);
    }
    ~SegmentWalk() {
        if (digests) recent_sequences().give_back(std::move(digests));
        if (stretches) recent_stretches().give_back(std::move(stretches));
    }
};

// Visits the piece of the children that starts at `at`: a child alone, or a
// run (visited as it stands where that costs less, else looked up with
// `handles`), and answers where it ends. `segments`: runs are looked up.
DiagResult<std::size_t> visit_piece(SegmentWalk& walk, std::size_t at, bool segments,
                                    const PassHandles* handles) {
    RealizeState& state = walk.state;
    const SharedVector<Content>& children = walk.children;
    const StyleChain chain = walk.chain;
    const Content& child = children[at];
    if (state.open != 0 || !segments || descends(walk_kinds(), child)) {
        QTRY(realize_visit(state, child, chain));
        return at + 1;
    }
    std::optional<Hash128> quiet;
    std::size_t end = 0;
    const VisitedRuns::Run* kept = walk.kept_runs.at(at);
    if (kept) {
        end = at + kept->length;
        quiet = kept->kinds;
    } else {
        end = quiet_run_end(children, at, quiet);
    }
    // Breaks, spaces and plain blocks cost less to visit than to look up.
    const std::span<const Content> run(children.data() + at, end - at);
    if (quiet ? quiet_run_plain(state, run, chain, *quiet) : run_plain(state, run, chain)) {
        if (quiet) {
            quiet_visits.fetch_add(1, std::memory_order_relaxed);
            std::size_t leading = kept ? kept->leading : 0;
            QTRY(visit_quiet_run(state, run, chain, leading));
            if (kept || ends_by_its_kinds(run))
                walk.visited.runs.push_back({at, run.size(), *quiet, leading});
            return end;
        }
        const Hash128 kinds = quiet_kinds(run);
        quiet_runs().keep(run, kinds);
        quiet_run_ends().keep(run);
        if (ends_by_its_kinds(run)) walk.visited.runs.push_back({at, run.size(), kinds, 0});
        for (; at < end; ++at) QTRY(realize_visit(state, children[at], chain));
        return end;
    }
    // The sequence's runs are visited in the same pass context, at the
    // same nesting, between groups, with the same chain.
    walk.start_lookups();
    if (!handles) handles = &*walk.handles;
    const RunKeys keys{run_key_start(state, walk.chain_key, walk.digests->digest(at, end)),
                       walk.pass};
    QTRY(realize_run(state, *handles, run, chain, keys));
    return end;
}

// Stretches of runs: the runs from one child to the next that closes a
// stretch are looked up as one, so that a pass whose runs all hold checks
// the stretch's questions once (a question many of its runs ask, once) and
// takes its pairs at once. A stretch that does not hold is realized run by
// run as before, each run looked up, and kept for the next time. A stretch
// closes after a run whose length and first child (its kind, a text's
// length) mix to one in kStretchSpread, so that a paragraph put in or taken
// out moves the stretches around it alone; after kMostStretchRuns runs;
// before a run of plain blocks (visited as it stands); or before a child the
// visit descends into. The kind is mixed in by its name, not its record's
// address, so that the same document is cut alike in every process (and
// realization costs the same from one run of the program to the next).
constexpr std::size_t kStretchSpread = 16;
constexpr std::size_t kFewestStretchRuns = 4;
constexpr std::size_t kMostStretchRuns = 64;

uint64_t kind_bits(const ElementRecord& record) {
    uint64_t bits = record.name.size();
    for (const char c : record.name) bits = (bits << 5) ^ (bits >> 59) ^ uint8_t(c);
    return bits;
}

bool closes_stretch(std::span<const Content> run) {
    uint64_t bits = run.size() ^ kind_bits(*run.front().record());
    if (const TextElem* text = content_as<TextElem>(run.front())) bits ^= text->text.size() << 20;
    bits *= 0x9e3779b97f4a7c15ull;
    return (bits >> 59) % kStretchSpread == 0;
}

// Whether the run is one the visit sends as it stands (breaks, spaces and
// plain blocks, which cost less to visit than to look up): such runs stay
// out of stretches. Most runs' first block is of a kind that is never plain.
bool run_passes(RealizeState& state, std::span<const Content> run, StyleChain chain) {
    const WalkKinds& kinds = walk_kinds();
    for (const Content& child : run) {
        if (kinds.break_or_space(child)) continue;
        if (!kind_answers_of(state, child.element()).plain) return false;
        break;
    }
    return run_plain(state, run, chain);
}

// Just past the stretch of runs that starts at `at`, with how many runs it
// holds (where a run ends is the children's own, as `run_end` finds it).
std::size_t stretch_end(RealizeState& state, StyleChain chain,
                        const SharedVector<Content>& children, std::size_t at, std::size_t& runs) {
    const WalkKinds& kinds = walk_kinds();
    runs = 0;
    std::size_t end = at;
    std::size_t run = at;
    while (end < children.size()) {
        const std::size_t next = run_end(children, end);
        if (run_passes(state, std::span<const Content>(children.data() + end, next - end), chain))
            break;
        run = end;
        end = next;
        ++runs;
        if (end >= children.size() || descends(kinds, children[end]) || runs == kMostStretchRuns ||
            (runs >= kFewestStretchRuns &&
             closes_stretch(std::span<const Content>(children.data() + run, end - run))))
            break;
    }
    // The last run of a sequence that ends in no break may leave a group
    // open, which no stretch can keep: it is looked up alone.
    const ElementRecord* last = end > at ? children[end - 1].record() : nullptr;
    if (end == children.size() && runs > 1 && last != kinds.parbreak && last != kinds.pagebreak) {
        --runs;
        return run;
    }
    return end;
}

SegmentCache& stretch_cache() {
    static NoDestructor<SegmentCache> cache;
    return *cache;
}

std::atomic<uint64_t> stretches_taken{0};

// The stretch [from, to) of runs, looked up as one (its key also reads the
// flags the visit carries at its start), else visited piece by piece and
// kept. Answers where the visit goes on: `to`, unless a piece realized anew
// ends elsewhere (such a stretch is not kept). Where stretches end is a
// choice of what to look up together, not part of what is realized: a
// stretch kept is taken only for the same children visited the same way.
DiagResult<std::size_t> realize_stretch(SegmentWalk& walk, SequenceStretches::Stretch& stretch) {
    RealizeState& state = walk.state;
    const StyleChain chain = walk.chain;
    const std::size_t from = stretch.at;
    const std::size_t to = stretch.end;
    walk.start_lookups();
    static constexpr uint64_t kStretchIdentity = 0x71726c2d73747274;
    Hasher128 start = run_key_start(state, walk.chain_key, walk.stretches->digest(stretch));
    start.write_u64(kStretchIdentity);
    const RunKeys keys{start, walk.pass};
    const PassHandles& handles = *walk.handles;
    SegmentCache& cache = stretch_cache();
    const RealizeProgress progress{&state.locator, state.show_applications};
    const Tracked<RealizeProgress> progress_handle(progress);
    const Hash128 key = keys.key(keys.pass);
    if (std::optional<Rc<SegmentRun>> hit = find_kept(cache, keys, key, handles, progress_handle)) {
        take_run(state, *hit, chain);
        stretches_taken.fetch_add(1, std::memory_order_relaxed);
        return to;
    }
    PassContext& engine = *state.engine;
    std::optional<DiagnosticList> failure;
    std::size_t reached = from;
    auto body = [&](const Tracked<CompileHost>& host, const TrackedIntrospector& introspector,
                    const Tracked<TraceTarget>& trace, const Tracked<NestingRoute>& route,
                    const Tracked<RealizeProgress>& progress,
                    const TrackedMut<DiagnosticSink>& sink) -> Rc<SegmentRun> {
        Rc<SegmentRun> made = make_rc<SegmentRun>();
        SegmentRun* run = made.get_mut_if_unique();
        // Keeps the runs taken inside it, which its pairs point into.
        state.arenas->keep(made);
        MemoBodyContext context(engine, host, introspector, trace, route);
        SegmentRecording recording(progress, state.output.size());
        recording.stretch = true;
        BodyState inside(state, context, *run, introspector, recording);
        DiagResult<void> visited = [&]() -> DiagResult<void> {
            // The runs inside ask the pass through the stretch's handles.
            const PassHandles inner(context.engine);
            while (reached < to)
                reached = QTRY(visit_piece(walk, reached, segments_apply(state), &inner));
            return {};
        }();
        inside.restore();
        context.hand_on(sink);
        if (!visited) {
            failure = std::move(visited).error();
            return {};
        }
        if (reached != to || recording.unusable || state.open != 0 ||
            !run->pairs.store(std::span<const RealizedPair>(state.output).subspan(recording.start),
                              chain))
            return {};
        const SharedVector<Content>& children = walk.children;
        run->children.assign(children.begin() + std::ptrdiff_t(from),
                             children.begin() + std::ptrdiff_t(to));
        // Each key's count where the stretch starts: what the runs inside it
        // asked, each of the count before it, follows from that and from
        // what the stretch located before them.
        for (const auto& [located, uses] : recording.located)
            progress.record(ProgressCall{ProgressCall::located, located, 0},
                            Hash128{locator_key_uses(state.locator, located) - uses, 1});
        run->runs = recording.runs;
        inside.keep_in(*run, recording, progress);
        return made;
    };
    cache.run_keyed_after(
        [&](const Rc<SegmentRun>& run) -> std::optional<Hash128> {
            if (!run) return std::nullopt;
            return key;
        },
        body, handles.host, handles.introspector, handles.trace, handles.route, progress_handle,
        handles.sink);
    if (failure) return std::unexpected(std::move(*failure));
    return reached;
}

}  // namespace

bool visits_in_segments(const RealizeState& state) {
    // A process that compiles once gains nothing measurable: only its later
    // passes could take a run, and those of the runs that read the pass (the
    // costly ones) see other answers there.
    return !state.recording && segments_apply(state);
}

DiagResult<void> visit_in_segments(RealizeState& state, const SharedVector<Content>& children,
                                   StyleChain chain) {
    // The quiet runs visited, kept for the next visit of this sequence or of
    // its edited successor, however the visit ends.
    std::unique_ptr<VisitedRuns> last = recent_visits().take(children);
    KeptRuns kept_runs(last.get(), children);
    auto visited = std::make_unique<VisitedRuns>();
    visited->children = children;
    if (last) visited->runs.reserve(last->runs.size() + 2);
    struct GiveBackRuns {
        std::unique_ptr<VisitedRuns>& visited;
        std::unique_ptr<VisitedRuns>& last;
        ~GiveBackRuns() {
            recent_visits().give_back(std::move(visited));
            if (last) release_at_eviction(std::move(last->children));
        }
    } give_back_runs{visited, last};
    // Room made only for as many keys as a large document counts.
    static constexpr std::size_t kMostKeysAhead = std::size_t{1} << 18;
    if (last) locator_reserve_keys(state.locator, std::min(last->located_keys, kMostKeysAhead));
    // Declared after the runs' entries, so its digests go back first.
    SegmentWalk walk{state, children, chain, kept_runs, *visited, {}, {}, {}, 1, {}, {}};
    std::size_t at = 0;
    while (at < children.size()) {
        const bool segments = visits_in_segments(state);
        // A quiet run the last visit kept is visited whole by its identity:
        // no stretch starts there, and checking the run for one would cost
        // what the identity spares (a sequence of plain blocks pays it on
        // every piece).
        if (segments && state.open == 0 && stretches_on.load(std::memory_order_relaxed) &&
            !descends(walk_kinds(), children[at]) && !kept_runs.at(at)) {
            walk.start_stretches();
            SequenceStretches::Stretch* stretch = walk.stretches->find(at);
            if (!stretch) {
                std::size_t runs = 0;
                const std::size_t end = stretch_end(state, chain, children, at, runs);
                stretch = &walk.stretches->keep(at, end, runs);
            }
            if (stretch->runs >= 2) {
                at = QTRY(realize_stretch(walk, *stretch));
                continue;
            }
        }
        at = QTRY(visit_piece(walk, at, segments, nullptr));
    }
    visited->located_keys = locator_key_count(state.locator);
    return {};
}

void note_located(RealizeState& state, Hash128 key) {
    SegmentRecording& recording = *state.recording;
    if (recording.stretch) {
        recording.count_located(key, 1);
        return;
    }
    auto [found, fresh] = recording.located_at.try_emplace(key, recording.located.size());
    if (fresh) {
        (void)recording.progress->ask(ProgressCall{ProgressCall::located, key, 0});
        recording.located.emplace_back(key, 0);
    }
    ++recording.located[found->second].second;
}

void note_metadata(RealizeState& state, MetadataStep step, const Styles& list) {
    state.recording->metadata.emplace_back(step, list);
}

void note_settled(RealizeState& state) {
    state.recording->settles.push_back(state.output.size() - state.recording->start);
}

uint64_t reused_segments() {
    return reused.load(std::memory_order_relaxed);
}
uint64_t quiet_segments() {
    return quiet_visits.load(std::memory_order_relaxed);
}
uint64_t stored_segments() {
    return stored.load(std::memory_order_relaxed);
}
void set_segment_reuse(bool on) noexcept {
    reuse_on.store(on, std::memory_order_relaxed);
}
uint64_t reused_stretches() {
    return stretches_taken.load(std::memory_order_relaxed);
}
uint64_t stretch_ends_taken_over() {
    return taken_over.load(std::memory_order_relaxed);
}
void set_stretch_reuse(bool on) noexcept {
    stretches_on.store(on, std::memory_order_relaxed);
}

}  // namespace quorel::realize
