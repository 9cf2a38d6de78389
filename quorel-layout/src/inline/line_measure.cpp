/*
 * Computes the width, stretch, shrink and justifiable count of a paragraph line, either from a
 * line already built or straight from a candidate's text range. The meter's constructor decides
 * once whether the paragraph qualifies and lays out its tables; each measuring call then collects
 * the range's items as entries, trims them and adds up their sums. Glyph sums come from per-run
 * prefix tables filled on demand, or from a running sum in the caller's cursor when a line starts
 * inside a run. An empty result means the line has to be built to be measured. Calls share the
 * entry, splice and cut members, so they must not overlap on one meter.
 */
#include "line_measure.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/layout/inline/shaped_run.hpp"

namespace quorel::layout {

// The meter follows `build_line` item kind by item kind; a new kind must be
// taught to it (or make it decline) before it can be measured here.
static_assert(std::variant_size_v<InlineItem::Repr> == 6,
              "the line meter knows six kinds of inline items");

namespace {

bool is_weak(const InlineItem& item) {
    const SpacingItem* s = item.spacing();
    return s && s->weak;
}

// Strictly below zero: a zero amount or width doesn't count. Only spacing and frames are looked
// at; text runs and the other kinds give false.
bool negative(const InlineItem& item) {
    if (const SpacingItem* s = item.spacing(); s && s->amount.to_raw() < 0) return true;
    if (const InlineFrameItem* f = item.frame(); f && f->frame.width().to_raw() < 0) return true;
    return false;
}

}  // namespace

// Fills the same fields as `LineMeter::measure`, but reads them off the finished line, so the two
// results can be compared field by field.
LineMeasure measure_line(const ParagraphLine& line) {
    LineMeasure m;
    m.width = line.width;
    const LineElasticity elasticity = line_elasticity(line);
    m.stretch = elasticity.stretch;
    m.shrink = elasticity.shrink;
    m.justifiables = elasticity.justifiables;
    m.justify = line.justify;
    m.dash = line.dash;
    for (const LineItemEntry& entry : line.items)
        if (negative(entry.item())) m.negative_width = true;
    return m;
}

LineMeter::LineMeter(PassContext& engine, const PreparedParagraph& paragraph,
                     ReshapeCache& reshapes)
    : engine_(engine), paragraph_(paragraph), reshapes_(reshapes) {
    const ParagraphSettings& settings = *paragraph.settings;
    // Bidi reordering, right-to-left lines and the tracking rule at the line
    // end are left to line building.
    enabled_ = !paragraph.bidi && settings.dir != Direction::RTL &&
               !tracking_is_set(settings.justification_limits);
    // Leaving early keeps the tables empty, which is fine only because `measure` tests `enabled_`
    // before it touches them.
    if (!enabled_) return;
    const std::size_t n = paragraph.items.size();
    // Where each run's totals begin in the shared table. `totaled_` counts how many of a run's
    // slots are filled so far, with 0 meaning not even the empty sum is stored.
    first_total_->assign(n, 0);
    hyphens_.resize(n);
    totaled_->assign(n, 0);
    std::size_t glyphs = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const ShapedRun* run = paragraph.items[k].item.text();
        if (!run) continue;
        // Windows are counted over the whole glyph list, as line building
        // narrows them.
        if (run->direction == Direction::RTL || run->glyphs.kept_start() != 0 ||
            run->glyphs.kept_end() != run->glyphs.list().size()) {
            enabled_ = false;
            return;
        }
        (*first_total_)[k] = glyphs;
        // One slot more than there are glyphs, since slot n holds the sum of the first n glyphs
        // and n runs from 0 to the glyph count. Runs of 3 and 5 glyphs start at 0 and 4 and need
        // 10 slots.
        glyphs += run->glyphs.list().size() + 1;
    }
    // Filled as lines ask for them: most runs are only ever read from their
    // start in a paragraph's first line.
    totals_->resize(glyphs);
}

// One glyph into the sums, as the run sums take it.
void LineMeter::add_glyph(Sums& sums, const RunGlyph& g) const {
    // Advances and elasticity are factors of the glyph's size: an advance of 0.5 at a raw size of
    // 10 adds 5. Each product is tested on its own, so a non-finite one is skipped without
    // spoiling the sums or the glyph's other values.
    const double size = g.size.to_raw();
    const double w = g.advance * size;
    if (std::isfinite(w)) sums.width += w;
    const double st = (g.elasticity.stretch_left + g.elasticity.stretch_right) * size;
    if (std::isfinite(st)) sums.stretch += st;
    const double sh = (g.elasticity.shrink_left + g.elasticity.shrink_right) * size;
    if (std::isfinite(sh)) sums.shrink += sh;
    sums.justifiables += g.justifiable ? 1 : 0;
}

// Sums the glyphs from `entry.from` up to, not including, `entry.to`, adding only those that
// earlier calls haven't covered where it can.
LineMeter::Sums LineMeter::glyph_sums(Cursor& cursor, const Entry& entry) {
    const std::span<const RunGlyph> list = paragraph_.items[entry.item].item.text()->glyphs.list();
    if (entry.from == 0) {
        const std::size_t first = (*first_total_)[entry.item];
        std::size_t& done = (*totaled_)[entry.item];
        // Extends the prefix sums just far enough. With slots 0 to 4 filled, `done` is 5; a
        // request for `to` = 7 adds glyphs 4, 5 and 6 and fills slots 5 to 7.
        if (done <= entry.to) {
            Sums sums = done == 0 ? Sums{} : (*totals_)[first + done - 1];
            if (done == 0) (*totals_)[first + done++] = sums;
            for (; done <= entry.to; ++done) {
                add_glyph(sums, list[done - 1]);
                (*totals_)[first + done] = sums;
            }
        }
        return (*totals_)[first + entry.to];
    }
    // The first entry that starts inside a run claims the cursor, which from then on holds the sum
    // of the glyphs from `from` up to `at`.
    if (cursor.item == SIZE_MAX) {
        cursor.item = entry.item;
        cursor.from = cursor.at = entry.from;
    }
    // The cursor follows a single run and start. Another one is summed directly and leaves the
    // cursor as it was, so the result stays right but nothing is reused.
    if (cursor.item != entry.item || cursor.from != entry.from) {
        Sums sums;
        for (std::size_t i = entry.from; i < entry.to; ++i) add_glyph(sums, list[i]);
        return sums;
    }
    // The running sum can only grow. After glyphs 5 to 11 were summed, a request ending at 8
    // starts over from 5, while one ending at 14 would add just 12 and 13.
    if (entry.to < cursor.at) {
        cursor.at = cursor.from;
        cursor.width = cursor.stretch = cursor.shrink = -0.0;
        cursor.justifiables = 0;
    }
    Sums sums{cursor.width, cursor.stretch, cursor.shrink, cursor.justifiables};
    for (; cursor.at < entry.to; ++cursor.at) add_glyph(sums, list[cursor.at]);
    cursor.width = sums.width;
    cursor.stretch = sums.stretch;
    cursor.shrink = sums.shrink;
    cursor.justifiables = sums.justifiables;
    return sums;
}

// The outer optional tells whether the hyphen was asked for yet, the inner one whether there is
// one. A failed attempt is thus remembered too and not repeated for each candidate.
const std::optional<ShapedRun>& LineMeter::soft_hyphen(std::size_t item) {
    std::optional<std::optional<ShapedRun>>& slot = hyphens_[item];
    if (!slot) {
        const PreparedItem& prepared = paragraph_.items[item];
        slot.emplace(hyphen_run(engine_, paragraph_.settings->fallback, *prepared.item.text(),
                                prepared.range.end, true));
    }
    return *slot;
}

// Pairs the splice with the part of the run's kept glyphs it reuses. The result points into
// `splices_`, so it must be read before another splice is added. For such an entry, `from` and
// `to` index this spliced sequence and not the run's list.
LineMeter::SpliceGlyphs LineMeter::splice_glyphs(const Entry& entry) const {
    const RunSplice& splice = splices_[entry.splice];
    const std::span<const RunGlyph> kept = paragraph_.items[entry.item].item.text()->glyphs.kept();
    return {&splice, kept.subspan(splice.from, splice.to - splice.from)};
}

// Null for non-text items and for ranges trimmed to nothing. A hyphen entry is only made once
// `soft_hyphen` has returned a run, which is why it is dereferenced unchecked.
const RunGlyph* LineMeter::first_kept(const Entry& entry) {
    if (entry.kind == Entry::Kind::Hyphen) return &soft_hyphen(entry.item)->glyphs.kept().front();
    if (entry.kind == Entry::Kind::Spliced)
        return entry.from == entry.to ? nullptr : &splice_glyphs(entry)[entry.from];
    if (entry.kind != Entry::Kind::Text || entry.from == entry.to) return nullptr;
    return &paragraph_.items[entry.item].item.text()->glyphs.list()[entry.from];
}

const RunGlyph* LineMeter::last_kept(const Entry& entry) {
    if (entry.kind == Entry::Kind::Hyphen) return &soft_hyphen(entry.item)->glyphs.kept().back();
    if (entry.kind == Entry::Kind::Spliced)
        return entry.from == entry.to ? nullptr : &splice_glyphs(entry)[entry.to - 1];
    if (entry.kind != Entry::Kind::Text || entry.from == entry.to) return nullptr;
    return &paragraph_.items[entry.item].item.text()->glyphs.list()[entry.to - 1];
}

// `start` and `end` are byte offsets into the paragraph's text, with `start` not past `end`.
// Reusing one cursor for successive ends of the same start is what saves work; the result doesn't
// depend on it.
std::optional<LineMeasure> LineMeter::measure(Cursor& cursor, std::size_t start, std::size_t end,
                                              BreakKind kind, const ShapedRun* hard_base) {
    if (!enabled_) return std::nullopt;
    const PreparedParagraph& p = paragraph_;
    const ParagraphSettings& settings = *p.settings;
    const std::string_view full = p.text.substr(start, end - start);
    LineMeasure m;
    // A line separator at the end justifies the line even if the paragraph isn't justified; other
    // mandatory breaks turn justification off.
    m.justify = full.ends_with("\u2028") || (settings.justify && !kind.is_mandatory());
    m.dash = line_dash(full, kind);
    const LineTrim trim = trim_before_break(kind, start, full);
    if (hard_base && repeats_hyphen(*hard_base, full)) return std::nullopt;

    // The items of the range, as line building collects them.
    entries_.clear();
    splices_.clear();
    std::optional<Entry> fallback;
    bool has_text = false;
    std::size_t k = start == 0 ? 0 : start < p.index.size() ? p.index[start] : p.items.size();
    for (; k < p.items.size(); ++k) {
        const PreparedItem& prepared = p.items[k];
        // Empty items sitting exactly at the end still belong to the line. With `end` at 10, an
        // item covering 10 to 10 is taken, while one covering 10 to 14 stops the loop.
        if (prepared.range.start >= end && prepared.range.end > end) break;
        const ShapedRun* run = prepared.item.text();
        if (!run) {
            entries_.push_back({Entry::Kind::Other, k});
            continue;
        }
        const std::size_t is = prepared.range.start, ie = prepared.range.end;
        const std::size_t a = std::max(start, is);
        const std::size_t b = std::min({end, ie, trim.shaping_end});
        // Nothing of this run is left to shape, as when it holds only trimmed space. The latest
        // such run is remembered as an empty entry in case the line gets no other text.
        if (a >= b) {
            fallback = Entry{Entry::Kind::Text, k, 0, 0};
            continue;
        }
        const std::span<const RunGlyph> list = run->glyphs.list();
        std::size_t from = 0, to = list.size();
        // A run fully inside the line keeps its whole glyph list and needs no cuts. A run covering
        // 0 to 20 in a line from 12 to 30 gives `a` = 12 and `b` = 20 and is cut.
        if (is < a || ie > b) {
            // As `safe_glyph_slice` finds it for a left-to-right run, with
            // the cut at the start kept per line start and the one at the
            // end kept for the next candidate.
            if (cursor.start_item != k || cursor.start_offset != a) {
                cursor.start_item = k;
                cursor.start_offset = a;
                cursor.start_cut = safe_glyph_boundary(*run, a);
            }
            if (end_item_ != k || end_offset_ != b) {
                end_item_ = k;
                end_offset_ = b;
                end_cut_ = safe_glyph_boundary(*run, b);
            }
            std::optional<std::pair<std::size_t, std::size_t>> slice;
            if (cursor.start_cut && end_cut_ && *cursor.start_cut <= *end_cut_)
                slice = std::pair{*cursor.start_cut, *end_cut_};
            if (!slice) {
                // A cut that is not safe is shaped anew: measured from its
                // splice, else left to line building.
                std::optional<RunSplice> splice = splice_range(*run, engine_, {a, b}, reshapes_);
                if (!splice) return std::nullopt;
                // Takes its splice index before the push, so it names the element about to be
                // added. The glyph range is set after trimming.
                Entry entry{Entry::Kind::Spliced, k, 0, 0, splices_.size()};
                splices_.push_back(*splice);
                const SpliceGlyphs glyphs = splice_glyphs(entry);
                std::size_t lo = 0, hi = glyphs.size();
                // Text between `layout_end` and `shaping_end` was shaped but doesn't count for the
                // line, so its glyphs are dropped here. If all of them lie past `layout_end`, the
                // range ends up empty.
                if (trim.layout_end < end) {
                    while (lo < hi && glyphs[lo].text_range.end > trim.layout_end) ++lo;
                    while (hi > lo && glyphs[hi - 1].text_range.end > trim.layout_end) --hi;
                }
                entry.from = lo;
                entry.to = hi;
                entries_.push_back(entry);
                has_text = true;
                continue;
            }
            from = slice->first;
            to = slice->second;
        }
        if (trim.layout_end < end) {
            while (from < to && list[from].text_range.end > trim.layout_end) ++from;
            while (to > from && list[to - 1].text_range.end > trim.layout_end) --to;
        }
        entries_.push_back({Entry::Kind::Text, k, from, to});
        has_text = true;
    }
    // The empty entry adds no width, but it can carry a soft hyphen and keeps weak spacing before
    // it from being trimmed as trailing.
    if (!has_text && fallback) entries_.push_back(*fallback);

    auto is_tag = [&](const Entry& e) {
        return e.kind == Entry::Kind::Other && p.items[e.item].item.tag();
    };
    // Tags are skipped so that they don't hide the line's real last item. The pointer goes into
    // `entries_` and is stale after any push or erase, hence the second lookup further down.
    auto last_untagged = [&]() -> const Entry* {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
            if (!is_tag(*it)) return &*it;
        return nullptr;
    };
    // The hyphen goes to the very end, after any tags, and takes its run from the last untagged
    // entry. A line ending in spacing or a frame gets none.
    if (m.dash == LineDash::Soft) {
        const Entry* base = last_untagged();
        if (base && (base->kind == Entry::Kind::Text || base->kind == Entry::Kind::Spliced) &&
            soft_hyphen(base->item))
            entries_.push_back({Entry::Kind::Hyphen, base->item});
    }

    auto weak = [&](const Entry& e) {
        return e.kind == Entry::Kind::Other && is_weak(p.items[e.item].item);
    };
    // Weak spacing is dropped at both edges only after the hyphen is in place, so spacing is
    // trailing only if nothing follows it. A tag ends the trimming as well.
    std::size_t lead = 0;
    while (lead < entries_.size() && weak(entries_[lead])) ++lead;
    entries_.erase(entries_.begin(), entries_.begin() + std::ptrdiff_t(lead));
    while (!entries_.empty() && weak(entries_.back())) entries_.pop_back();

    const Entry* first = nullptr;
    for (const Entry& e : entries_)
        if (!is_tag(e)) {
            first = &e;
            break;
        }
    const Entry* last = last_untagged();
    const RunGlyph* last_glyph = last ? last_kept(*last) : nullptr;
    {
        const RunGlyph* first_glyph = first ? first_kept(*first) : nullptr;
        const ShapedRun* last_run = nullptr;
        if (last && last->kind == Entry::Kind::Hyphen) last_run = &*soft_hyphen(last->item);
        if (last && (last->kind == Entry::Kind::Text || last->kind == Entry::Kind::Spliced))
            last_run = p.items[last->item].item.text();
        // An adjustment at the line's edges would change glyph measures that the stored sums
        // already contain, so such lines are declined.
        if (cjk_edges_adjust(p.text.substr(start, trim.layout_end - start), first_glyph, last_run,
                             last_glyph, settings.cjk_latin_spacing))
            return std::nullopt;
    }

    // Negative zero is the neutral start for floating-point addition: beginning at 0.0 would turn
    // a sum of nothing but -0.0 into 0.0.
    double width = -0.0, stretch = -0.0, shrink = -0.0;
    std::size_t justifiables = 0;
    for (const Entry& e : entries_) {
        if (e.kind == Entry::Kind::Other) {
            const InlineItem& item = p.items[e.item].item;
            // Items other than text add their natural width only, with no stretch, shrink or
            // justifiables.
            width += item.natural_width().to_raw();
            if (negative(item)) m.negative_width = true;
            continue;
        }
        Sums sums;
        if (e.kind == Entry::Kind::Hyphen) {
            const ShapedRun& hyphen = *soft_hyphen(e.item);
            for (const RunGlyph& g : hyphen.glyphs.kept()) add_glyph(sums, g);
        } else if (e.kind == Entry::Kind::Spliced) {
            const SpliceGlyphs glyphs = splice_glyphs(e);
            for (std::size_t i = e.from; i < e.to; ++i) add_glyph(sums, glyphs[i]);
        } else {
            sums = glyph_sums(cursor, e);
        }
        // As a run's sums are read: a total that is not a number is 0.
        width += AbsoluteLength::raw(std::isnan(sums.width) ? 0.0 : sums.width).to_raw();
        // Each run enters as one finished total instead of glyph by glyph, because floating-point
        // results depend on how the terms are grouped.
        stretch += AbsoluteLength::raw(std::isnan(sums.stretch) ? 0.0 : sums.stretch).to_raw();
        shrink += AbsoluteLength::raw(std::isnan(sums.shrink) ? 0.0 : sums.shrink).to_raw();
        justifiables += sums.justifiables;
    }
    m.width = AbsoluteLength::raw(std::isnan(width) ? 0.0 : width);
    // Stricter than for the width: an infinite stretch or shrink becomes 0 too, whereas an
    // infinite width is kept.
    m.stretch = AbsoluteLength::raw(std::isfinite(stretch) ? stretch : 0.0);
    m.shrink = AbsoluteLength::raw(std::isfinite(shrink) ? shrink : 0.0);
    // Such a final glyph offers no gap to widen, so 7 justifiables become 6. The test for more
    // than zero keeps the unsigned count from wrapping around.
    if (last_glyph && ends_without_justification(*last_glyph) && justifiables > 0) --justifiables;
    m.justifiables = justifiables;
    return m;
}

}  // namespace quorel::layout
