// The caption of a figure: its record, its separator by language and its
// display with the figure's supplement and number.
#include <optional>
#include <string_view>

#include "model/figure_fields.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/ops_standins.hpp"
#include "quorel/foundations/optional_content_field_ops.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/location_field_ops.hpp"
#include "quorel/model/numbering_field_ops.hpp"
#include "quorel/model/smart_content_field_ops.hpp"
#include "quorel/text/text_props.hpp"

namespace quorel {

namespace {

using figure_fields::is_empty_sequence;
using figure_fields::no_break_space;
using figure_fields::resolved_caption_separator;

inline constexpr FieldId caption_separator_field = element_field_id<FigureCaptionElem>("separator");

constexpr SynthesizeCapability caption_synthesis{&synthesize_figure_caption};

}  // namespace

template <>
struct FieldOps<TopOrBottom> {
    static Value into(TopOrBottom v) {
        // Only two values exist, so whatever is not `top` maps to the bottom alignment.
        return alignment_value(
            Alignment::v(v == TopOrBottom::top ? VAlignment::Top : VAlignment::Bottom));
    }
    static MessageResult<TopOrBottom> from(const Value& v) {
        std::optional<Alignment> alignment = value_alignment(v);
        // A value that is no alignment fails here with the type error. An alignment is passed on,
        // and `alignment_to_top_or_bottom` decides whether it fits.
        if (!alignment) return std::unexpected(field_cast_error(accepts(), v));
        return alignment_to_top_or_bottom(*alignment);
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::alignment};
        return ids;
    }
    static void hash(Hasher128& h, TopOrBottom v) { h.write_u8(uint8_t(v)); }
    static bool eq(TopOrBottom a, TopOrBottom b) { return a == b; }
    static void debug(std::string& out, TopOrBottom v) {
        out += v == TopOrBottom::top ? "Top" : "Bottom";
    }
};

QUOREL_DEFINE_ELEMENT(FigureCaptionElem)

// --- Caption ---------------------------------------------------------------------

const void* FigureCaptionElem::capability(CapabilityId id) {
    if (id == capability::synthesize) return &caption_synthesis;
    return locatable_tagged_capability(id);
}

Content caption_separator(const StyleChain& styles) {
    const Smart<Content> set = style_get<FigureCaptionElem, caption_separator_field>(styles);
    // A separator set through styles wins over the language. The language decides only while the
    // style value is auto: French gets a period, a no-break space, an en dash and a space, Chinese
    // an em space, and any language not listed a colon and a space.
    if (!set.is_auto()) return *set.custom;
    // The view points into the language record, so the record is kept here.
    const auto region = styles_lang_region(styles);
    const std::string_view lang = lang_as_str(region.lang);
    const char* separator = ": ";
    if (lang == "zh")
        separator = "\u2003";
    else if (lang == "fr")
        separator = ".\u00A0\u2013 ";
    else if (lang == "ru")
        separator = ". ";
    return text_content_from_string(SharedString(separator));
}

TopOrBottom caption_position_in(const FigureCaptionElem& caption, const StyleChain& styles) {
    return resolved_field<FigureCaptionElem, element_field_id<FigureCaptionElem>("position")>(
        caption, styles);
}

Content figure_fields::resolved_caption_separator(const FigureCaptionElem& caption,
                                                  const StyleChain& styles) {
    // Auto on the caption counts the same as unset: both fall through to the styles and then the
    // language.
    if (caption.separator.is_set() && !caption.separator.get().is_auto())
        return *caption.separator.get().custom;
    return caption_separator(styles);
}

DiagResult<void> synthesize_figure_caption(Content& content, PassContext&,
                                           const StyleChain& styles) {
    // The separator is resolved before the fields are opened for writing, then stored as a custom
    // value, so later readers find the final content on the caption itself. Running this again
    // changes nothing, because the stored separator is then the one resolved. The content must be
    // a caption element, as the cast is not checked.
    Content separator = resolved_caption_separator(*content_as<FigureCaptionElem>(content), styles);
    content_fields_mut<FigureCaptionElem>(content).separator.set(
        Smart<Content>::of(std::move(separator)));
    return {};
}

DiagResult<Content> show_figure_caption(const Content& content, PassContext& engine,
                                        const StyleChain& styles) {
    const FigureCaptionElem& caption = *content_as<FigureCaptionElem>(content);
    Content shown = caption.body;
    const std::optional<Content>* supplement = caption.supplement.get_if();
    const std::optional<NumberingSpec>* numbering = caption.numbering.get_if();
    const std::optional<Counter>* counter = caption.counter.get_if();
    const Location* location = caption.figure_location.get_if();
    // The pointers tell whether a field was set, and the inner optionals whether it holds
    // something other than none. The location has no inner optional, so one test is enough. If any
    // part is missing, the caption shows its body alone, without a separator.
    if (!(supplement && *supplement && numbering && *numbering && counter && *counter && location))
        return shown;
    // The number is taken at the figure's location, not at the caption's own, and an error from
    // the counter ends the display.
    Content numbers = QTRY((*counter)->display_at(engine, *location, styles, **numbering));
    Content prefix = **supplement;
    // The space is added only after a visible supplement. With "Figure", number 2, an English
    // separator and the body "A cat", the pieces join to "Figure 2: A cat", with a no-break space
    // before the 2.
    if (!is_empty_sequence(prefix)) prefix = content_concat(std::move(prefix), no_break_space());
    Content out = content_concat(std::move(prefix), std::move(numbers));
    out = content_concat(std::move(out), resolved_caption_separator(caption, styles));
    return content_concat(std::move(out), std::move(shown));
}

}  // namespace quorel
