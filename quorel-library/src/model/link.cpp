// The `link` element, its destination casts and the internal elements that
// carry linked content.
#include "quorel/model/link.hpp"

#include <string>

#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/label_ops.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/model/location_field_ops.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {

namespace {

// The variant index goes in first, so two kinds of target whose payloads feed the same bytes still
// hash apart; reordering the alternatives of LinkTarget therefore changes the hashes. What is
// neither a URL nor a position has to be a Location, since std::get throws on anything else.
void hash_link_target(Hasher128& h, const LinkTarget& target) {
    h.write_u8(uint8_t(target.index()));
    if (const LinkUrl* url = std::get_if<LinkUrl>(&target)) return h.write_str(url->url.view());
    if (const PagePosition* position = std::get_if<PagePosition>(&target)) {
        h.write_u64(position->page);
        h.write_f64(position->point.x.to_raw());
        h.write_f64(position->point.y.to_raw());
        return;
    }
    h.write_hash(std::get<Location>(target));
}

void debug_link_target(std::string& out, const LinkTarget& target) {
    if (const LinkUrl* url = std::get_if<LinkUrl>(&target)) {
        out += "Url(\"" + url->url.str() + "\")";
    } else if (const PagePosition* position = std::get_if<PagePosition>(&target)) {
        out += "Position(" + std::to_string(position->page) + ", " +
               std::to_string(position->point.x.to_pt()) + "pt, " +
               std::to_string(position->point.y.to_pt()) + "pt)";
    } else {
        out += repr_value(location_into_value(std::get<Location>(target))).str();
    }
}

// The target in force as a style value.
struct ActiveTargetOps {
    // The presence flag precedes the target, so an empty optional and a set one already differ in
    // the first value written.
    static void hash(Hasher128& h, const std::optional<LinkTarget>& v) {
        h.write_bool(v.has_value());
        if (v) hash_link_target(h, *v);
    }
    static void debug(std::string& out, const std::optional<LinkTarget>& v) {
        if (!v) {
            out += "None";
            return;
        }
        out += "Some(";
        debug_link_target(out, *v);
        out += ')';
    }
};

}  // namespace

template <>
struct FieldOps<LinkDest> {
    static Value into(const LinkDest& v) { return link_dest_to_value(v); }
    static HintedMessageResult<LinkDest> cast(const Value& v) { return cast_link_dest(v); }
    // Runs the same cast but keeps just the first entry of the error, so any further entries are
    // lost to callers of this form.
    static MessageResult<LinkDest> from(const Value& v) {
        auto result = cast(v);
        if (!result) return std::unexpected(result.error()[0]);
        return std::move(*result);
    }
    // These are the four types that the error in cast_link_dest names, so both lists have to
    // change together. The array is static because the returned span merely points into it.
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::dictionary,
                                               NativeTypeId::location, NativeTypeId::label};
        return ids;
    }
    // Writes the outer index before the inner one from hash_link_target, which keeps a label apart
    // from a resolved target.
    static void hash(Hasher128& h, const LinkDest& v) {
        h.write_u8(uint8_t(v.index()));
        if (const LinkTarget* target = std::get_if<LinkTarget>(&v))
            return hash_link_target(h, *target);
        hash_value(Value(std::get<Label>(v)), h);
    }
    static bool eq(const LinkDest& a, const LinkDest& b) { return link_dests_equal(a, b); }
    static void debug(std::string& out, const LinkDest& v) {
        if (const LinkTarget* target = std::get_if<LinkTarget>(&v)) {
            out += "Dest(";
            debug_link_target(out, *target);
            out += ')';
            return;
        }
        out += "Label(" + repr_value(Value(std::get<Label>(v))).str() + ")";
    }
};

QUOREL_DEFINE_ELEMENT(LinkElem)
QUOREL_DEFINE_ELEMENT(LinkMarkerElem)
QUOREL_DEFINE_ELEMENT(DirectLinkElem)

const void* LinkElem::capability(CapabilityId id) {
    return locatable_capability(id);
}
const void* LinkMarkerElem::capability(CapabilityId id) {
    return tagged_capability(id);
}

// Takes the positional arguments in order, the destination first and the body second. Each cast
// error is tied to the span of the argument that caused it, which is why the taken arguments keep
// their spans.
DiagResult<Content> LinkElem::construct(PassContext&, Arguments& args) {
    std::optional<TakenArgument> dest = element_take_positional(args);
    if (!dest)
        return std::unexpected(single_diagnostic_list(missing_argument_error(args, "destination")));
    LinkElem link;
    link.dest = QTRY(hinted_result_at_span(cast_link_dest(dest->value), dest->span));
    if (std::optional<TakenArgument> body = element_take_positional(args)) {
        link.body = QTRY(result_at_span(content_from_value(body->value), body->span));
    } else if (const LinkTarget* target = std::get_if<LinkTarget>(&link.dest);
               target && std::holds_alternative<LinkUrl>(*target)) {
        // Only a URL has text of its own that can stand in for an omitted body.
        link.body = body_from_url(std::get<LinkUrl>(*target).url);
    } else {
        // A label, a position or a location offers nothing to show, so here the body is required.
        return std::unexpected(single_diagnostic_list(missing_argument_error(args, "body")));
    }
    return make_content(std::move(link));
}

// Checks length alone: 8000 bytes pass, 8001 fail, and the syntax of the text is not examined. An
// error is a plain message, to which the callers add the hint form.
MessageResult<Url> make_url(std::string_view text) {
    if (text.size() > 8000) return std::unexpected(SharedString("URL is too long"));
    if (text.empty()) return std::unexpected(SharedString("URL must not be empty"));
    return Url{text};
}

Content body_from_url(const Url& url) {
    std::string_view shown = url.view();
    // Removes the scheme from the visible text while the URL itself keeps it, so "tel:123" shows
    // "123". The match is case-sensitive, and at most one prefix is removed.
    if (shown.starts_with("mailto:")) {
        shown.remove_prefix(7);
    } else if (shown.starts_with("tel:")) {
        shown.remove_prefix(4);
    }
    return text_content_from_string(SharedString(shown));
}

Content link_from_url(Url url) {
    // The body is built in its own statement because the next line moves the URL away. Inside that
    // braced list the move would run first and the body would be read from a moved-from URL.
    Content body = body_from_url(url);
    return make_content(LinkElem{LinkTarget(LinkUrl{std::move(url)}), std::move(body)});
}

HintedMessageResult<PagePosition> cast_dictionary_to_position(const Dictionary& dict) {
    // Keys are taken out of a copy, which leaves the caller's dictionary intact and turns whatever
    // remains in the copy into the list of unexpected keys.
    Dictionary rest = dict;
    auto take = [&](std::string_view key) -> HintedMessageResult<Value> {
        MessageResult<Value> value = dictionary_take(rest, key);
        if (!value) return std::unexpected(hinted_message_from_text(value.error()));
        return std::move(*value);
    };
    PagePosition position;
    // The first key that is missing or fails its cast ends the function, so such an error is
    // reported before one about extra keys. Of the two lengths only the abs part enters the
    // position.
    position.page = QTRY(cast_positive_int(QTRY(take("page"))));
    position.point.x = QTRY(Castable<Length>::cast_from_value(QTRY(take("x")))).abs;
    position.point.y = QTRY(Castable<Length>::cast_from_value(QTRY(take("y")))).abs;
    // Must come after all three takes, or the valid keys would be reported as unexpected too.
    std::span<const SharedString> unexpected = dictionary_key_span(rest);
    if (!unexpected.empty()) {
        static const SharedString valid[] = {SharedString("page"), SharedString("x"),
                                             SharedString("y")};
        return std::unexpected(
            hinted_message_from_text(reject_unexpected_keys(unexpected, std::span(valid))));
    }
    return position;
}

// Picks the target by the type of the value: text becomes a URL, a dictionary a position, and
// everything else is left to cast_to_location, whose error the caller then sees.
HintedMessageResult<LinkTarget> cast_link_target(Value value) {
    if (value.is<SharedString>() || value.is<Symbol>()) {
        SharedString text = QTRY(cast_value_to_str(std::move(value)));
        MessageResult<Url> url = make_url(text.view());
        if (!url) return std::unexpected(hinted_message_from_text(url.error()));
        return LinkTarget(LinkUrl{std::move(*url)});
    }
    if (const Dictionary* dict = value.get_if<Dictionary>())
        return LinkTarget(QTRY(cast_dictionary_to_position(*dict)));
    return LinkTarget(QTRY(cast_to_location(std::move(value))));
}

// Checks the kind of value before handing it to cast_link_target, so that an unsupported value
// gets an error naming all four accepted types and not just the one about locations.
HintedMessageResult<LinkDest> cast_link_dest(Value value) {
    if (value.is<SharedString>() || value.is<Symbol>() || value.is<Dictionary>() ||
        value_location(value))
        return LinkDest(QTRY(cast_link_target(std::move(value))));
    // A label is stored unresolved, because finding its element takes an introspector;
    // link_destination does that lookup.
    if (const Label* label = value.get_if<Label>()) return LinkDest(*label);
    return std::unexpected(
        describe_cast_error(accepted_types({NativeTypeId::str, NativeTypeId::dictionary,
                                            NativeTypeId::location, NativeTypeId::label}),
                            value));
}

// Goes the opposite way to cast_link_dest: a position turns back into a dictionary, and a label
// stays a label.
Value link_dest_to_value(const LinkDest& dest) {
    if (const Label* label = std::get_if<Label>(&dest)) return Value(*label);
    const LinkTarget& target = std::get<LinkTarget>(dest);
    if (const LinkUrl* url = std::get_if<LinkUrl>(&target)) return Value(url->url);
    if (const PagePosition* position = std::get_if<PagePosition>(&target))
        return Value(position_to_dictionary(*position));
    return location_into_value(std::get<Location>(target));
}

// Both index checks come before the std::get calls on the second operand, which would throw if the
// two sides held different alternatives. Labels compare by name and URLs by their text.
bool link_dests_equal(const LinkDest& a, const LinkDest& b) {
    if (a.index() != b.index()) return false;
    if (const Label* label = std::get_if<Label>(&a)) return label->name == std::get<Label>(b).name;
    const LinkTarget& x = std::get<LinkTarget>(a);
    const LinkTarget& y = std::get<LinkTarget>(b);
    if (x.index() != y.index()) return false;
    if (const LinkUrl* url = std::get_if<LinkUrl>(&x))
        return url->url.view() == std::get<LinkUrl>(y).url.view();
    if (const PagePosition* position = std::get_if<PagePosition>(&x))
        return *position == std::get<PagePosition>(y);
    return std::get<Location>(x) == std::get<Location>(y);
}

Content content_linked(Content content, LinkTarget target, std::optional<SharedString> alt) {
    // The span is read in a separate statement because the call below moves the content, and the
    // order in which arguments are evaluated is not fixed.
    const NodeSpan span = content.span();
    return content_linked(std::move(content), std::move(target), std::move(alt), span);
}

// Wraps the content in a marker and then styles that marker with the target. Whatever is laid out
// under these styles can ask active_link_target where it leads, so the target need not be passed
// down by hand.
Content content_linked(Content content, LinkTarget target, std::optional<SharedString> alt,
                       NodeSpan span) {
    LinkMarkerElem marker;
    marker.body = std::move(content);
    // Without an alternative text the field stays unset, which differs from setting it to an empty
    // string.
    if (alt) marker.alt.set(std::move(*alt));
    Content linked = make_content(std::move(marker));
    linked.set_span(span);
    Styles styles;
    StyleProperty property;
    // Element, field and the stored type std::optional<LinkTarget> have to match what
    // active_link_target asks for; changing one side alone breaks the lookup.
    property.element = &LinkElem::record();
    property.field = link_current_field;
    property.value = StyleValueBox::make<std::optional<LinkTarget>, ActiveTargetOps>(
        std::optional<LinkTarget>(std::move(target)));
    styles.entries.push_back(StyleEntry(std::move(property)));
    return content_with_styles(std::move(linked), std::move(styles));
}

// Yields nullopt when no style sets the field, which means the content is outside a link.
std::optional<LinkTarget> active_link_target(const StyleChain& styles) {
    return style_get_typed<std::optional<LinkTarget>>(styles, LinkElem::record(),
                                                      link_current_field, std::nullopt);
}

}  // namespace quorel
