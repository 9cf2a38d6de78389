#pragma once
// What a compilation hands the exporters: the finished pages in order, the
// document information and the introspector built from those pages.
#include <cstdint>
#include <optional>
#include <vector>

#include "quorel/foundations/content.hpp"
#include "quorel/foundations/numbering.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/visualize/page_fill.hpp"

namespace quorel {

struct DocumentPage {
    // Hard; the whole page, margins included.
    Frame frame = Frame::hard({});
    // The page's `fill` setting as it stood; the exporters decide what
    // automatic means.
    PageFill fill;
    std::optional<NumberingSpec> numbering;
    Content supplement;
    // The logical page number the page counter had for this page.
    uint64_t number = 1;
};

struct LaidOutDocument {
    std::vector<DocumentPage> pages;
    DocumentMetadata metadata;
    Introspector introspector;
};

}  // namespace quorel
