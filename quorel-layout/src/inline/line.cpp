/*
 * Builds the lines of a paragraph from byte ranges and turns them into frames. Building orders the
 * items visually, reshapes text cut by the range, adds hyphens, trims the edges and records the
 * natural width. The measures then tell how far such a line can stretch or shrink. Committing
 * shares the leftover room among glyphs, fractional spacing and alignment, and places each item on
 * a common baseline. Entries borrow the prepared items and copy them on first change, so the
 * paragraph must outlive its lines.
 */
#include "quorel/layout/inline/line.hpp"

#include <absl/container/inlined_vector.h>
#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cmath>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/frame_room.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/inline/box.hpp"
#include "quorel/layout/inline/glyph_class.hpp"
#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/layout/inline/shaping.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

// --- Entries -----------------------------------------------------------------------

static_assert(sizeof(LineItemEntry) == 3 * sizeof(void*), "an entry stays three words");

// The first change copies the item and points the entry at its own copy. The prepared item stays
// as it was, for it may also serve other lines.
InlineItem& LineItemEntry::item_mut() {
    if (!owned_) {
        owned_ = std::make_unique<InlineItem>(*item_);
        item_ = owned_.get();
    }
    return *owned_;
}

ShapedRun* LineItemEntry::text_mut() {
    // Checked before item_mut, so that an entry without text is not copied for nothing.
    if (!item_->text()) return nullptr;
    return item_mut().text_mut();
}

namespace {

// Returns the character and the offset just after it. The offset must lie inside the text;
// malformed bytes read as U+FFFD.
std::pair<UChar32, std::size_t> char_at(std::string_view text, std::size_t at) {
    int32_t i = int32_t(at);
    UChar32 c;
    U8_NEXT(text.data(), i, int32_t(text.size()), c);
    if (c < 0) c = 0xFFFD;
    return {c, std::size_t(i)};
}

// The text must not be empty, as the macro steps back one byte before it reads. Both callers check
// this first.
UChar32 last_char(std::string_view text) {
    int32_t i = int32_t(text.size());
    UChar32 c;
    U8_PREV(text.data(), 0, i, c);
    return c < 0 ? 0xFFFD : c;
}

bool is_cj_char(UChar32 c) {
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(c, &status);
    if (U_FAILURE(status)) return false;
    return is_cj_character(char32_t(c), uint8_t(script));
}

bool lang_is(const Lang& lang, std::string_view code) {
    return lang.length == code.size() && std::equal(code.begin(), code.end(), lang.code.begin());
}

bool is_weak_spacing(const LineItemEntry& entry) {
    const SpacingItem* s = entry.item().spacing();
    return s && s->weak;
}

// The last entry that is not a tag.
LineItemEntry* last_untagged(std::vector<LineItemEntry>& items) {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (!it->item().tag()) return &*it;
    return nullptr;
}
const LineItemEntry* last_untagged(const std::vector<LineItemEntry>& items) {
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (!it->item().tag()) return &*it;
    return nullptr;
}

// A visual run of the line: bytes [start, end), right to left or not.
struct VisualRun {
    std::size_t start, end;
    bool rtl;
};

// Most lines are one run: held inline, without an allocation per line.
using VisualRuns = absl::InlinedVector<VisualRun, 4>;

void visual_runs(const PreparedParagraph& p, std::size_t start, std::size_t end, VisualRuns& out) {
    const bool base_rtl = p.settings->dir == Direction::RTL;
    // Without a bidi analysis, or for an empty range, the line is a single run in the paragraph's
    // direction.
    if (!p.bidi || start == end) {
        out.push_back({start, end, base_rtl});
        return;
    }
    const BidiAnalysis& bidi = *p.bidi;
    UBiDi* para = bidi.ubidi();
    struct LineCloser {
        void operator()(UBiDi* b) const { ubidi_close(b); }
    };
    // A range that runs into a later bidi paragraph is laid out paragraph by
    // paragraph, so that no byte of it is lost.
    std::size_t from = start;
    while (from < end) {
        UErrorCode status = U_ZERO_ERROR;
        int32_t para_start = 0, para_limit = 0;
        // ICU counts in UTF-16 units and the paragraph in UTF-8 bytes, so offsets are converted on
        // the way in and back again on the way out.
        ubidi_getParagraph(para, int32_t(bidi.utf16_offset(from)), &para_start, &para_limit,
                           nullptr, &status);
        if (U_FAILURE(status)) throw_internal_error("no bidi paragraph holds the line start");
        const std::size_t to = std::min(end, bidi.utf8_offset(std::size_t(para_limit)));
        // Each round must move forward, or the loop would not end.
        if (to <= from) throw_internal_error("bidi paragraph ends before the line start");
        const int32_t s16 = int32_t(bidi.utf16_offset(from));
        const int32_t e16 = int32_t(bidi.utf16_offset(to));
        std::unique_ptr<UBiDi, LineCloser> line(ubidi_openSized(e16 - s16, 0, &status));
        if (U_SUCCESS(status)) ubidi_setLine(para, s16, e16, line.get(), &status);
        const int32_t count = U_SUCCESS(status) ? ubidi_countRuns(line.get(), &status) : 0;
        if (U_FAILURE(status)) throw_internal_error("bidi line reordering failed");
        for (int32_t i = 0; i < count; ++i) {
            int32_t logical = 0, length = 0;
            ubidi_getVisualRun(line.get(), i, &logical, &length);
            // The run's logical start is relative to the line object, so the line's own start is
            // added before converting.
            const std::size_t rs = bidi.utf8_offset(std::size_t(s16 + logical));
            const std::size_t re = bidi.utf8_offset(std::size_t(s16 + logical + length));
            if (rs >= re) continue;
            // Odd embedding levels are right to left. The runs arrive in visual order, from left
            // to right.
            out.push_back({rs, re, (bidi.levels()[rs] & 1) != 0});
        }
        from = to;
    }
}

// The kept glyphs of a run narrowed so that nothing past `layout_end` is
// laid out; none when the window stays as it is.
std::optional<std::pair<std::size_t, std::size_t>> trimmed_window(const ShapedRun& run,
                                                                  std::size_t layout_end) {
    // Glyphs are dropped from both ends because the last bytes of the text stand at the front of
    // the list in a right-to-left run. If the final space of such a run is past the layout end, it
    // is the first glyph that goes.
    std::span<const RunGlyph> list = run.glyphs.list();
    std::size_t a = 0, b = list.size();
    while (a < b && list[a].text_range.end > layout_end) ++a;
    while (b > a && list[b - 1].text_range.end > layout_end) --b;
    if (a == run.glyphs.kept_start() && b == run.glyphs.kept_end()) return std::nullopt;
    return std::pair{a, b};
}

// No glyphs and an empty slice of the run's own text: what build_line keeps for a line that would
// otherwise have no text.
ShapedRun empty_copy(const ShapedRun& run) {
    return shaped_run_like(run, GlyphView{}, run.text.substr(0, 0), run.base);
}

constexpr char32_t kOpening[] = {0x2018, 0x201C, 0x3008, 0x300A, 0x300C, 0x300E,
                                 0x3010, 0x3014, 0x3016, 0xFF08, 0xFF3B, 0xFF5B};
constexpr char32_t kClosing[] = {0x2019, 0x201D, 0x3001, 0x3002, 0x3009, 0x300B, 0x300D,
                                 0x300F, 0x3011, 0x3015, 0x3017, 0xFF01, 0xFF09, 0xFF0C,
                                 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D};

template <std::size_t N>
bool one_of(const char32_t (&set)[N], UChar32 c) {
    return std::find(std::begin(set), std::end(set), char32_t(c)) != std::end(set);
}

bool is_cj_glyph(const RunGlyph& g) {
    return is_cj_character(g.ch, g.script);
}

// Whether a line whose trimmed text begins (or ends) with `c` may have its
// first (or last) glyph changed: never for ASCII, which is neither CJK
// punctuation nor Chinese or Japanese, and which most lines begin and end with.
bool may_edit_start(UChar32 c, bool cjk_latin) {
    return c >= 0x80 && (one_of(kOpening, c) || (cjk_latin && is_cj_char(c)));
}
bool may_edit_end(UChar32 c, bool cjk_latin) {
    return c >= 0x80 && (one_of(kClosing, c) || (cjk_latin && is_cj_char(c)));
}

// What becomes of the first kept glyph of a line whose trimmed text begins
// with `first`: compressed opening punctuation, or the spacing before a CJK
// glyph undone.
enum class EdgeEdit : uint8_t { None, Compress, Undo };

// The character test comes first because it settles most lines without a look at the glyph.
// Compressing wins over undoing when both would apply.
EdgeEdit cjk_start_edit(UChar32 first, const RunGlyph& g, bool cjk_latin) {
    if (!may_edit_start(first, cjk_latin)) return EdgeEdit::None;
    if (is_right_aligned_cjk_punctuation(g.ch, g.advance, g.elasticity.stretch_left))
        return EdgeEdit::Compress;
    if (cjk_latin && is_cj_glyph(g) && g.offset_x > 0) return EdgeEdit::Undo;
    return EdgeEdit::None;
}

// The same for the last kept glyph of the line, of `run`.
EdgeEdit cjk_end_edit(UChar32 last, const ShapedRun& run, const RunGlyph& g, bool cjk_latin) {
    if (!may_edit_end(last, cjk_latin)) return EdgeEdit::None;
    const CjkPunctuationStyle style = cjk_punctuation_style(run.lang, run.region);
    if (is_left_aligned_cjk_punctuation(g.ch, g.advance, g.elasticity.stretch_right, style))
        return EdgeEdit::Compress;
    // Advances are in ems, and a plain CJK glyph takes 1.0 past its offset. More than that is
    // spacing added after it: an advance of 1.25 at offset 0 qualifies, while 1.25 at offset 0.25
    // does not.
    if (cjk_latin && is_cj_glyph(g) && g.advance - g.offset_x > 1.0) return EdgeEdit::Undo;
    return EdgeEdit::None;
}

void adjust_cjk_punctuation(ParagraphLine& line, std::string_view trimmed, bool cjk_latin) {
    if (trimmed.empty()) return;
    const UChar32 first = char_at(trimmed, 0).first;
    if (may_edit_start(first, cjk_latin)) {
        // Looks at the first entry that is not a tag and no further. If that is a frame or
        // spacing, no glyph stands at the line's edge and nothing changes.
        for (LineItemEntry& entry : line.items) {
            if (entry.item().tag()) continue;
            const ShapedRun* run = entry.item().text();
            if (run && !run->glyphs.kept().empty()) {
                const EdgeEdit edit = cjk_start_edit(first, run->glyphs.kept().front(), cjk_latin);
                const bool right = edit == EdgeEdit::Compress;
                if (edit != EdgeEdit::None) {
                    // The run is made mutable only once an edit is certain, since this may copy a
                    // borrowed item.
                    RunGlyph& m = glyph_view_to_mut(*entry.text_mut()).front();
                    if (right) {
                        const double s = m.elasticity.shrink_left;
                        // Advance and offset shrink together, so the ink moves left into the
                        // margin side and what follows moves with it. With an advance of 1, offset
                        // 0 and shrink of 0.5, the glyph ends with advance 0.5 and offset -0.5.
                        // The shrink is then zeroed, as it has been used up.
                        m.advance -= s;
                        m.offset_x -= s;
                        m.elasticity.shrink_left = 0;
                    } else {
                        // The space before the glyph is exactly its offset: advance 1.25 and
                        // offset 0.25 become 1.0 and 0.
                        m.advance -= m.offset_x;
                        m.offset_x = 0;
                        m.elasticity.shrink_left = 0;
                    }
                }
            }
            break;
        }
    }
    // The end is judged after the start has been edited, so on a line of one glyph this sees the
    // values already changed above.
    const UChar32 last = last_char(trimmed);
    if (may_edit_end(last, cjk_latin)) {
        LineItemEntry* entry = last_untagged(line.items);
        const ShapedRun* run = entry ? entry->item().text() : nullptr;
        if (run && !run->glyphs.kept().empty()) {
            const EdgeEdit edit = cjk_end_edit(last, *run, run->glyphs.kept().back(), cjk_latin);
            const bool left = edit == EdgeEdit::Compress;
            if (edit != EdgeEdit::None) {
                RunGlyph& m = glyph_view_to_mut(*entry->text_mut()).back();
                if (left) {
                    m.advance -= m.elasticity.shrink_right;
                } else {
                    // Keeps the offset and one em for the glyph, dropping the spacing behind it.
                    m.advance = m.offset_x + 1.0;
                }
                m.elasticity.shrink_right = 0;
            }
        }
    }
}

}  // namespace

// Limits that are given but both zero count as no tracking.
bool tracking_is_set(const JustificationLimits& limits) {
    if (!limits.tracking) return false;
    return !(limits.tracking->min.is_zero() && limits.tracking->max.is_zero());
}

std::optional<LineDash> line_dash(std::string_view text, BreakKind kind) {
    // A break made by hyphenation comes first, so it is soft whatever character the text ends
    // with.
    if (kind.is_hyphenation() || text.ends_with("\u00AD")) return LineDash::Soft;
    if (text.ends_with("-")) return LineDash::Hard;
    if (text.ends_with("\u2013") || text.ends_with("\u2014")) return LineDash::Other;
    return std::nullopt;
}

// Tells whether a line following a hard hyphen should begin with another one. The listed languages
// repeat it in each case; Spanish does so unless the new line starts with a capital, so "Ávila"
// gets none and "azul" gets one.
bool repeats_hyphen(const ShapedRun& base, std::string_view text) {
    const Lang& lang = base.lang;
    for (std::string_view code : {"cs", "dsb", "hr", "pl", "pt", "sk"})
        if (lang_is(lang, code)) return true;
    if (!lang_is(lang, "es") || text.empty()) return false;
    const UChar32 c = char_at(text, 0).first;
    if (c >= 'A' && c <= 'Z') return false;
    // No uppercase letter lies between the ASCII ones and U+00C0, so the property lookup can be
    // skipped below it.
    if (c >= 0xC0 && u_hasBinaryProperty(c, UCHAR_UPPERCASE)) return false;
    return true;
}

// Tells, without building the line, whether adjust_cjk_punctuation would change an edge glyph.
// Both use the same two edit functions, so a new rule belongs in those and not in either caller.
bool cjk_edges_adjust(std::string_view trimmed, const RunGlyph* first, const ShapedRun* last_run,
                      const RunGlyph* last, bool cjk_latin) {
    if (trimmed.empty()) return false;
    if (first && cjk_start_edit(char_at(trimmed, 0).first, *first, cjk_latin) != EdgeEdit::None)
        return true;
    return last && last_run &&
           cjk_end_edit(last_char(trimmed), *last_run, *last, cjk_latin) != EdgeEdit::None;
}

// A line ending in such a glyph has one justifiable place fewer, since space added behind it would
// fall at the margin rather than between glyphs.
bool ends_without_justification(const RunGlyph& last) {
    return is_cj_glyph(last) || is_cjk_punctuation(last);
}

// The order of the steps matters: hyphens and weak spacing settle which glyphs stand at the edges,
// then the edge glyphs are edited, and the width is summed last so that it includes all of this.
// The previous line is consulted for a hyphen to repeat and may be null.
ParagraphLine build_line(PassContext& engine, const PreparedParagraph& paragraph, std::size_t start,
                         std::size_t end, BreakKind kind, const ParagraphLine* previous,
                         ReshapeCache* reshapes) {
    const std::string_view text = paragraph.text;
    if (start > end || end > text.size()) throw_internal_error("line range outside its paragraph");
    // The end of the text is accepted before any byte is read; elsewhere a UTF-8 trail byte would
    // mean a cut inside a character.
    auto on_boundary = [&](std::size_t at) { return at == text.size() || !U8_IS_TRAIL(text[at]); };
    if (!on_boundary(start) || !on_boundary(end))
        throw_internal_error("line range not on character boundaries");
    const ParagraphSettings& settings = *paragraph.settings;
    const std::string_view full = text.substr(start, end - start);

    ParagraphLine line;
    // A line is most often one run cut at both ends and a hyphen: room for
    // those at once rather than growing for each.
    line.items.reserve(4);
    // A line separator at the end asks for justification even where the paragraph is not
    // justified. Other mandatory breaks, such as the paragraph's end, leave the line at its
    // natural width.
    line.justify = full.ends_with("\u2028") || (settings.justify && !kind.is_mandatory());
    line.dash = line_dash(full, kind);
    const LineTrim trim = trim_before_break(kind, start, full);

    // Pushed before any item, so the repeated hyphen stands first. The last text run of the
    // previous line serves as the model for it.
    if (previous && previous->dash == LineDash::Hard) {
        const LineItemEntry* base = last_untagged(previous->items);
        const ShapedRun* run = base ? base->item().text() : nullptr;
        if (run && repeats_hyphen(*run, full)) {
            if (std::optional<ShapedRun> hyphen =
                    hyphen_run(engine, settings.fallback, *run, trim.shaping_end, false))
                line.items.push_back(LineItemEntry::owned(kLeadingHyphenIndex, std::move(*hyphen)));
        }
    }

    VisualRuns runs;
    visual_runs(paragraph, start, end, runs);
    std::optional<LineItemEntry> fallback;
    for (const VisualRun& vr : runs) {
        // Marks where this visual run's entries begin, so that reversing them leaves the earlier
        // runs and the leading hyphen alone.
        const std::size_t first_entry = line.items.size();
        // Empty items at the very start belong to the first line.
        std::size_t k = vr.start == 0                       ? 0
                        : vr.start < paragraph.index.size() ? paragraph.index[vr.start]
                                                            : paragraph.items.size();
        for (; k < paragraph.items.size(); ++k) {
            const PreparedItem& prepared = paragraph.items[k];
            // An item of no length standing exactly at the end is still taken: with the run ending
            // at 10, an item [10, 10) is visited while [10, 14) stops the scan.
            if (prepared.range.start >= vr.end && prepared.range.end > vr.end) break;
            // Counts from 1 in the order of the paragraph, whatever the visual order; commit_line
            // sorts the placed frames by it.
            const uint64_t logical = uint64_t(k) + 1;
            const ShapedRun* run = prepared.item.text();
            if (!run) {
                line.items.push_back(LineItemEntry::borrowed(logical, prepared.item));
                continue;
            }
            const std::size_t is = prepared.range.start, ie = prepared.range.end;
            const std::size_t a = std::max(vr.start, is);
            // Bytes past the shaping end are left out before shaping, whereas those between it and
            // the layout end are dealt with further below.
            const std::size_t b = std::min({vr.end, ie, trim.shaping_end});
            // Nothing of this text is left on the line. An empty run is set aside, the latest one
            // winning, and is used if the line ends up without any text.
            if (a >= b) {
                fallback = LineItemEntry::owned(logical, InlineItem(empty_copy(*run)));
                continue;
            }
            // Shaping may depend on neighbouring characters, so a cut run is shaped again, while a
            // whole one is borrowed without copying. For an item [0, 20) and a line starting at
            // 12, the range [12, 20) is reshaped.
            LineItemEntry entry =
                is < a || ie > b
                    ? LineItemEntry::owned(
                          logical, InlineItem(reshape_range(*run, engine, {a, b}, reshapes)))
                    : LineItemEntry::borrowed(logical, prepared.item);
            // Text up to the shaping end has been shaped but may reach past the layout end. Those
            // glyphs stay in the run and are merely moved out of its kept window, so they take no
            // width.
            if (trim.layout_end < vr.end) {
                if (auto window = trimmed_window(*entry.item().text(), trim.layout_end))
                    entry.text_mut()->glyphs.keep(window->first, window->second);
            }
            line.items.push_back(std::move(entry));
        }
        // Items were gathered in logical order, but a right-to-left run shows the last of them
        // leftmost.
        if (vr.rtl)
            std::reverse(line.items.begin() + std::ptrdiff_t(first_entry), line.items.end());
    }

    const bool has_text = std::any_of(line.items.begin(), line.items.end(),
                                      [](const LineItemEntry& e) { return e.item().text(); });
    if (!has_text && fallback) line.items.push_back(std::move(*fallback));

    // The dash was judged on the untrimmed text. The visible hyphen follows the last entry that is
    // not a tag, if that is text; after a frame or spacing none is added.
    if (line.dash == LineDash::Soft) {
        const LineItemEntry* base = last_untagged(line.items);
        const ShapedRun* run = base ? base->item().text() : nullptr;
        if (run) {
            if (std::optional<ShapedRun> hyphen =
                    hyphen_run(engine, settings.fallback, *run, trim.shaping_end, true))
                line.items.push_back(
                    LineItemEntry::owned(kTrailingHyphenIndex, std::move(*hyphen)));
        }
    }

    // Weak spacing vanishes at both ends of the line. The search stops at the first entry of
    // another kind, tags included.
    auto lead = std::find_if_not(line.items.begin(), line.items.end(), is_weak_spacing);
    line.items.erase(line.items.begin(), lead);
    while (!line.items.empty() && is_weak_spacing(line.items.back())) line.items.pop_back();

    adjust_cjk_punctuation(line, text.substr(start, trim.layout_end - start),
                           settings.cjk_latin_spacing);

    // With tracking, each glyph can carry elasticity for the space around it. At the line's end
    // that space would fall outside the text, so the last glyph gives up its share.
    if (tracking_is_set(settings.justification_limits)) {
        LineItemEntry* last = last_untagged(line.items);
        const ShapedRun* run = last ? last->item().text() : nullptr;
        if (run && !run->glyphs.kept().empty()) {
            RunGlyph& g = glyph_view_to_mut(*last->text_mut()).back();
            g.elasticity = GlyphElasticity{};
        }
    }

    double width = -0.0;
    // Fractional spacing adds nothing here. Its room comes from what commit_line finds left over.
    for (const LineItemEntry& entry : line.items) width += entry.item().natural_width().to_raw();
    line.width = AbsoluteLength::raw(std::isnan(width) ? 0.0 : width);
    return line;
}

// --- Measures ----------------------------------------------------------------------

std::size_t line_justifiables(const ParagraphLine& line) {
    std::size_t count = 0;
    for (const LineItemEntry& entry : line.items)
        if (const ShapedRun* run = entry.item().text())
            for (const RunGlyph& g : run->glyphs.kept()) count += g.justifiable ? 1 : 0;
    // A last glyph that is CJK is not followed by a gap on this line: five such glyphs leave four
    // places to widen. The check for a positive count keeps the unsigned number from wrapping when
    // that glyph was not counted.
    const LineItemEntry* last = last_untagged(line.items);
    const ShapedRun* run = last ? last->item().text() : nullptr;
    if (run && !run->glyphs.kept().empty()) {
        if (ends_without_justification(run->glyphs.kept().back()) && count > 0) --count;
    }
    return count;
}

namespace {

template <class Measure>
AbsoluteLength sum_runs(const ParagraphLine& line, Measure measure) {
    double total = -0.0;
    for (const LineItemEntry& entry : line.items)
        if (const ShapedRun* run = entry.item().text()) total += measure(*run).to_raw();
    // Unlike the natural width, an infinite sum also becomes zero, so that the ratios in
    // commit_line stay finite.
    return AbsoluteLength::raw(std::isfinite(total) ? total : 0.0);
}

}  // namespace

AbsoluteLength line_stretchability(const ParagraphLine& line) {
    return sum_runs(line, run_stretchability);
}

AbsoluteLength line_shrinkability(const ParagraphLine& line) {
    return sum_runs(line, run_shrinkability);
}

// Takes stretch, shrink and the justifiable count in one pass over the glyphs. The results must
// stay equal to those of the three separate measures, so a change to one of them has to be made
// here too.
LineElasticity line_elasticity(const ParagraphLine& line) {
    // The sums of each run, then of the runs, in the order the run and line
    // measures take them.
    double stretch = -0.0, shrink = -0.0;
    std::size_t count = 0;
    for (const LineItemEntry& entry : line.items) {
        const ShapedRun* run = entry.item().text();
        if (!run) continue;
        double run_stretch = -0.0, run_shrink = -0.0;
        for (const RunGlyph& g : run->glyphs.kept()) {
            const double size = g.size.to_raw();
            const double st = (g.elasticity.stretch_left + g.elasticity.stretch_right) * size;
            // A single glyph whose product is not finite is left out, so it does not spoil the sum
            // of its run.
            if (std::isfinite(st)) run_stretch += st;
            const double sh = (g.elasticity.shrink_left + g.elasticity.shrink_right) * size;
            if (std::isfinite(sh)) run_shrink += sh;
            count += g.justifiable ? 1 : 0;
        }
        stretch += std::isnan(run_stretch) ? 0.0 : run_stretch;
        shrink += std::isnan(run_shrink) ? 0.0 : run_shrink;
    }
    const LineItemEntry* last = last_untagged(line.items);
    const ShapedRun* run = last ? last->item().text() : nullptr;
    if (run && !run->glyphs.kept().empty()) {
        // The same rule as in line_justifiables, including the guard against going below zero.
        if (ends_without_justification(run->glyphs.kept().back()) && count > 0) --count;
    }
    return {AbsoluteLength::raw(std::isfinite(stretch) ? stretch : 0.0),
            AbsoluteLength::raw(std::isfinite(shrink) ? shrink : 0.0), count};
}

Fraction line_fractions(const ParagraphLine& line) {
    Fraction total;
    for (const LineItemEntry& entry : line.items)
        if (const FractionalSpacingItem* f = entry.item().fractional()) total = total + f->fraction;
    return total;
}

// --- Commit ------------------------------------------------------------------------

double overhang_factor(char32_t c) {
    // The share of a glyph's advance that may hang into the margin; 0 means that the character
    // does not hang.
    switch (c) {
        case U',':
        case U'.':
            return 0.8;
        case U'-':
        case U'\u00AD':
            return 0.55;
        case U':':
        case U';':
            return 0.3;
        case U'\u060C':
        case U'\u06D4':
            return 0.4;
        case U'\u2013':
        case U'\u2014':
            return 0.2;
        default:
            return 0;
    }
}

namespace {

const LineItemEntry* first_untagged(const std::vector<LineItemEntry>& items) {
    for (const LineItemEntry& entry : items)
        if (!entry.item().tag()) return &entry;
    return nullptr;
}

// How far the first (or last) kept glyph of the entry hangs into the margin
// on the side where text of `directions` starts (or ends).
double hanging_amount(const LineItemEntry* entry, std::size_t entries, bool at_start, Direction a,
                      Direction b) {
    const ShapedRun* run = entry ? entry->item().text() : nullptr;
    if (!run) return 0;
    std::span<const RunGlyph> kept = run->glyphs.kept();
    if (kept.empty()) return 0;
    // The left edge is the end of the text for right-to-left runs, the right edge for
    // left-to-right ones. Callers pass the matching directions, so the start of a text never
    // hangs.
    if (run->direction != a && run->direction != b) return 0;
    if (!text_overhang_in(run->styles)) return 0;
    // A line consisting of a single glyph stays where it is instead of hanging out of its own
    // line.
    if (entries <= 1 && kept.size() <= 1) return 0;
    const RunGlyph& g = at_start ? kept.front() : kept.back();
    // A full stop with an advance of 0.25 em at size 10 hangs by 0.8 * 0.25 * 10 = 2.
    const double amount = overhang_factor(g.ch) * g.advance * g.size.to_raw();
    return std::isfinite(amount) ? amount : 0.0;
}

struct PlacedChild {
    AbsoluteLength x;
    Frame frame;
    uint64_t logical;
};

// Collects the frames of one line from left to right. Each gets the current offset as its x, and
// the largest extents above and below the baseline are tracked, from which the line's height
// follows once everything is in.
class LineCommit {
  public:
    explicit LineCommit(std::size_t capacity) { children_.reserve(capacity); }

    void push(Frame frame, uint64_t logical) {
        const AbsoluteLength height = frame.height();
        // A frame without a baseline stands on the line with its bottom edge. At height 12 and
        // baseline 9, a frame asks for 9 above and 3 below.
        const AbsoluteLength baseline = frame.baseline().value_or(height);
        top_ = std::max(top_, baseline);
        bottom_ = std::max(bottom_, height - baseline);
        // The width is read before the frame is moved away.
        const AbsoluteLength width = frame.width();
        children_.push_back({offset_, std::move(frame), logical});
        offset_ += width;
    }
    // Recorded where the line stands, taking no room.
    void push_tag(const Tag& tag, uint64_t logical) {
        Frame frame = frame_new_soft(Dimensions::zero());
        frame_push_item(frame, Point::zero(), FrameEntry(tag));
        children_.push_back({offset_, std::move(frame), logical});
    }
    void advance(AbsoluteLength by) { offset_ += by; }
    void start_at(AbsoluteLength at) { offset_ = at; }

    AbsoluteLength top() const { return top_; }
    AbsoluteLength bottom() const { return bottom_; }

    // The children in ascending logical order.
    std::vector<PlacedChild>& sorted() {
        auto before = [](const PlacedChild& a, const PlacedChild& b) {
            return a.logical < b.logical;
        };
        // Short lists are sorted in place by insertion, which needs few moves when the visual
        // order is close to the logical one. The x of each child is already fixed, so sorting
        // changes the order in the output frame, not the position.
        if (children_.size() <= 20) {
            for (std::size_t i = 1; i < children_.size(); ++i)
                for (std::size_t j = i; j > 0 && before(children_[j], children_[j - 1]); --j)
                    std::swap(children_[j], children_[j - 1]);
        } else {
            std::sort(children_.begin(), children_.end(), before);
        }
        return children_;
    }

  private:
    std::vector<PlacedChild> children_;
    AbsoluteLength offset_, top_, bottom_;
};

// The shift that alignment gives the whole line. An overfull line has a negative remainder: with
// -4, centring moves it by -2 and end alignment by -4, while start alignment lets it run over the
// far side.
AbsoluteLength aligned_share(FixedAlignment align, AbsoluteLength remaining) {
    switch (align) {
        case FixedAlignment::Center:
            return remaining / 2.0;
        case FixedAlignment::End:
            return remaining;
        case FixedAlignment::Start:
            break;
    }
    return AbsoluteLength::zero();
}

}  // namespace

// Fills a line of the given width. The leftover room is worked out first, then spent in turn on
// shrinking or stretching, fractional spacing and alignment, so whatever one step uses is no
// longer there for the next.
DiagResult<Frame> commit_line(PassContext& engine, const PreparedParagraph& paragraph,
                              const ParagraphLine& line, AbsoluteLength width,
                              AbsoluteLength full_height, LocatorSplit& split) {
    const ParagraphSettings& settings = *paragraph.settings;
    const bool ltr = settings.dir != Direction::RTL;
    double remaining = (width - line.width - settings.hanging_indent).to_raw();
    LineCommit commit(line.items.size());
    // The hanging indent has already been taken from the remaining room. In left-to-right text it
    // shifts the start; in right-to-left text the line starts at zero, so the indent stays free on
    // the right.
    commit.start_at(ltr ? settings.hanging_indent : AbsoluteLength::zero());

    const std::size_t entries = line.items.size();
    const double left =
        hanging_amount(first_untagged(line.items), entries, true, Direction::RTL, Direction::BTT);
    // Overhang on the left pulls the start into the margin and frees that much room. Overhang on
    // the right needs no shift and simply adds to the room.
    commit.advance(AbsoluteLength::raw(-left));
    remaining += left;
    remaining +=
        hanging_amount(last_untagged(line.items), entries, false, Direction::LTR, Direction::TTB);

    const Fraction fractions = line_fractions(line);
    const LineElasticity elasticity = line_elasticity(line);
    const double stretchability = elasticity.stretch.to_raw();
    const double shrinkability = elasticity.shrink.to_raw();
    double ratio = 0, extra = 0;
    if (remaining < 0 && shrinkability > 0) {
        // An overfull line shrinks whether or not it is justified. Missing 3 with a shrinkability
        // of 5 gives ratio -0.6 and nothing left; missing 8 gives -1 and leaves -3, by which the
        // line still runs over.
        ratio = std::max(remaining / shrinkability, -1.0);
        remaining = std::min(remaining + shrinkability, 0.0);
    } else if (line.justify && fractions.is_zero()) {
        if (stretchability > 0) {
            // Elasticity is used up first, and what remains is spread evenly. With 10 left, a
            // stretchability of 4 and 3 justifiable glyphs, the ratio is 1 and each of those
            // glyphs gets 2 extra.
            ratio = std::min(remaining / stretchability, 1.0);
            remaining = std::max(remaining - stretchability, 0.0);
        }
        const std::size_t justifiables = elasticity.justifiables;
        if (justifiables > 0 && remaining > 0) {
            extra = remaining / double(justifiables);
            remaining = 0;
        }
    }

    for (const LineItemEntry& entry : line.items) {
        const InlineItem& item = entry.item();
        const uint64_t logical = entry.logical_index();
        if (const SpacingItem* spacing = item.spacing()) {
            commit.advance(spacing->amount);
        } else if (const FractionalSpacingItem* fractional = item.fractional()) {
            const AbsoluteLength share =
                fractional->fraction.share(fractions, AbsoluteLength::raw(remaining));
            // An overfull line leaves a negative share, which must not pull the following items
            // back over earlier ones.
            const AbsoluteLength given = share.to_raw() > 0 ? share : AbsoluteLength::zero();
            if (const std::optional<FractionalBox>& box = fractional->box) {
                // A box with fractional width can be laid out only now that its width is known. An
                // error from it ends the whole line.
                Frame frame = QTRY(layout_with_modifiers(box->styles, [&](StyleChain styles) {
                    return layout_box(box->element, engine, box->locator, styles,
                                      Dimensions{given, full_height});
                }));
                shift_inline_frame(engine, frame, box->styles);
                commit.push(std::move(frame), logical);
            } else {
                commit.advance(given);
            }
        } else if (const ShapedRun* run = item.text()) {
            commit.push(
                build_text_frame(*run, engine, paragraph.spans, ratio, AbsoluteLength::raw(extra)),
                logical);
        } else if (const InlineFrameItem* frame = item.frame()) {
            commit.push(frame->frame, logical);
        } else if (const TagItem* tag = item.tag()) {
            commit.push_tag(*tag->tag, logical);
        }
    }
    // The fractions have consumed the room, so alignment must not shift the line by it a second
    // time.
    if (!fractions.is_zero()) remaining = 0;

    const AbsoluteLength top = commit.top();
    // The frame has the paragraph's width, not the line's own, and its height reaches from the
    // tallest part above the baseline to the deepest below it.
    const Dimensions size{width, top + commit.bottom()};
    if (!size.is_finite()) throw_internal_error("a line's size is not finite");
    Frame output = frame_new_soft(size);
    output.set_baseline(top);

    // The marker leaves a pair of tags on the baseline at the left edge, ahead of the line's own
    // content.
    if (settings.line_marker) {
        Content marker = *settings.line_marker;
        Hasher128 hasher;
        hash_content(hasher, marker);
        // Hashed before the location is set, because the location is derived from this key. The
        // end tag repeats both, which ties it to its start.
        const Hash128 key = hasher.finish128();
        const Location location = locator_next_location(split, engine_introspector(engine), key);
        content_set_location(marker, location);
        const TagFlags flags{true, false};
        frame_push_item(output, Point{AbsoluteLength::zero(), top},
                        FrameEntry(Tag::start(std::move(marker), flags)));
        frame_push_item(output, Point{AbsoluteLength::zero(), top},
                        FrameEntry(Tag::end(location, key, flags)));
    }

    const AbsoluteLength share = aligned_share(settings.align, AbsoluteLength::raw(remaining));
    std::vector<PlacedChild>& children = commit.sorted();
    output.reserve_items(children.size());
    for (PlacedChild& child : children) {
        // Puts each child's baseline on the line's. With the line's top at 9, a child whose
        // baseline is at 6 is placed at y 3.
        const AbsoluteLength y = top - child.frame.baseline().value_or(child.frame.height());
        frame_push_frame(output, Point{child.x + share, y}, std::move(child.frame));
    }
    frame_trim_room(output);
    return output;
}

// A finite region is filled when asked to expand or when any line has fractions to share out.
// Otherwise the widest line plus the hanging indent decides, capped by the region: 60 and 10 in a
// region of 100 give 70. Without lines the natural width is 0.
AbsoluteLength paragraph_width(Dimensions region, bool expand, bool fractional, bool any_lines,
                               double widest, AbsoluteLength hanging) {
    if (region.width.is_finite() && (expand || fractional)) return region.width;
    double natural = any_lines ? (hanging.to_raw() + widest) : 0.0;
    if (std::isnan(natural)) natural = 0;
    return std::min(region.width, AbsoluteLength::raw(natural));
}

// All lines are committed to one common width, so it has to be settled from every line before the
// first is placed.
DiagResult<Fragment> finalize(PassContext& engine, const PreparedParagraph& paragraph,
                              std::span<const ParagraphLine> lines, Dimensions region, bool expand,
                              Locator locator) {
    TimingScope timing("finalize");
    const AbsoluteLength hanging = paragraph.settings->hanging_indent;
    const bool fractional = std::any_of(lines.begin(), lines.end(), [](const ParagraphLine& l) {
        return !line_fractions(l).is_zero();
    });
    // Starts from zero, so lines of negative width do not make the paragraph narrower than
    // nothing.
    double widest = 0;
    for (const ParagraphLine& l : lines) widest = std::max(widest, l.width.to_raw());
    const AbsoluteLength width =
        paragraph_width(region, expand, fractional, !lines.empty(), widest, hanging);
    // One split serves all the lines in order, so their markers draw their locations from the same
    // sequence. The first line that fails ends the loop and its error is returned.
    LocatorSplit split(locator);
    Fragment fragment;
    for (const ParagraphLine& l : lines)
        fragment.push_back(QTRY(commit_line(engine, paragraph, l, width, region.height, split)));
    return fragment;
}

}  // namespace quorel::layout
