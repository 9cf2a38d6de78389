#pragma once
// What the shaper and font selection are asked for a run of text, read from
// the text properties of its style chain: the OpenType features to switch,
// the face variant and the language.
#include <cstdint>
#include <limits>
#include <vector>

#include "quorel/foundations/styles.hpp"
#include "quorel/text/font/face_variant.hpp"

struct hb_language_impl_t;  // HarfBuzz's language (hb_language_t)

namespace quorel {

// One feature request over the range [start, end) of a run; requests made
// from text properties cover the whole run.
struct ShapingFeature {
    uint32_t tag = 0;  // the first letter in the high byte
    uint32_t value = 0;
    uint32_t start = 0;
    uint32_t end = std::numeric_limits<uint32_t>::max();

    friend bool operator==(const ShapingFeature&, const ShapingFeature&) = default;
};

// The features the properties ask for, in a fixed order: those switched by
// named properties first, then the raw `features` of every level, the
// outermost first. Properties left at their defaults ask for nothing, so the
// shaper's own defaults stand.
std::vector<ShapingFeature> collect_font_features(const StyleChain& chain);

// The requested style, weight and stretch, after the weight delta of strong
// text and the toggle of emphasised text.
FaceVariant variant_from_styles(const StyleChain& chain);

// The shaper's language of "lang" or "lang-REGION".
const hb_language_impl_t* shaping_language(const StyleChain& chain);

}  // namespace quorel
