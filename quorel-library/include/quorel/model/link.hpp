#pragma once
// The `link` element and the two internal elements that carry linked
// content: `link-marker` (content linked by a show rule, with its
// alternative text) and `direct-link` (content linked straight to a
// location, which `link` show rules of documents do not restyle).
#include <optional>
#include <string_view>
#include <tuple>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/model/link_target.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel {

// Where a link element points: a target that needs no lookup, or a label.
using LinkDest = LinkTargetOrLabel;

struct LinkElem {
    static constexpr ElementInfo info{"link", "Link",
                                      "Links to a URL or a location in the document.", "LinkElem"};
    LinkDest dest;
    Content body;
    static constexpr auto fields();
    // The destination, then an optional body; a URL without a body shows
    // the URL (without a "mailto:" or "tel:" scheme).
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

// The destination in force, past the field table: a style-only property that
// `Content::linked` sets and layout reads, holding a
// `std::optional<LinkTarget>` (none inside a link's own frames).
inline constexpr FieldId link_current_field = 2;

struct LinkMarkerElem {
    static constexpr ElementInfo info{"link-marker", "Link Marker", "Marks content that is linked.",
                                      "LinkMarker"};
    static constexpr bool internal = true;
    Content body;
    Settable<SharedString> alt;
    static constexpr auto fields();
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

struct DirectLinkElem {
    static constexpr ElementInfo info{"direct-link", "Direct Link",
                                      "Links content straight to a location.", "DirectLinkElem"};
    static constexpr bool internal = true;
    Location loc;
    Content body;
    Settable<SharedString> alt;
    static constexpr auto fields();
    static const ElementRecord& record();
};

constexpr auto LinkElem::fields() {
    return std::tuple{field<&LinkElem::dest>("dest", "The destination the link points to.",
                                             field_flag::positional | field_flag::required),
                      field<&LinkElem::body>("body", "The content that should become a link.",
                                             field_flag::positional | field_flag::required)};
}
constexpr auto LinkMarkerElem::fields() {
    return std::tuple{internal_field<&LinkMarkerElem::body>("body"),
                      internal_field<&LinkMarkerElem::alt>("alt")};
}
constexpr auto DirectLinkElem::fields() {
    return std::tuple{internal_field<&DirectLinkElem::loc>("loc"),
                      internal_field<&DirectLinkElem::body>("body"),
                      internal_field<&DirectLinkElem::alt>("alt")};
}

// A URL's text: 1 to 8,000 bytes of UTF-8, nothing else checked.
using Url = SharedString;
// "URL is too long" past 8,000 bytes, then "URL must not be empty".
MessageResult<Url> make_url(std::string_view text);
// The URL without a leading "mailto:" or "tel:", as text.
Content body_from_url(const Url& url);
// A link to `url` whose body is `body_from_url` of it.
Content link_from_url(Url url);

// A dictionary of `page` (a positive integer), `x` and `y` (lengths, of which
// only the absolute parts count) and no other key.
HintedMessageResult<PagePosition> cast_dictionary_to_position(const Dictionary& dict);
// A string or symbol as a URL, a dictionary as a position, a location.
HintedMessageResult<LinkTarget> cast_link_target(Value value);
// A link target, or a label; anything else: "expected string, dictionary,
// location, or label, found …".
HintedMessageResult<LinkDest> cast_link_dest(Value value);
// The label, the URL string, (page: …, x: …, y: …) or the location.
Value link_dest_to_value(const LinkDest& dest);
bool link_dests_equal(const LinkDest& a, const LinkDest& b);

// A `link-marker` holding `content` and `alt`, spanned like the content and
// styled with the target in force.
Content content_linked(Content content, LinkTarget target, std::optional<SharedString> alt);
// The same with the marker spanned at `span`.
Content content_linked(Content content, LinkTarget target, std::optional<SharedString> alt,
                       NodeSpan span);
// The target a linked piece of content is styled with, innermost first.
std::optional<LinkTarget> active_link_target(const StyleChain& styles);

}  // namespace quorel
