#include "quorel/layout/inline/entry.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "../flow/fields.hpp"
#include "quorel/layout/inline/collect.hpp"
#include "quorel/layout/inline/line.hpp"
#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/layout/inline/prepare.hpp"
#include "quorel/model/list_nesting.hpp"
#include "quorel/model/par_line_marker.hpp"
#include "quorel/model/structure_elements.hpp"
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

DiagResult<Fragment> layout_inline_content(PassContext& engine,
                                           std::span<const ContentWithChain> pieces,
                                           const Locator& locator, const StyleChain& styles,
                                           Dimensions region, bool expand,
                                           std::optional<ParagraphSituation> position,
                                           const ParProperties& properties) {
    const ParagraphSettings settings =
        derive_paragraph_settings(pieces, styles, position, properties);
    CollectedParagraph collected = QTRY(inline_collect(pieces, engine, locator, settings, region));
    PreparedParagraph prepared = prepare(engine, settings, collected.text,
                                         std::move(collected.segments), std::move(collected.spans));
    AbsoluteLength width =
        AbsoluteLength::raw(nan_to_zero(region.width.to_raw() - settings.hanging_indent.to_raw()));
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
