#pragma once
// The tagger's tree of groups: one group per element with a structure
// meaning, or per wrapper the tagger adds itself, each with its parent, its
// kind and the kind's data, the span of the element that opened it, and its
// children in document order. Some groups point to a structure tag slot;
// the resolution takes each tag out once.
#include <absl/container/flat_hash_map.h>
#include <absl/container/inlined_vector.h>

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "pdfw/tags.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/hash128_hash.hpp"
#include "quorel/query/location.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/text/lang.hpp"
#include "tags/util/idvec.hpp"

namespace quorel::pdf::tags {

// The language of a group's content, when known.
using LangSlot = std::optional<Locale>;

using StructureKind = pdfw::StructKind;
inline constexpr std::size_t kStructureKindCount = 38;
// "paragraph (P)", "table header cell (TH)", … as messages quote them.
std::string_view structure_kind_name(StructureKind kind);

struct StructureTag {
    StructureKind kind = StructureKind::Span;
    // Of a heading.
    uint16_t heading_level = 1;
    std::optional<std::string> title;
    std::vector<pdfw::Attribute> attributes;
};

// What a text element means for the text inside it.
enum class TextAttr : uint64_t { Strong, Emph, Super, Sub, Highlight, Underline, Overline, Strike };

// The attributes of a text run, resolved from the text elements around it.
// The unset states are the marker values of each field.
struct TextAttrColor {
    uint8_t tag = 0;
    uint8_t r = 0, g = 0, b = 0;
};
struct ResolvedTextAttrs {
    uint32_t decoration_state = 2;         // 2: none; 0: no thickness; 1: with thickness
    float decoration_thickness = 0;        // points
    TextAttrColor decoration_color = {0};  // tag 1: a colour, 0: none
    uint8_t decoration_type = 0;           // underline, overline, line-through
    int32_t baseline_marker = -1;          // 2: shifted; -1: not
    float script_size = 0;                 // points
    float baseline_shift = 0;              // points, up
    TextAttrColor background = {2};        // 2: none; 0: no colour; 1: a colour
    uint8_t strong = 2;                    // 1 inside strong
    uint8_t emph = 2;                      // 1 inside emph

    bool has_any() const;
};
static_assert(sizeof(ResolvedTextAttrs) == 36);
// Field by field; an unset field equals only an unset one and a NaN equals
// nothing.
bool text_attrs_equal(const ResolvedTextAttrs& a, const ResolvedTextAttrs& b);

// A group's kind with the data it carries.
struct GroupKind {
    struct Root {
        LangSlot lang;
    };
    struct Artifact {
        pdfw::ArtifactKind kind = pdfw::ArtifactKind::Other;
    };
    struct LogicalParent {
        Content element;
    };
    struct LogicalChild {
        uint8_t inherit = 0;
        std::optional<GroupId> parent;
    };
    struct Outline {
        LangSlot lang;
        OutlineIdx context;
    };
    struct OutlineEntry {
        LangSlot lang;
        Content element;
    };
    struct Table {
        LangSlot lang;
        TableIdx context;
        BBoxIdx bbox;
    };
    struct TableCell {
        LangSlot lang;
        TagId tag;
        Content element;
    };
    struct Grid {
        LangSlot lang;
        GridIdx context;
    };
    struct GridCell {
        LangSlot lang;
        Content element;
    };
    struct CellArtifact {
        std::optional<pdfw::ArtifactKind> kind;
    };
    struct List {
        uint8_t numbering = 0;
        LangSlot lang;
        ListIdx context;
    };
    struct ListItemLabel {
        LangSlot lang;
    };
    struct ListItemBody {
        LangSlot lang;
    };
    struct TermsItemLabel {
        LangSlot lang;
    };
    struct TermsItemBody {
        LangSlot lang;
        std::optional<GroupId> label;
    };
    struct BibEntry {
        LangSlot lang;
    };
    struct FigureWrapper {
        FigureIdx context;
    };
    struct Figure {
        LangSlot lang;
        FigureIdx context;
        BBoxIdx bbox;
    };
    struct Caption {
        LangSlot lang;
        BBoxIdx bbox;
    };
    struct Image {
        LangSlot lang;
        BBoxIdx bbox;
        Content element;
    };
    struct Formula {
        LangSlot lang;
        BBoxIdx bbox;
        Content element;
    };
    struct Link {
        LangSlot lang;
        Content element;
    };
    struct CodeBlock {
        LangSlot lang;
    };
    struct CodeBlockLine {
        LangSlot lang;
    };
    struct Par {
        LangSlot lang;
    };
    // The element is kept for super, sub, highlight and the three lines.
    struct TextAttr {
        tags::TextAttr attr = tags::TextAttr::Strong;
        std::optional<Content> element;
    };
    struct Transparent {};
    struct Standard {
        LangSlot lang;
        TagId tag;
    };

    using Variant =
        std::variant<Root, Artifact, LogicalParent, LogicalChild, Outline, OutlineEntry, Table,
                     TableCell, Grid, GridCell, CellArtifact, List, ListItemLabel, ListItemBody,
                     TermsItemLabel, TermsItemBody, BibEntry, FigureWrapper, Figure, Caption, Image,
                     Formula, Link, CodeBlock, CodeBlockLine, Par, TextAttr, Transparent, Standard>;
    Variant value;

    template <class K>
    const K* as() const {
        return std::get_if<K>(&value);
    }
    template <class K>
    K* as_mut() {
        return std::get_if<K>(&value);
    }
    template <class K>
    bool is() const {
        return std::holds_alternative<K>(value);
    }
    // The number of the kind, 0 for the root.
    std::size_t index() const { return value.index(); }
};
static_assert(std::variant_size_v<GroupKind::Variant> == 29);

// The artifact kind of an artifact group (an artifact, or a cell artifact
// that carries a kind); none for other groups.
std::optional<pdfw::ArtifactKind> group_artifact_kind(const GroupKind& kind);
// The box of a table, figure, caption, image or formula group.
std::optional<BBoxIdx> group_bbox(const GroupKind& kind);
// Kinds the search for a group's structural parent passes over: logical
// wrappers, paragraphs, text attributes, transparent groups and cells
// without an artifact kind.
bool transparent_for_structure(const GroupKind& kind);
// The kind's language slot; none for the kinds without one.
LangSlot* group_lang(GroupKind& kind);
const LangSlot* group_lang(const GroupKind& kind);

// One entry of a group's children.
struct GroupChild {
    struct Group {
        GroupId id;
    };
    struct MarkedContent {
        pdfw::MarkedContentId id;
    };
    struct Annotation {
        uint32_t slot = 0;
    };
    // Consecutive text pieces that share their attributes, kept apart in
    // the tree's list of pieces (see Groups): the common children (groups,
    // marked content) are a word each, and a long document's lists are read
    // again by the resolution long after they grew.
    struct TextPiece {
        absl::InlinedVector<pdfw::MarkedContentId, 4> ids;
        ResolvedTextAttrs attrs;
    };
    struct Text {
        TextPieceIdx piece;
    };
    std::variant<Group, MarkedContent, Annotation, Text> value;
};
static_assert(sizeof(GroupChild) <= 16);

// A group's children live in its tree's arena (see Groups); a list made
// elsewhere uses the heap.
using GroupChildren = std::pmr::vector<GroupChild>;

struct Group {
    GroupChildren children;
    GroupKind kind;
    NodeSpan span = NodeSpan::detached();
    std::optional<GroupId> parent;  // none only for the root and unplaced logical children
    // The resolution writes no element for such a group when it ends empty.
    bool omit_when_empty = false;
};

struct LocatedGroup {
    GroupId group;
    bool ambiguous = false;
};

struct Groups {
    // Thousands of child lists grow while the pages are converted and are
    // read back once, in about the order they grew: one arena holds them
    // side by side and is dropped whole. First, so that it goes last.
    std::unique_ptr<std::pmr::monotonic_buffer_resource> arena =
        std::make_unique<std::pmr::monotonic_buffer_resource>(std::size_t{64} << 10);
    IdVec<Group, GroupId> groups;                    // group 0 is the root
    IdVec<std::optional<StructureTag>, TagId> tags;  // none once taken
    // The text children's pieces, side by side: one allocation for
    // thousands of styled words, none freed one by one.
    IdVec<GroupChild::TextPiece, TextPieceIdx> text_pieces;
    absl::flat_hash_map<Location, LocatedGroup, Hash128Hash> located_groups;
};

// The group's children move into the arena.
GroupId append_group(Groups& groups, Group group);
// A group without children, its kind moved once, into its place.
GroupId append_empty_group(Groups& groups, GroupKind&& kind, NodeSpan span,
                           std::optional<GroupId> parent, bool omit_when_empty);
// The same with the kind's data made in its place: moving a whole kind goes
// through the variant's table of alternatives, the data alone does not.
template <class K>
GroupId append_empty_group_of(Groups& groups, K&& data, NodeSpan span,
                              std::optional<GroupId> parent, bool omit_when_empty) {
    using Data = std::remove_cvref_t<K>;
    struct InPlace {
        Data& data;
        operator GroupKind() const {
            return GroupKind{GroupKind::Variant(std::in_place_type<Data>, std::move(data))};
        }
    };
    return groups.groups.emplace(GroupChildren(groups.arena.get()), InPlace{data}, span, parent,
                                 omit_when_empty);
}
// Appends the group and registers it under the location; a location met
// again keeps its first group and becomes ambiguous.
GroupId add_located_group(Groups& groups, Location location, GroupId parent, NodeSpan span,
                          GroupKind&& kind);
TagId append_tag(Groups& groups, StructureTag&& tag);
// A tag of the kind with no title or attributes, made in its slot.
TagId append_plain_tag(Groups& groups, StructureKind kind);
// A "table data cell (TD)" tag with these attributes.
TagId push_cell_tag(Groups& groups, std::vector<pdfw::Attribute> attributes);
// A new standard group of the tag, detached, appended to the parent's
// children at once.
GroupId push_child_tag_group(Groups& groups, GroupId parent, StructureTag tag);
// The fixed forms (outline level, list item, label, list body, reference):
// the kind with empty data and attributes.
GroupId push_child_tag_group(Groups& groups, GroupId parent, StructureKind kind);
void append_group_child(Groups& groups, GroupId parent, GroupId child);
void append_group_children(Groups& groups, GroupId parent, std::span<const GroupId> children);
void append_annotation_child(GroupChildren& children, uint32_t slot);
// Marked content without attributes stands alone; with attributes it joins
// a last text child of equal attributes, else starts one, whose piece the
// groups keep.
void append_content_child(Groups& groups, GroupChildren& children, const ResolvedTextAttrs& attrs,
                          pdfw::MarkedContentId id);
// A new group continuing `group` under `parent` (not yet among its
// children), empty and omitted when it stays empty. Only artifacts, links,
// paragraphs, text attributes and standard groups continue; a standard
// group's continuation gets a copy of its tag.
GroupId continue_group(Groups& groups, GroupId group, GroupId parent);

struct SplitClass {
    uint8_t class_ = 0;
    uint8_t priority = 0;
    friend bool operator==(const SplitClass&, const SplitClass&) = default;
};
// How the split rules treat a kind; none for kinds that never split.
std::optional<SplitClass> split_class(const Groups& groups, const GroupKind& kind);
// The tag of the slot, which becomes empty. Taking twice is a fault.
StructureTag take_tag(Groups& groups, TagId tag);
// The tag in the slot, which must still be filled.
const StructureTag& peek_tag(const Groups& groups, TagId tag);

}  // namespace quorel::pdf::tags
