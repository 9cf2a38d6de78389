// The pages of a root flow, reused. An edit reshapes a paragraph or two,
// yet every pass of every compile composed all pages of the page run again:
// the run's key covers all its pairs. A page is now a memoised call of its
// own where the flow's work is clean at its start (no float or footnote
// waiting, one column; tags waiting and a breakable block spilling on from
// the page before are part of its start):
//
// - distribution reads the children in order and decides on what it has
//   read, so a page that starts in the same state on the same children, and
//   gets the same answers from the tracked inputs, reads the same children
//   and ends in the same place. Its key is that state (the regions, the
//   flow's configuration, the placed floats and footnotes as a digest) and
//   the children it read the last time it was composed from there, whose
//   count is kept under the start (the first child and the state). The count
//   is the furthest child any copy of the work reached, checkpoints that
//   were undone included, and the head after it, which was looked at. A page
//   from a start without a count is stored under the key of what it read.
//   A block spilling in is part of the start as the block (hashed as a
//   child is) and where its pieces stand;
// - a child's hash is what distribution reads of it: a line's frame, need
//   and alignment; a block's content and styles (its digest, as its own
//   calls key them), alignment, stickiness and the location its locator
//   resolves to (blocks lay out under their own locators, outside the
//   page's tracked one); tags and spacing by value.
//   Floats, fractional blocks and breaks are not looked for: a page that
//   reads one is composed as before;
// - a run holds the frame, the children it consumed, the locations it
//   placed and the block it left spilling (named by its place among the
//   children, or as the block that spilled in), and is taken only where it
//   read no more children than its key holds and ended clean; what its
//   nested calls asked of the introspector
//   and the host is checked on reuse as in every memoised layout call.
//   Its diagnostics go to a sink of the page's own, handed on only with a
//   run that is taken, so a run that is not taken repeats nothing.
//
// A one-shot compile drops its memoised results between passes, so it would
// only pay for the keys: it composes as before.
#include "region_memo.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "../memo_support.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/flow/compose.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/utils/cached_hash.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel::layout {

namespace {

struct RegionRun {
    Frame frame = Frame::hard({});
    std::size_t consumed = 0;
    std::vector<Location> placed;
    // The tags still waiting after it: a tag that waited before it (its
    // place in that list, below zero: -1 for the first) or one of the
    // children it consumed (its index from the page's first child).
    std::vector<int64_t> tags;
    // The breakable block spilling on after it, without its block, and which
    // one that is: a consumed child (its index from the page's first child)
    // or, below zero, the block that was spilling in at its start.
    std::optional<BlockSpill> spill;
    int64_t spill_block = 0;
    // Whether it read no more children than its key holds and ended clean.
    bool reusable = false;
};

memo::Cache<DiagResult<RegionRun>>& region_cache() {
    static NoDestructor<memo::Cache<DiagResult<RegionRun>>> cache;
    return *cache;
}

std::atomic<uint64_t> composed_count{0};
std::atomic<uint64_t> reused_count{0};

// A key made of the words of the first `count` children; `all` whether they
// were all that was left.
struct KeptKey {
    std::size_t count = 0;
    bool all = false;
    std::vector<uint64_t> words;
    Hash128 key;
};

// What the page composed from a start read, by the start's key: how many
// children, and the words those children were keyed by with the key made of
// them. A later page from the same start changes both, so the memo holds a
// cell per start; the cells age with the other memoised results. A page from
// a kept start whose children give the same words takes the kept key: the
// pages an edit leaves as they were are keyed by a comparison, not by
// hashing every child again.
struct ReadCell {
    std::mutex mutex;
    std::size_t count = 0;
    // The last two keys made from the start. The first pass of a compile
    // lays the children out with the answers of the compile before, the
    // passes after with those of the first pass, and on some pages the two
    // differ (the fields of a tag's element, a line's items): the words of
    // such a page go back and forth between two forms, one a pass.
    std::array<std::optional<KeptKey>, 2> keys;
    uint8_t newest = 0;

    std::optional<Hash128> kept_key(std::size_t read, bool all,
                                    std::span<const uint64_t> words) const {
        for (const std::optional<KeptKey>& kept : keys)
            if (kept && kept->count == read && kept->all == all &&
                std::ranges::equal(kept->words, words))
                return kept->key;
        return std::nullopt;
    }
    void keep_key(std::size_t read, bool all, std::span<const uint64_t> words, Hash128 key) {
        newest ^= 1;
        std::optional<KeptKey>& slot = keys[newest];
        if (!slot) slot.emplace();
        slot->count = read;
        slot->all = all;
        slot->words.assign(words.begin(), words.end());
        slot->key = key;
    }
};

class ReadCounts {
  public:
    std::shared_ptr<ReadCell> find(const Hash128& start) {
        std::optional<Cell> cell = cells_.lookup(start);
        return cell ? std::move(*cell) : nullptr;
    }
    // Keeps `count` for `start`, in `cell` where it is the start's, with
    // the key made of `words` where there is one.
    void keep(const Hash128& start, std::shared_ptr<ReadCell> cell, std::size_t count,
              std::optional<Hash128> key, bool all, std::span<const uint64_t> words) {
        if (!cell) cell = cells_.run(start, [] { return std::make_shared<ReadCell>(); });
        const std::lock_guard lock(cell->mutex);
        cell->count = count;
        if (key) cell->keep_key(count, all, words, *key);
    }

  private:
    using Cell = std::shared_ptr<ReadCell>;
    MemoCache<Cell> cells_;
};

ReadCounts& read_counts() {
    static NoDestructor<ReadCounts> counts;
    return *counts;
}

// Whether anything is left that a page costs more to compose than to key:
// lines and breakable blocks. The rest are spacing, tags and blocks, whose
// layouts are memoised calls of their own, and keying a page of them hashes
// each block as its own lookup does: a page of bare blocks took longer to
// key than to compose.
bool worth_keying(std::span<const FlowChild> children) {
    for (const FlowChild& child : children)
        if (child.kind() == FlowChildKind::Line || child.kind() == FlowChildKind::BreakableBlock)
            return true;
    return false;
}

// A spilling block goes from page to page by value, but for its block and
// the backlog its next piece would follow on from, which point into this
// compile's children and regions. A spill whose next piece builds its chain
// anew (the pages of a root flow have no backlog) is named by its block.
bool clean(const FlowWork& work) {
    return (!work.spill || !work.spill->next_backlog) && work.floats.empty() &&
           work.footnotes.empty() && !work.footnote_rest && !work.column_backlogs;
}

// Which block spills on after a page, for `RegionRun::spill_block`.
std::optional<int64_t> spill_place(const FlowWork& before, const FlowWork& after,
                                   std::size_t consumed) {
    const FlowBreakableBlock* block = after.spill->block;
    for (std::size_t i = 0; i < consumed; ++i) {
        const FlowChild& child = before.children[i];
        if (child.kind() == FlowChildKind::BreakableBlock && child.as_breakable() == block)
            return int64_t(i);
    }
    if (before.spill && before.spill->block == block) return -1;
    return std::nullopt;
}

// The waiting tags of `after` as a run holds them, or none where one is
// neither a tag that waited in `before` nor a consumed child.
std::optional<std::vector<int64_t>> tag_places(const FlowWork& before, const FlowWork& after,
                                               std::size_t consumed) {
    std::vector<int64_t> places;
    for (const Tag* tag : after.tags) {
        std::optional<int64_t> place;
        for (std::size_t j = 0; !place && j < before.tags.size(); ++j)
            if (before.tags[j] == tag) place = -int64_t(j) - 1;
        for (std::size_t i = 0; !place && i < consumed; ++i) {
            const FlowChild& child = before.children[i];
            if (child.kind() == FlowChildKind::Tag && child.as_tag() == tag) place = int64_t(i);
        }
        if (!place) return std::nullopt;
        places.push_back(*place);
    }
    return places;
}

void hash_length(Hasher128& h, AbsoluteLength length) {
    h.write_f64(length.to_raw());
}

// A child is fed as whole words, its kind and small fields packed into the
// first: a page's key covers thousands of children, and a stray byte would
// put every word after it on the hasher's slow path.
uint64_t raw(AbsoluteLength length) {
    return std::bit_cast<uint64_t>(length.to_raw());
}

uint64_t small_fields(FlowChildKind kind, Axes<FixedAlignment> align, uint64_t rest) {
    return uint64_t(kind) | uint64_t(align.x) << 8 | uint64_t(align.y) << 16 | rest << 24;
}

template <std::size_t N>
void write_words(Hasher128& h, const std::array<uint64_t, N>& words) {
    h.write(words.data(), sizeof(words));
}

// A single or breakable block as distribution reads it. Its location is
// named by what it is made of, the block's own part and what its link to the
// flow resolves to: the link is the flow's, resolved once for all its
// blocks, where the location itself would be hashed again for each block.
template <class Block>
std::array<uint64_t, 7> block_words(FlowChildKind kind, const Block& block) {
    const Locator& locator = block.locator;
    uint64_t link = 0;
    Hash128 part = locator.local;
    Hash128 outer;
    if (locator.outer) {
        const ResolvedLink& resolved = locator.outer->resolve();
        link = resolved.measurement ? 2 : 1;
        if (resolved.measurement)
            part = resolved.anchor;
        else
            outer = resolved.hash;
    }
    const Hash128& digest = block.key_digest();
    return {small_fields(kind, block.align,
                         uint64_t(block.sticky) | uint64_t(block.alone) << 1 | link << 2),
            part.lo,
            part.hi,
            outer.lo,
            outer.hi,
            digest.lo,
            digest.hi};
}

// What distribution reads of a spilling block: the block, then where its
// pieces stand (its next piece is laid out from these).
void hash_spill(Hasher128& h, const BlockSpill& spill) {
    write_words(h, block_words(FlowChildKind::BreakableBlock, *spill.block));
    h.write_bool(spill.content);
    hash_length(h, spill.first);
    hash_length(h, spill.full);
    h.write_bool(spill.chain != nullptr);
    if (spill.chain) {
        h.write_length_prefix(spill.chain->size());
        for (AbsoluteLength height : *spill.chain) hash_length(h, height);
    }
    h.write_bool(spill.cut.has_value());
    if (spill.cut) hash_length(h, *spill.cut);
    h.write_u64(spill.consumed);
    h.write_u64(spill.min_backlog);
    h.write_hash(spill.key);
    h.write_u64(spill.next_size);
    hash_length(h, spill.next_height);
    hash_length(h, spill.width);
    h.write_bool(spill.last.has_value());
    if (spill.last) hash_length(h, *spill.last);
    h.write_bool(spill.expand.x);
    h.write_bool(spill.expand.y);
}

// The most words a child is keyed by.
inline constexpr std::size_t kMostWords = 7;

template <std::size_t N>
std::size_t put_words(uint64_t* out, const std::array<uint64_t, N>& words) {
    std::memcpy(out, words.data(), sizeof(words));
    return N;
}

// A line's frame as its key holds it: the item list's cached hash, made
// when the line was first hashed and read here without a call.
Hash128 line_items_hash(const FlowLine& line) {
    if (const FrameItemList* list = line.items) {
        const Hash128 cached = list->cached();
        if (!cached.is_zero()) return cached;
    }
    return frame_items_hash(*line.frame);
}

// A tag element's fields, likewise.
Hash128 holder_field_hash(const Content& holder) {
    const Hash128 cached = load_cached_hash128(&holder.header()->field_hash);
    return cached.is_zero() ? content_field_hash(holder) : cached;
}

// What distribution reads of a child, written at `out` (room for
// kMostWords) as the words it is keyed by: how many, or 0 for a kind not
// looked for. A line's frame is its item list's cached hash and its own
// numbers; a tag that came in a tag element is that element's cached field
// hash, made once for the element rather than once a pass. A page's key
// asks this of each of its hundred or so children, so it is made in the
// caller's loop, the common kinds first.
[[gnu::always_inline]] inline std::size_t child_words(uint64_t* out, const FlowChild& child) {
    const FlowChildKind kind = child.kind();
    switch (kind) {
        case FlowChildKind::Spacing: {
            const ResolvedRelative amount = child.as_spacing();
            out[0] = uint64_t(kind) | uint64_t(child.weakness()) << 8;
            out[1] = std::bit_cast<uint64_t>(amount.ratio.get());
            out[2] = raw(amount.abs);
            return 3;
        }
        case FlowChildKind::Line: {
            const FlowLine& line = *child.as_line();
            const Hash128 items = line_items_hash(line);
            const std::optional<AbsoluteLength> baseline = line.baseline;
            out[0] = small_fields(kind, line.align,
                                  uint64_t(baseline.has_value()) | uint64_t(line.kind) << 8);
            out[1] = items.lo;
            out[2] = items.hi;
            out[3] = raw(line.size.width);
            out[4] = raw(line.size.height);
            out[5] = baseline ? raw(*baseline) : 0;
            out[6] = raw(line.need);
            return 7;
        }
        case FlowChildKind::Tag: {
            if (const Content* holder = child.tag_holder()) {
                const Hash128 fields = holder_field_hash(*holder);
                out[0] = uint64_t(kind) | 1 << 8;
                out[1] = fields.lo;
                out[2] = fields.hi;
                return 3;
            }
            Hasher128 h;
            hash(h, *child.as_tag());
            const Hash128 tag = h.finish128();
            out[0] = uint64_t(kind);
            out[1] = tag.lo;
            out[2] = tag.hi;
            return 3;
        }
        case FlowChildKind::SingleBlock:
            if (child.as_single()->fr) return 0;
            return put_words(out, block_words(kind, *child.as_single()));
        case FlowChildKind::BreakableBlock:
            return put_words(out, block_words(kind, *child.as_breakable()));
        default:
            return 0;
    }
}

// What `child_words` reads of a child beyond the child itself: the child's
// own record (a line, a block, a tag's element handle), then what that
// points to (a line's item list, a tag element's header). A page's children
// were collected for the whole flow before its pages are keyed, so those
// reads mostly miss the cache, and read one after the other each waits for
// memory in turn: the keying loop asks for the records `kAskRecords`
// children ahead and for what they point to `kAskPast` children ahead,
// once the record has come in.
[[gnu::always_inline]] inline void ask_for_record(const FlowChild& child) {
    switch (child.kind()) {
        case FlowChildKind::Line:
            __builtin_prefetch(child.as_line());
            break;
        case FlowChildKind::Tag:
            if (const Content* holder = child.tag_holder()) __builtin_prefetch(holder);
            break;
        case FlowChildKind::SingleBlock:
            __builtin_prefetch(child.as_single());
            break;
        case FlowChildKind::BreakableBlock:
            __builtin_prefetch(child.as_breakable());
            break;
        default:
            break;
    }
}

[[gnu::always_inline]] inline void ask_past_record(const FlowChild& child) {
    switch (child.kind()) {
        case FlowChildKind::Line:
            if (const FrameItemList* list = child.as_line()->items) __builtin_prefetch(list);
            break;
        case FlowChildKind::Tag:
            if (const Content* holder = child.tag_holder()) __builtin_prefetch(holder->header());
            break;
        default:
            break;
    }
}

inline constexpr std::size_t kAskRecords = 48;
inline constexpr std::size_t kAskPast = 24;

// The flow's configuration, the same for each of its pages.
Hash128 config_hash(const FlowConfig& config) {
    Hasher128 h;
    hash_style_chain(h, config.shared);
    hash_length(h, config.columns.width);
    hash_length(h, config.columns.gutter);
    h.write_u8(static_cast<uint8_t>(config.columns.dir));
    hash_content(h, config.footnote.separator);
    h.write_u64(reinterpret_cast<std::uintptr_t>(config.footnote.entry));
    hash_length(h, config.footnote.clearance);
    hash_length(h, config.footnote.gap);
    h.write_bool(config.footnote.expand);
    h.write_bool(config.line_numbers.has_value());
    if (config.line_numbers) {
        h.write_u8(static_cast<uint8_t>(config.line_numbers->scope));
        hash_length(h, config.line_numbers->default_clearance);
    }
    return h.finish128();
}

// The state a page starts from, with its first child.
std::optional<Hash128> start_key(const FlowWork& work, const FlowConfig& config,
                                 const LayoutRegions& regions, RegionKeying& keying) {
    if (!keying.config) keying.config = config_hash(config);
    Hasher128 h;
    h.write_hash(work.handled.digest());
    h.write_length_prefix(work.tags.size());
    for (const Tag* tag : work.tags) hash(h, *tag);
    h.write_bool(work.spill.has_value());
    if (work.spill) hash_spill(h, *work.spill);
    hash_layout_regions(h, regions);
    h.write_hash(*keying.config);
    std::array<uint64_t, kMostWords> first;
    const std::size_t size = child_words(first.data(), work.children.front());
    if (size == 0) return std::nullopt;
    h.write(first.data(), size * sizeof(uint64_t));
    return h.finish128();
}

// The key of a page from `start` that read the first `count` children, or
// none where one of them is a kind not looked for; `keying.words()` are
// left the words they gave. Where `cell` holds a key of the same words for the
// same count, that is the key, and nothing is hashed.
std::optional<Hash128> read_key(const Hash128& start, std::size_t count,
                                std::span<const FlowChild> children, RegionKeying& keying,
                                ReadCell* cell) {
    keying.size = 0;
    const std::size_t most = count * kMostWords;
    if (keying.room_size < most) {
        keying.room_size = std::max(most, 2 * keying.room_size);
        keying.room = std::make_unique_for_overwrite<uint64_t[]>(keying.room_size);
    }
    // Held apart: the words written through it could otherwise be the
    // pointer itself, read again for every child.
    uint64_t* const room = keying.room.get();
    std::size_t size = 0;
    for (std::size_t i = 0; i < std::min(count, kAskRecords); ++i) ask_for_record(children[i]);
    for (std::size_t i = 0; i < std::min(count, kAskPast); ++i) ask_past_record(children[i]);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kAskRecords < count) ask_for_record(children[i + kAskRecords]);
        if (i + kAskPast < count) ask_past_record(children[i + kAskPast]);
        const std::size_t put = child_words(room + size, children[i]);
        if (put == 0) return std::nullopt;
        size += put;
    }
    keying.size = size;
    const std::span<const uint64_t> words = keying.words();
    const bool all = count == children.size();
    if (cell) {
        const std::lock_guard lock(cell->mutex);
        if (std::optional<Hash128> kept = cell->kept_key(count, all, words)) return *kept;
    }
    Hasher128 h;
    h.write_hash(start);
    h.write_u64(count);
    h.write_u64(all);
    h.write(words.data(), words.size() * sizeof(uint64_t));
    const Hash128 key = h.finish128();
    if (cell) {
        const std::lock_guard lock(cell->mutex);
        cell->keep_key(count, all, words, key);
    }
    return key;
}

Hash128 unkept_key(const Hash128& start) {
    Hasher128 h;
    h.write_hash(start);
    h.write_u64(UINT64_MAX);
    return h.finish128();
}

// Composes the page with the work's reads counted; the count, where it
// ended clean.
DiagResult<Frame> compose_counting(PassContext& engine, FlowWork& work, const FlowConfig& config,
                                   Locator locator, const LayoutRegions& regions,
                                   std::optional<std::size_t>& read) {
    const std::size_t before = work.children.size();
    std::size_t low = before;
    work.low_water = &low;
    DiagResult<Frame> frame = compose_region(engine, work, config, locator, regions);
    work.low_water = nullptr;
    composed_count.fetch_add(1, std::memory_order_relaxed);
    read.reset();
    // The head the page stopped at was looked at too.
    if (frame && clean(work)) read = std::min(before, before - low + 1);
    return frame;
}

}  // namespace

RegionMemoCounts region_memo_counts() {
    return {composed_count.load(std::memory_order_relaxed),
            reused_count.load(std::memory_order_relaxed)};
}

DiagResult<Frame> compose_region_memoized(PassContext& engine, FlowWork& work,
                                          const FlowConfig& config, Locator locator,
                                          const LayoutRegions& regions, RegionKeying& keying) {
    if (config.mode != FlowMode::Root || config.columns.count > 1 || config.width_only_child ||
        work.children.empty() || !clean(work) || !memo::can_track(engine) ||
        memo_single_compilation() || !worth_keying(work.children))
        return compose_region(engine, work, config, locator, regions);
    const std::optional<Hash128> start = start_key(work, config, regions, keying);
    if (!start) return compose_region(engine, work, config, locator, regions);

    std::optional<std::size_t> read;
    const std::shared_ptr<ReadCell> cell = read_counts().find(*start);
    std::optional<std::size_t> known;
    if (cell) {
        const std::lock_guard lock(cell->mutex);
        known = cell->count;
    }
    const std::span<const FlowChild> children = work.children;
    const std::size_t before = children.size();
    const std::size_t placed_before = work.handled.size();
    std::optional<FlowWork> fresh;
    DiagnosticSink sink;
    PassContext own = engine;
    own.sink = &sink;
    // The page composed in the memo's body, taken later only where it read
    // no more than `bound` children (none: what it read is its key).
    auto body = [&](std::optional<std::size_t> bound) {
        return
            [&, bound](PassContext& inner, const Locator& inner_locator) -> DiagResult<RegionRun> {
                FlowWork after = work;
                DiagResult<Frame> frame =
                    compose_counting(inner, after, config, inner_locator, regions, read);
                if (!frame) {
                    fresh.emplace(std::move(after));
                    return std::unexpected(std::move(frame).error());
                }
                RegionRun made;
                made.frame = *frame;
                made.consumed = before - after.children.size();
                const std::span<const Location> placed = after.handled.since(placed_before);
                made.placed.assign(placed.begin(), placed.end());
                std::optional<std::vector<int64_t>> tags = tag_places(work, after, made.consumed);
                std::optional<int64_t> spilling;
                if (after.spill) {
                    spilling = spill_place(work, after, made.consumed);
                    if (spilling) {
                        made.spill = *after.spill;
                        made.spill->block = nullptr;
                        made.spill_block = *spilling;
                    }
                }
                made.reusable =
                    read && (!bound || *read <= *bound) && tags && (!after.spill || spilling);
                if (tags) made.tags = std::move(*tags);
                fresh.emplace(std::move(after));
                return made;
            };
    };
    const std::optional<Hash128> key = known && *known <= before
                                           ? read_key(*start, *known, children, keying, cell.get())
                                           : std::nullopt;
    // The key a run with no count to lead to it was stored under, made of
    // `keying.words()` for `read` children.
    std::optional<Hash128> read_as;
    DiagResult<RegionRun> run =
        key ? memo::run(region_cache(), LayoutRoutine::region, *key, own, locator, body(known))
            : memo::run_keyed_after(
                  region_cache(), LayoutRoutine::region,
                  [&](const DiagResult<RegionRun>&) {
                      if (read) read_as = read_key(*start, *read, children, keying, nullptr);
                      // A run no count leads to is never looked up.
                      return read_as ? *read_as : unkept_key(*start);
                  },
                  own, locator, body(std::nullopt));
    if (fresh) {
        // Composed now: this compile's own work and messages.
        if (read && read != known)
            read_counts().keep(*start, cell, *read, read_as, *read == before, keying.words());
        work = std::move(*fresh);
        if (engine.sink) engine.sink->extend(std::move(sink));
        if (!run) return std::unexpected(std::move(run).error());
        return std::move(run->frame);
    }
    if (!run || !run->reusable) {
        // A run that read past its key or ended otherwise: composed again.
        DiagResult<Frame> frame = compose_counting(engine, work, config, locator, regions, read);
        if (read) read_counts().keep(*start, cell, *read, std::nullopt, false, {});
        return frame;
    }
    reused_count.fetch_add(1, std::memory_order_relaxed);
    SharedVector<const Tag*> tags;
    for (int64_t place : run->tags)
        tags.push_back(place < 0 ? work.tags[std::size_t(-place - 1)]
                                 : work.children[std::size_t(place)].as_tag());
    work.tags = std::move(tags);
    std::optional<BlockSpill> spill = run->spill;
    if (spill)
        spill->block = run->spill_block < 0
                           ? work.spill->block
                           : work.children[std::size_t(run->spill_block)].as_breakable();
    work.spill = std::move(spill);
    work.children = work.children.subspan(run->consumed);
    work.mark_handled(run->placed);
    if (engine.sink) engine.sink->extend(std::move(sink));
    return std::move(run->frame);
}

}  // namespace quorel::layout
