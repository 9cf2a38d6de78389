/*
 * Manages the glyphs of shaped runs: who owns them, how wide they are, and how a run is cut to a
 * part of its text. Views share one reference-counted store and copy it when written to while
 * shared, and the store also holds the fonts its glyphs point at. reshape_range tries the cheapest
 * way first: borrowing a slice between safe boundaries, then joining the run's own glyphs with
 * small pieces shaped through ReshapeCache, then shaping the text anew. Byte offsets count in the
 * coordinates of the run's base, glyph indices within the kept window.
 */
#include "quorel/layout/inline/shaped_run.hpp"

#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>

#include "quorel/foundations/regex.hpp"
#include "quorel/layout/inline/glyph_class.hpp"
#include "quorel/layout/inline/shaping.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/font/font_family.hpp"
#include "quorel/text/font/parsed_face.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::layout {

// --- The glyph list ----------------------------------------------------------------

const Font& GlyphFonts::hold(const Font& font) {
    // Returns the held font of the same face, or stores a copy. Each font has its own heap
    // allocation, so growing more_ moves the handles and leaves references to the fonts valid. The
    // first font needs no vector storage.
    if (first_ && same_face(*first_, font)) return *first_;
    for (const Rc<Font>& held : more_)
        if (same_face(*held, font)) return *held;
    Rc<Font>& slot = first_ ? more_.emplace_back() : first_;
    slot = make_rc<Font>(font);
    return *slot;
}

// Shares the other list's handles and compares them by address, not by face. Glyphs point at
// particular Font objects, so an equal face at another address must be held too, or its glyphs
// would be left dangling.
void GlyphFonts::hold_all(const GlyphFonts& other) {
    auto take = [&](const Rc<Font>& font) {
        if (!font || first_.get() == font.get()) return;
        for (const Rc<Font>& held : more_)
            if (held.get() == font.get()) return;
        if (!first_)
            first_ = font;
        else
            more_.push_back(font);
    };
    take(other.first_);
    for (const Rc<Font>& font : other.more_) take(font);
}

GlyphView GlyphView::owned(std::vector<RunGlyph> glyphs, GlyphFonts fonts) {
    GlyphView view;
    // The size has to be read before the vector is moved into the store on the next line.
    view.list_end_ = view.keep_end_ = glyphs.size();
    view.glyphs_ = make_rc<Store>(Store{std::move(glyphs), std::move(fonts)});
    return view;
}

const GlyphFonts& GlyphView::fonts() const {
    static const GlyphFonts none;
    return glyphs_ ? glyphs_->fonts : none;
}

// The window counts from the start of the list, not from the current window, so a later call can
// widen it again: after keep(2, 8) on a list of 10, keep(0, 10) restores everything.
void GlyphView::keep(std::size_t start, std::size_t end) {
    if (start > end || end > list_end_ - list_start_)
        throw_internal_error("glyph window out of bounds");
    keep_start_ = start;
    keep_end_ = end;
}

// Offsets count from the kept window, and no glyph is copied. With list_start_ 5 and keep_start_
// 2, borrow(1, 4) gives the list 8 to 11 with a window of 0 to 3. The slice becomes the new view's
// whole list, so its keep cannot reach beyond it.
GlyphView GlyphView::borrow(std::size_t start, std::size_t end) const {
    if (start > end || end > keep_end_ - keep_start_)
        throw_internal_error("borrowed glyph slice out of bounds");
    GlyphView view;
    view.glyphs_ = glyphs_;
    view.list_start_ = list_start_ + keep_start_ + start;
    view.list_end_ = list_start_ + keep_start_ + end;
    view.keep_start_ = 0;
    view.keep_end_ = end - start;
    return view;
}

bool GlyphView::is_shared() const {
    return glyphs_ && !glyphs_.is_unique();
}

// Copies on write: when another view shares the store, this one first gets a store of its own
// holding just its list and the font handles, so the other views keep their glyphs unchanged.
// Earlier spans into the shared store do not see later writes.
std::span<RunGlyph> GlyphView::to_mut() {
    if (!glyphs_) return {};
    if (is_shared()) {
        std::span<const RunGlyph> mine = list();
        glyphs_ =
            make_rc<Store>(Store{std::vector<RunGlyph>(mine.begin(), mine.end()), glyphs_->fonts});
        // The copy starts at index 0, so a list of 8 to 11 becomes 0 to 3. The end must be rebased
        // before the start is cleared; the kept window is relative to the list and needs no
        // change.
        list_end_ -= list_start_;
        list_start_ = 0;
    }
    std::vector<RunGlyph>& all = glyphs_.make_mut().glyphs;
    return std::span<RunGlyph>(all).subspan(list_start_ + keep_start_, keep_end_ - keep_start_);
}

std::span<RunGlyph> glyph_view_to_mut(ShapedRun& run) {
    return run.glyphs.to_mut();
}

// --- Sums --------------------------------------------------------------------------

namespace {

// Amounts are in units of the glyph size, so advances 0.5 and 0.6 at size 10 add up to 11.
// Products that are not finite are left out, so one bad glyph cannot spoil the whole sum.
template <class Amount>
AbsoluteLength sum_glyphs(const ShapedRun& run, Amount amount) {
    // Negative zero is the exact neutral value of floating-point addition; starting from 0.0 would
    // turn a sum of -0.0 into 0.0.
    double total = -0.0;
    for (const RunGlyph& g : run.glyphs.kept()) {
        double v = amount(g) * g.size.to_raw();
        if (std::isfinite(v)) total += v;
    }
    return AbsoluteLength::raw(std::isnan(total) ? 0.0 : total);
}

}  // namespace

// Takes styles, language, region, variant and direction from the model, but not its text or
// glyphs. The caller must pass glyphs whose text ranges fit `text` placed at `base`.
ShapedRun shaped_run_like(const ShapedRun& model, GlyphView glyphs, std::string_view text,
                          std::size_t base) {
    ShapedRun run;
    run.glyphs = std::move(glyphs);
    run.text = text;
    run.base = base;
    run.styles = model.styles;
    run.lang = model.lang;
    run.region = model.region;
    run.variant = model.variant;
    run.direction = model.direction;
    return run;
}

AbsoluteLength run_width(const ShapedRun& run) {
    return sum_glyphs(run, [](const RunGlyph& g) { return g.advance; });
}

AbsoluteLength run_stretchability(const ShapedRun& run) {
    return sum_glyphs(run, [](const RunGlyph& g) {
        return g.elasticity.stretch_left + g.elasticity.stretch_right;
    });
}

AbsoluteLength run_shrinkability(const ShapedRun& run) {
    return sum_glyphs(run, [](const RunGlyph& g) {
        return g.elasticity.shrink_left + g.elasticity.shrink_right;
    });
}

// --- Cutting -----------------------------------------------------------------------

namespace {

// The first glyph of `glyphs` for which `before` is false (it holds for a
// prefix of them), searched outwards from `guess` and then by halves: the
// same glyph as a binary search over all of them, with a few probes near
// the guess instead of a walk across the whole run.
template <class Before>
std::size_t partition_near(std::span<const RunGlyph> glyphs, std::size_t guess, Before before) {
    const std::size_t n = glyphs.size();
    guess = std::min(guess, n);
    std::size_t lo, hi;  // the answer lies in [lo, hi]
    std::size_t step = 1;
    // Gallops right with doubling steps. For guess 10 and answer 17 it probes 10, 11, 13 and 16,
    // which all hold, then 21, which fails, and leaves [17, 21] for the binary search.
    if (guess < n && before(glyphs[guess])) {
        lo = hi = guess + 1;
        while (hi < n && before(glyphs[hi])) {
            lo = hi + 1;
            hi = std::min(n, lo + step);
            step *= 2;
        }
    } else {
        // The mirror case, where the glyph at the guess is already past the prefix. For guess 10
        // and answer 5 it probes 9 and 7, which fail, then 4, which holds, leaving [5, 7].
        lo = hi = guess;
        while (lo > 0 && !before(glyphs[lo - 1])) {
            hi = lo - 1;
            lo = hi > step ? hi - step : 0;
            step *= 2;
        }
    }
    const auto begin = glyphs.begin();
    return std::size_t(
        std::partition_point(begin + std::ptrdiff_t(lo), begin + std::ptrdiff_t(hi), before) -
        begin);
}

}  // namespace

// Finds the glyph index at which the run can be cut at a byte offset without reshaping, or nullopt
// when the shaping there depends on both sides. The index is a gap between kept glyphs, from 0 to
// n.
std::optional<std::size_t> safe_glyph_boundary(const ShapedRun& run, std::size_t offset) {
    std::span<const RunGlyph> kept = run.glyphs.kept();
    const std::size_t n = kept.size();
    const bool ltr = run.direction != Direction::RTL;
    // The run's own ends need no glyph flag. Right to left, the start of the text lies after the
    // last glyph, so the two results swap.
    if (offset == run.base) return ltr ? 0 : n;
    if (offset == run.base + run.text.size()) return ltr ? n : 0;

    // Starts ascend left to right and descend right to left.
    auto before = [&](const RunGlyph& g, std::size_t t) {
        return ltr ? g.text_range.start < t : g.text_range.start > t;
    };
    std::size_t i;
    if (ltr) {
        // Glyphs follow the bytes closely in most text: start near the
        // glyph at the same share of the run.
        const std::size_t into =
            offset > run.base ? std::min(offset - run.base, run.text.size()) : 0;
        // Byte 30 of 100 in a run of 50 glyphs gives the guess 15. `into` is clamped, so an offset
        // outside the run still yields a usable guess.
        const std::size_t guess = run.text.empty() ? 0 : into * n / run.text.size();
        i = partition_near(kept, guess, [&](const RunGlyph& g) { return before(g, offset); });
    } else {
        i = std::size_t(std::lower_bound(kept.begin(), kept.end(), offset, before) - kept.begin());
    }
    // No cluster starts at this offset, so a cut here would usually fall inside one, such as a
    // ligature.
    if (i == n || kept[i].text_range.start != offset) {
        // A newline has no glyph: the cut right before it is safe.
        if (i > 0 && kept[i - 1].text_range.end == offset && offset >= run.base &&
            offset - run.base < run.text.size() && run.text[offset - run.base] == '\n')
            return i;
        return std::nullopt;
    }
    // One cluster can have several glyphs, and the cut must not part them. Right to left the
    // search lands on the first of them in list order, so the walk goes on to the last.
    if (ltr) {
        while (i > 0 && kept[i - 1].text_range.start == offset) --i;
    } else {
        while (i + 1 < n && kept[i + 1].text_range.start == offset) ++i;
    }
    if (!kept[i].safe_break_before) return std::nullopt;
    // With right-to-left starts 4, 2, 0 and offset 2, i is 1 and the cut is 2: the glyphs before
    // it cover the text from byte 2 on.
    return ltr ? i : i + 1;
}

// Right to left, the end of the range is its left edge in glyph order, hence the swap. With starts
// 4, 2, 0 over bytes 0 to 6, the range 2 to 6 gives glyphs 0 to 2.
std::optional<std::pair<std::size_t, std::size_t>> safe_glyph_slice(const ShapedRun& run,
                                                                    TextRange range) {
    std::size_t start = range.start, end = range.end;
    if (run.direction == Direction::RTL) std::swap(start, end);
    auto left = safe_glyph_boundary(run, start);
    auto right = safe_glyph_boundary(run, end);
    if (!left || !right || *left > *right) return std::nullopt;
    return std::pair{*left, *right};
}

// --- Reshaping --------------------------------------------------------------------

const ShapedRun& ReshapeCache::piece(PassContext& context, const ShapedRun& run, std::size_t start,
                                     std::size_t end, uint32_t script) {
    // Runs are told apart by address, so a run must stay in place and unchanged for as long as the
    // cache is used with it.
    for (const std::unique_ptr<Piece>& p : pieces_)
        if (p->run == &run && p->start == start && p->end == end && p->script == script)
            return p->shaped;
    const std::string_view text = run.text.substr(start - run.base, end - start);
    // Pieces are boxed so that references handed out earlier, and glyph spans into them, survive
    // the growth of pieces_.
    pieces_.push_back(
        std::make_unique<Piece>(Piece{&run, start, end, script,
                                      shape_run_as(context, start, text, run.styles, run.direction,
                                                   run.lang, run.region, script)}));
    return pieces_.back()->shaped;
}

// Tells whether parts of this run may be joined with separately shaped pieces. The answer, yes or
// no, is remembered by the run's address, since finding it walks all kept glyphs.
bool ReshapeCache::spliceable(const ShapedRun& run) {
    for (const auto& [known, answer] : runs_)
        if (known == &run) return answer;
    // Pieces are shaped as `shape_run` shapes a text: the run's glyphs must
    // all come from one shaping of it by the first face, untouched by what
    // depends on more than a glyph and its neighbour's cluster (synthesized
    // or feature scripts, faces limited to some characters, the CJK-Latin
    // spacing of the paragraph).
    auto answer = [&] {
        std::span<const RunGlyph> kept = run.glyphs.kept();
        if (run.direction != Direction::LTR || kept.empty()) return false;
        if (text_shift_in(run.styles)) return false;
        for (const FontFamily& family : style_font_families(run.styles))
            if (font_family_covers(family)) return false;
        const Font& font = *kept.front().font;
        for (const RunGlyph& g : kept)
            if (g.glyph_id == 0 || !same_face(*g.font, font) || is_cj_character(g.ch, g.script))
                return false;
        return true;
    }();
    runs_.emplace_back(&run, answer);
    return answer;
}

namespace {

// Every glyph is of the face and not the notdef glyph.
bool all_of_face(std::span<const RunGlyph> glyphs, const Font& font) {
    return std::all_of(glyphs.begin(), glyphs.end(), [&](const RunGlyph& g) {
        return g.glyph_id != 0 && same_face(*g.font, font);
    });
}

}  // namespace

// Describes a range as up to three parts: a newly shaped head, the run's own glyphs from `from` to
// `to`, and a newly shaped tail. Head and tail point into pieces owned by the cache, so the result
// must be used while the cache lives. nullopt means that the caller has to shape the range whole.
std::optional<RunSplice> splice_range(const ShapedRun& run, PassContext& context, TextRange range,
                                      ReshapeCache& cache) {
    const std::size_t a = range.start, b = range.end;
    if (a >= b || a < run.base || b > run.base + run.text.size()) return std::nullopt;
    if (!cache.spliceable(run)) return std::nullopt;
    const std::optional<std::size_t> left = safe_glyph_boundary(run, a);
    const std::optional<std::size_t> right = safe_glyph_boundary(run, b);
    // With both ends safe a plain slice does the job, and reshape_range has tried that before
    // coming here.
    if (left && right) return std::nullopt;

    std::span<const RunGlyph> kept = run.glyphs.kept();
    const std::size_t n = kept.size();
    const Font& font = *kept.front().font;
    // Where the run's own glyphs may meet a piece: a cluster start free to
    // concatenate, with ASCII on both sides (no CJK punctuation, whose
    // spacing depends on its neighbour).
    auto joins = [&](std::size_t i) {
        // Reads the glyph before i, so i must be at least 1.
        const RunGlyph& g = kept[i];
        const RunGlyph& before = kept[i - 1];
        return g.safe_to_concat_before && g.ch < 0x80 && before.ch < 0x80 &&
               before.text_range.start != g.text_range.start;
    };
    // The first glyph whose cluster starts at or after `offset`.
    auto first_from = [&](std::size_t offset) {
        // Needs an offset at or after the run's base, or the subtraction wraps. The text is not
        // empty here, as the range check above has passed.
        const std::size_t guess = (offset - run.base) * n / run.text.size();
        return partition_near(kept, guess,
                              [&](const RunGlyph& g) { return g.text_range.start < offset; });
    };
    // Pieces take the script the whole range would be shaped with; a range
    // of no particular script is shaped whole.
    const uint32_t script = guessed_script(run.text.substr(a - run.base, b - a));
    if (script == 0) return std::nullopt;

    RunSplice out;
    if (left) {
        out.from = *left;
    } else {
        // The first join after the start; the piece before it is shaped up
        // to the join after that, so that its own flags show whether it
        // ends free to concatenate there.
        std::size_t j = std::max<std::size_t>(first_from(a + 1), 1);
        while (j < n && kept[j].text_range.start < b && !joins(j)) ++j;
        // Without a join inside the range, none of the run's own glyphs could be reused.
        if (j >= n || kept[j].text_range.start >= b) return std::nullopt;
        // The second join may lie beyond the end of the range, since it just gives the piece some
        // text to shape against. With the range starting at 3 and joins at 6 and 11, bytes 3 to 11
        // are shaped, the glyphs of 3 to 6 become the head, and the run's own glyphs follow from
        // 6.
        std::size_t k = j + 1;
        while (k < n && !joins(k)) ++k;
        const std::size_t meet = kept[j].text_range.start;
        const std::size_t reach = k < n ? kept[k].text_range.start : run.base + run.text.size();
        const GlyphView& piece = cache.piece(context, run, a, reach, script).glyphs;
        std::span<const RunGlyph> head = piece.kept();
        std::size_t h = 0;
        while (h < head.size() && head[h].text_range.start < meet) ++h;
        // The piece must confirm the join from its own side: a cluster starting exactly at `meet`,
        // flagged free to concatenate, with ASCII before it. A head glyph from another face, or a
        // notdef glyph, shows that font fallback is at work, so the splice is dropped.
        if (h == 0 || h == head.size() || head[h].text_range.start != meet ||
            !head[h].safe_to_concat_before || head[h - 1].ch >= 0x80 ||
            !all_of_face(head.first(h), font))
            return std::nullopt;
        out.head = head.first(h);
        out.head_fonts = &piece.fonts();
        out.from = j;
    }
    if (right) {
        out.to = *right;
    } else {
        // The last join before the end; the piece from it on is shaped.
        std::size_t t = first_from(b);
        while (t > out.from + 1 && !joins(t - 1)) --t;
        // Leaves at least one of the run's own glyphs between head and tail. With `from` at 2 and
        // the walk stopping at t = 5, the join is glyph 4 and glyphs 2 and 3 are kept.
        if (t <= out.from + 1) return std::nullopt;
        --t;
        const std::size_t meet = kept[t].text_range.start;
        // Unlike the head, the tail needs no text beyond it: the range really ends at b, so its
        // last glyphs should be shaped as an ending.
        const GlyphView& piece = cache.piece(context, run, meet, b, script).glyphs;
        std::span<const RunGlyph> tail = piece.kept();
        if (tail.empty() || tail.front().text_range.start != meet ||
            !tail.front().safe_to_concat_before || tail.front().ch >= 0x80 ||
            !all_of_face(tail, font))
            return std::nullopt;
        out.tail = tail;
        out.tail_fonts = &piece.fonts();
        out.to = t;
    }
    // The caller subtracts these as unsigned numbers, so a reversed pair must not get through.
    if (out.from > out.to) return std::nullopt;
    return out;
}

// Gives the run for a part of another run's text. `range` is in the same byte coordinates as
// run.base and may be empty; one that reaches outside the run throws. Without a cache the splice
// is skipped, which costs more shaping.
ShapedRun reshape_range(const ShapedRun& run, PassContext& context, TextRange range,
                        ReshapeCache* cache) {
    if (range.start < run.base || range.end < range.start || range.end > run.base + run.text.size())
        throw_internal_error("reshaped range lies outside its run");
    std::string_view text = run.text.substr(range.start - run.base, range.length());
    if (auto slice = safe_glyph_slice(run, range)) {
        ShapedRun cut = run;
        cut.glyphs = run.glyphs.borrow(slice->first, slice->second);
        cut.text = text;
        cut.base = range.start;
        return cut;
    }
    if (cache) {
        if (std::optional<RunSplice> splice = splice_range(run, context, range, *cache)) {
            std::span<const RunGlyph> own =
                run.glyphs.kept().subspan(splice->from, splice->to - splice->from);
            std::vector<RunGlyph> glyphs;
            glyphs.reserve(splice->head.size() + own.size() + splice->tail.size());
            // Head, own glyphs and tail are in text order, which is also glyph order because
            // spliceable accepts left-to-right runs alone.
            glyphs.insert(glyphs.end(), splice->head.begin(), splice->head.end());
            glyphs.insert(glyphs.end(), own.begin(), own.end());
            glyphs.insert(glyphs.end(), splice->tail.begin(), splice->tail.end());
            // The new list mixes glyphs of up to three stores, so it must hold the fonts of each.
            // The pieces' Font objects are separate from the run's even when the face is the same.
            GlyphFonts fonts = run.glyphs.fonts();
            if (splice->head_fonts) fonts.hold_all(*splice->head_fonts);
            if (splice->tail_fonts) fonts.hold_all(*splice->tail_fonts);
            return shaped_run_like(run, GlyphView::owned(std::move(glyphs), std::move(fonts)), text,
                                   range.start);
        }
    }
    return shape_run(context, range.start, text, run.styles, run.direction, run.lang, run.region);
}

// --- Hyphens -----------------------------------------------------------------------

namespace {

// A family without a pattern takes any character. A search that fails counts as not covering the
// hyphen, so the next family gets its turn.
bool covers_hyphen(const FontFamily& family) {
    const Regex* covers = font_family_covers(family);
    if (!covers) return true;
    auto found = regex_search(*covers, "-", 0);
    return found && found->has_value();
}

}  // namespace

// Builds a run of one hyphen glyph in the style of `base`, trying its font families in order and
// then, if allowed, a fallback font. Returns nullopt without a host or when no face tried has both
// the glyph and its advance.
std::optional<ShapedRun> hyphen_run(PassContext& context, bool fallback, const ShapedRun& base,
                                    std::size_t pos, bool soft) {
    if (!context.host) return std::nullopt;
    const CompileHost& host = *context.host;
    const FontBook& book = host.font_book();

    // The candidate's glyph and advance when it can draw the hyphen.
    GlyphFonts fonts;
    std::optional<RunGlyph> glyph;
    // `glyph` is set after the last check, so a rejected face leaves nothing behind for the next
    // attempt.
    auto try_face = [&](std::optional<std::size_t> id) {
        if (!id) return false;
        std::optional<Font> font = host.font(*id);
        if (!font) return false;
        std::optional<uint16_t> id16 = font->parsed_face().glyph_index(U'-');
        if (!id16) return false;
        std::optional<double> advance = font_advance(*font, *id16);
        if (!advance) return false;
        // The glyph must refer to the copy held in `fonts`, as the local font is gone once the
        // lambda returns.
        glyph.emplace(fonts.hold(*font));
        glyph->glyph_id = *id16;
        glyph->advance = *advance;
        return true;
    };
    bool found = false;
    for (const FontFamily& family : style_font_families(base.styles)) {
        if (!covers_hyphen(family)) continue;
        if (try_face(font_book_select_family(book, font_family_name(family), base.variant))) {
            found = true;
            break;
        }
    }
    if (!found && fallback)
        found = try_face(font_book_select_fallback(book, nullptr, base.variant, "-"));
    if (!found) return std::nullopt;

    glyph->size = text_size_in(base.styles);
    // A soft hyphen, U+00AD, takes two bytes in UTF-8 and "-" takes one, so at pos 10 the range is
    // 10 to 12 or 10 to 11. Both are drawn with the glyph of "-".
    glyph->text_range = {pos, pos + (soft ? 2 : 1)};
    glyph->ch = soft ? U'\u00AD' : U'-';
    glyph->safe_break_before = true;
    glyph->justifiable = false;
    glyph->script = uint8_t(USCRIPT_COMMON);

    return shaped_run_like(base, GlyphView::owned({std::move(*glyph)}, std::move(fonts)),
                           soft ? std::string_view("\u00AD") : std::string_view("-"), pos);
}

}  // namespace quorel::layout
