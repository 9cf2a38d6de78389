#include "page_record.hpp"

#include <utility>

#include "convert.hpp"
#include "link.hpp"
#include "quorel/pdf/tagging.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/shape.hpp"
#include "util.hpp"

namespace quorel::pdf {

bool recording_events(const ExportContext& context) {
    // Not the owner's tagging state: it may be set up while pages record.
    return context.recorder && context.options.tagged && !context.in_tiling;
}

void record_event(ExportContext& context, PageEvent::Kind kind, const PageContext* page,
                  const void* item, Dimensions size) {
    PageRecorder& recorder = *context.recorder;
    PageEvent event;
    event.kind = kind;
    event.mark = recorder.writer.mark();
    event.item = item;
    if (page) {
        event.place = uint32_t(recorder.places.size());
        recorder.places.push_back({page->state().transform, size});
    }
    recorder.events.push_back(event);
}

const Shape& kept_shape(ExportContext& context, const Shape& shape) {
    return context.recorder->shapes.emplace_back(shape);
}

FontCaches font_caches(ExportContext& context) {
    if (!context.recorder && context.font_lock)
        return {context, std::unique_lock(*context.font_lock)};
    if (!context.recorder) return {context, {}};
    return {*context.recorder->owner, std::unique_lock(*context.recorder->fonts_lock)};
}

PageRecord record_page(ExportContext& context, std::mutex& fonts_lock, const pdfw::Document& like,
                       const DocumentPage& page, std::size_t output_index) {
    ExportContext local(context.document, context.options);
    PageRecorder recorder{pdfw::Recorder(like), {}, {}, {}, &context, &fonts_lock};
    local.recorder = &recorder;
    PageRecord record;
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
    record.writer = std::move(recorder.writer).finish();
    record.events = std::move(recorder.events);
    record.places = std::move(recorder.places);
    record.shapes = std::move(recorder.shapes);
    record.warnings = local.warnings.warnings();
    return record;
}

DiagResult<void> replay_page(ExportContext& context, pdfw::Page& writer_page, PageContext& page,
                             const PageRecord& record) {
    using Kind = PageEvent::Kind;
    for (const Diagnostic& warning : record.warnings) context.warnings.warn(warning);
    // Whether each mark of an item began marked content, innermost last.
    std::vector<bool> begun;
    for (const PageEvent& event : record.events) {
        writer_page.replay_to(record.writer, event.mark);
        pdfw::Surface& surface = writer_page.surface();
        const PagePlace* place =
            event.place < record.places.size() ? &record.places[event.place] : nullptr;
        if (place) page.state().transform = place->transform;
        switch (event.kind) {
            case Kind::page_start:
                resume_page_tagging(context, surface);
                break;
            case Kind::page_end:
                suspend_page_tagging(context, surface);
                break;
            case Kind::tag_start:
                QTRY(start_structure_tag(context, surface, *static_cast<const Tag*>(event.item)));
                break;
            case Kind::tag_end:
                QTRY(end_structure_tag(context, surface, *static_cast<const Tag*>(event.item)));
                break;
            case Kind::group_start:
                QTRY(
                    start_tag_group(context, surface, *static_cast<const GroupEntry*>(event.item)));
                break;
            case Kind::group_end:
                QTRY(end_tag_group(context, surface, *static_cast<const GroupEntry*>(event.item)));
                break;
            case Kind::text:
                begun.push_back(update_text_tagging(context, page, surface,
                                                    *static_cast<const TextRun*>(event.item))
                                    .end_marked_content);
                break;
            case Kind::shape:
                begun.push_back(update_shape_tagging(context, page, surface,
                                                     *static_cast<const Shape*>(event.item))
                                    .end_marked_content);
                break;
            case Kind::image:
                begun.push_back(update_image_tagging(context, page, surface,
                                                     *static_cast<const DecodedImage*>(event.item),
                                                     place->size.width, place->size.height)
                                    .end_marked_content);
                break;
            case Kind::item_end:
                QTRY(assert_internal(!begun.empty(), "an item ended that never started"));
                if (begun.back()) surface.end_marked_content();
                begun.pop_back();
                break;
            case Kind::link:
                QTRY(handle_link(page, context, *static_cast<const LinkTarget*>(event.item),
                                 place->size));
                break;
        }
    }
    writer_page.replay_rest(record.writer);
    return {};
}

}  // namespace quorel::pdf
