/*
 * Turns layout frames, their entries and page positions into text for debugging. The debug_text
 * overloads are thin: an entry without a frame inside is spelled out directly, while a frame, or a
 * group entry, is walked item by item down through its nested groups. Only the entry half of each
 * frame item is printed, so the text shows contents and order but not where things sit.
 */
#include "quorel/query/frame_debug.hpp"

#include <vector>

#include "quorel/foundations/repr.hpp"
#include "quorel/query/position.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel {

namespace {

std::string destination_text(const LinkTarget& target) {
    if (const auto* url = std::get_if<LinkUrl>(&target))
        return "Url(" + repr_value(Value(url->url)).str() + ")";
    if (const auto* position = std::get_if<PagePosition>(&target)) return debug_text(*position);
    // Location is the last alternative left; std::get throws for anything else, so a new kind of
    // target needs its own test above.
    return debug_location(std::get<Location>(target));
}

// An entry that holds no frame.
std::string leaf_text(const FrameEntry& entry) {
    switch (entry.kind()) {
        case FrameEntry::Kind::text:
            return "Text(" + repr_value(Value(entry.text()->text)).str() + ")";
        case FrameEntry::Kind::shape:
            return debug_shape(*entry.shape()->shape);
        case FrameEntry::Kind::image:
            return "Image(" + entry.image()->size.debug() + ")";
        case FrameEntry::Kind::link:
            return "Link(" + destination_text(entry.link()->destination) + ")";
        case FrameEntry::Kind::tag:
            return debug_tag(*entry.tag());
        case FrameEntry::Kind::group:
            // Both callers deal with groups before they get here, so a group yields just the empty
            // string.
            break;
    }
    return {};
}

// Frames inside groups, with a stack of the open frames' items.
std::string frame_text(const Frame& root, const char* prefix) {
    struct Open {
        std::span<const FrameItem> items;
        std::size_t next = 0;
    };
    std::string out = prefix;
    out += "Frame [";
    std::vector<Open> stack{{root.items()}};
    while (!stack.empty()) {
        Open& top = stack.back();
        if (top.next == top.items.size()) {
            out += ']';
            stack.pop_back();
            continue;
        }
        // `next` counts the items already taken, so every item but the first gets a separator: two
        // items A and B give "Frame [A, B]".
        if (top.next > 0) out += ", ";
        // The index moves on before a group is pushed: the push may reallocate the stack and leave
        // `top` dangling, and the parent must resume behind the group.
        const FrameEntry& entry = top.items[top.next++].second;
        if (const GroupEntry* group = entry.group()) {
            out += "Group Frame [";
            stack.push_back({group->frame.items()});
            continue;
        }
        out += leaf_text(entry);
    }
    return out;
}

}  // namespace

std::string debug_text(const PagePosition& position) {
    return "Position { page: " + std::to_string(position.page) +
           ", point: " + position.point.debug() + " }";
}

std::string debug_text(const Frame& frame) {
    return frame_text(frame, "");
}

std::string debug_text(const FrameEntry& entry) {
    if (const GroupEntry* group = entry.group()) return frame_text(group->frame, "Group ");
    return leaf_text(entry);
}

}  // namespace quorel
