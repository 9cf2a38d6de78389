#pragma once
// The builder behind the build walk, shared by its two units: the walk, the
// splitting of groups and the end checks in build.cpp, the choice of a group
// for each element kind in build_groups.cpp.
#include <absl/container/flat_hash_map.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/layout/frame.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/model/document_metadata.hpp"
#include "quorel/pdf/pdf.hpp"
#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/location.hpp"
#include "tags/tree/state.hpp"
#include "tags/tree/walk_events.hpp"
#include "util.hpp"

namespace quorel::pdf::tags {

constexpr std::size_t kMaxCount = std::numeric_limits<uint32_t>::max();

struct BuildStackEntry {
    bool frame = false;  // a frame group with a logical parent, not an element
    Location location;   // of the element whose end tag closes it
    GroupId group;
    uint32_t position = 0;
};

// The element kinds that open a group of their own at their start tag.
enum class TaggedKind : uint8_t {
    other,
    hide,
    repeat,
    artifact,
    marker,
    link_marker,
    title,
    outline_entry,
    list,
    enum_list,
    terms,
    heading,
    footnote,
    footnote_entry,
    quote,
    raw,
    raw_line,
    place,
    par,
    strong,
    emph,
    super,
    sub,
    highlight,
    underline,
    overline,
    strike,
    figure,
    caption,
    image,
    equation,
    table,
    table_cell,
    grid,
    grid_cell,
};
TaggedKind tagged_kind(const ElementRecord* record);

inline std::unexpected<DiagnosticList> fail(Diagnostic diagnostic) {
    return std::unexpected(single_diagnostic_list(std::move(diagnostic)));
}

class TreeBuilder {
  public:
    TreeBuilder(const LaidOutDocument& document, PdfValidator validator) : validator_(validator) {
        const Smart<Locale>& locale = document.metadata.locale;
        LangSlot lang = locale.is_auto() ? std::nullopt : LangSlot(*locale.custom);
        append_group(state_.groups,
                     Group{{}, GroupKind{GroupKind::Root{lang}}, NodeSpan::detached(), {}, false});
    }

    // Room for the vectors, from the last export's sizes.
    void reserve_for(std::size_t pages);
    // Counts the locations of the walk's events into `counts`.
    void count_locations(LocationCounts* counts) { counts_ = counts; }
    // Walks one page's frames.
    DiagResult<void> walk(const Frame& page);
    // Takes one page's walk events, gathered apart; `complete` false: the
    // events stop at a start tag whose element has no location.
    DiagResult<void> take_events(std::span<const WalkEvent> events, bool complete);
    DiagResult<void> finish();
    TreeState take() { return std::move(state_); }

  private:
    // A frame with a logical parent, entered and not yet left.
    struct OpenFrame {
        Location location;  // of its logical parent
        GroupId child;      // its logical-child group
        GroupId before;     // the group current where it was entered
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

    // Only where the tree is kept for the next export: out of the walk's
    // common path.
    [[gnu::noinline]] void count(Location location);
    DiagResult<void> start_logical_frame(Location location, uint8_t kind);
    DiagResult<void> end_logical_frame();
    // A start tag's event: its element with the element's location, record
    // and span, read where the events were gathered.
    DiagResult<void> visit_start_tag(const WalkEvent& start);
    DiagResult<void> visit_end_tag(Location location);
    // An end tag whose element is not the innermost one open.
    [[gnu::noinline]] DiagResult<void> visit_end_tag_below(Location location);
    // The element is read only for the kinds whose groups need its fields.
    DiagResult<std::optional<GroupId>> group_for(const Content& element, Location location,
                                                 const ElementRecord* record, NodeSpan span);
    // What group_for leaves to build_figure_groups.cpp: figures, captions,
    // images, formulas, tables, grids and their cells.
    DiagResult<std::optional<GroupId>> figure_group_for(const Content& element, Location location,
                                                        NodeSpan span, TaggedKind of);

    GroupId push_group(Location location, NodeSpan span, GroupKind&& kind, bool located = false,
                       bool omit_when_empty = false) {
        GroupId id;
        if (located) {
            id = add_located_group(state_.groups, location, current(), span, std::move(kind));
        } else {
            id = append_empty_group(state_.groups, std::move(kind), span, current(),
                                    omit_when_empty);
        }
        stack_.push_back({false, location, id, position()});
        return id;
    }
    // An unlocated group of one of the kinds, its data made in place.
    template <class K>
    GroupId push_group_of(Location location, NodeSpan span, K&& data) {
        const GroupId id =
            append_empty_group_of(state_.groups, std::forward<K>(data), span, current(), false);
        stack_.push_back({false, location, id, position()});
        return id;
    }
    TagId new_tag(StructureKind kind) { return append_plain_tag(state_.groups, kind); }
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
    std::vector<OpenFrame> frames_;
    std::vector<WalkEvent> page_events_;  // walk's, kept from page to page
    absl::flat_hash_map<Location, std::vector<BuildStackEntry>, Hash128Hash> suspended_;
    // One per tagged marker, two per frame with a logical parent: the
    // conversion replays exactly this many.
    std::size_t events_ = 0;
    LocationCounts* counts_ = nullptr;
};

}  // namespace quorel::pdf::tags
