#pragma once
// The tagging state of one export: the tree of groups that the build walk
// made from the laid-out pages, the record of which group is current after
// each walk event (and where the nesting was repaired), the contexts of
// tables, grids, figures, lists and outlines, and the state the page
// conversion keeps while it replays the record.
#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pdfw/tags.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/location.hpp"
#include "quorel/utils/hash128.hpp"
#include "tags/context/figure.hpp"
#include "tags/context/grid.hpp"
#include "tags/context/list.hpp"
#include "tags/context/outline.hpp"
#include "tags/context/table.hpp"
#include "tags/groups.hpp"
#include "tags/util/idvec.hpp"

namespace quorel::pdf {
enum class PdfValidator : uint8_t;
}

namespace quorel::pdf::tags {

// At `position` of the progression, close `closed` groups and open `opened`.
struct TreeBreak {
    uint32_t position = 0;
    uint16_t closed = 0;
    uint16_t opened = 0;
    friend bool operator==(const TreeBreak&, const TreeBreak&) = default;
};

// At `position`, a frame group ends on `group` rather than its own.
struct GroupEndOverride {
    uint32_t position = 0;
    GroupId group;
    friend bool operator==(const GroupEndOverride&, const GroupEndOverride&) = default;
};

// The extent of a structure element's content on its page, in raw lengths.
struct StructureBBox {
    std::optional<uint32_t> page;
    bool dropped = false;  // spread over pages: no box
    double min_x = std::numeric_limits<double>::infinity();
    double min_y = std::numeric_limits<double>::infinity();
    double max_x = -std::numeric_limits<double>::infinity();
    double max_y = -std::numeric_limits<double>::infinity();
};

// One nesting level of the conversion walk.
struct TagStackEntry {
    struct CachedAttrs {
        Hash128 key;
        ResolvedTextAttrs attrs;
    };
    std::optional<CachedAttrs> cached_attrs;               // none: invalid
    std::vector<std::pair<GroupId, TextAttr>> text_attrs;  // outermost first
    std::optional<std::pair<GroupId, pdfw::ArtifactKind>> artifact;
    std::vector<BBoxIdx> bboxes;  // outermost first
};

// Insertion-ordered: the first failing location is the first one met.
struct LogicalChildren {
    std::vector<std::pair<Location, absl::InlinedVector<GroupId, 4>>> entries;
    absl::flat_hash_map<Location, std::size_t, Hash128Hash> index;

    absl::InlinedVector<GroupId, 4>& of(Location location) {
        auto [it, inserted] = index.try_emplace(location, entries.size());
        if (inserted) entries.emplace_back(location, absl::InlinedVector<GroupId, 4>{});
        return entries[it->second].second;
    }
};

// How often each location occurs among a document's walk events (start and
// end tags, frames with a logical parent).
using LocationCounts = absl::flat_hash_map<Location, uint32_t, Hash128Hash>;

struct ResolvedAhead;
struct RootResolution;

struct TreeState {
    std::vector<GroupId> progression{GroupId{0}};
    std::vector<TreeBreak> breaks;
    std::vector<GroupEndOverride> group_end_overrides;
    // The conversion's nesting; its bottom entry is never popped.
    std::vector<TagStackEntry> stack{TagStackEntry{}};
    Groups groups;
    IdVec<TableContext, TableIdx> tables;
    IdVec<GridContext, GridIdx> grids;
    IdVec<FigureContext, FigureIdx> figures;
    IdVec<ListContext, ListIdx> lists;
    IdVec<OutlineContext, OutlineIdx> outlines;
    IdVec<StructureBBox, BBoxIdx> bboxes;
    LogicalChildren logical_children;
    std::vector<Diagnostic> collected_errors;
    // The rectangle count of each placed annotation slot, for the developer view.
    std::vector<uint32_t> annotation_rects;
    // The structure resolution made by the marking once it has marked the
    // last page, before the annotations' slots are filled (resolve_ahead).
    std::shared_ptr<ResolvedAhead> ahead;
    // The numbering of that resolution's tree, worked out beside it.
    std::shared_ptr<const pdfw::StructureNumbering> numbering_ahead;
    // The root's children resolved so far while the pages are marked.
    std::shared_ptr<RootResolution> resolving;
    // Logical children whose logical parent closed before they did: the
    // parent's subtree grows until they close too.
    std::vector<GroupId> waiting_logical;
    std::vector<char> closed_logical;  // by group index, set as logical children close
    // Tables whose groups the marking closed, to be planned beside it; kept
    // only where `plan_tables_when_closed`.
    std::vector<TableIdx> closed_tables;
    bool plan_tables_when_closed = false;
    std::size_t pages = 0;  // of a tagged export's document, none for an untagged one
    // The kept tree this one was built as or copied from (0: a tree built for
    // one export alone): states of the same origin began as the same tree.
    uint64_t origin = 0;
    std::size_t progression_cursor = 0;
    std::size_t break_cursor = 0;
    std::size_t override_cursor = 0;
    bool in_tiling = false;
};

}  // namespace quorel::pdf::tags
