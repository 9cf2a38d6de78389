/*
 * Works out two facts about a laid-out page: whether it holds a tag, and whether one of them
 * starts an update of the page counter. The body and the four marginals are scanned in turn into
 * one shared PageTags, so what one finds can spare the next its scan. An answer already stored on
 * the page is taken before a new scan.
 */
#include "tag_summary.hpp"

#include "quorel/query/counter.hpp"

namespace quorel::layout {

namespace {

// Groups nest as deeply as layout does, which its own nesting limit bounds.
// Stops once both answers are known.
void scan_frame(const Frame& frame, PageTags& tags) {
    const uint64_t kinds = frame_tag_kinds(frame);
    if (!(kinds & kTagsAny)) return;
    // The mask must cover nested groups too, since returning here skips them: with no counter
    // update in it, page_updates cannot come from this frame.
    if (!(kinds & frame_tag_kind_bit(&CounterUpdateElem::record()))) {
        tags.any = true;
        return;
    }
    for (const FrameItem& item : frame.items()) {
        const FrameEntry& entry = item.second;
        if (const Tag* tag = entry.tag()) {
            tags.any = true;
            if (const TagStart* start = tag->as_start())
                if (const auto* update = content_as<CounterUpdateElem>(start->element);
                    update && update->key.is_page())
                    tags.page_updates = true;
        } else if (const GroupEntry* group = entry.group()) {
            scan_frame(group->frame, tags);
        }
        if (tags.page_updates) return;
    }
}

void scan_frame(const std::optional<Frame>& frame, PageTags& tags) {
    if (frame && !tags.page_updates) scan_frame(*frame, tags);
}

}  // namespace

PageTags laid_out_page_tags(const LaidOutPage& page) {
    PageTags tags;
    scan_frame(page.inner, tags);
    scan_frame(page.header, tags);
    scan_frame(page.footer, tags);
    scan_frame(page.background, tags);
    scan_frame(page.foreground, tags);
    return tags;
}

PageTags known_page_tags(const LaidOutPage& page) {
    return page.tags ? *page.tags : laid_out_page_tags(page);
}

}  // namespace quorel::layout
