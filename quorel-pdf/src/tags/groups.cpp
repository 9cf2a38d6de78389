/*
 * Grows the tagger's group tree with its tag slots, and answers questions about a group's kind.
 * Groups, tags and text pieces sit in separate lists of one Groups value and refer to each other
 * by id. Making a group records its parent, but joining that parent's children is a second step:
 * push_child_tag_group does both, the other makers leave it to their caller. A tag can be peeked
 * at until it is taken. Continuing or classifying a Standard group peeks at its tag, so both must
 * come before the take.
 */
#include "tags/groups.hpp"

#include <array>
#include <utility>

#include "quorel/utils/internal_error.hpp"

namespace quorel::pdf::tags {

std::string_view structure_kind_name(StructureKind kind) {
    // The cast value of the kind indexes this list, so its order must follow the enumerators of
    // pdfw::StructKind. A surplus string does not compile, but a dropped one shifts the names
    // after it and leaves an empty one at the end.
    static constexpr std::array<std::string_view, kStructureKindCount> kNames = {
        "part (Part)",
        "article (Art)",
        "section (Section)",
        "division (Div)",
        "block quote (BlockQuote)",
        "caption (Caption)",
        "outline (TOC)",
        "outline entry (TOCI)",
        "index (Index)",
        "paragraph (P)",
        "heading (Hn)",
        "list (L)",
        "list item (LI)",
        "label (Lbl)",
        "list body (LBody)",
        "table (Table)",
        "table row (TR)",
        "table header cell (TH)",
        "table data cell (TD)",
        "table header (THead)",
        "table body (TBody)",
        "table footer (TFoot)",
        "span (Span)",
        "inline quote (Quote)",
        "note (Note)",
        "reference (Reference)",
        "bibliography entry (BibEntry)",
        "raw text (Code)",
        "link (Link)",
        "annotation (Annot)",
        "figure (Figure)",
        "equation (Formula)",
        "non structural element (NonStruct)",
        "date time (Span)",
        "terms (P)",
        "title (Title)",
        "strong (Strong/Span)",
        "emph (Em/Span)",
    };
    const auto index = static_cast<std::size_t>(kind);
    if (index >= kNames.size()) throw_internal_error("structure kind out of range");
    return kNames[index];
}

bool ResolvedTextAttrs::has_any() const {
    // The unset marker differs by field: 2 for decoration and background, -1 for the baseline. A
    // background tag of 0 therefore counts as an attribute, while strong and emph count only at 1.
    return decoration_state != 2 || baseline_marker != -1 || background.tag != 2 || strong == 1 ||
           emph == 1;
}

namespace {

bool colors_equal(const TextAttrColor& a, const TextAttrColor& b) {
    // The channels matter only under tag 1; two colours of tag 0 are equal whatever r, g and b
    // hold.
    if (a.tag != b.tag) return false;
    return a.tag != 1 || (a.r == b.r && a.g == b.g && a.b == b.b);
}

}  // namespace

bool text_attrs_equal(const ResolvedTextAttrs& a, const ResolvedTextAttrs& b) {
    if (a.decoration_state != b.decoration_state) return false;
    // Details of an unset decoration are skipped, so leftover values there cannot split a run.
    // Thickness counts only in state 1: two decorations in state 0 with equal type and colour
    // match here even if their thickness fields differ.
    if (a.decoration_state != 2) {
        if (a.decoration_type != b.decoration_type) return false;
        if (!colors_equal(a.decoration_color, b.decoration_color)) return false;
        if (a.decoration_state == 1 && !(a.decoration_thickness == b.decoration_thickness))
            return false;
    }
    if (a.baseline_marker != b.baseline_marker) return false;
    if (a.baseline_marker != -1 &&
        !(a.script_size == b.script_size && a.baseline_shift == b.baseline_shift))
        return false;
    return colors_equal(a.background, b.background) && a.strong == b.strong && a.emph == b.emph;
}

GroupId append_group(Groups& groups, Group group) {
    const GroupId id =
        groups.groups.emplace(GroupChildren(groups.arena.get()), std::move(group.kind), group.span,
                              group.parent, group.omit_when_empty);
    if (!group.children.empty()) {
        GroupChildren& placed = groups.groups.get_mut(id).children;
        // The children move one by one into a list already bound to the arena; move-constructing
        // the whole vector would keep the allocator it came with.
        for (GroupChild& child : group.children) placed.push_back(std::move(child));
    }
    return id;
}

GroupId append_empty_group(Groups& groups, GroupKind&& kind, NodeSpan span,
                           std::optional<GroupId> parent, bool omit_when_empty) {
    return groups.groups.emplace(GroupChildren(groups.arena.get()), std::move(kind), span, parent,
                                 omit_when_empty);
}

GroupId add_located_group(Groups& groups, Location location, GroupId parent, NodeSpan span,
                          GroupKind&& kind) {
    const GroupId id = append_empty_group(groups, std::move(kind), span, parent, false);
    // An existing entry is left alone, so of two groups at one location the map keeps the first id
    // and gains only the ambiguous mark. The second group is still made, and its id is returned.
    auto [it, inserted] = groups.located_groups.try_emplace(location, LocatedGroup{id, false});
    if (!inserted) it->second.ambiguous = true;
    return id;
}

TagId append_tag(Groups& groups, StructureTag&& tag) {
    return groups.tags.emplace(std::move(tag));
}

TagId append_plain_tag(Groups& groups, StructureKind kind) {
    // The arguments fill the StructureTag in member order: kind, heading level, title, attributes.
    // Reordering that struct means reordering them here.
    return groups.tags.emplace(std::in_place, kind, uint16_t{1}, std::nullopt,
                               std::vector<pdfw::Attribute>{});
}

TagId push_cell_tag(Groups& groups, std::vector<pdfw::Attribute> attributes) {
    if (attributes.empty()) return append_plain_tag(groups, StructureKind::TD);
    StructureTag tag;
    tag.kind = StructureKind::TD;
    tag.attributes = std::move(attributes);
    return append_tag(groups, std::move(tag));
}

GroupId push_child_tag_group(Groups& groups, GroupId parent, StructureTag tag) {
    const TagId tag_id = append_tag(groups, std::move(tag));
    const GroupId id =
        append_group(groups, Group{{},
                                   GroupKind{GroupKind::Standard{std::nullopt, tag_id}},
                                   NodeSpan::detached(),
                                   parent,
                                   false});
    append_group_child(groups, parent, id);
    return id;
}

GroupId push_child_tag_group(Groups& groups, GroupId parent, StructureKind kind) {
    StructureTag tag;
    tag.kind = kind;
    return push_child_tag_group(groups, parent, std::move(tag));
}

void append_group_child(Groups& groups, GroupId parent, GroupId child) {
    // The child's own parent field is not touched, so the two directions agree only if the child
    // was made with this parent.
    groups.groups.get_mut(parent).children.push_back(GroupChild{GroupChild::Group{child}});
}

void append_group_children(Groups& groups, GroupId parent, std::span<const GroupId> children) {
    GroupChildren& list = groups.groups.get_mut(parent).children;
    // Reserving once for the batch matters in the arena: a monotonic buffer does not reuse the
    // storage a growing list leaves behind.
    list.reserve(list.size() + children.size());
    for (GroupId child : children) list.push_back(GroupChild{GroupChild::Group{child}});
}

void append_annotation_child(GroupChildren& children, uint32_t slot) {
    children.push_back(GroupChild{GroupChild::Annotation{slot}});
}

void append_content_child(Groups& groups, GroupChildren& children, const ResolvedTextAttrs& attrs,
                          pdfw::MarkedContentId id) {
    if (!attrs.has_any()) {
        children.push_back(GroupChild{GroupChild::MarkedContent{id}});
        return;
    }
    // Only the last child can be extended, which keeps document order. Strong content 5 and 6
    // share one piece with ids {5, 6}; if plain content 7 follows, strong content 8 starts a new
    // piece, since the last child is then MarkedContent.
    if (!children.empty()) {
        if (const auto* last = std::get_if<GroupChild::Text>(&children.back().value)) {
            GroupChild::TextPiece& piece = groups.text_pieces.get_mut(last->piece);
            if (text_attrs_equal(piece.attrs, attrs)) {
                piece.ids.push_back(id);
                return;
            }
        }
    }
    const TextPieceIdx piece = groups.text_pieces.push(GroupChild::TextPiece{{id}, attrs});
    children.push_back(GroupChild{GroupChild::Text{piece}});
}

const StructureTag& peek_tag(const Groups& groups, TagId tag) {
    const std::optional<StructureTag>& slot = groups.tags.get(tag);
    if (!slot) throw_internal_error("structure tag was already taken");
    return *slot;
}

StructureTag take_tag(Groups& groups, TagId tag) {
    std::optional<StructureTag>& slot = groups.tags.get_mut(tag);
    if (!slot) throw_internal_error("structure tag was already taken");
    StructureTag out = std::move(*slot);
    // Moving the value out leaves the optional engaged, so this reset is what marks the slot as
    // taken and makes a second take or a later peek throw.
    slot.reset();
    return out;
}

std::optional<pdfw::ArtifactKind> group_artifact_kind(const GroupKind& kind) {
    if (const auto* k = kind.as<GroupKind::Artifact>()) return k->kind;
    if (const auto* k = kind.as<GroupKind::CellArtifact>()) return k->kind;
    return std::nullopt;
}

std::optional<BBoxIdx> group_bbox(const GroupKind& kind) {
    return std::visit(
        [](const auto& k) -> std::optional<BBoxIdx> {
            // Chosen at compile time by member name: a new kind with a member called bbox is
            // answered here without being listed.
            if constexpr (requires { k.bbox; }) {
                return k.bbox;
            } else {
                return std::nullopt;
            }
        },
        kind.value);
}

bool transparent_for_structure(const GroupKind& kind) {
    // A cell artifact is passed over only without a kind; with one, group_artifact_kind reports it
    // as an artifact.
    if (const auto* cell = kind.as<GroupKind::CellArtifact>()) return !cell->kind;
    return kind.is<GroupKind::LogicalParent>() || kind.is<GroupKind::LogicalChild>() ||
           kind.is<GroupKind::Par>() || kind.is<GroupKind::TextAttr>() ||
           kind.is<GroupKind::Transparent>();
}

LangSlot* group_lang(GroupKind& kind) {
    return std::visit(
        [](auto& k) -> LangSlot* {
            if constexpr (requires { k.lang; }) {
                // The address points into the kind itself, so a caller can fill the language in
                // place, but it must not outlive the kind or a change of its alternative.
                return &k.lang;
            } else {
                return nullptr;
            }
        },
        kind.value);
}

const LangSlot* group_lang(const GroupKind& kind) {
    return group_lang(const_cast<GroupKind&>(kind));
}

GroupId continue_group(Groups& groups, GroupId group, GroupId parent) {
    const Group& original = groups.groups.get(group);
    const NodeSpan span = original.span;
    GroupKind kind;
    if (const auto* artifact = original.kind.as<GroupKind::Artifact>()) {
        kind.value = *artifact;
    } else if (const auto* link = original.kind.as<GroupKind::Link>()) {
        // A continued link, paragraph or standard group starts without a language; the original's
        // is not carried over.
        kind.value = GroupKind::Link{std::nullopt, link->element};
    } else if (original.kind.is<GroupKind::Par>()) {
        kind.value = GroupKind::Par{};
    } else if (const auto* attr = original.kind.as<GroupKind::TextAttr>()) {
        kind.value = *attr;
    } else if (const auto* standard = original.kind.as<GroupKind::Standard>()) {
        // The continuation needs its own slot because a slot can be taken only once: with a shared
        // id the second take would throw. The original's tag must still be there to copy.
        StructureTag copy = peek_tag(groups, standard->tag);
        kind.value = GroupKind::Standard{std::nullopt, append_tag(groups, std::move(copy))};
    } else {
        throw_internal_error("this kind of tag group cannot be continued");
    }
    return append_empty_group(groups, std::move(kind), span, parent, true);
}

std::optional<SplitClass> split_class(const Groups& groups, const GroupKind& kind) {
    if (kind.is<GroupKind::Artifact>()) return SplitClass{2, 1};
    if (kind.is<GroupKind::Link>()) return SplitClass{1, 1};
    if (kind.is<GroupKind::Par>()) return SplitClass{1, 0};
    if (kind.is<GroupKind::TextAttr>()) return SplitClass{2, 2};
    if (const auto* standard = kind.as<GroupKind::Standard>()) {
        // The kinds given a class in this function are ones continue_group accepts, but not the
        // reverse: a standard TD group could be continued, yet falls to the default and gets none.
        switch (peek_tag(groups, standard->tag).kind) {
            case StructureKind::P:
                return SplitClass{1, 0};
            case StructureKind::Reference:
            case StructureKind::Code:
            case StructureKind::Link:
                return SplitClass{1, 1};
            case StructureKind::Span:
            case StructureKind::Strong:
            case StructureKind::Em:
                return SplitClass{2, 1};
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace quorel::pdf::tags
