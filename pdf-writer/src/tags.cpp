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
        case StructKind::DateTime:
            return "Span";
        case StructKind::Terms:
            return "P";
        case StructKind::Title:
            return "Title";
        case StructKind::Strong:
            return pdf20 ? "Strong" : "Span";
        case StructKind::Em:
            return pdf20 ? "Em" : "Span";
    }
    return "Span";
}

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

const AttrValue* TagNode::get(AttrName name) const {
    for (const auto& a : attributes)
        if (a.name == name) return &a.value;
    return nullptr;
}

}  // namespace pdfw
