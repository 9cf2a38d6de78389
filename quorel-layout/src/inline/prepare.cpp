/*
 * Turns a paragraph's text and segments into shaped items, plus an index from text bytes to items.
 * An embedding level is settled for each byte first, with ICU's bidi algorithm run when the text
 * or the base direction calls for it, and text segments are then shaped against those levels.
 * Items, levels and index share one coordinate, the byte offset into the UTF-8 text. The CJK-Latin
 * spacing pass follows the shaping of all segments because it looks across item borders and
 * changes glyphs in place.
 */
#include "quorel/layout/inline/prepare.hpp"

#include <unicode/ubidi.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cmath>

#include "quorel/layout/inline/shaping.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::layout {

namespace {

// Consumes at least one byte per call, so loops stepping by the returned offset end even on
// malformed UTF-8, which comes back as U+FFFD. For "é" at 0 the result is {U+00E9, 2}. `at` must
// lie before the end of the text.
std::pair<UChar32, std::size_t> char_at(std::string_view text, std::size_t at) {
    int32_t i = int32_t(at);
    UChar32 c;
    U8_NEXT(text.data(), i, int32_t(text.size()), c);
    if (c < 0) c = 0xFFFD;
    return {c, std::size_t(i)};
}

}  // namespace

void BidiAnalysis::Closer::operator()(UBiDi* bidi) const {
    ubidi_close(bidi);
}

// ICU's bidi works on UTF-16, so the text is converted with an offset map in each direction and
// the levels are spread back over the bytes. For "aé" (3 bytes, 2 units) to_utf16_ is 0, 1, 1, 2
// and to_utf8_ is 0, 1, 3. Oversized text or an ICU error gives nullopt.
std::optional<BidiAnalysis> BidiAnalysis::analyse(std::string_view text, uint8_t base_level) {
    // ICU lengths are int32_t. UTF-16 units never outnumber UTF-8 bytes, so this check covers the
    // narrowing casts below as well.
    if (text.size() > std::size_t(INT32_MAX)) return std::nullopt;
    BidiAnalysis out;
    out.to_utf16_.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size();) {
        auto [c, next] = char_at(text, i);
        for (std::size_t b = i; b < next; ++b) out.to_utf16_.push_back(out.utf16_.size());
        out.to_utf8_.push_back(i);
        if (U_IS_BMP(c)) {
            out.utf16_.push_back(char16_t(c));
        } else {
            // A surrogate pair takes two units, so its byte offset goes in twice to keep to_utf8_
            // parallel to utf16_.
            out.to_utf8_.push_back(i);
            out.utf16_.push_back(char16_t(U16_LEAD(c)));
            out.utf16_.push_back(char16_t(U16_TRAIL(c)));
        }
        i = next;
    }
    out.to_utf16_.push_back(out.utf16_.size());
    out.to_utf8_.push_back(text.size());

    UErrorCode status = U_ZERO_ERROR;
    out.bidi_.reset(ubidi_openSized(int32_t(out.utf16_.size()), 0, &status));
    if (U_FAILURE(status) || !out.bidi_) return std::nullopt;
    // ICU keeps a pointer to this text instead of a copy, so utf16_ must stay unchanged while
    // bidi_ is in use.
    ubidi_setPara(out.bidi_.get(), reinterpret_cast<const UChar*>(out.utf16_.data()),
                  int32_t(out.utf16_.size()), UBiDiLevel(base_level), nullptr, &status);
    if (U_FAILURE(status)) return std::nullopt;
    // For empty text the pointer stays null, and the loop below has no byte to read through it.
    const UBiDiLevel* levels =
        out.utf16_.empty() ? nullptr : ubidi_getLevels(out.bidi_.get(), &status);
    if (U_FAILURE(status)) return std::nullopt;
    out.levels_.resize(text.size());
    for (std::size_t b = 0; b < text.size(); ++b) out.levels_[b] = levels[out.to_utf16_[b]];
    return out;
}

bool plainly_left_to_right(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto [c, next] = char_at(text, i);
        // Below U+0590 only the explicit formatting characters could matter,
        // and they all lie higher up.
        if (c >= 0x0590) {
            switch (u_charDirection(c)) {
                case U_RIGHT_TO_LEFT:
                case U_RIGHT_TO_LEFT_ARABIC:
                case U_ARABIC_NUMBER:
                case U_LEFT_TO_RIGHT_EMBEDDING:
                case U_LEFT_TO_RIGHT_OVERRIDE:
                case U_RIGHT_TO_LEFT_EMBEDDING:
                case U_RIGHT_TO_LEFT_OVERRIDE:
                case U_POP_DIRECTIONAL_FORMAT:
                case U_LEFT_TO_RIGHT_ISOLATE:
                case U_RIGHT_TO_LEFT_ISOLATE:
                case U_FIRST_STRONG_ISOLATE:
                case U_POP_DIRECTIONAL_ISOLATE:
                    return false;
                default:
                    break;
            }
        }
        i = next;
    }
    return true;
}

PreparedParagraph prepare(PassContext& engine, const ParagraphSettings& settings,
                          std::string_view text, std::vector<InlineSegment> segments,
                          TextSpanTable spans) {
    TimingScope timing("prepare");
    const uint8_t base = settings.dir == Direction::RTL ? 1 : 0;

    std::optional<BidiAnalysis> bidi;
    // A right-to-left base needs the analysis even for pure Latin text, whose letters get level 2
    // there. If the analysis fails, the flat levels below stand in.
    if (base != 0 || !plainly_left_to_right(text)) bidi = BidiAnalysis::analyse(text, base);
    std::vector<uint8_t> flat;
    std::span<const uint8_t> levels;
    if (bidi) {
        levels = bidi->levels();
    } else {
        flat.assign(text.size(), base);
        levels = flat;
    }
    bool bidirectional = false;
    // Parity gives the direction, so level 2 under base 0 does not count as mixed, while level 2
    // under base 1 does.
    for (uint8_t level : levels) bidirectional |= (level & 1) != base;

    PreparedParagraph out;
    out.settings = &settings;
    out.text = text;
    out.items.reserve(segments.size());
    // Segments carry lengths but no offsets, so they must come in text order and cover the text
    // without gaps.
    std::size_t cursor = 0;
    std::vector<ShapedRange> runs;
    for (InlineSegment& segment : segments) {
        if (TextSegment* t = std::get_if<TextSegment>(&segment)) {
            runs.clear();
            shape_runs(runs, engine, text, levels, {cursor, cursor + t->length}, t->styles);
            for (ShapedRange& r : runs)
                out.items.push_back({r.range, InlineItem(std::move(r.run))});
            cursor += t->length;
        } else {
            InlineItem& item = std::get<InlineItem>(segment);
            const std::size_t length = item.text_length();
            out.items.push_back({{cursor, cursor + length}, std::move(item)});
            cursor += length;
        }
    }

    out.index.reserve(text.size());
    // Appending works as indexing because the items are expected to abut from byte 0: ranges [0,3)
    // and [3,5) give 0, 0, 0, 1, 1. Items without text add no entry.
    for (std::size_t i = 0; i < out.items.size(); ++i)
        for (std::size_t b = out.items[i].range.start; b < out.items[i].range.end; ++b)
            out.index.push_back(uint32_t(i));

    if (settings.cjk_latin_spacing) cjk_latin_spacing_pass(out.items);
    // `levels` may view into this analysis, so the move has to wait until shaping is done.
    if (bidirectional) out.bidi = std::move(bidi);
    out.spans = std::move(spans);
    return out;
}

// --- CJK–Latin spacing --------------------------------------------------------------

namespace {

// U+30FC is named by character because Unicode gives it the Common script, which the script tests
// would miss.
bool is_cj(const RunGlyph& g) {
    return g.script == USCRIPT_HAN || g.script == USCRIPT_HIRAGANA ||
           g.script == USCRIPT_KATAKANA || g.ch == U'\u30FC';
}

bool is_latin_like(const RunGlyph& g) {
    const char32_t c = g.ch;
    if (c == '#' || c == '$' || c == '%' || c == '&' || (c >= '0' && c <= '9')) return true;
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode script = uscript_getScript(UChar32(c), &status);
    if (U_FAILURE(status)) return false;
    return script == USCRIPT_LATIN || script == USCRIPT_GREEK || script == USCRIPT_CYRILLIC;
}

double finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// A glyph of the walk with its run's script shift (0 none, 1 sub, 2 super);
// a null glyph stands for an item that ends the neighbourhood.
struct Slot {
    RunGlyph* glyph = nullptr;
    int shift = 0;
};

}  // namespace

// Flattens the glyphs of all items into one walk, then widens each CJ glyph beside a Latin-like
// one. With such neighbours on both sides a glyph gains 0.5 advance, 0.25 offset and 0.125 shrink
// per side.
void cjk_latin_spacing_pass(std::span<PreparedItem> items) {
    std::vector<Slot> walk;
    for (PreparedItem& entry : items) {
        InlineItem& item = entry.item;
        // Tags leave no slot, so glyphs on either side of one still count as neighbours.
        if (item.tag()) continue;
        ShapedRun* run = item.text_mut();
        if (!run) {
            walk.push_back({});
            continue;
        }
        if (run->glyphs.kept().empty()) continue;
        std::optional<ShiftSettings> shift = text_shift_in(run->styles);
        const int kind = !shift ? 0 : shift->kind == ShiftKind::Sub ? 1 : 2;
        for (RunGlyph& g : glyph_view_to_mut(*run)) walk.push_back({&g, kind});
    }
    for (std::size_t i = 0; i < walk.size(); ++i) {
        RunGlyph* g = walk[i].glyph;
        if (!g || !is_cj(*g)) continue;
        const Slot* next = i + 1 < walk.size() ? &walk[i + 1] : nullptr;
        const Slot* prev = i > 0 ? &walk[i - 1] : nullptr;
        if (next && next->glyph && is_latin_like(*next->glyph) && next->shift == walk[i].shift) {
            g->advance = finite(g->advance + 0.25);
            g->elasticity.shrink_right = finite(g->elasticity.shrink_right + 0.125);
        }
        if (prev && prev->glyph && is_latin_like(*prev->glyph) && prev->shift == walk[i].shift) {
            g->advance = finite(g->advance + 0.25);
            // Space on the left needs the glyph moved as well; the advance alone would put all of
            // it on the right.
            g->offset_x = finite(g->offset_x + 0.25);
            g->elasticity.shrink_left = finite(g->elasticity.shrink_left + 0.125);
        }
    }
}

}  // namespace quorel::layout
