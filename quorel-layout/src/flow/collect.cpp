// Collection: the realized pairs of a flow into flow children, and the
// layouts of the block and placed children that distribution asks for.
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../memo_support.hpp"
#include "../pool_tasks.hpp"
#include "fields.hpp"
#include "plan_counts.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/flow/block.hpp"
#include "quorel/layout/flow/flow.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/inline/paragraph.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/layout/pagebreak.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/thread_checker.hpp"

namespace quorel::layout {

namespace {

void hash_length(Hasher128& h, AbsoluteLength length) {
    h.write_f64(length.to_raw());
}

Hash128 hash_region(const LayoutRegion& region) {
    Hasher128 h;
    hash_length(h, region.size.width);
    hash_length(h, region.size.height);
    h.write_bool(region.expand.x);
    h.write_bool(region.expand.y);
    return h.finish128();
}

Hash128 hash_size(Dimensions size) {
    Hasher128 h;
    hash_length(h, size.width);
    hash_length(h, size.height);
    return h.finish128();
}

Hash128 span_key(NodeSpan span) {
    Hasher128 h;
    h.write_u64(span.bits);
    return h.finish128();
}

// A spacing amount as a child: relative with its weakness, or a fraction.
FlowChild spacing_child(const Spacing& spacing, uint8_t weakness, const StyleChain& styles) {
    if (const Relative* rel = spacing.as_rel())
        return FlowChild::spacing(fields::resolve_relative(*rel, styles), weakness);
    return FlowChild::fractional(*spacing.as_fr());
}

FlowChild abs_spacing(AbsoluteLength amount, uint8_t weakness) {
    return FlowChild::spacing(ResolvedRelative{Ratio(), amount}, weakness);
}

// What collection reads of a paragraph's or a block's chain, each read on
// first use. The reads look only at the properties of the text, paragraph,
// align and block elements.
class ChainReads {
  public:
    explicit ChainReads(const StyleChain* chain) : chain_(chain) {}

    AbsoluteLength par_spacing() {
        if (!par_spacing_) par_spacing_ = fields::par_spacing(*chain_);
        return *par_spacing_;
    }
    AbsoluteLength leading() {
        if (!leading_) leading_ = fields::par_leading(*chain_);
        return *leading_;
    }
    AbsoluteLength text_size() {
        if (!text_size_) text_size_ = fields::text_size(*chain_);
        return *text_size_;
    }
    Axes<FixedAlignment> align() {
        if (!align_) align_ = fields::flow_alignment(*chain_);
        return *align_;
    }
    // The widow and orphan costs.
    std::pair<double, double> costs() {
        if (!costs_) {
            const Costs costs = fields::text_costs(*chain_);
            costs_ = std::pair{costs.widow.value_or(Ratio::one()).get(),
                               costs.orphan.value_or(Ratio::one()).get()};
        }
        return *costs_;
    }

    // The block fields' values in the chain, made by for_blocks.
    const fields::BlockFields& block() const { return *block_; }

    // With what a block reads made now, so that a copy holds them.
    ChainReads& for_blocks() {
        (void)align();
        (void)par_spacing();
        (void)text_size();
        if (!block_) block_ = fields::block_chain_fields(*chain_);
        return *this;
    }

    static bool looked_at(const StyleProperty& property) {
        return property.element == &TextElem::record() || property.element == &ParElem::record() ||
               property.element == &AlignElem::record() || property.element == &BlockElem::record();
    }

  private:
    // The chain read, or one that reads the same; it outlives the table.
    const StyleChain* chain_;
    std::optional<AbsoluteLength> par_spacing_;
    std::optional<AbsoluteLength> leading_;
    std::optional<AbsoluteLength> text_size_;
    std::optional<Axes<FixedAlignment>> align_;
    std::optional<std::pair<double, double>> costs_;
    std::optional<fields::BlockFields> block_;
};

// The reads of a flow's chains, each made once. Every read walks the chain
// for its field, and collection read the same few fields of the same styles
// again for each piece. Paragraphs are known by their chains' digests, which
// the plan makes for their lookups: a paragraph's innermost link is mostly
// its own, with the same entries as the others'. Blocks are known by their
// chains' links (links met again, as in ChainKeys): a block's innermost link
// is its own too; one that sets none of what is read reads as the links
// outside it, and one that sets some (a heading's text size, a figure's
// alignment) is known by its entries' hashes in front of the link outside
// it, a few kinds a flow. Such a table may only be asked of chains whose
// links all outlive it (a flow's realized pairs, for the flow's collection).
class ChainTable {
  public:
    // The reads of a paragraph's chain, whose digest is `digest`; valid
    // until the next call.
    ChainReads& of_paragraph(const Hash128& digest, const StyleChain& chain) {
        return by_digest_.try_emplace(digest, &chain).first->second;
    }
    // The reads of a block's chain, with what a block reads made. A
    // block's own innermost link is met once, so only the links outside it
    // are kept by where they are. One that sets none of what is read reads
    // as the links outside it, mostly those of the block before. Valid
    // until the next call.
    ChainReads& of_block(const StyleChain& chain) {
        if (!chain.tail) {
            other_ = of_link(chain);
            return other_;
        }
        // One that sets some is known by its entries (see alike), never by
        // where it is: it is mostly the block's own.
        if (sets_looked_at(chain)) {
            other_ = alike(chain);
            return other_;
        }
        const memo::ChainLink outer = link_of(*chain.tail);
        if (last_outer_ != outer) {
            last_outer_ = outer;
            last_ = of_link(*chain.tail);
        }
        return last_;
    }

  private:
    ChainReads of_link(const StyleChain& chain) {
        const StyleChain* from = &chain;
        while (true) {
            if (const auto found = by_link_.find(link_of(*from)); found != by_link_.end())
                return found->second;
            if (!from->tail || sets_looked_at(*from)) break;
            from = from->tail;
        }
        if (from == &chain) return alike(chain);
        return by_link_.emplace(link_of(*from), ChainReads(from).for_blocks()).first->second;
    }

    // An innermost link that sets some of what is read, known by its
    // entries' hashes and the link outside it.
    struct Innermost {
        std::optional<memo::ChainLink> outer;
        absl::InlinedVector<Hash128, 6> entries;
        ChainReads reads;
    };
    // Kept for so many innermost links: a flow's blocks have a few kinds
    // between them (a heading's, a figure's), each met again and again.
    static constexpr std::size_t kInnermostKinds = 16;

    // The reads of a chain whose innermost link sets some of what is read,
    // shared with the chains whose innermost links have the same entries in
    // front of the same links.
    ChainReads alike(const StyleChain& chain) {
        std::optional<memo::ChainLink> outer;
        if (chain.tail) outer = link_of(*chain.tail);
        // Compared where they stand: most chains asked are of a kind met
        // before, whose entries need not be gathered.
        for (const Innermost& kind : innermost_)
            if (kind.outer == outer && same_entries(kind.entries, chain)) return kind.reads;
        absl::InlinedVector<Hash128, 6> entries;
        for (std::size_t i = 0; i < chain.len; ++i) entries.push_back(chain.entries[i].hash());
        const ChainReads reads = ChainReads(&chain).for_blocks();
        if (innermost_.size() < kInnermostKinds)
            innermost_.push_back(Innermost{outer, std::move(entries), reads});
        return reads;
    }

    static bool same_entries(std::span<const Hash128> entries, const StyleChain& link) {
        if (entries.size() != link.len) return false;
        for (std::size_t i = 0; i < link.len; ++i)
            if (entries[i] != link.entries[i].hash()) return false;
        return true;
    }

    static memo::ChainLink link_of(const StyleChain& chain) {
        return memo::ChainLink{chain.entries, chain.len, chain.tail};
    }
    static bool sets_looked_at(const StyleChain& link) {
        for (std::size_t i = 0; i < link.len; ++i) {
            const StyleProperty* property = link.entries[i].property();
            if (property && ChainReads::looked_at(*property)) return true;
        }
        return false;
    }

    absl::flat_hash_map<Hash128, ChainReads, Hash128Hash> by_digest_;
    absl::flat_hash_map<memo::ChainLink, ChainReads> by_link_;
    std::vector<Innermost> innermost_;
    // The links outside the last block's own that set none of what is
    // read, and their reads; the reads of the last other block.
    std::optional<memo::ChainLink> last_outer_;
    ChainReads last_{nullptr};
    ChainReads other_{nullptr};
};

// As spacing_child, with the chain's text size read beforehand.
FlowChild spacing_child_sized(const Spacing& spacing, uint8_t weakness, AbsoluteLength text_size) {
    if (const Relative* rel = spacing.as_rel()) {
        const Length& length = rel->length;
        return FlowChild::spacing(
            ResolvedRelative{rel->ratio, length.em.is_zero() ? length.abs : length.at(text_size)},
            weakness);
    }
    return FlowChild::fractional(*spacing.as_fr());
}

// `lines` outlives the flow's children (the arena holds it, or the run it
// was kept in).
void collect_lines_read(FlowArena& arena, std::vector<FlowChild>& out, const Fragment& lines,
                        AbsoluteLength leading, Axes<FixedAlignment> align, double widow,
                        double orphan);

// A paragraph's run found in the cache, its result kept there.
using KeptParagraph = memo::Cache<DiagResult<Fragment>>::Kept;

// The footnotes a paragraph holds, in order, through its groups.
std::vector<Content> notes_of(const Fragment& laid) {
    std::vector<Content> notes;
    std::vector<const Frame*> stack;
    for (std::size_t i = laid.size(); i-- > 0;) stack.push_back(&laid[i]);
    while (!stack.empty()) {
        const Frame& frame = *stack.back();
        stack.pop_back();
        if (!frame_may_hold_start(frame, &FootnoteElem::record())) continue;
        const std::size_t groups = stack.size();
        for (const FrameItem& item : frame.items()) {
            if (const Tag* tag = item.second.tag()) {
                const TagStart* start = tag->as_start();
                if (start && content_is<FootnoteElem>(start->element))
                    notes.push_back(start->element);
            } else if (const GroupEntry* group = item.second.group()) {
                stack.push_back(&group->frame);
            }
        }
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(groups), stack.end());
    }
    return notes;
}

// A footnote's entry, laid out in the regions of a whole column and the
// result dropped: where distribution places the entry it lays it out in the
// height left, a different call, whose inner calls (the entry's show rule,
// its text) are the same calls and then found in the cache. What it reports
// goes nowhere, as distribution's call reports it in order.
void lay_out_entry_ahead(const PassContext& engine, const Content& element,
                         const FootnoteEntryRegions& notes) {
    const FootnoteElem* note = content_as<FootnoteElem>(element);
    if (!note || footnote_is_reference(*note)) return;
    std::optional<Hash128> location = content_location(element);
    if (!location) return;
    DiagnosticSink dropped;
    PassContext context = engine;
    context.sink = &dropped;
    try {
        (void)layout_fragment(context, footnote_entry_content(element), Locator{*location, nullptr},
                              notes.shared, notes.regions);
    } catch (...) {  // NOLINT(bugprone-empty-catch)
        // Distribution's own call lays it out and throws there.
    }
}

// The paragraphs of a flow, and in a page's flow its unbreakable blocks,
// laid out ahead on the pool's threads. Their layouts need nothing that
// collection or distribution finds out on the way: a paragraph's key and
// tracked inputs are the paragraph, its styles, the base size, its locator
// and its situation, and an unbreakable block is laid out in the base region
// wherever it lands. So each is one memoised call made early, through the
// caller's own tracked inputs (which record its questions into the caller's
// run as collection's call would) and into a sink of its own. Collection
// takes a paragraph's result and hands its sink on to its own in order;
// distribution makes a block's call again and finds the run, which replays
// the block's diagnostics (the block's own sink is dropped). Without a pool,
// or with fewer than two pieces, nothing is laid out ahead.
class LaidOutAhead {
  public:
    struct Piece {
        const Content* content;
        StyleChain styles;
        Locator locator;
        ParagraphSituation situation;
        // An unbreakable block, laid out in this region; else a paragraph.
        std::optional<LayoutRegion> block;
        // A block's digest (block_digest), or a paragraph's chain's
        // (memo::ChainDigests).
        Hash128 digest;
        // A block whose key the cache holds: most likely a hit, which costs
        // collection's thread less than a hand-over, so it skips the block
        // (but see held_too_). A task makes the call all the same, since
        // the run held may have gone stale in this pass (a figure numbered
        // by the pass before), and then distribution finds the new one.
        bool held = false;
        // A breakable block, laid out by a task in a whole column's regions
        // and the result dropped: distribution lays it out in the height
        // left, a different call, whose inner calls that do not depend on
        // that height (the text of its items and cells) it then finds in
        // the cache. Collection's thread skips it, or passes it over for the
        // tasks (last_unclaimed_after).
        std::optional<LayoutRegions> warm;
        // A paragraph's result and what it reported, once done: laid out
        // here, or found in the cache and kept there.
        std::optional<DiagResult<Fragment>> result;
        std::optional<KeptParagraph> kept;
        DiagnosticSink sink;
        // Who lays it out ahead: unclaimed, claimed (by a task or by the
        // caller), done. Done is stored with release and read with acquire,
        // so its reader sees the result.
        std::atomic<int> state{0};
    };
    enum State : int { unclaimed, claimed, done };

    // Pieces made in place in blocks, which never move: tasks hold on to
    // them. (A piece is larger than a deque's node, so a deque allocated and
    // freed one node a piece.) A block's storage is left as it comes; none is
    // added once the tasks start.
    class Pieces {
      public:
        Pieces() = default;
        Pieces(const Pieces&) = delete;
        Pieces& operator=(const Pieces&) = delete;
        ~Pieces() {
            for (std::size_t i = 0; i < size_; ++i) std::destroy_at(&(*this)[i]);
        }

        template <class... Args>
        Piece& emplace_back(Args&&... args) {
            if (size_ == blocks_.size() * kBlock)
                blocks_.push_back(std::make_unique_for_overwrite<Block>());
            Piece* piece =
                std::construct_at(reinterpret_cast<Piece*>(blocks_.back()->slots[size_ % kBlock]),
                                  std::forward<Args>(args)...);
            ++size_;
            return *piece;
        }
        std::size_t size() const noexcept { return size_; }
        Piece& operator[](std::size_t i) {
            return *std::launder(reinterpret_cast<Piece*>(blocks_[i / kBlock]->slots[i % kBlock]));
        }

      private:
        static constexpr std::size_t kBlock = 32;
        struct Block {
            alignas(Piece) unsigned char slots[kBlock][sizeof(Piece)];
        };
        std::vector<std::unique_ptr<Block>> blocks_;
        std::size_t size_ = 0;
    };

    LaidOutAhead(PassContext& engine, Dimensions base, bool expand,
                 const FootnoteEntryRegions* notes)
        : engine_(engine),
          trace_(engine.trace ? tracking_handle(engine.trace) : nullptr),
          base_(base),
          expand_(expand),
          notes_(notes),
          lookups_(engine, base, expand) {}
    LaidOutAhead(const LaidOutAhead&) = delete;
    LaidOutAhead& operator=(const LaidOutAhead&) = delete;
    // Left early (on an error of collection's) or at the end: what is not
    // started yet is not started, and the running tasks are waited for, as
    // they read the caller's content and styles.
    ~LaidOutAhead() {
        if (tasks_ == 0) return;
        cursor_.store(pieces_.size(), std::memory_order_relaxed);
        if (!finished_) {
            std::lock_guard guard(notes_lock_);
            stopped_ = true;
        }
        group_.wait();
    }

    static bool wanted(const PassContext& engine) {
        // Only a tracked pass memoises: without one, nothing would be found.
        const bool tracked = engine.host && engine.trace && engine.sink && engine.route;
        return tracked && tbb::this_task_arena::max_concurrency() > 1 && address_space_unbounded();
    }

    void add(const Content& content, StyleChain styles, Locator locator,
             ParagraphSituation situation, const Hash128& chain_digest) {
        Piece& piece = pieces_.emplace_back(&content, styles, locator, situation, std::nullopt);
        piece.digest = chain_digest;
        paragraphs_.push_back(&piece);
    }
    void add_block(const Content& content, StyleChain styles, Locator locator,
                   const LayoutRegion& region, const Hash128& digest, bool held) {
        Piece& piece =
            pieces_.emplace_back(&content, styles, locator, ParagraphSituation::AfterBlock, region);
        piece.digest = digest;
        piece.held = held;
    }
    void add_warm(const Content& content, StyleChain styles, Locator locator,
                  const LayoutRegions& regions, const Hash128& digest) {
        Piece& piece = pieces_.emplace_back(&content, styles, locator,
                                            ParagraphSituation::AfterBlock, std::nullopt);
        piece.warm = regions;
        piece.digest = digest;
    }
    // A paragraph whose call hits, looked up here (on the caller's thread,
    // into its own sink, which collection hands on in order): handing a hit
    // to a task costs more than the hit. False on a miss.
    bool look_up(const Content& content, StyleChain styles, Locator locator,
                 ParagraphSituation situation, const Hash128& chain_digest) {
        DiagnosticSink sink;
        std::optional<KeptParagraph> hit =
            lookups_.find(content, locator, situation, chain_digest, sink);
        if (!hit) return false;
        Piece& piece = found_.emplace_back(&content, styles, locator, situation, std::nullopt);
        piece.kept = std::move(hit);
        piece.sink = std::move(sink);
        piece.state.store(done, std::memory_order_relaxed);
        paragraphs_.push_back(&piece);
        return true;
    }
    std::size_t paragraphs() const { return paragraphs_.size(); }

    // Hands the pieces to the pool, from the first on. Where every piece is
    // a held block (a recompile that hits throughout), nothing is handed.
    // Nor is it where a single piece is to be laid out anew and collection's
    // thread passes the held ones by (an editor's edit of one paragraph or
    // block): waking a task and waiting for it costs that thread more than
    // the piece, which collection or distribution then lays out in line.
    // There are tasks for the pieces laid out anew, not for the held ones,
    // which are mostly hits.
    void start() {
        if (pieces_.size() < 2) return;
        std::size_t anew = 0;
        for (std::size_t i = 0; i < pieces_.size(); ++i) anew += pieces_[i].held ? 0 : 1;
        if (anew == 0) return;
        const std::size_t work = held_too_ ? pieces_.size() : anew;
        if (work < 2) return;
        back_ = pieces_.size();
        const std::size_t threads =
            static_cast<std::size_t>(tbb::this_task_arena::max_concurrency());
        const std::size_t tasks = std::min(threads - 1, work - 1);
        reserve_pool_worker_stacks();
        for (std::size_t i = 0; i < tasks; ++i) {
            ++tasks_;
            group_.run(Task(this));
        }
    }

    // The paragraph `index`, laid out ahead (into `laid`) or found in the
    // cache (into `kept`), when it is what collection lays out next
    // (`content` under `locator` in `situation`), with what it reported
    // handed on to `sink`; else neither, and collection lays it out itself.
    // While a task still works on it, collection lays out a later piece that
    // nobody has claimed, the last first. With none left, it waits a little
    // and then lays the paragraph out itself (the task's run and its own are
    // alike): collection never blocks on a task, as the task may itself be
    // waiting, through the pool, for work of this thread's.
    void take(std::size_t index, const Content& content, const Locator& locator,
              ParagraphSituation situation, DiagnosticSink& sink,
              std::optional<DiagResult<Fragment>>& laid, std::optional<KeptParagraph>& kept) {
        Piece& piece = *paragraphs_[index];
        std::optional<std::chrono::steady_clock::time_point> waiting;
        while (piece.state.load(std::memory_order_acquire) != done) {
            int expected = unclaimed;
            if (piece.state.compare_exchange_strong(expected, claimed, std::memory_order_acquire))
                return;
            if (Piece* later = last_unclaimed_after(&piece, held_too_)) {
                lay_out(*later, false, held_too_);
                continue;
            }
            const auto now = std::chrono::steady_clock::now();
            if (!waiting) waiting = now;
            if (now - *waiting > kLongestWait) return;
            std::this_thread::yield();
        }
        // A plan that differs from what collection found is not used.
        if ((!piece.result && !piece.kept) || piece.content != &content ||
            piece.situation != situation || piece.locator.local != locator.local ||
            piece.locator.outer != locator.outer)
            return;
        sink.extend(std::move(piece.sink));
        laid = std::move(piece.result);
        kept = std::move(piece.kept);
    }

    // A paragraph laid out on collection's thread, by collection or ahead of
    // it: the entries of its footnotes wait for a task done with the pieces,
    // as a task lays out those of the paragraphs it lays out itself. Not a
    // task of their own, which collection's thread might take up itself
    // while it waits for the tasks; entries no task takes are left to
    // distribution.
    void warm_notes_of(const DiagResult<Fragment>& result) {
        if (tasks_ == 0 || !notes_ || !result) return;
        std::vector<Content> notes = notes_of(*result);
        if (notes.empty()) return;
        std::lock_guard guard(notes_lock_);
        notes_waiting_.insert(notes_waiting_.end(), std::make_move_iterator(notes.begin()),
                              std::make_move_iterator(notes.end()));
    }

    // Once collection is done: the blocks nobody has started yet are laid out
    // here, as distribution would lay them out next, the tasks taking them
    // from the front meanwhile (those passed over while collection waited
    // are looked at again).
    void finish() {
        if (tasks_ == 0) return;
        back_ = pieces_.size();
        while (Piece* later = last_unclaimed_after(nullptr)) lay_out(*later, false, held_too_);
        finished_ = true;
    }

  private:
    void work() {
        std::optional<TraceFrame> frame;
        if (trace_) frame.emplace(engine_.trace, trace_);
        for (;;) {
            const std::size_t i = cursor_.fetch_add(1, std::memory_order_relaxed);
            if (i >= pieces_.size()) break;
            lay_out(pieces_[i], true);
        }
        for (;;) {
            std::optional<Content> note;
            {
                std::lock_guard guard(notes_lock_);
                if (notes_waiting_.empty() || stopped_) return;
                note = std::move(notes_waiting_.back());
                notes_waiting_.pop_back();
            }
            lay_out_entry_ahead(*note);
        }
    }

    // The caller's thread only.
    // With `warm_for_tasks` (while collection waits, in a process that
    // compiles once), blocks to warm are passed over: collection's thread
    // would only skip them, and then no task would warm them.
    Piece* last_unclaimed_after(const Piece* current, bool warm_for_tasks = false) {
        while (back_ > 0) {
            Piece& candidate = pieces_[back_ - 1];
            if (&candidate == current) return nullptr;
            --back_;
            if (warm_for_tasks && candidate.warm) continue;
            if (candidate.state.load(std::memory_order_relaxed) == unclaimed) return &candidate;
        }
        return nullptr;
    }

    // `held_too`: collection's thread makes a held block's call as a task
    // would (see held_too_).
    void lay_out(Piece& piece, bool on_task = false, bool held_too = false) {
        int expected = unclaimed;
        if (!piece.state.compare_exchange_strong(expected, claimed, std::memory_order_acquire))
            return;
        if (piece.warm || (piece.held && !on_task && !held_too)) {
            if (on_task) warm_up(piece);
            piece.state.store(done, std::memory_order_release);
            return;
        }
        PassContext context = engine_;
        context.sink = &piece.sink;
        try {
            if (piece.block) {
                (void)layout_single_block_memoized(context, *piece.content, piece.locator,
                                                   piece.styles, *piece.block, piece.digest);
                piece.sink = DiagnosticSink();  // replayed by distribution's call
            } else {
                piece.result.emplace(
                    layout_paragraph_memoized(context, *piece.content, piece.locator, piece.styles,
                                              base_, expand_, piece.situation, piece.digest));
            }
        } catch (...) {  // NOLINT(bugprone-empty-catch)
            // The caller's own call lays it out again and throws there.
            piece.result.reset();
        }
        // The paragraph is handed to collection first (which takes its
        // frames away): the notes' entries are only a head start for
        // distribution.
        std::vector<Content> notes;
        if (on_task && notes_ && piece.result && *piece.result) notes = notes_of(**piece.result);
        if (!on_task && piece.result) warm_notes_of(*piece.result);
        piece.state.store(done, std::memory_order_release);
        for (const Content& note : notes) lay_out_entry_ahead(note);
    }

    // A footnote's entry, laid out in the regions of a whole column and the
    // result dropped: where distribution places the entry it lays it out in
    // the height left, a different call, whose inner calls (the entry's
    // show rule, its text) are the same calls and then found in the cache.
    // Not memoised itself, so that the cache holds nothing distribution
    // will not ask for; what it reports goes nowhere, as distribution's call
    // reports it in order.
    void warm_up(const Piece& piece) {
        DiagnosticSink dropped;
        PassContext context = engine_;
        context.sink = &dropped;
        try {
            (void)layout_multi_block_memoized(context, *piece.content, piece.locator, piece.styles,
                                              *piece.warm, piece.digest);
        } catch (...) {  // NOLINT(bugprone-empty-catch)
            // Distribution's own call lays it out and throws there.
        }
    }

    void lay_out_entry_ahead(const Content& element) {
        layout::lay_out_entry_ahead(engine_, element, *notes_);
    }

    using Task = OwnerTask<LaidOutAhead, &LaidOutAhead::work>;
    // About what a long paragraph takes to lay out.
    static constexpr std::chrono::milliseconds kLongestWait{5};

    PassContext& engine_;
    const Tracked<TraceTarget>* trace_;
    const Dimensions base_;
    const bool expand_;
    const FootnoteEntryRegions* notes_;
    memo::ParagraphLookups lookups_;
    Pieces pieces_;
    // The paragraphs found in the cache.
    Pieces found_;
    std::vector<Piece*> paragraphs_;
    // The next piece a task takes, from the front.
    std::atomic<std::size_t> cursor_{0};
    // Pieces from here on have been looked at by the caller from the back.
    std::size_t back_ = 0;
    std::size_t tasks_ = 0;
    // In a process that compiles once, collection's thread lays a held block
    // out too, where it meets one unclaimed (while it waits, and at its end):
    // the run is there because the pass before made it, and is stale where
    // that pass numbered the block from an empty introspector. An editor's
    // held runs are mostly valid, and a hit there would be made again by
    // distribution.
    const bool held_too_ = memo_single_compilation();
    // Footnotes of paragraphs collection's thread laid out, for the tasks;
    // left early, the tasks take no more of them.
    std::mutex notes_lock_;
    std::vector<Content> notes_waiting_;
    bool stopped_ = false;
    bool finished_ = false;
    tbb::task_group group_;
};

// The locators the last plan of a page's flow handed out, kept for the next
// plan of that flow: every pass of a compile plans each page run again, and
// the next compile plans the run that holds an edit again, mostly over the
// same pieces. A piece's locator is its flow's locator, its span and how
// often the split met that span before (see LocatorSplit), so the last
// plan's locator for the same span met as often is its locator, taken
// without the span and the locator hashed again. The others are derived, the
// split's count of their span brought up to theirs first. The locators of the
// flow's last three plans are kept, one for each pass of a compile: the first
// pass asks an empty index and lays out no outline, so its pieces are not the
// later passes' (at 404 pages the outline's 1,128 pieces). While the plan's
// spans are, one by one, those of a kept plan, a piece's count is that plan's
// and the spans are not counted.
//
// The keys of the breakable blocks' warm-up checks are kept too: a warm-up's
// key is made of the block's digest and the whole column it is laid out in,
// and nothing else, so a kept key for a block of the same digest in a column
// of the same size and expansion is its key. The passes of a compile give
// many breakable blocks digests of their own (at 101 pages the outline's
// entries in each pass, and in the first pass most of the others), which the
// same pass of the next compile gives again: the keys of the flow's last
// three plans are kept.
//
// A block that a kept plan of an earlier compilation met is not warmed up
// at all: that plan's distribution laid it out in the height it was left,
// and so made the inner calls a warm-up would make (those that do not read
// the height), which the cache keeps for its eviction age. Its run in a
// whole column is mostly not held, as distribution lays a block out there
// only at the top of a column and collection's thread passes by the
// warm-ups no task has reached: at 404 pages an edit otherwise warmed up
// ~200 breakable blocks whose calls in the height left then hit, and started
// the pool's tasks for them where only the edited paragraph was new.
struct PlanRecord {
    struct Located {
        uint64_t span = 0;
        uint64_t use = 0;
        Hash128 local;
    };
    struct WarmUp {
        Hash128 digest;
        Hash128 key;
    };
    Hash128 flow;
    // The plan's pieces in its order, then those of the two plans before it.
    std::array<std::vector<Located>, 3> located;
    // The breakable blocks' warm-ups in the plan's order, then those of the
    // two plans before it, all made in this whole column.
    std::array<std::vector<WarmUp>, 3> warm_ups;
    // The compilation (memo_detail::current_generation) each of those plans
    // was made in.
    std::array<uint64_t, 3> warm_ups_made{};
    Dimensions column;
    Axes<bool> column_expand;
};

// The plans of the last few page flows, by their locator's local part. A
// flow's record is taken out while it is planned and put back after, so two
// threads planning the same flow never share one.
class PlanRecords {
  public:
    std::unique_ptr<PlanRecord> take(const Hash128& flow) {
        const std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (records_[i]->flow == flow) {
                std::unique_ptr<PlanRecord> record = std::move(records_[i]);
                records_.erase(records_.begin() + std::ptrdiff_t(i));
                return record;
            }
        return nullptr;
    }
    void put(std::unique_ptr<PlanRecord> record) {
        const std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (records_[i]->flow == record->flow) {
                records_.erase(records_.begin() + std::ptrdiff_t(i));
                break;
            }
        if (records_.size() >= kKept) records_.erase(records_.begin());
        records_.push_back(std::move(record));
    }

  private:
    // More than the page runs of a long document: a record is a few words a
    // piece.
    static constexpr std::size_t kKept = 64;
    std::mutex mutex_;
    std::vector<std::unique_ptr<PlanRecord>> records_;
};

PlanRecords& plan_records() {
    static NoDestructor<PlanRecords> records;
    return *records;
}

std::atomic<uint64_t> warm_ups_given{0};

class Collector {
  public:
    Collector(PassContext& engine, FlowArena& arena, std::span<const ContentWithChain> pairs,
              Locator locator, Dimensions base, bool expand, std::optional<Axes<bool>> block_expand,
              const FootnoteEntryRegions* notes)
        : notes_(notes),
          engine_(engine),
          arena_(arena),
          pairs_(pairs),
          split_(locator),
          locator_(locator),
          base_(base),
          expand_(expand),
          block_expand_(block_expand) {
        out_.reserve(pairs.size());
    }

    DiagResult<std::vector<FlowChild>> run(FlowMode mode) {
        if (mode == FlowMode::Inline) {
            QTRY(collect_inline());
        } else {
            std::optional<LaidOutAhead> ahead;
            if (LaidOutAhead::wanted(engine_)) {
                ahead.emplace(engine_, base_, expand_, notes_);
                plan_ahead(*ahead);
                ahead_ = &*ahead;
            }
            for (const ContentWithChain& pair : pairs_)
                QTRY(collect_one(*pair.content, pair.chain));
            ahead_ = nullptr;
            if (ahead) ahead->finish();
        }
        return std::move(out_);
    }

  private:
    // How many pairs ahead of the one planned its handle and its element's
    // header are asked for (see plan_ahead).
    static constexpr std::size_t kAskHandles = 64;
    static constexpr std::size_t kAskHeaders = 32;

    // The plan derived the same locators in the same order, from the same
    // split: collection takes them while its children are the plan's, and
    // should they ever part, it brings the split up to where the plan's taken
    // ones left it and derives from there on.
    Locator next_locator(const Content& c) {
        if (next_planned_ < planned_.size() && planned_[next_planned_].first == &c)
            return planned_[next_planned_++].second;
        for (std::size_t i = 0; i < next_planned_; ++i)
            (void)locator_derive_next(split_, span_key(planned_[i].first->span()));
        planned_.clear();
        next_planned_ = 0;
        return locator_derive_next(split_, span_key(c.span()));
    }
    // The plan's locators, taken from the last plan of this flow where it
    // had them (see PlanRecord).
    class PlannedLocators {
      public:
        PlannedLocators(const LocatorSplit& split, const Locator& flow, const PlanRecord* last,
                        PlanRecord* next)
            : split_(split), flow_(flow), last_(last), next_(next) {
            if (!last_ || !next_) return;
            for (std::size_t plan = 0; plan < kPlans; ++plan)
                if (!last_->located[plan].empty()) in_step_ |= 1u << plan;
            next_->located[0].reserve(last_->located[0].size());
        }

        Locator next(const Content& c) {
            const uint64_t span = c.span().bits;
            if (in_step_) {
                // The plans whose spans were this plan's so far and still are.
                const std::size_t at = next_->located[0].size();
                unsigned still = 0;
                for (std::size_t plan = 0; plan < kPlans; ++plan) {
                    const std::vector<PlanRecord::Located>& located = last_->located[plan];
                    if ((in_step_ >> plan & 1u) && at < located.size() && located[at].span == span)
                        still |= 1u << plan;
                }
                if (still) {
                    in_step_ = still;
                    const PlanRecord::Located& kept =
                        last_->located[std::size_t(__builtin_ctz(still))][at];
                    next_->located[0].push_back(kept);
                    return Locator{kept.local, flow_.outer};
                }
                leave_step(at);
            }
            const uint64_t use = uses_[span]++;
            std::optional<Hash128> local = kept(span, use);
            if (!local) {
                const Hash128 key = span_key(c.span());
                const uint64_t met = locator_key_uses(split_, key);
                if (met < use) locator_skip_uses(split_, key, use - met);
                local = locator_derive_next(split_, key).local;
            }
            if (next_) next_->located[0].push_back(PlanRecord::Located{span, use, *local});
            return Locator{*local, flow_.outer};
        }

        // Hands the last plans' locators on to the next record.
        void hand_on(PlanRecord& last) {
            if (!next_) return;
            next_->located[1] = std::move(last.located[0]);
            next_->located[2] = std::move(last.located[1]);
        }

      private:
        static constexpr std::size_t kPlans = 3;

        // The plan's pieces part from every kept plan's at `at`: the spans
        // met so far are counted, and the kept plans are searched from there.
        void leave_step(std::size_t at) {
            const unsigned was = in_step_;
            in_step_ = 0;
            from_ = std::size_t(__builtin_ctz(was));
            cursor_.fill(at);
            uses_.reserve(last_->located[from_].size());
            for (const PlanRecord::Located& piece : next_->located[0]) uses_[piece.span] += 1;
        }
        // A kept locator for the span met as often: mostly the one after the
        // last taken from the same plan, or from another; else looked up by
        // the span in the plan the last was taken from. A locator is made of
        // the flow's, the span and the count alone, so any plan's will do.
        std::optional<Hash128> kept(uint64_t span, uint64_t use) {
            if (!last_) return std::nullopt;
            for (std::size_t n = 0; n < kPlans; ++n) {
                const std::size_t plan = (from_ + n) % kPlans;
                const std::vector<PlanRecord::Located>& located = last_->located[plan];
                const std::size_t at = cursor_[plan];
                if (at < located.size() && located[at].span == span && located[at].use == use)
                    return taken(plan, at);
            }
            if (!table_made_) {
                table_made_ = true;
                const std::vector<PlanRecord::Located>& located = last_->located[from_];
                where_.reserve(located.size());
                for (std::size_t i = 0; i < located.size(); ++i)
                    where_.emplace(std::pair{located[i].span, located[i].use}, i);
                table_plan_ = from_;
            }
            auto found = where_.find(std::pair{span, use});
            if (found == where_.end()) return std::nullopt;
            return taken(table_plan_, found->second);
        }
        Hash128 taken(std::size_t plan, std::size_t at) {
            from_ = plan;
            cursor_[plan] = at + 1;
            return last_->located[plan][at].local;
        }

        LocatorSplit split_;
        Locator flow_;
        const PlanRecord* last_;
        PlanRecord* next_;
        // The kept plans whose spans are this plan's so far, one bit each.
        unsigned in_step_ = 0;
        // How often each span was met so far, once the plan left the kept
        // ones' steps.
        absl::flat_hash_map<uint64_t, uint64_t> uses_;
        // The plan the last locator was taken from, and where each plan's
        // next one stands.
        std::size_t from_ = 0;
        std::array<std::size_t, kPlans> cursor_{};
        // Where one kept plan's pieces are by span and use, made at the first
        // piece that is not after the last taken.
        bool table_made_ = false;
        std::size_t table_plan_ = 0;
        absl::flat_hash_map<std::pair<uint64_t, uint64_t>, std::size_t> where_;
    };
    // The breakable blocks' warm-up keys, taken from the flow's last plans
    // where they were made in the same column (see PlanRecord); else made.
    class PlannedWarmUps {
      public:
        PlannedWarmUps(const PlanRecord* last, PlanRecord* next, const LayoutRegions& column)
            : next_(next), column_(column) {
            if (last && last->column == column.size && last->column_expand == column.expand)
                last_ = last;
            const uint64_t now = memo_detail::current_generation();
            if (next_) {
                next_->column = column.size;
                next_->column_expand = column.expand;
                next_->warm_ups_made[0] = now;
                if (last_) next_->warm_ups[0].reserve(last_->warm_ups[0].size());
            }
            if (last_)
                for (std::size_t plan = 0; plan < kPlans; ++plan) {
                    const uint64_t made = last_->warm_ups_made[plan];
                    tells_[plan] = made < now && now - made < kDefaultMemoMaxAge;
                }
        }

        // A breakable block's key in the whole column, and whether a kept
        // plan of an earlier compilation within the cache's eviction age met
        // a block of its digest (see PlanRecord). A plan of the same
        // compilation does not tell: the pass before asked another index
        // (the first pass an empty one), and a block whose runs asked it is
        // laid out again, its inner calls too, which the warm-up does ahead.
        struct Planned {
            Hash128 key;
            bool met;
        };
        Planned key(const Hash128& digest) {
            std::optional<Hash128> key = kept(digest);
            const bool met = key && tells_[from_];
            if (!key) key = multi_block_memo_key(digest, column_);
            if (next_) next_->warm_ups[0].push_back(PlanRecord::WarmUp{digest, *key});
            return Planned{*key, met};
        }

        // Hands the last plans' keys on to the next record, where they were
        // made in its column.
        void hand_on(PlanRecord& last) {
            if (!next_ || !last_) return;
            next_->warm_ups[1] = std::move(last.warm_ups[0]);
            next_->warm_ups[2] = std::move(last.warm_ups[1]);
            next_->warm_ups_made[1] = last.warm_ups_made[0];
            next_->warm_ups_made[2] = last.warm_ups_made[1];
        }

      private:
        // Mostly the one after the last taken from the same plan, or from
        // another, or one of the few after those (a block an edit dropped or
        // gave another digest); else looked up by the digest. The plans that
        // tell whether the block was met are asked first.
        std::optional<Hash128> kept(const Hash128& digest) {
            if (!last_) return std::nullopt;
            for (const bool telling : {true, false})
                for (std::size_t ahead = 0; ahead < kAhead; ++ahead)
                    for (std::size_t n = 0; n < kPlans; ++n) {
                        const std::size_t plan = (from_ + n) % kPlans;
                        if (tells_[plan] != telling) continue;
                        const std::vector<PlanRecord::WarmUp>& warm_ups = last_->warm_ups[plan];
                        const std::size_t at = cursor_[plan] + ahead;
                        if (at < warm_ups.size() && warm_ups[at].digest == digest)
                            return taken(plan, at);
                    }
            if (where_.empty())
                for (const bool telling : {true, false})
                    for (std::size_t plan = 0; plan < kPlans; ++plan) {
                        if (tells_[plan] != telling) continue;
                        for (std::size_t i = 0; i < last_->warm_ups[plan].size(); ++i)
                            where_.emplace(last_->warm_ups[plan][i].digest, std::pair{plan, i});
                    }
            const auto found = where_.find(digest);
            if (found == where_.end()) return std::nullopt;
            return taken(found->second.first, found->second.second);
        }
        Hash128 taken(std::size_t plan, std::size_t at) {
            from_ = plan;
            cursor_[plan] = at + 1;
            return last_->warm_ups[plan][at].key;
        }

        static constexpr std::size_t kPlans = 3;
        static constexpr std::size_t kAhead = 4;
        const PlanRecord* last_ = nullptr;
        PlanRecord* next_;
        const LayoutRegions& column_;
        // Which kept plans tell whether a block was met: those of earlier
        // compilations within the cache's eviction age.
        std::array<bool, kPlans> tells_{};
        // The plan the last key was taken from, and where each plan's next
        // one stands.
        std::size_t from_ = 0;
        std::array<std::size_t, kPlans> cursor_{};
        // The last plans' keys by digest, made at the first that is not the
        // one after the last taken.
        absl::flat_hash_map<Hash128, std::pair<std::size_t, std::size_t>, Hash128Hash> where_;
    };
    Locator planned_locator(PlannedLocators& locators, const Content& c) {
        const Locator locator = locators.next(c);
        planned_.emplace_back(&c, locator);
        return locator;
    }
    // The paragraphs' (and unbreakable blocks') locators and situations,
    // found as collection will find them (on a copy of the locator split), and
    // the pieces handed to the pool. Should a plan ever differ from what
    // collection finds, the caller's call misses and lays the piece out
    // itself. A paragraph whose call hits is looked up here and a block whose
    // key the cache holds is left to the tasks: in a recompile nearly every
    // call hits, and a hit costs less than handing it to a task.
    void plan_ahead(LaidOutAhead& ahead) {
        // A page's flow keeps what its plan found for the next (the flows of
        // blocks are many and small). A process that compiles once keeps
        // nothing for later.
        std::unique_ptr<PlanRecord> last;
        std::unique_ptr<PlanRecord> record;
        if (block_expand_ && !memo_single_compilation()) {
            last = plan_records().take(locator_.local);
            record = std::make_unique<PlanRecord>();
            record->flow = locator_.local;
        }
        PlannedLocators locators(split_, locator_, last.get(), record.get());
        planned_.reserve(pairs_.size());
        // A breakable block is warmed up in a whole column.
        LayoutRegions column;
        column.size = base_;
        column.full = base_.height;
        if (block_expand_)
            column.expand = {block_expand_->x, block_expand_->y && pairs_.size() == 1};
        PlannedWarmUps warm_ups(last.get(), record.get(), column);
        ParagraphSituation situation = ParagraphSituation::First;
        // A paragraph's key and a block's digest read the element's header
        // first, through the pair's handle, and the plan is mostly the first
        // to read either in a pass: neither stands in order in memory, so
        // the handles are asked for `kAskHandles` pairs ahead and the
        // headers they point to `kAskHeaders` pairs ahead, and the reads do
        // not wait for memory one after the other.
        const std::size_t n = pairs_.size();
        for (std::size_t i = 0; i < std::min(n, kAskHandles); ++i)
            __builtin_prefetch(pairs_[i].content);
        for (std::size_t i = 0; i < std::min(n, kAskHeaders); ++i)
            __builtin_prefetch(pairs_[i].content->header());
        for (std::size_t i = 0; i < n; ++i) {
            if (i + kAskHandles < n) __builtin_prefetch(pairs_[i + kAskHandles].content);
            if (i + kAskHeaders < n) __builtin_prefetch(pairs_[i + kAskHeaders].content->header());
            const ContentWithChain& pair = pairs_[i];
            const Content& c = *pair.content;
            if (content_tag(c)) continue;
            if (content_is<ParElem>(c)) {
                const Locator locator = planned_locator(locators, c);
                const Hash128 chain = chain_digests_.digest(pair.chain);
                if (!ahead.look_up(c, pair.chain, locator, situation, chain))
                    ahead.add(c, pair.chain, locator, situation, chain);
                situation = ParagraphSituation::AfterParagraph;
            } else if (const BlockElem* block = content_as<BlockElem>(c)) {
                Locator locator = planned_locator(locators, c);
                situation = ParagraphSituation::AfterBlock;
                if (!block_expand_) continue;
                const StyleChain& s = pair.chain;
                const PlannedBlock& planned = plan_block(pair, *block);
                const Hash128 digest = planned.digest;
                if (planned.breakable && !planned.fr) {
                    const auto [key, met] = warm_ups.key(digest);
                    if (!met && !multi_block_memo_holds(key)) {
                        ahead.add_warm(c, s, locator, column, digest);
                        warm_ups_given.fetch_add(1, std::memory_order_relaxed);
                    }
                    continue;
                }
                LayoutRegion pod{base_, *block_expand_};
                pod.expand.y = pod.expand.y && pairs_.size() == 1;
                ahead.add_block(c, s, locator, pod, digest, single_block_memo_holds(digest, pod));
            } else if (content_is<PlaceElem>(c)) {
                (void)planned_locator(locators, c);
            }
        }
        if (record) {
            if (last) {
                warm_ups.hand_on(*last);
                locators.hand_on(*last);
            }
            plan_records().put(std::move(record));
        }
        ahead.start();
    }

    // What a block's child is made of beside its digest: its fields and
    // what it reads of its chain.
    struct BlockReads {
        fields::BlockFields fields;
        Axes<FixedAlignment> align;
        AbsoluteLength par_spacing;
        AbsoluteLength text_size;
    };
    // A block's digest, made once for the plan and the block's child, with
    // the fields and chain reads the plan made: the plan's are kept in the
    // pairs' order, each with its pair's chain. The pairs' chains outlive the
    // collection, so their links' digests are kept for it.
    struct PlannedBlock {
        const StyleChain* chain;
        Hash128 digest;
        bool breakable;
        std::optional<Fraction> fr;
        BlockReads read;
    };
    const PlannedBlock& plan_block(const ContentWithChain& pair, const BlockElem& block) {
        PlannedBlock planned{
            .chain = &pair.chain,
            .digest = memo::block_digest(*pair.content, pair.chain, chain_digests_),
            .breakable = false,
            .fr = std::nullopt,
            .read = block_reads(block, pair.chain),
        };
        planned.breakable = planned.read.fields.breakable;
        if (const Fraction* f = planned.read.fields.height.as_fr()) planned.fr = *f;
        digests_.push_back(std::move(planned));
        return digests_.back();
    }
    BlockReads block_reads(const BlockElem& block, const StyleChain& s) {
        ChainReads& reads = reads_.of_block(s);
        return BlockReads{
            .fields = fields::block_fields_over(block, reads.block()),
            .align = reads.align(),
            .par_spacing = reads.par_spacing(),
            .text_size = reads.text_size(),
        };
    }
    const PlannedBlock* planned_block(const StyleChain& s) {
        if (next_digest_ < digests_.size() && digests_[next_digest_].chain == &s)
            return &digests_[next_digest_++];
        return nullptr;
    }

    DiagResult<void> collect_one(const Content& c, const StyleChain& s) {
        if (const Tag* tag = content_tag(c)) {
            out_.push_back(FlowChild::tag(tag, &c));
        } else if (const VElem* v = content_as<VElem>(c)) {
            uint8_t weak = fields::v_weak(*v, s) ? weakness::weak_v : weakness::strong;
            out_.push_back(spacing_child(v->amount, weak, s));
        } else if (content_is<ParElem>(c)) {
            const Locator locator = next_locator(c);
            std::optional<DiagResult<Fragment>> ahead;
            std::optional<KeptParagraph> kept;
            if (ahead_ && next_ahead_ < ahead_->paragraphs())
                ahead_->take(next_ahead_++, c, locator, situation_, *engine_.sink, ahead, kept);
            const Hash128 chain = chain_digests_.digest(s);
            if (!ahead && !kept) {
                ahead = layout_paragraph_memoized(engine_, c, locator, s, base_, expand_,
                                                  situation_, chain);
                if (ahead_) ahead_->warm_notes_of(*ahead);
            }
            // The lines are read where they are, held as long as the children.
            const Fragment* lines = nullptr;
            if (kept) {
                const DiagResult<Fragment>& found = **kept;
                if (!found) return std::unexpected(found.error());
                lines = &arena_.make<KeptParagraph>(std::move(*kept))->get().value();
            } else {
                lines = arena_.make<Fragment>(QTRY(std::move(*ahead)));
            }
            ChainReads& reads = reads_.of_paragraph(chain, s);
            const AbsoluteLength spacing = reads.par_spacing();
            const auto [widow, orphan] = reads.costs();
            out_.push_back(abs_spacing(spacing, weakness::paragraph));
            collect_lines_read(arena_, out_, *lines, reads.leading(), reads.align(), widow, orphan);
            out_.push_back(abs_spacing(spacing, weakness::paragraph));
            situation_ = ParagraphSituation::AfterParagraph;
        } else if (const BlockElem* block = content_as<BlockElem>(c)) {
            collect_block(c, *block, s);
            situation_ = ParagraphSituation::AfterBlock;
        } else if (const PlaceElem* place = content_as<PlaceElem>(c)) {
            out_.push_back(FlowChild::placed(QTRY(collect_placed(c, *place, s))));
        } else if (content_is<FlushElem>(c)) {
            out_.push_back(FlowChild::flush());
        } else if (const ColbreakElem* colbreak = content_as<ColbreakElem>(c)) {
            out_.push_back(FlowChild::column_break(fields::colbreak_weak(*colbreak, s)));
        } else if (content_is<PagebreakElem>(c)) {
            HintedMessage message;
            message.push_back(SharedString("pagebreaks are not allowed inside of containers"));
            message.push_back(SharedString("try using a `#colbreak()` instead"));
            return hinted_error_at_span(c.span(), std::move(message));
        } else {
            Diagnostic warning;
            warning.span = c.span();
            warning.severity = Severity::warning;
            warning.message =
                SharedString(std::string(c.element().name) + " was ignored during paged export");
            if (engine_.sink) engine_.sink->warn(std::move(warning));
        }
        return {};
    }

    void collect_block(const Content& c, const BlockElem& block, const StyleChain& s) {
        Locator locator = next_locator(c);
        bool alone = pairs_.size() == 1;
        // Read by the plan where there was one, while the pairs' links are
        // known; else here.
        const PlannedBlock* planned = planned_block(s);
        std::optional<BlockReads> own;
        bool breakable;
        std::optional<Fraction> fr;
        Hash128 digest;
        if (planned) {
            breakable = planned->breakable;
            fr = planned->fr;
            digest = planned->digest;
        } else {
            own = block_reads(block, s);
            breakable = own->fields.breakable;
            if (const Fraction* f = own->fields.height.as_fr()) fr = *f;
            digest = memo::block_digest(c, s, chain_digests_);
        }
        const BlockReads& read = planned ? planned->read : *own;
        Axes<FixedAlignment> align = read.align;
        bool sticky = read.fields.sticky;

        // The paragraph spacing stands in for spacing left `auto`.
        auto spacing = [&](const Smart<Spacing>& given) {
            if (given.is_auto()) return abs_spacing(read.par_spacing, weakness::paragraph);
            return spacing_child_sized(*given.custom, weakness::block_given, read.text_size);
        };

        out_.push_back(spacing(read.fields.above));
        // Built whole, so that no default element, a reference to the one
        // empty sequence every thread shares, is made and dropped per block.
        if (!breakable || fr) {
            FlowSingleBlock* single = arena_.make<FlowSingleBlock>(FlowSingleBlock{
                .fr = fr,
                .locator = locator,
                .cache = {},
                .element = &c,
                .styles = s,
                .digest = digest,
                .align = align,
                .sticky = sticky,
                .alone = alone,
            });
            out_.push_back(FlowChild::single(single));
        } else {
            FlowBreakableBlock* multi = arena_.make<FlowBreakableBlock>(FlowBreakableBlock{
                .cache = {},
                .locator = locator,
                .styles = s,
                .element = &c,
                .digest = digest,
                .align = align,
                .sticky = sticky,
                .alone = alone,
            });
            out_.push_back(FlowChild::breakable(multi));
        }
        out_.push_back(spacing(read.fields.below));
    }

    DiagResult<FlowPlaced*> collect_placed(const Content& c, const PlaceElem& place,
                                           const StyleChain& s) {
        PlacementAlignment alignment = fields::place_alignment(place, s);
        FixedAlignment x = FixedAlignment::Center;
        PlacedVAlign y = PlacedVAlign::Auto;
        std::optional<Alignment> stored;
        if (!alignment.value.is_auto()) {
            Alignment a = *alignment.value.custom;
            stored = a;
            x = fields::resolve_h(a.x().value_or(HAlignment::Start), fields::text_direction(s));
            if (std::optional<VAlignment> v = a.y()) {
                FixedAlignment fixed = fields::resolve_v(*v);
                y = fixed == FixedAlignment::Start    ? PlacedVAlign::Start
                    : fixed == FixedAlignment::Center ? PlacedVAlign::Center
                                                      : PlacedVAlign::End;
            } else {
                y = PlacedVAlign::None;
            }
        }
        PlacementScope scope = fields::place_scope(place, s);
        bool floating = fields::place_float(place, s);

        auto fail = [&](const char* message, bool hint) {
            HintedMessage m;
            m.push_back(SharedString(message));
            if (hint)
                m.push_back(SharedString(
                    "you can enable floating placement with `place(float: true, ..)`"));
            return hinted_error_at_span(c.span(), std::move(m));
        };
        if (floating && (y == PlacedVAlign::None || y == PlacedVAlign::Center))
            return fail("vertical floating placement must be `auto`, `top`, or `bottom`", false);
        if (!floating && y == PlacedVAlign::Auto)
            return fail("automatic positioning is only available for floating placement", true);
        if (!floating && scope == PlacementScope::Parent)
            return fail(
                "parent-scoped positioning is currently only available for floating placement",
                true);

        FlowPlaced* placed = arena_.make<FlowPlaced>();
        placed->locator = next_locator(c);
        placed->clearance = fields::place_clearance(place, s);
        placed->dx = fields::place_dx(place, s);
        placed->dy = fields::place_dy(place, s);
        placed->styles = s;
        placed->element = c;
        placed->alignment = stored;
        placed->align_x = x;
        placed->align_y = y;
        placed->scope = scope;
        placed->floating = floating;
        return placed;
    }

    DiagResult<void> collect_inline() {
        std::size_t begin = 0;
        while (begin < pairs_.size() && content_tag(*pairs_[begin].content)) ++begin;
        std::size_t end = pairs_.size();
        while (end > begin && content_tag(*pairs_[end - 1].content)) --end;
        std::span<const ContentWithChain> inner = pairs_.subspan(begin, end - begin);
        StyleChain shared = styles_common_trunk(inner).value_or(StyleChain{});
        Fragment lines =
            QTRY(layout_inline_memoized(engine_, inner, locator_, shared, base_, expand_));
        for (std::size_t i = 0; i < begin; ++i)
            out_.push_back(FlowChild::tag(content_tag(*pairs_[i].content), pairs_[i].content));
        collect_lines(arena_, out_, std::move(lines), fields::par_leading(shared), shared);
        for (std::size_t i = end; i < pairs_.size(); ++i)
            out_.push_back(FlowChild::tag(content_tag(*pairs_[i].content), pairs_[i].content));
        return {};
    }

    const FootnoteEntryRegions* notes_;
    PassContext& engine_;
    FlowArena& arena_;
    std::span<const ContentWithChain> pairs_;
    LocatorSplit split_;
    Locator locator_;
    Dimensions base_;
    bool expand_;
    std::optional<Axes<bool>> block_expand_;
    ParagraphSituation situation_ = ParagraphSituation::First;
    std::vector<FlowChild> out_;
    // The paragraphs laid out ahead, while collection runs, and the next of them.
    LaidOutAhead* ahead_ = nullptr;
    std::size_t next_ahead_ = 0;
    // The blocks' digests and fields the plan found, by their pairs' chains,
    // and the next.
    std::vector<PlannedBlock> digests_;
    std::size_t next_digest_ = 0;
    memo::ChainDigests chain_digests_;
    ChainTable reads_;
    // The locators the plan derived, by their pairs' content, and the next.
    std::vector<std::pair<const Content*, Locator>> planned_;
    std::size_t next_planned_ = 0;
};

}  // namespace

uint64_t planned_warm_ups() {
    return warm_ups_given.load(std::memory_order_relaxed);
}

// As plan_ahead walks the pairs: tags pass, paragraphs, blocks and placed
// elements each take the next locator.
std::optional<std::pair<Locator, ParagraphSituation>> ParagraphPlan::next(const Content& c) {
    if (content_tag(c)) return std::nullopt;
    if (content_is<ParElem>(c)) {
        const ParagraphSituation situation = situation_;
        situation_ = ParagraphSituation::AfterParagraph;
        return std::pair{locator_derive_next(split_, span_key(c.span())), situation};
    }
    if (content_is<BlockElem>(c)) {
        (void)locator_derive_next(split_, span_key(c.span()));
        situation_ = ParagraphSituation::AfterBlock;
    } else if (content_is<PlaceElem>(c)) {
        (void)locator_derive_next(split_, span_key(c.span()));
    }
    return std::nullopt;
}

void lay_out_entries_ahead(const PassContext& engine, const Fragment& paragraph,
                           const FootnoteEntryRegions& notes) {
    for (const Content& note : notes_of(paragraph)) lay_out_entry_ahead(engine, note, notes);
}

Hash128 hash_regions_128(const LayoutRegions& regions) {
    Hasher128 h;
    hash_layout_regions(h, regions);
    return h.finish128();
}

DiagResult<std::vector<FlowChild>> flow_collect(PassContext& engine, FlowArena& arena,
                                                std::span<const ContentWithChain> pairs,
                                                Locator locator, Dimensions base, bool expand,
                                                FlowMode mode,
                                                std::optional<Axes<bool>> block_expand,
                                                const FootnoteEntryRegions* notes) {
    Collector collector(engine, arena, pairs, locator, base, expand, block_expand, notes);
    return collector.run(mode);
}

void collect_lines(FlowArena& arena, std::vector<FlowChild>& out, Fragment lines,
                   AbsoluteLength leading, const StyleChain& styles) {
    const Costs costs = fields::text_costs(styles);
    const Fragment& held = *arena.make<Fragment>(std::move(lines));
    collect_lines_read(arena, out, held, leading, fields::flow_alignment(styles),
                       costs.widow.value_or(Ratio::one()).get(),
                       costs.orphan.value_or(Ratio::one()).get());
}

namespace {

void collect_lines_read(FlowArena& arena, std::vector<FlowChild>& out, const Fragment& lines,
                        AbsoluteLength leading, Axes<FixedAlignment> align, double widow,
                        double orphan) {
    std::size_t n = lines.size();
    bool prevent_orphans = orphan > 0 && n >= 2 && lines[1].has_items();
    bool prevent_widows = widow > 0 && n >= 2 && lines[n - 2].has_items();
    bool prevent_all = n == 3 && prevent_orphans && prevent_widows;
    auto height = [&](std::size_t i) { return i < n ? lines[i].height() : AbsoluteLength::zero(); };
    AbsoluteLength f1 = height(0), f2 = height(1), b2 = height(n >= 2 ? n - 2 : 0),
                   b1 = height(n >= 1 ? n - 1 : 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0) out.push_back(abs_spacing(leading, weakness::leading));
        AbsoluteLength need = lines[i].height();
        if (i == 0 && prevent_all) {
            need = f1 + leading + f2 + leading + b1;
        } else if (i == 0 && prevent_orphans) {
            need = f1 + leading + f2;
        } else if (i >= 2 && i + 2 == n && prevent_widows) {
            need = b2 + leading + b1;
        }
        out.push_back(FlowChild::line(arena.make<FlowLine>(lines[i], need, align)));
    }
}

template <class Block>
const Hash128& digest_made(const Block& block) {
    if (block.digest.is_zero()) block.digest = block_digest(*block.element, block.styles);
    return block.digest;
}

}  // namespace

const Hash128& FlowSingleBlock::key_digest() const {
    return digest_made(*this);
}

const Hash128& FlowBreakableBlock::key_digest() const {
    return digest_made(*this);
}

DiagResult<Frame> FlowSingleBlock::layout(PassContext& engine, LayoutRegion region) {
    return cache.get_or_compute(hash_region(region), [&]() -> DiagResult<Frame> {
        LayoutRegion pod = region;
        pod.expand.y = pod.expand.y && alone;
        return layout_single_block_memoized(engine, *element, locator, styles, pod, key_digest());
    });
}

const DiagResult<Fragment>& FlowBreakableBlock::layout_regions(PassContext& engine,
                                                               LayoutRegions regions) {
    return layout_regions(engine, regions, hash_regions_128(regions));
}

const DiagResult<Fragment>& FlowBreakableBlock::layout_regions(PassContext& engine,
                                                               LayoutRegions regions, Hash128 key) {
    return cache.get_or_compute(key, [&]() -> DiagResult<Fragment> {
        LayoutRegions pod = regions;
        pod.expand.y = pod.expand.y && alone;
        return layout_multi_block_memoized(engine, *element, locator, styles, pod, key_digest());
    });
}

namespace {

bool any_items(const Fragment& fragment) {
    for (std::size_t i = 0; i < fragment.size(); ++i)
        if (fragment[i].has_items()) return true;
    return false;
}

}  // namespace

DiagResult<std::pair<Frame, std::optional<BlockSpill>>> FlowBreakableBlock::layout_first(
    PassContext& engine, LayoutRegions regions) {
    const DiagResult<Fragment>& laid = layout_regions(engine, regions);
    if (!laid) return std::unexpected(laid.error());
    const Fragment& fragment = *laid;
    bool content = any_items(fragment);
    std::optional<BlockSpill> spill;
    if (fragment.size() > 1) {
        spill.emplace();
        spill->content = content;
        spill->block = this;
        spill->first = regions.size.height;
        spill->full = regions.full;
        spill->min_backlog = regions.backlog.size();
    }
    return std::pair<Frame, std::optional<BlockSpill>>(fragment[0], std::move(spill));
}

DiagResult<std::pair<Frame, std::optional<BlockSpill>>> BlockSpill::layout_next(
    PassContext& engine, LayoutRegions regions) && {
    // Regions that follow on from the last piece's give the same chain again:
    // the height this piece takes moves from the regions into the chain's
    // first part. Spilling over many regions then costs no copy and no hash
    // of the whole chain for each.
    const bool follows = chain && next_backlog && regions.backlog.data() == next_backlog &&
                         regions.backlog.size() == next_size &&
                         regions.size.height == next_height && regions.size.width == width &&
                         regions.last == last && regions.expand == expand;
    ++consumed;
    if (!follows) {
        // The heights taken so far: the chain's first part, with the entries
        // cut from its end restored.
        auto built = std::make_shared<std::vector<AbsoluteLength>>();
        if (chain) {
            built->assign(chain->begin(), chain->begin() + std::min(consumed - 1, chain->size()));
            if (built->size() < consumed - 1)
                built->resize(consumed - 1, cut.value_or(AbsoluteLength()));
        }
        built->push_back(regions.size.height);
        built->insert(built->end(), regions.backlog.begin(), regions.backlog.end());
        while (built->size() > min_backlog && regions.last && built->back() == *regions.last)
            built->pop_back();
        min_backlog = std::max(min_backlog, built->size());
        cut = regions.last;
        chain = std::move(built);
    }

    LayoutRegions pod;
    pod.size = {regions.size.width, first};
    pod.full = full;
    pod.backlog = *chain;
    pod.last = regions.last;
    pod.expand = regions.expand;
    if (!follows) key = hash_regions_128(pod);
    if (!regions.backlog.empty()) {
        next_backlog = regions.backlog.data() + 1;
        next_size = regions.backlog.size() - 1;
        next_height = regions.backlog.front();
    } else {
        next_backlog = nullptr;
    }
    width = regions.size.width;
    last = regions.last;
    expand = regions.expand;
    const DiagResult<Fragment>& laid = block->layout_regions(engine, pod, key);
    if (!laid) return std::unexpected(laid.error());
    const Fragment& fragment = *laid;
    std::size_t index = consumed;
    if (index >= fragment.size()) {
        // The block ended earlier than the chain it was given suggested:
        // nothing of it is left for this region.
        return std::pair<Frame, std::optional<BlockSpill>>(frame_new_soft(Dimensions{}),
                                                           std::nullopt);
    }
    Frame frame = fragment[index];
    std::optional<BlockSpill> rest;
    if (index + 1 < fragment.size()) rest = std::move(*this);
    return std::pair<Frame, std::optional<BlockSpill>>(std::move(frame), std::move(rest));
}

Location FlowPlaced::location() const {
    // Realization locates placed elements; one that reaches the flow
    // unlocated (built by native code) is known by its place in the flow.
    return content_location(element).value_or(locator.local);
}

DiagResult<Frame> FlowPlaced::layout(PassContext& engine, Dimensions base) {
    return cache.get_or_compute(hash_size(base), [&]() -> DiagResult<Frame> {
        Styles aligned = fields::align_styles(alignment.value_or(Alignment::h(HAlignment::Center)));
        StyleChain chained = styles.chain(aligned);
        const PlaceElem& place = *content_as<PlaceElem>(element);
        Frame frame = QTRY(layout_with_modifiers(chained, [&](StyleChain s) {
            return layout_frame(engine, place.body, locator, s, LayoutRegion{base, {false, false}});
        }));
        if (floating) frame_set_parent(frame, location(), 0);
        return frame;
    });
}

}  // namespace quorel::layout
