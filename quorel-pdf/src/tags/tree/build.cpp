/*
 * Turns the walk events of a document's pages into a tree of tag groups, taking the pages in order
 * through one builder so that elements left open on one page carry on into the next. Start tags
 * and logical frames push entries on a stack and end tags pop them, and each event leaves one
 * entry in the progression, the list of the current group after each event. An end tag that closes
 * an element below the top of the stack makes the builder split groups, either the inner ones or
 * the closing one, or fail. Once the pages are through, finish checks the books and ties logical
 * children to their parents, which may have been met after them. Vector capacity is guessed from
 * the sizes of the previous export.
 */
#include "tags/tree/build.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorel/layout/frame.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/utils/internal_error.hpp"
#include "tags/tree/builder.hpp"
#include "util.hpp"

namespace quorel::pdf::tags {

namespace {

// How many events ahead of the build a start tag's element is fetched: the
// group made for it reads the element's fields.
constexpr std::size_t kTakeAhead = 6;

// What the last tagged export's state held at its resolution, and over how
// many pages: the next tree reserves its vectors from it, scaled to its own
// pages, instead of growing them by doubling (each doubling moved every
// group made so far). Only a hint: exports running side by side may mix it.
struct TreeSizes {
    // The divisor of the scaling; while it is zero nothing has been remembered and no reserve is
    // made.
    std::atomic<std::size_t> pages{0};
    std::atomic<std::size_t> groups{0};
    std::atomic<std::size_t> tags{0};
    std::atomic<std::size_t> text_pieces{0};
    std::atomic<std::size_t> progression{0};
    std::atomic<std::size_t> located{0};
    std::atomic<std::size_t> logical{0};
};

// A function-local static, so that the sizes are made at the first call and shared by the exports
// of the process.
TreeSizes& last_tree_sizes() {
    static TreeSizes sizes;
    return sizes;
}

// Beyond this a reserve is left to the doubling.
constexpr std::size_t kMostReserved = std::size_t{1} << 24;

// Gives the remembered count per page times the new page count, plus a sixteenth and one. With
// 1600 groups over 10 pages and 20 pages to come: 1600 * 20 / 10 = 3200, plus 200, plus 1, makes
// 3401. Zero means no reserve.
std::size_t scaled(const std::atomic<std::size_t>& count, std::size_t from_pages,
                   std::size_t to_pages) {
    std::size_t product = 0;
    // The zero test must come first, as it guards the divisions below; a product too large for
    // size_t drops the hint instead of wrapping to a small number.
    if (from_pages == 0 ||
        __builtin_mul_overflow(count.load(std::memory_order_relaxed), to_pages, &product))
        return 0;
    // A sixteenth more: a document edited since grows a little.
    const std::size_t wanted = product / from_pages + product / from_pages / 16 + 1;
    // Past the limit the answer is zero, not the limit itself, so one huge export does not make
    // the next one claim that much memory at once.
    return wanted > kMostReserved ? 0 : wanted;
}

void reserve_from_last(TreeState& state, std::size_t pages) {
    const TreeSizes& last = last_tree_sizes();
    const std::size_t from = last.pages.load(std::memory_order_relaxed);
    state.groups.groups.reserve(scaled(last.groups, from, pages));
    state.groups.tags.reserve(scaled(last.tags, from, pages));
    state.groups.text_pieces.reserve(scaled(last.text_pieces, from, pages));
    state.progression.reserve(scaled(last.progression, from, pages));
    // The maps would otherwise rehash every entry at each doubling; they are
    // only looked up, never walked, so their capacity changes no order.
    state.groups.located_groups.reserve(scaled(last.located, from, pages));
    const std::size_t logical = scaled(last.logical, from, pages);
    state.logical_children.entries.reserve(logical);
    state.logical_children.index.reserve(logical);
}

}  // namespace

// Meant for a finished state. One without pages is passed over, so that it neither wipes the last
// useful hint nor leaves a zero divisor. Relaxed stores are enough: the numbers steer capacity
// alone, and a mixture from two exports cannot change the tree.
void remember_tree_sizes(const TreeState& state) {
    if (state.pages == 0) return;
    TreeSizes& last = last_tree_sizes();
    last.pages.store(state.pages, std::memory_order_relaxed);
    last.groups.store(state.groups.groups.size(), std::memory_order_relaxed);
    last.tags.store(state.groups.tags.size(), std::memory_order_relaxed);
    last.text_pieces.store(state.groups.text_pieces.size(), std::memory_order_relaxed);
    last.progression.store(state.progression.size(), std::memory_order_relaxed);
    last.located.store(state.groups.located_groups.size(), std::memory_order_relaxed);
    last.logical.store(state.logical_children.entries.size(), std::memory_order_relaxed);
}

// Called before the first event, while the vectors are still small. The page count is also stored
// in the state, where remember_tree_sizes later finds it.
void TreeBuilder::reserve_for(std::size_t pages) {
    state_.pages = pages;
    reserve_from_last(state_, pages);
}

// Gathers one page's events into a buffer reused from page to page, then takes them. The buffer is
// cleared first, or the events of the page before would be replayed.
DiagResult<void> TreeBuilder::walk(const Frame& page) {
    page_events_.clear();
    const bool complete = page_events(page, page_events_);
    return take_events(page_events_, complete);
}

DiagResult<void> TreeBuilder::take_events(std::span<const WalkEvent> events, bool complete) {
    const WalkEvent* const first = events.data();
    const std::size_t count = events.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Both the element's handle (in its frame) and the element: the
        // handle is read to make the group, the element's fields to choose it.
        if (i + kTakeAhead < count) {
            const WalkEvent& ahead = first[i + kTakeAhead];
            __builtin_prefetch(ahead.element);
            __builtin_prefetch(ahead.header);
        }
        const WalkEvent& event = first[i];
        switch (event.kind) {
            case WalkEvent::Kind::start:
                // Start and end tags add one each, a logical frame adds two at its start; finish
                // compares the sum with the entries recorded, so each path through a visit must
                // record exactly once.
                ++events_;
                QTRY(visit_start_tag(event));
                break;
            case WalkEvent::Kind::end:
                ++events_;
                QTRY(visit_end_tag(event.location));
                break;
            case WalkEvent::Kind::logical_start:
                QTRY(start_logical_frame(event.location, event.logical_kind));
                break;
            case WalkEvent::Kind::logical_end:
                QTRY(end_logical_frame());
                break;
        }
    }
    // Tested after the loop, so an error raised by one of the page's own events is reported in
    // preference to this one.
    if (!complete) return fail(internal_bug_diagnostic("a tagged element has no location"));
    return {};
}

// Opens a group for a frame whose logical parent is elsewhere. With kind 1 the group inherits: it
// has no tree parent until finish gives it the logical one. With another kind it hangs under the
// group current at this point, and finish fills in the logical parent alone.
DiagResult<void> TreeBuilder::start_logical_frame(Location location, uint8_t kind) {
    // Covers the frame's start and its end together; end_logical_frame adds nothing.
    events_ += 2;
    if (counts_) count(location);
    const bool inherit = kind == 1;
    // Read before the frame is recorded, because end_logical_frame goes back to this group.
    const GroupId before = current();
    const GroupId child = append_group(
        state_.groups,
        Group{{},
              GroupKind{GroupKind::LogicalChild{uint8_t(inherit ? 1 : 0), std::nullopt}},
              NodeSpan::detached(),
              inherit ? std::nullopt : std::optional<GroupId>(before),
              false});
    // One location can own several frames, so the children are gathered in a list in the order the
    // frames are met.
    state_.logical_children.of(location).push_back(child);
    stack_.push_back({true, location, child, position()});
    // Elements still open when an earlier frame of this location ended go back on the stack above
    // the new frame, outermost first. The vector is moved out before the erase, which destroys the
    // map's entry. The record below then names the innermost resumed group, or the frame's own
    // when nothing was suspended.
    if (auto it = suspended_.find(location); it != suspended_.end()) {
        std::vector<BuildStackEntry> resumed = std::move(it->second);
        suspended_.erase(it);
        for (BuildStackEntry& entry : resumed) stack_.push_back(entry);
    }
    QTRY(record(stack_.back().group));
    frames_.push_back({location, child, before});
    return {};
}

// Closes the frame opened last. Elements still open inside it are set aside for the next frame of
// the same location, and the current group becomes the one from before the frame.
DiagResult<void> TreeBuilder::end_logical_frame() {
    if (frames_.empty()) return fail(internal_bug_diagnostic("tags weren't properly closed"));
    const OpenFrame frame = frames_.back();
    frames_.pop_back();
    const Location location = frame.location;
    // Searched, not remembered: lifting an element out may have moved it.
    std::size_t own = stack_.size();
    while (own-- > 0)
        if (stack_[own].frame && stack_[own].group == frame.child) break;
    // When the search finds nothing, the last decrement takes own past zero, so the largest size_t
    // stands for not found.
    if (own == std::size_t(-1))
        return fail(internal_bug_diagnostic("tags weren't properly closed"));
    // With own at 2 and five entries on the stack, entries 3 and 4 are set aside and the stack
    // shrinks to three. Without this they would stay on top and be taken for elements of the
    // surrounding page.
    if (stack_.size() > own + 1) {
        std::vector<BuildStackEntry> open(stack_.begin() + std::ptrdiff_t(own) + 1, stack_.end());
        stack_.resize(own + 1);
        suspended_[location] = std::move(open);
        // After the resize the top is the frame's own entry, so this must come before the pop; the
        // position is taken before the closing record as well.
        state_.group_end_overrides.push_back({position(), stack_.back().group});
    }
    stack_.pop_back();
    return record(frame.before);
}

// Needs counts_ to be set, which the callers test. An element with a start and an end tag counts
// two, a logical frame one.
void TreeBuilder::count(Location location) {
    ++(*counts_)[location];
}

// An element that opens no group still gets its entry: the current group is recorded again, which
// keeps progression in step with the events.
DiagResult<void> TreeBuilder::visit_start_tag(const WalkEvent& start) {
    if (counts_) count(start.location);
    const std::optional<GroupId> group =
        QTRY(group_for(*start.element, start.location, start.record, NodeSpan{start.span}));
    return record(group ? *group : current());
}

DiagResult<void> TreeBuilder::visit_end_tag(Location location) {
    if (counts_) count(location);
    // Most end tags close the innermost element: that path stays small, the
    // search and the repair of the nesting are a call of their own.
    if (!stack_.empty() && !stack_.back().frame && stack_.back().location == location) {
        stack_.pop_back();
        return record(stack_top_or_root());
    }
    return visit_end_tag_below(location);
}

// Handles an end tag whose element is not on top of the stack. Either it opened no group, and the
// current one is recorded again, or other entries were opened inside it and are still open, and
// one side of the overlap has to be split.
DiagResult<void> TreeBuilder::visit_end_tag_below(Location location) {
    // A logical frame may share the location but is closed by end_logical_frame alone, so its
    // entry is no match.
    auto is_for = [&](const BuildStackEntry& entry) {
        return !entry.frame && entry.location == location;
    };
    std::size_t k = stack_.size();
    while (k-- > 0)
        if (is_for(stack_[k])) break;
    if (k == std::size_t(-1)) return record(current());

    const GroupId c = stack_[k].group;
    const Group& closing = state_.groups.groups.get(c);
    const GroupId parent = closing.parent.value_or(GroupId{0});
    const NodeSpan closing_span = closing.span;

    // What the entries opened inside C allow.
    std::optional<uint8_t> inner = 3;
    bool all_splittable = true;
    std::optional<NodeSpan> blame;
    bool paragraph_mark = false;
    // Since the top entry did not match in visit_end_tag, at least one entry lies above k. The
    // lowest priority among them is kept, starting from 3: priorities 2 and 1 leave 1. One entry
    // that cannot be split empties inner for good, and all_splittable then keeps later entries
    // from reading the empty value.
    for (std::size_t i = k + 1; i < stack_.size(); ++i) {
        const std::optional<SplitClass> split = split_of(stack_[i].group);
        if (splittable(split)) {
            if (all_splittable) inner = std::min(*inner, split->priority);
            continue;
        }
        all_splittable = false;
        inner.reset();
        const NodeSpan span = state_.groups.groups.get(stack_[i].group).span;
        // The outermost unsplittable entry with a span is blamed; without one the error points at
        // the closing element.
        if (!blame && !span.is_detached()) blame = span;
        if (split && split->class_ == 1) paragraph_mark = true;
    }

    const std::optional<SplitClass> own = split_of(c);
    GroupId now;
    // The side with the higher priority is split, and a tie splits the inner entries. With 2 for
    // the closing element and 1 inside, the closing element is split; with 1 and 1 the inner ones
    // are. An unsplittable entry inside leaves splitting the closing element as the one way out.
    if (splittable(own)) {
        now = !inner || *inner < own->priority ? lift_and_wrap(parent, k)
                                               : close_and_continue(parent, k);
    } else if (inner) {
        now = close_and_continue(parent, k);
    } else {
        const NodeSpan at = blame.value_or(closing_span);
        if (paragraph_mark || (own && own->class_ == 1))
            return fail(hinted_diagnostic(
                "PDF/UA-1 error: invalid document structure, this element's PDF tag would be "
                "split up",
                {"this is probably caused by paragraph grouping",
                 "maybe you've used a `parbreak`, `colbreak`, or `pagebreak`"},
                at));
        return fail(hinted_diagnostic(
            "invalid document structure, this element's PDF tag would be split up",
            {"please report this as a bug"}, at));
    }
    return record(now);
}

// Splits the inner entries: they end together with the entry at k and go on as new groups outside
// it. For a stack A, C, X, Y with C closing, the break says three closed and two opened; X
// continues under C's parent, Y under the continued X, and the continued Y becomes the current
// group.
GroupId TreeBuilder::close_and_continue(GroupId parent, std::size_t k) {
    const std::size_t depth = stack_.size() - k;
    // The break keeps its counts in 16 bits; a deeper nesting would be cut to a wrong number
    // without notice.
    if (depth > std::numeric_limits<uint16_t>::max())
        throw_internal_error("tag nesting too deep to continue");
    state_.breaks.push_back({position(), uint16_t(depth), uint16_t(depth - 1)});
    stack_.erase(stack_.begin() + std::ptrdiff_t(k));
    GroupId previous = parent;
    for (std::size_t i = k; i < stack_.size(); ++i) {
        previous = continue_group(state_.groups, stack_[i].group, previous);
        // The entry now stands for the continuation, with the position where that began, so a
        // later lift_and_wrap rewrites from there and leaves the first part alone.
        stack_[i].group = previous;
        stack_[i].position = position();
    }
    return stack_top_or_root();
}

// Splits the closing element C instead: the first inner entry moves out to C's parent, and each
// inner entry gets a continuation of C that takes over what the entry held so far. For A, C, X, Y:
// X goes under A, one wrap lies in X beside Y, another lies in Y. C itself keeps the content it
// had before X.
GroupId TreeBuilder::lift_and_wrap(GroupId parent, std::size_t k) {
    const GroupId c = stack_[k].group;
    stack_.erase(stack_.begin() + std::ptrdiff_t(k));
    // After the erase, index k is the first inner entry, so one must exist; visit_end_tag_below
    // calls this just when the match is not on top.
    state_.groups.groups.get_mut(stack_[k].group).parent = parent;
    for (std::size_t i = k; i < stack_.size(); ++i) {
        const BuildStackEntry entry = stack_[i];
        // The next open entry must stay a direct child of this one, as it gets a wrap of its own
        // in the next round.
        const std::optional<GroupId> next =
            i + 1 < stack_.size() ? std::optional<GroupId>(stack_[i + 1].group) : std::nullopt;
        const GroupId wrap = continue_group(state_.groups, c, entry.group);
        // Fetched after continue_group, which adds a group and may move the storage; a span taken
        // earlier could dangle.
        std::span<Group> all = state_.groups.groups.items_mut();
        for (std::size_t g = c.index() + 1; g < all.size(); ++g) {
            const GroupId id = GroupId::from_index(g);
            if (id == wrap || id == next || all[g].parent != entry.group) continue;
            all[g].parent = wrap;
        }
        std::vector<GroupId>& progression = state_.progression;
        // The entry's own records, from its opening on, now name the wrap, since that content lies
        // in it. Records of other groups in between keep their value.
        const GroupId replaced = progression[entry.position];
        std::replace(progression.begin() + entry.position, progression.end(), replaced, wrap);
        std::vector<TreeBreak>& breaks = state_.breaks;
        // The breaks are kept in order of position, which this binary search relies on and the
        // insertion below preserves.
        auto at = std::lower_bound(
            breaks.begin(), breaks.end(), entry.position,
            [](const TreeBreak& b, uint32_t position) { return b.position < position; });
        // Where the entry itself began at a break, one more group closes and one more opens there:
        // 3 and 2 become 4 and 3. Otherwise a plain opening turns into one closed, the part of C
        // before it, and two opened, the entry and its wrap.
        if (at != breaks.end() && at->position == entry.position) {
            if (at->closed == std::numeric_limits<uint16_t>::max() ||
                at->opened == std::numeric_limits<uint16_t>::max())
                throw_internal_error("tag nesting too deep to wrap");
            ++at->closed;
            ++at->opened;
        } else {
            breaks.insert(at, {entry.position, 1, 2});
        }
    }
    // C has ended with this event, so the current group is the innermost entry itself, not the
    // wrap inside it.
    return stack_top_or_root();
}

// Runs once, after the last page. The checks come before the linking, so no logical parent is set
// in a tree whose nesting is off.
DiagResult<void> TreeBuilder::finish() {
    if (!stack_.empty()) {
        Diagnostic error = internal_bug_diagnostic("tags weren't properly closed");
        error.span = state_.groups.groups.get(stack_.back().group).span;
        return fail(std::move(error));
    }
    // Entries set aside at a frame's end were never picked up by a later frame of that location.
    if (!suspended_.empty()) return fail(internal_bug_diagnostic("tags weren't properly closed"));
    if (state_.progression.front() != state_.progression.back())
        return fail(internal_bug_diagnostic("tags weren't properly closed"));
    // The extra one is the entry present before the first event. A start tag, an end tag and one
    // logical frame make four events, so five entries.
    if (state_.progression.size() != events_ + 1)
        return fail(internal_bug_diagnostic("tag events weren't recorded one by one"));

    // Done after the walk because a frame can come before the element it belongs to; only now are
    // the locations complete.
    for (const auto& [location, children] : state_.logical_children.entries) {
        auto found = state_.groups.located_groups.find(location);
        if (found == state_.groups.located_groups.end())
            return fail(internal_bug_diagnostic("parent group"));
        const LocatedGroup located = found->second;
        // Outside PDF/UA-1 an ambiguous location is accepted and the group stored for it serves as
        // the parent.
        if (located.ambiguous && ua1())
            return fail(hinted_diagnostic("PDF/UA-1 error: ambiguous logical parent",
                                          {"please report this as a bug"},
                                          state_.groups.groups.get(located.group).span));
        for (GroupId child : children) {
            Group& group = state_.groups.groups.get_mut(child);
            auto* logical = group.kind.as_mut<GroupKind::LogicalChild>();
            if (!logical) throw_internal_error("a logical child of another kind");
            logical->parent = located.group;
            // A child that does not inherit keeps the tree parent it was given when its frame
            // began.
            if (logical->inherit) group.parent = located.group;
        }
    }
    return {};
}

// Reserves, takes the pages in order, then finishes; the first error ends the build and the
// partial tree is dropped with the builder. The gathered and the walked way both feed take_events,
// so they build groups by the same rules.
DiagResult<TreeState> build_tag_tree(const LaidOutDocument& document, PdfValidator validator,
                                     LocationCounts* counts, PageGathering* gathered) {
    // A broken invariant of the walk (a full id vector among them) ends this
    // export with an internal error, like the checks of the end state.
    try {
        TreeBuilder builder(document, validator);
        builder.reserve_for(document.pages.size());
        builder.count_locations(counts);
        for (std::size_t i = 0; i < document.pages.size(); ++i) {
            if (gathered) {
                // Held in a local because take_events works on a span of its events.
                const PageGathering::Page page = gathered->page(i);
                QTRY(builder.take_events(page.events, page.complete));
            } else {
                QTRY(builder.walk(document.pages[i].frame));
            }
        }
        QTRY(builder.finish());
        return builder.take();
    } catch (const InternalError& error) {
        return fail(internal_bug_diagnostic(error.what()));
    }
}

// Takes no events and skips finish, so the state is just what the builder starts out with.
TreeState untagged_tree(const LaidOutDocument& document) {
    TreeBuilder builder(document, PdfValidator::None);
    return builder.take();
}

}  // namespace quorel::pdf::tags
