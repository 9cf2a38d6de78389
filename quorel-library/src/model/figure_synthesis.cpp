// What a figure settles when it is realized (its kind, given or found in its
// body, its supplement, its counter and the caption's share of them), and
// the styles its show rule sets.
#include <optional>
#include <string_view>

#include "model/figure_field_ids.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/layout/align.hpp"
#include "quorel/layout/align_element.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/supplement.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/image/image_elem.hpp"

namespace quorel {

namespace {

using figure_field::figure_of;

// A test for content_query_first, which hands each predicate an opaque pointer. This one asks
// about a capability alone, so it ignores the pointer and detect_figure_kind passes null.
bool carries_figure_body_kind(const Content& content, const void*) {
    return element_has_capability(content.element(), capability::figurable);
}
bool is_element_of(const Content& content, const void* record) {
    // Records are compared by address, not by name. The pointer must be the ElementRecord the
    // caller put in, since the cast from void cannot check it.
    return content.record() == static_cast<const ElementRecord*>(record);
}

// The kind detected from the body: the first element depth first that may be
// a figure's kind, else an image.
FigureKind detect_figure_kind(const Content& body) {
    // The search stops at the first match, so a body holding two figurable elements takes its kind
    // from the earlier one, and a body with none, such as plain text, becomes an image figure.
    if (auto found = content_query_first(body, &carries_figure_body_kind, nullptr))
        return FigureKind{found->record()};
    return FigureKind{&ImageElem::record()};
}

}  // namespace

Styles figure_show_set(const Content&, const StyleChain&) {
    Styles out;
    // These are pushed as styles rather than written into the figure's fields. They keep the
    // figure's block in one piece and centre its content horizontally.
    push_style<BlockElem, element_field_id<BlockElem>("breakable")>(out, false);
    push_style<AlignElem, element_field_id<AlignElem>("alignment")>(
        out, Alignment::h(HAlignment::Center));
    return out;
}

DiagResult<void> synthesize_figure(Content& content, PassContext& engine,
                                   const StyleChain& styles) {
    const std::optional<Location> location = content_location(content);
    // This reference points into content. What is needed through it is read before
    // content_fields_mut opens the same element for writing at the end, so keep new reads above
    // that point.
    const FigureElem& figure = figure_of(content);
    const std::optional<NumberingSpec> numbering =
        resolved_field<FigureElem, figure_field::numbering>(figure, styles);

    const Smart<FigureKind> given_kind =
        resolved_field<FigureElem, figure_field::kind>(figure, styles);
    // An explicit kind wins and the body is then not searched. Only an auto kind leads to
    // detection, and the custom value is dereferenced only once auto is ruled out.
    const FigureKind kind =
        given_kind.is_auto() ? detect_figure_kind(figure.body) : *given_kind.custom;
    // Null when the kind holds something other than an element record. Such a kind has no local
    // name to borrow and no element to look for in the body, so both uses below test it first.
    const ElementRecord* const* kind_record = std::get_if<const ElementRecord*>(&kind.repr);

    const SupplementValue given_supplement =
        resolved_field<FigureElem, figure_field::supplement>(figure, styles);
    // Stays empty in one case, a supplement explicitly given as none. That differs from empty
    // content, which an auto supplement can yield, and the difference is kept when the field is
    // written back.
    std::optional<Content> supplement;
    if (given_supplement.is_auto()) {
        std::optional<Content> name;
        // The word comes from the kind's element in the language and region of the styles. A
        // record without a local_name function and one that returns an empty word end up alike,
        // with no name.
        if (kind_record && (*kind_record)->local_name) {
            const Locale locale = styles_lang_region(styles);
            std::optional<std::string_view> region;
            if (locale.region) region = region_as_str(*locale.region);
            SharedString word = (*kind_record)->local_name(lang_as_str(locale.lang), region);
            if (!word.view().empty()) name = text_content_from_string(std::move(word));
        }
        // A numbered figure needs a word to go with its number, so a missing name is an error
        // here. Without numbering the same gap is harmless and becomes empty content.
        if (numbering && !name)
            return error_at_span(content.span(),
                                 SharedString("please specify the figure's supplement"));
        supplement = name ? std::move(*name) : empty_content();
    } else if (*given_supplement.custom) {
        const ContentOrFunction& custom = **given_supplement.custom;
        if (const Content* fixed = std::get_if<Content>(&custom)) {
            supplement = *fixed;
        } else {
            // A function sees the first element of the figure's kind, else the body.
            Content target = figure.body;
            // With an image kind and a body that wraps an image in a block, the function receives
            // the image itself. If the kind was given by hand and no such element occurs in the
            // body, it receives the whole body.
            if (kind_record)
                if (auto found = content_query_first(figure.body, &is_element_of, *kind_record))
                    target = *found;
            supplement = QTRY(resolve_content_or_func(custom, engine, styles, std::move(target)));
        }
    }

    // Derived from the settled kind, so figures of one kind share a counter. It has to follow
    // detection, as an auto kind names no counter yet.
    const Counter counter = figure_kind_counter(kind);

    std::optional<Content> caption =
        resolved_field<FigureElem, figure_field::caption>(figure, styles).caption;
    // A caption of another element type is stored back untouched, since the fields below exist on
    // FigureCaptionElem alone.
    if (caption && content_is<FigureCaptionElem>(*caption)) {
        const FigureCaptionElem& own = *content_as<FigureCaptionElem>(*caption);
        // The separator is worked out while the caption is still only read: its own value if set
        // and not auto, else the one from the styles. Writing it back as a custom value means auto
        // no longer has to be resolved later.
        Content separator = own.separator.is_set() && !own.separator.get().is_auto()
                                ? *own.separator.get().custom
                                : caption_separator(styles);
        FigureCaptionElem& fields = content_fields_mut<FigureCaptionElem>(*caption);
        fields.separator.set(Smart<Content>::of(std::move(separator)));
        fields.kind.set(kind);
        // This copies the supplement. It must come before the figure's own field is written,
        // because that step moves the content out.
        fields.supplement.set(supplement);
        fields.numbering.set(numbering);
        fields.counter.set(std::optional<Counter>(counter));
        if (location) fields.figure_location.set(*location);
    }

    // The settled values replace what was given, so later readers of the figure find a concrete
    // kind, supplement and counter without consulting the styles again.
    FigureElem& fields = content_fields_mut<FigureElem>(content);
    fields.kind.set(Smart<FigureKind>::of(kind));
    fields.supplement.set(supplement
                              ? SupplementValue::of(ContentOrFunction(std::move(*supplement)))
                              : SupplementValue::of(std::nullopt));
    fields.counter.set(std::optional<Counter>(counter));
    fields.caption.set(FigureCaptionValue{std::move(caption)});
    fields.locale.set(styles_lang_region(styles));
    return {};
}

}  // namespace quorel
