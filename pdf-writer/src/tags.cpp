/*
 * Names structure elements for a tagged PDF and turns a tree of tags into flat arrays. flatten
 * walks the StructureTree in document order and drives a StructurePool: open on entering a tag,
 * leaf for marked content and annotations, close on leaving. Entries therefore lie in preorder,
 * and an element's size counts the entries below it, so a subtree can be skipped without pointers.
 * Attributes go into one shared array that elements refer to by offset and count.
 */
#include "pdfw/tags.hpp"

#include <algorithm>

namespace pdfw {

std::string structure_type(StructKind kind, std::uint16_t level, bool pdf20) {
    switch (kind) {
        case StructKind::Part:
            return "Part";
        case StructKind::Art:
            return "Art";
        case StructKind::Section:
            return "Sect";
        case StructKind::Div:
            return "Div";
        case StructKind::BlockQuote:
            return "BlockQuote";
        case StructKind::Caption:
            return "Caption";
        case StructKind::Toc:
            return "TOC";
        case StructKind::Toci:
            return "TOCI";
        case StructKind::Index:
            return "Index";
        case StructKind::P:
            return "P";
        case StructKind::Heading:
            // Level 0 is raised to 1, so it gives H1, while level 3 gives H3. The explicit
            // template argument is needed because the literal 1 is an int and level is not.
            return "H" + std::to_string(std::max<std::uint16_t>(1, level));
        case StructKind::L:
            return "L";
        case StructKind::LI:
            return "LI";
        case StructKind::Lbl:
            return "Lbl";
        case StructKind::LBody:
            return "LBody";
        case StructKind::Table:
            return "Table";
        case StructKind::TR:
            return "TR";
        case StructKind::TH:
            return "TH";
        case StructKind::TD:
            return "TD";
        case StructKind::THead:
            return "THead";
        case StructKind::TBody:
            return "TBody";
        case StructKind::TFoot:
            return "TFoot";
        case StructKind::Span:
            return "Span";
        case StructKind::Quote:
            return "Quote";
        case StructKind::Note:
            return "Note";
        case StructKind::Reference:
            return "Reference";
        case StructKind::BibEntry:
            return "BibEntry";
        case StructKind::Code:
            return "Code";
        case StructKind::Link:
            return "Link";
        case StructKind::Annot:
            return "Annot";
        case StructKind::Figure:
            return "Figure";
        case StructKind::Formula:
            return "Formula";
        case StructKind::NonStruct:
            return "NonStruct";
        // Kinds without a structure type of their own borrow a general one: Span for inline dates,
        // P for terms.
        case StructKind::DateTime:
            return "Span";
        case StructKind::Terms:
            return "P";
        case StructKind::Title:
            return "Title";
        case StructKind::Strong:
            // Strong and Em came with PDF 2.0, so earlier versions get Span.
            return pdf20 ? "Strong" : "Span";
        case StructKind::Em:
            return pdf20 ? "Em" : "Span";
    }
    return "Span";
}

// Keeps one value per name: an existing attribute is overwritten in place and holds its position,
// otherwise the new one goes to the end.
void TagNode::set(AttrName name, AttrValue value) {
    for (auto& a : attributes) {
        if (a.name == name) {
            a.value = std::move(value);
            return;
        }
    }
    attributes.push_back({name, std::move(value)});
}

void TagNode::remove(AttrName name) {
    std::erase_if(attributes, [&](const Attribute& a) { return a.name == name; });
}

// The pointer leads into attributes, so a later set or remove may invalidate it. A missing name
// gives nullptr.
const AttrValue* TagNode::get(AttrName name) const {
    for (const auto& a : attributes)
        if (a.name == name) return &a.value;
    return nullptr;
}

// Finds something only after close has run for the element, since that is where its attribute
// range is filled in.
const AttrValue* StructurePool::get(const StructEntry& element, AttrName name) const {
    for (const auto& a : attributes_of(element))
        if (a.name == name) return &a.value;
    return nullptr;
}

// Returns an index instead of a reference because entries keeps growing while the element is open.
// The index must be handed back to close.
std::size_t StructurePool::open(StructKind kind, std::uint16_t heading_level,
                                std::optional<std::uint64_t> location) {
    StructEntry e;
    e.kind = kind;
    e.heading_level = heading_level;
    // The flag tells a missing location from a real location of 0, as both store 0.
    e.has_location = location.has_value();
    e.location = location.value_or(0);
    entries.push_back(e);
    return entries.size() - 1;
}

void StructurePool::close(std::size_t element, std::vector<Attribute> attrs) {
    StructEntry& e = entries[element];
    // Whatever was appended since open is a descendant, so children must be closed before their
    // parent. A section at 0 with a paragraph at 1, its content at 2 and another leaf at 3 gets 4
    // - 0 - 1 = 3, and the paragraph, closed when there were 3 entries, gets 1.
    e.size = static_cast<std::uint32_t>(entries.size() - element - 1);
    // Taken before the attributes are appended, so the range starts at the first new one. Children
    // close first, which puts their attributes ahead of the parent's.
    e.first_attribute = static_cast<std::uint32_t>(attributes.size());
    e.attribute_count = static_cast<std::uint32_t>(attrs.size());
    for (auto& a : attrs) attributes.push_back(std::move(a));
}

void StructurePool::leaf(MarkedContentId id) {
    StructEntry e;
    e.type = StructEntry::Type::MarkedContent;
    e.leaf = id.value;
    entries.push_back(e);
}

void StructurePool::leaf(AnnotationId id) {
    StructEntry e;
    e.type = StructEntry::Type::Annotation;
    e.leaf = id.value;
    entries.push_back(e);
}

StructurePool flatten(const StructureTree& tree) {
    StructurePool pool;
    // Nesting is the caller's: an explicit stack of (node, next child).
    struct Open {
        const TagNode* node;
        std::size_t at;
        std::size_t next = 0;
    };
    std::vector<Open> stack;
    auto add = [&](const StructNode& n) {
        if (const auto* t = std::get_if<TagNode>(&n.node)) {
            stack.push_back({t, pool.open(t->kind, t->heading_level, t->location)});
        } else if (const auto* mc = std::get_if<MarkedContentId>(&n.node)) {
            pool.leaf(*mc);
        } else {
            pool.leaf(std::get<AnnotationId>(n.node));
        }
    };
    for (const auto& top : tree.children) {
        add(top);
        while (!stack.empty()) {
            Open& o = stack.back();
            if (o.next == o.node->children.size()) {
                pool.close(o.at, o.node->attributes);
                stack.pop_back();
                continue;
            }
            // The child index advances before add runs, because add may push onto the stack and
            // leave o dangling. A leaf pushes nothing, so the loop goes on with the same parent.
            add(o.node->children[o.next++]);
        }
    }
    return pool;
}

}  // namespace pdfw
