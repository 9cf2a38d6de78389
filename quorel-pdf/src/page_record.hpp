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
#include <vector>

#include "pdfw/document.hpp"
#include "pdfw/recording.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/pdf/export_context.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::pdf {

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
    Kind kind = Kind::tag_start;
    uint32_t mark = 0;
    // The frame entry's own item: a Tag, GroupEntry, TextRun, Shape,
    // DecodedImage or LinkTarget.
    const void* item = nullptr;
    // The item's place, for the marks and links: an index into the places.
    uint32_t place = UINT32_MAX;
};

// What the marks and links read of the drawing state, with an image's or a
// link's size.
struct PagePlace {
    Transform transform = Transform::identity();
    Dimensions size;
};

struct PageRecord {
    pdfw::PageRecording writer;
    std::vector<PageEvent> events;
    std::vector<PagePlace> places;
    // Keep the items the events point into alive: the frame's, and the
    // shapes the walk makes itself (a page's fill).
    Frame frame = Frame::hard({});
    std::deque<Shape> shapes;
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
    ExportContext* owner = nullptr;
    std::mutex* fonts_lock = nullptr;
};

// Whether the walk of `context` records its tagging and links for a replay.
bool recording_events(const ExportContext& context);
// Records an event at the current point of the page's drawing.
void record_event(ExportContext& context, PageEvent::Kind kind, const PageContext* page,
                  const void* item = nullptr, Dimensions size = {});

// A copy of a shape that lives as long as the recording.
const Shape& kept_shape(ExportContext& context, const Shape& shape);

// The export's font caches, held while a recording page uses them.
struct FontCaches {
    ExportContext& context;
    std::unique_lock<std::mutex> lock;
};
FontCaches font_caches(ExportContext& context);

// Converts a page that the export writes into a recording. `like` gives the
// writer's settings and is not changed; `fonts_lock` guards the export's
// font caches against the other pages recorded at the same time.
PageRecord record_page(ExportContext& context, std::mutex& fonts_lock, const pdfw::Document& like,
                       const DocumentPage& page, std::size_t output_index);

// Replays a usable recording into the page the export is writing.
DiagResult<void> replay_page(ExportContext& context, pdfw::Page& writer_page, PageContext& page,
                             const PageRecord& record);

}  // namespace quorel::pdf
