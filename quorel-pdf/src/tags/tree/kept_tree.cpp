#include "tags/tree/kept_tree.hpp"

#include <tbb/task_arena.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "../../convert.hpp"  // the export's, not the tree's conversion

#include "quorel/foundations/content_ops.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/stage_clock.hpp"
#include "quorel/utils/timing.hpp"
#include "tags/tree/build.hpp"
#include "tags/tree/builder.hpp"
#include "tags/tree/walk_events.hpp"

namespace quorel::pdf::tags {

namespace {

// The kinds whose groups hold neither their element nor their location:
// the walk reads only their span, and their location to match the end tag.
bool location_free(const ElementRecord* record) {
    switch (tagged_kind(record)) {
        case TaggedKind::other:
        case TaggedKind::par:
        case TaggedKind::strong:
        case TaggedKind::emph:
            return true;
        default:
            return false;
    }
}

Hash128 element_digest(const Content& element) {
    Hasher128 h;
    hash_content(h, element);
    return h.finish128();
}

bool same_element(const Content& a, const Content& b) {
    if (a.header() == b.header()) return true;
    return element_digest(a) == element_digest(b);
}

// The pages of two documents compared: which kept location each new one
// stands for, and how often each occurs on the pages compared.
class Matching {
  public:
    // Whether `now` may stand for `kept` wherever either occurs.
    bool bind(Location kept, Location now) {
        auto [forward, added] = to_new_.try_emplace(kept, now);
        if (!added && forward->second != now) return false;
        auto [backward, back_added] = to_kept_.try_emplace(now, kept);
        return back_added || backward->second == kept;
    }
    bool same_page(const std::vector<WalkEvent>& kept, const std::vector<WalkEvent>& now) {
        if (kept.size() != now.size()) return false;
        for (std::size_t e = 0; e < kept.size(); ++e) {
            const WalkEvent& a = kept[e];
            const WalkEvent& b = now[e];
            if (a.kind != b.kind || a.logical_kind != b.logical_kind || a.record != b.record ||
                a.span != b.span)
                return false;
            switch (a.kind) {
                case WalkEvent::Kind::start:
                    if (location_free(a.record)) {
                        if (!bind(a.location, b.location)) return false;
                    } else if (a.location != b.location || !bind(a.location, a.location) ||
                               !same_element(*a.element, *b.element)) {
                        return false;
                    }
                    break;
                case WalkEvent::Kind::end:
                    if (!bind(a.location, b.location)) return false;
                    break;
                case WalkEvent::Kind::logical_start:
                    if (a.location != b.location || !bind(a.location, a.location)) return false;
                    break;
                case WalkEvent::Kind::logical_end:
                    break;
            }
            if (a.kind != WalkEvent::Kind::logical_end) {
                ++on_kept_pages_[a.location];
                ++on_new_pages_[b.location];
            }
        }
        return true;
    }
    // Whether every location that stands for another one occurs only on the
    // pages compared, in the kept document (`counts`) and so in the new one,
    // whose other pages are the kept ones.
    bool renamed_only_here(const LocationCounts& counts) const {
        auto here = [&](Location location) {
            auto all = counts.find(location);
            auto compared = on_kept_pages_.find(location);
            const uint32_t total = all == counts.end() ? 0 : all->second;
            const uint32_t seen = compared == on_kept_pages_.end() ? 0 : compared->second;
            return total == seen;
        };
        for (const auto& [kept, now] : to_new_)
            if (kept != now && (!here(kept) || !here(now))) return false;
        return true;
    }
    // The kept document's counts turned into the new one's.
    void update(LocationCounts& counts) const {
        for (const auto& [location, n] : on_kept_pages_) {
            auto at = counts.find(location);
            if (at == counts.end() || at->second < n)
                throw_internal_error("kept location counts out of step");
            at->second -= n;
            if (at->second == 0) counts.erase(at);
        }
        for (const auto& [location, n] : on_new_pages_) counts[location] += n;
    }

  private:
    absl::flat_hash_map<Location, Location, Hash128Hash> to_new_, to_kept_;
    LocationCounts on_kept_pages_, on_new_pages_;
};

LangSlot root_lang(const LaidOutDocument& document) {
    const Smart<Locale>& locale = document.metadata.locale;
    return locale.is_auto() ? std::nullopt : LangSlot(*locale.custom);
}

}  // namespace

namespace {

TreeState copy_state(const TreeState& state) {
    TreeState copy;
    copy.progression = state.progression;
    copy.breaks = state.breaks;
    copy.group_end_overrides = state.group_end_overrides;
    copy.stack = state.stack;
    copy.groups.groups.reserve(state.groups.groups.size());
    for (const Group& group : state.groups.groups.items()) {
        const GroupId id =
            copy.groups.groups.emplace(GroupChildren(copy.groups.arena.get()), group.kind,
                                       group.span, group.parent, group.omit_when_empty);
        if (!group.children.empty())
            copy.groups.groups.get_mut(id).children.assign(group.children.begin(),
                                                           group.children.end());
    }
    copy.groups.tags = state.groups.tags;
    copy.groups.text_pieces = state.groups.text_pieces;
    copy.groups.located_groups = state.groups.located_groups;
    copy.tables = state.tables;
    copy.grids = state.grids;
    copy.figures = state.figures;
    copy.lists = state.lists;
    copy.outlines = state.outlines;
    copy.bboxes = state.bboxes;
    copy.logical_children = state.logical_children;
    copy.waiting_logical = state.waiting_logical;
    copy.closed_logical = state.closed_logical;
    copy.collected_errors = state.collected_errors;
    copy.annotation_rects = state.annotation_rects;
    copy.plan_tables_when_closed = state.plan_tables_when_closed;
    copy.pages = state.pages;
    copy.progression_cursor = state.progression_cursor;
    copy.break_cursor = state.break_cursor;
    copy.override_cursor = state.override_cursor;
    copy.in_tiling = state.in_tiling;
    copy.origin = state.origin;
    return copy;
}

// Trees built and kept, numbered from 1.
uint64_t new_origin() {
    static std::atomic<uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

TreeState copy_tree_state(const TreeState& state) {
    if (state.ahead || state.resolving || !state.closed_tables.empty())
        throw_internal_error("a tree copied after its marking began");
    return copy_state(state);
}

TreeState copy_marked_state(const TreeState& state) {
    // Kept marks are taken before any root child is resolved between pages.
    if (state.ahead || state.resolving)
        throw_internal_error("a tree copied after its structure was resolved");
    TreeState copy = copy_state(state);
    copy.closed_tables = state.closed_tables;
    return copy;
}

namespace {

// A copy of a kept tree made on the pool once the export that took the last
// copy is done: the next export that takes the tree takes this one, and
// copying every group and tag is off its way. The kept tree is never changed
// once kept, so the copy reads it beside whatever runs meanwhile. Made
// beside that export's pages, the copy (a few milliseconds at 400 pages)
// slowed the pages' recording and marking it ran beside.
struct Spare {
    enum class Step : uint8_t { queued, copying, made, dropped };
    std::mutex lock;
    std::condition_variable made;
    Step step = Step::queued;
    const TreeState* from = nullptr;
    std::optional<TreeState> tree;  // none where the copy failed
};

// The spares to copy or free, handed over under the lock: the pool's tasks
// carry nothing and each takes the oldest one left.
struct SpareQueue {
    std::mutex lock;
    std::deque<std::shared_ptr<Spare>> spares;
};

SpareQueue& spare_queue() {
    static SpareQueue* const queue = new SpareQueue;  // never torn down: workers may outlive main
    return *queue;
}

// Copies the oldest spare queued, or frees it where it is no longer wanted;
// false where none was left.
bool handle_spare() {
    std::shared_ptr<Spare> spare;
    {
        std::lock_guard lock(spare_queue().lock);
        if (spare_queue().spares.empty()) return false;
        spare = std::move(spare_queue().spares.front());
        spare_queue().spares.pop_front();
    }
    const TreeState* from = nullptr;
    {
        std::lock_guard lock(spare->lock);
        if (spare->step != Spare::Step::queued) return true;  // dropped: freed here
        spare->step = Spare::Step::copying;
        from = spare->from;
    }
    std::optional<TreeState> copy;
    try {
        StageScope stage("tag tree copied beside");
        copy.emplace(copy_tree_state(*from));
    } catch (...) {
        // The export that wants it copies the tree itself and meets the failure.
    }
    {
        std::lock_guard lock(spare->lock);
        spare->tree = std::move(copy);
        spare->step = Spare::Step::made;
    }
    spare->made.notify_all();
    return true;
}

// The next export that takes the tree comes long after this one: its copy
// is left to a worker that any export under way (at normal priority) leaves
// idle, rather than queued ahead of that export's recordings.
tbb::task_arena& spare_arena() {
    static tbb::task_arena* const arena = new tbb::task_arena(
        1, 0, tbb::task_arena::priority::low);  // never torn down: workers may outlive main
    return *arena;
}

void queue_spare(std::shared_ptr<Spare> spare) {
    {
        std::lock_guard lock(spare_queue().lock);
        spare_queue().spares.push_back(std::move(spare));
    }
    spare_arena().enqueue([] { handle_spare(); });
}

}  // namespace

struct KeptTree::Last {
    Last() = default;
    Last(const Last&) = delete;
    Last& operator=(const Last&) = delete;
    ~Last() { drop_spare(); }

    // Starts the copy that the next export taking the tree takes.
    void make_spare() {
        spare_wanted = false;
        if (!pool_usable()) return;
        spare = std::make_shared<Spare>();
        spare->from = &state;
        queue_spare(spare);
    }
    // A copy of the kept tree: the spare where its copy has begun, else one
    // made here (a spare still queued is left to be freed).
    TreeState take_copy() {
        if (std::shared_ptr<Spare> taken = std::move(spare)) {
            std::unique_lock lock(taken->lock);
            if (taken->step == Spare::Step::queued) {
                taken->step = Spare::Step::dropped;
            } else {
                taken->made.wait(lock, [&] { return taken->step == Spare::Step::made; });
                if (taken->tree) return std::move(*taken->tree);
            }
        }
        return copy_tree_state(state);
    }

    // The spare that the export which kept or took the tree left to its end.
    void start_wanted_spare() {
        if (spare_wanted && !spare) make_spare();
    }

    std::vector<Frame> pages;
    LangSlot lang;
    PdfValidator validator{};
    TreeState state;
    LocationCounts counts;
    // Set by the export that kept or took the tree, until it starts the spare.
    bool spare_wanted = false;

  private:
    // Once it returns, nothing reads `state` beside; a spare made is freed
    // on the pool.
    void drop_spare() noexcept {
        std::shared_ptr<Spare> dropped = std::move(spare);
        if (!dropped) return;
        {
            std::unique_lock lock(dropped->lock);
            if (dropped->step == Spare::Step::queued) {
                dropped->step = Spare::Step::dropped;
                return;
            }
            dropped->made.wait(lock, [&] { return dropped->step == Spare::Step::made; });
            if (!dropped->tree) return;
            dropped->step = Spare::Step::dropped;
        }
        try {
            queue_spare(std::move(dropped));
        } catch (...) {
            // Freed here instead.
        }
    }

    std::shared_ptr<Spare> spare;
};

KeptTree::KeptTree() {
    register_cache();
}

KeptTree::~KeptTree() {
    unregister();
}

void KeptTree::evict(uint64_t generation, uint64_t max_age) {
    std::unique_ptr<Last> dropped;  // freed outside the lock
    std::lock_guard lock(lock_);
    if (generation <= max_age || last_used_ >= generation - max_age) return;
    dropped = std::move(last_);
}

void KeptTree::start_spare() {
    std::lock_guard lock(lock_);
    if (last_) last_->start_wanted_spare();
}

std::size_t KeptTree::reused() const {
    std::lock_guard lock(lock_);
    return reused_;
}

void KeptTree::make_queued_spares() {
    while (handle_spare()) {
    }
}

DiagResult<TreeState> KeptTree::tree_of(const LaidOutDocument& document, PdfValidator validator) {
    std::unique_ptr<Last> last;
    {
        std::lock_guard lock(lock_);
        last = std::move(last_);
        last_used_ = memo_detail::current_generation();
    }
    // A broken invariant ends this export with an internal error, as the
    // build walk's own do.
    try {
        return tree_from(document, validator, std::move(last));
    } catch (const InternalError& error) {
        return fail(internal_bug_diagnostic(error.what()));
    }
}

DiagResult<TreeState> KeptTree::tree_from(const LaidOutDocument& document, PdfValidator validator,
                                          std::unique_ptr<Last> last) {
    const std::size_t count = document.pages.size();
    if (last && last->validator == validator && last->pages.size() == count &&
        last->lang == root_lang(document)) {
        Matching matching;
        bool same = true;
        std::vector<std::size_t> changed;
        {
            TimingScope comparing("pdf: tag tree compared");
            std::vector<WalkEvent> kept, now;
            for (std::size_t i = 0; i < count && same; ++i) {
                const Frame& frame = document.pages[i].frame;
                if (frame.item_list().get() == last->pages[i].item_list().get()) continue;
                kept.clear();
                now.clear();
                same = page_events(last->pages[i], kept) && page_events(frame, now) &&
                       matching.same_page(kept, now);
                changed.push_back(i);
            }
            same = same && matching.renamed_only_here(last->counts);
        }
        if (same) {
            // The comparison reads only the pages whose frames changed; the
            // copy, which reads every group and tag, is mostly the spare
            // made after the last export, and the next one is made once
            // this export is done (start_spare).
            TimingScope copying("pdf: tag tree copied");
            TreeState state = last->take_copy();
            matching.update(last->counts);
            for (std::size_t i : changed) last->pages[i] = document.pages[i].frame;
            last->spare_wanted = true;
            std::lock_guard lock(lock_);
            ++reused_;
            if (!last_) last_ = std::move(last);
            return state;
        }
    }
    auto made = std::make_unique<Last>();
    TreeState state = QTRY(build_tag_tree(document, validator, &made->counts));
    made->pages.reserve(count);
    for (const DocumentPage& page : document.pages) made->pages.push_back(page.frame);
    made->lang = root_lang(document);
    made->validator = validator;
    state.origin = new_origin();
    made->state = copy_tree_state(state);
    made->spare_wanted = true;
    std::lock_guard lock(lock_);
    last_ = std::move(made);
    return state;
}

}  // namespace quorel::pdf::tags
