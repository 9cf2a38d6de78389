#pragma once
// A page converted apart from the export, so that pages convert on the pool
// at once and an unchanged page is kept from one export to the next: the
// writer's recording of the page's drawing, and the walk's tagging and link
// events at their places in it. The events run when the recording is
// replayed into the document, in page order, against the export's tagging
// state, so the file is the one the walk would have written.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "pdfw/document.hpp"
#include "pdfw/recording.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/pdf/export_context.hpp"
#include "quorel/query/location.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/visualize/shape.hpp"
#include "tags/tree/sink.hpp"

namespace quorel {
class InternalError;
}

namespace quorel::pdf {

// Each event sets one mark of the page's recording, in order: event e's is
// mark e.
struct PageEvent {
    enum class Kind : uint8_t {
        page_start,
        page_end,
        tag_start,
        tag_end,
        group_start,
        group_end,
        text,
        shape,
        image,
        item_end,
        link,
    };
    // The frame entry's own item: a Tag, GroupEntry, TextRun, Shape,
    // DecodedImage or RecordedLink.
    const void* item = nullptr;
    // The item's place, for the marks and links: an index into the places.
    uint32_t place = UINT32_MAX;
    Kind kind = Kind::tag_start;
};

// A link's destination, and where it leads in the file of the export that
// recorded it (another export finds it again).
struct RecordedLink {
    const LinkTarget* destination = nullptr;
    std::optional<pdfw::LinkTarget> target;
};

// What the marks and links read of the drawing state, with an image's or a
// link's size.
struct PagePlace {
    Transform transform = Transform::identity();
    Dimensions size;
};

// Under PDF/UA-1, the glyph box of a text run drawn inside an element that
// keeps a box (see tags::keeps_box), measured while its page is recorded:
// the marking, which grows the element's box by it, then reads neither the
// run's glyphs nor their outlines on its own thread. In the order of the
// places; a run the recording did not measure (its element begun on an
// earlier page, or a note drawn apart) is measured by the marking.
struct RecordedRect {
    uint32_t place = 0;
    std::pair<Point, Point> rect;
};

struct PageRecord {
    pdfw::PageRecording writer;
    std::vector<PageEvent> events;
    std::vector<PagePlace> places;
    std::vector<RecordedRect> rects;
    // The language and region of each text event's run, in event order: the
    // marking, one page after another on one thread, reads most runs for
    // nothing else, and finds them here beside one another.
    std::vector<Locale> locales;
    // Keep the items the events point into alive: the frame's, and the
    // shapes the walk makes itself (a page's fill).
    Frame frame = Frame::hard({});
    std::deque<Shape> shapes;
    std::deque<RecordedLink> links;
    // The walk's warnings, given again by every replay.
    DiagnosticList warnings;
    // Whether the walk went through (a failing page is converted again in
    // the document, where it fails as it would have).
    bool walked = false;
    bool usable() const { return walked && writer.usable(); }
    // Whether a later export may replay it: its validation errors would
    // name places in this export's sources.
    bool keepable() const { return usable() && !writer.found_validation_errors(); }
};

// What a page being recorded shares with its export: the font caches.
struct PageRecorder {
    pdfw::Recorder writer;
    std::vector<PageEvent> events;
    std::vector<PagePlace> places;
    std::deque<Shape> shapes;
    std::deque<RecordedLink> links;
    ExportContext* owner = nullptr;
    std::mutex* fonts_lock = nullptr;
    std::vector<RecordedRect> rects;
    std::vector<Locale> locales;
    // Under PDF/UA-1, the locations of the elements that keep a box whose
    // start tags the page met and whose end tags it has not, innermost last.
    std::vector<Location> boxes;
};

// Whether the walk of `context` records its tagging and links for a replay
// (not the owner's tagging state: it may be set up while pages record).
inline bool recording_events(const ExportContext& context) {
    return context.recorder && context.options.tagged && !context.in_tiling;
}
// Records an event at the current point of the page's drawing.
void record_event(ExportContext& context, PageEvent::Kind kind, const PageContext* page,
                  const void* item = nullptr, Dimensions size = {});

// A copy of a shape that lives as long as the recording.
const Shape& kept_shape(ExportContext& context, const Shape& shape);

// Under PDF/UA-1, what the recording notes of a structure tag: the start
// and end of an element that keeps a box.
void record_box_tag(ExportContext& context, const Tag& tag);
// Records a text event: the run's place and locale, and under PDF/UA-1 its
// glyph box where it lies inside such an element.
void record_text_event(ExportContext& context, const PageContext& page, const TextRun& run);

// The export's font caches, held while a recording page uses them.
struct FontCaches {
    ExportContext& context;
    std::unique_lock<std::mutex> lock;
};
FontCaches font_caches(ExportContext& context);

// A recorded page's tagging, made ahead of its writing against the export's
// tagging state (on another thread, in page order): what each event writes
// and whether an item began marked content, the page's link annotations,
// and the event whose tagging failed.
struct PageMarks {
    std::vector<PageEvent::Kind> kinds;
    std::vector<uint32_t> ends;  // the tape's ops of event e end at ends[e]
    std::vector<char> begun;     // an item's event began marked content
    // The open artifact after each event (-1: none), for a tiling drawn there.
    std::vector<int8_t> top_artifact;
    tags::MarkTape tape;
    std::vector<std::pair<uint32_t, std::vector<LinkAnnotation>>> annotations;
    // Where each link event led, in order: a later export takes these marks
    // only where its links lead to the same places.
    std::vector<std::optional<pdfw::LinkTarget>> link_targets;
    std::optional<DiagnosticList> error;
    std::size_t error_at = SIZE_MAX;
};

// The marks of a page walked in place, consumed event by event.
struct MarkScript {
    const PageMarks& marks;
    std::size_t next = 0;
    std::optional<DiagnosticList> failure;  // of an item's event, met at the page's end
};

// The tagging of one recorded event, written to `sink`; `begun` keeps, for
// each open item, whether it began marked content. `fresh`: the recording
// was made in this export, whose link targets it holds. A link's target
// is added to `targets` where given.
// `rect`, where given, is a text event's glyph box measured by the
// recording, `locale` its run's locale.
DiagResult<void> mark_event(ExportContext& context, PageContext& page, tags::MarkSink& sink,
                            const PageEvent& event, const PagePlace* place,
                            const std::pair<Point, Point>* rect, const Locale* locale,
                            std::vector<bool>& begun, bool fresh,
                            std::vector<std::optional<pdfw::LinkTarget>>* targets = nullptr);

// Whether two link targets are the same, to the bit.
bool same_link_target(const std::optional<pdfw::LinkTarget>& a,
                      const std::optional<pdfw::LinkTarget>& b);

// Whether marking the two recordings against the same tagging state makes
// the same marks and leaves the same state: the same events, and of each
// item what the marking reads (a run's language, face and size, an image's
// alternative text, a link's place; under PDF/UA-1 every item's box). The
// links' targets are not compared.
bool marks_alike(const PageRecord& a, const PageRecord& b, PdfValidator validator);

// Marks a recording's events against the context's tagging state into
// `marks`, which is emptied first (its lists keep their room: the marking
// reuses the marks of written pages).
void mark_page(ExportContext& context, const PageRecord& record, std::size_t output_index,
               bool fresh, PageMarks& marks);

// The error a broken invariant of the tag nesting's replay ends the export
// with, wherever the replay met it.
DiagnosticList tagging_bug(const InternalError& error);

// The tagging hooks of a walk against a sink (the page's surface or a tape).
void resume_page_tagging(ExportContext& context, tags::MarkSink& sink);
void suspend_page_tagging(ExportContext& context, tags::MarkSink& sink);
DiagResult<void> start_structure_tag(ExportContext& context, tags::MarkSink& sink, const Tag& tag);
DiagResult<void> end_structure_tag(ExportContext& context, tags::MarkSink& sink, const Tag& tag);
DiagResult<void> start_tag_group(ExportContext& context, tags::MarkSink& sink,
                                 const GroupEntry& group);
DiagResult<void> end_tag_group(ExportContext& context, tags::MarkSink& sink,
                               const GroupEntry& group);
// Whether the item began marked content.
bool mark_text_item(ExportContext& context, PageContext& page, tags::MarkSink& sink,
                    const TextRun& run, const std::pair<Point, Point>* rect = nullptr,
                    const Locale* locale = nullptr);
bool mark_shape_item(ExportContext& context, PageContext& page, tags::MarkSink& sink,
                     const Shape& shape);
bool mark_image_item(ExportContext& context, PageContext& page, tags::MarkSink& sink,
                     const DecodedImage& image, AbsoluteLength width, AbsoluteLength height);

// Converts a page that the export writes into a recording. `like` gives the
// writer's settings and is not changed; `fonts_lock` guards the export's
// font caches against the other pages recorded at the same time.
PageRecord record_page(ExportContext& context, std::mutex& fonts_lock, const pdfw::Document& like,
                       const DocumentPage& page, std::size_t output_index);

// Replays a usable recording into the page the export is writing.
DiagResult<void> replay_page(ExportContext& context, pdfw::Page& writer_page, PageContext& page,
                             const PageRecord& record, bool fresh);
// The same with the page's marks made ahead.
// `shared`, where given, holds `marks`, which no one changes any more.
DiagResult<void> replay_marked_page(ExportContext& context, pdfw::Page& writer_page,
                                    const PageRecord& record, const PageMarks& marks,
                                    std::shared_ptr<const PageMarks> shared = nullptr);

// Plays the marks of the script's next event, which must be of `kind`;
// the error of its tagging if that failed.
DiagResult<void> play_script_event(ExportContext& context, pdfw::Surface* surface,
                                   PageEvent::Kind kind);

}  // namespace quorel::pdf
