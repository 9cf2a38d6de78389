// The `title` element: its record, constructor and set rule, the body it
// shows and its built-in show-set styles.
#include "quorel/model/title_element.hpp"

#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/layout/container_field_types.hpp"
#include "quorel/layout/errors.hpp"
#include "quorel/model/document_element.hpp"
#include "quorel/model/smart_content_field_ops.hpp"
#include "quorel/text/font/face_variant.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/shape_field_types.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(TitleElem)

namespace {

// Both ids are 0 because each counts within its own element: the title's body and the document's
// title. They are literals, unlike the ids looked up by name in title_show_set, so they do not
// follow a change of the fields.
inline constexpr FieldId body_field = 0;
inline constexpr FieldId document_title_field = 0;

bool is_title_body(const Value& value) {
    return value.is<Content>() || value.is<SharedString>() || value.is<Symbol>() ||
           value.is<NoneValue>() || value.is<AutoValue>();
}

// The body argument, if one is given, as auto or content.
DiagResult<std::optional<Smart<Content>>> take_body(Arguments& args) {
    // Two kinds of absence matter: an empty optional means that no argument was given, while auto
    // inside it was passed explicitly. title_body treats the two differently.
    std::optional<TakenArgument> taken = element_find_positional(args, &is_title_body);
    if (!taken) return std::optional<Smart<Content>>();
    return std::optional<Smart<Content>>(
        QTRY(result_at_span(FieldOps<Smart<Content>>::from(taken->value), taken->span)));
}

}  // namespace

DiagResult<Content> TitleElem::construct(PassContext&, Arguments& args) {
    TitleElem title;
    if (auto body = QTRY(take_body(args))) title.body.set(std::move(*body));
    // Comes after take_body, and moves args away, so nothing may read them from here on.
    QTRY(finish_arguments(std::move(args)));
    return make_content(std::move(title));
}

DiagResult<Styles> TitleElem::set(PassContext&, Arguments& args) {
    Styles styles;
    // Without a body nothing is pushed, so such a set rule leaves an outer one in force.
    if (auto body = QTRY(take_body(args)))
        push_style<TitleElem, body_field>(styles, std::move(*body));
    return styles;
}

const void* TitleElem::capability(CapabilityId id) {
    static constexpr ShowSetCapability show_set{&title_show_set};
    if (id == capability::show_set) return &show_set;
    return locatable_tagged_capability(id);
}

// Tries the element's own body, then the set rule, then the document's title. After set
// title([A]), title() shows A, while title(auto) skips the rule and shows the document's title.
HintedMessageResult<Content> title_body(const TitleElem& title, const StyleChain& styles) {
    // An explicit auto goes straight to the document's title.
    const bool explicit_auto = title.body.is_set() && title.body.get().is_auto();
    if (title.body.is_set() && !explicit_auto) return *title.body.get().custom;
    if (!explicit_auto) {
        Smart<Content> set = style_get<TitleElem, body_field>(styles);
        if (!set.is_auto()) return *set.custom;
    }
    auto document = style_find_typed<std::optional<Content>>(styles, DocumentElem::record(),
                                                             document_title_field);
    // The title may be missing from the styles or present but none; both end in the error.
    if (document && *document) return **document;
    return append_hint(message_to_hinted_error<Content>(
                           std::unexpected(SharedString("document title was not set")),
                           SharedString("set the title with `set document(title: [...])`")),
                       SharedString("or provide an explicit body with `title[..]`"));
}

// The styles are the same for each title, so both parameters go unused. Sizes are in em and scale
// with the text: 1.7em in 10pt text is 17pt.
Styles title_show_set(const Content&, const StyleChain&) {
    Styles styles;
    push_style_text_size(styles, TextSize{Length::ems(1.7)});
    push_style_text_weight(styles, FontWeight{700});
    push_style<BlockElem, element_field_id<BlockElem>("above")>(
        styles, Smart<Spacing>::of(Spacing::rel(Relative::from_length(Length::ems(1.125)))));
    push_style<BlockElem, element_field_id<BlockElem>("below")>(
        styles, Smart<Spacing>::of(Spacing::rel(Relative::from_length(Length::ems(0.75)))));
    push_style<BlockElem, element_field_id<BlockElem>("sticky")>(styles, true);
    return styles;
}

}  // namespace quorel
