#pragma once
// The state of one equation's layout and the pieces of math layout that
// share it: font selection, glyphs, text and the element dispatch.
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "quorel/foundations/content.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/styles.hpp"
#include "quorel/layout/math/fragment.hpp"
#include "quorel/layout/math/run.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/query/locator.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/text/font/font.hpp"

namespace quorel::layout {

using MathStep = DiagResult<std::monostate>;

struct MathContext {
    MathContext(PassContext& engine, const Locator& locator, LayoutRegion region, Font font)
        : engine(engine), base(locator), locator(locator), region(region), fonts{std::move(font)} {}

    PassContext& engine;
    // The equation's locator; realization of nested content derives from it.
    Locator base;
    LocatorSplit locator;
    LayoutRegion region;
    // The last is the current math font; never empty.
    std::vector<Font> fonts;
    std::vector<MathFragment> fragments;
    // How many bodies are being laid out inside one another; nested
    // attachments and fractions recurse natively, so this is bounded.
    std::size_t depth = 0;

    const Font& font() const { return fonts.back(); }
    void push(MathFragment fragment) { fragments.push_back(std::move(fragment)); }
    Locator next_locator(NodeSpan span);
};

// The first family of the text's `font` list (then the text fallback
// families) whose face loads and that covers every character; "no font
// could be found" at `span` without one.
DiagResult<Font> select_math_font(PassContext& engine, const StyleChain& styles, NodeSpan span);
// Warns once at `span` when the face has no math table.
void check_math_font(const Font& font, PassContext& engine, NodeSpan span);
// The font's script percentages as the equation's style property.
Styles script_percents_styles(const Font& font);

// A fresh fragment list for `content`, the outer one kept.
DiagResult<MathRun> math_collect_run(MathContext& ctx, const Content& content, StyleChain styles);
DiagResult<std::vector<MathFragment>> math_collect_fragments(MathContext& ctx,
                                                             const Content& content,
                                                             StyleChain styles);
// Realizes the content and appends the fragments of each element.
MathStep math_layout_sequence(MathContext& ctx, const Content& content, StyleChain styles);
MathStep math_layout_element(const Content& element, MathContext& ctx, StyleChain styles);
using MathLayoutRoutine = MathStep (*)(const Content&, MathContext&, StyleChain);
// The layout of a math element's own kind; none for anything else.
MathLayoutRoutine math_layout_row(const ElementRecord& element);

// A glyph of exactly one grapheme; none when no font gives one.
DiagResult<std::optional<MathGlyphFragment>> glyph_fragment_from_text(MathContext& ctx,
                                                                      const StyleChain& styles,
                                                                      std::string_view text,
                                                                      NodeSpan span);
DiagResult<std::optional<MathGlyphFragment>> glyph_fragment_from_char(MathContext& ctx,
                                                                      const StyleChain& styles,
                                                                      char32_t c, NodeSpan span);

MathStep layout_math_symbol(const Content& symbol, MathContext& ctx, StyleChain styles);
MathStep layout_math_text(const Content& text, MathContext& ctx, StyleChain styles);
MathStep layout_math_attach(const Content& attach, MathContext& ctx, StyleChain styles);
MathStep layout_math_mat(const Content& mat, MathContext& ctx, StyleChain styles);
MathStep layout_math_vec(const Content& vec, MathContext& ctx, StyleChain styles);
MathStep layout_math_cases(const Content& cases, MathContext& ctx, StyleChain styles);
MathStep layout_math_cancel(const Content& cancel, MathContext& ctx, StyleChain styles);

// The parts of fractions, roots, accents and decorations (parts.cpp).
// One fragment of `content` laid out under `styles`.
DiagResult<MathFragment> math_layout_part(MathContext& ctx, const Content& content,
                                          const StyleChain& styles);
// A symbol element of `text` carrying `span`, and its one fragment.
Content math_symbol_content(std::string_view text, NodeSpan span);
DiagResult<MathFragment> math_layout_symbol_part(MathContext& ctx, std::string_view text,
                                                 NodeSpan span, const StyleChain& styles);
// The text fill as a rule's paint: gradients and tilings relative to the parent.
Paint math_rule_paint(const StyleChain& styles);
// A horizontal rule from `at` running `length` to the right: butt cap,
// miter join, miter limit 4, no dash.
void push_math_rule(Frame& frame, Point at, AbsoluteLength length, AbsoluteLength thickness,
                    Paint paint, NodeSpan span);
// `em` ems at the math-size-scaled text size of `styles`.
AbsoluteLength math_em(double em, const StyleChain& styles);
// The current font's math axis height at the math-size-scaled text size.
AbsoluteLength math_axis_height(const MathContext& ctx, const StyleChain& styles);
// The font whose constants apply to a laid-out part, and its size: a
// glyph's own; else the current font with the frame's font size or the
// scaled text size.
struct MathPartFont {
    const Font* font;
    AbsoluteLength size;
    AbsoluteLength em(double value) const;
};
MathPartFont math_part_font(const MathContext& ctx, const MathFragment& fragment,
                            const StyleChain& styles);

MathStep layout_fraction(const Content& frac, MathContext& ctx, StyleChain styles);
MathStep layout_binomial(const Content& binom, MathContext& ctx, StyleChain styles);
MathStep layout_root(const Content& root, MathContext& ctx, StyleChain styles);
MathStep layout_accent(const Content& accent, MathContext& ctx, StyleChain styles);
// The lines and the eight spreaders over and under content.
MathLayoutRoutine math_underover_routine(const ElementRecord& element);
MathStep layout_math_limits(const Content& limits, MathContext& ctx, StyleChain styles);
MathStep layout_math_scripts(const Content& scripts, MathContext& ctx, StyleChain styles);
MathStep layout_math_primes(const Content& primes, MathContext& ctx, StyleChain styles);
// The kerning that moves a script towards (negative) or away from the base.
AbsoluteLength script_kern(const MathFragment& base, const MathFragment& script,
                           AbsoluteLength shift, Corner corner);
MathStep layout_math_lr(const Content& lr, MathContext& ctx, StyleChain styles);
MathStep layout_math_mid(const Content& mid, MathContext& ctx, StyleChain styles);
// Removes a weak spacing right after an opening delimiter and right before
// a closing one of the inner range [start, end).
void drop_weak_spacing_at_delimiters(std::vector<MathFragment>& fragments, std::size_t inner_start,
                                     std::size_t inner_end, bool opening, bool closing);
MathStep layout_math_class(const Content& element, MathContext& ctx, StyleChain styles);
MathStep layout_math_op(const Content& op, MathContext& ctx, StyleChain styles);
MathStep layout_math_stretch(const Content& stretch, MathContext& ctx, StyleChain styles);

}  // namespace quorel::layout
