// The math font of an equation and of restyled content inside one.
#include "context.hpp"

#include "quorel/diag/sink.hpp"
#include "quorel/math/style.hpp"
#include "quorel/query/locator_split.hpp"
#include "quorel/text/font/face_description.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/font/font_family.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/font/shaping_request.hpp"

namespace quorel::layout {

// The key passed to locator_derive_next is a 128-bit hash of the span's bits alone, so two calls
// with the same span pass the same key.
Locator MathContext::next_locator(NodeSpan span) {
    Hasher128 h;
    h.write_u64(span.bits);
    return locator_derive_next(locator, h.finish128());
}

// Walks the families of the styles in order and returns the first one that the book knows, the
// host can load and no character set restricts. Without a host, or once the list runs out, the
// caller gets an error at `span`.
DiagResult<Font> select_math_font(PassContext& engine, const StyleChain& styles, NodeSpan span) {
    if (engine.host) {
        const FontBook& book = engine.host->font_book();
        const FaceVariant variant = variant_from_styles(styles);
        for (const FontFamily& family : style_font_families(styles)) {
            const std::optional<std::size_t> id =
                font_book_select_family(book, font_family_name(family), variant);
            if (!id) continue;
            std::optional<Font> font = engine.host->font(*id);
            if (!font) continue;
            // A family that serves only some characters cannot set a formula.
            if (font_family_covers(family)) continue;
            return std::move(*font);
        }
    }
    return error_at_span(span, SharedString("no font could be found"));
}

// Only warns: the font stays in use either way, and nothing is built when the font has the math
// flag or there is no sink to take the warning.
void check_math_font(const Font& font, PassContext& engine, NodeSpan span) {
    if ((font.description().flags & face_flag_math) != 0 || !engine.sink) return;
    Diagnostic warning;
    warning.span = span;
    warning.severity = Severity::warning;
    warning.message = SharedString("current font is not designed for math");
    warning.hints.push_back(SharedString("rendering may be poor"));
    engine.sink->warn(std::move(warning));
}

// The percentages come from this font's own constants, so styles made for one font do not carry
// over to another.
Styles script_percents_styles(const Font& font) {
    const MathConstants& constants = math_constants(font);
    Styles out;
    push_style_equation_script_percents(out,
                                        ScriptPercents{constants.script_percent_scale_down,
                                                       constants.script_script_percent_scale_down});
    return out;
}

}  // namespace quorel::layout
