#include "quorel/layout/pages/finalize.hpp"

#include <optional>

#include "tag_summary.hpp"

namespace quorel::layout {

DiagResult<DocumentPage> finalize_page(PassContext& engine, PageNumberTracker& tracker,
                                       std::vector<Tag>& pending, LaidOutPage page) {
    // Only tags update the page counter: when the page's own frames hold
    // none, the tags from between pages are all there is to visit.
    const bool deep = laid_out_page_holds_tags(page);
    std::optional<Frame> pending_only;
    if (!deep && !pending.empty()) {
        pending_only = frame_new_hard({});
        for (const Tag& tag : pending) frame_push_item(*pending_only, Point{}, FrameEntry(tag));
    }
    const Sides<AbsoluteLength>& margin = page.margin;
    // Bound two-sided, the inner margin is on the binding side: on the left
    // of odd pages for a left binding, of even ones for a right binding.
    uint64_t binding = page.binding == PageBinding::Right ? 1 : 0;
    bool mirrored = page.two_sided && ((binding ^ tracker.physical) & 1) == 0;
    AbsoluteLength x = mirrored ? margin.right : margin.left;

    const Dimensions size{margin.left + margin.right + page.inner.width(),
                          margin.top + margin.bottom + page.inner.height()};
    Frame frame = frame_new_hard(size);
    for (Tag& tag : pending) frame_push_item(frame, Point{}, FrameEntry(std::move(tag)));
    pending.clear();
    if (page.background) frame_push_frame(frame, Point{}, std::move(*page.background));
    if (page.header) frame_push_frame(frame, Point{x, AbsoluteLength()}, std::move(*page.header));
    frame_push_frame(frame, Point{x, margin.top}, std::move(page.inner));
    if (page.footer) {
        AbsoluteLength y = size.height - page.footer->height();
        frame_push_frame(frame, Point{x, y}, std::move(*page.footer));
    }
    if (page.foreground) frame_push_frame(frame, Point{}, std::move(*page.foreground));

    PageNumberTracker counted = tracker;
    if (deep) {
        QTRY(counted.visit(engine, frame));
    } else if (pending_only) {
        QTRY(counted.visit(engine, *pending_only));
    }
    tracker = counted;
    DocumentPage out;
    out.number = tracker.logical;
    tracker.step();
    out.frame = std::move(frame);
    out.fill = std::move(page.fill);
    out.numbering = std::move(page.numbering);
    out.supplement = std::move(page.supplement);
    return out;
}

}  // namespace quorel::layout
