// The developer's view of a tag tree: groups nested by their parent links.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "quorel/pdf/pdf.hpp"
#include "quorel/pdf/tagging.hpp"
#include "tags/tree/build.hpp"
#include "tags/tree/print.hpp"
#include "tags/tree/state.hpp"

namespace quorel::pdf {

namespace {

using namespace tags;

// Indexed by the variant index of the kind, so the names must stay in the order of the
// alternatives of GroupKind::Variant. The assertion below compares only the counts and does not
// notice two names swapped.
constexpr std::string_view kKindNames[] = {
    "Root",          "Artifact", "LogicalParent", "LogicalChild", "Outline",
    "OutlineEntry",  "Table",    "TableCell",     "Grid",         "GridCell",
    "CellArtifact",  "List",     "ListItemLabel", "ListItemBody", "TermsItemLabel",
    "TermsItemBody", "BibEntry", "FigureWrapper", "Figure",       "Caption",
    "Image",         "Formula",  "Link",          "CodeBlock",    "CodeBlockLine",
    "Par",           "TextAttr", "Transparent",   "Standard",
};
static_assert(std::size(kKindNames) == std::variant_size_v<GroupKind::Variant>);

// The names follow the numeric values of the enum; the mask keeps the index within the four
// entries.
std::string_view artifact_name(pdfw::ArtifactKind kind) {
    static constexpr std::string_view names[] = {"header", "footer", "page", "other"};
    return names[std::size_t(kind) & 3];
}

std::string_view text_attr_name(TextAttr attr) {
    static constexpr std::string_view names[] = {"strong",    "emph",      "super",    "sub",
                                                 "highlight", "underline", "overline", "strike"};
    return names[std::size_t(attr) & 7];
}

// Codes other than 2 and 4 print as "None".
std::string_view numbering_name(uint8_t code) {
    return code == 2 ? "Circle" : code == 4 ? "Decimal" : "None";
}

std::string id_text(GroupId id) {
    return "#" + std::to_string(id.value);
}

// The kind's data, each part after a space.
void kind_data(std::string& out, const TreeState& state, const GroupKind& kind) {
    // The space goes before each part, so a kind without data leaves no trailing blank on the
    // line.
    auto part = [&](std::string_view text) {
        out += ' ';
        out += text;
    };
    if (const auto* k = kind.as<GroupKind::Standard>()) {
        // The slot is empty once the tag has been taken out of it, so the tag can be described
        // only while it is still there.
        const std::optional<StructureTag>& slot = state.groups.tags.get(k->tag);
        if (!slot) return part("(taken)");
        part(pdfw::structure_type(slot->kind, slot->heading_level, false));
        if (slot->title) part("\"" + *slot->title + "\"");
    } else if (const auto* k = kind.as<GroupKind::TextAttr>()) {
        part(text_attr_name(k->attr));
    } else if (const auto* k = kind.as<GroupKind::Artifact>()) {
        part(artifact_name(k->kind));
    } else if (const auto* k = kind.as<GroupKind::CellArtifact>()) {
        if (k->kind) part(artifact_name(*k->kind));
    } else if (const auto* k = kind.as<GroupKind::List>()) {
        part(numbering_name(k->numbering));
    } else if (const auto* k = kind.as<GroupKind::Table>()) {
        part("table=" + std::to_string(k->context.value) +
             " bbox=" + std::to_string(k->bbox.value));
    } else if (const auto* k = kind.as<GroupKind::Figure>()) {
        part("figure=" + std::to_string(k->context.value) +
             " bbox=" + std::to_string(k->bbox.value));
    } else if (const auto* k = kind.as<GroupKind::FigureWrapper>()) {
        part("figure=" + std::to_string(k->context.value));
    } else if (const auto* k = kind.as<GroupKind::Caption>()) {
        part("bbox=" + std::to_string(k->bbox.value));
    } else if (const auto* k = kind.as<GroupKind::Image>()) {
        part("bbox=" + std::to_string(k->bbox.value));
    } else if (const auto* k = kind.as<GroupKind::Formula>()) {
        part("bbox=" + std::to_string(k->bbox.value));
    } else if (const auto* k = kind.as<GroupKind::Grid>()) {
        part("grid=" + std::to_string(k->context.value));
    } else if (const auto* k = kind.as<GroupKind::Outline>()) {
        part("outline=" + std::to_string(k->context.value));
    } else if (const auto* k = kind.as<GroupKind::TableCell>()) {
        part("tag=" + std::to_string(k->tag.value));
    } else if (const auto* k = kind.as<GroupKind::TermsItemBody>()) {
        if (k->label) part("label=" + id_text(*k->label));
    } else if (const auto* k = kind.as<GroupKind::LogicalChild>()) {
        if (!k->inherit && k->parent) part("logical=" + id_text(*k->parent));
    }
}

// `#ID KIND[ DATA][ omit][ lang=L][ @L:C]`, without the line end.
std::string group_line(const TreeState& state, GroupId id, const SpanPosition& position) {
    // A paragraph group that is dropped when empty could read "#7 Par omit @12:3". Parts that do
    // not apply are left out together with their leading space.
    const Group& group = state.groups.groups.get(id);
    std::string out = id_text(id);
    out += ' ';
    out += kKindNames[group.kind.index()];
    kind_data(out, state, group.kind);
    if (group.omit_when_empty) out += " omit";
    if (const LangSlot* lang = group_lang(group.kind); lang && *lang)
        out += " lang=" + locale_tag(**lang).str();
    // The position callback may find no place for a span; the suffix is then left out, as it is
    // for a detached span.
    if (!group.span.is_detached())
        if (std::optional<std::string> at = position(group.span)) out += " @" + *at;
    return out;
}

// Gives the progression only by its length, but every break and override in full. A break at
// position 40 that closes one group and opens two reads "break 40 -1 +2".
std::string record_text(const TreeState& state) {
    std::string out = "progression " + std::to_string(state.progression.size()) + "\n";
    for (const TreeBreak& b : state.breaks)
        out += "break " + std::to_string(b.position) + " -" + std::to_string(b.closed) + " +" +
               std::to_string(b.opened) + "\n";
    for (const GroupEndOverride& o : state.group_end_overrides)
        out += "override " + std::to_string(o.position) + " " + id_text(o.group) + "\n";
    return out;
}

// Nests by parent links and not by the children lists, so a group appears under its parent even
// where that parent does not list it.
std::string tree_text(const TreeState& state, const SpanPosition& position) {
    const std::span<const Group> groups = state.groups.groups.items();
    std::vector<std::vector<GroupId>> children(groups.size());
    std::vector<GroupId> tops;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::optional<GroupId> parent = groups[i].parent;
        // A missing parent, one out of range or the group itself makes the group a top. With 5
        // groups, a parent index of 9 would otherwise write past the end of `children`.
        if (parent && parent->index() < groups.size() && parent->index() != i) {
            children[parent->index()].push_back(GroupId::from_index(i));
        } else {
            tops.push_back(GroupId::from_index(i));
        }
    }
    std::string out;
    // Parent links may be long chains: an explicit stack of (group, depth).
    std::vector<std::pair<GroupId, std::size_t>> pending;
    std::vector<bool> printed(groups.size(), false);
    // Pushed in reverse because the stack gives back the last entry first: tops 0 and 3 are pushed
    // as 3, 0 and printed as 0, 3. The children below are reversed for the same reason.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) pending.emplace_back(*it, 0);
    while (!pending.empty()) {
        const auto [id, depth] = pending.back();
        pending.pop_back();
        if (printed[id.index()]) continue;
        printed[id.index()] = true;
        out.append(depth * 2, ' ');
        out += group_line(state, id, position);
        out += '\n';
        const std::vector<GroupId>& list = children[id.index()];
        for (auto child = list.rbegin(); child != list.rend(); ++child)
            pending.emplace_back(*child, depth + 1);
    }
    return out + record_text(state);
}

// %g keeps six significant digits and drops trailing zeros: 12.50 prints as 12.5 and 12345.67 as
// 12345.7.
std::string fmt_number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// Seven characters and the terminator fill the buffer exactly, with each channel in 0 to 255: 255,
// 0, 16 gives "#ff0010".
std::string rgb_text(const TextAttrColor& color) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x", color.r, color.g, color.b);
    return buffer;
}

// Only attributes that are set are printed, each with a leading space, so unset ones give an empty
// string and the text line ends after its ids.
std::string attrs_text(const ResolvedTextAttrs& attrs) {
    static constexpr std::string_view kDecorations[] = {"underline", "overline", "line-through"};
    std::string out;
    if (attrs.strong == 1) out += " strong";
    if (attrs.emph == 1) out += " emph";
    // The shift and the size are printed together, and only for marker 2.
    if (attrs.baseline_marker == 2)
        out +=
            " shift=" + fmt_number(attrs.baseline_shift) + " size=" + fmt_number(attrs.script_size);
    // Tag 0 is a highlight without a colour of its own and tag 1 one with a colour; other tags
    // print nothing.
    if (attrs.background.tag == 0) out += " highlight";
    if (attrs.background.tag == 1) out += " highlight=" + rgb_text(attrs.background);
    // State 2 means no decoration. Of the others, only state 1 has a thickness to print.
    if (attrs.decoration_state != 2) {
        out += " ";
        out += kDecorations[attrs.decoration_type % 3];
        if (attrs.decoration_state == 1)
            out += " thickness=" + fmt_number(attrs.decoration_thickness);
        if (attrs.decoration_color.tag == 1) out += " color=" + rgb_text(attrs.decoration_color);
    }
    return out;
}

// A dropped box is told apart from one that never grew: the first prints " dropped", the second,
// which has no page, prints nothing.
std::string bbox_text(const TreeState& state, BBoxIdx index) {
    const StructureBBox& box = state.bboxes.get(index);
    if (box.dropped) return " dropped";
    if (!box.page) return "";
    // Raw coordinates are divided by 127 and rounded to two decimals: 1000 gives 7.874 and prints
    // as 7.87.
    auto pt = [](double raw) { return fmt_number(std::round(raw / 127.0 * 100) / 100); };
    return " bbox page " + std::to_string(*box.page) + " [" + pt(box.min_x) + " " + pt(box.min_y) +
           " " + pt(box.max_x) + " " + pt(box.max_y) + "]";
}

// One group with everything below it by its children lists.
void converted_subtree(std::string& out, const TreeState& state, GroupId top, std::size_t depth,
                       std::vector<bool>& printed, const SpanPosition& position) {
    // The stack holds pointers into the children lists, which stay valid because the state is not
    // changed while printing. `root` is a local that outlives the loop, so the top group can go
    // through the same path as any child.
    std::vector<std::pair<const GroupChild*, std::size_t>> pending;
    GroupChild root{GroupChild::Group{top}};
    pending.emplace_back(&root, depth);
    while (!pending.empty()) {
        const auto [child, at] = pending.back();
        pending.pop_back();
        out.append(at * 2, ' ');
        if (const auto* g = std::get_if<GroupChild::Group>(&child->value)) {
            // A group reached a second time gets a short line and is not entered again, which also
            // ends the loop on lists that lead back to themselves. `printed` belongs to the caller
            // and carries over from one subtree to the next.
            if (printed[g->id.index()]) {
                out += id_text(g->id) + " (again)\n";
                continue;
            }
            printed[g->id.index()] = true;
            const Group& group = state.groups.groups.get(g->id);
            out += group_line(state, g->id, position);
            if (std::optional<BBoxIdx> bbox = group_bbox(group.kind))
                out += bbox_text(state, *bbox);
            out += '\n';
            for (auto it = group.children.rbegin(); it != group.children.rend(); ++it)
                pending.emplace_back(&*it, at + 1);
        } else if (const auto* mc = std::get_if<GroupChild::MarkedContent>(&child->value)) {
            out += "mc " + std::to_string(mc->id.value) + "\n";
        } else if (const auto* annot = std::get_if<GroupChild::Annotation>(&child->value)) {
            // A slot past the end of the rectangle counts is printed with 0 rects instead of being
            // read.
            const uint32_t rects = annot->slot < state.annotation_rects.size()
                                       ? state.annotation_rects[annot->slot]
                                       : 0;
            out += "annot " + std::to_string(annot->slot) + " (" + std::to_string(rects) +
                   (rects == 1 ? " rect)\n" : " rects)\n");
        } else if (const auto* text = std::get_if<GroupChild::Text>(&child->value)) {
            out += "text ";
            // A piece joins several marked-content ids under one set of attributes: ids 4, 5 and 6
            // in strong text read "text 4,5,6 strong".
            const GroupChild::TextPiece& piece = state.groups.text_pieces.get(text->piece);
            for (std::size_t i = 0; i < piece.ids.size(); ++i) {
                if (i) out += ',';
                out += std::to_string(piece.ids[i].value);
            }
            out += attrs_text(piece.attrs) + "\n";
        }
    }
}

}  // namespace

DiagResult<TagTreeText> tag_tree_text(const LaidOutDocument& document,
                                      const PdfExportOptions& options,
                                      const SpanPosition& position) {
    // A failed build returns its diagnostics from here and no text is made. Without tagging, the
    // state comes from untagged_tree, which cannot fail this way.
    TreeState state = options.tagged ? QTRY(build_tag_tree(document, options.conformance.validator))
                                     : untagged_tree(document);
    // The errors collected in the state go out beside the text, so a tree that has some is still
    // shown.
    return TagTreeText{tree_text(state, position), state.collected_errors};
}

}  // namespace quorel::pdf

namespace quorel::pdf::tags {

std::string converted_tree_text(const TreeState& state, const SpanPosition& position) {
    const std::size_t count = state.groups.groups.size();
    std::vector<bool> printed(count, false);
    std::string out;
    // Group 0 is taken as the root, so the state must hold at least one group. Whatever this call
    // reaches is marked in `printed` and skipped by the passes below.
    converted_subtree(out, state, GroupId{0}, 0, printed, position);
    // Groups the children lists do not reach yet: the topmost of each chain.
    // A second pass takes what hangs below a group that lists it nowhere.
    bool header = false;
    // Suppose group 3 has parent 8 and neither is printed. The first pass skips 3 and prints 8
    // when it gets there; if 8 does not list 3, the second pass prints 3 on its own. The second
    // pass skips only printed groups, so none is left out.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < count; ++i) {
            if (printed[i]) continue;
            std::optional<GroupId> parent = state.groups.groups.get(GroupId::from_index(i)).parent;
            if (pass == 0 && parent && parent->index() < count && !printed[parent->index()] &&
                parent->index() != i)
                continue;
            // The heading is written once, before the first waiting group, and not at all when the
            // root reaches every group.
            if (!header) out += "waiting\n";
            header = true;
            out += "  under " + (parent ? id_text(*parent) : std::string("none")) + "\n";
            // Depth 2 indents by four spaces, which puts the subtree one level below its "under"
            // line.
            converted_subtree(out, state, GroupId::from_index(i), 2, printed, position);
        }
    return out + record_text(state);
}

}  // namespace quorel::pdf::tags
