// The page element: its record, set rule and constructor, and the binding
// and number alignment conversions.
#include "quorel/layout/page.hpp"

#include <utility>
#include <vector>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/optional_content_cast.hpp"
#include "quorel/layout/geometry_scope.hpp"
#include "quorel/layout/page_field_types.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/shape_args.hpp"

namespace quorel {

QUOREL_DEFINE_ELEMENT(PageElem)

namespace {

// Wraps a free cast function in the shape that take_named expects of a cast. can_cast says yes to
// every value, which leaves refusing to the function and its own error message. That fits named
// arguments, the only ones read through it, since the name and not the value's type picks the
// argument.
template <class T, HintedMessageResult<T> (*Cast)(Value)>
struct CastBy {
    using Output = T;
    static bool can_cast(const Value&) { return true; }
    static HintedMessageResult<T> cast_from_value(Value value) { return Cast(std::move(value)); }
};

// Gives the margin cast the exact signature that the template parameter of CastBy asks for.
HintedMessageResult<Margin> margin_cast(Value value) {
    return cast_margin(std::move(value));
}
HintedMessageResult<uint64_t> columns_cast(Value value) {
    const uint64_t count = QTRY(cast_positive_int(std::move(value)));
    // The limit itself is still accepted. The message spells the number out, so a change of the
    // constant has to be repeated in the text.
    if (count > kMaxColumnRegions)
        return std::unexpected(
            hinted_message_from_text(SharedString("a page has at most 262,144 columns")));
    return count;
}
// A string or symbol becomes text.
HintedMessageResult<std::optional<Content>> optional_content_cast(Value value) {
    return cast_shape_body(std::move(value));
}

template <FieldId F>
using FieldType = element_field_type<PageElem, F>;

// Reads the named argument of field F through `C` and appends it when given.
template <FieldId F, ArgumentCast C>
DiagResult<void> read_named(Arguments& args, Styles& styles) {
    // The argument name comes from the field table, so the name that is read and the property that
    // is pushed cannot drift apart.
    constexpr std::string_view name = element_detail::field_table<PageElem>[F].name;
    auto value = QTRY(take_named<C>(args, name));
    // A missing argument pushes nothing and leaves the property to the styles further out. For
    // optional fields an explicit none still counts as given: the outer optional is set, the inner
    // one empty, and that empty value is pushed.
    if (value) push_style<PageElem, F>(styles, std::move(*value));
    return {};
}

// These two have ids of their own because set pushes them by hand, with the paper as a fallback,
// and not through read_named.
constexpr FieldId kWidth = element_field_id<PageElem>("width");
constexpr FieldId kHeight = element_field_id<PageElem>("height");

}  // namespace

// Takes a purely horizontal left or right. An alignment with a vertical part, such as left + top,
// is of another kind and is refused, as is any other horizontal one. The kind test also guarantees
// that x is present before it is dereferenced.
std::expected<PageBinding, SharedString> cast_page_binding(Alignment alignment) {
    if (alignment.kind() == Alignment::Kind::H) {
        if (*alignment.x() == HAlignment::Left) return PageBinding::Left;
        if (*alignment.x() == HAlignment::Right) return PageBinding::Right;
    }
    return std::unexpected(SharedString("must be `left` or `right`"));
}

// Fails in two ways with different messages: a value that is no alignment gets the list of
// accepted types, while an alignment of the wrong sort gets the "left or right" text of
// cast_page_binding.
HintedMessageResult<Smart<PageBinding>> cast_smart_page_binding(Value value) {
    if (value.is<AutoValue>()) return Smart<PageBinding>::automatic();
    auto alignment = alignment_of(value);
    if (!alignment)
        return std::unexpected(describe_cast_error(
            accepted_types({NativeTypeId::alignment, NativeTypeId::auto_}), value));
    auto binding = cast_page_binding(*alignment);
    if (!binding) return std::unexpected(HintedMessage{std::move(binding).error()});
    return Smart<PageBinding>::of(*binding);
}

// The reverse of cast_smart_page_binding: auto, left and right each come back unchanged when cast
// again.
Value page_binding_into_value(const Smart<PageBinding>& binding) {
    if (binding.is_auto()) return Value(AutoValue{});
    return alignment_value(
        Alignment::h(*binding.custom == PageBinding::Left ? HAlignment::Left : HAlignment::Right));
}

// Keeps just the parts that are set. With only y at the bottom the result is purely vertical and
// holds no horizontal part, so center is not filled in there.
Alignment page_number_alignment_as_alignment(const PageNumberAlignment& alignment) {
    auto vertical = [](OuterVAlignment v) {
        return v == OuterVAlignment::Top ? VAlignment::Top : VAlignment::Bottom;
    };
    if (alignment.x && alignment.y) return Alignment::both(*alignment.x, vertical(*alignment.y));
    if (alignment.y) return Alignment::v(vertical(*alignment.y));
    // Reached only without a vertical part. If the horizontal one is missing too, the result is
    // center.
    return Alignment::h(alignment.x.value_or(HAlignment::Center));
}

// The word depends on both the language and the region that the styles give.
std::string_view localized_page_word(const StyleChain& styles) {
    return localized_term(styles_lang_region(styles), "page");
}

// Turns the arguments into styles and stops at the first one that fails. It does not complain
// about arguments it has no use for, and construct relies on that to find the body still in args
// afterwards.
DiagResult<Styles> PageElem::set(PassContext&, Arguments& args) {
    Styles styles;
    // A paper only fills in the width and height that are not given.
    std::optional<Paper> paper = QTRY(take_named_or_find_paper(args, "paper"));
    auto width = QTRY(take_named<Castable<Smart<Length>>>(args, "width"));
    // A given auto counts as given, so the paper does not replace it. With paper a4 and height
    // auto, the width becomes 210mm and the height stays auto; with paper a4 and width 100mm, the
    // page is 100mm by 297mm.
    if (!width && paper) width = Smart<Length>::of(paper->width());
    if (width) push_style<PageElem, kWidth>(styles, *width);
    auto height = QTRY(take_named<Castable<Smart<Length>>>(args, "height"));
    if (!height && paper) height = Smart<Length>::of(paper->height());
    if (height) push_style<PageElem, kHeight>(styles, *height);

    // The extra parentheses keep the preprocessor from splitting the macro argument at the commas
    // of the template list.
    QTRY((read_named<element_field_id<PageElem>("flipped"), Castable<bool>>(args, styles)));
    QTRY((read_named<element_field_id<PageElem>("margin"), CastBy<Margin, &margin_cast>>(args,
                                                                                         styles)));
    QTRY((read_named<element_field_id<PageElem>("binding"),
                     CastBy<Smart<PageBinding>, &cast_smart_page_binding>>(args, styles)));
    QTRY((read_named<element_field_id<PageElem>("columns"), CastBy<uint64_t, &columns_cast>>(
        args, styles)));
    QTRY(
        (read_named<element_field_id<PageElem>("fill"),
                    CastBy<Smart<std::optional<Paint>>, &cast_auto_optional_paint>>(args, styles)));
    QTRY(
        (read_named<element_field_id<PageElem>("numbering"),
                    CastBy<std::optional<NumberingSpec>, &cast_optional_numbering>>(args, styles)));
    QTRY((read_named<element_field_id<PageElem>("supplement"),
                     CastBy<Smart<std::optional<Content>>, &cast_smart_optional_content>>(args,
                                                                                          styles)));
    QTRY((read_named<element_field_id<PageElem>("number-align"),
                     CastBy<PageNumberAlignment, &cast_page_number_alignment>>(args, styles)));
    // Header and footer tell auto from none, which is why their type is a smart value around an
    // optional. Background and foreground below have no auto state and use a plain optional.
    QTRY((read_named<element_field_id<PageElem>("header"),
                     CastBy<Smart<std::optional<Content>>, &cast_smart_optional_content>>(args,
                                                                                          styles)));
    QTRY((
        read_named<element_field_id<PageElem>("header-ascent"), Castable<Relative>>(args, styles)));
    QTRY((read_named<element_field_id<PageElem>("footer"),
                     CastBy<Smart<std::optional<Content>>, &cast_smart_optional_content>>(args,
                                                                                          styles)));
    QTRY((read_named<element_field_id<PageElem>("footer-descent"), Castable<Relative>>(args,
                                                                                       styles)));
    QTRY((read_named<element_field_id<PageElem>("background"),
                     CastBy<std::optional<Content>, &optional_content_cast>>(args, styles)));
    QTRY((read_named<element_field_id<PageElem>("foreground"),
                     CastBy<std::optional<Content>, &optional_content_cast>>(args, styles)));
    return styles;
}

DiagResult<Content> PageElem::construct(PassContext& engine, Arguments& args) {
    // Must run before the body is taken: it removes a positional paper name from args. For the
    // arguments "a4" and a body, taking the body first would pick the string "a4".
    Styles styles = QTRY(set(engine, args));
    auto taken = element_take_positional(args);
    if (!taken)
        return std::unexpected(single_diagnostic_list(missing_argument_error(args, "body")));
    Content body = QTRY(result_at_span(content_from_value(taken->value), taken->span));
    std::vector<Content> pieces;
    // Matches the four pieces pushed below; adjust it when one is added.
    pieces.reserve(4);
    pieces.push_back(PagebreakElem::shared_weak());
    pieces.push_back(make_content(FlushElem{}));
    pieces.push_back(std::move(body));
    // Also weak, but marked as a boundary, which pagebreak_is_boundary can tell apart from the
    // break at the start.
    pieces.push_back(PagebreakElem::shared_weak_boundary());
    // The styles wrap the whole sequence and not just the body, so the page breaks on either side
    // carry them too.
    return content_with_styles(sequence_from_items(std::move(pieces)), std::move(styles));
}

}  // namespace quorel

// The field readers that other files call.
namespace quorel {
QUOREL_STYLE_READER(PageElem, "background");
QUOREL_STYLE_READER(PageElem, "binding");
QUOREL_STYLE_READER(PageElem, "columns");
QUOREL_STYLE_READER(PageElem, "fill");
QUOREL_STYLE_READER(PageElem, "flipped");
QUOREL_STYLE_READER(PageElem, "footer");
QUOREL_STYLE_READER(PageElem, "footer-descent");
QUOREL_STYLE_READER(PageElem, "foreground");
QUOREL_STYLE_READER(PageElem, "header");
QUOREL_STYLE_READER(PageElem, "header-ascent");
QUOREL_STYLE_READER(PageElem, "height");
QUOREL_STYLE_READER(PageElem, "margin");
QUOREL_STYLE_READER(PageElem, "number-align");
QUOREL_STYLE_READER(PageElem, "numbering");
QUOREL_STYLE_READER(PageElem, "supplement");
QUOREL_STYLE_READER(PageElem, "width");
}  // namespace quorel
