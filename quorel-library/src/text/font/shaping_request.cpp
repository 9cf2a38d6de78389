// Feature, variant and language requests of a run, from its text properties.
#include "quorel/text/font/shaping_request.hpp"

#include <hb.h>

#include <algorithm>
#include <array>

#include "quorel/foundations/style_chain.hpp"
#include "quorel/text/font/face_description.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {

namespace {

// The innermost property of each field read below, and every level's raw
// features (innermost first), found in one walk over the chain.
struct FeatureProperties {
    // The walk skips fields with an id of 64 or more, and `get` indexes the array without a check,
    // so a field read through it needs an id below 64.
    static constexpr std::size_t kFields = 64;
    std::array<const StyleProperty*, kFields> innermost{};
    std::vector<const FontFeatures*> features;

    template <class T>
    const T* get(FieldId field) const {
        // Null means that no level of the chain sets the property; no default is filled in.
        const StyleProperty* p = innermost[field];
        return p ? &style_property_value<T>(*p) : nullptr;
    }
};

// Ordinary properties override one another, so the first one met wins. Raw features add up across
// levels, so each of them is kept. The result points into the chain and must not outlive it.
FeatureProperties find_feature_properties(const StyleChain& chain) {
    FeatureProperties out;
    const ElementRecord* text = &TextElem::record();
    for (const StyleChain* link = &chain; link; link = link->tail) {
        // Goes from last to first, so that a later entry of the same link wins over an earlier
        // one. An empty link runs no step.
        for (std::size_t i = link->len; i-- > 0;) {
            const StyleProperty* p = link->entries[i].property();
            if (!p || p->element != text || p->field >= FeatureProperties::kFields) continue;
            if (p->field == text_field::features)
                out.features.push_back(&style_property_value<FontFeatures>(*p));
            else if (!out.innermost[p->field])
                out.innermost[p->field] = p;
        }
    }
    return out;
}

}  // namespace

// Requests only what the chain sets explicitly. Named properties come first, then the raw features
// from the outermost level to the innermost. HarfBuzz lets the later of two settings for the same
// tag win, so raw features override the named properties and inner levels override outer ones.
std::vector<ShapingFeature> collect_font_features(const StyleChain& chain) {
    FeatureProperties props = find_feature_properties(chain);
    std::vector<ShapingFeature> out;
    auto add = [&out](uint32_t tag, uint32_t value) { out.push_back(ShapingFeature{tag, value}); };
    // An unset property matches neither true nor false, so it adds nothing.
    auto is = [&props](FieldId field, bool wanted) {
        const bool* value = props.get<bool>(field);
        return value && *value == wanted;
    };

    if (is(text_field::kerning, false)) add(font_tag("kern"), 0);
    // Setting the property at all turns on small capitals for lowercase letters; its value decides
    // whether capitals are converted too. False therefore still adds smcp.
    if (const bool* all = props.get<bool>(text_field::smallcaps)) {
        add(font_tag("smcp"), 1);
        if (*all) add(font_tag("c2sc"), 1);
    }
    if (is(text_field::alternates, true)) add(font_tag("salt"), 1);
    if (const auto* sets = props.get<StylisticSets>(text_field::stylistic_set)) {
        for (unsigned n = 1; n <= 20; ++n) {
            if (!sets->has(n)) continue;
            // The number always takes two digits: set 7 gives ss07 and set 12 gives ss12.
            const char name[5] = {'s', 's', char('0' + n / 10), char('0' + n % 10), 0};
            add(font_tag(name), 1);
        }
    }
    // Both tags are on by default in HarfBuzz, so they are requested only to switch them off. The
    // optional ligatures below work the other way round.
    if (is(text_field::ligatures, false)) {
        add(font_tag("liga"), 0);
        add(font_tag("clig"), 0);
    }
    if (is(text_field::discretionary_ligatures, true)) add(font_tag("dlig"), 1);
    if (is(text_field::historical_ligatures, true)) add(font_tag("hlig"), 1);
    if (const auto* type = props.get<Smart<NumberType>>(text_field::number_type);
        type && !type->is_auto())
        add(type->custom == NumberType::Lining ? font_tag("lnum") : font_tag("onum"), 1);
    if (const auto* width = props.get<Smart<NumberWidth>>(text_field::number_width);
        width && !width->is_auto())
        add(width->custom == NumberWidth::Proportional ? font_tag("pnum") : font_tag("tnum"), 1);
    if (is(text_field::slashed_zero, true)) add(font_tag("zero"), 1);
    if (is(text_field::fractions, true)) add(font_tag("frac"), 1);
    // Equations carry no math size in the chain yet, so no `ssty` is asked for.
    for (auto level = props.features.rbegin(); level != props.features.rend(); ++level)
        for (const FontFeature& feature : (*level)->items) add(feature.tag, feature.value);
    return out;
}

// Resolves the style, stretch and weight used to choose a face, with the weight delta and emphasis
// already applied.
FaceVariant variant_from_styles(const StyleChain& chain) {
    FaceVariant variant;
    variant.style = text_style_in(chain);
    variant.stretch = text_stretch_in(chain);
    // Limited while still 64 bits wide, so that the conversion to 32 bits below cannot change its
    // value.
    int64_t delta = std::clamp<int64_t>(text_weight_delta_in(chain), -32768, 32767);
    // A 16-bit saturating sum, then the range of weights.
    int32_t weight = int32_t(int16_t(text_weight_in(chain).value)) + int32_t(delta);
    weight = std::clamp<int32_t>(weight, -32768, 32767);
    // A weight of 700 with a delta of 300 gives 1000, which is cut to 900; a sum below 100 is
    // raised to 100.
    variant.weight = FontWeight{uint16_t(std::clamp<int32_t>(weight, 100, 900))};
    // Emphasis toggles: normal text becomes italic, and text in another style goes back to normal.
    if (text_emph_in(chain))
        variant.style = variant.style == FontStyle::Normal ? FontStyle::Italic : FontStyle::Normal;
    return variant;
}

const hb_language_impl_t* shaping_language(const StyleChain& chain) {
    SharedString tag = lang_region_tag(text_lang_in(chain), text_region_in(chain));
    std::string_view text = tag.view();
    // The length is passed because a view need not end in a zero byte. HarfBuzz keeps its own copy
    // of the language, so the pointer stays usable after `tag` is gone and the caller does not
    // free it.
    return hb_language_from_string(text.data(), int(text.size()));
}

}  // namespace quorel
