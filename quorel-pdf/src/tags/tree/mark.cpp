/*
 * Text, image and shape items become marked content here. Each item first passes through
 * inside_artifact, which grows the innermost box and stops the marking within an open artifact;
 * the id of a text or image span is then hung on the current group, while a shape opens an
 * artifact and adds no child. The group, the box and the artifact are those the walk events left
 * in TreeState, so items must be marked in walk order between those events. play_marks needs no
 * tree: it repeats a recorded tape of such operations on a surface and checks the span ids it
 * gets.
 */
#include "tags/tree/mark.hpp"

#include "quorel/text/text_run.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/shape.hpp"
#include "tags/bounds.hpp"
#include "tags/tree/builder.hpp"
#include "tags/tree/convert.hpp"
#include "tags/tree/text_attrs.hpp"

namespace quorel::pdf::tags {

namespace {

// Grows the innermost active box (only under PDF/UA-1, only on pages) and
// answers whether the item lies inside an open artifact.
bool inside_artifact(TreeState& state, PdfValidator validator, MarkPlace place, Point min,
                     Point max) {
    // Calling back() on an empty vector is undefined, so a walk out of step is reported before the
    // entry is read.
    if (state.stack.empty()) throw_internal_error("the tag nesting stack is empty");
    TagStackEntry& entry = state.stack.back();
    // The box grows before the artifact is looked at, so content inside an artifact still counts
    // towards the extent of the element around it.
    if (!entry.bboxes.empty() && validator == PdfValidator::PdfUa1 && place.page)
        extend_bbox(state.bboxes.get_mut(entry.bboxes.back()), uint32_t(*place.page),
                    place.transform, min, max);
    return entry.artifact.has_value();
}

bool same_locale(const Locale& a, const Locale& b) {
    return a.lang == b.lang && a.region == b.region;
}

}  // namespace

bool keeps_box(const Content& element) {
    switch (tagged_kind(element.record())) {
        case TaggedKind::figure:
        case TaggedKind::caption:
        case TaggedKind::image:
        case TaggedKind::equation:
        case TaggedKind::table:
            return true;
        default:
            return false;
    }
}

bool mark_text(TreeState& state, PdfValidator validator, MarkSink& surface, const TextRun& run,
               MarkPlace place) {
    // The glyph box is only measured where a box grows.
    const bool measure = validator == PdfValidator::PdfUa1 && place.page && !state.stack.empty() &&
                         !state.stack.back().bboxes.empty();
    // Zero points stand in where no box grows, since inside_artifact then ignores them. An empty
    // stack also ends up here and is left for inside_artifact to report.
    const auto [min, max] = !measure     ? std::pair{Point::zero(), Point::zero()}
                            : place.rect ? *place.rect
                                         : text_rect(run);
    if (inside_artifact(state, validator, place, min, max)) return false;
    // Most runs lie inside no text element: their attributes are the unset
    // ones, and their span a child of its own.
    const bool unset = state.stack.back().text_attrs.empty();
    // Resolving is skipped for unset attributes, which would not be used: the span then becomes a
    // direct child below.
    const ResolvedTextAttrs attrs =
        unset ? ResolvedTextAttrs{} : resolve_text_attributes(state, validator, run);
    Group& group = state.groups.groups.get_mut(current_group(state));
    const Locale locale = place.locale ? *place.locale : Locale{run.lang, run.region};
    // Null for a kind that carries no language; each run in such a group then gets its own
    // language on the span.
    LangSlot* slot = group_lang(group.kind);
    pdfw::MarkedContentId id;
    // Most runs speak the language of their group: a plain span.
    if (slot && (!*slot || same_locale(**slot, locale))) {
        *slot = locale;
        // The first run sets the language of a group that has none. If that is "en", a later "de"
        // run takes the other branch and the group stays "en".
        id = surface.start_plain();
    } else {
        pdfw::SpanProperties properties;
        properties.lang = locale_tag(locale).str();
        id = surface.start_tagged(std::move(properties));
    }
    if (unset) {
        group.children.push_back(GroupChild{GroupChild::MarkedContent{id}});
    } else {
        append_content_child(state.groups, group.children, attrs, id);
    }
    return true;
}

bool mark_image(TreeState& state, PdfValidator validator, MarkSink& surface,
                std::optional<std::string> alt, Dimensions size, MarkPlace place) {
    // The image's box runs from its own origin to its size; the place's transform carries it to
    // the page.
    if (inside_artifact(state, validator, place, Point::zero(), Point{size.width, size.height}))
        return false;
    pdfw::SpanProperties properties;
    properties.alt = std::move(alt);
    const pdfw::MarkedContentId id = surface.start_tagged(properties);
    state.groups.groups.get_mut(current_group(state))
        .children.push_back(GroupChild{GroupChild::MarkedContent{id}});
    return true;
}

bool mark_shape(TreeState& state, PdfValidator validator, MarkSink& surface, const Shape& shape,
                MarkPlace place) {
    // Measured even though the shape adds no child, because the shape still grows the innermost
    // box.
    const auto [min, max] = shape_rect(shape);
    if (inside_artifact(state, validator, place, min, max)) return false;
    surface.start_artifact(pdfw::ArtifactKind::Other);
    return true;
}

}  // namespace quorel::pdf::tags

namespace quorel::pdf::tags {

const pdfw::SpanProperties& plain_span_properties() {
    static const pdfw::SpanProperties kPlain;
    return kPlain;
}

// Plays the half-open range from `from` to `to`. `spans` is the caller's running count and carries
// over between calls.
bool play_marks(const MarkTape& tape, std::size_t from, std::size_t to, pdfw::Surface& surface,
                uint32_t& spans) {
    const pdfw::SpanProperties& kPlain = plain_span_properties();
    for (std::size_t i = from; i < to; ++i) {
        const MarkOp& op = tape.ops[i];
        switch (op.kind) {
            case MarkOp::Kind::span: {
                const pdfw::SpanProperties& properties =
                    op.properties == UINT32_MAX ? kPlain : tape.properties[op.properties];
                // Ids must follow the count: with `spans` at 5 the surface must answer 5, and the
                // count moves to 6. On any other id the replay stops with that span already begun
                // and counted, and the remaining operations unplayed.
                if (surface.start_tagged(properties).value != spans++) return false;
                break;
            }
            case MarkOp::Kind::artifact:
                surface.start_artifact(op.artifact);
                break;
            case MarkOp::Kind::end:
                surface.end_marked_content();
                break;
        }
    }
    return true;
}

}  // namespace quorel::pdf::tags
