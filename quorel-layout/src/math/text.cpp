// Letters, digits, operators and words inside an equation: symbols become
// one glyph per grapheme in the math alphabets, numbers one text-like line
// of glyphs, other text a frame of the paragraph layouter.
#include <hb-ot.h>
#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <memory>
#include <string>

#include "context.hpp"
#include "quorel/layout/inline/entry.hpp"
#include "quorel/layout/math/assembly.hpp"
#include "quorel/layout/math/shared.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/math/style.hpp"
#include "quorel/symbols/math_alphabet.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/utf8.hpp"

namespace quorel::layout {

namespace {

// One iterator per thread, because it carries the text and position of the current walk. If
// creation fails the null result is kept, and graphemes reports it as an internal error.
icu::BreakIterator* cluster_iterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

// Whether `text` is exactly one well-formed code point, which is always one
// grapheme: most symbols of a formula are.
bool one_code_point(std::string_view text) {
    // U8_NEXT reads a byte without checking for an empty string, so callers must rule that out
    // first, as graphemes does. It gives a negative value for ill-formed input.
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(text.data(), i, int32_t(text.size()), c);
    return c >= 0 && std::size_t(i) == text.size();
}

// The returned views point into `text`, which must outlive them.
std::vector<std::string_view> graphemes(std::string_view text) {
    std::vector<std::string_view> out;
    if (text.empty()) return out;
    if (one_code_point(text)) {
        out.push_back(text);
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
    icu::BreakIterator* breaks = cluster_iterator();
    if (!breaks || U_FAILURE(status)) {
        // Closed by hand because the throw below would skip the close at the end.
        if (utext) utext_close(utext);
        throw_internal_error("math: grapheme segmentation is unavailable");
    }
    breaks->setText(utext, status);
    // Boundaries over a UTF-8 UText are byte offsets, so they can be used for substr directly.
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next())
        out.push_back(text.substr(std::size_t(start), std::size_t(end - start)));
    utext_close(utext);
    return out;
}

// Ill-formed bytes reach the callback as U+FFFD, so a bad sequence does not end the walk.
template <class F>
void for_each_char(std::string_view text, F&& f) {
    int32_t i = 0;
    const int32_t n = int32_t(text.size());
    while (i < n) {
        UChar32 c = 0;
        U8_NEXT(text.data(), i, n, c);
        f(c < 0 ? U'\uFFFD' : char32_t(c));
    }
}

// One character may turn into several, so the iterator is drained.
void append_styled(std::string& out, char32_t c, MathAlphabet alphabet) {
    StyledChars chars = apply_math_alphabet(c, alphabet);
    while (std::optional<char32_t> next = next_styled_char(chars)) append_utf8(out, *next);
}

// Looks at substitution features only. The first call just counts the tags, and the second fills a
// vector of that size.
bool font_has_feature(const Font& font, hb_tag_t tag) {
    hb_face_t* face = font.shaping_face();
    unsigned count = hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, 0, nullptr, nullptr);
    std::vector<hb_tag_t> tags(count);
    hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, 0, &count, tags.data());
    for (unsigned i = 0; i < count; ++i)
        if (tags[i] == tag) return true;
    return false;
}

bool is_math_linebreak(char32_t c) {
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 ||
           c == 0x2029;
}

// An empty text counts as a number too and then gives an empty line. A comma or a sign does not
// qualify, so 1,000 takes the path for ordinary text.
bool is_number(std::string_view text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || c == '.')) return false;
    return true;
}

// Numbers are set glyph by glyph on one line; anything else is mapped to its math alphabet and
// given to the paragraph layouter. Both results are text-like.
DiagResult<MathFrameFragment> layout_text_piece(std::string_view piece, NodeSpan span,
                                                MathContext& ctx, const StyleChain& styles) {
    const std::optional<MathVariant> variant = style_get_equation_math_variant(styles);
    const bool bold = style_get_equation_math_bold(styles);
    // Text is upright unless italic was asked for, while layout_math_symbol passes the unset
    // choice on to the alphabet lookup.
    const bool italic = style_get_equation_math_italic(styles).value_or(false);

    if (is_number(piece)) {
        std::vector<MathFragment> fragments;
        for (char c : piece) {
            StyledChars chars = apply_math_alphabet(
                char32_t(c), resolve_math_alphabet(char32_t(c), variant, bold, italic));
            const std::optional<char32_t> first = next_styled_char(chars);
            auto glyph =
                QTRY(glyph_fragment_from_char(ctx, styles, first.value_or(char32_t(c)), span));
            // A character without a glyph is left out of the number.
            if (glyph) fragments.emplace_back(std::move(*glyph));
        }
        Frame line = math_run_line_frame(math_run_with_spacing(std::move(fragments)), {},
                                         AlignmentAlternation::None);
        MathFrameFragment fragment = frame_fragment_new(styles, std::move(line));
        fragment.text_like = true;
        return fragment;
    }

    // Bounds edges make the frame's height follow the glyphs themselves instead of the font's line
    // metrics.
    Styles edges;
    push_style_text_top_edge(edges, TopEdge{TopEdgeMetric::Bounds});
    push_style_text_bottom_edge(edges, BottomEdge{BottomEdgeMetric::Bounds});
    const StyleChain chain = styles.chain(edges);
    std::string styled;
    for_each_char(piece, [&](char32_t c) {
        append_styled(styled, c, resolve_math_alphabet(c, variant, bold, italic));
    });
    Content text = text_content_from_string(SharedString(styled));
    text.set_span(span);
    const Locator locator = ctx.next_locator(span);
    const ContentWithChain pieces[] = {{&text, chain}};
    const ParProperties properties = par_properties(nullptr, chain);
    // The unbounded region keeps the piece from being wrapped to a width.
    Fragment laid = QTRY(layout_inline_content(ctx.engine, pieces, locator, chain,
                                               {AbsoluteLength::inf(), AbsoluteLength::inf()},
                                               false, std::nullopt, properties));
    MathFrameFragment fragment = frame_fragment_new(styles, fragment_into_frame(std::move(laid)));
    fragment.word_spaced = true;
    fragment.text_like = true;
    // With this class, a Vary sign after the word is turned into a binary operator by
    // math_run_with_spacing.
    fragment.math_class = MathClass::Alphabetic;
    return fragment;
}

}  // namespace

// Accepts a SymbolElem or a TextElem and pushes one glyph for each grapheme; a grapheme without a
// glyph is skipped.
MathStep layout_math_symbol(const Content& symbol, MathContext& ctx, StyleChain styles) {
    const std::string_view text = content_is<SymbolElem>(symbol)
                                      ? content_as<SymbolElem>(symbol)->text.view()
                                      : content_as<TextElem>(symbol)->text.view();
    const std::optional<MathVariant> variant = style_get_equation_math_variant(styles);
    const bool bold = style_get_equation_math_bold(styles);
    const std::optional<bool> italic = style_get_equation_math_italic(styles);
    // Asked of the font only for a dotless letter, and built only then.
    std::optional<bool> dtls;
    // Declared outside the loop so that it is built at most once and outlives the chains made from
    // it.
    Styles dotless;

    for (std::string_view cluster : graphemes(text)) {
        std::string styled;
        bool dotless_asked = false;
        for_each_char(cluster, [&](char32_t c) {
            if (c != U'\u0131' && c != U'\u0237') {
                append_styled(styled, c, resolve_math_alphabet(c, variant, bold, italic));
                return;
            }
            // If the font has the feature, a dotless letter is swapped for plain i or j, which
            // goes through the alphabet mapping, and the feature then removes the dot. Otherwise
            // the dotless character itself is mapped.
            if (!dtls) dtls = font_has_feature(ctx.font(), HB_TAG('d', 't', 'l', 's'));
            if (*dtls) {
                c = c == U'\u0131' ? U'i' : U'j';
                dotless_asked = true;
                if (dotless.entries.empty()) dotless = dotless_styles();
            }
            append_styled(styled, c, resolve_math_alphabet(c, variant, bold, italic));
        });
        const StyleChain chain = dotless_asked ? styles.chain(dotless) : styles;
        auto glyph = QTRY(glyph_fragment_from_text(ctx, chain, styled, symbol.span()));
        if (!glyph) continue;
        // Large operators grow only at display size but are centred on the math axis at all sizes.
        if (glyph->math_class == MathClass::Large) {
            if (style_get_equation_math_size(styles) == MathSize::Display) {
                const double min_height =
                    math_constants(glyph->run.font).display_operator_min_height;
                // The minimum height is in em: 1.8 at font size 10 gives a target of 18.
                const AbsoluteLength target = glyph->run.size * min_height;
                glyph_assembly(*glyph, ctx.engine.sink, target, AbsoluteLength(), Axis::Y);
            }
            center_on_axis(*glyph);
        }
        ctx.push(std::move(*glyph));
    }
    return std::monostate{};
}

// Text without line breaks is pushed as one piece. Otherwise the pieces and the breaks between
// them form a run that is stacked into rows.
MathStep layout_math_text(const Content& element, MathContext& ctx, StyleChain styles) {
    const std::string_view text = content_as<TextElem>(element)->text.view();
    bool has_break = false;
    for_each_char(text, [&](char32_t c) { has_break = has_break || is_math_linebreak(c); });
    if (!has_break) {
        ctx.push(QTRY(layout_text_piece(text, element.span(), ctx, styles)));
        return std::monostate{};
    }
    std::vector<MathFragment> fragments;
    std::size_t start = 0;
    bool first = true;
    int32_t i = 0;
    const int32_t n = int32_t(text.size());
    // Puts a line break before each piece but the first. An empty piece adds no fragment, so a
    // text ending in a break leaves an empty last row, which math_layout_rows drops.
    auto piece_until = [&](std::size_t end) -> MathStep {
        if (!first) fragments.emplace_back(MathLinebreak{});
        first = false;
        if (end > start)
            fragments.emplace_back(QTRY(
                layout_text_piece(text.substr(start, end - start), element.span(), ctx, styles)));
        return std::monostate{};
    };
    while (i < n) {
        const std::size_t at = std::size_t(i);
        UChar32 c = 0;
        U8_NEXT(text.data(), i, n, c);
        // Ill-formed bytes are no break and stay inside their piece.
        if (c >= 0 && is_math_linebreak(char32_t(c))) {
            QTRY(piece_until(at));
            start = std::size_t(i);
        }
    }
    QTRY(piece_until(text.size()));
    MathRun run = math_run_with_spacing(std::move(fragments));
    Frame frame = math_stack_rows(math_layout_rows(std::move(run), styles));
    // Puts the middle of the stack on the math axis: with height 40 and axis height 2.5 the
    // baseline lies 22.5 below the top, so the middle at 20 is 2.5 above it.
    frame.set_baseline(frame.height() * 0.5 + math_axis_height(ctx, styles));
    ctx.push(frame_fragment_new(styles, std::move(frame)));
    return std::monostate{};
}

}  // namespace quorel::layout
