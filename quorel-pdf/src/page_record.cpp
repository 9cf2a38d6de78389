/*
 * Splits the export of a page into its drawing, which is recorded without touching the tag tree,
 * and its marking, which moves through the tree in page order. record_page walks a page and logs
 * an event at each point where marks may go. replay_page then draws and marks together, while
 * mark_page writes the marks to a tape that replay_marked_page or play_script_event puts into the
 * output later. Event indices tie the recording, its writer marks and the tape together. Marks
 * made ahead also carry span identifiers, so the context's span count at replay has to equal the
 * one they were made with.
 */
#include "page_record.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "convert.hpp"
#include "link.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/pdf/tagging.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/shape.hpp"
#include "tags/bounds.hpp"
#include "tags/tree/convert.hpp"
#include "tags/tree/mark.hpp"
#include "tags/tree/state.hpp"
#include "util.hpp"

namespace quorel::pdf {

// Sets a writer mark and appends an event in one step, so event number e belongs to writer mark e.
// The replays address the drawing by that index, and a mark set without an event would shift all
// that follow.
void record_event(ExportContext& context, PageEvent::Kind kind, const PageContext* page,
                  const void* item, Dimensions size) {
    PageRecorder& recorder = *context.recorder;
    recorder.writer.mark();
    PageEvent& event = recorder.events.emplace_back();
    event.kind = kind;
    event.item = item;
    // Without a page the place keeps its default, and readers take an index outside the list of
    // places as having none.
    if (page) {
        event.place = uint32_t(recorder.places.size());
        recorder.places.push_back({page->state().transform, size});
    }
}

// Copies the shape into the recording, so that an event can point at it after the caller's shape
// is gone. The list must keep its elements where they are as it grows and when it is moved into
// the record.
const Shape& kept_shape(ExportContext& context, const Shape& shape) {
    return context.recorder->shapes.emplace_back(shape);
}

// Keeps a stack of the open elements whose boxes are wanted, which record_text_event consults to
// decide whether a run is measured. Other validators leave the stack empty, so no run is measured
// for them.
void record_box_tag(ExportContext& context, const Tag& tag) {
    if (context.options.conformance.validator != PdfValidator::PdfUa1 || !tag.flags().tagged)
        return;
    std::vector<Location>& boxes = context.recorder->boxes;
    if (const TagStart* start = tag.as_start()) {
        if (!tags::keeps_box(start->element)) return;
        // An element without a location is not pushed, as its end could not be matched. An end is
        // compared with the innermost open box only, and ends of elements that were never pushed
        // pass by without effect.
        if (const std::optional<Location> location = content_location(start->element))
            boxes.push_back(*location);
    } else if (!boxes.empty() && tag.as_end()->location == boxes.back()) {
        boxes.pop_back();
    }
}

// The event is recorded first because the rectangle refers to the place that call appends. Each
// text event adds one locale, so locales are matched by counting text events. Rectangles are added
// only inside a box, which is why each one names its place.
void record_text_event(ExportContext& context, const PageContext& page, const TextRun& run) {
    record_event(context, PageEvent::Kind::text, &page, &run);
    PageRecorder& recorder = *context.recorder;
    recorder.locales.push_back({run.lang, run.region});
    if (recorder.boxes.empty()) return;
    recorder.rects.push_back({uint32_t(recorder.places.size() - 1), tags::text_rect(run)});
}

// Picks the font caches and the lock that goes with them. While recording, these are the caches of
// the export that owns the recorder, shared between recordings and therefore locked. Otherwise
// they are the context's own, locked only where it has a font lock. The lock travels in the
// result, so keep that object alive for as long as the caches are used.
FontCaches font_caches(ExportContext& context) {
    if (!context.recorder && context.font_lock)
        return {context, std::unique_lock(*context.font_lock)};
    if (!context.recorder) return {context, {}};
    return {*context.recorder->owner, std::unique_lock(*context.recorder->fonts_lock)};
}

namespace {

// The events and places the last page recorded on this thread held: the
// next page of a document holds about as many, so its lists are given that
// room at once instead of growing by doubling, a copy at each step.
struct RecordedRoom {
    std::size_t events = 0;
    std::size_t places = 0;
};

// Past this a page's lists grow as they go.
constexpr std::size_t kMostRoomAhead = std::size_t(1) << 16;

RecordedRoom& recorded_room() {
    // One per thread, so recordings running side by side need no lock for it.
    thread_local RecordedRoom room;
    return room;
}

}  // namespace

// Walks one page against a context of its own, so that warnings and events stay with this page.
// The export's context is reached through the recorder's owner, for the font caches and for link
// targets. The output index serves only the page context of this walk and is not stored in the
// record.
PageRecord record_page(ExportContext& context, std::mutex& fonts_lock, const pdfw::Document& like,
                       const DocumentPage& page, std::size_t output_index) {
    ExportContext local(context.document, context.options);
    PageRecorder recorder{pdfw::Recorder(like), {}, {}, {}, {}, &context, &fonts_lock, {}, {}, {}};
    local.recorder = &recorder;
    const bool tagged = recording_events(local);
    RecordedRoom& room = recorded_room();
    if (tagged) {
        // Every event sets a mark.
        recorder.writer.reserve_marks(room.events);
        recorder.events.reserve(room.events);
        recorder.places.reserve(room.places);
    }
    PageRecord record;
    // The record keeps the frame: marking reads its size later, when the page passed in is no
    // longer at hand.
    record.frame = page.frame;
    PageContext page_context = PageContext::for_frame(output_index, page.frame.size());
    // A walk that fails or throws here is walked again in place, in page
    // order, where it fails as it always did.
    try {
        record.walked =
            bool(tagged_page_walk(local, recorder.writer.surface(), page_context, page));
    } catch (...) {
        record.walked = false;
    }
    // Read before the lists are moved into the record, since afterwards they would count as empty.
    // A walk that stopped early leaves the smaller counts it reached, which costs the next page
    // some growth and nothing else.
    if (tagged) {
        room.events = std::min(recorder.events.size(), kMostRoomAhead);
        room.places = std::min(recorder.places.size(), kMostRoomAhead);
    }
    record.writer = std::move(recorder.writer).finish();
    // Events hold addresses of entries in the shapes and links moved below, so these containers
    // have to be moved as a whole and never copied element by element.
    record.events = std::move(recorder.events);
    record.places = std::move(recorder.places);
    record.rects = std::move(recorder.rects);
    record.locales = std::move(recorder.locales);
    record.shapes = std::move(recorder.shapes);
    record.links = std::move(recorder.links);
    record.warnings = local.warnings.warnings();
    return record;
}

// Marks one event against the live tagging. Texts, shapes and images push onto begun whether they
// opened marked content, and item_end pops that answer, so the calls must come in recorded order
// with the same list. Images and links read their place without a check and need one. Locale and
// rect may be null.
DiagResult<void> mark_event(ExportContext& context, PageContext& page, tags::MarkSink& sink,
                            const PageEvent& event, const PagePlace* place,
                            const std::pair<Point, Point>* rect, const Locale* locale,
                            std::vector<bool>& begun, bool fresh,
                            std::vector<std::optional<pdfw::LinkTarget>>* targets) {
    using Kind = PageEvent::Kind;
    // The transform stays in the page state for later events that have no place of their own.
    if (place) page.state().transform = place->transform;
    switch (event.kind) {
        case Kind::page_start:
            resume_page_tagging(context, sink);
            break;
        case Kind::page_end:
            suspend_page_tagging(context, sink);
            break;
        case Kind::tag_start:
            return start_structure_tag(context, sink, *static_cast<const Tag*>(event.item));
        case Kind::tag_end:
            return end_structure_tag(context, sink, *static_cast<const Tag*>(event.item));
        case Kind::group_start:
            return start_tag_group(context, sink, *static_cast<const GroupEntry*>(event.item));
        case Kind::group_end:
            return end_tag_group(context, sink, *static_cast<const GroupEntry*>(event.item));
        case Kind::text:
            begun.push_back(mark_text_item(context, page, sink,
                                           *static_cast<const TextRun*>(event.item), rect, locale));
            break;
        case Kind::shape:
            begun.push_back(
                mark_shape_item(context, page, sink, *static_cast<const Shape*>(event.item)));
            break;
        case Kind::image:
            begun.push_back(mark_image_item(context, page, sink,
                                            *static_cast<const DecodedImage*>(event.item),
                                            place->size.width, place->size.height));
            break;
        case Kind::item_end:
            // Items nest, so the innermost answer belongs to the item ending now. Marked content
            // is closed only if that item opened some, which keeps begins and ends balanced.
            QTRY(assert_internal(!begun.empty(), "an item ended that never started"));
            if (begun.back()) sink.end_marked_content();
            begun.pop_back();
            break;
        case Kind::link: {
            const RecordedLink& link = *static_cast<const RecordedLink*>(event.item);
            // A recording made for this export carries the right target already. One from an
            // earlier export is resolved again, because named destinations and page indices may
            // have changed since. The copy for targets is taken before the move below.
            std::optional<pdfw::LinkTarget> target =
                fresh ? link.target : link_target(context, *link.destination);
            if (targets) targets->push_back(target);
            return handle_link_to(page, context, link_tagging(context), std::move(target),
                                  place->size);
        }
    }
    return {};
}

// Two missing targets are alike, and a missing one never equals a present one. Whatever is neither
// a URI nor a name is read as page coordinates, so a further kind of target would need a branch of
// its own here.
bool same_link_target(const std::optional<pdfw::LinkTarget>& a,
                      const std::optional<pdfw::LinkTarget>& b) {
    if (!a || !b) return !a && !b;
    if (a->index() != b->index()) return false;
    if (const auto* uri = std::get_if<pdfw::UriTarget>(&*a))
        return uri->uri == std::get<pdfw::UriTarget>(*b).uri;
    if (const auto* named = std::get_if<pdfw::NamedDestination>(&*a))
        return named->name == std::get<pdfw::NamedDestination>(*b).name;
    const auto& x = std::get<pdfw::XyzDestination>(*a);
    const auto& y = std::get<pdfw::XyzDestination>(*b);
    // Coordinates are compared by their bits: 0.0 and -0.0 count as different, and a NaN equals
    // one with the same bits.
    return x.page == y.page && std::bit_cast<uint32_t>(x.x) == std::bit_cast<uint32_t>(y.x) &&
           std::bit_cast<uint32_t>(x.y) == std::bit_cast<uint32_t>(y.y);
}

namespace {

// Equal to the bit: the marks write what they read of these into boxes and
// annotation rectangles.
template <typename T>
bool same_bits(const T& a, const T& b) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

bool same_rect(const std::pair<Point, Point>& a, const std::pair<Point, Point>& b) {
    return same_bits(a.first, b.first) && same_bits(a.second, b.second);
}

}  // namespace

// Tells whether the marks made for one page can stand for the other. A wrong yes would put false
// marks into the file, whereas a wrong no only means marking the page again, so doubtful cases
// answer no. The lists are compared event by event, and a difference in number or kind settles it
// at once.
bool marks_alike(const PageRecord& a, const PageRecord& b, PdfValidator validator) {
    using Kind = PageEvent::Kind;
    if (&a == &b) return true;
    if (a.events.size() != b.events.size() || !same_bits(a.frame.size(), b.frame.size()))
        return false;
    // Boxes grow only under PDF/UA-1; a link's rectangle always reads its place.
    const bool boxes = validator == PdfValidator::PdfUa1;
    for (std::size_t e = 0; e < a.events.size(); ++e) {
        const PageEvent& x = a.events[e];
        const PageEvent& y = b.events[e];
        if (x.kind != y.kind) return false;
        // Either both events have a place or neither does; after this check one flag serves for
        // both.
        const bool placed = x.place < a.places.size();
        if (placed != (y.place < b.places.size())) return false;
        const PagePlace* px = placed ? &a.places[x.place] : nullptr;
        const PagePlace* py = placed ? &b.places[y.place] : nullptr;
        // A line of text moved down by 5 pt keeps its marks outside PDF/UA-1, where no box reads
        // its position. Under PDF/UA-1 the same move makes the pages differ, as it does for a link
        // or an image under any validator.
        if (placed && (boxes || x.kind == Kind::link || x.kind == Kind::image) &&
            (!same_bits(px->transform, py->transform) || !same_bits(px->size, py->size)))
            return false;
        switch (x.kind) {
            case Kind::text: {
                // The glyphs and the wording are not compared. Another word in the same language,
                // region, font and size is marked the same way, unless boxes are kept and its
                // rectangle differs.
                const auto& r = *static_cast<const TextRun*>(x.item);
                const auto& q = *static_cast<const TextRun*>(y.item);
                // The language and region name the span; the face and size
                // its text attributes.
                if (!(r.lang == q.lang) || !(r.region == q.region) ||
                    !fonts_equal(r.font, q.font) || !same_bits(r.size, q.size))
                    return false;
                if (boxes && !same_rect(tags::text_rect(r), tags::text_rect(q))) return false;
                break;
            }
            case Kind::shape:
                if (boxes && !same_rect(tags::shape_rect(*static_cast<const Shape*>(x.item)),
                                        tags::shape_rect(*static_cast<const Shape*>(y.item))))
                    return false;
                break;
            case Kind::image: {
                // Having no alternative text is kept apart from having an empty one.
                const auto& alt = static_cast<const DecodedImage*>(x.item)->alt();
                const auto& other = static_cast<const DecodedImage*>(y.item)->alt();
                if (alt.has_value() != other.has_value() || (alt && alt->str() != other->str()))
                    return false;
                break;
            }
            default:
                // Tags, groups and ends move along the tree alone; a link's
                // target is compared by whoever takes the marks.
                break;
        }
    }
    return true;
}

// Draws a recorded page and marks it in the same pass, against the live tagging. For each event
// the drawing up to its mark is written first and the marks after it, so marked content opens and
// closes around the right operators. The events must match the writer marks one to one, as
// record_event leaves them.
DiagResult<void> replay_page(ExportContext& context, pdfw::Page& writer_page, PageContext& page,
                             const PageRecord& record, bool fresh) {
    for (const Diagnostic& warning : record.warnings) context.warnings.warn(warning);
    // Whether each mark of an item began marked content, innermost last.
    std::vector<bool> begun;
    std::size_t rect = 0;   // the next run the recording measured
    std::size_t texts = 0;  // text events passed
    for (std::size_t e = 0; e < record.events.size(); ++e) {
        const PageEvent& event = record.events[e];
        writer_page.replay_to(record.writer, uint32_t(e));
        // Made anew after each stretch of drawing, from the surface as the page has it then.
        tags::MarkSink sink(writer_page.surface(), context.spans_begun);
        const PagePlace* place =
            event.place < record.places.size() ? &record.places[event.place] : nullptr;
        const std::pair<Point, Point>* measured = nullptr;
        // Rectangles lie in event order but not for every event, so the next one is used only when
        // its place matches. With one rectangle, for place 1, the event at place 0 passes it by
        // and the event at place 1 takes it.
        if (rect < record.rects.size() && record.rects[rect].place == event.place)
            measured = &record.rects[rect++].rect;
        const Locale* locale = nullptr;
        if (event.kind == PageEvent::Kind::text && texts < record.locales.size())
            locale = &record.locales[texts++];
        QTRY(mark_event(context, page, sink, event, place, measured, locale, begun, fresh));
    }
    // Writes the drawing that follows the last event's mark; on a page without events that is all
    // of it.
    writer_page.replay_rest(record.writer);
    return {};
}

namespace {

// Whether marking an event of the kind may change the nesting.
bool moves_nesting(PageEvent::Kind kind) {
    using Kind = PageEvent::Kind;
    // Both marking loops rely on this: the open artifact is read again only after these kinds. In
    // mark_page it also decides which internal errors become the page's own error.
    return kind == Kind::tag_start || kind == Kind::tag_end || kind == Kind::group_start ||
           kind == Kind::group_end;
}

}  // namespace

namespace {

// The marking of a page's events one by one through `mark_event`, for a
// context whose tagging is not live (nothing but the nesting's lists).
std::size_t mark_events_one_by_one(ExportContext& context, const PageRecord& record, bool fresh,
                                   PageContext& page, tags::MarkSink& sink, PageMarks& marks) {
    std::vector<bool> begun;
    const std::size_t count = record.events.size();
    const RecordedRect* rect = record.rects.data();
    const RecordedRect* const rects_end = rect + record.rects.size();
    const Locale* locales = record.locales.data();
    const Locale* const locales_end = locales + record.locales.size();
    const auto artifact_now = [&] {
        // The kind of artifact open at the top, or -1 for none.
        const std::optional<pdfw::ArtifactKind> top = context.tags.top_artifact();
        return top ? int8_t(*top) : int8_t(-1);
    };
    int8_t top = artifact_now();
    for (std::size_t e = 0; e < count; ++e) {
        const PageEvent& event = record.events[e];
        const PagePlace* place =
            event.place < record.places.size() ? &record.places[event.place] : nullptr;
        const std::pair<Point, Point>* measured = nullptr;
        if (rect != rects_end && rect->place == event.place) measured = &(rect++)->rect;
        const Locale* locale = nullptr;
        if (event.kind == PageEvent::Kind::text && locales != locales_end) locale = locales++;
        // Only an event that made the list longer can have begun marked content. Comparing with
        // the earlier size keeps an item_end from reporting the answer of the item around it.
        const std::size_t open = begun.size();
        DiagResult<void> marked = mark_event(context, page, sink, event, place, measured, locale,
                                             begun, fresh, &marks.link_targets);
        marks.kinds[e] = event.kind;
        // Ends are running totals: events writing 1, 0 and 2 operators give 1, 1 and 3, and the
        // operators of an event run from the previous end to its own.
        marks.ends[e] = uint32_t(marks.tape.ops.size());
        marks.begun[e] = begun.size() > open && begun.back();
        if (moves_nesting(event.kind)) top = artifact_now();
        marks.top_artifact[e] = top;
        if (!marked) {
            marks.error = std::move(marked.error());
            marks.error_at = e;
            return e + 1;
        }
    }
    return count;
}

// Gives the same answer as the lookup in mark_events_one_by_one, read straight from the stack of
// the state. Only the innermost entry counts.
int8_t open_artifact(const tags::TreeState& state) {
    if (state.stack.empty() || !state.stack.back().artifact) return -1;
    return int8_t(state.stack.back().artifact->second);
}

}  // namespace

// Marks a whole page onto a tape without writing any drawing. It moves the context's tagging
// forward, so pages have to be marked in document order. Errors are stored in marks together with
// the index of their event and are not returned, so the caller has to look there. An internal
// error thrown while marking an item still leaves the function.
void mark_page(ExportContext& context, const PageRecord& record, std::size_t output_index,
               bool fresh, PageMarks& marks) {
    using Kind = PageEvent::Kind;
    // Everything is reset first, so one PageMarks can be filled again, and the resizing below
    // starts from zeroed entries.
    marks.kinds.clear();
    marks.ends.clear();
    marks.begun.clear();
    marks.top_artifact.clear();
    marks.tape.ops.clear();
    marks.tape.properties.clear();
    marks.annotations.clear();
    marks.link_targets.clear();
    marks.error.reset();
    marks.error_at = SIZE_MAX;
    // A page context for this marking alone: links gather their annotations in it, and these move
    // into marks at the end.
    PageContext page = PageContext::for_frame(output_index, record.frame.size());
    tags::MarkSink sink(marks.tape, context.spans_begun);
    const std::size_t count = record.events.size();
    // Sized once and written by index: four lists of an entry an event.
    marks.kinds.resize(count);
    marks.ends.resize(count);
    marks.begun.resize(count);
    marks.top_artifact.resize(count);
    marks.tape.ops.reserve(count);  // most events write one op or none
    std::size_t marked_events = count;
    // The direct loop below needs a live tree state. Untagged exports, tilings and contexts
    // without a state take the slower path.
    if (!context.options.tagged || context.in_tiling || !context.tags.has_state()) {
        marked_events = mark_events_one_by_one(context, record, fresh, page, sink, marks);
    } else {
        // The events of a live tagging, marked here against the tree's
        // state as `mark_event` marks them one at a time: each kind's
        // marking called directly, the nesting's broken invariants caught
        // once for the page. The tags and groups fail the page with the
        // error, as the walk in place does; what the items throw goes on
        // to the caller.
        tags::TreeState& state = context.tags.state();
        const PdfValidator validator = context.options.conformance.validator;
        const std::optional<std::size_t> on_page = page.output_index;
        PageEvent::Kind* const kinds = marks.kinds.data();
        uint32_t* const ends = marks.ends.data();
        char* const begun_at = marks.begun.data();
        int8_t* const tops = marks.top_artifact.data();
        const PageEvent* const events = record.events.data();
        const PagePlace* const places = record.places.data();
        const std::size_t place_count = record.places.size();
        const RecordedRect* rect = record.rects.data();
        const RecordedRect* const rects_end = rect + record.rects.size();
        const Locale* locales = record.locales.data();
        const Locale* const locales_end = locales + record.locales.size();
        // Whether each open item began marked content, innermost last.
        std::vector<char> begun;
        begun.reserve(16);
        // Where the last placed event was drawn: what the items read, and
        // the page's state for a link.
        const Transform* transform = &page.state().transform;
        int8_t top = open_artifact(state);
        // Declared outside the try block, because the handler has to know which event threw.
        std::size_t e = 0;
        try {
            for (; e < count; ++e) {
                const PageEvent& event = events[e];
                const PagePlace* place = event.place < place_count ? &places[event.place] : nullptr;
                if (place) transform = &place->transform;
                // A place the recording measured a run at (no event without
                // a place matches one).
                const std::pair<Point, Point>* measured = nullptr;
                // The cursor moves on only when a rectangle is taken, so it waits at the next
                // measured run while other events pass.
                if (rect != rects_end && rect->place == event.place) measured = &(rect++)->rect;
                char began = 0;
                switch (event.kind) {
                    case Kind::page_start:
                        tags::resume_artifact(state, sink);
                        break;
                    case Kind::page_end:
                        tags::suspend_artifact(state, sink);
                        break;
                    case Kind::tag_start:
                        tags::replay_tag_start(state, &sink);
                        break;
                    case Kind::tag_end:
                        tags::replay_tag_end(state, &sink);
                        break;
                    case Kind::group_start:
                        tags::replay_group_start(state, &sink);
                        break;
                    case Kind::group_end:
                        tags::replay_group_end(state, &sink);
                        break;
                    case Kind::text: {
                        // One locale is taken for each text event, whether or not the marking
                        // reads it; skipping one would give every later run its neighbour's
                        // language.
                        const Locale* locale = locales != locales_end ? locales++ : nullptr;
                        began = tags::mark_text(state, validator, sink,
                                                *static_cast<const TextRun*>(event.item),
                                                {*transform, on_page, measured, locale});
                        begun.push_back(began);
                        break;
                    }
                    case Kind::shape:
                        began = tags::mark_shape(state, validator, sink,
                                                 *static_cast<const Shape*>(event.item),
                                                 {*transform, on_page});
                        begun.push_back(began);
                        break;
                    case Kind::image: {
                        const DecodedImage& image = *static_cast<const DecodedImage*>(event.item);
                        std::optional<std::string> alt;
                        if (image.alt()) alt = image.alt()->str();
                        began = tags::mark_image(state, validator, sink, std::move(alt),
                                                 Dimensions{place->size.width, place->size.height},
                                                 {*transform, on_page});
                        begun.push_back(began);
                        break;
                    }
                    case Kind::item_end:
                        if (begun.empty()) {
                            // The break leaves the switch only. The entries of this event are
                            // still written below, and the check for an error after them ends the
                            // loop.
                            marks.error =
                                assert_internal(false, "an item ended that never started").error();
                            break;
                        }
                        if (begun.back()) sink.end_marked_content();
                        begun.pop_back();
                        break;
                    case Kind::link: {
                        const RecordedLink& link = *static_cast<const RecordedLink*>(event.item);
                        std::optional<pdfw::LinkTarget> target =
                            fresh ? link.target : link_target(context, *link.destination);
                        // Kept so that a later export can compare where its links lead before
                        // taking these marks. Stored as a copy, since the target itself is moved
                        // into the annotation.
                        marks.link_targets.push_back(target);
                        // handle_link_to computes the rectangle from the page state and not from
                        // the pointer, so the transform has to be in place before the call.
                        page.state().transform = *transform;
                        DiagResult<void> linked = handle_link_to(
                            page, context, link_tagging(context), std::move(target), place->size);
                        if (!linked) marks.error = std::move(linked.error());
                        break;
                    }
                }
                // Only the tags and groups move the nesting, and with it the
                // open artifact.
                if (moves_nesting(event.kind)) top = open_artifact(state);
                kinds[e] = event.kind;
                // Written after the event's own marking, so the total includes the operators it
                // has just added.
                ends[e] = uint32_t(marks.tape.ops.size());
                begun_at[e] = began;
                tops[e] = top;
                if (marks.error) {
                    marks.error_at = e;
                    marked_events = e + 1;
                    break;
                }
            }
        } catch (const InternalError& error) {
            // Errors in moving through the tree belong to the page and are stored as its error.
            // Those thrown by an item go on to the caller.
            const Kind kind = events[e].kind;
            if (!moves_nesting(kind)) throw;
            marks.error = tagging_bug(error);
            marks.error_at = e;
            marked_events = e + 1;
            // The throw skipped the writes at the end of the loop body, so the failing event gets
            // its entries here. Without them its slots would hold the zeroes from the resizing,
            // although it may have put operators on the tape before it failed.
            kinds[e] = kind;
            ends[e] = uint32_t(marks.tape.ops.size());
            begun_at[e] = 0;
            tops[e] = open_artifact(state);
        }
    }
    // Cuts off the slots of events never reached, so the size of these lists tells how far the
    // marking came.
    if (marked_events < count) {
        marks.kinds.resize(marked_events);
        marks.ends.resize(marked_events);
        marks.begun.resize(marked_events);
        marks.top_artifact.resize(marked_events);
    }
    marks.annotations = std::move(page.annotations);
}

namespace {

// Plays the ops of event `e` onto the surface.
DiagResult<void> play_event(ExportContext& context, pdfw::Surface* surface, const PageMarks& marks,
                            std::size_t e) {
    // The stored error is returned at the very event that met it, after the marks of the events
    // before it have been played.
    if (e == marks.error_at) return std::unexpected(*marks.error);
    const std::size_t from = e == 0 ? 0 : marks.ends[e - 1];
    // Checked before the surface, so an event without operators may be played with none given.
    if (from == marks.ends[e]) return {};
    // The checks inline: most events that play marks play one or two.
    if (!surface) return assert_internal(false, "marks to play without a surface");
    // Identifiers on the tape were fixed when it was made. If another number of spans has been
    // begun by now, the content would refer to the wrong identifiers, so the mismatch is reported
    // as an internal error.
    if (!tags::play_marks(marks.tape, from, marks.ends[e], *surface, context.spans_begun))
        return assert_internal(false, "a page marked ahead got other span identifiers");
    return {};
}

}  // namespace

// Writes a page whose marks are already on a tape, without moving through the tree. Warnings go
// first, so they are reported even where the page then fails. The marks passed as shared should be
// the same object as marks and must not change afterwards, since the writer uses their address to
// recognise the page.
DiagResult<void> replay_marked_page(ExportContext& context, pdfw::Page& writer_page,
                                    const PageRecord& record, const PageMarks& marks,
                                    std::shared_ptr<const PageMarks> shared) {
    for (const Diagnostic& warning : record.warnings) context.warnings.warn(warning);
    // Fewer marks than events are accepted only together with an error, which is returned next.
    QTRY(assert_internal(marks.kinds.size() == record.events.size() || marks.error,
                         "a page's marks do not match its events"));
    // A page whose marking failed is never written: the export stops with
    // the marking's error.
    if (marks.error) return std::unexpected(*marks.error);
    // Shared marks are never changed again: they name the operators below,
    // and a page replayed with them as in the last export takes that
    // replay's bytes without the operators made and compared.
    std::shared_ptr<const void> named = std::move(shared);
    if (named) {
        if (const std::optional<pdfw::MarkedSpans> taken =
                writer_page.take_marked(record.writer, named)) {
            // Bytes taken over contain the identifiers they were written with, so they fit only if
            // this page starts at the same count. Adding the page's spans afterwards lets the next
            // page pass the same check.
            QTRY(assert_internal(taken->first.value == context.spans_begun,
                                 "a page marked ahead got other span identifiers"));
            context.spans_begun += taken->count;
            return {};
        }
    }
    // The events that play marks, each a stop of the one pass over the
    // recording. An event that plays nothing (a tag that opens no artifact,
    // a run inside one) adds none: the drawing up to it goes with the next.
    // Read and written through locals: a page has hundreds of events, and
    // through the vectors each step read the marks' sizes again.
    const std::size_t events = marks.kinds.size();
    const uint32_t* const ends = marks.ends.data();
    // Sized for the case that every event plays marks and cut to the number made afterwards.
    std::vector<pdfw::MarkedContentStop> stops(events);
    pdfw::MarkedContentStop* const stop = stops.data();
    std::size_t made = 0;
    uint32_t from = 0;
    for (std::size_t e = 0; e < events; ++e) {
        // An end equal to the previous one means no operators. Ends of 2, 2, 3 and 3 give two
        // stops: event 0 up to operator 2, and event 2 up to operator 3.
        if (ends[e] == from) continue;
        from = ends[e];
        stop[made++] = {uint32_t(e), from};
    }
    stops.resize(made);
    const pdfw::MarkedSpans spans = writer_page.replay_marked(
        record.writer, stops, marks.tape.ops, marks.tape.properties, std::move(named));
    // The count moves on only after the check, as on the shorter path above; a page left uncounted
    // would make the next one fail.
    QTRY(assert_internal(spans.first.value == context.spans_begun,
                         "a page marked ahead got other span identifiers"));
    context.spans_begun += spans.count;
    return {};
}

// Serves a page walked in place with marks made beforehand. Each call uses up one event, so the
// walk has to report its events in the recorded order and leave none out.
DiagResult<void> play_script_event(ExportContext& context, pdfw::Surface* surface,
                                   PageEvent::Kind kind) {
    MarkScript& script = *context.script;
    const std::size_t e = script.next++;
    // Comparing the kind as well as the index catches a walk that has drifted from its recording
    // before marks meant for another event are played.
    QTRY(assert_internal(e < script.marks.kinds.size() && script.marks.kinds[e] == kind,
                         "a page walked in place met other tag events than its recording"));
    return play_event(context, surface, script.marks, e);
}

}  // namespace quorel::pdf
