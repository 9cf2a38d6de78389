#include "tags/tree/build.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/grid/cellgrid_resolve.hpp"
#include "quorel/layout/grid/grid_elems.hpp"
#include "quorel/layout/grid/table_elems.hpp"
#include "quorel/layout/hide_element.hpp"
#include "quorel/layout/placement_elements.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/markup_elements.hpp"
#include "quorel/model/outline.hpp"
#include "quorel/model/quote.hpp"
#include "quorel/model/structure_elements.hpp"
#include "quorel/model/title_element.hpp"
#include "quorel/pdf/artifact.hpp"
#include "quorel/pdf/marker_tag.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/text/deco.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/text/shift.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/visualize/image/image_elem.hpp"
#include "tags/reads.hpp"
#include "util.hpp"

namespace quorel::pdf::tags {

namespace {

constexpr std::size_t kMaxCount = std::numeric_limits<uint32_t>::max();

// The list numbering values of a list group.
constexpr uint8_t kNumberingNone = 0;
constexpr uint8_t kNumberingCircle = 2;
constexpr uint8_t kNumberingDecimal = 4;

struct BuildStackEntry {
    bool frame = false;  // a frame group with a logical parent, not an element
    Location location;   // of the element whose end tag closes it
    GroupId group;
    uint32_t position = 0;
};

std::unexpected<DiagnosticList> fail(Diagnostic diagnostic) {
    return std::unexpected(single_diagnostic_list(std::move(diagnostic)));
}

template <class E>
bool is(const Content& content) {
    return content.record() == &E::record();
}

LangSlot locale_of(const Settable<Locale>& locale) {
    const Locale* value = locale.get_if();
    return value ? LangSlot(*value) : std::nullopt;
}

class TreeBuilder {
  public:
    TreeBuilder(const LaidOutDocument& document, PdfValidator validator) : validator_(validator) {
        const Smart<Locale>& locale = document.metadata.locale;
        LangSlot lang = locale.is_auto() ? std::nullopt : LangSlot(*locale.custom);
        append_group(state_.groups,
                     Group{{}, GroupKind{GroupKind::Root{lang}}, NodeSpan::detached(), {}, false});
    }

    DiagResult<void> walk(const Frame& frame);
    DiagResult<void> finish();
    TreeState take() { return std::move(state_); }

  private:
    struct Cursor {
        const Frame* frame;
        std::size_t next = 0;
        // Set for the frame of a group with a logical parent.
        std::optional<Location> logical;
        GroupId child;  // the logical-child group of that frame
        GroupId before;
    };

    bool ua1() const { return validator_ == PdfValidator::PdfUa1; }
    GroupId current() const { return state_.progression.back(); }
    GroupId stack_top_or_root() const {
        return stack_.empty() ? state_.progression.front() : stack_.back().group;
    }
    DiagResult<void> record(GroupId group) {
        if (state_.progression.size() >= kMaxCount)
            return fail(internal_bug_diagnostic("too many tagging events"));
        state_.progression.push_back(group);
        return {};
    }
    uint32_t position() const { return uint32_t(state_.progression.size()); }

    DiagResult<void> start_logical_frame(const GroupEntry& group, std::vector<Cursor>& cursors);
    DiagResult<void> end_logical_frame(const Cursor& cursor);
    DiagResult<void> visit_start_tag(const Content& element);
    DiagResult<void> visit_end_tag(Location location);
    DiagResult<std::optional<GroupId>> group_for(const Content& element, Location location);

    GroupId push_group(Location location, NodeSpan span, GroupKind kind, bool located = false,
                       bool omit_when_empty = false) {
        GroupId id;
        if (located) {
            id = add_located_group(state_.groups, location, current(), span, std::move(kind));
        } else {
            id = append_group(state_.groups,
                              Group{{}, std::move(kind), span, current(), omit_when_empty});
        }
        stack_.push_back({false, location, id, position()});
        return id;
    }
    TagId new_tag(StructureKind kind) {
        return append_tag(state_.groups, StructureTag{kind, 1, std::nullopt, {}});
    }
    GroupId next_group() const { return GroupId::from_index(state_.groups.groups.size()); }
    const GroupKind& innermost_group_kind() const {
        const GroupId id = stack_.empty() ? GroupId{0} : stack_.back().group;
        return state_.groups.groups.get(id).kind;
    }
    std::optional<SplitClass> split_of(GroupId group) const {
        return split_class(state_.groups, state_.groups.groups.get(group).kind);
    }
    bool splittable(const std::optional<SplitClass>& split) const {
        return split && (split->class_ == 2 || (split->class_ == 1 && !ua1()));
    }
    GroupId close_and_continue(GroupId parent, std::size_t k);
    GroupId lift_and_wrap(GroupId parent, std::size_t k);

    TreeState state_;
    PdfValidator validator_;
    std::vector<BuildStackEntry> stack_;
    absl::flat_hash_map<Location, std::vector<BuildStackEntry>, Hash128Hash> suspended_;
    // One per tagged marker, two per frame with a logical parent: the
    // conversion replays exactly this many.
    std::size_t events_ = 0;
};

DiagResult<void> TreeBuilder::walk(const Frame& page) {
    // Frames nest as deep as the document does: an explicit stack.
    std::vector<Cursor> cursors;
    cursors.push_back({&page, 0, std::nullopt, {}, {}});
    while (!cursors.empty()) {
        Cursor& top = cursors.back();
        const auto items = top.frame->items();
        if (top.next == items.size()) {
            const Cursor done = top;
            cursors.pop_back();
            if (done.logical) QTRY(end_logical_frame(done));
            continue;
        }
        const FrameEntry& entry = items[top.next++].second;
        if (const GroupEntry* group = entry.group()) {
            if (group->parent) {
                QTRY(start_logical_frame(*group, cursors));
            } else {
                cursors.push_back({&group->frame, 0, std::nullopt, {}, {}});
            }
        } else if (const Tag* tag = entry.tag()) {
            if (!tag->flags().tagged) continue;
            ++events_;
            if (const TagStart* start = tag->as_start()) {
                QTRY(visit_start_tag(start->element));
            } else {
                QTRY(visit_end_tag(tag->as_end()->location));
            }
        }
    }
    return {};
}

DiagResult<void> TreeBuilder::start_logical_frame(const GroupEntry& group,
                                                  std::vector<Cursor>& cursors) {
    events_ += 2;
    const Location location = group.parent->location;
    const bool inherit = group.parent->kind == 1;
    const GroupId before = current();
    const GroupId child = append_group(
        state_.groups,
        Group{{},
              GroupKind{GroupKind::LogicalChild{uint8_t(inherit ? 1 : 0), std::nullopt}},
              NodeSpan::detached(),
              inherit ? std::nullopt : std::optional<GroupId>(before),
              false});
    state_.logical_children.of(location).push_back(child);
    stack_.push_back({true, location, child, position()});
    if (auto it = suspended_.find(location); it != suspended_.end()) {
        std::vector<BuildStackEntry> resumed = std::move(it->second);
        suspended_.erase(it);
        for (BuildStackEntry& entry : resumed) stack_.push_back(entry);
    }
    QTRY(record(stack_.back().group));
    cursors.push_back({&group.frame, 0, location, child, before});
    return {};
}

DiagResult<void> TreeBuilder::end_logical_frame(const Cursor& cursor) {
    const Location location = *cursor.logical;
    // Searched, not remembered: lifting an element out may have moved it.
    std::size_t own = stack_.size();
    while (own-- > 0)
        if (stack_[own].frame && stack_[own].group == cursor.child) break;
    if (own == std::size_t(-1))
        return fail(internal_bug_diagnostic("tags weren't properly closed"));
    if (stack_.size() > own + 1) {
        std::vector<BuildStackEntry> open(stack_.begin() + std::ptrdiff_t(own) + 1, stack_.end());
        stack_.resize(own + 1);
        suspended_[location] = std::move(open);
        state_.group_end_overrides.push_back({position(), stack_.back().group});
    }
    stack_.pop_back();
    return record(cursor.before);
}

DiagResult<std::optional<GroupId>> TreeBuilder::group_for(const Content& element,
                                                          Location location) {
    using K = GroupKind;
    const NodeSpan span = element.span();
    auto push = [&](auto kind) {
        return std::optional<GroupId>(push_group(location, span, K{kind}));
    };
    auto standard = [&](StructureKind kind) {
        return push(K::Standard{std::nullopt, new_tag(kind)});
    };
    auto text_attr = [&](TextAttr attr, bool keep) {
        return push(K::TextAttr{attr, keep ? std::optional<Content>(element) : std::nullopt});
    };

    if (is<HideElem>(element) || is<RepeatElem>(element)) return push(K::Artifact{});
    if (const ArtifactElem* artifact = content_as<ArtifactElem>(element)) {
        const ArtifactKind* kind = artifact->kind.get_if();
        return push(K::Artifact{kind ? pdfw::ArtifactKind(*kind) : pdfw::ArtifactKind::Other});
    }
    if (const PdfMarkerTag* marker = content_as<PdfMarkerTag>(element)) {
        switch (marker->kind) {
            case PdfMarkerTagKind::OutlineBody:
                return push(K::Outline{std::nullopt, state_.outlines.push({})});
            case PdfMarkerTagKind::Bibliography:
            case PdfMarkerTagKind::LabelledBibliography:
                return push(K::List{marker->kind == PdfMarkerTagKind::LabelledBibliography
                                        ? kNumberingDecimal
                                        : kNumberingNone,
                                    std::nullopt, state_.lists.push({})});
            case PdfMarkerTagKind::BibEntry:
                return push(K::BibEntry{});
            case PdfMarkerTagKind::ListItemLabel:
                return push(K::ListItemLabel{});
            case PdfMarkerTagKind::ListItemBody:
                return push(K::ListItemBody{});
            case PdfMarkerTagKind::TermsItemLabel:
                return push(K::TermsItemLabel{});
            case PdfMarkerTagKind::TermsItemBody:
                return push(K::TermsItemBody{});
            case PdfMarkerTagKind::Label:
                return standard(StructureKind::Lbl);
        }
        return std::nullopt;
    }
    if (is<LinkMarkerElem>(element)) return push(K::Link{std::nullopt, element});
    if (is<TitleElem>(element)) return standard(StructureKind::Title);
    if (is<OutlineEntryElem>(element)) return push(K::OutlineEntry{std::nullopt, element});
    if (is<ListElem>(element))
        return push(K::List{kNumberingCircle, std::nullopt, state_.lists.push({})});
    if (is<EnumElem>(element))
        return push(K::List{kNumberingDecimal, std::nullopt, state_.lists.push({})});
    if (is<TermsElem>(element))
        return push(K::List{kNumberingNone, std::nullopt, state_.lists.push({})});
    if (const FigureElem* figure = content_as<FigureElem>(element)) {
        const FigureIdx context = state_.figures.push({element, {}, next_group()});
        return push(K::Figure{locale_of(figure->locale), context, state_.bboxes.push({})});
    }
    if (is<FigureCaptionElem>(element))
        return push(K::Caption{std::nullopt, state_.bboxes.push({})});
    if (const ImageElem* image = content_as<ImageElem>(element))
        return push(K::Image{locale_of(image->locale), state_.bboxes.push({}), element});
    if (const EquationElem* equation = content_as<EquationElem>(element))
        return push(K::Formula{locale_of(equation->locale), state_.bboxes.push({}), element});
    if (is<TableElem>(element)) {
        if (!table_kept_cellgrid(element))
            return fail(internal_bug_diagnostic("a tagged table has no cell grid"));
        const TableIdx number = TableIdx::from_index(state_.tables.size());
        state_.tables.push(new_table_context(element, next_group(), number));
        return push(K::Table{std::nullopt, number, state_.bboxes.push({})});
    }
    if (is<TableCell>(element)) {
        GroupKind kind{K::CellArtifact{pdfw::ArtifactKind::Other}};
        if (!cell_is_repeated(element))
            kind.value = K::TableCell{std::nullopt, push_cell_tag(state_.groups, {}), element};
        return push_group(location, span, std::move(kind), true);
    }
    if (is<GridElem>(element)) {
        if (!grid_kept_cellgrid(element))
            return fail(internal_bug_diagnostic("a tagged grid has no cell grid"));
        const GridIdx context = state_.grids.push(new_grid_context(next_group(), element));
        return push(K::Grid{std::nullopt, context});
    }
    if (is<GridCell>(element)) {
        GroupKind kind{K::CellArtifact{}};
        if (innermost_group_kind().is<K::Grid>()) {
            if (cell_is_repeated(element)) {
                kind.value = K::CellArtifact{pdfw::ArtifactKind::Other};
            } else {
                kind.value = K::GridCell{std::nullopt, element};
            }
        }
        return push_group(location, span, std::move(kind), true);
    }
    if (const HeadingElem* heading = content_as<HeadingElem>(element)) {
        StructureTag tag{StructureKind::Heading, 1, std::nullopt, {}};
        tag.heading_level =
            uint16_t(std::min<uint64_t>(heading_resolved_level(*heading, StyleChain{}), 65535));
        tag.title = content_plain_text(heading->body);
        if (tag.title->empty() && ua1()) {
            if (contains_context(heading->body)) {
                state_.collected_errors.push_back(hinted_diagnostic(
                    "PDF/UA-1 error: heading title could not be determined",
                    {"this seems to be caused by a context expression within the heading",
                     "consider wrapping the entire heading in a context expression instead"},
                    span));
            } else {
                state_.collected_errors.push_back(
                    hinted_diagnostic("PDF/UA-1 error: heading title is empty", {}, span));
            }
        }
        return push(K::Standard{std::nullopt, append_tag(state_.groups, std::move(tag))});
    }
    if (is<FootnoteElem>(element))
        return push_group(location, span, K{K::LogicalParent{element}}, true);
    if (is<FootnoteEntryElem>(element)) return standard(StructureKind::Note);
    if (is<QuoteElem>(element))
        return standard(quote_block(element) ? StructureKind::BlockQuote : StructureKind::Quote);
    if (is<RawElem>(element)) {
        if (raw_block(element)) return push(K::CodeBlock{});
        return standard(StructureKind::Code);
    }
    if (is<RawLineElem>(element)) {
        if (!innermost_group_kind().is<K::CodeBlock>()) return std::nullopt;
        return push(K::CodeBlockLine{});
    }
    if (is<PlaceElem>(element)) {
        if (!place_float(element)) return std::nullopt;
        return push_group(location, span, K{K::LogicalParent{element}}, true);
    }
    if (is<ParElem>(element)) return push_group(location, span, K{K::Par{}}, false, true);
    if (is<StrongElem>(element)) return text_attr(TextAttr::Strong, false);
    if (is<EmphElem>(element)) return text_attr(TextAttr::Emph, false);
    if (is<SuperElem>(element)) return text_attr(TextAttr::Super, true);
    if (is<SubElem>(element)) return text_attr(TextAttr::Sub, true);
    if (is<HighlightElem>(element)) return text_attr(TextAttr::Highlight, true);
    if (is<UnderlineElem>(element)) return text_attr(TextAttr::Underline, true);
    if (is<OverlineElem>(element)) return text_attr(TextAttr::Overline, true);
    if (is<StrikeElem>(element)) return text_attr(TextAttr::Strike, true);
    return std::nullopt;
}

DiagResult<void> TreeBuilder::visit_start_tag(const Content& element) {
    const std::optional<Location> location = content_location(element);
    if (!location) return fail(internal_bug_diagnostic("a tagged element has no location"));
    const std::optional<GroupId> group = QTRY(group_for(element, *location));
    return record(group ? *group : current());
}

DiagResult<void> TreeBuilder::visit_end_tag(Location location) {
    auto is_for = [&](const BuildStackEntry& entry) {
        return !entry.frame && entry.location == location;
    };
    if (!stack_.empty() && is_for(stack_.back())) {
        stack_.pop_back();
        return record(stack_top_or_root());
    }
    std::size_t k = stack_.size();
    while (k-- > 0)
        if (is_for(stack_[k])) break;
    if (k == std::size_t(-1)) return record(current());

    const GroupId c = stack_[k].group;
    const Group& closing = state_.groups.groups.get(c);
    const GroupId parent = closing.parent.value_or(GroupId{0});
    const NodeSpan closing_span = closing.span;

    // What the entries opened inside C allow.
    std::optional<uint8_t> inner = 3;
    bool all_splittable = true;
    std::optional<NodeSpan> blame;
    bool paragraph_mark = false;
    for (std::size_t i = k + 1; i < stack_.size(); ++i) {
        const std::optional<SplitClass> split = split_of(stack_[i].group);
        if (splittable(split)) {
            if (all_splittable) inner = std::min(*inner, split->priority);
            continue;
        }
        all_splittable = false;
        inner.reset();
        const NodeSpan span = state_.groups.groups.get(stack_[i].group).span;
        if (!blame && !span.is_detached()) blame = span;
        if (split && split->class_ == 1) paragraph_mark = true;
    }

    const std::optional<SplitClass> own = split_of(c);
    GroupId now;
    if (splittable(own)) {
        now = !inner || *inner < own->priority ? lift_and_wrap(parent, k)
                                               : close_and_continue(parent, k);
    } else if (inner) {
        now = close_and_continue(parent, k);
    } else {
        const NodeSpan at = blame.value_or(closing_span);
        if (paragraph_mark || (own && own->class_ == 1))
            return fail(hinted_diagnostic(
                "PDF/UA-1 error: invalid document structure, this element's PDF tag would be "
                "split up",
                {"this is probably caused by paragraph grouping",
                 "maybe you've used a `parbreak`, `colbreak`, or `pagebreak`"},
                at));
        return fail(hinted_diagnostic(
            "invalid document structure, this element's PDF tag would be split up",
            {"please report this as a bug"}, at));
    }
    return record(now);
}

GroupId TreeBuilder::close_and_continue(GroupId parent, std::size_t k) {
    const std::size_t depth = stack_.size() - k;
    if (depth > std::numeric_limits<uint16_t>::max())
        throw_internal_error("tag nesting too deep to continue");
    state_.breaks.push_back({position(), uint16_t(depth), uint16_t(depth - 1)});
    stack_.erase(stack_.begin() + std::ptrdiff_t(k));
    GroupId previous = parent;
    for (std::size_t i = k; i < stack_.size(); ++i) {
        previous = continue_group(state_.groups, stack_[i].group, previous);
        stack_[i].group = previous;
        stack_[i].position = position();
    }
    return stack_top_or_root();
}

GroupId TreeBuilder::lift_and_wrap(GroupId parent, std::size_t k) {
    const GroupId c = stack_[k].group;
    stack_.erase(stack_.begin() + std::ptrdiff_t(k));
    state_.groups.groups.get_mut(stack_[k].group).parent = parent;
    for (std::size_t i = k; i < stack_.size(); ++i) {
        const BuildStackEntry entry = stack_[i];
        const std::optional<GroupId> next =
            i + 1 < stack_.size() ? std::optional<GroupId>(stack_[i + 1].group) : std::nullopt;
        const GroupId wrap = continue_group(state_.groups, c, entry.group);
        std::span<Group> all = state_.groups.groups.items_mut();
        for (std::size_t g = c.index() + 1; g < all.size(); ++g) {
            const GroupId id = GroupId::from_index(g);
            if (id == wrap || id == next || all[g].parent != entry.group) continue;
            all[g].parent = wrap;
        }
        std::vector<GroupId>& progression = state_.progression;
        const GroupId replaced = progression[entry.position];
        std::replace(progression.begin() + entry.position, progression.end(), replaced, wrap);
        std::vector<TreeBreak>& breaks = state_.breaks;
        auto at = std::lower_bound(
            breaks.begin(), breaks.end(), entry.position,
            [](const TreeBreak& b, uint32_t position) { return b.position < position; });
        if (at != breaks.end() && at->position == entry.position) {
            if (at->closed == std::numeric_limits<uint16_t>::max() ||
                at->opened == std::numeric_limits<uint16_t>::max())
                throw_internal_error("tag nesting too deep to wrap");
            ++at->closed;
            ++at->opened;
        } else {
            breaks.insert(at, {entry.position, 1, 2});
        }
    }
    return stack_top_or_root();
}

DiagResult<void> TreeBuilder::finish() {
    if (!stack_.empty()) {
        Diagnostic error = internal_bug_diagnostic("tags weren't properly closed");
        error.span = state_.groups.groups.get(stack_.back().group).span;
        return fail(std::move(error));
    }
    if (!suspended_.empty()) return fail(internal_bug_diagnostic("tags weren't properly closed"));
    if (state_.progression.front() != state_.progression.back())
        return fail(internal_bug_diagnostic("tags weren't properly closed"));
    if (state_.progression.size() != events_ + 1)
        return fail(internal_bug_diagnostic("tag events weren't recorded one by one"));

    for (const auto& [location, children] : state_.logical_children.entries) {
        auto found = state_.groups.located_groups.find(location);
        if (found == state_.groups.located_groups.end())
            return fail(internal_bug_diagnostic("parent group"));
        const LocatedGroup located = found->second;
        if (located.ambiguous && ua1())
            return fail(hinted_diagnostic("PDF/UA-1 error: ambiguous logical parent",
                                          {"please report this as a bug"},
                                          state_.groups.groups.get(located.group).span));
        for (GroupId child : children) {
            Group& group = state_.groups.groups.get_mut(child);
            auto* logical = group.kind.as_mut<GroupKind::LogicalChild>();
            if (!logical) throw_internal_error("a logical child of another kind");
            logical->parent = located.group;
            if (logical->inherit) group.parent = located.group;
        }
    }
    return {};
}

}  // namespace

DiagResult<TreeState> build_tag_tree(const LaidOutDocument& document, PdfValidator validator) {
    // A broken invariant of the walk (a full id vector among them) ends this
    // export with an internal error, like the checks of the end state.
    try {
        TreeBuilder builder(document, validator);
        for (const DocumentPage& page : document.pages) QTRY(builder.walk(page.frame));
        QTRY(builder.finish());
        return builder.take();
    } catch (const InternalError& error) {
        return fail(internal_bug_diagnostic(error.what()));
    }
}

TreeState untagged_tree(const LaidOutDocument& document) {
    TreeBuilder builder(document, PdfValidator::None);
    return builder.take();
}

}  // namespace quorel::pdf::tags
