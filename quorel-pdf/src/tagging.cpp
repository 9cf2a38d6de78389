// The tagging hooks. The tree of tag groups is built before the first page;
// pages are still converted untagged: the walk draws without marking,
// annotations go to the page without structure, and the structure tree is
// empty and names no language.
#include "quorel/pdf/tagging.hpp"

#include "convert.hpp"
#include "quorel/pdf/export_context.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/page_fill.hpp"
#include "quorel/visualize/tiling.hpp"
#include "tags/tree/build.hpp"
#include "tags/tree/state.hpp"

namespace quorel::pdf {

StructureTreeBuilder::StructureTreeBuilder() = default;
StructureTreeBuilder::StructureTreeBuilder(tags::TreeState state)
    : state_(std::make_unique<tags::TreeState>(std::move(state))) {}
StructureTreeBuilder::StructureTreeBuilder(StructureTreeBuilder&&) noexcept = default;
StructureTreeBuilder& StructureTreeBuilder::operator=(StructureTreeBuilder&&) noexcept = default;
StructureTreeBuilder::~StructureTreeBuilder() = default;

tags::TreeState& StructureTreeBuilder::state() {
    if (!state_) throw_internal_error("tagging state used before the export set it up");
    return *state_;
}
const tags::TreeState& StructureTreeBuilder::state() const {
    if (!state_) throw_internal_error("tagging state used before the export set it up");
    return *state_;
}

DiagResult<StructureTreeBuilder> start_tagging(const LaidOutDocument& document,
                                               const PdfExportOptions& options) {
    tags::TreeState state = QTRY(tags::build_tag_tree(document, options.conformance.validator));
    return StructureTreeBuilder(std::move(state));
}

StructureTreeBuilder untagged_tag_state(const LaidOutDocument& document, const PdfExportOptions&) {
    return StructureTreeBuilder(tags::untagged_tree(document));
}

DiagResult<void> tagged_page_walk(ExportContext& context, pdfw::Surface& surface, PageContext& page,
                                  const DocumentPage& document_page) {
    return handle_page(page, document_page.frame, page_fill_for_pdf(document_page.fill), surface,
                       context);
}

DiagResult<void> tiling_walk(ExportContext& context, pdfw::Surface& surface, const Tiling& tiling) {
    const Frame& frame = tiling_frame(tiling);
    PageContext page = PageContext::for_frame(std::nullopt, frame.size());
    return handle_page(page, frame, std::nullopt, surface, context);
}

DiagResult<void> start_structure_tag(ExportContext&, pdfw::Surface&, const Tag&) {
    return {};
}

DiagResult<void> end_structure_tag(ExportContext&, pdfw::Surface&, const Tag&) {
    return {};
}

DiagResult<void> start_tag_group(ExportContext&, pdfw::Surface&, const GroupEntry&) {
    return {};
}

void end_tag_group(ExportContext&, pdfw::Surface&, const GroupEntry&) {}

LinkTagging* link_tagging(ExportContext&) {
    return nullptr;
}

uint32_t new_annotation_id(ExportContext& context) {
    context.annotation_ids.emplace_back();
    return uint32_t(context.annotation_ids.size() - 1);
}

void add_group_annotation(ExportContext&, uint32_t, uint32_t) {}

void add_page_annotations(
    ExportContext&, pdfw::Page& page,
    std::vector<std::pair<uint32_t, std::vector<LinkAnnotation>>>& annotations) {
    for (auto& [group, list] : annotations) {
        for (LinkAnnotation& annotation : list) {
            pdfw::LinkAnnotation out;
            out.rects = std::move(annotation.rects);
            out.target = std::move(annotation.target);
            out.alt = std::move(annotation.alt);
            if (!annotation.span.is_detached()) out.location = annotation.span.bits;
            page.add_link(std::move(out));
        }
    }
}

DiagResult<ResolvedStructure> resolve_structure_tree(ExportContext&) {
    return ResolvedStructure{};
}

TaggedSurface update_text_tagging(ExportContext&, PageContext&, pdfw::Surface& surface,
                                  const TextRun&) {
    return {&surface, false};
}

TaggedSurface update_shape_tagging(ExportContext&, PageContext&, pdfw::Surface& surface,
                                   const Shape&) {
    return {&surface, false};
}

TaggedSurface update_image_tagging(ExportContext&, PageContext&, pdfw::Surface& surface,
                                   const DecodedImage&, AbsoluteLength, AbsoluteLength) {
    return {&surface, false};
}

}  // namespace quorel::pdf
