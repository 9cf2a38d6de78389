// Laying content out inside an equation: realization in math mode, the
// font switch of restyled content, and the dispatch of each realized
// element to its layout.
#include "context.hpp"

#include "quorel/diag/route.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/inline/box.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/layout/spacing_elements.hpp"
#include "quorel/math/accent.hpp"
#include "quorel/math/attach.hpp"
#include "quorel/math/cancel.hpp"
#include "quorel/math/class.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/math/frac.hpp"
#include "quorel/math/lr.hpp"
#include "quorel/math/matrix.hpp"
#include "quorel/math/op.hpp"
#include "quorel/math/root.hpp"
#include "quorel/math/stretch.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/realize/realize.hpp"
#include "quorel/text/font/font_family.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::layout {

namespace {

// A compile-time constant, because resolved_field takes the field id as a template argument.
constexpr FieldId h_weak_id = element_field_id<HElem>("weak");

// Compares identity, not content: two chains holding equal styles in different places count as
// different. That is enough here, since a false result just leads on to the comparison of the font
// lists.
bool same_chain(const StyleChain& a, const StyleChain& b) {
    return a.entries == b.entries && a.len == b.len && a.tail == b.tail;
}

// Order counts: the same families listed in another order make a different list, as the order
// decides which font is selected.
bool same_font_list(const FontList& a, const FontList& b) {
    if (a.families.size() != b.families.size()) return false;
    for (std::size_t i = 0; i < a.families.size(); ++i)
        if (!font_families_equal(a.families[i], b.families[i])) return false;
    return true;
}

// Content that is not math: one frame in the context's region, centred on
// the axis when it brings no baseline.
MathStep math_layout_external(const Content& element, MathContext& ctx, StyleChain styles) {
    if (!ctx.engine.routines || !ctx.engine.routines->layout_frame)
        throw_internal_error("math laid out without the frame layout routine");
    const Locator locator = ctx.next_locator(element.span());
    Frame frame =
        QTRY(ctx.engine.routines->layout_frame(ctx.engine, element, locator, styles, ctx.region));
    if (!frame.baseline()) {
        // Baselines are measured from the top, so this puts the frame's middle one axis height
        // above the baseline: a frame 20 high with the axis at 3 gets its baseline at 13, and its
        // middle at 10.
        frame.set_baseline(frame.height() * 0.5 + math_axis_height(ctx, styles));
    }
    MathFrameFragment fragment = frame_fragment_new(styles, std::move(frame));
    fragment.word_spaced = true;
    fragment.transparent = content_is<PlaceElem>(element);
    ctx.push(std::move(fragment));
    return std::monostate{};
}

// Declared ahead because math_layout_sequence, which guards the depth, calls it before its
// definition.
MathStep math_layout_sequence_at_depth(MathContext& ctx, const Content& content, StyleChain styles);

}  // namespace

// Layout routines append to ctx.fragments, so the list is swapped for an empty one while the
// content is laid out. What was pushed is then taken out and the caller's list put back.
DiagResult<std::vector<MathFragment>> math_collect_fragments(MathContext& ctx,
                                                             const Content& content,
                                                             StyleChain styles) {
    std::vector<MathFragment> saved = std::exchange(ctx.fragments, {});
    auto done = math_layout_sequence(ctx, content, styles);
    // The outer list is restored before the error check, so a failed body leaves the caller's
    // fragments intact.
    std::vector<MathFragment> fragments = std::exchange(ctx.fragments, std::move(saved));
    if (!done) return std::unexpected(std::move(done).error());
    return fragments;
}

DiagResult<MathRun> math_collect_run(MathContext& ctx, const Content& content, StyleChain styles) {
    return math_run_with_spacing(QTRY(math_collect_fragments(ctx, content, styles)));
}

MathStep math_layout_sequence(MathContext& ctx, const Content& content, StyleChain styles) {
    // Nested bodies recurse on the native stack; past the limit an error at the content's span is
    // returned instead of going deeper.
    if (ctx.depth >= max_layout_depth)
        return hinted_error_at_span(content.span(), layout_depth_exceeded());
    ++ctx.depth;
    // The result is held rather than passed through QTRY, which would return early on an error and
    // leave the depth raised.
    MathStep done = math_layout_sequence_at_depth(ctx, content, styles);
    --ctx.depth;
    return done;
}

namespace {

MathStep math_layout_sequence_at_depth(MathContext& ctx, const Content& content,
                                       StyleChain styles) {
    // Declared before the pairs, so it is destroyed after them and lasts through the loop that
    // reads them.
    realize::RealizationArenas arenas;
    std::vector<realize::RealizedPair> pairs =
        QTRY(realize::realize(realize::MathBody{}, ctx.engine, ctx.base, arenas, content, styles));
    const FontList& outer = text_font_in(styles);
    for (const realize::RealizedPair& pair : pairs) {
        // An unchanged chain skips the list comparison. Restyling that leaves the font list alone,
        // such as a new fill, keeps the current font; a new list selects another font for this one
        // element.
        if (!same_chain(pair.chain, styles) && !same_font_list(text_font_in(pair.chain), outer)) {
            Font font = QTRY(select_math_font(ctx.engine, pair.chain, pair.content->span()));
            // Taken before the font is moved onto the stack. The styles stay alive in this scope
            // while the element is laid out under them.
            const Styles percents = script_percents_styles(font);
            ctx.fonts.push_back(std::move(font));
            auto done = math_layout_element(*pair.content, ctx, pair.chain.chain(percents));
            // Popped before the error is passed on, so the caller's font is current again on
            // failure as well.
            ctx.fonts.pop_back();
            QTRY(std::move(done));
            continue;
        }
        QTRY(math_layout_element(*pair.content, ctx, pair.chain));
    }
    return std::monostate{};
}

MathStep layout_align_point(const Content&, MathContext& ctx, StyleChain) {
    ctx.push(MathAlignmentPoint{});
    return std::monostate{};
}

struct MathLayoutRow {
    const ElementRecord* element;
    MathLayoutRoutine routine;
};

// Built on the first call and kept. An element type is matched by the address of its record, so a
// new math element needs a row here, unless math_underover_routine knows it.
const std::vector<MathLayoutRow>& math_layout_rows() {
    static const std::vector<MathLayoutRow> rows = {
        {&AlignPointElem::record(), &layout_align_point},
        {&AttachElem::record(), &layout_math_attach},
        {&MatElem::record(), &layout_math_mat},
        {&VecElem::record(), &layout_math_vec},
        {&CasesElem::record(), &layout_math_cases},
        {&CancelElem::record(), &layout_math_cancel},
        {&FracElem::record(), &layout_fraction},
        {&BinomElem::record(), &layout_binomial},
        {&RootElem::record(), &layout_root},
        {&AccentElem::record(), &layout_accent},
        {&LimitsElem::record(), &layout_math_limits},
        {&ScriptsElem::record(), &layout_math_scripts},
        {&PrimesElem::record(), &layout_math_primes},
        {&LrElem::record(), &layout_math_lr},
        {&MidElem::record(), &layout_math_mid},
        {&ClassElem::record(), &layout_math_class},
        {&OpElem::record(), &layout_math_op},
        {&StretchElem::record(), &layout_math_stretch},
    };
    return rows;
}

}  // namespace

MathLayoutRoutine math_layout_row(const ElementRecord& element) {
    for (const MathLayoutRow& row : math_layout_rows())
        if (row.element == &element) return row.routine;
    return math_underover_routine(element);
}

// The order of the tests matters: markers, spacing, text, symbols and boxes are handled first,
// then elements with a routine. What remains is an error if it claims math layout, and is
// otherwise laid out as foreign content.
MathStep math_layout_element(const Content& element, MathContext& ctx, StyleChain styles) {
    if (const TagElem* tag = content_as<TagElem>(element)) {
        ctx.push(MathFragment(tag->tag));
        return std::monostate{};
    }
    if (content_is<SpaceElem>(element)) {
        // The space's width comes from the current font, so it follows a font switch made in
        // math_layout_sequence_at_depth.
        const double em = math_constants(ctx.font()).space_width;
        ctx.push(MathSpace{resolve_em_in_math(AbsoluteLength(), EmLength::from(em), styles)});
        return std::monostate{};
    }
    if (content_is<LinebreakElem>(element)) {
        ctx.push(MathLinebreak{});
        return std::monostate{};
    }
    if (const HElem* h = content_as<HElem>(element)) {
        const Relative* rel = h->amount.as_rel();
        // An amount of 1em + 2pt becomes spacing. One with a ratio, such as 50%, or one that is
        // not relative at all pushes nothing and raises no error.
        if (rel && rel->ratio.get() == 0.0) {
            const bool weak = resolved_field<HElem, h_weak_id>(*h, styles);
            ctx.push(
                MathSpacing{resolve_em_in_math(rel->length.abs, rel->length.em, styles), weak});
        }
        return std::monostate{};
    }
    if (content_is<TextElem>(element)) return layout_math_text(element, ctx, styles);
    if (content_is<SymbolElem>(element)) return layout_math_symbol(element, ctx, styles);
    if (content_is<BoxElem>(element)) {
        const Locator locator = ctx.next_locator(element.span());
        Frame frame = QTRY(layout_box(element, ctx.engine, locator, styles, ctx.region.size));
        MathFrameFragment fragment = frame_fragment_new(styles, std::move(frame));
        fragment.word_spaced = true;
        ctx.push(std::move(fragment));
        return std::monostate{};
    }
    if (const MathLayoutRoutine routine = math_layout_row(element.element()))
        return routine(element, ctx, styles);
    // Without this check such an element would fall through to the frame layout routine instead of
    // being reported by name.
    if (element_has_capability(element.element(), capability::math_layout)) {
        Diagnostic error;
        error.span = element.span();
        error.severity = Severity::error;
        error.message = SharedString(std::string("internal error: the math element ") +
                                     std::string(element.element().name) + " has no layout");
        error.hints = SharedVector<SharedString>{SharedString("please report this as a bug")};
        return std::unexpected(single_diagnostic_list(std::move(error)));
    }
    return math_layout_external(element, ctx, styles);
}

}  // namespace quorel::layout
