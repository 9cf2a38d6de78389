#pragma once
// Hand-built pages for the introspection tests: located elements marked by
// tag items at chosen points.
#include <optional>
#include <string_view>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/tag.hpp"

namespace quorel::testing {

inline Location loc(uint64_t id) {
    return Location{id, 0x51};
}
inline Point pt_at(double x, double y) {
    return {AbsoluteLength::pt(x), AbsoluteLength::pt(y)};
}

// A space element (or `base`) located at loc(id), optionally labelled.
inline Content located(uint64_t id, std::optional<std::string_view> label = std::nullopt,
                       Content base = space_shared()) {
    Content content = content_with_location(std::move(base), loc(id));
    if (label) content = content_labelled(std::move(content), Label{InternedName::intern(*label)});
    return content;
}

inline constexpr TagFlags kIndexed{true, false};

inline Frame blank_page() {
    return frame_new_hard({AbsoluteLength::pt(595), AbsoluteLength::pt(842)});
}
inline void push_start(Frame& frame, Point at, const Content& element, TagFlags flags = kIndexed) {
    frame_push_item(frame, at, FrameEntry(Tag::start(element, flags)));
}
inline void push_end(Frame& frame, Point at, Location location, Hash128 key) {
    frame_push_item(frame, at, FrameEntry(Tag::end(location, key, kIndexed)));
}

// One page per frame, no numbering, empty supplements.
inline Introspector index_of(const std::vector<Frame>& frames) {
    std::vector<IntrospectedPage> pages;
    for (const Frame& frame : frames)
        pages.push_back(IntrospectedPage{&frame, std::nullopt, empty_content()});
    return introspect_pages(pages);
}

// One page holding the elements in order, at (0, 10·i).
inline Introspector index_of_elements(const std::vector<Content>& elements) {
    Frame page = blank_page();
    for (std::size_t i = 0; i < elements.size(); ++i)
        push_start(page, pt_at(0, 10.0 * i), elements[i]);
    return index_of({page});
}

inline std::vector<Location> locations_of(const ContentList& list) {
    std::vector<Location> out;
    for (const Content& content : list) out.push_back(*content_location(content));
    return out;
}

}  // namespace quorel::testing
