#pragma once

#include <string>

#include "quorel/syntax/syntax_node.hpp"

namespace quorel::syntax {

// Renders a node: Kind«text» for leaves, Error«text»{message|hint} for errors
// and Kind(children) for inner nodes.
inline std::string render(const SyntaxNode& node) {
    std::string out(kind_name(node.kind()));
    if (node.is_inner()) {
        out += "(";
        bool first = true;
        for (const auto& child : node.children()) {
            if (!first) out += " ";
            first = false;
            out += render(child);
        }
        return out + ")";
    }
    out += "«" + node.text().str() + "»";
    if (const NodeError* e = node.error_data()) {
        out += "{" + e->message.str();
        for (const auto& h : e->hints) out += "|" + h.str();
        out += "}";
    }
    return out;
}

}  // namespace quorel::syntax
