/*
 * Turns a flat list of math fragments into spaced rows, aligned columns and finally frames or
 * paragraph items. A run first goes through the spacing pass, which settles classes and puts gaps
 * between neighbours. Multi-line layout then splits it at line breaks, measures the columns of all
 * rows together and draws each row against those shared edges. Measuring has to come before
 * drawing, because one row's wide segment moves the columns of the others and because drawing
 * moves the fragments away. A run meant for a paragraph is instead cut into pieces after its
 * operators.
 */
#include "quorel/layout/math/run.hpp"

#include <algorithm>

#include "../flow/fields.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/math/style.hpp"
#include "quorel/model/structure_elements.hpp"

namespace quorel::layout {

namespace {

// A fragment that reports no size counts as not being at script size, so it gets the full spacing
// rules.
bool at_script_size(const MathFragment& f) {
    std::optional<MathSizeStyle> size = f.math_size();
    return size && *size < MathSizeStyle::Text;
}

// `em` of the named side's font size, as spacing that is not weak.
MathFragment em_spacing(const MathFragment& named, double em) {
    // Without a font size the gap is zero. Not being weak, it is neither merged nor trimmed by
    // math_run_with_spacing.
    return MathSpacing{finite_length(em * named.font_size().value_or(AbsoluteLength()).to_raw()),
                       false};
}

// Gaps in em; at a font size of 18 they come to 3, 4 and 5.
constexpr double kThin = 1.0 / 6.0;
constexpr double kMedium = 2.0 / 9.0;
constexpr double kThick = 5.0 / 18.0;

bool is_weak_spacing(const MathFragment& f) {
    const MathSpacing* s = std::get_if<MathSpacing>(&f.repr());
    return s && s->weak;
}

// The columns a line's segments go into, asked for one at a time.
class ColumnPositions {
  public:
    ColumnPositions(std::span<const AbsoluteLength> points, std::vector<AbsoluteLength> widths,
                    AlignmentAlternation alternation)
        : points_(points), widths_(std::move(widths)), alternation_(alternation) {}

    // A Right segment ends at its column's edge; the others start at the edge before it. With
    // points 30 and 50, widths 20 and 15 and a start at Right, the first segment begins at 30 - 20
    // = 10 and the second at 30, so both touch the alignment point.
    std::optional<AbsoluteLength> next() {
        // A row may have fewer segments than there are columns, so either list can end the
        // sequence.
        if (k_ >= points_.size() || k_ >= widths_.size()) return std::nullopt;
        // Read before the flip below. None does not flip, so with it each segment starts at its
        // column's left edge.
        AlignmentAlternation state = alternation_;
        if (alternation_ == AlignmentAlternation::Left)
            alternation_ = AlignmentAlternation::Right;
        else if (alternation_ == AlignmentAlternation::Right)
            alternation_ = AlignmentAlternation::Left;
        AbsoluteLength previous = k_ == 0 ? AbsoluteLength() : points_[k_ - 1];
        AbsoluteLength out =
            state == AlignmentAlternation::Right ? points_[k_] - widths_[k_] : previous;
        ++k_;
        return out;
    }

  private:
    // Only a view, so the points must outlive this object.
    std::span<const AbsoluteLength> points_;
    std::vector<AbsoluteLength> widths_;
    AlignmentAlternation alternation_;
    std::size_t k_ = 0;
};

// Share of the free width that goes to the left of a row.
double alignment_factor(FixedAlignment align) {
    switch (align) {
        case FixedAlignment::Start:
            return 0.0;
        case FixedAlignment::Center:
            return 0.5;
        case FixedAlignment::End:
            return 1.0;
    }
    return 0.0;
}

// The space between rows: a quarter em at script sizes, else the
// paragraph's leading, both at the math size's font size.
AbsoluteLength rows_leading(const StyleChain& styles) {
    if (style_get_equation_math_size(styles) < MathSize::Text)
        return resolve_em_in_math(AbsoluteLength(), EmLength::from(0.25), styles);
    // This default stays when the field is unknown, the styles hold no value for it, or the value
    // is not a Length.
    Length leading = Length::ems(0.65);
    const ElementRecord& par = ParElem::record();
    if (std::optional<FieldId> id = element_field_id(par, "leading")) {
        if (std::optional<Value> value = element_field_from_styles(par, *id, styles)) {
            if (const Length* length = value->get_if<Length>()) leading = *length;
        }
    }
    return resolve_em_in_math(leading.abs, leading.em, styles);
}

Frame finished_frame(AbsoluteLength width, AbsoluteLength height) {
    return frame_new_soft({finite_length(width.to_raw()), finite_length(height.to_raw())});
}

}  // namespace

// A run of several fragments counts as Normal, and so does an empty one.
MathClass MathRun::math_class() const noexcept {
    return fragments.size() == 1 ? fragments.front().math_class() : MathClass::Normal;
}

// The first matching rule wins, so the order matters: a relation before a comma gets no gap
// because punctuation is tested first. At script sizes the punctuation, relation and binary gaps
// are skipped and the pair falls through to the later rules. The given space comes back only if no
// class rule decides and one side is spaced. A relation at font size 10 before a normal letter
// gives 10 * 5/18, about 2.78.
std::optional<MathFragment> math_class_spacing(const MathFragment& left,
                                               std::optional<MathFragment> space,
                                               const MathFragment& right) {
    const MathClass l = left.math_class();
    const MathClass r = right.math_class();
    if (r == MathClass::Punctuation) return std::nullopt;
    if (l == MathClass::Punctuation && !at_script_size(left)) return em_spacing(left, kThin);
    if (l == MathClass::Opening || r == MathClass::Closing) return std::nullopt;
    if (l == MathClass::Relation && r == MathClass::Relation) return std::nullopt;
    if (l == MathClass::Relation && !at_script_size(left)) return em_spacing(left, kThick);
    if (r == MathClass::Relation && !at_script_size(right)) return em_spacing(right, kThick);
    if (l == MathClass::Binary && !at_script_size(left)) return em_spacing(left, kMedium);
    if (r == MathClass::Binary && !at_script_size(right)) return em_spacing(right, kMedium);
    // Must come before the thin gap below, or a large operator would be pushed away from its
    // opening delimiter.
    if (l == MathClass::Large && (r == MathClass::Opening || r == MathClass::Fence))
        return std::nullopt;
    // There is no script size test here, so the thin gap around large operators remains in
    // scripts.
    if (l == MathClass::Large) return em_spacing(left, kThin);
    if (r == MathClass::Large) return em_spacing(right, kThin);
    if (left.is_spaced() || right.is_spaced()) return space;
    return std::nullopt;
}

// `last` is the index in `out` of the latest fragment that takes part in class spacing, and
// `space` holds a space seen since then. Each glyph or frame is compared with out[*last], and the
// gap goes directly after that fragment, ahead of tags or alignment points pushed in between.
MathRun math_run_with_spacing(std::vector<MathFragment> fragments) {
    std::vector<MathFragment> out;
    out.reserve(fragments.size());
    std::optional<std::size_t> last;
    std::optional<MathFragment> space;
    for (MathFragment& fragment : fragments) {
        switch (fragment.kind()) {
            case MathFragment::Kind::space:
                // A space at the start, or after explicit spacing or a line break, is dropped.
                if (last) space = std::move(fragment);
                continue;
            case MathFragment::Kind::spacing: {
                // Explicit spacing replaces the automatic kind: with `last` cleared, the next
                // fragment gets no class gap.
                last.reset();
                space.reset();
                const MathSpacing& spacing = std::get<MathSpacing>(fragment.repr());
                if (spacing.weak) {
                    // Weak spacing vanishes at the start of the run, and adjacent weak amounts
                    // merge into the larger one: 3 and 5 leave 5.
                    if (out.empty()) continue;
                    if (is_weak_spacing(out.back())) {
                        MathSpacing& previous = std::get<MathSpacing>(out.back().repr_mut());
                        previous.amount = std::max(previous.amount, spacing.amount);
                        continue;
                    }
                }
                out.push_back(std::move(fragment));
                continue;
            }
            case MathFragment::Kind::linebreak:
                space.reset();
                last.reset();
                out.push_back(std::move(fragment));
                continue;
            case MathFragment::Kind::alignment_point:
            case MathFragment::Kind::tag:
                // `last` and `space` survive these, so fragments on both sides of an alignment
                // point are still spaced against each other.
                out.push_back(std::move(fragment));
                continue;
            case MathFragment::Kind::glyph:
            case MathFragment::Kind::frame:
                break;
        }
        // A Vary sign between two letters becomes Binary and so gets a medium gap on both sides.
        // At the start of a run `last` is empty, so the sign stays Vary and sits tight against its
        // operand.
        if (fragment.math_class() == MathClass::Vary && last) {
            MathClass before = out[*last].math_class();
            if (before == MathClass::Normal || before == MathClass::Alphabetic ||
                before == MathClass::Closing || before == MathClass::Fence)
                fragment.set_math_class(MathClass::Binary);
        }
        // Leaving `last` alone lets the neighbours be spaced as if this fragment were not there.
        if (fragment.is_transparent()) {
            out.push_back(std::move(fragment));
            continue;
        }
        if (last) {
            // A moved-from optional still holds a value, hence the reset.
            std::optional<MathFragment> taken = std::move(space);
            space.reset();
            if (std::optional<MathFragment> spacing =
                    math_class_spacing(out[*last], std::move(taken), fragment))
                out.insert(out.begin() + std::ptrdiff_t(*last + 1), std::move(*spacing));
        }
        // Taken after the insertion, which shifts everything behind the previous `last`.
        last = out.size();
        out.push_back(std::move(fragment));
    }
    // Two weak spacings never stand side by side in `out`, so one pop is enough.
    if (!out.empty() && is_weak_spacing(out.back())) out.pop_back();
    return MathRun{std::move(out)};
}

namespace {

// Line breaks, alignment points and tags take no room in a row.
bool takes_room(const MathFragment& f) {
    return f.kind() != MathFragment::Kind::linebreak &&
           f.kind() != MathFragment::Kind::alignment_point && f.kind() != MathFragment::Kind::tag;
}

// Starts from no value instead of zero, so negative measures survive: -2 and -1 give -1. If
// nothing takes room the result is zero.
template <class Measure>
AbsoluteLength largest(const MathRun& run, Measure measure) {
    std::optional<AbsoluteLength> out;
    for (const MathFragment& f : run.fragments) {
        if (!takes_room(f)) continue;
        AbsoluteLength v = measure(f);
        if (!out || *out < v) out = v;
    }
    return out.value_or(AbsoluteLength());
}

}  // namespace

AbsoluteLength math_run_ascent(const MathRun& run) {
    return largest(run, [](const MathFragment& f) { return f.ascent(); });
}

AbsoluteLength math_run_descent(const MathRun& run) {
    return largest(run, [](const MathFragment& f) { return f.descent(); });
}

bool math_run_is_multiline(const MathRun& run) {
    return std::any_of(run.fragments.begin(), run.fragments.end(), [](const MathFragment& f) {
        return f.kind() == MathFragment::Kind::linebreak;
    });
}

// n line breaks give n + 1 rows, empty ones included, so there is at least one row. The fragments
// are copied and `run` stays intact.
std::vector<MathRun> math_run_rows(const MathRun& run) {
    std::vector<MathRun> rows;
    rows.reserve(4);
    rows.emplace_back();
    for (const MathFragment& f : run.fragments) {
        if (f.kind() == MathFragment::Kind::linebreak)
            rows.emplace_back();
        else
            rows.back().fragments.push_back(f);
    }
    return rows;
}

// Expects a single row. n alignment points give n + 1 widths, so a row that begins with one has a
// first segment of width zero.
std::vector<AbsoluteLength> math_run_segment_widths(const MathRun& run) {
    std::vector<AbsoluteLength> widths;
    widths.reserve(4);
    widths.emplace_back();
    for (const MathFragment& f : run.fragments) {
        if (f.kind() == MathFragment::Kind::alignment_point)
            widths.emplace_back();
        else
            widths.back() += f.width();
    }
    return widths;
}

// A column takes the width of its widest segment over all rows, and the points are the running
// sums, which makes them the columns' right edges. Rows of 10 and of 4 & 12 give widths 10 and 12,
// hence points 10 and 22.
MathAlignments math_alignments(std::span<const MathRun> rows) {
    std::vector<AbsoluteLength> widths;
    // Widest row met while no column exists yet. It is a lower bound for columns opened later, and
    // the total width if none ever is.
    AbsoluteLength pending;
    for (const MathRun& row : rows) {
        AbsoluteLength width;
        std::size_t index = 0;
        auto close = [&] {
            if (index < widths.size())
                widths[index] = std::max(widths[index], width);
            else
                widths.push_back(std::max(width, pending));
        };
        for (const MathFragment& f : row.fragments) {
            if (f.kind() == MathFragment::Kind::alignment_point) {
                close();
                width = AbsoluteLength();
                ++index;
            } else {
                width += f.width();
            }
        }
        // No alignment point follows a row's last segment, so it is closed here.
        if (widths.empty())
            pending = std::max(pending, width);
        else
            close();
    }
    MathAlignments out;
    AbsoluteLength sum;
    for (AbsoluteLength w : widths) {
        sum += w;
        out.points.push_back(sum);
    }
    out.width = out.points.empty() ? pending : out.points.back();
    return out;
}

// For columns to line up, `points` must come from math_alignments over a set of rows that includes
// this one. With no points, alignment points are ignored and the fragments simply follow one
// another.
Frame math_run_line_frame(MathRun run, std::span<const AbsoluteLength> points,
                          AlignmentAlternation alternation) {
    // All measuring happens first, since the loop moves each fragment into the frame.
    const AbsoluteLength ascent = math_run_ascent(run);
    const AbsoluteLength descent = math_run_descent(run);
    std::vector<AbsoluteLength> widths;
    if (!points.empty()) widths = math_run_segment_widths(run);
    ColumnPositions columns(points, std::move(widths), alternation);
    AbsoluteLength x = columns.next().value_or(AbsoluteLength());
    Frame frame = finished_frame(AbsoluteLength(), ascent + descent);
    frame.set_baseline(ascent);
    for (MathFragment& f : run.fragments) {
        if (f.kind() == MathFragment::Kind::alignment_point) {
            if (!points.empty()) x = columns.next().value_or(x);
            continue;
        }
        // Puts all baselines at the row's ascent: in a row with ascent 8, a fragment with ascent 5
        // starts at y = 3.
        const AbsoluteLength y = ascent - f.ascent();
        const AbsoluteLength width = f.width();
        frame_push_frame(frame, Point{x, y}, math_fragment_into_frame(std::move(f)));
        x += width;
    }
    // The width is where the last fragment ends, which can be short of the last column edge.
    frame.set_size({finite_length(x.to_raw()), frame.height()});
    return frame;
}

// A lone fragment is passed through as it is, which is how stretch_glyph can still find a glyph in
// the result. Any other run, even an empty one, becomes a frame.
MathFragment math_run_to_fragment(MathRun run, const StyleChain& styles) {
    if (run.fragments.size() == 1) return std::move(run.fragments.front());
    // A fragment with no answer of its own does not count against the run.
    bool text_like = true;
    for (const MathFragment& f : run.fragments)
        text_like = text_like && f.is_text_like().value_or(true);
    Frame frame = math_run_is_multiline(run)
                      ? math_stack_rows(math_layout_rows(std::move(run), styles))
                      : math_run_line_frame(std::move(run), {}, AlignmentAlternation::Right);
    MathFrameFragment fragment = frame_fragment_new(styles, std::move(frame));
    fragment.text_like = text_like;
    return fragment;
}

MathRowsBuilder math_layout_rows(MathRun run, const StyleChain& styles) {
    std::vector<MathRun> rows = math_run_rows(run);
    const MathAlignments alignments = math_alignments(rows);
    const AbsoluteLength leading = rows_leading(styles);
    const double factor = alignment_factor(fields::flow_alignment(styles).x);
    // A line break at the very end adds no row. Empty rows elsewhere stay and still get their
    // leading.
    if (!rows.empty() && rows.back().fragments.empty()) rows.pop_back();
    MathRowsBuilder out;
    AbsoluteLength height;
    AbsoluteLength width;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Frame row =
            math_run_line_frame(std::move(rows[i]), alignments.points, AlignmentAlternation::Right);
        if (i > 0) height += leading;
        // With columns, the offset is already inside the row's frame. Without them the row gets
        // its share of the free width: a row of 60 in a total of 100, centred, starts at 20.
        AbsoluteLength x = alignments.points.empty()
                               ? finite_length(((alignments.width - row.width()) * factor).to_raw())
                               : AbsoluteLength();
        width = std::max(width, row.width());
        const AbsoluteLength row_height = row.height();
        out.rows.emplace_back(std::move(row), Point{x, height});
        height += row_height;
    }
    out.size = {finite_length(width.to_raw()), finite_length(height.to_raw())};
    return out;
}

// Sets no baseline; layout_math_text, which needs one, sets it afterwards.
Frame math_stack_rows(MathRowsBuilder rows) {
    Frame frame = frame_new_soft(rows.size);
    for (auto& [row, position] : rows.rows) frame_push_frame(frame, position, std::move(row));
    return frame;
}

// Unlike math_layout_rows, this keeps a trailing empty row, takes a fixed gap and sets a baseline,
// that of `baseline_row` measured from the top of the stack. An index past the last row sets none.
Frame stack_math_runs(std::vector<MathRun> rows, FixedAlignment align, AbsoluteLength gap,
                      std::size_t baseline_row, AlignmentAlternation alternation) {
    const MathAlignments alignments = math_alignments(rows);
    std::vector<Frame> frames;
    frames.reserve(rows.size());
    AbsoluteLength height;
    for (MathRun& row : rows) {
        frames.push_back(math_run_line_frame(std::move(row), alignments.points, alternation));
        height += frames.back().height();
    }
    // Without the guard, size() - 1 would wrap around for an empty stack.
    if (!frames.empty()) height += gap * double(frames.size() - 1);
    Frame frame = finished_frame(alignments.width, height);
    const double factor = alignment_factor(align);
    AbsoluteLength y;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Frame& row = frames[i];
        AbsoluteLength x = alignments.points.empty()
                               ? finite_length(((alignments.width - row.width()) * factor).to_raw())
                               : AbsoluteLength();
        if (i == baseline_row) frame.set_baseline(y + row.baseline().value_or(row.height()));
        const AbsoluteLength row_height = row.height();
        frame_push_frame(frame, Point{x, y}, std::move(row));
        y += row_height + gap;
    }
    return frame;
}

// A piece ends after a Binary or Relation fragment, except before a Closing one or between two
// relations. The fragments a, +, a gap and b become a frame with a and +, a spacing item, and a
// frame with b.
std::vector<InlineItem> math_run_inline_items(MathRun run) {
    std::vector<InlineItem> items;
    Frame piece = frame_new_soft({});
    AbsoluteLength x;
    AbsoluteLength ascent;
    AbsoluteLength descent;
    bool empty = true;
    // True from a break until the next fragment is drawn; spacing met meanwhile becomes an item
    // instead of part of a frame.
    bool space_visible = false;
    // Fragments are placed around a baseline at y = 0 and reach up into negative y, because the
    // final ascent is known only here. The content is then moved down by that ascent.
    auto finish = [&] {
        piece.set_size({finite_length(x.to_raw()), finite_length((ascent + descent).to_raw())});
        piece.set_baseline(AbsoluteLength());
        frame_translate(piece, Point{AbsoluteLength(), ascent});
        items.emplace_back(InlineFrameItem{std::move(piece)});
        piece = frame_new_soft({});
        x = ascent = descent = AbsoluteLength();
        empty = true;
    };
    auto is_space = [](const MathFragment& f) {
        return f.kind() == MathFragment::Kind::spacing || f.kind() == MathFragment::Kind::space;
    };
    std::vector<MathFragment>& fragments = run.fragments;
    for (std::size_t i = 0; i < fragments.size(); ++i) {
        MathFragment& f = fragments[i];
        if (space_visible && is_space(f)) {
            items.emplace_back(SpacingItem{f.width(), true});
            continue;
        }
        // Class and measures are read before the move below. The lookahead is still valid, since
        // only the current fragment is moved.
        const MathClass math_class = f.math_class();
        const AbsoluteLength f_ascent = f.ascent();
        ascent = std::max(ascent, f_ascent);
        descent = std::max(descent, f.descent());
        const AbsoluteLength width = f.width();
        frame_push_frame(piece, Point{x, -f_ascent}, math_fragment_into_frame(std::move(f)));
        x += width;
        empty = false;

        const MathFragment* next = i + 1 < fragments.size() ? &fragments[i + 1] : nullptr;
        const std::optional<MathClass> next_class =
            next ? std::optional(next->math_class()) : std::nullopt;
        // At the end of the run the missing next class differs from every class, so a trailing
        // operator also ends its piece.
        const bool breaks = (math_class == MathClass::Binary && next_class != MathClass::Closing) ||
                            (math_class == MathClass::Relation &&
                             next_class != MathClass::Relation && next_class != MathClass::Closing);
        if (breaks) {
            finish();
            space_visible = true;
            // Keeps a spacing item between two pieces even where the run has no gap.
            if (next && !is_space(*next)) items.emplace_back(SpacingItem{AbsoluteLength(), true});
        } else {
            space_visible = false;
        }
    }
    if (!empty) finish();
    return items;
}

}  // namespace quorel::layout
