#include "tag_summary.hpp"

namespace quorel::layout {

namespace {

// Answers are not kept per item list: a table of them, holding each list so
// that its address stays its own, made text documents compile markedly
// slower than the walks it saved.
bool holds_tags(const std::optional<Frame>& frame) {
    return frame && frame_holds_tags(*frame);
}

}  // namespace

// Groups nest as deeply as layout does, which its own nesting limit bounds.
bool frame_holds_tags(const Frame& frame) {
    for (const FrameItem& item : frame.items()) {
        const FrameEntry& entry = item.second;
        if (entry.tag()) return true;
        if (const GroupEntry* group = entry.group(); group && frame_holds_tags(group->frame))
            return true;
    }
    return false;
}

bool laid_out_page_holds_tags(const LaidOutPage& page) {
    return frame_holds_tags(page.inner) || holds_tags(page.header) || holds_tags(page.footer) ||
           holds_tags(page.background) || holds_tags(page.foreground);
}

}  // namespace quorel::layout
