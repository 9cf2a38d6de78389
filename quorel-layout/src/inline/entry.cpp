#include "quorel/layout/inline/entry.hpp"

#include <unicode/utf8.h>

#include <cmath>
#include <utility>
#include <vector>

#include "../flow/fields.hpp"
#include "line_reuse.hpp"
#include "quorel/layout/inline/collect.hpp"
#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "quorel/model/list_nesting.hpp"
#include "quorel/model/par_line_marker.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/text/text_direction.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel::layout {

namespace {

double finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}
double nan_to_zero(double v) {
    return std::isnan(v) ? 0.0 : v;
}

bool inside_a_list(const StyleChain& styles) {
    return sum_list_depth(styles) != 0 || !fold_enum_parents(styles).numbers.empty() ||
           style_get_terms_within(styles);
}

// Whether the first line is indented at this position, before alignment.
bool indent_considered(ParagraphSituation position, const FirstLineIndent& indent,
                       const StyleChain& styles) {
    switch (position) {
        case ParagraphSituation::AfterParagraph:
            return true;
        case ParagraphSituation::AfterBlock:
            return indent.all;
        case ParagraphSituation::First:
            break;
    }
    return indent.all && !inside_a_list(styles);
}

AbsoluteLength first_line_indent(const ParagraphSettings& settings,
                                 std::optional<ParagraphSituation> position,
                                 const FirstLineIndent& indent, const StyleChain& styles) {
    const Length& amount = indent.amount;
    if (!position || (amount.abs.to_raw() == 0 && amount.em.get() == 0)) return {};
    if (!indent_considered(*position, indent, styles)) return {};
    // Only lines that start at the start side of the text are indented.
    const bool rtl = settings.dir == Direction::RTL || settings.dir == Direction::BTT;
    if (settings.align != (rtl ? FixedAlignment::End : FixedAlignment::Start)) return {};
    double em = finite_or_zero(amount.em.get() * settings.font_size.to_raw());
    return AbsoluteLength::raw(finite_or_zero(amount.abs.to_raw() + em));
}

// The paragraph's hyphenation and whether every group shares its language.
void check_groups(ParagraphSettings& settings, std::span<const ContentWithChain> pieces,
                  const StyleChain& styles) {
    const Smart<bool> own = text_hyphenate_in(styles);
    const Lang lang = text_lang_in(styles);
    bool mixed = false;
    bool same_lang = true;
    const StyleChain* last = nullptr;
    for (const ContentWithChain& piece : pieces) {
        if (last && *last == piece.chain) continue;
        last = &piece.chain;
        Smart<bool> h = text_hyphenate_in(piece.chain);
        if (own.is_auto() ? !h.is_auto() : h.custom != own.custom) mixed = true;
        if (text_lang_in(piece.chain) != lang) same_lang = false;
        if (mixed && !same_lang) break;
    }
    if (mixed)
        settings.hyphenate = std::nullopt;
    else
        settings.hyphenate = own.is_auto() ? settings.justify : *own.custom;
    if (same_lang)
        settings.lang = lang;
    else
        settings.lang = std::nullopt;
}

}  // namespace

ParProperties par_properties(const Content* par, const StyleChain& styles) {
    const ParElem* elem = par ? content_as<ParElem>(*par) : nullptr;
    ParProperties out;
    out.hanging_indent = fields::resolve_length(fields::par_hanging_indent(elem, styles), styles);
    out.first_line_indent = fields::par_first_line_indent(elem, styles);
    out.linebreaks = fields::par_linebreaks(elem, styles);
    out.justify = fields::par_justify(elem, styles);
    return out;
}

ParagraphSettings derive_paragraph_settings(std::span<const ContentWithChain> pieces,
                                            const StyleChain& styles,
                                            std::optional<ParagraphSituation> position,
                                            const ParProperties& properties) {
    ParagraphSettings s;
    s.justify = properties.justify;
    if (properties.linebreaks.is_auto())
        s.linebreaks = s.justify ? LineBreakMode::Optimized : LineBreakMode::Simple;
    else
        s.linebreaks = *properties.linebreaks.custom == LineBreakStrategy::Optimized
                           ? LineBreakMode::Optimized
                           : LineBreakMode::Simple;
    s.font_size = fields::text_size(styles);
    s.dir = fields::text_direction(styles);
    s.align = fields::flow_alignment(styles).x;
    s.first_line_indent = first_line_indent(s, position, properties.first_line_indent, styles);
    s.hanging_indent = position ? properties.hanging_indent : AbsoluteLength{};
    s.line_marker = par_line_marker_in(styles);
    check_groups(s, pieces, styles);
    s.fallback = text_fallback_in(styles);
    s.cjk_latin_spacing = text_cjk_latin_spacing_in(styles) != CjkLatinSpacing::None;
    s.costs = text_costs_in(styles);
    s.justification_limits = par_justification_limits(styles);
    return s;
}

namespace {

// Paragraphs this long that the hard breaks cut into pieces (a code block's
// lines) are laid out piece by piece.
constexpr std::size_t kPiecewiseText = 16384;

struct Cut {
    std::size_t segment;  // the first segment of the next piece
    std::size_t offset;   // the first byte of the next piece
};

// Whether the text holds a character at or above U+2E80, where the CJK
// radicals, kana and ideographs begin: only those take CJK-Latin spacing.
bool has_cjk_ideographs_or_kana(std::string_view text) {
    for (int32_t i = 0; i < int32_t(text.size());) {
        UChar32 c;
        U8_NEXT(text.data(), i, int32_t(text.size()), c);
        if (c >= 0x2E80) return true;
    }
    return false;
}

// Whether nothing ties one line of the paragraph to another but where it
// starts (and the dash of the line before): no bidi reordering, no indent
// of the first or the other lines, no justification or optimised breaking,
// no CJK-Latin spacing to apply, and lines placed at their start (a line's
// frame takes the paragraph's width, set once all are known).
bool lines_stand_alone(const ParagraphSettings& settings, std::string_view text,
                       Dimensions region) {
    if (!region.width.is_finite()) return false;
    if (settings.justify || settings.linebreaks != LineBreakMode::Simple ||
        settings.dir == Direction::RTL || settings.align != FixedAlignment::Start ||
        !settings.first_line_indent.is_zero() || !settings.hanging_indent.is_zero())
        return false;
    if (text.find("\u2028") != std::string_view::npos || !plainly_left_to_right(text)) return false;
    return !(settings.cjk_latin_spacing && has_cjk_ideographs_or_kana(text));
}

// Where the paragraph may be laid out as pieces that end in a line break:
// after each text segment ending in "\n" and the empty items that follow it
// (the line before keeps those), at a boundary of the span table. A piece's
// lines are then the ones the whole paragraph would break, and they commit
// to the same frames, provided its lines stand alone. None when the
// paragraph is short or they do not.
std::vector<Cut> hard_break_cuts(const ParagraphSettings& settings,
                                 const CollectedParagraph& collected, Dimensions region) {
    const std::string_view text = collected.text;
    if (text.size() < kPiecewiseText || !lines_stand_alone(settings, text, region)) return {};

    const std::span<const TextSpanTable::Entry> entries = collected.spans.entries();
    const std::vector<InlineSegment>& segments = collected.segments;
    std::vector<Cut> cuts;
    std::size_t offset = 0;
    for (std::size_t i = 0; i < segments.size();) {
        const TextSegment* t = std::get_if<TextSegment>(&segments[i]);
        offset += t ? t->length : std::get<InlineItem>(segments[i]).text_length();
        ++i;
        if (!t || t->length == 0 || text[offset - 1] != '\n') continue;
        while (i < segments.size()) {
            const InlineItem* item = std::get_if<InlineItem>(&segments[i]);
            if (!item || item->text_length() != 0) break;
            ++i;
        }
        if (i == segments.size() || offset == text.size()) break;
        const std::size_t entry = collected.spans.entry_index_at(offset);
        if (entry < entries.size() && entries[entry].start == offset) cuts.push_back({i, offset});
    }
    return cuts;
}

// The span table of the bytes from `start` to `end`, both entry boundaries.
TextSpanTable spans_between(const TextSpanTable& spans, std::size_t start, std::size_t end) {
    TextSpanTable out;
    const std::span<const TextSpanTable::Entry> entries = spans.entries();
    for (std::size_t i = spans.entry_index_at(start); i < entries.size(); ++i) {
        if (entries[i].start >= end) break;
        out.push(entries[i].length, entries[i].span);
    }
    return out;
}

// The paragraph laid out piece by piece between the cuts, so that what
// shaping and breaking hold lives for one piece only.
DiagResult<Fragment> layout_in_pieces(PassContext& engine, const ParagraphSettings& settings,
                                      CollectedParagraph collected, std::span<const Cut> cuts,
                                      Dimensions region, bool expand, const Locator& locator) {
    const std::string_view text = collected.text;
    LocatorSplit split(locator);
    Fragment fragment;
    double widest = 0;
    bool fractional = false;
    bool any_lines = false;
    Cut from{0, 0};
    for (std::size_t c = 0; c <= cuts.size(); ++c) {
        const Cut to = c < cuts.size() ? cuts[c] : Cut{collected.segments.size(), text.size()};
        std::vector<InlineSegment> segments(
            std::make_move_iterator(collected.segments.begin() + std::ptrdiff_t(from.segment)),
            std::make_move_iterator(collected.segments.begin() + std::ptrdiff_t(to.segment)));
        PreparedParagraph prepared =
            prepare(engine, settings, text.substr(from.offset, to.offset - from.offset),
                    std::move(segments), spans_between(collected.spans, from.offset, to.offset));
        const std::vector<ParagraphLine> lines = break_lines(engine, prepared, region.width);
        for (const ParagraphLine& line : lines) {
            widest = std::max(widest, line.width.to_raw());
            fractional |= !line_fractions(line).is_zero();
            any_lines = true;
            fragment.push_back(
                QTRY(commit_line(engine, prepared, line, region.width, region.height, split)));
        }
        from = to;
    }
    // Lines at their start stand where they would at any width the
    // paragraph ends up with; only the frames take it.
    const AbsoluteLength width =
        paragraph_width(region, expand, fractional, any_lines, widest, AbsoluteLength::zero());
    if (width != region.width)
        for (std::size_t i = 0; i < fragment.size(); ++i)
            fragment[i].set_size({width, fragment[i].height()});
    return fragment;
}

}  // namespace

DiagResult<Fragment> layout_inline_content(PassContext& engine,
                                           std::span<const ContentWithChain> pieces,
                                           const Locator& locator, const StyleChain& styles,
                                           Dimensions region, bool expand,
                                           std::optional<ParagraphSituation> position,
                                           const ParProperties& properties) {
    const ParagraphSettings settings =
        derive_paragraph_settings(pieces, styles, position, properties);
    CollectedParagraph collected = QTRY(inline_collect(pieces, engine, locator, settings, region));
    if (const std::vector<Cut> cuts = hard_break_cuts(settings, collected, region); !cuts.empty())
        return layout_in_pieces(engine, settings, std::move(collected), cuts, region, expand,
                                locator);
    std::optional<LineReuse> reuse;
    if (LineReuse::wanted() && lines_stand_alone(settings, collected.text, region))
        reuse = LineReuse::begin(settings, collected, styles, region, expand, locator);
    PreparedParagraph prepared = prepare(engine, settings, collected.text,
                                         std::move(collected.segments), std::move(collected.spans));
    AbsoluteLength width =
        AbsoluteLength::raw(nan_to_zero(region.width.to_raw() - settings.hanging_indent.to_raw()));
    if (reuse) return reuse->lay_out(engine, prepared, width, region, expand, locator);
    std::vector<ParagraphLine> lines = break_lines(engine, prepared, width);
    return finalize(engine, prepared, lines, region, expand, locator);
}

DiagResult<Fragment> layout_paragraph(PassContext& engine, const Content& par, Locator locator,
                                      StyleChain styles, Dimensions base, bool expand,
                                      ParagraphSituation situation) {
    const ParElem& elem = *content_as<ParElem>(par);
    realize::RealizationArenas arenas;
    std::vector<realize::RealizedPair> pieces = QTRY(
        realize::realize(realize::PagedParagraph{}, engine, locator, arenas, elem.body, styles));
    return layout_inline_content(engine, pieces, locator, styles, base, expand, situation,
                                 par_properties(&par, styles));
}

DiagResult<Fragment> layout_inline(PassContext& engine, std::span<const ContentWithChain> pairs,
                                   Locator locator, StyleChain shared, Dimensions base,
                                   bool expand) {
    return layout_inline_content(engine, pairs, locator, shared, base, expand, std::nullopt,
                                 par_properties(nullptr, shared));
}

}  // namespace quorel::layout
