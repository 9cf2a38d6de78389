// The entry points of math layout: display equations over the regions of a
// flow with their number, inline equations into paragraph pieces.
#include "quorel/layout/math.hpp"

#include <algorithm>
#include <cmath>

#include "../flow/fields.hpp"
#include "context.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/math/shared.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/query/counter.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/text/font/text_edges.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

constexpr FieldId kBreakable = element_field_id<BlockElem>("breakable");

// The tolerance absorbs rounding: a need of 100.00005 fits a height of 100, one of 100.001 does
// not.
bool fits(AbsoluteLength height, AbsoluteLength need) {
    return height.to_raw() + 0.0001 >= need.to_raw();
}

// A frame without a baseline counts as standing on its bottom edge.
AbsoluteLength frame_baseline(const Frame& frame) {
    return frame.baseline().value_or(frame.height());
}

// The rows of one region: at their x, their y from the group's first row.
std::vector<MathRowsBuilder> split_rows(MathRowsBuilder rows, LayoutRegions regions) {
    std::vector<MathRowsBuilder> out;
    // Each group keeps the width of the whole equation, so the rows line up across regions even
    // where the widest row is in another one.
    const AbsoluteLength width = rows.size.width;
    std::size_t next = 0;
    while (next < rows.rows.size()) {
        // Rows restart at zero in each group: with rows at 0, 30 and 60 and a break before the
        // third, that one gets y 0 in the next region.
        const AbsoluteLength first_y = rows.rows[next].second.y;
        MathRowsBuilder group;
        AbsoluteLength height;
        for (; next < rows.rows.size(); ++next) {
            auto& [frame, pos] = rows.rows[next];
            const AbsoluteLength rel_y = pos.y - first_y;
            const bool fit = fits(regions.size.height, rel_y + frame.height());
            const bool may_progress = regions_may_progress(regions);
            const bool may_break = !regions.backlog.empty() || regions.last.has_value();
            // A row that does not fit moves on while the regions may progress, which can leave an
            // empty group for a region too small for it. If they may not, it moves on just when
            // further regions exist and the group already has a row; otherwise it is placed
            // despite overflowing, so the loop gets past it.
            if (!fit && (may_progress || (may_break && !group.rows.empty()))) break;
            height = std::max(height, rel_y + frame.height());
            group.rows.emplace_back(std::move(frame), Point{pos.x, rel_y});
        }
        group.size = {width, height};
        out.push_back(std::move(group));
        // The regions are a copy, so the caller's stay unchanged. The backlog is used up first,
        // then the last height repeats for the groups that follow; with neither, the height stays
        // as it was.
        if (!regions.backlog.empty()) {
            regions.size.height = regions.backlog.front();
            regions.full = regions.backlog.front();
            regions.backlog = regions.backlog.subspan(1);
        } else if (regions.last) {
            regions.size.height = *regions.last;
            regions.full = *regions.last;
        }
    }
    // An equation without rows still gives one group, and so one frame.
    if (out.empty()) out.emplace_back();
    return out;
}

// Left and right ignore the text direction, while start and end swap in right-to-left text. End
// leaves the switch and is resolved by the final return.
FixedAlignment resolve_number_x(OuterHAlignment x, Direction dir) {
    const bool rtl = dir == Direction::RTL;
    switch (x) {
        case OuterHAlignment::Left:
            return FixedAlignment::Start;
        case OuterHAlignment::Right:
            return FixedAlignment::End;
        case OuterHAlignment::Start:
            return rtl ? FixedAlignment::End : FixedAlignment::Start;
        case OuterHAlignment::End:
            break;
    }
    return rtl ? FixedAlignment::Start : FixedAlignment::End;
}

FixedAlignment resolve_number_y(VAlignment y) {
    switch (y) {
        case VAlignment::Top:
            return FixedAlignment::Start;
        case VAlignment::Bottom:
            return FixedAlignment::End;
        case VAlignment::Horizon:
            break;
    }
    return FixedAlignment::Center;
}

// The position and measures of a row, copied out because the rows are moved away when the builder
// is stacked.
struct RowBox {
    Dimensions size;
    Point pos;
    AbsoluteLength baseline;
};

// Stacks the rows into one frame, enlarges it to make room for the number, moves the equation
// aside if both sit on the same side, and places the number last, against the final size.
Frame add_number(MathRowsBuilder builder, const Frame& number, FixedAlignment number_x,
                 FixedAlignment number_y, FixedAlignment equation_align,
                 AbsoluteLength region_width, AbsoluteLength full_number_width) {
    auto box_of = [&](const std::pair<Frame, Point>* row) {
        // Without a row the builder's own size stands in, at the origin with a zero baseline.
        if (!row) return RowBox{builder.size, Point{}, AbsoluteLength()};
        return RowBox{row->first.size(), row->second, frame_baseline(row->first)};
    };
    const RowBox first = box_of(builder.rows.empty() ? nullptr : &builder.rows.front());
    const RowBox last = box_of(builder.rows.empty() ? nullptr : &builder.rows.back());
    const bool multiline = builder.rows.size() >= 2;
    Frame equation = math_stack_rows(std::move(builder));

    // In an unbounded region the number's room is added on both sides, so a centred equation stays
    // clear of it: 100 wide with 20 for the number and its gap gives 140.
    const AbsoluteLength width = std::isfinite(region_width.to_raw())
                                     ? region_width
                                     : equation.width() + full_number_width * 2.0;
    const AbsoluteLength number_baseline = frame_baseline(number);
    Point offset;
    // Centred beside several rows, the number follows the middle of the block and no baseline, so
    // the frame need only be as high as the taller of the two.
    if (number_y == FixedAlignment::Center && multiline) {
        offset = frame_resize(equation, {width, std::max(equation.height(), number.height())},
                              equation_align, FixedAlignment::Center);
    } else {
        AbsoluteLength above;
        AbsoluteLength below;
        // Here the number shares a baseline with the first or last row, and the frame grows by
        // what sticks out. With a number 13 high with baseline 10 beside a single row 10 high with
        // baseline 8, above is 2 and below is 3 - 2 = 1.
        if (!multiline || number_y == FixedAlignment::Start)
            above = std::max(AbsoluteLength(), number_baseline - first.baseline);
        if (!multiline || number_y == FixedAlignment::End)
            below = std::max(AbsoluteLength(), (number.height() - number_baseline) -
                                                   (last.size.height - last.baseline));
        offset = frame_resize(equation, {width, equation.height() + above + below}, equation_align,
                              FixedAlignment::Start);
        // The rows are aligned to the top of the enlarged frame, so they are moved down by the
        // space above. The offset must follow, since the number's position is computed from it.
        frame_translate(equation, Point{AbsoluteLength(), above});
        offset.y += above;
    }
    // Applies just when the equation and the number are at the same edge; the equation then gives
    // way by the number's width and gap.
    if (equation_align == FixedAlignment::Start && number_x == FixedAlignment::Start)
        frame_translate(equation, Point{full_number_width, AbsoluteLength()});
    else if (equation_align == FixedAlignment::End && number_x == FixedAlignment::End)
        frame_translate(equation, Point{-full_number_width, AbsoluteLength()});

    const AbsoluteLength x =
        number_x == FixedAlignment::Start ? AbsoluteLength() : equation.width() - number.width();
    // Subtracting the number's baseline makes it meet the row's. In the example above, with no
    // other offset, that is 2 + 8 - 10 = 0, the top of the frame.
    AbsoluteLength y;
    if (number_y == FixedAlignment::End)
        y = offset.y + last.pos.y + last.baseline - number_baseline;
    else if (number_y == FixedAlignment::Center && multiline)
        y = (equation.height() - number.height()) * 0.5;
    else
        y = offset.y + first.pos.y + first.baseline - number_baseline;
    frame_push_frame(equation, Point{x, y}, number);
    return equation;
}

}  // namespace

// Lays the body out once, splits its rows over the regions if the block is breakable, and returns
// one frame for each group. The number is made once and added to the groups afterwards.
DiagResult<Fragment> layout_equation_block(const Content& content, PassContext& engine,
                                           Locator locator, StyleChain styles,
                                           LayoutRegions regions) {
    TimingScope timing("layout_equation_block", content.span().bits);
    const EquationElem& equation = *content_as<EquationElem>(content);
    if (!equation_is_block(equation, styles))
        throw_internal_error("an inline equation laid out as a block");
    Font font = QTRY(select_math_font(engine, styles, content.span()));
    check_math_font(font, engine, content.span());
    // Chained before the body is laid out, so that nested scripts find the percentages of the font
    // selected here.
    const Styles percents = script_percents_styles(font);
    const StyleChain chain = styles.chain(percents);
    // The body is measured against the full region height, not what is left of it; the remaining
    // height matters later, in split_rows.
    const LayoutRegion region{{regions.size.width, regions.full}, {false, false}};
    MathContext ctx(engine, locator, region, std::move(font));

    MathRun run = QTRY(math_collect_run(ctx, equation.body, chain));
    MathRowsBuilder rows = math_layout_rows(std::move(run), chain);

    std::vector<MathRowsBuilder> builders;
    // An unbreakable equation stays in one group, whatever the height of the regions.
    if (style_get_typed<bool>(chain, BlockElem::record(), kBreakable, true))
        builders = split_rows(std::move(rows), regions);
    else
        builders.push_back(std::move(rows));

    Fragment out;
    const std::optional<NumberingSpec> numbering = equation_numbering(equation, chain);
    if (!numbering) {
        for (MathRowsBuilder& builder : builders)
            out.push_back(math_stack_rows(std::move(builder)));
        return out;
    }

    const std::optional<Location> location = content_location(content);
    // The counter is displayed at the equation's place in the document, so a number cannot be made
    // without a location.
    if (!location)
        return error_at_span(content.span(), SharedString("equation must have a location"));
    Content number_content =
        QTRY(equation_counter().display_at(engine, *location, chain, *numbering));
    if (!engine.routines || !engine.routines->layout_frame)
        throw_internal_error("an equation numbered without the frame layout routine");
    LocatorSplit split(locator);
    const Locator number_locator = locator_derive_next(split, Hash128{});
    // Laid out a single time; the same frame is then repeated beside the part of the equation in
    // each region.
    const Frame number =
        QTRY(engine.routines->layout_frame(engine, number_content, number_locator, chain, region));
    // Half an em separates the number from the equation.
    const AbsoluteLength full_number_width =
        number.width() + resolve_em_in_math(AbsoluteLength(), EmLength::from(0.5), chain);

    const EquationNumberAlignment align = equation_number_align_in(equation, chain);
    const Direction dir = fields::text_direction(chain);
    const FixedAlignment number_x = resolve_number_x(align.x.value_or(OuterHAlignment::End), dir);
    const FixedAlignment number_y = resolve_number_y(align.y.value_or(VAlignment::Horizon));
    const FixedAlignment equation_align = fields::flow_alignment(chain).x;
    const std::size_t count = builders.size();
    for (MathRowsBuilder& builder : builders) {
        // An empty group among several stands for a region that was skipped, and gets no number.
        // The sole group of an empty equation does get one.
        if (builder.rows.empty() && count > 1) {
            out.push_back(math_stack_rows(std::move(builder)));
            continue;
        }
        out.push_back(add_number(std::move(builder), number, number_x, number_y, equation_align,
                                 regions.size.width, full_number_width));
    }
    return out;
}

// Gives the paragraph separate pieces where it can, so that a line may break between them, and
// fits the height of each frame to the surrounding text.
DiagResult<std::vector<InlinePiece>> layout_equation_inline(const Content& content,
                                                            PassContext& engine, Locator locator,
                                                            StyleChain styles, Dimensions region) {
    TimingScope timing("layout_equation_inline", content.span().bits);
    const EquationElem& equation = *content_as<EquationElem>(content);
    if (equation_is_block(equation, styles))
        throw_internal_error("a display equation laid out inline");
    Font font = QTRY(select_math_font(engine, styles, content.span()));
    check_math_font(font, engine, content.span());
    const Styles percents = script_percents_styles(font);
    const StyleChain chain = styles.chain(percents);
    // The font is copied here, not moved, because the text edges below still need it.
    MathContext ctx(engine, locator, LayoutRegion{region, {false, false}}, font);

    MathRun run = QTRY(math_collect_run(ctx, equation.body, chain));
    std::size_t breaks = 0;
    for (const MathFragment& f : run.fragments)
        if (f.kind() == MathFragment::Kind::linebreak) ++breaks;
    const bool trailing =
        !run.fragments.empty() && run.fragments.back().kind() == MathFragment::Kind::linebreak;
    std::vector<InlineItem> items;
    if (breaks == (trailing ? 1u : 0u)) {
        items = math_run_inline_items(std::move(run));
    } else {
        items.emplace_back(
            InlineFrameItem{math_fragment_into_frame(math_run_to_fragment(std::move(run), chain))});
    }
    // An empty equation still gives the paragraph one piece, of zero size.
    if (items.empty()) items.emplace_back(InlineFrameItem{frame_new_soft({})});

    // How far a formula may reach past the text edges before it makes the line higher; lines are
    // normally apart by the leading, so most of it can be used.
    const AbsoluteLength slack = fields::par_leading(chain) * 0.7;
    const AbsoluteLength size = text_size_in(chain);
    std::vector<InlinePiece> out;
    out.reserve(items.size());
    for (InlineItem& item : items) {
        if (const SpacingItem* spacing = item.spacing()) {
            out.push_back(InlinePiece{InlineSpace{spacing->amount, spacing->weak}});
            continue;
        }
        const InlineFrameItem* piece = item.frame();
        if (!piece) throw_internal_error("a math inline item that is neither frame nor space");
        Frame frame = piece->frame;
        const AbsoluteLength baseline = frame_baseline(frame);
        const auto [top, bottom] =
            resolve_text_edges(font, text_top_edge_in(chain), text_bottom_edge_in(chain), size,
                               TextEdgeBounds::frame(frame));
        // With a top edge of 8 and a slack of 5, a baseline of 12 gives max(8, 7) = 8, the height
        // of plain text. A baseline of 15 gives 10, so the line grows by 2.
        const AbsoluteLength ascent = std::max(top, baseline - slack);
        const AbsoluteLength descent = std::max(bottom, frame.height() - baseline - slack);
        // Negative when the formula reaches above the ascent: the content then moves up and sticks
        // out of the frame's top, 4 in the first case.
        const AbsoluteLength shift = ascent - baseline;
        // Read before the content is moved, then set again with the shift added, so that it still
        // marks the same place in the formula. A frame that had none is not given one here.
        const std::optional<AbsoluteLength> own = frame.baseline();
        frame_translate(frame, Point{AbsoluteLength(), shift});
        if (own) frame.set_baseline(*own + shift);
        frame.set_size({frame.width(), ascent + descent});
        out.push_back(InlinePiece{std::move(frame)});
    }
    return out;
}

}  // namespace quorel::layout
