// The tagging hooks. The tree of tag groups is built before the first page;
// the page walk replays it, marks content and closes groups; link
// annotations fill their slots when their page is finished.
#include "quorel/pdf/tagging.hpp"

#include <memory>
#include <utility>
#include <vector>

#include "convert.hpp"
#include "page_record.hpp"
#include "quorel/pdf/export_context.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/stage_clock.hpp"
#include "quorel/visualize/image/decoded.hpp"
#include "quorel/visualize/page_fill.hpp"
#include "quorel/visualize/tiling.hpp"
#include "tags/reads.hpp"
#include "tags/resolve/resolve.hpp"
#include "tags/resolve/tables.hpp"
#include "tags/tree/build.hpp"
#include "tags/tree/convert.hpp"
#include "tags/tree/kept_tree.hpp"
#include "tags/tree/mark.hpp"
#include "tags/tree/print.hpp"
#include "tags/tree/state.hpp"
#include "util.hpp"

namespace quorel::pdf {

// Carries an internal error's message over into the list of diagnostics that the hooks return on
// failure.
DiagnosticList tagging_bug(const InternalError& error) {
    return single_diagnostic_list(internal_bug_diagnostic(error.what()));
}

namespace {

using tags::GroupId;
using tags::GroupKind;

// A broken invariant of the replay ends the export as an internal error.
template <class F>
DiagResult<void> guarded(F&& body) {
    // Only InternalError becomes a diagnostic; any other exception passes through to the caller.
    try {
        body();
        return {};
    } catch (const InternalError& error) {
        return std::unexpected(tagging_bug(error));
    }
}

// Having a state is not enough, since an untagged export may hold one too. Inside a tiling this is
// false, which keeps the hooks from consuming events for content that is not part of the
// structure.
bool tagging_live(const ExportContext& context) {
    return context.options.tagged && !context.in_tiling && context.tags.has_state();
}

// Shows the tree state to the link code with groups as plain numbers, converting to and from
// GroupId at each call. It holds a reference, so it must not outlive the state it was made from.
class StateLinkTagging final : public LinkTagging {
  public:
    explicit StateLinkTagging(tags::TreeState& state) : state_(state) {}

    std::optional<uint32_t> current_group() const override {
        return tags::current_group(state_).value;
    }
    // A group without a parent, such as the root, gives nothing, which is where a climb through
    // the ancestors ends.
    std::optional<uint32_t> group_parent(uint32_t group) const override {
        const std::optional<GroupId> parent = group_of(group).parent;
        if (!parent) return std::nullopt;
        return parent->value;
    }
    bool is_link_group(uint32_t group) const override {
        return group_of(group).kind.is<GroupKind::Link>();
    }
    std::optional<std::string> link_alt(uint32_t group) const override {
        // A group of another kind has no link element, so it yields no text instead of failing.
        const auto* link = group_of(group).kind.as<GroupKind::Link>();
        return link ? tags::link_alt(link->element) : std::nullopt;
    }
    NodeSpan group_span(uint32_t group) const override { return group_of(group).span; }
    // Only the innermost stack entry is looked at, and it counts when it carries an artifact.
    bool in_artifact() const override {
        return !state_.stack.empty() && state_.stack.back().artifact.has_value();
    }
    // The annotation is stored under its slot number; the writer's id for that slot is filled in
    // later, by fill_annotation_slot.
    void add_group_annotation(uint32_t group, uint32_t annotation) override {
        tags::append_annotation_child(
            state_.groups.groups.get_mut(GroupId::from_index(group)).children, annotation);
    }

  private:
    const tags::Group& group_of(uint32_t group) const {
        return state_.groups.groups.get(GroupId::from_index(group));
    }
    tags::TreeState& state_;
};

// Replays the tag events of a frame that is not written: Tag items and the
// groups with a logical parent, in walk order.
void replay_frame(tags::TreeState& state, const Frame& root) {
    struct Pending {
        const Frame* frame;
        std::size_t next;
        bool logical;  // the frame is a logical child's group
    };
    // An explicit stack takes the place of recursion, so deeply nested frames do not use up the
    // call stack. Each entry remembers how far its frame has been walked.
    std::vector<Pending> stack{{&root, 0, false}};
    while (!stack.empty()) {
        Pending& top = stack.back();
        const auto& items = top.frame->items();
        if (top.next == items.size()) {
            // The flag is copied first because pop_back destroys the entry that top refers to. The
            // group's end is replayed only now, after everything inside its frame.
            const bool logical = top.logical;
            stack.pop_back();
            if (logical) tags::replay_group_end(state, nullptr);
            continue;
        }
        // The position moves on before a child frame is pushed: the push may reallocate the stack
        // and leave top dangling, and the walk has to resume behind the group when it returns.
        const FrameEntry& entry = items[top.next++].second;
        if (const Tag* tag = entry.tag()) {
            // Tags without this flag are passed over for starts and ends alike, so the pairs stay
            // balanced.
            if (!tag->flags().tagged) continue;
            if (tag->is_start()) {
                tags::replay_tag_start(state, nullptr);
            } else {
                tags::replay_tag_end(state, nullptr);
            }
        } else if (const GroupEntry* group = entry.group()) {
            // A group with no logical parent replays no event of its own, but its frame is still
            // walked for the tags inside. The null sink means that nothing is marked on a page.
            if (group->parent) tags::replay_group_start(state, nullptr);
            stack.push_back({&group->frame, 0, bool(group->parent)});
        }
    }
}

}  // namespace

// These members are defined where TreeState is a complete type, which the unique_ptr needs in
// order to destroy it.
StructureTreeBuilder::StructureTreeBuilder() = default;
StructureTreeBuilder::StructureTreeBuilder(tags::TreeState state)
    : state_(std::make_unique<tags::TreeState>(std::move(state))) {}
// The state lives on the heap, so moving the builder leaves its address unchanged and a link view
// made earlier still refers to the right object.
StructureTreeBuilder::StructureTreeBuilder(StructureTreeBuilder&&) noexcept = default;
StructureTreeBuilder& StructureTreeBuilder::operator=(StructureTreeBuilder&&) noexcept = default;
StructureTreeBuilder::~StructureTreeBuilder() = default;

// Throws when no state was set up, so callers that can run without one ask has_state first.
tags::TreeState& StructureTreeBuilder::state() {
    if (!state_) throw_internal_error("tagging state used before the export set it up");
    return *state_;
}
const tags::TreeState& StructureTreeBuilder::state() const {
    if (!state_) throw_internal_error("tagging state used before the export set it up");
    return *state_;
}

// Unlike state(), this accepts a missing state and treats it like an empty stack: no artifact is
// open.
std::optional<pdfw::ArtifactKind> StructureTreeBuilder::top_artifact() const {
    if (!state_ || state_->stack.empty() || !state_->stack.back().artifact) return std::nullopt;
    return state_->stack.back().artifact->second;
}

LinkTagging& StructureTreeBuilder::link_view() {
    // Made on first use and then kept, so repeated calls return the same view.
    if (!link_view_) link_view_ = std::make_unique<StateLinkTagging>(state());
    return *link_view_;
}

DiagResult<StructureTreeBuilder> start_tagging(const LaidOutDocument& document,
                                               const PdfExportOptions& options,
                                               tags::KeptTree* kept,
                                               tags::PageGathering* gathered) {
    // A kept tree is asked for its version of this document; otherwise the tree is built from
    // scratch, and only that path fills the gathered page data.
    tags::TreeState state = kept ? QTRY(kept->tree_of(document, options.conformance.validator))
                                 : QTRY(tags::build_tag_tree(
                                       document, options.conformance.validator, nullptr, gathered));
    return StructureTreeBuilder(std::move(state));
}

// The result does hold a state, so has_state alone does not tell whether the export is tagged. The
// root group of such a tree still supplies the document's language.
StructureTreeBuilder untagged_tag_state(const LaidOutDocument& document, const PdfExportOptions&) {
    return StructureTreeBuilder(tags::untagged_tree(document));
}

// Walks a page in one of four ways: playing marks made ahead, recording events without marking,
// plainly when tagging is off, or marking as it goes. The page's start and end events must enclose
// those of its items.
DiagResult<void> tagged_page_walk(ExportContext& context, pdfw::Surface& surface, PageContext& page,
                                  const DocumentPage& document_page) {
    const std::optional<Paint> fill = page_fill_for_pdf(document_page.fill);
    if (context.script) {
        QTRY(play_script_event(context, &surface, PageEvent::Kind::page_start));
        QTRY(handle_page(page, document_page.frame, fill, surface, context));
        // The item hooks return a surface and cannot report an error, so they leave it in the
        // script. It is picked up here, before the page's end is played.
        if (context.script->failure) return std::unexpected(*context.script->failure);
        return play_script_event(context, &surface, PageEvent::Kind::page_end);
    }
    if (recording_events(context)) {
        record_event(context, PageEvent::Kind::page_start, nullptr);
        QTRY(handle_page(page, document_page.frame, fill, surface, context));
        record_event(context, PageEvent::Kind::page_end, nullptr);
        return {};
    }
    if (!tagging_live(context))
        return handle_page(page, document_page.frame, fill, surface, context);
    tags::MarkSink sink(surface, context.spans_begun);
    // A marked-content sequence cannot run across pages in PDF. An artifact that spans a page
    // break is therefore closed at the end of one page and opened again at the start of the next.
    resume_page_tagging(context, sink);
    QTRY(handle_page(page, document_page.frame, fill, surface, context));
    suspend_page_tagging(context, sink);
    return {};
}

void resume_page_tagging(ExportContext& context, tags::MarkSink& sink) {
    if (tagging_live(context)) tags::resume_artifact(context.tags.state(), sink);
}

void suspend_page_tagging(ExportContext& context, tags::MarkSink& sink) {
    if (tagging_live(context)) tags::suspend_artifact(context.tags.state(), sink);
}

// A page that is not written still has its share of the tag events. They are replayed without a
// sink, so that the pages after it meet the state at the right position.
DiagResult<void> replay_skipped_page(ExportContext& context, const DocumentPage& document_page) {
    if (!tagging_live(context)) return {};
    return guarded([&] { replay_frame(context.tags.state(), document_page.frame); });
}

DiagResult<void> tiling_walk(ExportContext& context, pdfw::Surface& surface, const Tiling& tiling) {
    const Frame& frame = tiling_frame(tiling);
    // A tiling's frame stands on its own and has no output page, hence the missing index.
    PageContext page = PageContext::for_frame(std::nullopt, frame.size());
    if (context.script) {
        // Drawn where the marks made ahead leave off: their open artifact.
        const std::size_t done = context.script->next;
        // The entry for the last played event tells whether an artifact is open at this point; a
        // negative value means none. With no event played yet there is no such entry, and the
        // first test keeps the index from going below zero.
        const bool wrap = done == 0 || context.script->marks.top_artifact[done - 1] < 0;
        context.in_tiling = true;
        if (wrap) surface.start_artifact(pdfw::ArtifactKind::Other);
        // The outcome is kept until the artifact is closed and the flag is cleared, so a failing
        // frame does not leave either behind.
        DiagResult<void> walked = handle_page(page, frame, std::nullopt, surface, context);
        if (wrap) surface.end_marked_content();
        context.in_tiling = false;
        return walked;
    }
    // Without a script, a tiling nested in another ends up here, because in_tiling already turns
    // live tagging off. The outer walk keeps both its flag and its artifact.
    if (!tagging_live(context)) return handle_page(page, frame, std::nullopt, surface, context);
    tags::TreeState& state = context.tags.state();
    // Nothing inside a tiling joins the structure: it is all one artifact.
    const bool wrap = !context.tags.top_artifact();
    // The context's flag silences the hooks and the state's copy tells the tree code the same, so
    // the two must change together. If an artifact is already open, no second one is started
    // inside it.
    context.in_tiling = state.in_tiling = true;
    if (wrap) surface.start_artifact(pdfw::ArtifactKind::Other);
    DiagResult<void> walked = handle_page(page, frame, std::nullopt, surface, context);
    if (wrap) surface.end_marked_content();
    context.in_tiling = state.in_tiling = false;
    return walked;
}

// The three modes exclude one another: a script plays the event, a recording stores it together
// with the box data, and otherwise the overload below replays it with marks going to this surface.
DiagResult<void> start_structure_tag(ExportContext& context, pdfw::Surface& surface,
                                     const Tag& tag) {
    if (context.script) return play_script_event(context, &surface, PageEvent::Kind::tag_start);
    if (recording_events(context)) {
        record_event(context, PageEvent::Kind::tag_start, nullptr, &tag);
        record_box_tag(context, tag);
        return {};
    }
    tags::MarkSink sink(surface, context.spans_begun);
    return start_structure_tag(context, sink, tag);
}

// The tag itself is not looked at. The state advances through its own sequence of events, so the
// hooks have to be called in exactly the order in which the tree was built.
DiagResult<void> start_structure_tag(ExportContext& context, tags::MarkSink& sink, const Tag&) {
    if (!tagging_live(context)) return {};
    return guarded([&] { tags::replay_tag_start(context.tags.state(), &sink); });
}

// Mirrors start_structure_tag and must be called once for each start, in the same mode.
DiagResult<void> end_structure_tag(ExportContext& context, pdfw::Surface& surface, const Tag& tag) {
    if (context.script) return play_script_event(context, &surface, PageEvent::Kind::tag_end);
    if (recording_events(context)) {
        record_event(context, PageEvent::Kind::tag_end, nullptr, &tag);
        record_box_tag(context, tag);
        return {};
    }
    tags::MarkSink sink(surface, context.spans_begun);
    return end_structure_tag(context, sink, tag);
}

DiagResult<void> end_structure_tag(ExportContext& context, tags::MarkSink& sink, const Tag&) {
    if (!tagging_live(context)) return {};
    return guarded([&] { tags::replay_tag_end(context.tags.state(), &sink); });
}

// Works like the tag hooks, for a group that has a logical parent; the recorded event refers to
// the group entry by address.
DiagResult<void> start_tag_group(ExportContext& context, pdfw::Surface& surface,
                                 const GroupEntry& group) {
    if (context.script) return play_script_event(context, &surface, PageEvent::Kind::group_start);
    if (recording_events(context)) {
        record_event(context, PageEvent::Kind::group_start, nullptr, &group);
        return {};
    }
    tags::MarkSink sink(surface, context.spans_begun);
    return start_tag_group(context, sink, group);
}

DiagResult<void> start_tag_group(ExportContext& context, tags::MarkSink& sink, const GroupEntry&) {
    if (!tagging_live(context)) return {};
    // As with tags, the group is not passed on: the next event in the state decides which one is
    // entered.
    return guarded([&] { tags::replay_group_start(context.tags.state(), &sink); });
}

// Closes what start_tag_group opened, after the contents of the group have been walked.
DiagResult<void> end_tag_group(ExportContext& context, pdfw::Surface& surface,
                               const GroupEntry& group) {
    if (context.script) return play_script_event(context, &surface, PageEvent::Kind::group_end);
    if (recording_events(context)) {
        record_event(context, PageEvent::Kind::group_end, nullptr, &group);
        return {};
    }
    tags::MarkSink sink(surface, context.spans_begun);
    return end_tag_group(context, sink, group);
}

DiagResult<void> end_tag_group(ExportContext& context, tags::MarkSink& sink, const GroupEntry&) {
    if (!tagging_live(context)) return {};
    return guarded([&] { tags::replay_group_end(context.tags.state(), &sink); });
}

// Null means that links need no place in the structure, which is also the case inside a tiling.
LinkTagging* link_tagging(ExportContext& context) {
    if (!tagging_live(context)) return nullptr;
    return &context.tags.link_view();
}

// Reserves an empty slot and returns its index. The structure can refer to the annotation by this
// number before the page is finished and the writer has given out an id.
uint32_t new_annotation_id(ExportContext& context) {
    context.annotation_ids.emplace_back();
    return uint32_t(context.annotation_ids.size() - 1);
}

// Does nothing when tagging is off, so callers need not check first.
void add_group_annotation(ExportContext& context, uint32_t group, uint32_t annotation) {
    if (LinkTagging* tagging = link_tagging(context))
        tagging->add_group_annotation(group, annotation);
}

DiagResult<void> add_page_annotations(
    ExportContext& context, pdfw::Page& page,
    std::vector<std::pair<uint32_t, std::vector<LinkAnnotation>>>& annotations) {
    for (auto& [group, list] : annotations) {
        for (LinkAnnotation& annotation : list) {
            pdfw::LinkAnnotation out;
            out.rects = std::move(annotation.rects);
            out.target = std::move(annotation.target);
            out.alt = std::move(annotation.alt);
            if (!annotation.span.is_detached()) out.location = annotation.span.bits;
            // Counted now, because the annotation is moved into the page on the next line.
            const uint32_t rect_count = uint32_t(out.rects.size());
            const pdfw::AnnotationId id = page.add_link(std::move(out));
            // Without a reserved slot nothing in the tree refers to this annotation, so it needs
            // no further bookkeeping.
            if (!annotation.annotation_id) continue;
            const uint32_t slot = *annotation.annotation_id;
            // When a list for later slots is present, the slot, the id and the rectangle count are
            // put there instead, and the shared slots are left untouched for now.
            if (context.later_slots) {
                context.later_slots->push_back({slot, id.value, rect_count});
                continue;
            }
            QTRY(fill_annotation_slot(context, slot, id, rect_count));
        }
    }
    // The entries have been moved from and must not be added a second time.
    annotations.clear();
    return {};
}

DiagResult<void> fill_annotation_slot(ExportContext& context, uint32_t slot, pdfw::AnnotationId id,
                                      uint32_t rect_count) {
    // Each slot must have been reserved by new_annotation_id and is filled once; a second fill
    // would redirect a reference that the tree already holds.
    QTRY(assert_internal(slot < context.annotation_ids.size() && !context.annotation_ids[slot],
                         "an annotation slot was filled twice"));
    context.annotation_ids[slot] = id;
    if (context.tags.has_state()) {
        std::vector<uint32_t>& rects = context.tags.state().annotation_rects;
        // Slots can be filled out of order, so the list grows as needed: slot 4 with two entries
        // present extends it to five, and the new ones before it start at zero.
        if (rects.size() <= slot) rects.resize(std::size_t(slot) + 1);
        rects[slot] = rect_count;
    }
    return {};
}

// Runs the whole page conversion into a writer of its own that is dropped at the end, because the
// text depends on the marks that the pages leave in the tree.
DiagResult<TagTreeText> converted_tag_tree_text(const LaidOutDocument& document,
                                                const PdfExportOptions& options,
                                                const SpanPosition& position) {
    pdfw::Document writer(writer_settings(options));
    ExportContext context(document, options);
    QTRY(setup_export(context));
    for (const auto& [location, named] : context.named_destinations)
        writer.add_named_destination(named.name, named.position);
    QTRY(convert_pages(context, writer));
    const tags::TreeState& state = context.tags.state();
    // In a tagged export, events left over would mean that the page walk and the tree disagree,
    // and the text would show an unfinished tree.
    QTRY(assert_internal(!options.tagged || tags::replay_complete(state),
                         "the page conversion did not replay every tag event"));
    return TagTreeText{tags::converted_tree_text(state, position), state.collected_errors};
}

DiagResult<ResolvedStructure> resolve_structure_tree(ExportContext& context) {
    if (!context.options.tagged || !context.tags.has_state()) {
        ResolvedStructure untagged;
        // Even without tags the document's language is reported, read from the root, which is
        // group 0.
        if (context.tags.has_state())
            if (const auto* root = context.tags.state()
                                       .groups.groups.get(tags::GroupId{0})
                                       .kind.as<tags::GroupKind::Root>())
                untagged.lang = root->lang;
        return untagged;
    }
    tags::TreeState& state = context.tags.state();
    // The numbering worked out ahead goes with the tree resolved ahead only.
    std::shared_ptr<const pdfw::StructureNumbering> numbering =
        std::exchange(state.numbering_ahead, nullptr);
    if (!state.ahead) numbering.reset();
    // The tree resolved ahead is moved out and its pointer cleared, so it can be used only once.
    // It lacks just the annotation ids, which are known by now; without it, the whole tree is
    // resolved here.
    tags::ResolvedTree tree =
        QTRY(state.ahead ? tags::finish_tree_ahead(std::move(*std::exchange(state.ahead, nullptr)),
                                                   context.annotation_ids)
                         : tags::resolve_tree(state, context.options.conformance.validator,
                                              context.annotation_ids));
    return ResolvedStructure{std::move(tree.tree), tree.lang, std::move(numbering)};
}

// Does the costly part of resolve_structure_tree early. The tree has to be complete by then, since
// the later call only finishes this result.
void resolve_structure_tree_ahead(ExportContext& context, pdfw::Beside* beside) {
    if (!context.options.tagged || !context.tags.has_state()) return;
    tags::TreeState& state = context.tags.state();
    state.ahead = std::make_shared<tags::ResolvedAhead>(
        tags::resolve_tree_ahead(state, context.options.conformance.validator));
    // The tree's elements are numbered here, off the finish: only the
    // annotations' leaves are left to fill, and the numbering knows each
    // annotation by its slot. Its walks are shared with jobs beside: the
    // last pages are written by now, and the finish waits for it.
    state.numbering_ahead.reset();
    if (state.ahead->result && !state.ahead->failure) {
        StageScope stage("number ahead");
        state.numbering_ahead =
            pdfw::number_structure(state.ahead->result->tree, state.ahead->annotations, beside);
    }
}

// Resolves in advance those parts of the tree that are already finished; it may be called while
// pages are still being converted, and leaves an untagged export alone.
void resolve_ready_structure(ExportContext& context) {
    if (!context.options.tagged || !context.tags.has_state()) return;
    tags::resolve_ready_children(context.tags.state(), context.options.conformance.validator);
}

void plan_closed_tables(ExportContext& context) {
    if (!context.options.tagged || !context.tags.has_state()) return;
    tags::TreeState& state = context.tags.state();
    // The flag is for tables that close from now on, and the call after it handles those that are
    // closed already.
    state.plan_tables_when_closed = true;
    tags::plan_closed_tables(state);
}

namespace {

// An item of a page walked in place with marks made ahead.
TaggedSurface scripted_item(ExportContext& context, pdfw::Surface& surface, PageEvent::Kind kind) {
    // Read before the event is played, because playing moves the script on and the entry wanted
    // below is the one for this event.
    const std::size_t e = context.script->next;
    DiagResult<void> played = play_script_event(context, &surface, kind);
    // The walk meets the failure at the page's end.
    if (!played) {
        // Only the first failure is kept, as later ones may merely follow from it. The false flag
        // records that this item opened no marked content.
        if (!context.script->failure) context.script->failure = std::move(played.error());
        return {&surface, false};
    }
    return {&surface, context.script->marks.begun[e] != 0};
}

}  // namespace

// The flag in the result says whether marked content was opened for this run. The caller has to
// pass the result to end_item_tagging once the run is drawn.
TaggedSurface update_text_tagging(ExportContext& context, PageContext& page, pdfw::Surface& surface,
                                  const TextRun& run) {
    if (context.script) return scripted_item(context, surface, PageEvent::Kind::text);
    if (recording_events(context)) {
        record_text_event(context, page, run);
        return {&surface, false};
    }
    tags::MarkSink sink(surface, context.spans_begun);
    return {&surface, mark_text_item(context, page, sink, run)};
}

// Returns whether marked content was opened, and false when tagging is off. The rectangle and
// locale are optional and are handed on as null when the caller has none.
bool mark_text_item(ExportContext& context, PageContext& page, tags::MarkSink& sink,
                    const TextRun& run, const std::pair<Point, Point>* rect, const Locale* locale) {
    if (!tagging_live(context)) return false;
    return tags::mark_text(context.tags.state(), context.options.conformance.validator, sink, run,
                           {page.state().transform, page.output_index, rect, locale});
}

// Follows the text hook. While recording, the shape is first put somewhere that outlives the walk,
// since the event only holds its address.
TaggedSurface update_shape_tagging(ExportContext& context, PageContext& page,
                                   pdfw::Surface& surface, const Shape& shape) {
    if (context.script) return scripted_item(context, surface, PageEvent::Kind::shape);
    if (recording_events(context)) {
        // The walk may draw a shape of its own (a page's fill).
        record_event(context, PageEvent::Kind::shape, &page, &kept_shape(context, shape));
        return {&surface, false};
    }
    tags::MarkSink sink(surface, context.spans_begun);
    return {&surface, mark_shape_item(context, page, sink, shape)};
}

// The item's transform goes along with the output page index, so that the shape can be placed on
// its page.
bool mark_shape_item(ExportContext& context, PageContext& page, tags::MarkSink& sink,
                     const Shape& shape) {
    if (!tagging_live(context)) return false;
    return tags::mark_shape(context.tags.state(), context.options.conformance.validator, sink,
                            shape, {page.state().transform, page.output_index});
}

// Follows the text hook as well; the drawn size is passed separately because it belongs to the
// placement and not to the decoded image.
TaggedSurface update_image_tagging(ExportContext& context, PageContext& page,
                                   pdfw::Surface& surface, const DecodedImage& image,
                                   AbsoluteLength width, AbsoluteLength height) {
    if (context.script) return scripted_item(context, surface, PageEvent::Kind::image);
    if (recording_events(context)) {
        record_event(context, PageEvent::Kind::image, &page, &image, Dimensions{width, height});
        return {&surface, false};
    }
    tags::MarkSink sink(surface, context.spans_begun);
    return {&surface, mark_image_item(context, page, sink, image, width, height)};
}

bool mark_image_item(ExportContext& context, PageContext& page, tags::MarkSink& sink,
                     const DecodedImage& image, AbsoluteLength width, AbsoluteLength height) {
    if (!tagging_live(context)) return false;
    // The alternative text stays empty when the image has none, which differs from an image with a
    // text of zero length.
    std::optional<std::string> alt;
    if (image.alt()) alt = image.alt()->str();
    return tags::mark_image(context.tags.state(), context.options.conformance.validator, sink,
                            std::move(alt), Dimensions{width, height},
                            {page.state().transform, page.output_index});
}

// Must follow each of the update hooks above, in the same mode and after the item is drawn, also
// when drawing failed.
void end_item_tagging(ExportContext& context, const TaggedSurface& tagged) {
    if (context.script) {
        DiagResult<void> played =
            play_script_event(context, tagged.surface, PageEvent::Kind::item_end);
        // An earlier failure takes precedence; tagged_page_walk returns it at the end of the page.
        if (!played && !context.script->failure)
            context.script->failure = std::move(played.error());
        return;
    }
    if (recording_events(context)) {
        record_event(context, PageEvent::Kind::item_end, nullptr);
        return;
    }
    // Closing without a matching start would end the marked content of an enclosing item, hence
    // the flag.
    if (tagged.end_marked_content) tagged.surface->end_marked_content();
}

}  // namespace quorel::pdf
