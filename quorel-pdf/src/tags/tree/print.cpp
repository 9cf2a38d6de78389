// The developer's view of a tag tree: groups nested by their parent links.
#include <string>
#include <vector>

#include "quorel/pdf/pdf.hpp"
#include "quorel/pdf/tagging.hpp"
#include "tags/tree/build.hpp"
#include "tags/tree/state.hpp"

namespace quorel::pdf {

namespace {

using namespace tags;

constexpr std::string_view kKindNames[] = {
    "Root",          "Artifact", "LogicalParent", "LogicalChild", "Outline",
    "OutlineEntry",  "Table",    "TableCell",     "Grid",         "GridCell",
    "CellArtifact",  "List",     "ListItemLabel", "ListItemBody", "TermsItemLabel",
    "TermsItemBody", "BibEntry", "FigureWrapper", "Figure",       "Caption",
    "Image",         "Formula",  "Link",          "CodeBlock",    "CodeBlockLine",
    "Par",           "TextAttr", "Transparent",   "Standard",
};
static_assert(std::size(kKindNames) == std::variant_size_v<GroupKind::Variant>);

std::string_view artifact_name(pdfw::ArtifactKind kind) {
    static constexpr std::string_view names[] = {"header", "footer", "page", "other"};
    return names[std::size_t(kind) & 3];
}

std::string_view text_attr_name(TextAttr attr) {
    static constexpr std::string_view names[] = {"strong",    "emph",      "super",    "sub",
                                                 "highlight", "underline", "overline", "strike"};
    return names[std::size_t(attr) & 7];
}

std::string_view numbering_name(uint8_t code) {
    return code == 2 ? "Circle" : code == 4 ? "Decimal" : "None";
}

std::string id_text(GroupId id) {
    return "#" + std::to_string(id.value);
}

// The kind's data, each part after a space.
void kind_data(std::string& out, const TreeState& state, const GroupKind& kind) {
    auto part = [&](std::string_view text) {
        out += ' ';
        out += text;
    };
    if (const auto* k = kind.as<GroupKind::Standard>()) {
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

const LangSlot* lang_of(const GroupKind& kind) {
    return std::visit(
        [](const auto& k) -> const LangSlot* {
            if constexpr (requires { k.lang; }) {
                return &k.lang;
            } else {
                return nullptr;
            }
        },
        kind.value);
}

std::string tree_text(const TreeState& state, const SpanPosition& position) {
    const std::span<const Group> groups = state.groups.groups.items();
    std::vector<std::vector<GroupId>> children(groups.size());
    std::vector<GroupId> tops;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::optional<GroupId> parent = groups[i].parent;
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
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) pending.emplace_back(*it, 0);
    while (!pending.empty()) {
        const auto [id, depth] = pending.back();
        pending.pop_back();
        if (printed[id.index()]) continue;
        printed[id.index()] = true;
        const Group& group = groups[id.index()];
        out.append(depth * 2, ' ');
        out += id_text(id);
        out += ' ';
        out += kKindNames[group.kind.index()];
        kind_data(out, state, group.kind);
        if (group.omit_when_empty) out += " omit";
        if (const LangSlot* lang = lang_of(group.kind); lang && *lang)
            out += " lang=" + locale_tag(**lang).str();
        if (!group.span.is_detached())
            if (std::optional<std::string> at = position(group.span)) out += " @" + *at;
        out += '\n';
        const std::vector<GroupId>& list = children[id.index()];
        for (auto child = list.rbegin(); child != list.rend(); ++child)
            pending.emplace_back(*child, depth + 1);
    }
    out += "progression " + std::to_string(state.progression.size()) + "\n";
    for (const TreeBreak& b : state.breaks)
        out += "break " + std::to_string(b.position) + " -" + std::to_string(b.closed) + " +" +
               std::to_string(b.opened) + "\n";
    for (const GroupEndOverride& o : state.group_end_overrides)
        out += "override " + std::to_string(o.position) + " " + id_text(o.group) + "\n";
    return out;
}

}  // namespace

DiagResult<TagTreeText> tag_tree_text(const LaidOutDocument& document,
                                      const PdfExportOptions& options,
                                      const SpanPosition& position) {
    TreeState state = options.tagged ? QTRY(build_tag_tree(document, options.conformance.validator))
                                     : untagged_tree(document);
    return TagTreeText{tree_text(state, position), state.collected_errors};
}

}  // namespace quorel::pdf
