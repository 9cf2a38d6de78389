#pragma once
// The state one PDF export threads through its steps: the conversion
// context of the whole export, and the page context with its stack of
// drawing states while a page (or a group or tiling frame) is walked.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "pdfw/document.hpp"
#include "pdfw/font.hpp"
#include "pdfw/image.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/layout/dimensions.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/layout/transform.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/pdf/tagging.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/location.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel::pdf {

// One entry of the drawing-state stack.
struct DrawState {
    // From the drawn item's coordinates to page coordinates (translation in
    // raw units).
    Transform transform = Transform::identity();
    // Those of the nearest enclosing hard frame: what paints relative to
    // their parent are laid over.
    Transform container_transform = Transform::identity();
    Dimensions container_size;
};

// One clickable area of a page.
struct LinkAnnotation {
    std::vector<pdfw::Rect> rects;  // at least one
    std::optional<std::string> alt;
    pdfw::LinkTarget target;
    // The annotation identifier of a tagged link.
    std::optional<uint32_t> annotation_id;
    NodeSpan span = NodeSpan::detached();
};

// The key of annotations that belong to no link group.
inline constexpr uint32_t kUntaggedLinkKey = 0xFFFFFFFFu;

struct PageContext {
    // None for the frames of tilings.
    std::optional<std::size_t> output_index;
    // Never empty while a frame is walked.
    std::vector<DrawState> states;
    // By link group, in the order of first insertion.
    std::vector<std::pair<uint32_t, std::vector<LinkAnnotation>>> annotations;

    // Identity transforms, the frame's size as container size.
    static PageContext for_frame(std::optional<std::size_t> output_index, Dimensions size);
    const DrawState& state() const { return states.back(); }
    DrawState& state() { return states.back(); }
};

struct PageRecorder;
struct MarkScript;

struct NamedHeadingDestination {
    std::string name;
    pdfw::XyzDestination position;
};

struct ExportContext {
    ExportContext(const LaidOutDocument& document, const PdfExportOptions& options)
        : document(document), options(options) {}
    ExportContext(const ExportContext&) = delete;
    ExportContext& operator=(const ExportContext&) = delete;

    StructureTreeBuilder tags;
    // Handed out by new_annotation_id; filled when the annotation is written.
    std::vector<std::optional<pdfw::AnnotationId>> annotation_ids;
    // Set while the content of a tiling is drawn in a tagged export.
    bool in_tiling = false;
    // Keyed by the font's 128-bit hash (its data and face index).
    std::unordered_map<Hash128, pdfw::Font, Hash128Hash> font_cache;
    std::unordered_map<pdfw::Font, Font> fonts;
    // Each raster image handed to the writer, with the first item that drew it.
    std::vector<std::pair<pdfw::Image, NodeSpan>> images;
    std::unordered_set<uint64_t> image_spans;
    const LaidOutDocument& document;
    const PdfExportOptions& options;
    std::unordered_map<Location, NamedHeadingDestination, Hash128Hash> named_destinations;
    // Document page index to output page index; only selected pages.
    std::unordered_map<std::size_t, std::size_t> page_index_map;
    uint64_t excluded_pages = 0;
    // Set while a page is converted apart from the document (see page_record).
    PageRecorder* recorder = nullptr;
    // Set while pages are recorded beside this context's own walks: it
    // guards the font caches, which the recording pages share.
    std::mutex* font_lock = nullptr;
    // Tagged spans begun on this context's pages, in document order.
    uint32_t spans_begun = 0;
    // Set while a page marked ahead is walked in place: the walk's tagging
    // plays the marks made for it.
    MarkScript* script = nullptr;
    // Set while pages are marked ahead: an annotation slot is filled once
    // the marking is over, in the order the pages were written (slot,
    // annotation, rectangle count).
    std::vector<std::array<uint32_t, 3>>* later_slots = nullptr;
    // What the file leaves out, each once per item (an image that could not
    // be drawn stays empty).
    DiagnosticSink warnings;
};

}  // namespace quorel::pdf
