#include "quorel/layout/inline/shaped_run.hpp"

#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>

#include "quorel/foundations/regex.hpp"
#include "quorel/layout/inline/shaping.hpp"
#include "quorel/text/font/parsed_face.hpp"
#include "quorel/text/fonts/font_book.hpp"
#include "quorel/text/fonts/font_family.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::layout {

// --- The glyph list ----------------------------------------------------------------

GlyphView GlyphView::owned(std::vector<RunGlyph> glyphs) {
    GlyphView view;
    view.list_end_ = view.keep_end_ = glyphs.size();
    view.glyphs_ = make_rc<std::vector<RunGlyph>>(std::move(glyphs));
    return view;
}

std::span<const RunGlyph> GlyphView::list() const {
    if (!glyphs_) return {};
    return std::span<const RunGlyph>(*glyphs_).subspan(list_start_, list_end_ - list_start_);
}

std::span<const RunGlyph> GlyphView::kept() const {
    return list().subspan(keep_start_, keep_end_ - keep_start_);
}

void GlyphView::keep(std::size_t start, std::size_t end) {
    if (start > end || end > list_end_ - list_start_)
        throw_internal_error("glyph window out of bounds");
    keep_start_ = start;
    keep_end_ = end;
}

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

std::span<RunGlyph> GlyphView::to_mut() {
    if (!glyphs_) return {};
    if (is_shared()) {
        std::span<const RunGlyph> mine = list();
        glyphs_ = make_rc<std::vector<RunGlyph>>(mine.begin(), mine.end());
        list_end_ -= list_start_;
        list_start_ = 0;
    }
    std::vector<RunGlyph>& all = glyphs_.make_mut();
    return std::span<RunGlyph>(all).subspan(list_start_ + keep_start_, keep_end_ - keep_start_);
}

std::span<RunGlyph> glyph_view_to_mut(ShapedRun& run) {
    return run.glyphs.to_mut();
}

// --- Sums --------------------------------------------------------------------------

namespace {

template <class Amount>
AbsoluteLength sum_glyphs(const ShapedRun& run, Amount amount) {
    double total = -0.0;
    for (const RunGlyph& g : run.glyphs.kept()) {
        double v = amount(g) * g.size.to_raw();
        if (std::isfinite(v)) total += v;
    }
    return AbsoluteLength::raw(std::isnan(total) ? 0.0 : total);
}

}  // namespace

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
    if (guess < n && before(glyphs[guess])) {
        lo = hi = guess + 1;
        while (hi < n && before(glyphs[hi])) {
            lo = hi + 1;
            hi = std::min(n, lo + step);
            step *= 2;
        }
    } else {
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

std::optional<std::size_t> safe_glyph_boundary(const ShapedRun& run, std::size_t offset) {
    std::span<const RunGlyph> kept = run.glyphs.kept();
    const std::size_t n = kept.size();
    const bool ltr = run.direction != Direction::RTL;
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
        const std::size_t into = offset > run.base ? std::min(offset - run.base, run.text.size()) : 0;
        const std::size_t guess = run.text.empty() ? 0 : into * n / run.text.size();
        i = partition_near(kept, guess, [&](const RunGlyph& g) { return before(g, offset); });
    } else {
        i = std::size_t(std::lower_bound(kept.begin(), kept.end(), offset, before) - kept.begin());
    }
    if (i == n || kept[i].text_range.start != offset) {
        // A newline has no glyph: the cut right before it is safe.
        if (i > 0 && kept[i - 1].text_range.end == offset && offset >= run.base &&
            offset - run.base < run.text.size() && run.text[offset - run.base] == '\n')
            return i;
        return std::nullopt;
    }
    if (ltr) {
        while (i > 0 && kept[i - 1].text_range.start == offset) --i;
    } else {
        while (i + 1 < n && kept[i + 1].text_range.start == offset) ++i;
    }
    if (!kept[i].safe_break_before) return std::nullopt;
    return ltr ? i : i + 1;
}

std::optional<std::pair<std::size_t, std::size_t>> safe_glyph_slice(const ShapedRun& run,
                                                                    TextRange range) {
    std::size_t start = range.start, end = range.end;
    if (run.direction == Direction::RTL) std::swap(start, end);
    auto left = safe_glyph_boundary(run, start);
    auto right = safe_glyph_boundary(run, end);
    if (!left || !right || *left > *right) return std::nullopt;
    return std::pair{*left, *right};
}

ShapedRun reshape_range(const ShapedRun& run, PassContext& context, TextRange range) {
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
    return shape_run(context, range.start, text, run.styles, run.direction, run.lang, run.region);
}

// --- Hyphens -----------------------------------------------------------------------

namespace {

bool covers_hyphen(const FontFamily& family) {
    const Regex* covers = font_family_covers(family);
    if (!covers) return true;
    auto found = regex_search(*covers, "-", 0);
    return found && found->has_value();
}

}  // namespace

std::optional<ShapedRun> hyphen_run(PassContext& context, bool fallback, const ShapedRun& base,
                                    std::size_t pos, bool soft) {
    if (!context.host) return std::nullopt;
    const CompileHost& host = *context.host;
    const FontBook& book = host.font_book();

    // The candidate's glyph and advance when it can draw the hyphen.
    std::optional<RunGlyph> glyph;
    auto try_face = [&](std::optional<std::size_t> id) {
        if (!id) return false;
        std::optional<Font> font = host.font(*id);
        if (!font) return false;
        std::optional<uint16_t> id16 = font->parsed_face().glyph_index(U'-');
        if (!id16) return false;
        std::optional<double> advance = font_advance(*font, *id16);
        if (!advance) return false;
        glyph.emplace(*font);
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
    glyph->text_range = {pos, pos + (soft ? 2 : 1)};
    glyph->ch = soft ? U'\u00AD' : U'-';
    glyph->safe_break_before = true;
    glyph->justifiable = false;
    glyph->script = uint8_t(USCRIPT_COMMON);

    ShapedRun run;
    run.glyphs = GlyphView::owned({std::move(*glyph)});
    run.text = soft ? std::string_view("\u00AD") : std::string_view("-");
    run.base = pos;
    run.styles = base.styles;
    run.lang = base.lang;
    run.region = base.region;
    run.variant = base.variant;
    run.direction = base.direction;
    return run;
}

}  // namespace quorel::layout
