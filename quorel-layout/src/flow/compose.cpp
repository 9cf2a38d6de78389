/*
 * Lays out one region of a flow and reserves room for the floats and footnotes pinned to its top
 * and bottom. compose_region runs page_contents, which runs lay_out_column for each column, which
 * runs column_contents and distribute_region. When an insertion is placed, it goes into the page
 * or column InsertionArea and a redo stop travels up to the loop of that scope. That loop restores
 * FlowWork from its checkpoint but keeps the area, so the next round has less height and skips
 * what is already handled. finalize_insertions then joins the content and its insertions into one
 * frame.
 */
#include "quorel/layout/flow/compose.hpp"

#include <cstdint>

#include <algorithm>

#include "fields.hpp"
#include "quorel/model/par_line_marker.hpp"
#include "quorel/query/counter.hpp"

#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/flow/region_ops.hpp"
#include "quorel/layout/frame_room.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::layout {

// The float's clearance is counted with its height, on either side. finalize_insertions walks the
// same amounts again when it positions the frames, so the running heights here and the steps there
// have to stay equal.
void InsertionArea::push_float(FlowPlaced* child, Frame frame, bool top) {
    length_set_max(width, frame.width());
    AbsoluteLength amount = frame.height() + child->clearance;
    if (top) {
        top_height += amount;
        top_floats.emplace_back(child, std::move(frame));
    } else {
        bottom_height += amount;
        bottom_floats.emplace_back(child, std::move(frame));
    }
}

// The gap sits above each footnote, so n notes add n gaps to the bottom height.
void InsertionArea::push_footnote_frame(AbsoluteLength gap, Frame frame) {
    length_set_max(width, frame.width());
    bottom_height += gap + frame.height();
    footnotes.push_back(std::move(frame));
}

void InsertionArea::push_footnote_separator(AbsoluteLength clearance, Frame frame) {
    length_set_max(width, frame.width());
    bottom_height += clearance + frame.height();
    separator = std::move(frame);
}

bool InsertionArea::is_handled(Location location) const {
    return std::find(handled.begin(), handled.end(), location) != handled.end();
}

// Insertions placed during the current round are listed only in the two areas, because
// work_.handled receives them no earlier than finalize_insertions. Asking all three places is what
// stops a redo from placing the same float or note twice.
bool FlowComposer::is_handled(Location location) const {
    return work_.handled.contains(location) || page_area_.is_handled(location) ||
           column_area_.is_handled(location);
}

namespace {

// Takes the height from the current region only. The full height and the backlog stay as they
// were, since insertions placed here use no room in later regions.
LayoutRegions shrunk(const LayoutRegions& regions, AbsoluteLength by) {
    LayoutRegions out = regions;
    out.size.height -= by;
    return out;
}

Locator next_child(LocatorSplit& split, uint64_t index) {
    return locator_derive_next(split, Hash128{index, 0});
}

}  // namespace

// Places a float, queues it for a later region, or does nothing if it is already handled. Success
// here means that the caller can go on with its layout; an actual placement is reported as a redo
// stop of the float's scope, because the content has to be laid out again in the smaller space.
FlowResult<void> FlowComposer::place_float(FlowPlaced* child, const LayoutRegions& regions,
                                           bool clearance, bool migratable) {
    Location location = child->location();
    if (is_handled(location)) return {};
    // While an earlier float is waiting, later ones must wait behind it, even if they would fit.
    // Otherwise floats could appear out of order.
    if (!work_.floats.empty()) {
        work_.floats.push_back(child);
        return {};
    }
    bool parent = child->scope == PlacementScope::Parent;
    // A parent-scoped float spans the page, so it is measured against the page's base and not
    // against the width of the current column.
    Dimensions base = parent ? page_base_ : regions.base();
    DiagResult<Frame> laid = child->layout(engine_, base);
    if (!laid) return std::unexpected(FlowStop::failed(std::move(laid).error()));
    Frame frame = std::move(*laid);

    AbsoluteLength remaining;
    if (!parent) {
        remaining = regions.size.height;
    } else {
        // For a parent-scoped float the room is the height left in this and the following columns,
        // divided by the number of all columns. With two columns of 600, the first column gives
        // (600 + 600) / 2 = 600, and an untouched second column gives 600 / 2 = 300, because the
        // first one counts as used.
        uint64_t count = config_.columns.count;
        RegionsIter heights = regions_iter(regions);
        for (uint64_t i = column_; i < count; ++i) {
            std::optional<Dimensions> size = heights.next();
            if (!size) break;
            remaining += size->height;
        }
        remaining = remaining / static_cast<double>(count);
    }
    AbsoluteLength need = frame.height() + (clearance ? child->clearance : AbsoluteLength());
    // A float that is too tall waits only while regions_may_progress holds. Without that condition
    // it would be queued again in region after region and never be placed.
    if (!length_fits(remaining, need) && regions_may_progress(regions)) {
        work_.floats.push_back(child);
        return {};
    }
    // The float's own footnotes go first. If one of them is placed, the redo leaves before the
    // float is recorded, so the next round meets the float again, finds its note handled and
    // measures it against the height that remains.
    if (auto found = place_footnotes_in_frame(regions, frame, need, false, migratable); !found)
        return found;

    bool top;
    if (child->align_y == PlacedVAlign::Start) {
        top = true;
    } else if (child->align_y == PlacedVAlign::End) {
        top = false;
    } else {
        // With automatic alignment, the float goes to the half of the region in which its middle
        // would fall if it stood at the current position. For a base of 800 and a need of 100, 500
        // remaining gives (300 + 50) / 800 = 0.44, so top; 400 remaining gives 0.56, so bottom.
        double ratio = (base.height - remaining + need / 2.0) / base.height;
        top = ratio <= 0.5;  // false for an undefined ratio too
    }
    InsertionArea& area = parent ? page_area_ : column_area_;
    area.push_float(child, std::move(frame), top);
    // Marking the float as handled is what lets the redo loop end: the next round passes over it
    // instead of placing it again.
    area.handled.push_back(location);
    return std::unexpected(FlowStop::redo(child->scope));
}

// Every column of every region after the current one, each region's height
// once a column, the current column left out.
std::span<const AbsoluteLength> FlowComposer::column_backlog(const LayoutRegions& pod) {
    const uint64_t count = config_.columns.count;
    const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(pod.backlog.data());
    if (!work_.column_backlogs) work_.column_backlogs = std::make_shared<ColumnBacklogs>();
    std::vector<std::unique_ptr<const ColumnBacklog>>& all = work_.column_backlogs->built;
    // Only the newest list is tried for reuse. A match needs the same column count, a backlog that
    // starts on an element of the old one and ends where it ends, and the same current height. A
    // region shrunk by page insertions has another current height and so gets a list of its own.
    if (const ColumnBacklog* built = all.empty() ? nullptr : all.back().get();
        built && built->count == count) {
        // The regions after one the list was built for: a later part of the
        // same heights, so a later part of the same list.
        const std::uintptr_t from = reinterpret_cast<std::uintptr_t>(built->from);
        const std::size_t bytes = sizeof(AbsoluteLength);
        if (at >= from && (at - from) % bytes == 0 && (at - from) / bytes <= built->size &&
            (at - from) / bytes + pod.backlog.size() == built->size) {
            const std::size_t skipped = (at - from) / bytes;
            const AbsoluteLength current = skipped == 0 ? built->first : built->from[skipped - 1];
            if (pod.size.height == current)
                return std::span<const AbsoluteLength>(built->heights).subspan(skipped * count);
        }
    }
    auto built = std::make_unique<ColumnBacklog>();
    built->from = pod.backlog.data();
    built->size = pod.backlog.size();
    built->first = pod.size.height;
    built->count = count;
    // The current region adds one entry less than the column count, as its first column is the
    // current size and not backlog. Two columns with a current height of 500 and a backlog of 600
    // and 700 give 500, 600, 600, 700, 700. For the region after it, skipping 1 * 2 entries leaves
    // 600, 700, 700, exactly what a fresh build would give.
    built->heights.reserve((pod.backlog.size() + 1) * count - 1);
    for (uint64_t i = 1; i < count; ++i) built->heights.push_back(pod.size.height);
    for (AbsoluteLength height : pod.backlog)
        for (uint64_t i = 0; i < count; ++i) built->heights.push_back(height);
    // Lists are appended and each is held through its own pointer, so spans handed out earlier
    // stay valid when the vector grows.
    all.push_back(std::move(built));
    return all.back()->heights;
}

// Lays out the columns side by side, passing from one to the next as if they were successive
// regions. Any stop from a column leaves at once and drops the columns finished so far, which is
// why a parent redo has to restore the whole FlowWork.
FlowResult<Frame> FlowComposer::page_contents(Locator locator, const LayoutRegions& pod) {
    const FlowColumnConfig& columns = config_.columns;
    if (columns.count <= 1) return lay_out_column(locator, pod);

    const std::span<const AbsoluteLength> backlog = column_backlog(pod);
    LayoutRegions column_regions;
    column_regions.size = {columns.width, pod.size.height};
    column_regions.full = pod.full;
    column_regions.backlog = backlog;
    column_regions.last = pod.last;
    column_regions.expand = {true, pod.expand.y};

    Frame output =
        frame_new_hard({pod.size.width, pod.expand.y ? pod.size.height : AbsoluteLength()});
    LocatorSplit split(locator);
    AbsoluteLength offset;
    for (uint64_t i = 0; i < columns.count; ++i) {
        column_ = i;
        Frame frame = QTRY(lay_out_column(next_child(split, i), column_regions));
        if (!pod.expand.y && frame.height() > output.height())
            output.set_size({output.width(), frame.height()});
        AbsoluteLength width = frame.width();
        // The offset runs in reading order and is mirrored for right-to-left text. With a width of
        // 400, columns of 190 and a gutter of 20, the first column lands at 400 - 0 - 190 = 210
        // and the second at 400 - 210 - 190 = 0.
        AbsoluteLength x = columns.dir == Direction::RTL ? pod.size.width - offset - width : offset;
        offset += width + columns.gutter;
        frame_push_frame(output, Point{x, AbsoluteLength()}, std::move(frame));
        regions_next(column_regions);
    }
    return output;
}

// Lays out one column and repeats it until no column-scoped insertion asks for a redo. The column
// area is cleared here and not inside the loop, because it has to gather insertions over the
// rounds.
FlowResult<Frame> FlowComposer::lay_out_column(Locator locator, const LayoutRegions& regions) {
    column_area_ = InsertionArea{};
    // The continuation of a footnote broken in an earlier column comes before anything else and
    // brings its own separator. This happens ahead of the checkpoint, so a redo does not bring the
    // same rest back. If frames are still left, footnote_rest_ makes new notes queue behind them.
    if (work_.footnote_rest) {
        FootnoteRest rest = std::move(*work_.footnote_rest);
        work_.footnote_rest.reset();
        DiagResult<Frame> separator = lay_out_footnote_separator(regions.base());
        if (!separator) return std::unexpected(FlowStop::failed(std::move(separator).error()));
        column_area_.push_footnote_separator(config_.footnote.clearance, std::move(*separator));
        column_area_.push_footnote_frame(config_.footnote.gap, std::move(rest.frames[rest.next]));
        ++rest.next;
        if (rest.next < rest.frames.size()) footnote_rest_ = std::move(rest);
    }
    FlowWork checkpoint = work_;
    Frame inner = frame_new_soft({});
    while (true) {
        LayoutRegions pod = shrunk(regions, column_area_.height());
        FlowResult<void> done = column_contents(pod, inner);
        if (done) break;
        if (done.error().kind == FlowStop::Kind::Redo &&
            done.error().scope == PlacementScope::Column) {
            // The checkpoint is copied, not moved, since several rounds may need it. This also
            // brings back the queued notes and floats that column_contents took out of the work.
            work_ = checkpoint;
            continue;
        }
        return std::unexpected(std::move(done).error());
    }
    // Notes that found no room, and the remaining frames of a broken one, pass to the next column
    // through the work. This waits until the column has succeeded, as a redo would overwrite the
    // work with the checkpoint.
    for (Content& note : footnote_queue_) work_.footnotes.push_back(std::move(note));
    footnote_queue_.clear();
    if (footnote_rest_) {
        work_.footnote_rest = std::move(footnote_rest_);
        footnote_rest_.reset();
    }
    Frame column =
        finalize_insertions(std::exchange(column_area_, InsertionArea{}), work_,
                            config_.footnote.clearance, config_.footnote.gap, std::move(inner));
    if (config_.line_numbers) {
        // Numbering runs on the finished column, so the marker offsets already include the shift
        // caused by floats at the top.
        DiagResult<void> numbered =
            lay_out_line_numbers(engine_, config_, *config_.line_numbers, locator, column_, column);
        if (!numbered) return std::unexpected(FlowStop::failed(std::move(numbered).error()));
    }
    frame_trim_room(column);
    return column;
}

// Retries what earlier columns left waiting, notes before floats, and only then distributes new
// content.
FlowResult<void> FlowComposer::column_contents(const LayoutRegions& pod, Frame& out) {
    // The queue is emptied before the retry, so notes that still do not fit can be queued afresh.
    // A note that is placed returns a redo, and the caller's checkpoint restores the list for the
    // next round.
    SharedVector<Content> notes = std::exchange(work_.footnotes, SharedVector<Content>());
    for (const Content& note : notes) {
        LayoutRegions regions = pod;
        if (auto placed = place_footnote(note, regions, AbsoluteLength(), false); !placed)
            return placed;
    }
    // The same exchange is essential for floats: place_float queues without trying whenever
    // work_.floats is not empty, so leaving the old list in place would block every retry.
    SharedVector<FlowPlaced*> floats = std::exchange(work_.floats, SharedVector<FlowPlaced*>());
    for (FlowPlaced* child : floats)
        if (auto placed = place_float(child, pod, false, false); !placed) return placed;
    FlowResult<Frame> frame = distribute_region(*this, pod);
    if (!frame) return std::unexpected(std::move(frame).error());
    out = std::move(*frame);
    return {};
}

namespace {

// The footnote a tag starts, if any.
const Content* footnote_of(const Tag& tag) {
    const TagStart* start = tag.as_start();
    if (!start || !content_is<FootnoteElem>(start->element)) return nullptr;
    return &start->element;
}

// The footnotes whose start tags the frame holds, depth first through its
// groups, with their offsets from the frame's top (the groups' transforms
// left out).
void find_footnotes(const Frame& frame, AbsoluteLength y,
                    std::vector<std::pair<Content, AbsoluteLength>>& out) {
    if (!frame_may_hold_start(frame, &FootnoteElem::record())) return;
    for (const FrameItem& item : frame.items()) {
        AbsoluteLength at = y + item.first.y;
        if (const Tag* tag = item.second.tag()) {
            if (const Content* note = footnote_of(*tag)) out.emplace_back(*note, at);
        } else if (const GroupEntry* group = item.second.group()) {
            find_footnotes(group->frame, at, out);
        }
    }
}

Location note_location(const Content& note) {
    std::optional<Hash128> location = content_location(note);
    if (!location) throw_internal_error("footnote without a location");
    return *location;
}

}  // namespace

// Places the entries of all footnotes marked in a frame that is about to enter the column. Notes
// after the first are still processed when one asks for a redo, so a single new round covers them
// together.
FlowResult<void> FlowComposer::place_footnotes_in_frame(const LayoutRegions& regions,
                                                        const Frame& frame, AbsoluteLength need,
                                                        bool breakable, bool migratable) {
    if (config_.mode != FlowMode::Root) return {};
    std::vector<std::pair<Content, AbsoluteLength>> notes;
    // Tags waiting in the work belong to no frame yet, so notes among them are taken as lying at
    // offset zero.
    for (const Tag* tag : work_.tags)
        if (const Content* note = footnote_of(*tag)) notes.emplace_back(*note, AbsoluteLength());
    find_footnotes(frame, AbsoluteLength(), notes);
    if (notes.empty()) return {};

    LayoutRegions remaining = regions;
    // Only the first note may push its origin to the next region, and only if the frame cannot
    // break. In a breakable frame, a note needs just the height down to its marker; otherwise it
    // needs the room of the whole frame.
    bool may_migrate = migratable && !breakable;
    bool redo = false;
    for (const auto& [note, y] : notes) {
        FlowResult<void> placed =
            place_footnote(note, remaining, breakable ? y : need, may_migrate);
        may_migrate = false;
        if (!placed) {
            if (placed.error().kind != FlowStop::Kind::Redo) return placed;
            redo = true;
        }
    }
    if (redo) return std::unexpected(FlowStop::redo(PlacementScope::Column));
    return {};
}

// Lays out a note's entry at the bottom of the column, or queues it. A redo stop means that the
// entry was placed, not that it failed. The regions are passed by reference and shrink with each
// entry, so the next note of the same frame sees what is really left.
FlowResult<void> FlowComposer::place_footnote(const Content& note, LayoutRegions& regions,
                                              AbsoluteLength need, bool migratable) {
    if (footnote_is_reference(*content_as<FootnoteElem>(note))) return {};
    Location location = note_location(note);
    if (is_handled(location)) return {};
    // A new note may not overtake one that is queued or still being continued, so it joins the
    // queue without being laid out.
    if (footnote_rest_ || !footnote_queue_.empty()) {
        footnote_queue_.push_back(note);
        return {};
    }

    std::optional<Frame> separator;
    AbsoluteLength separator_need;
    // The first footnote of a column also has to pay for the separator. It is only measured at
    // this point and stored later, because the note may still be queued, and a separator must not
    // stand alone.
    if (column_area_.footnotes.empty()) {
        DiagResult<Frame> laid = lay_out_footnote_separator(regions.base());
        if (!laid) return std::unexpected(FlowStop::failed(std::move(laid).error()));
        separator_need = config_.footnote.clearance + laid->height();
        separator = std::move(*laid);
    }

    LayoutRegions entry_regions = regions;
    entry_regions.expand.y = false;
    // The first region of the entry offers what is left under the content that holds the marker.
    // With 200 left, a need of 120, a separator need of 10 and a gap of 5, that is 65; whatever
    // does not fit breaks into further frames.
    entry_regions.size.height -= need + separator_need + config_.footnote.gap;
    Content entry = config_.footnote.entry(note);
    DiagResult<Fragment> laid =
        layout_fragment(engine_, entry, Locator{location, nullptr}, config_.shared, entry_regions);
    if (!laid) return std::unexpected(FlowStop::failed(std::move(laid).error()));
    std::vector<Frame> frames = std::move(*laid).into_frames();
    if (frames.empty()) throw_internal_error("a footnote entry laid out into no frame");
    for (Frame& frame : frames) frame_set_parent(frame, location, 1);

    std::vector<std::pair<Content, AbsoluteLength>> nested;
    // Nested notes are collected now because the first frame is moved into the column area below.
    for (const Frame& frame : frames) find_footnotes(frame, AbsoluteLength(), nested);

    bool first_empty = !frames[0].has_items();
    bool later_content = false;
    for (std::size_t i = 1; i < frames.size(); ++i) later_content |= frames[i].has_items();
    // An empty first frame followed by content means that nothing of the entry fits here. The
    // origin moves on with its note if that is allowed; otherwise the note is queued if a later
    // region or the absence of the origin's need could help. If neither holds, the entry is placed
    // anyway, which avoids queueing it for ever.
    if (first_empty && later_content) {
        if (migratable && regions_may_progress(regions))
            return std::unexpected(FlowStop::end_region(false));
        if (regions_may_progress(regions) || !need.is_zero()) {
            footnote_queue_.push_back(note);
            return {};
        }
    }

    if (separator) {
        column_area_.push_footnote_separator(config_.footnote.clearance, std::move(*separator));
        regions.size.height -= separator_need;
    }
    AbsoluteLength first_height = frames[0].height();
    column_area_.push_footnote_frame(config_.footnote.gap, std::move(frames[0]));
    column_area_.handled.push_back(location);
    regions.size.height -= config_.footnote.gap + first_height;
    // Index 1 is the next frame to use, as frame 0 has just been moved out.
    if (frames.size() > 1) footnote_rest_ = FootnoteRest{std::move(frames), 1};

    // Notes inside the entry use the need of the same origin, so their own offset is ignored. If
    // this entry was broken, footnote_rest_ is set and they end up in the queue.
    for (const auto& [inner, y] : nested) {
        (void)y;
        FlowResult<void> placed = place_footnote(inner, regions, need, migratable);
        if (!placed && placed.error().kind != FlowStop::Kind::Redo) return placed;
    }
    return std::unexpected(FlowStop::redo(PlacementScope::Column));
}

DiagResult<Frame> FlowComposer::lay_out_footnote_separator(Dimensions base) {
    LayoutRegion region{base, {config_.footnote.expand, false}};
    return layout_frame(engine_, config_.footnote.separator, Locator{}, config_.shared, region);
}

namespace {

// The marker points into the element held by the frame's tag, so the frame must keep its tags
// while these records are in use.
struct MarkedLine {
    AbsoluteLength y;
    const ParLineMarkerElem* marker;
    NodeSpan span;
};

// The line markers whose start tags the frame holds, depth first through its
// groups, with their offsets from the frame's top (group transforms left out).
void find_line_markers(const Frame& frame, AbsoluteLength y, std::vector<MarkedLine>& out) {
    if (!frame_may_hold_start(frame, &ParLineMarkerElem::record())) return;
    for (const FrameItem& item : frame.items()) {
        AbsoluteLength at = y + item.first.y;
        if (const Tag* tag = item.second.tag()) {
            const TagStart* start = tag->as_start();
            if (!start) continue;
            if (const ParLineMarkerElem* marker = content_as<ParLineMarkerElem>(start->element))
                out.push_back({at, marker, start->element.span()});
        } else if (const GroupEntry* group = item.second.group()) {
            find_line_markers(group->frame, at, out);
        }
    }
}

struct LineNumber {
    AbsoluteLength top;
    const ParLineMarkerElem* marker;
    Frame frame;
};

}  // namespace

// Numbers are pushed into the column frame but positioned outside its edges, so the column's size
// takes no account of them. The work takes two passes, since the widest number must be known
// before any can be positioned.
DiagResult<void> lay_out_line_numbers(PassContext& engine, const FlowConfig& config,
                                      const FlowLineNumberConfig& lines, Locator locator,
                                      uint64_t column, Frame& frame) {
    LocatorSplit split(locator);
    auto next_locator = [&] { return locator_derive_next(split, Hash128{0, 3}); };
    const StyleChain& shared = config.shared;
    const Counter counter = par_line_counter();
    const LayoutRegion unbounded{{AbsoluteLength::inf(), AbsoluteLength::inf()}, {false, false}};

    // With page scope, counting restarts in the first column only. The reset comes before the
    // check for markers, so it takes effect even if that column has no lines to number.
    if (lines.scope == LineNumberScope::Page && column == 0) {
        Content reset = make_counter_update(counter.key(), CounterUpdate::set(CounterState{{0}}),
                                            NodeSpan::detached());
        Frame laid =
            QTRY(layout_frame(engine, reset, next_locator(), shared,
                              LayoutRegion{{AbsoluteLength(), AbsoluteLength()}, {false, false}}));
        frame_push_frame(frame, Point{}, std::move(laid));
    }

    std::vector<MarkedLine> marked;
    find_line_markers(frame, AbsoluteLength(), marked);
    if (marked.empty()) return {};
    // Markers are found in tree order, which need not be the order down the page. The stable sort
    // keeps markers at equal heights in the order found, and the first of them provides the
    // number.
    std::stable_sort(marked.begin(), marked.end(), [](const MarkedLine& a, const MarkedLine& b) {
        return a.y.to_raw() < b.y.to_raw();
    });

    // Lines closer than a number's height share the number of the upper one.
    std::vector<LineNumber> numbers;
    std::optional<AbsoluteLength> previous_bottom;
    AbsoluteLength widest;
    for (const MarkedLine& line : marked) {
        // A skipped line neither steps the counter nor moves the limit. After a line at 100 with a
        // number 10 high, a line at 108 is skipped and one at 112 gets the next number.
        if (previous_bottom && line.y < *previous_bottom) continue;
        CounterDisplayElem display;
        display.counter = counter;
        display.numbering = CounterNumbering{line.marker->numbering};
        Content shown = make_content(std::move(display));
        shown.set_span(line.span);
        Content content = sequence_from_items(
            {make_counter_update(counter.key(), CounterUpdate::step(1), line.span), shown});
        Frame number = QTRY(layout_frame(engine, content, next_locator(), shared, unbounded));
        // The number's baseline lies at the line's marker.
        AbsoluteLength top = line.y - number.baseline().value_or(number.height());
        // The lower bound keeps the interval above zero even for a number without height, so two
        // markers at the same offset still share one.
        previous_bottom = line.y + length_max(number.height(), AbsoluteLength::raw(127));
        length_set_max(widest, number.width());
        numbers.push_back({top, line.marker, std::move(number)});
    }

    const Direction dir = config.columns.dir;
    const bool rtl = dir == Direction::RTL;
    // The last of several columns always has its numbers on the end side, whatever the marker
    // says. This keeps them out of the gutter between it and the column before.
    const bool last_of_several = config.columns.count >= 2 && column + 1 == config.columns.count;
    for (LineNumber& number : numbers) {
        LineNumberMargin margin =
            last_of_several ? LineNumberMargin::End : number.marker->number_margin;
        // Despite its name, this means the left edge of the frame. Left and Right ignore the text
        // direction, while Start and End swap sides in right-to-left text.
        bool start_side;
        switch (margin) {
            case LineNumberMargin::Left:
                start_side = true;
                break;
            case LineNumberMargin::Right:
                start_side = false;
                break;
            case LineNumberMargin::Start:
                start_side = !rtl;
                break;
            case LineNumberMargin::End:
            default:
                start_side = rtl;
                break;
        }
        AbsoluteLength clearance =
            number.marker->number_clearance.is_auto()
                ? lines.default_clearance
                : fields::resolve_length(*number.marker->number_clearance.custom, shared);
        // All numbers share a strip as wide as the widest one. On the left, with a widest number
        // of 12 and a clearance of 8, the strip starts at -20; a number 7 wide is shifted by 5 and
        // ends at -8, so automatic alignment keeps the clearance to the text equal.
        AbsoluteLength x = start_side ? -widest - clearance : frame.width() + clearance;
        FixedAlignment align = number.marker->number_align.is_auto()
                                   ? (start_side ? FixedAlignment::End : FixedAlignment::Start)
                                   : fields::resolve_h(*number.marker->number_align.custom, dir);
        AbsoluteLength shift = fixed_alignment_position(align, widest - number.frame.width());
        frame_push_frame(frame, Point{x + shift, number.top}, std::move(number.frame));
    }
    return {};
}

// Stacks top floats, content, bottom floats, separator and footnotes into one frame. With no
// insertions the inner frame is returned unchanged.
Frame finalize_insertions(InsertionArea area, FlowWork& work, AbsoluteLength clearance,
                          AbsoluteLength gap, Frame inner) {
    // This must come before the early return and is the point at which handled insertions enter
    // the work, so later regions skip them too.
    work.mark_handled(area.handled);
    if (area.top_floats.empty() && area.bottom_floats.empty() && !area.separator &&
        area.footnotes.empty())
        return inner;
    Dimensions size{inner.width(), inner.height() + area.top_height + area.bottom_height};
    Frame output = frame_new_soft(size);
    AbsoluteLength top;
    for (auto& [child, frame] : area.top_floats) {
        AbsoluteLength x = fixed_alignment_position(child->align_x, size.width - frame.width());
        AbsoluteLength height = frame.height();
        // The float's own offsets move only its picture. The running position advances by height
        // and clearance alone, so the frames after it stay where they are.
        Point at{x + resolve_rel_at(child->dx, size.width),
                 top + resolve_rel_at(child->dy, size.height)};
        frame_push_frame(output, at, std::move(frame));
        top += height + child->clearance;
    }
    frame_push_frame(output, Point{AbsoluteLength(), area.top_height}, std::move(inner));
    // Walking down from here must end exactly at the frame's bottom. A float of 40 with clearance
    // 10, a separator of 1 with clearance 8 and a note of 20 with gap 4 add up to a bottom height
    // of 83, and the steps below cover the same 83.
    AbsoluteLength bottom = size.height - area.bottom_height;
    for (auto& [child, frame] : area.bottom_floats) {
        bottom += child->clearance;
        AbsoluteLength x = fixed_alignment_position(child->align_x, size.width - frame.width());
        AbsoluteLength height = frame.height();
        Point at{x + resolve_rel_at(child->dx, size.width),
                 bottom + resolve_rel_at(child->dy, size.height)};
        frame_push_frame(output, at, std::move(frame));
        bottom += height;
    }
    if (area.separator) {
        bottom += clearance;
        AbsoluteLength height = area.separator->height();
        frame_push_frame(output, Point{AbsoluteLength(), bottom}, std::move(*area.separator));
        bottom += height;
    }
    for (Frame& frame : area.footnotes) {
        bottom += gap;
        AbsoluteLength height = frame.height();
        frame_push_frame(output, Point{AbsoluteLength(), bottom}, std::move(frame));
        bottom += height;
    }
    return output;
}

// Entry point for one region. The work is the caller's and carries the flow's progress on to the
// next region.
DiagResult<Frame> compose_region(PassContext& engine, FlowWork& work, const FlowConfig& config,
                                 Locator locator, const LayoutRegions& regions) {
    FlowComposer composer(engine, work, config, regions.base());
    FlowWork checkpoint = work;
    while (true) {
        // The composer outlives the rounds, so each redo sees a page area that has grown by the
        // float that caused it.
        LayoutRegions pod = shrunk(regions, composer.page_area().height());
        FlowResult<Frame> contents = composer.page_contents(locator, pod);
        if (contents) {
            return finalize_insertions(composer.take_page_area(), work, config.footnote.clearance,
                                       config.footnote.gap, std::move(*contents));
        }
        FlowStop stop = std::move(contents).error();
        if (stop.kind == FlowStop::Kind::Redo && stop.scope == PlacementScope::Parent) {
            work = checkpoint;
            continue;
        }
        if (stop.kind == FlowStop::Kind::Failed)
            return std::unexpected(std::move(stop.diagnostics));
        // Column redos are consumed in lay_out_column, so any stop that gets this far breaks the
        // contract between the layers and is treated as an internal error.
        throw_internal_error("a column stop reached the region loop");
    }
}

}  // namespace quorel::layout
