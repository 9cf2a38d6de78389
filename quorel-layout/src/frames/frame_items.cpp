#include "quorel/layout/frames/frame_items.hpp"

#include <iterator>
#include <utility>

namespace quorel::layout {

void frame_prepend_items(Frame& frame, std::vector<FrameItem> items) {
    if (items.empty()) return;
    std::vector<FrameItem>& list = frame.items_mut();
    list.insert(list.begin(), std::make_move_iterator(items.begin()),
                std::make_move_iterator(items.end()));
}

namespace {

// Whether anything is left once the frame is hidden. Groups nest no deeper
// than layout nests content, which the compiler's large stack absorbs.
void hide_items(Frame& frame) {
    if (!frame.has_items()) return;
    std::vector<FrameItem> kept;
    for (const FrameItem& item : frame.items()) {
        const FrameEntry& entry = item.second;
        if (entry.kind() == FrameEntry::Kind::tag) {
            kept.push_back(item);
        } else if (const GroupEntry* group = entry.group()) {
            GroupEntry copy = *group;
            hide_items(copy.frame);
            if (copy.frame.has_items()) kept.emplace_back(item.first, FrameEntry(std::move(copy)));
        }
    }
    frame.items_mut() = std::move(kept);
}

}  // namespace

void frame_hide(Frame& frame) {
    hide_items(frame);
}

}  // namespace quorel::layout
