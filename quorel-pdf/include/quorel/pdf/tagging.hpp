#pragma once
// The hooks through which the exporter's walk, links and metadata meet the
// accessibility tagging. This build carries their untagged behaviour: the
// walk marks nothing, annotations are added without structure and the tree
// reports no language. A tagging implementation replaces these bodies.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pdfw/document.hpp"
#include "pdfw/surface.hpp"
#include "pdfw/tags.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/text/lang.hpp"

namespace quorel {
struct DocumentPage;     // layout/laid_out_document.hpp
struct LaidOutDocument;  // layout/laid_out_document.hpp
struct TextRun;
struct Shape;
struct DecodedImage;
struct Tiling;
}  // namespace quorel

namespace quorel::pdf {

struct ExportContext;
struct PageContext;
struct PdfExportOptions;
struct LinkAnnotation;

namespace tags {
struct TreeState;
class KeptTree;       // tags/tree/kept_tree.hpp
class PageGathering;  // tags/tree/walk_events.hpp
}  // namespace tags
class LinkTagging;

// The tagging state of an export: a handle to the tree the build walk made
// and the state its replay keeps while pages are converted.
class StructureTreeBuilder {
  public:
    StructureTreeBuilder();  // holds no state until an export sets one
    explicit StructureTreeBuilder(tags::TreeState state);
    StructureTreeBuilder(StructureTreeBuilder&&) noexcept;
    StructureTreeBuilder& operator=(StructureTreeBuilder&&) noexcept;
    ~StructureTreeBuilder();

    // The artifact kind when the top open entry is an artifact.
    std::optional<pdfw::ArtifactKind> top_artifact() const;
    bool has_state() const { return state_ != nullptr; }
    // An internal error without a state.
    tags::TreeState& state();
    const tags::TreeState& state() const;

    // The view links read; made on first use.
    LinkTagging& link_view();

  private:
    std::unique_ptr<tags::TreeState> state_;
    std::unique_ptr<LinkTagging> link_view_;
};

// What link annotations read of a tagged export's state (the tag groups with
// their kinds and parents, the current group, the top of the open-structure
// stack), and the one thing they record in it.
class LinkTagging {
  public:
    virtual ~LinkTagging() = default;
    // The group the walk is in; none outside every group.
    virtual std::optional<uint32_t> current_group() const = 0;
    virtual std::optional<uint32_t> group_parent(uint32_t group) const = 0;
    // Whether the group is a link element's.
    virtual bool is_link_group(uint32_t group) const = 0;
    // The link element's alternative text.
    virtual std::optional<std::string> link_alt(uint32_t group) const = 0;
    virtual NodeSpan group_span(uint32_t group) const = 0;
    // Whether the top open entry is an artifact.
    virtual bool in_artifact() const = 0;
    // Records annotation `annotation` as the next child of link group `group`.
    virtual void add_group_annotation(uint32_t group, uint32_t annotation) = 0;
};

// The link view of a tagged export's state; none for an untagged export, so
// that links are then annotations without structure.
LinkTagging* link_tagging(ExportContext& context);

// The state of a tagged export, or the diagnostics of a tree that cannot be
// built.
// With `kept`, the tree of tag groups is taken from the last export's where
// the pages give the same one. Without, it is built from the walk events in
// `gathered` where given (gathered for this document).
DiagResult<StructureTreeBuilder> start_tagging(const LaidOutDocument& document,
                                               const PdfExportOptions& options,
                                               tags::KeptTree* kept = nullptr,
                                               tags::PageGathering* gathered = nullptr);
StructureTreeBuilder untagged_tag_state(const LaidOutDocument& document,
                                        const PdfExportOptions& options);

// The tree of tag groups a tagged export builds, for developers: one line
// per group, nested by parent link two spaces a level, `#ID KIND[ DATA]
// @L:C`; then `progression N`, each `break POS -C +O` and `override POS #G`.
// `position` gives the "L:C" of a span, or nothing. The collected errors
// come with the text; an error that stops the build is the result.
struct TagTreeText {
    std::string text;
    std::vector<Diagnostic> collected_errors;
};
using SpanPosition = std::function<std::optional<std::string>(NodeSpan)>;
DiagResult<TagTreeText> tag_tree_text(const LaidOutDocument& document,
                                      const PdfExportOptions& options,
                                      const SpanPosition& position);
// The tree as the page conversion leaves it: groups nested by their
// children lists, with their marked content (`mc N`), annotations (`annot
// S (R rects)`) and text (`text N,N ATTRS`), each box as `bbox page P [l t
// r b]` or `dropped`; then the groups that wait elsewhere (in a context or
// for their logical parent) under `waiting`.
DiagResult<TagTreeText> converted_tag_tree_text(const LaidOutDocument& document,
                                                const PdfExportOptions& options,
                                                const SpanPosition& position);

// Walks the page's frame with its fill (inside an artifact, wrapped in
// artifact marked content).
DiagResult<void> tagged_page_walk(ExportContext& context, pdfw::Surface& surface, PageContext& page,
                                  const DocumentPage& document_page);
// A page outside the exported ranges: its tag events are replayed so that
// the tree's groups still close, and nothing is written.
DiagResult<void> replay_skipped_page(ExportContext& context, const DocumentPage& document_page);
// Walks a tiling's frame with a page context of its own, which it drops
// afterwards with any annotations recorded in it.
DiagResult<void> tiling_walk(ExportContext& context, pdfw::Surface& surface, const Tiling& tiling);

DiagResult<void> start_structure_tag(ExportContext& context, pdfw::Surface& surface,
                                     const Tag& tag);
DiagResult<void> end_structure_tag(ExportContext& context, pdfw::Surface& surface, const Tag& tag);
// Around a group with a logical parent; the end runs also when the group's
// walk failed.
DiagResult<void> start_tag_group(ExportContext& context, pdfw::Surface& surface,
                                 const GroupEntry& group);
DiagResult<void> end_tag_group(ExportContext& context, pdfw::Surface& surface,
                               const GroupEntry& group);

// Appends an empty slot and returns its index.
uint32_t new_annotation_id(ExportContext& context);
// Records annotation `annotation` as the next child of link group `group`.
void add_group_annotation(ExportContext& context, uint32_t group, uint32_t annotation);
// Adds every annotation to the page, in the map's order, and fills the
// slot of each tagged one (later, in the same order, while pages are marked
// ahead); the list is consumed.
DiagResult<void> add_page_annotations(
    ExportContext& context, pdfw::Page& page,
    std::vector<std::pair<uint32_t, std::vector<LinkAnnotation>>>& annotations);
DiagResult<void> fill_annotation_slot(ExportContext& context, uint32_t slot, pdfw::AnnotationId id,
                                      uint32_t rect_count);

struct ResolvedStructure {
    pdfw::StructurePool tree;
    std::optional<Locale> lang;
    // The tree's numbering, where it was worked out ahead of the finish.
    std::shared_ptr<const pdfw::StructureNumbering> numbering;
};
DiagResult<ResolvedStructure> resolve_structure_tree(ExportContext& context);
// The structure resolution taken ahead by the marking once it has marked
// the last page, while the last pages are written, and its tree's numbering
// for the writer's finish; resolve_structure_tree then only numbers the
// annotations' leaves, whose slots are filled after. The numbering's walks
// are shared with jobs of `beside`, where given, which its owner waits for
// later (they hold nothing of the export once the numbering is made).
void resolve_structure_tree_ahead(ExportContext& context, pdfw::Beside* beside = nullptr);
// Between two pages marked ahead: resolves the root's children that the
// pages left can no longer change, so that less is left after the last.
void resolve_ready_structure(ExportContext& context);
// Where pages are marked ahead: plans the tables closed since the last
// call (the marking calls it while it would wait), and has the tables
// closed from now on kept for the next call.
void plan_closed_tables(ExportContext& context);

// Where an item is drawn, and whether the caller ends a marked-content
// section there once the item is finished (also when drawing failed).
struct TaggedSurface {
    pdfw::Surface* surface = nullptr;
    bool end_marked_content = false;
};
TaggedSurface update_text_tagging(ExportContext& context, PageContext& page, pdfw::Surface& surface,
                                  const TextRun& run);
TaggedSurface update_shape_tagging(ExportContext& context, PageContext& page,
                                   pdfw::Surface& surface, const Shape& shape);
TaggedSurface update_image_tagging(ExportContext& context, PageContext& page,
                                   pdfw::Surface& surface, const DecodedImage& image,
                                   AbsoluteLength width, AbsoluteLength height);
// After the item: ends the marked content its update began.
void end_item_tagging(ExportContext& context, const TaggedSurface& tagged);

}  // namespace quorel::pdf
