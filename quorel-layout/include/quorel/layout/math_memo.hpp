#pragma once
// The memoised entries of math layout: a glyph of exactly one grapheme, and
// a short math text shaped with the first family that covers it. Both track
// only the host. The bodies belong to math layout, which passes them in; a
// cache exists per result and body type, so each entry has one caller.
#include <span>
#include <string_view>

#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/tracked_inputs.hpp"
#include "quorel/text/font/face_variant.hpp"
#include "quorel/text/font/font_family.hpp"
#include "quorel/text/font/shaping_request.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel::layout {

// Each feature as tag, value, start and end (32 bits each).
void hash_feature_items(Hasher128& hasher, std::span<const ShapingFeature> features);
// Each family as its name, then its coverage selector: presence, kind (0
// Latin-in-CJK, 1 a regular expression) and for an expression its pattern.
void hash_font_family_list(Hasher128& hasher, std::span<const FontFamily> families);

// The styles and the text. The span is no part of it: callers put it on the
// glyph afterwards, so that a formula's glyphs are shared with every other
// formula that has them under the same styles.
Hash128 math_glyph_key(const StyleChain& styles, std::string_view text);
// The variant (style as a variant index, weight, stretch), the features
// (count, then each), the shaping language, the fallback flag, the text and
// the families (count, then each).
Hash128 math_shape_text_key(const FaceVariant& variant, std::span<const ShapingFeature> features,
                            std::string_view language, bool fallback, std::string_view text,
                            std::span<const FontFamily> families);

namespace math_memo_detail {
template <class Result, class Body>
Result host_tracked(const Hash128& key, const CompileHost& host, Body&& body) {
    static NoDestructor<MemoCache<Result, Tracked<CompileHost>>> cache;
    return cache->call(
        key,
        [&](const Tracked<CompileHost>& handle) {
            TrackingHost tracking(handle);
            return body(static_cast<const CompileHost&>(tracking));
        },
        host_handle(host));
}
}  // namespace math_memo_detail

// `body(const CompileHost&)` builds the glyph on a miss.
template <class Result, class Body>
Result math_glyph_memoized(const CompileHost& host, const StyleChain& styles, std::string_view text,
                           Body&& body) {
    return math_memo_detail::host_tracked<Result>(math_glyph_key(styles, text), host,
                                                  std::forward<Body>(body));
}

// `body(const CompileHost&)` selects the face and shapes on a miss.
template <class Result, class Body>
Result math_shape_text_memoized(const CompileHost& host, const FaceVariant& variant,
                                std::span<const ShapingFeature> features, std::string_view language,
                                bool fallback, std::string_view text,
                                std::span<const FontFamily> families, Body&& body) {
    return math_memo_detail::host_tracked<Result>(
        math_shape_text_key(variant, features, language, fallback, text, families), host,
        std::forward<Body>(body));
}

}  // namespace quorel::layout
