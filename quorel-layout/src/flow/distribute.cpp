/*
 * Fills one region with flow children and assembles the region's output frame. A run first
 * continues a block spilled from an earlier region, then takes children one at a time from the
 * composer's work and turns them into items while the remaining height shrinks. A stop that ends
 * the region is no failure: the items gathered so far are still assembled, whereas other stops go
 * to the caller. Before assembly the work may be rewound to a snapshot, so that a later region
 * starts again from those children. Progress lives in the composer's work, so regions have to be
 * distributed in order.
 */
#include "quorel/layout/flow/distribute.hpp"

#include <variant>

#include "absl/container/inlined_vector.h"

#include "quorel/layout/flow/compose.hpp"
#include "quorel/layout/flow/region_ops.hpp"
#include "quorel/layout/frame_room.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::layout {

// Adds locations with copy-on-write: a node shared with other sets is cloned before anything is
// inserted, so their contents stay as they were. An empty span returns early and neither allocates
// nor clones.
void HandledSet::insert_all(std::span<const Location> locations) {
    if (locations.empty()) return;
    if (!node_) {
        node_ = new Node();
    } else if (node_->count > 1) {
        Node* copy = new Node();
        copy->set = node_->set;
        copy->order = node_->order;
        copy->digest = node_->digest;
        // The old node still has at least one other holder here, because the count was above one,
        // so giving up this reference never has to free it.
        --node_->count;
        node_ = copy;
    }
    for (Location location : locations) {
        // A location already present must touch neither the order nor the digest, or adding it
        // twice would give a different digest for the same set.
        if (!node_->set.insert(location).second) continue;
        node_->order.push_back(location);
        // The digest is a running sum that wraps on overflow, so two sets with the same members
        // get the same digest whatever order they were inserted in.
        node_->digest = Hash128::from_u128(node_->digest.to_u128() + location.to_u128());
    }
}

// Drops the head child. When a low-water mark is set, it follows the smallest number of children
// left, so it still tells how far the work got after the work itself has been rewound to an
// earlier child.
void FlowWork::advance() {
    if (children.empty()) throw_internal_error("advanced past the last flow child");
    children = children.subspan(1);
    if (low_water && children.size() < *low_water) *low_water = children.size();
}

namespace {

struct TagItem {
    const Tag* tag;
};
// Absolute spacing, already resolved. Weakness 0 marks strong spacing, which is never collapsed or
// trimmed; larger values are weaker.
struct SpacingItem {
    AbsoluteLength amount;
    uint8_t weakness;
};
// A share of the leftover height. A null block means plain fractional spacing; otherwise the block
// is laid out in finalize, once its share is known.
struct FractionalItem {
    Fraction fr;
    FlowSingleBlock* block;
};
struct FrameItemD {
    Frame frame;
    Axes<FixedAlignment> align;
};
struct PlacedItem {
    Frame frame;
    FlowPlaced* placed;
};
using Item = std::variant<TagItem, SpacingItem, FractionalItem, FrameItemD, PlacedItem>;

// A point to rewind to: a copy of the work, and the number of items that existed then. Restoring
// the work without cutting the items back to that number would output the same children twice.
struct Snapshot {
    FlowWork work;
    std::size_t items;
};

// A frame that may move on with the content after it: no visible area, only
// links and tags.
bool frame_can_migrate(const Frame& frame) {
    if (!frame.width().is_zero() || !frame.height().is_zero()) return false;
    for (const FrameItem& item : frame.items()) {
        FrameEntry::Kind kind = item.second.kind();
        if (kind != FrameEntry::Kind::link && kind != FrameEntry::Kind::tag) return false;
    }
    return true;
}

// Spacing and fractions do not migrate, so a region holding just a strong space still counts as
// filled and is not rewound.
bool item_can_migrate(const Item& item) {
    if (std::holds_alternative<TagItem>(item) || std::holds_alternative<PlacedItem>(item))
        return true;
    if (const FrameItemD* f = std::get_if<FrameItemD>(&item)) return frame_can_migrate(f->frame);
    return false;
}

// Picks the alignment with the greater enum value, so the result depends on the order in which the
// enumerators are declared.
FixedAlignment later(FixedAlignment a, FixedAlignment b) {
    return static_cast<uint8_t>(a) < static_cast<uint8_t>(b) ? b : a;
}

// Yields nothing for a value without a fixed vertical position; the caller then uses the current
// position in the flow.
std::optional<FixedAlignment> placed_v(PlacedVAlign y) {
    switch (y) {
        case PlacedVAlign::Start:
            return FixedAlignment::Start;
        case PlacedVAlign::Center:
            return FixedAlignment::Center;
        case PlacedVAlign::End:
            return FixedAlignment::End;
        default:
            return std::nullopt;
    }
}

// The backlog comes first, then the repeating last height. An empty result means that no region
// follows.
std::optional<AbsoluteLength> next_region_height(const LayoutRegions& regions) {
    if (!regions.backlog.empty()) return regions.backlog.front();
    return regions.last;
}

class Distributor {
  public:
    Distributor(FlowComposer& composer, LayoutRegions regions)
        : composer_(composer), regions_(regions) {}

    // Takes the snapshot before fill changes the work, since finalize may have to undo the whole
    // region. `given` keeps the original size, while `regions_` is used up by filling.
    FlowResult<Frame> run(const LayoutRegions& given) {
        Snapshot initial{composer_.work(), 0};
        bool forced;
        FlowResult<void> outcome = fill();
        if (outcome) {
            // Running out of children counts as a forced end: nothing follows that the trailing
            // tags or sticky blocks could move on with.
            forced = work().is_done();
        } else if (outcome.error().kind == FlowStop::Kind::EndRegion) {
            forced = outcome.error().forced;
        } else {
            return std::unexpected(std::move(outcome).error());
        }
        return finalize(given, forced, std::move(initial));
    }

  private:
    FlowWork& work() { return composer_.work(); }
    PassContext& engine() { return composer_.engine(); }

    // The spill goes first because its block has already been advanced past and its remainder
    // precedes the head child. A child is advanced past only after it was handled, so one that
    // ends the region stays at the head and is tried again in the next region.
    FlowResult<void> fill() {
        if (work().spill) {
            BlockSpill spill = std::move(*work().spill);
            work().spill.reset();
            if (regions_current_exhausted(regions_)) {
                // The spill was moved out above, so it has to be put back or the rest of the block
                // would be lost.
                work().spill = std::move(spill);
                return std::unexpected(FlowStop::end_region(false));
            }
            // Read before the next line, which consumes the spill.
            FlowBreakableBlock* block = spill.block;
            auto laid = std::move(spill).layout_next(engine(), regions_);
            if (!laid) return std::unexpected(FlowStop::failed(std::move(laid).error()));
            auto [frame, rest] = std::move(*laid);
            if (auto added = add_frame(std::move(frame), block->align, false, true); !added)
                return added;
            if (rest) {
                work().spill = std::move(rest);
                return std::unexpected(FlowStop::end_region(false));
            }
        }
        while (const FlowChild* child = work().head()) {
            FlowResult<void> handled = handle(*child);
            if (!handled) return handled;
            work().advance();
        }
        return {};
    }

    FlowResult<void> handle(const FlowChild& child) {
        switch (child.kind()) {
            case FlowChildKind::Tag:
                // Tags wait in the work instead of becoming items, so they land in the same region
                // as the next frame. If that frame does not fit, they move on with it.
                work().tags.push_back(child.as_tag());
                return {};
            case FlowChildKind::Spacing: {
                // Relative spacing resolves against the full height, not the remaining one, so its
                // size does not depend on what came before it in the region.
                AbsoluteLength amount = resolve_rel_at(child.as_spacing(), regions_.full);
                if (child.weakness() == weakness::strong) {
                    regions_.size.height -= amount;
                    items_.push_back(SpacingItem{amount, 0});
                } else {
                    weak_spacing(amount, child.weakness());
                }
                return {};
            }
            case FlowChildKind::Fractional:
                // A fraction takes all the leftover height, so weak spacing just before it is
                // dropped and its height given back.
                trim_weak_spacing();
                items_.push_back(FractionalItem{child.as_fractional(), nullptr});
                return {};
            case FlowChildKind::Line:
                return line(*child.as_line());
            case FlowChildKind::SingleBlock:
                return single(*child.as_single());
            case FlowChildKind::BreakableBlock:
                return breakable(*child.as_breakable(),
                                 &child == composer_.config().width_only_child);
            case FlowChildKind::Placed:
                return placed(*child.as_placed());
            case FlowChildKind::Flush:
                // Ends the region while floats are still queued. The flush child is not advanced
                // past, so the check repeats in the next region until the queue is empty.
                if (!work().floats.empty()) return std::unexpected(FlowStop::end_region(false));
                return {};
            case FlowChildKind::ColumnBreak:
                // A weak break at the top of a region would only produce an empty one, so it is
                // skipped.
                if (child.break_weak() && items_.empty()) return {};
                // With no region to break into, the break has no effect and the following children
                // continue here.
                if (regions_.backlog.empty() && !regions_.last) return {};
                // The error return bypasses the advance in fill, so the break is consumed here;
                // otherwise it would break again in each following region.
                work().advance();
                return std::unexpected(FlowStop::end_region(true));
        }
        return {};
    }

    // Makes two checks. A line too tall for the remaining height moves on if the regions can still
    // progress. A line that fits, but whose `need` does not, moves only if the next region can
    // hold that need. With 20 left, a height of 12 and a need of 30, it moves to a region of 100
    // but stays if the next one offers 25.
    FlowResult<void> line(const FlowLine& line) {
        if (!length_fits(regions_.size.height, line.size.height) && regions_may_progress(regions_))
            return std::unexpected(FlowStop::end_region(false));
        if (!length_fits(regions_.size.height, line.need)) {
            std::optional<AbsoluteLength> next = next_region_height(regions_);
            if (next && length_fits(*next, line.need))
                return std::unexpected(FlowStop::end_region(false));
        }
        return add_frame(*line.frame, line.align, false, false);
    }

    FlowResult<void> single(FlowSingleBlock& block) {
        // Laid out against the region's base size, not the remaining height, so the result stays
        // valid if the block then has to move to another region.
        LayoutRegion region{regions_.base(), regions_.expand};
        DiagResult<Frame> laid = block.layout(engine(), region);
        if (!laid) return std::unexpected(FlowStop::failed(std::move(laid).error()));
        // This first layout of a fractional block serves only to find its footnotes, and its frame
        // is then discarded. The frame that is output comes from finalize, when the share of the
        // height is known.
        if (block.fr) {
            if (auto found = composer_.place_footnotes_in_frame(regions_, *laid, AbsoluteLength(),
                                                                false, true);
                !found)
                return found;
            flush_tags();
            items_.push_back(FractionalItem{*block.fr, &block});
            return {};
        }
        if (!length_fits(regions_.size.height, laid->height()) && regions_may_progress(regions_))
            return std::unexpected(FlowStop::end_region(false));
        return add_frame(std::move(*laid), block.align, block.sticky, false);
    }

    // Lays out the first part of a block that may continue in later regions. What is left becomes
    // the work's spill, which fill picks up at the start of the next region.
    FlowResult<void> breakable(FlowBreakableBlock& block, bool width_only) {
        if (regions_current_exhausted(regions_))
            return std::unexpected(FlowStop::end_region(false));
        LayoutRegions regions = regions_;
        regions.width_only = width_only;
        auto laid = block.layout_first(engine(), regions);
        if (!laid) return std::unexpected(FlowStop::failed(std::move(laid).error()));
        auto [frame, spill] = std::move(*laid);
        // Nothing visible fitted although content remains, so the whole block is retried in the
        // next region instead of leaving an empty first part here. Without the progress check this
        // could repeat forever.
        if (!frame.has_items() && spill && spill->content && regions_may_progress(regions_))
            return std::unexpected(FlowStop::end_region(false));
        // Added before the spill is stored: if the footnotes stop the region, the block is still
        // at the head and no spill has been recorded for it.
        if (auto added = add_frame(std::move(frame), block.align, block.sticky, true); !added)
            return added;
        if (spill) {
            work().spill = std::move(spill);
            // The rest now lives in the spill, so the head moves to the next child; otherwise the
            // block would also be laid out again from its start.
            work().advance();
            return std::unexpected(FlowStop::end_region(false));
        }
        return {};
    }

    FlowResult<void> placed(FlowPlaced& placed) {
        if (placed.floating) {
            // Weak spacing at the end may yet be trimmed, so the float is offered the remaining
            // height as if that spacing were gone.
            AbsoluteLength weak = trailing_weak_amount();
            LayoutRegions regions = regions_;
            regions.size.height += weak;
            bool clearance = false;
            for (const Item& item : items_)
                if (std::holds_alternative<FrameItemD>(item)) clearance = true;
            return composer_.place_float(&placed, regions, clearance, true);
        }
        // A placed child that does not float takes no height from the flow, which is why
        // `regions_` is not reduced and its footnotes are looked up with a height of zero.
        DiagResult<Frame> laid = placed.layout(engine(), regions_.base());
        if (!laid) return std::unexpected(FlowStop::failed(std::move(laid).error()));
        if (auto found =
                composer_.place_footnotes_in_frame(regions_, *laid, AbsoluteLength(), true, true);
            !found)
            return found;
        flush_tags();
        items_.push_back(PlacedItem{std::move(*laid), &placed});
        return {};
    }

    // Collapses weak spacing with the nearest earlier one, looking past tags, placed items and
    // strong spacing. The lower weakness wins, and the larger amount wins a tie. With no frame or
    // fraction before it, as at the top of a region, the spacing is dropped because the loop ends
    // without adding it.
    void weak_spacing(AbsoluteLength amount, uint8_t weakness) {
        for (std::size_t i = items_.size(); i-- > 0;) {
            Item& item = items_[i];
            if (std::holds_alternative<TagItem>(item) || std::holds_alternative<PlacedItem>(item))
                continue;
            if (SpacingItem* s = std::get_if<SpacingItem>(&item)) {
                if (s->weakness == 0) continue;
                bool replace =
                    weakness < s->weakness || (weakness == s->weakness && amount > s->amount);
                if (replace) {
                    // Only the difference is charged, as the old amount was already taken off.
                    // Going from 10 to 12 costs 2 more; a stronger 6 replacing 10 gives 4 back.
                    regions_.size.height -= amount - s->amount;
                    *s = SpacingItem{amount, weakness};
                }
                return;
            }
            if (const FractionalItem* f = std::get_if<FractionalItem>(&item)) {
                // Plain fractional spacing swallows weak spacing after it, while a fractional
                // block supports it as a frame does.
                if (!f->block) return;
            }
            regions_.size.height -= amount;
            items_.push_back(SpacingItem{amount, weakness});
            return;
        }
    }

    // The index of the trailing weak spacing item, if any.
    std::optional<std::size_t> trailing_weak() const {
        // Uses the same rules as weak_spacing for what to look past, so after a frame, weak 10 and
        // strong 5, the weak 10 is still the trailing one. The two loops have to stay in step.
        for (std::size_t i = items_.size(); i-- > 0;) {
            const Item& item = items_[i];
            if (std::holds_alternative<TagItem>(item) || std::holds_alternative<PlacedItem>(item))
                continue;
            if (const SpacingItem* s = std::get_if<SpacingItem>(&item)) {
                if (s->weakness == 0) continue;
                return i;
            }
            return std::nullopt;
        }
        return std::nullopt;
    }

    AbsoluteLength trailing_weak_amount() const {
        std::optional<std::size_t> i = trailing_weak();
        return i ? std::get<SpacingItem>(items_[*i]).amount : AbsoluteLength();
    }

    void trim_weak_spacing() {
        if (std::optional<std::size_t> i = trailing_weak()) {
            regions_.size.height += std::get<SpacingItem>(items_[*i]).amount;
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(*i));
        }
    }

    // Called just before a frame, placed item or fractional block is pushed, so the pending tags
    // come directly ahead of the content they preceded.
    void flush_tags() {
        for (const Tag* tag : work().tags) items_.push_back(TagItem{tag});
        work().tags.clear();
    }

    // Common end of the path for content that takes up height. Footnotes are placed first, because
    // they can stop the region; in that case neither the height, the pending tags nor the items
    // have been touched.
    FlowResult<void> add_frame(Frame frame, Axes<FixedAlignment> align, bool sticky,
                               bool breakable) {
        if (sticky) {
            if (!sticky_snapshot_) {
                // Asked once per run of sticky blocks, before the first of them uses any height.
                // If the regions cannot progress, no snapshot is taken, as moving the run on would
                // not help.
                if (!stickable_) stickable_ = regions_may_progress(regions_);
                // Taken before the tags are flushed and while the block is still the head child,
                // so rewinding brings back both. Later sticky blocks keep this first snapshot, so
                // a run moves as a whole.
                if (*stickable_) sticky_snapshot_ = Snapshot{work(), items_.size()};
            }
        } else if (frame.has_items()) {
            sticky_snapshot_.reset();
            stickable_.reset();
        }
        if (auto found = composer_.place_footnotes_in_frame(regions_, frame, frame.height(),
                                                            breakable, true);
            !found)
            return found;
        regions_.size.height -= frame.height();
        flush_tags();
        items_.push_back(FrameItemD{std::move(frame), align});
        return {};
    }

    // Settles which items stay, shares the leftover height among the fractions, fixes the output
    // size and then positions the items. The order matters, because the size depends on the
    // fractional blocks' widths and the positions depend on the size.
    FlowResult<Frame> finalize(const LayoutRegions& given, bool forced, Snapshot initial) {
        bool all_migrate = !items_.empty();
        for (const Item& item : items_)
            if (!item_can_migrate(item)) all_migrate = false;
        // After a forced end nothing is rewound: pending tags are output here, and sticky blocks
        // stay even with nothing after them.
        if (forced) {
            flush_tags();
        } else if (all_migrate) {
            // Only tags, placed items and invisible frames were gathered, so the region is left
            // empty and they move on with the content that follows.
            work() = std::move(initial.work);
            items_.clear();
        } else if (sticky_snapshot_) {
            // The region ended with sticky blocks last, so the work goes back to the first of them
            // and their items are cut off.
            work() = std::move(sticky_snapshot_->work);
            items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(sticky_snapshot_->items),
                         items_.end());
        }
        // Has to follow the rewinding, since cutting off sticky blocks can leave the spacing
        // before them at the end.
        trim_weak_spacing();

        Dimensions size = given.size;
        AbsoluteLength used_height, used_width;
        Fraction total;
        for (const Item& item : items_) {
            if (const SpacingItem* s = std::get_if<SpacingItem>(&item)) used_height += s->amount;
            if (const FrameItemD* f = std::get_if<FrameItemD>(&item)) {
                used_height += f->frame.height();
                length_set_max(used_width, f->frame.width());
            }
            if (const FractionalItem* f = std::get_if<FractionalItem>(&item))
                total = Fraction::from(total.get() + f->fr.get());
        }
        AbsoluteLength fr_space;
        // With a height of 100, 40 of it used and fractions of 1 and 2, the leftover 60 splits
        // into 20 and 40. The used height then becomes the full 100, which leaves no slack for
        // alignment. In an infinite height the fractions get nothing.
        if (total.get() > 0 && size.height.is_finite()) {
            fr_space = size.height - used_height;
            used_height = size.height;
        }
        // Only fractional blocks are laid out here; most regions hold none.
        std::vector<std::optional<Frame>> fr_frames;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const FractionalItem* f = std::get_if<FractionalItem>(&items_[i]);
            if (!f || !f->block) continue;
            // Indexed in parallel with the items, so no item may be added or removed between this
            // loop and the one that positions them.
            if (fr_frames.empty()) fr_frames.resize(items_.size());
            AbsoluteLength length = scale_by_ratio(f->fr, total, fr_space);
            DiagResult<Frame> laid =
                f->block->layout(engine(), LayoutRegion{{size.width, length}, given.expand});
            if (!laid) return std::unexpected(FlowStop::failed(std::move(laid).error()));
            length_set_max(used_width, laid->width());
            fr_frames[i] = std::move(*laid);
        }
        if (!given.expand.x) length_set_max(used_width, composer_.insertion_width());

        Dimensions out_size{given.expand.x ? size.width : length_min(size.width, used_width),
                            given.expand.y ? size.height : length_min(size.height, used_height)};
        // The slack that vertical alignment hands out. It is zero when the output shrinks to its
        // content.
        AbsoluteLength free = out_size.height - used_height;
        Frame output = frame_new_soft(out_size);

        // A page gathers hundreds of blocks: once the first entry is in, its
        // list gets room for the rest instead of growing step by step. Not
        // before, as a frame that receives nothing keeps no list.
        std::size_t entries_left = 0;
        for (const Item& item : items_) {
            const FractionalItem* f = std::get_if<FractionalItem>(&item);
            // Counts just the items that push something: spacing and plain fractions only move the
            // offset.
            if (f ? f->block != nullptr : !std::holds_alternative<SpacingItem>(item))
                ++entries_left;
        }
        bool reserved = false;
        auto entered = [&] {
            --entries_left;
            if (reserved || !output.has_items()) return;
            reserved = true;
            if (entries_left > 0) output.reserve_items(entries_left);
        };

        AbsoluteLength offset;
        // Moves only towards later alignments, so content never slides back over what precedes it.
        // In a height of 100, frames of 20 at the start, 30 at the end and 10 at the start use 60
        // and leave 40 free: they land at 0, 60 and 90, the last one staying with the end group.
        FixedAlignment ruler = FixedAlignment::Start;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            Item& item = items_[i];
            if (TagItem* t = std::get_if<TagItem>(&item)) {
                frame_push_item(
                    output, Point{AbsoluteLength(), offset + fixed_alignment_position(ruler, free)},
                    FrameEntry(*t->tag));
                entered();
            } else if (SpacingItem* s = std::get_if<SpacingItem>(&item)) {
                offset += s->amount;
            } else if (FractionalItem* f = std::get_if<FractionalItem>(&item)) {
                if (f->block) {
                    Frame frame = std::move(*fr_frames[i]);
                    AbsoluteLength x =
                        fixed_alignment_position(f->block->align.x, out_size.width - frame.width());
                    frame_push_frame(output, Point{x, offset}, std::move(frame));
                    entered();
                }
                offset += scale_by_ratio(f->fr, total, fr_space);
            } else if (FrameItemD* f = std::get_if<FrameItemD>(&item)) {
                ruler = later(ruler, f->align.y);
                AbsoluteLength x =
                    fixed_alignment_position(f->align.x, out_size.width - f->frame.width());
                AbsoluteLength y = offset + fixed_alignment_position(ruler, free);
                // Read before the frame is moved into the output.
                AbsoluteLength height = f->frame.height();
                frame_push_frame(output, Point{x, y}, std::move(f->frame));
                entered();
                offset += height;
            } else if (PlacedItem* p = std::get_if<PlacedItem>(&item)) {
                const FlowPlaced& c = *p->placed;
                AbsoluteLength x =
                    fixed_alignment_position(c.align_x, out_size.width - p->frame.width());
                AbsoluteLength y;
                // An explicit vertical alignment refers to the whole output. Without one the item
                // sits at the current flow position. Either way the offset stays put, so the
                // following content is not pushed down.
                if (std::optional<FixedAlignment> v = placed_v(c.align_y)) {
                    y = fixed_alignment_position(*v, out_size.height - p->frame.height());
                } else {
                    y = offset + fixed_alignment_position(ruler, free);
                }
                x += resolve_rel_at(c.dx, out_size.width);
                y += resolve_rel_at(c.dy, out_size.height);
                frame_push_frame(output, Point{x, y}, std::move(p->frame));
                entered();
            }
        }
        frame_trim_room(output);
        return output;
    }

    FlowComposer& composer_;
    // The space still open: its height shrinks as items are added and grows when weak spacing is
    // trimmed.
    LayoutRegions regions_;
    // Most regions distributed are a cell's, a note's or an item's, with a
    // few items: those stay off the heap.
    absl::InlinedVector<Item, 4> items_;
    // Set while the latest visible frames are sticky; still being set when the region ends is what
    // makes finalize move them on.
    std::optional<Snapshot> sticky_snapshot_;
    // Whether the current sticky run may move on; empty between runs.
    std::optional<bool> stickable_;
};

}  // namespace

// Passes the regions twice on purpose: the distributor uses up its own copy, while finalize needs
// the original size.
FlowResult<Frame> distribute_region(FlowComposer& composer, LayoutRegions regions) {
    Distributor distributor(composer, regions);
    return distributor.run(regions);
}

}  // namespace quorel::layout
