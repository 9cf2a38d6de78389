#include "tags/tree/walk_events.hpp"

#include <optional>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/frame_tags_or_parents.hpp"
#include "quorel/utils/stage_clock.hpp"

namespace quorel::pdf::tags {

namespace {

// How many items ahead of the walk a start tag's element is fetched: its
// location lies in the element's own allocation, wherever realization made it.
constexpr std::size_t kVisitAhead = 4;

}  // namespace

bool page_events(const Frame& page, std::vector<WalkEvent>& out) {
    // The items still to visit of one frame, held as pointers: a page's walk
    // passes hundreds of items and reads each frame's list once.
    struct Cursor {
        const FrameItem* next;
        const FrameItem* end;
        bool logical;
    };
    // Frames nest as deep as the document does: an explicit stack.
    std::vector<Cursor> cursors;
    auto enter = [&cursors](const Frame& frame, bool logical) {
        const auto items = frame.items();
        cursors.push_back({items.data(), items.data() + items.size(), logical});
    };
    enter(page, false);
    while (!cursors.empty()) {
        Cursor& top = cursors.back();
        if (top.next == top.end) {
            const bool logical = top.logical;
            cursors.pop_back();
            if (logical)
                out.push_back(
                    {WalkEvent::Kind::logical_end, 0, nullptr, nullptr, nullptr, 0, Location{}});
            continue;
        }
        if (top.end - top.next > std::ptrdiff_t(kVisitAhead))
            if (const Tag* ahead = top.next[kVisitAhead].second.tag())
                if (const TagStart* start = ahead->as_start())
                    __builtin_prefetch(start->element.header());
        const FrameEntry& entry = (top.next++)->second;
        if (const Tag* tag = entry.tag()) {
            if (const TagStart* start = tag->as_start()) {
                if (!start->flags.tagged) continue;
                const std::optional<Location> location = content_location(start->element);
                if (!location) return false;
                out.push_back({WalkEvent::Kind::start, 0, &start->element, start->element.record(),
                               start->element.header(), start->element.span().bits, *location});
            } else {
                const TagEnd* end = tag->as_end();
                if (!end->flags.tagged) continue;
                out.push_back(
                    {WalkEvent::Kind::end, 0, nullptr, nullptr, nullptr, 0, end->location});
            }
        } else if (const auto* held = std::get_if<Rc<GroupEntry>>(&entry.repr());
                   held && held->get()) {
            const GroupEntry* group = held->get();
            if (group->parent) {
                out.push_back({WalkEvent::Kind::logical_start, group->parent->kind, nullptr,
                               nullptr, nullptr, 0, group->parent->location});
                enter(group->frame, true);
            } else if (frame_holds_tags_or_parents(group->frame)) {
                // Without either, the group adds nothing to the tree: most
                // lines are passed without visiting their runs.
                enter(group->frame, false);
            }
        }
    }
    return true;
}

PageGathering::PageGathering(const LaidOutDocument& document)
    : document_(document),
      events_(document.pages.size()),
      complete_(std::make_unique<bool[]>(document.pages.size())),
      failed_(document.pages.size()),
      ready_(std::make_unique<std::atomic<uint8_t>[]>(document.pages.size())) {}

void PageGathering::gather(std::size_t index) {
    StageScope stage("gather tree page");
    try {
        complete_[index] = page_events(document_.pages[index].frame, events_[index]);
    } catch (...) {
        failed_[index] = std::current_exception();
    }
    ready_[index].store(1, std::memory_order_release);
}

bool PageGathering::gather_next() {
    const std::size_t n = next_.fetch_add(1, std::memory_order_relaxed);
    if (n >= events_.size()) return false;
    gather(n);
    return true;
}

PageGathering::Page PageGathering::page(std::size_t index) {
    if (!ready_[index].load(std::memory_order_acquire)) {
        // The pages before are taken, so nobody has taken this one unless
        // the count of taken pages is past it.
        std::size_t expected = index;
        if (next_.compare_exchange_strong(expected, index + 1, std::memory_order_relaxed)) {
            gather(index);
        } else {
            own_.clear();
            const bool complete = page_events(document_.pages[index].frame, own_);
            return {own_, complete};
        }
    }
    if (failed_[index]) std::rethrow_exception(failed_[index]);
    return {events_[index], complete_[index]};
}

}  // namespace quorel::pdf::tags
