// Delimiters that grow with what they enclose (`lr`), and the glyphs inside
// that grow along with them (`mid`). Neither makes a frame: the body's
// fragments join the surrounding run so that class spacing applies across.
#include <algorithm>
#include <vector>

#include "context.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/lr.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/timing.hpp"
#include "stretch.hpp"

namespace quorel::layout {

namespace {

// Lays out a delimited body in one pass: collect the fragments, measure how far they reach from
// the axis, stretch the outer delimiters and the marked middle glyphs to that reach, then hand the
// fragments to the context in their old order. The two entry points talk through `mid_stretch`:
// layout_math_mid sets it to false on its glyphs, and layout_math_lr stretches those and sets it
// to true. The extent is taken before anything is stretched, so each glyph is fitted to the
// original content and not to a neighbour that has already grown.
bool is_delimiter(const MathFragment& fragment) {
    if (!fragment.glyph() && !fragment.frame()) return false;
    const MathClass c = fragment.math_class();
    return c == MathClass::Opening || c == MathClass::Closing || c == MathClass::Fence;
}

// The font whose axis a fragment sits on, and its size there.
AbsoluteLength axis_height_of(const MathFragment& fragment, const MathContext& ctx,
                              const StyleChain& styles) {
    // A glyph brings its own font and size, which may differ from the context's. Other fragments
    // are measured with the context's font, at the frame's size or else at the text size scaled
    // for the math style.
    if (const MathGlyphFragment* g = fragment.glyph())
        return finite_length(math_constants(g->run.font).axis_height * g->run.size.to_raw());
    const AbsoluteLength size =
        fragment.frame() ? fragment.frame()->font_size
                         : scale_for_math_size(text_size_in(styles), EmLength::zero(), styles);
    return finite_length(math_constants(ctx.font()).axis_height * size.to_raw());
}

// A tenth of the fragment's font size; a fragment without a font size gets zero.
AbsoluteLength shortfall_of(const MathFragment& fragment) {
    const std::optional<AbsoluteLength> size = fragment.font_size();
    return finite_length(0.1 * size.value_or(AbsoluteLength()).to_raw());
}

}  // namespace

// The range is half open, and its first and last fragments are the delimiters themselves, so the
// candidates are the second and the second to last. In a list of three, such as a delimiter, a
// weak space and a delimiter, both indices name the same fragment and it is dropped once.
void drop_weak_spacing_at_delimiters(std::vector<MathFragment>& fragments, std::size_t inner_start,
                                     std::size_t inner_end, bool opening, bool closing) {
    // Indices of the list as it stands; one past either end of a
    // one-fragment range lies outside the list and is ignored.
    auto weak_at = [&](std::size_t i) {
        if (i >= fragments.size()) return false;
        const MathSpacing* s = std::get_if<MathSpacing>(&fragments[i].repr());
        return s && s->weak;
    };
    std::optional<std::size_t> after_open;
    std::optional<std::size_t> before_close;
    if (opening && weak_at(inner_start + 1)) after_open = inner_start + 1;
    // The test for 2 comes first because the index is unsigned and the subtraction would wrap.
    if (closing && inner_end >= 2 && weak_at(inner_end - 2)) before_close = inner_end - 2;
    if (!after_open && !before_close) return;
    std::vector<MathFragment> kept;
    kept.reserve(fragments.size());
    // An empty optional compares unequal to every index, so a side without weak spacing needs no
    // test of its own.
    for (std::size_t i = 0; i < fragments.size(); ++i)
        if (i != after_open && i != before_close) kept.push_back(std::move(fragments[i]));
    fragments = std::move(kept);
}

MathStep layout_math_lr(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.lr", element.span().bits);
    const LrElem& e = *content_as<LrElem>(element);
    const Content* body = &e.body;
    // The equation is unwrapped before the nested `lr` is looked for, so an `lr` inside an
    // equation is found too. A nested `lr` of full size is merged into this one; one with another
    // size stays in the body and is laid out with its own size.
    if (const EquationElem* eq = content_as<EquationElem>(*body)) body = &eq->body;
    if (const LrElem* inner = content_as<LrElem>(*body))
        if (lr_size(*inner, styles) == Relative::one()) body = &inner->body;

    std::vector<MathFragment> fragments = QTRY(math_collect_fragments(ctx, *body, styles));

    // Transparent fragments at the ends would hide the delimiters, so the range [start, end) skips
    // them. They stay in the list and are still pushed below.
    std::size_t start = 0;
    std::size_t end = fragments.size();
    while (start < end && fragments[start].is_transparent()) ++start;
    while (end > start && fragments[end - 1].is_transparent()) --end;

    AbsoluteLength extent;
    // The delimiters grow evenly about the axis, so the larger reach counts twice. With ascent 10,
    // descent 4 and axis height 2.5, the reaches are 7.5 and 6.5, and the reference is 15. An
    // empty range leaves it at zero.
    for (std::size_t i = start; i < end; ++i) {
        const AbsoluteLength axis = axis_height_of(fragments[i], ctx, styles);
        extent = std::max({extent, fragments[i].ascent() - axis, fragments[i].descent() + axis});
    }
    const AbsoluteLength reference = finite_length(2.0 * extent.to_raw());
    const Relative size = lr_size(e, styles);
    const ResolvedRelative amount{size.ratio,
                                  resolve_em_in_math(size.length.abs, size.length.em, styles)};
    auto stretch = [&](MathFragment& fragment) {
        stretch_glyph(ctx, fragment, Axis::Y, reference, amount, shortfall_of(fragment));
    };

    // A lone delimiter is stretched but keeps its class. With two or more fragments the position
    // decides: a fence at the start becomes Opening and one at the end Closing, which the spacing
    // step below relies on.
    if (end - start == 1) {
        if (is_delimiter(fragments[start])) stretch(fragments[start]);
    } else if (end - start >= 2) {
        if (is_delimiter(fragments[start])) {
            stretch(fragments[start]);
            fragments[start].set_math_class(MathClass::Opening);
        }
        if (is_delimiter(fragments[end - 1])) {
            stretch(fragments[end - 1]);
            fragments[end - 1].set_math_class(MathClass::Closing);
        }
    }

    for (std::size_t i = start; i < end; ++i) {
        MathGlyphFragment* g = fragments[i].glyph();
        // Just the glyphs that hold false are waiting. Setting true afterwards keeps an enclosing
        // `lr` from stretching the same glyph again to its own extent.
        if (!g || g->mid_stretch != false) continue;
        stretch(fragments[i]);
        g->mid_stretch = true;
    }

    // The classes are read here, after the stretching step has set them. The range must not be
    // empty, since both ends are indexed.
    if (start < end)
        drop_weak_spacing_at_delimiters(fragments, start, end,
                                        fragments[start].math_class() == MathClass::Opening,
                                        fragments[end - 1].math_class() == MathClass::Closing);
    for (MathFragment& fragment : fragments) ctx.push(std::move(fragment));
    return std::monostate{};
}

MathStep layout_math_mid(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.mid", element.span().bits);
    const MidElem& e = *content_as<MidElem>(element);
    std::vector<MathFragment> fragments = QTRY(math_collect_fragments(ctx, e.body, styles));
    for (MathFragment& fragment : fragments) {
        if (MathGlyphFragment* g = fragment.glyph()) {
            // The mark asks the enclosing layout_math_lr to stretch the glyph. The Relation class
            // also keeps is_delimiter from taking it for an outer delimiter when it stands at an
            // end. Fragments that are not glyphs pass through unchanged.
            g->mid_stretch = false;
            g->math_class = MathClass::Relation;
        }
    }
    for (MathFragment& fragment : fragments) ctx.push(std::move(fragment));
    return std::monostate{};
}

}  // namespace quorel::layout
