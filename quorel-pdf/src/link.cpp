/*
 * Works out where a link leads, the box it covers on its page, and the annotation list it belongs
 * to. The handle_link overloads narrow down to handle_link_to: the first picks between playing a
 * script, recording and handling at once, the second finds the target, and the last files the
 * annotation. link_target reads the context's named destinations and page index map, so both have
 * to be filled before a link is resolved. Annotations gather in the page context under the key of
 * their link group, or under one shared key where no tagging applies.
 */
#include "link.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include "page_record.hpp"
#include "quorel/layout/geometry_ops.hpp"
#include "util.hpp"

namespace quorel::pdf {

namespace {

constexpr std::string_view kLinksHint =
    "references, citations, and footnotes are also considered links in PDF";

Diagnostic artifact_link_error(const ExportContext& context,
                               std::initializer_list<std::string_view> hints, NodeSpan span) {
    const std::string message =
        std::string(pdf_validator_name(context.options.conformance.validator)) +
        " error: PDF artifacts may not contain links";
    return hinted_diagnostic(message, hints, span);
}

bool under_ua(const ExportContext& context) {
    return context.options.conformance.validator == PdfValidator::PdfUa1;
}

}  // namespace

// Tries the target's forms in turn. A URL is passed on as it is, and a location with a named
// destination becomes that name without its position being asked for. A plain position, or a
// location without a name, has to map to an output page, and where it does not the empty result
// tells the caller to drop the link.
std::optional<pdfw::LinkTarget> link_target(const ExportContext& context,
                                            const LinkTarget& destination) {
    if (const auto* url = std::get_if<LinkUrl>(&destination))
        return pdfw::UriTarget{std::string(url->url.view())};
    PagePosition position;
    if (const auto* place = std::get_if<PagePosition>(&destination)) {
        position = *place;
    } else {
        const Location& location = std::get<Location>(destination);
        auto named = context.named_destinations.find(location);
        if (named != context.named_destinations.end())
            return pdfw::NamedDestination{named->second.name};
        position = context.document.introspector.position(location);
    }
    if (auto explicit_destination = position_destination(context.page_index_map, position))
        return *explicit_destination;
    return std::nullopt;
}

namespace {

// The axis-aligned box around the link's transformed corners, in points.
pdfw::Rect link_rect(const PageContext& page, Dimensions size) {
    // Lengths are never NaN: an undefined width or height is already 0.
    const AbsoluteLength w = size.width, h = size.height;
    const AbsoluteLength zero = AbsoluteLength::zero();
    // All four corners are transformed because a rotation or skew can make any of them the
    // outermost; two opposite corners would be enough only for scaling and shifting.
    const std::array<Point, 4> corners = {Point{zero, h}, Point{w, h}, Point{w, zero},
                                          Point{zero, zero}};
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Starts inside out, so the first corner with real coordinates replaces every side.
    pdfw::Rect rect{inf, inf, -inf, -inf};
    for (const Point& corner : corners) {
        const pdfw::Point p = to_pdf_point(transform_vector(corner, page.state().transform));
        // fmin and fmax pass over a NaN side.
        rect.left = std::fmin(rect.left, p.x);
        rect.top = std::fmin(rect.top, p.y);
        rect.right = std::fmax(rect.right, p.x);
        rect.bottom = std::fmax(rect.bottom, p.y);
    }
    return rect;
}

// Finds the list by a walk over the page's groups and appends an empty one for a new key, which
// keeps groups in the order of their first link. Use the reference before asking for another key,
// since adding a group may move the lists.
std::vector<LinkAnnotation>& annotations_of(PageContext& page, uint32_t key) {
    for (auto& [group, list] : page.annotations)
        if (group == key) return list;
    return page.annotations.emplace_back(key, std::vector<LinkAnnotation>{}).second;
}

}  // namespace

std::optional<pdfw::XyzDestination> position_destination(
    const std::unordered_map<std::size_t, std::size_t>& page_index_map,
    const PagePosition& position) {
    // Page numbers count from 1 and 0 stands for no page, so this check also keeps the subtraction
    // below from wrapping around.
    if (position.page == 0) return std::nullopt;
    auto output = page_index_map.find(position.page - 1);
    if (output == page_index_map.end()) return std::nullopt;
    // An undefined difference is 0 already.
    const double above = (position.point.y - AbsoluteLength::raw(1270)).to_raw();
    // A point is 127 raw units, so the 1270 taken off above are 10 pt. A y of 2540 (20 pt) becomes
    // 10 pt, while a y of 635 (5 pt) would become -5 pt and is held at 0. The x is converted
    // without a shift.
    const double x = position.point.x.to_raw();
    return pdfw::XyzDestination{static_cast<uint32_t>(output->second),
                                static_cast<float>(x / 127.0),
                                static_cast<float>(std::max(above, 0.0) / 127.0)};
}

DiagResult<void> handle_link(PageContext& page, ExportContext& context,
                             const LinkTarget& destination, Dimensions size) {
    // A script already holds this link's marks, so its next event is played and neither the target
    // nor the size is looked at.
    if (context.script) return play_script_event(context, nullptr, PageEvent::Kind::link);
    // A recorded page's links are handled when it is replayed, in page order.
    // Its target is found while the page is recorded, on the recording's thread.
    if (context.recorder) {
        // The event recorded below keeps the address of this entry, and the entry that of the
        // destination, so both must stay in place for as long as the recording is used. The target
        // is resolved against the owner because the recording's own context is built from the
        // document and options alone.
        const RecordedLink& link = context.recorder->links.emplace_back(
            RecordedLink{&destination, link_target(*context.recorder->owner, destination)});
        record_event(context, PageEvent::Kind::link, &page, &link, size);
        return {};
    }
    return handle_link(page, context, link_tagging(context), destination, size);
}

DiagResult<void> handle_link(PageContext& page, ExportContext& context, LinkTagging* tagging,
                             const LinkTarget& destination, Dimensions size) {
    return handle_link_to(page, context, tagging, link_target(context, destination), size);
}

DiagResult<void> handle_link_to(PageContext& page, ExportContext& context, LinkTagging* tagging,
                                std::optional<pdfw::LinkTarget> target, Dimensions size) {
    // A link that leads nowhere in the file is no error: it is dropped before any tagging is read
    // or an identifier is used up.
    if (!target) return {};
    const pdfw::Rect rect = link_rect(page, size);

    if (context.options.tagged && !context.in_tiling && tagging) {
        // The innermost open group need not be the link itself, for instance where the link holds
        // other tagged content, so the walk goes up through the parents to the nearest link group.
        // Running out of parents means the tree and the frame disagree.
        std::optional<uint32_t> group = tagging->current_group();
        while (group && !tagging->is_link_group(*group)) group = tagging->group_parent(*group);
        if (!group)
            return std::unexpected(single_diagnostic_list(
                internal_bug_diagnostic("expected link ancestor in logical tree")));
        const NodeSpan span = tagging->group_span(*group);
        std::optional<std::string> alt = tagging->link_alt(*group);
        // Content of an artifact has no place in the structure. PDF/UA-1 rejects the link;
        // otherwise it stays clickable, filed under its group but without an annotation
        // identifier.
        if (tagging->in_artifact()) {
            if (under_ua(context))
                return std::unexpected(
                    single_diagnostic_list(artifact_link_error(context, {kLinksHint}, span)));
            annotations_of(page, *group)
                .push_back(
                    LinkAnnotation{{rect}, std::move(alt), std::move(*target), std::nullopt, span});
            return {};
        }
        std::vector<LinkAnnotation>& list = annotations_of(page, *group);
        // A link broken over three lines gives one annotation with three rectangles here, keeping
        // the first line's target and alternative text. Outside PDF/UA-1 the same link gives three
        // annotations, each with an identifier of its own.
        if (under_ua(context) && !list.empty()) {
            // One annotation per link element and page, however many lines it spans.
            list.back().rects.push_back(rect);
            return {};
        }
        // The same identifier goes to the annotation and to the group, which is what ties the two
        // together. Identifiers are handed out as links arrive, so their order follows the order
        // of the calls.
        const uint32_t id = new_annotation_id(context);
        list.push_back(LinkAnnotation{{rect}, std::move(alt), std::move(*target), id, span});
        tagging->add_group_annotation(*group, id);
        return {};
    }

    if (context.in_tiling && under_ua(context))
        return std::unexpected(single_diagnostic_list(artifact_link_error(
            context, {"a link was used within a tiling", kLinksHint}, NodeSpan::detached())));
    // Reached when tagging is off, not given, or suspended by a tiling. These links share one key
    // and are never merged, so each keeps a single rectangle.
    annotations_of(page, kUntaggedLinkKey)
        .push_back(LinkAnnotation{
            {rect}, std::nullopt, std::move(*target), std::nullopt, NodeSpan::detached()});
    return {};
}

}  // namespace quorel::pdf
