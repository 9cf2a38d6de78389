// The stack layouter: children one after another along an axis, with
// absolute or fractional spacing between them, breaking into the next region
// when a child spans several.
#include <utility>
#include <variant>
#include <vector>

#include "flow/fields.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/block_routines.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/flow/region_ops.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/layout/stack_element.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/text/text_direction.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

// A child already laid out but not yet positioned. It has to wait for finish_region, since
// fractional spacing and the free room are known only once the region's items are complete.
struct PlacedChild {
    Frame frame;
    Axes<FixedAlignment> align;
};
using StackItem = std::variant<AbsoluteLength, Fraction, PlacedChild>;

// Returns a reference into the given size, so the caller can write the extent as well as read it.
AbsoluteLength& along(Dimensions& size, Axis axis) {
    return axis == Axis::X ? size.width : size.height;
}

// Main and cross extents of a size along the stack's axis.
struct Extents {
    AbsoluteLength main;
    AbsoluteLength cross;
};

// Collects the items of one region, then places them all at once. Spacings and children are added
// in order and counted in used_; finish_region turns them into a frame and moves on to the next
// region. It must be called before finish, which hands over completed frames only and would drop
// items still waiting.
class StackLayouter {
  public:
    StackLayouter(const LayoutRegions& regions, Direction dir, StyleChain styles, NodeSpan span)
        : regions_(OwnedRegions::from(regions)),
          expand_(regions.expand),
          axis_(direction_axis(dir)),
          dir_(dir),
          entry_size_(regions.size),
          styles_(styles),
          span_(span) {
        // Children must not stretch along the stack's axis, or the first could take all the room.
        // The caller's own wish survives in expand_, which finish_region applies to the stack as a
        // whole.
        regions_.expand.get(axis_) = false;
        // Each child's region follows from the heights of those before it.
        regions_.width_only = false;
    }

    Axis axis() const { return axis_; }
    const OwnedRegions& regions() const { return regions_; }

    void layout_spacing(const Spacing& spacing) {
        if (const Fraction* fr = spacing.as_fr()) {
            // Fractional spacing takes no room yet. Its sum is kept so that finish_region can
            // divide what is left.
            fr_ = fr_ + *fr;
            items_.emplace_back(*fr);
            return;
        }
        ResolvedRelative rel = fields::resolve_relative(*spacing.as_rel(), styles_);
        // Vertical ratios refer to the region's full height and not to what remains: 10% in a
        // 200pt region is 20pt, even after 150pt have been used.
        AbsoluteLength base = axis_ == Axis::X ? regions_.size.width : regions_.full;
        AbsoluteLength value = resolve_relative(rel, base);
        // Room is charged only up to what is left, but the item keeps its full value. With 30pt
        // left, a 50pt spacing adds 30pt to the used extent and later moves the cursor by 50pt.
        AbsoluteLength capped = length_min(value, along(regions_.size, axis_));
        if (axis_ == Axis::Y) regions_.size.height -= capped;
        used_.main += capped;
        items_.emplace_back(value);
    }

    void push_child(Frame frame, Axes<FixedAlignment> align) {
        Extents size = extents(frame.size());
        // Only height is used up. Children of a horizontal stack are each offered the same width.
        if (axis_ == Axis::Y) regions_.size.height -= frame.height();
        used_.main += size.main;
        length_set_max(used_.cross, size.cross);
        items_.emplace_back(PlacedChild{std::move(frame), align});
    }

    DiagResult<void> finish_region() {
        Extents entry = extents(entry_size_);
        Dimensions size = dimensions(used_);
        // The frame starts from the used extents, takes the entry size on expanded axes, and is
        // capped by the entry size on both.
        if (expand_.x) size.width = entry_size_.width;
        if (expand_.y) size.height = entry_size_.height;
        size = {length_min(size.width, entry_size_.width),
                length_min(size.height, entry_size_.height)};

        // Has to be computed before used_.main is overwritten below. With 200pt at entry and 140pt
        // used, 60pt remain, which 1fr and 2fr split into 20pt and 40pt.
        AbsoluteLength remaining = entry.main - used_.main;
        // Fractions fill the region, so the stack takes its whole main extent. An infinite one
        // cannot be filled and leaves the size as it was.
        if (fr_.get() > 0 && entry.main.is_finite()) {
            used_.main = entry.main;
            along(size, axis_) = entry.main;
        }
        // The cap does not help if the entry size is itself infinite, so the result is checked
        // before a frame is made from it.
        if (!size.width.is_finite() || !size.height.is_finite())
            return error_at_span(span_, SharedString("stack spacing is infinite"));

        Frame output = frame_new_hard(size);
        Extents frame_size = extents(size);
        const bool positive = direction_is_positive(dir_);
        // The ruler starts at the edge where the direction begins and can only move towards the
        // opposite one. After a centered child, a later start-aligned child in a positive
        // direction stays centered too, which keeps children from sliding back over earlier ones.
        FixedAlignment ruler = positive ? FixedAlignment::Start : FixedAlignment::End;
        AbsoluteLength cursor;
        for (StackItem& item : items_) {
            if (const AbsoluteLength* v = std::get_if<AbsoluteLength>(&item)) {
                cursor += *v;
                continue;
            }
            if (const Fraction* f = std::get_if<Fraction>(&item)) {
                cursor += scale_by_ratio(*f, fr_, remaining);
                continue;
            }
            PlacedChild& child = std::get<PlacedChild>(item);
            FixedAlignment main_align = child.align.get(axis_);
            FixedAlignment cross_align = child.align.get(axis_ == Axis::X ? Axis::Y : Axis::X);
            ruler = positive ? std::max(ruler, main_align) : std::min(ruler, main_align);
            Extents child_size = extents(child.frame.size());
            AbsoluteLength offset = fixed_alignment_position(ruler, frame_size.main - used_.main);
            // In a negative direction positions are counted from the far end of the used extent.
            // With 100pt used, a first child of 30pt lands at 70pt plus the offset.
            AbsoluteLength main =
                positive ? offset + cursor : offset + (used_.main - child_size.main - cursor);
            AbsoluteLength cross =
                fixed_alignment_position(cross_align, frame_size.cross - child_size.cross);
            Point at = axis_ == Axis::X ? Point{main, cross} : Point{cross, main};
            frame_push_frame(output, at, std::move(child.frame));
            cursor += child_size.main;
        }
        items_.clear();

        AbsoluteLength height = regions_.size.height;
        // The next height comes from the backlog while it has entries, then from the repeating
        // last height. With neither, the stack goes on with what is left of the current height.
        if (!regions_.backlog.empty()) {
            height = regions_.backlog.front();
            regions_.backlog.erase(regions_.backlog.begin());
        } else if (regions_.last) {
            height = *regions_.last;
        }
        regions_.size.height = height;
        // The full height follows the new region because relative vertical spacing is measured
        // against it.
        regions_.full = height;
        entry_size_ = {regions_.size.width, height};
        fr_ = Fraction::zero();
        used_ = {};
        finished_.push_back(std::move(output));
        return {};
    }

    // Moves the frames out, so it can be called only on a layouter that is being given up.
    Fragment finish() && { return std::move(finished_); }

  private:
    Extents extents(Dimensions size) const {
        return axis_ == Axis::X ? Extents{size.width, size.height}
                                : Extents{size.height, size.width};
    }
    Dimensions dimensions(Extents e) const {
        return axis_ == Axis::X ? Dimensions{e.main, e.cross} : Dimensions{e.cross, e.main};
    }

    OwnedRegions regions_;
    // Expansion as the caller asked for it, before the main axis is switched off in regions_.
    Axes<bool> expand_;
    Axis axis_;
    Direction dir_;
    // Size of the current region before anything was placed in it; regions_.size shrinks as a
    // vertical stack fills up.
    Dimensions entry_size_;
    // The main extent is a running sum, the cross extent the largest child so far.
    Extents used_{};
    Fraction fr_ = Fraction::zero();
    std::vector<StackItem> items_;
    Fragment finished_;
    StyleChain styles_;
    NodeSpan span_;
};

// `align.alignment` in force for the child: under the styles a styled child
// adds, and with an `align` child's own alignment folded over it.
Axes<FixedAlignment> child_alignment(const Content& child, const StyleChain& styles) {
    using A = AlignElem;
    constexpr FieldId id = element_field_id<A>("alignment");
    Alignment align = style_get<A, id>(styles);
    // A styled child's own styles are chained first, so an alignment set there counts for its
    // position in the stack. Without entries the outer styles alone decide.
    if (const StyledElem* styled = content_as<StyledElem>(child);
        styled && !styled->styles.entries.empty()) {
        StyleChain inner = styles.chain(styled->styles);
        align = style_get<A, id>(inner);
    } else if (const A* aligned = content_as<A>(child)) {
        align = resolved_field<A, id>(*aligned, styles);
    }
    return resolve_alignment_direction(align, styles);
}

// Only spacing along the stack's own axis counts. A horizontal spacing element in a vertical stack
// is laid out like an ordinary child.
bool is_spacing_element(const Content& child, Axis axis) {
    return axis == Axis::X ? content_as<HElem>(child) != nullptr
                           : content_as<VElem>(child) != nullptr;
}
// Call this only after is_spacing_element returned true for the same axis, as the cast is not
// checked again.
Spacing spacing_element_amount(const Content& child, Axis axis) {
    return axis == Axis::X ? content_as<HElem>(child)->amount : content_as<VElem>(child)->amount;
}

}  // namespace

DiagResult<Fragment> layout_stack(const Content& stack, PassContext& engine, Locator locator,
                                  StyleChain styles, LayoutRegions regions) {
    TimingScope timing("layout_stack", stack.span().bits);
    using E = StackElem;
    const E& e = *content_as<E>(stack);
    Direction dir = resolved_field<E, element_field_id<E>("dir")>(e, styles);
    std::optional<Spacing> spacing = resolved_field<E, element_field_id<E>("spacing")>(e, styles);

    StackLayouter layouter(regions, dir, styles, stack.span());
    LocatorSplit split(locator);
    // Default spacing owed after a child, held back until another child follows, so none appears
    // at either end. Explicit spacing replaces it: with a 5pt default, two children separated by
    // an explicit 10pt end up 10pt apart, not 15pt.
    std::optional<Spacing> pending;
    for (const StackChild& entry : e.children) {
        if (const Spacing* amount = std::get_if<Spacing>(&entry.child)) {
            layouter.layout_spacing(*amount);
            pending.reset();
            continue;
        }
        const Content& child = std::get<Content>(entry.child);
        if (is_spacing_element(child, layouter.axis())) {
            layouter.layout_spacing(spacing_element_amount(child, layouter.axis()));
            pending.reset();
            continue;
        }
        if (pending) layouter.layout_spacing(*pending);
        // Checked after the spacing, which may have used up the last of the height; the child then
        // starts in a fresh region.
        if (regions_current_exhausted(layouter.regions().view())) QTRY(layouter.finish_region());

        Axes<FixedAlignment> align = child_alignment(child, styles);
        Hasher128 hasher;
        hasher.write_u64(child.span().bits);
        Locator child_locator = locator_derive_next(split, hasher.finish128());
        // The view reflects the room left by earlier items, so children must be laid out in order.
        Fragment fragment =
            QTRY(layout_fragment(engine, child, child_locator, styles, layouter.regions().view()));
        std::vector<Frame> frames = std::move(fragment).into_frames();
        for (std::size_t i = 0; i < frames.size(); ++i) {
            layouter.push_child(std::move(frames[i]), align);
            // A child spanning several regions yields a frame for each, and the region is closed
            // between them but not after the last. Three frames close two regions, and the next
            // child continues below the third.
            if (i + 1 < frames.size()) QTRY(layouter.finish_region());
        }
        pending = spacing;
    }
    // Closes the region still open. This runs for a stack without children too, which therefore
    // still yields one frame.
    QTRY(layouter.finish_region());
    return std::move(layouter).finish();
}

}  // namespace quorel::layout
