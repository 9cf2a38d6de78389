// Math glyphs: one grapheme shaped into exactly one glyph with the math
// families of its styles, and the glyph fragment made of it. Both steps are
// memoised: formulas repeat the same few glyphs constantly.
#include <hb.h>
#include <unicode/utf8.h>

#include <cmath>

#include "context.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/frames/modifiers.hpp"
#include "quorel/layout/inline/shaping.hpp"
#include "quorel/layout/math/shared.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/layout/math_memo.hpp"
#include "quorel/layout/value_conversions.hpp"
#include "quorel/math/style.hpp"
#include "quorel/symbols/symbol_constructor.hpp"
#include "quorel/text/font/face_description.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/font/shaping_request.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel::layout {

namespace {

// Advance and offsets are in em, not lengths, so one result serves different text sizes.
// `character` is the code point from which the class and the limits of the glyph are chosen.
struct ShapedGrapheme {
    Font font;
    char32_t character = 0;
    PlacedGlyph glyph;
    GlyphShift shift;
};
using ShapeResult = DiagResult<std::optional<ShapedGrapheme>>;

// Decodes the code point at byte `at`, with U+FFFD standing for malformed UTF-8. There must be a
// byte to read, which holds for the non-empty text that glyph_fragment_new insists on.
char32_t first_char(std::string_view text, std::size_t at = 0) {
    int32_t i = int32_t(at);
    UChar32 c = 0;
    U8_NEXT(text.data(), i, int32_t(text.size()), c);
    return c < 0 ? U'\uFFFD' : char32_t(c);
}

double em_or_zero(double units, const Font& font) {
    const double em = font.to_em(units);
    return std::isfinite(em) ? em : 0.0;
}

PlacedGlyph placed(uint16_t id, double advance, std::string_view text) {
    PlacedGlyph g;
    g.id = id;
    g.x_advance = advance;
    // The range end is 16 bits wide, so a longer text is clamped to 65535 instead of wrapping
    // round.
    g.range_end = uint16_t(std::min<std::size_t>(text.size(), 65535));
    return g;
}

bool is_used(const std::vector<Font>& used, const Font& font) {
    for (const Font& f : used)
        if (fonts_equal(f, font)) return true;
    return false;
}

// Tests just the code point at `at`, not the whole grapheme; a search that fails counts as not
// covered.
bool covers_text(const Regex& pattern, std::string_view text, std::size_t at) {
    int32_t next = int32_t(at);
    UChar32 c = 0;
    U8_NEXT(text.data(), next, int32_t(text.size()), c);
    auto found = regex_search(pattern, text.substr(at, std::size_t(next) - at), 0);
    return found && found->has_value();
}

// Tries one font per round, the families in their order and then one fallback, until a font yields
// a usable glyph. When all fail, the first unrestricted font tried supplies its glyph 0. The
// optional is empty if there was no such font or if shaping left no glyph at all; more than one
// glyph is an error.
ShapeResult shape_math_grapheme_body(const CompileHost& host, const FaceVariant& variant,
                                     std::span<const ShapingFeature> features,
                                     std::string_view language, bool fallback,
                                     std::string_view text, std::span<const FontFamily> families) {
    const FontBook& book = host.font_book();
    std::vector<Font> used;
    // Kept outside the loop so that each round resumes after the family where the last one
    // stopped. Together with the single fallback this makes the loop end.
    std::size_t next_family = 0;
    hb_buffer_t* buffer = hb_buffer_create();
    // Frees the buffer on every way out of the loop, the error return included.
    struct Release {
        hb_buffer_t* b;
        ~Release() { hb_buffer_destroy(b); }
    } release{buffer};
    const std::optional<std::string_view> lang =
        language.empty() ? std::nullopt : std::optional(language);
    std::vector<hb_feature_t> hb_features;
    for (const ShapingFeature& f : features)
        hb_features.push_back(hb_feature_t{f.tag, f.value, f.start, f.end});

    for (;;) {
        std::optional<Font> font;
        const Regex* covers = nullptr;
        while (!font && next_family < families.size()) {
            const FontFamily& family = families[next_family++];
            const auto id = font_book_select_family(book, font_family_name(family), variant);
            if (!id) continue;
            std::optional<Font> loaded = host.font(*id);
            // Two families can resolve to the same font, and shaping with it again would only miss
            // in the same way.
            if (!loaded || is_used(used, *loaded)) continue;
            font = std::move(loaded);
            covers = font_family_covers(family);
        }
        if (!font && fallback) {
            const FaceDescription* like = used.empty() ? nullptr : &used.front().description();
            if (auto id = font_book_select_fallback(book, like, variant, text)) {
                std::optional<Font> loaded = host.font(*id);
                if (loaded && !is_used(used, *loaded)) font = std::move(loaded);
            }
            // The fallback search is asked once.
            fallback = false;
        }
        if (!font) {
            if (used.empty()) return std::optional<ShapedGrapheme>();
            const Font& first = used.front();
            const double advance = font_advance(first, 0).value_or(0.0);
            return std::optional(ShapedGrapheme{first, first_char(text),
                                                placed(0, em_or_zero(advance, first), text),
                                                GlyphShift{}});
        }
        // A restricted font is not recorded, since it may be turned down for its character set
        // alone. A later unrestricted family with the same font must still get its turn.
        if (!covers) used.push_back(*font);

        // After shaping, the buffer holds glyphs instead of text, and clearing it also drops
        // direction, script and language, so each round sets them up again.
        hb_buffer_clear_contents(buffer);
        hb_buffer_add_utf8(buffer, text.data(), int(text.size()), 0, int(text.size()));
        hb_buffer_set_direction(buffer, HB_DIRECTION_LTR);
        hb_buffer_set_script(buffer, HB_SCRIPT_MATH);
        hb_buffer_set_language(
            buffer,
            lang ? hb_language_from_string(lang->data(), int(lang->size())) : HB_LANGUAGE_INVALID);
        // Characters such as variation selectors could otherwise leave an invisible glyph of their
        // own and trip the one-glyph check below. A text made of nothing else ends with count 0.
        hb_buffer_set_flags(buffer, HB_BUFFER_FLAG_REMOVE_DEFAULT_IGNORABLES);
        Rc<ShapePlan> plan =
            cached_shape_plan(*font, Direction::LTR, uint32_t(HB_SCRIPT_MATH), lang, features);
        hb_shape_plan_execute(plan->get(), font->shaping_font(), buffer, hb_features.data(),
                              unsigned(hb_features.size()));
        unsigned count = 0;
        const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
        const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, &count);
        if (count == 0) return std::optional<ShapedGrapheme>();
        if (count > 1) {
            std::string message = "shaping the text `";
            message += repr_string(text).view();
            message += "` yielded more than one glyph";
            return hinted_error_at_span(
                NodeSpan::detached(),
                HintedMessage{SharedString(message), SharedString("please report this as a bug")});
        }
        // Clusters are byte offsets into `text`, because it was added as UTF-8 from offset 0, so
        // they can index it directly.
        const std::size_t cluster = infos[0].cluster;
        // Glyph 0 is the font's mark for a missing character, so the next font gets its try.
        if (infos[0].codepoint == 0) continue;
        if (covers && !covers_text(*covers, text, cluster)) continue;
        PlacedGlyph g =
            placed(uint16_t(infos[0].codepoint), em_or_zero(positions[0].x_advance, *font), text);
        const GlyphShift shift{.x_offset = em_or_zero(positions[0].x_offset, *font),
                               .y_offset = em_or_zero(positions[0].y_offset, *font),
                               .y_advance = em_or_zero(positions[0].y_advance, *font)};
        return std::optional(ShapedGrapheme{*font, first_char(text, cluster), g, shift});
    }
}

bool one_grapheme(std::string_view text) {
    return !text.empty() && is_single_grapheme(text);
}

using GlyphResult = DiagResult<std::optional<MathGlyphFragment>>;

// The glyph with a detached span, in its result and its errors alike: the
// caller puts the span of its node on both.
GlyphResult glyph_fragment_new(const CompileHost& host, const StyleChain& styles,
                               std::string_view text) {
    // An internal error rather than a diagnostic: splitting the text into graphemes is the
    // caller's duty.
    if (!one_grapheme(text)) throw_internal_error("a math glyph of more than one grapheme");
    const FaceVariant variant = variant_from_styles(styles);
    const std::vector<ShapingFeature> features = collect_font_features(styles);
    const char* lang = hb_language_to_string(shaping_language(styles));
    const std::string_view language = lang ? std::string_view(lang) : std::string_view();
    const bool fallback = text_fallback_in(styles);
    const SharedVector<FontFamily> families = math_font_families(styles);
    const std::span<const FontFamily> family_span(families.data(), families.size());
    // Size, fill and stroke are not among these arguments, so styles that differ only there can
    // share one shaping result.
    ShapeResult shaped = math_shape_text_memoized<ShapeResult>(
        host, variant, features, language, fallback, text, family_span,
        [&](const CompileHost& tracked) {
            return shape_math_grapheme_body(tracked, variant, features, language, fallback, text,
                                            family_span);
        });
    if (!shaped) return std::unexpected(std::move(shaped).error());
    if (!*shaped) return std::optional<MathGlyphFragment>();
    ShapedGrapheme& result = **shaped;

    TextRun run(result.font);
    // Has to be set before the stroke, which is resolved against it, and before the metrics, which
    // scale by it.
    run.size = scale_for_math_size(text_size_in(styles), EmLength::zero(), styles);
    // A gradient or tiling spans the glyph's parent frame, not the glyph.
    run.fill = paint_relative_to_parent(text_fill_in(styles));
    if (const std::optional<Stroke>& stroke = text_stroke_in(styles).stroke)
        run.stroke =
            make_rc<const FixedStroke>(stroke_or_default(resolve_stroke_at(*stroke, run.size)));
    const Locale locale = styles_lang_region(styles);
    run.lang = locale.lang;
    run.region = locale.region;
    run.text = SharedString(text);
    const PlacedGlyph glyph = result.glyph;
    run.push_glyph(glyph, {}, result.shift);

    MathGlyphFragment fragment(std::move(run));
    // Keeps the advance as shaped, while glyph_fragment_update_metrics below may widen the run's
    // own glyph by the italics correction.
    fragment.base_glyph = glyph;
    fragment.base_shift = result.shift;
    // A class forced by the styles wins, then the character's own class, then Normal. The limits
    // ignore the forced class: `=` forced to Normal still gets LimitsMode::Always.
    fragment.math_class = style_get_equation_forced_class(styles).value_or(
        math_class_of(result.character).value_or(MathClass::Normal));
    fragment.limits = limits_for_char(result.character);
    fragment.math_size = style_get_equation_math_size(styles);
    const Length baseline = text_baseline_in(styles);
    fragment.shift = resolve_em_in_math(baseline.abs, baseline.em, styles);
    fragment.link_and_hide = link_hide_modifiers_from_styles(styles);
    glyph_fragment_update_metrics(fragment);
    return std::optional(std::move(fragment));
}

}  // namespace

// Sits in front of the memo and adds what differs from node to node. The span is not passed to the
// memo, so equal glyphs at different places can share an entry and receive their own spans here.
// The result is empty without a host or when no font could supply a glyph.
DiagResult<std::optional<MathGlyphFragment>> glyph_fragment_from_text(MathContext& ctx,
                                                                      const StyleChain& styles,
                                                                      std::string_view text,
                                                                      NodeSpan span) {
    if (!ctx.engine.host) return std::optional<MathGlyphFragment>();
    GlyphResult result = math_glyph_memoized<GlyphResult>(
        *ctx.engine.host, styles, text,
        [&](const CompileHost& host) { return glyph_fragment_new(host, styles, text); });
    if (!result) {
        DiagnosticList list = std::move(result).error();
        // A diagnostic that already has a span keeps it; only detached ones take the node's.
        for (Diagnostic& d : list.make_mut())
            if (d.span.is_detached()) d.span = span;
        return std::unexpected(std::move(list));
    }
    if (*result) {
        MathGlyphFragment& fragment = **result;
        fragment.run.set_spans(span);
        fragment.base_span = span;
    }
    return result;
}

// Encodes the character as UTF-8, at most four bytes, and goes on as text. A surrogate or a value
// above U+10FFFF cannot be encoded and gives an empty result, not an error.
DiagResult<std::optional<MathGlyphFragment>> glyph_fragment_from_char(MathContext& ctx,
                                                                      const StyleChain& styles,
                                                                      char32_t c, NodeSpan span) {
    char bytes[4];
    int32_t n = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(bytes), n, 4, UChar32(c), error);
    if (error) return std::optional<MathGlyphFragment>();
    return glyph_fragment_from_text(ctx, styles, std::string_view(bytes, std::size_t(n)), span);
}

}  // namespace quorel::layout
