/*
 * Lays out a block's body in the space that its width, height and inset leave, then turns the
 * inner frames into finished outer ones. A single region yields one frame and a run of regions
 * yields a fragment, but both paths take the same steps: derive a pod (the inner space), run the
 * body in it according to its kind, then finish the frames. Finishing has a fixed order, since
 * each step reads the frame size the one before it left: expanded size, inset, clip, decoration.
 * For breakable blocks, a relative height is first cut into shares over the regions, so the body
 * sees only its part of each.
 */
#include "quorel/layout/flow/block.hpp"

#include <optional>

#include "absl/container/inlined_vector.h"

#include "fields.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/flow/fragment.hpp"
#include "quorel/layout/shapes/decoration.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::layout {

namespace {

// One axis of a requested size: left to the content, relative, or a fraction.
struct AxisSize {
    bool automatic = true;
    // Empty both for automatic and for fractional sizes; `automatic` tells the two apart. A
    // fraction therefore takes the space it is offered, as automatic does, but also expands to
    // fill it.
    std::optional<ResolvedRelative> rel;
};

AxisSize axis_of(const Smart<Relative>& size, const StyleChain& styles) {
    if (size.is_auto()) return {};
    return {false, fields::resolve_relative(*size.custom, styles)};
}
AxisSize axis_of(const SizeSpec& size, const StyleChain& styles) {
    if (size.is_auto()) return {};
    if (const Relative* rel = size.as_rel()) return {false, fields::resolve_relative(*rel, styles)};
    return {false, std::nullopt};
}

// The base must be the space the block's outer size is measured against, since the inset comes off
// in here. An axis without a relative size starts from the whole base.
LayoutRegion unbreakable(AxisSize width, AxisSize height, const SidesResolved& inset,
                         Dimensions base) {
    Dimensions size{width.rel ? resolve_rel_at(*width.rel, base.width) : base.width,
                    height.rel ? resolve_rel_at(*height.rel, base.height) : base.height};
    // A relative inset is a share of the outer size, so it is taken from the size before
    // shrinking. With a width of 50% in a base of 200 and a horizontal sum of 20%, the outer 100
    // becomes an inner 80.
    if (!sides_rel_is_zero(inset)) {
        PaddingSums sums = padding_sums(inset);
        size.width = size.width - resolve_rel_at(sums.x, size.width);
        size.height = size.height - resolve_rel_at(sums.y, size.height);
    }
    // Expansion needs a finite size: an unbounded axis has no extent to fill and keeps the
    // content's size, as an automatic one does.
    return {
        size,
        {!width.automatic && size.width.is_finite(), !height.automatic && size.height.is_finite()}};
}

// Fill, stroke, clip and label of a finished block frame. Outset and radius
// are resolved only when clipping or decoration needs them.
struct Finish {
    // Held by reference, like the styles, so a Finish must not outlive the block element or the
    // chain it was made from.
    const BlockElem& elem;
    const StyleChain& styles;
    NodeSpan span;
    std::optional<Paint> fill;
    SideStrokes strokes;
    bool clip = false;
    std::optional<SidesResolved> outset;
    std::optional<CornerRadii> radius;

    bool has_decoration() const {
        return fill.has_value() || strokes.left || strokes.top || strokes.right || strokes.bottom;
    }
    // Kept after the first call, so the frames of a breakable block share one lookup. The
    // reference points into this object.
    const SidesResolved& get_outset() {
        if (!outset) outset = fields::block_outset(elem, styles);
        return *outset;
    }
    const CornerRadii& get_radius() {
        if (!radius) radius = fields::block_radius(elem, styles);
        return *radius;
    }
    // The frame must already have its outer size, as the clip curve is built from it. Clipping
    // goes first so that it is applied before the fill and stroke shapes join the frame. With
    // `decorate` false a frame is still clipped but gets no shapes.
    void apply(Frame& frame, bool decorate) {
        if (clip)
            frame_clip(frame, build_clip_curve(frame.size(), get_radius(), strokes, get_outset()));
        if (decorate && has_decoration())
            frame_add_box_shapes(frame, fill, strokes, get_outset(), get_radius(), span);
    }
};

Finish finish_of(const BlockElem& elem, const StyleChain& styles, NodeSpan span) {
    return Finish{elem,
                  styles,
                  span,
                  fields::block_fill(elem, styles),
                  fields::block_stroke(elem, styles),
                  fields::block_clip(elem, styles),
                  std::nullopt,
                  std::nullopt};
}

// True for a missing body or plain content, whose frames are then made hard. Frames from a
// layouter routine keep the kind the routine gave them.
bool is_explicit(const std::optional<BlockBody>& body) {
    return !body || std::holds_alternative<Content>(body->body);
}

void set_expanded_size(Frame& frame, Dimensions size, Axes<bool> expand) {
    Dimensions target = frame.size();
    if (expand.x) target.width = size.width;
    if (expand.y) target.height = size.height;
    frame.set_size(target);
}

// Lets a multi-region layouter fill an axis when either the block or its surroundings ask for it,
// though still only where the size is finite.
Axes<bool> finite_expansion(Axes<bool> a, Axes<bool> b, Dimensions size) {
    return {(a.x || b.x) && size.width.is_finite(), (a.y || b.y) && size.height.is_finite()};
}

}  // namespace

// Undoes the shrinking of the pod. The sides are resolved against the padded size rather than the
// frame's own, so that percentages mean the same share of the outer size in both directions.
// Content moves by the left and top sides only; right and bottom come from the larger size.
void grow_by_inset(Frame& frame, const SidesResolved& inset) {
    if (sides_rel_is_zero(inset)) return;
    Dimensions padded = padded_size(frame.size(), inset);
    Sides<AbsoluteLength> sides = sides_rel_resolve(inset, padded);
    frame_translate(frame, Point{sides.left, sides.top});
    frame.set_size(padded);
}

LayoutRegion unbreakable_pod(const Smart<Relative>& width, const SizeSpec& height,
                             const SidesResolved& inset, const StyleChain& styles,
                             Dimensions base) {
    return unbreakable(axis_of(width, styles), axis_of(height, styles), inset, base);
}

LayoutRegion unbreakable_pod(const SizeSpec& width, const SizeSpec& height,
                             const SidesResolved& inset, const StyleChain& styles,
                             Dimensions base) {
    return unbreakable(axis_of(width, styles), axis_of(height, styles), inset, base);
}

DiagResult<Frame> layout_single_block(const Content& block, PassContext& engine, Locator locator,
                                      StyleChain styles, LayoutRegion region) {
    const BlockElem* elem = content_as<BlockElem>(block);
    if (!elem) throw_internal_error("block layout of a non-block element");
    Smart<Relative> width = fields::block_width(*elem, styles);
    SizeSpec height = fields::block_height(*elem, styles);
    SidesResolved inset = fields::block_inset(*elem, styles);
    LayoutRegion pod = unbreakable_pod(width, height, inset, styles, region.size);

    // The conditional makes a temporary, which this reference keeps alive until the function
    // returns, so the pointers taken into the body below stay valid. An unset body counts as none.
    const std::optional<BlockBody>& body = elem->body.is_set() ? elem->body.get() : std::nullopt;
    std::optional<Frame> laid;
    if (!body) {
        laid = frame_new_hard(Dimensions{});
    } else if (const Content* content = std::get_if<Content>(&body->body)) {
        laid = QTRY(layout_frame(engine, *content, locator, styles, pod));
    } else if (const SingleLayouter* single = std::get_if<SingleLayouter>(&body->body)) {
        laid = QTRY(single->routine(single->captured, engine, locator, styles, pod));
    } else {
        const MultiLayouter& multi = std::get<MultiLayouter>(body->body);
        LayoutRegions regions = regions_from_region(pod);
        // The only use of the region's own expansion here; other bodies follow the block's width
        // and height alone.
        regions.expand = finite_expansion(pod.expand, region.expand, pod.size);
        Fragment fragment = QTRY(multi.routine(multi.captured, engine, locator, styles, regions));
        laid = fragment_into_frame(std::move(fragment));
    }
    Frame frame = std::move(*laid);
    if (is_explicit(body)) frame.set_kind(FrameMode::hard);
    // The pod's size is the inner one, so it must be set before the inset is added. With an inner
    // width of 80 and 10 on each side the frame ends at 100; the other way round, it would be set
    // back to 80.
    set_expanded_size(frame, pod.size, pod.expand);
    grow_by_inset(frame, inset);

    Finish finish = finish_of(*elem, styles, block.span());
    finish.apply(frame, true);
    if (std::optional<Label> label = content_label(block)) frame_label(frame, *label);
    return frame;
}

namespace {

// The shares of distribute_fixed_height; most blocks fit into one region or
// two, and those shares stay inline.
using HeightShares = absl::InlinedVector<AbsoluteLength, 2>;

// Splits a height over successive regions, advancing its own copy of them. The result is never
// empty, which breakable_pod relies on. A height of 100 over regions of 30, 50 and 50 gives 30, 50
// and 20.
HeightShares fixed_height_shares(AbsoluteLength height, LayoutRegions regions) {
    HeightShares out;
    // A zero or negative height is passed through unchanged as the one share.
    if (height <= AbsoluteLength::zero()) {
        out.push_back(height);
        return out;
    }
    const AbsoluteLength eps = AbsoluteLength::raw(AbsoluteLength::kTolerance);
    AbsoluteLength remaining = height;
    while (true) {
        AbsoluteLength current = regions.size.height;
        AbsoluteLength taken = length_min(length_max(current, AbsoluteLength::zero()), remaining);
        out.push_back(taken);
        remaining = remaining - taken;
        // The tolerance keeps a rounding remainder from opening another region for a sliver of
        // height.
        if (remaining <= eps) break;
        if (regions.backlog.empty() && !regions.last) break;
        // Without this, a repeating last region of no height would take nothing each time round
        // and the loop would not end.
        if (!regions_may_progress(regions) && taken <= eps) break;
        regions_next(regions);
    }
    // What no region could hold goes to the last share, overflowing it, so the shares still add up
    // to the height. A height of 100 with a single region of 30 gives one share of 100.
    if (remaining > eps) out.back() = out.back() + remaining;
    return out;
}

}  // namespace

std::vector<AbsoluteLength> distribute_fixed_height(AbsoluteLength height, LayoutRegions regions) {
    const HeightShares shares = fixed_height_shares(height, regions);
    return std::vector<AbsoluteLength>(shares.begin(), shares.end());
}

OwnedRegions breakable_pod(const Smart<Relative>& width, const SizeSpec& height,
                           const SidesResolved& inset, const StyleChain& styles,
                           const LayoutRegions& regions) {
    Dimensions base = regions.base();
    OwnedRegions pod;
    AxisSize h = axis_of(height, styles);
    AbsoluteLength first;
    // The shares replace the surrounding backlog, and the repeating last region is not carried
    // over, so the height is not offered more regions than it was split into. Automatic and
    // fractional heights keep the surrounding regions.
    if (h.rel) {
        AbsoluteLength fixed = resolve_rel_at(*h.rel, base.height);
        pod.full = fixed;
        const HeightShares heights = fixed_height_shares(fixed, regions);
        first = heights.front();
        pod.backlog.assign(heights.begin() + 1, heights.end());
    } else {
        first = regions.size.height;
        pod.full = regions.full;
        pod.backlog.assign(regions.backlog.begin(), regions.backlog.end());
        pod.last = regions.last;
    }
    AxisSize w = axis_of(width, styles);
    pod.size = {w.rel ? resolve_rel_at(*w.rel, base.width) : regions.size.width, first};
    // Done before expansion is decided, and after the split, so the shares count as outer heights.
    if (!sides_rel_is_zero(inset)) regions_shrink_in_place(pod, inset);
    pod.expand = {!w.automatic && pod.size.width.is_finite(),
                  !h.automatic && pod.size.height.is_finite()};
    pod.width_only = regions.width_only;
    return pod;
}

DiagResult<Fragment> layout_multi_block(const Content& block, PassContext& engine, Locator locator,
                                        StyleChain styles, LayoutRegions regions) {
    const BlockElem* elem = content_as<BlockElem>(block);
    if (!elem) throw_internal_error("block layout of a non-block element");
    Smart<Relative> width = fields::block_width(*elem, styles);
    SizeSpec height = fields::block_height(*elem, styles);
    SidesResolved inset = fields::block_inset(*elem, styles);
    OwnedRegions pod = breakable_pod(width, height, inset, styles, regions);

    const std::optional<BlockBody>& body = elem->body.is_set() ? elem->body.get() : std::nullopt;
    Fragment fragment;
    if (!body) {
        fragment.push_back(frame_new_hard(Dimensions{}));
        // An empty block of set height still needs a frame in each region it covers, for its fill
        // and stroke to show there.
        if (pod.expand.y)
            for (std::size_t i = 0; i < pod.backlog.size(); ++i)
                fragment.push_back(frame_new_hard(Dimensions{}));
    } else if (const Content* content = std::get_if<Content>(&body->body)) {
        fragment = QTRY(layout_fragment(engine, *content, locator, styles, pod.view()));
        // Without a set width, each region's frame takes the width of its own content. If
        // neighbours differ, the content is laid out again at the widest with expansion on: widths
        // of 80, 100 and 60 lead to a second run at 100.
        if (!pod.expand.x) {
            bool differ = false;
            AbsoluteLength widest;
            for (std::size_t i = 0; i < fragment.size(); ++i) {
                length_set_max(widest, fragment[i].width());
                if (i > 0 && !length_approx_eq(fragment[i - 1].width(), fragment[i].width()))
                    differ = true;
            }
            if (differ) {
                // A copy, because the finishing loop below still reads the original pod's sizes
                // and expansion.
                OwnedRegions wide = pod;
                wide.size.width = widest;
                wide.expand.x = true;
                fragment = QTRY(layout_fragment(engine, *content, locator, styles, wide.view()));
            }
        }
    } else if (const SingleLayouter* single = std::get_if<SingleLayouter>(&body->body)) {
        // A single layouter cannot break across regions, so it is given the full height instead of
        // what is left in the first region.
        LayoutRegion region{{pod.size.width, pod.full}, pod.expand};
        fragment = fragment_from_frame(
            QTRY(single->routine(single->captured, engine, locator, styles, region)));
    } else {
        const MultiLayouter& multi = std::get<MultiLayouter>(body->body);
        OwnedRegions given = pod;
        given.expand = finite_expansion(pod.expand, regions.expand, pod.size);
        fragment = QTRY(multi.routine(multi.captured, engine, locator, styles, given.view()));
    }

    Finish finish = finish_of(*elem, styles, block.span());
    bool skip_first = false;
    // An empty first frame followed by one with items means the content began in a later region.
    // The first then gets neither decoration nor label, so no empty box is left behind. If all
    // frames are empty, none is skipped.
    if (fragment.size() > 1 && !fragment[0].has_items())
        for (std::size_t i = 1; i < fragment.size(); ++i)
            if (fragment[i].has_items()) skip_first = true;

    bool explicit_body = is_explicit(body);
    LayoutRegions view = pod.view();
    RegionsIter sizes = regions_iter(view);
    for (std::size_t i = 0; i < fragment.size(); ++i) {
        Frame& frame = fragment[i];
        std::optional<Dimensions> size = sizes.next();
        if (!size) break;
        if (explicit_body) frame.set_kind(FrameMode::hard);
        // Each frame expands to its own region's inner size, so frames and region sizes must
        // advance in step.
        set_expanded_size(frame, *size, pod.expand);
        grow_by_inset(frame, inset);
        finish.apply(frame, !(i == 0 && skip_first));
    }
    if (std::optional<Label> label = content_label(block))
        for (std::size_t i = skip_first ? 1 : 0; i < fragment.size(); ++i)
            frame_label(fragment[i], *label);
    return fragment;
}

}  // namespace quorel::layout
