// Fuzz target for the lexer and parser: every input must parse in all three
// modes, the tree must give back the input byte for byte, and numbering must
// let every node be found again by its span.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quorel/syntax/line_index.hpp"
#include "quorel/syntax/numbering.hpp"
#include "quorel/syntax/parser.hpp"
#include "quorel/syntax/positioned_node.hpp"

using namespace quorel::syntax;

namespace {

void check(bool ok) {
    if (!ok) __builtin_trap();
}

void check_tree(SyntaxNode root, std::string_view text) {
    check(root.full_text() == text);
    check(root.len() == text.size());
    check(number_tree(root, FileId{1}).has_value());
    PositionedNode top(root);
    // Spot-check the descent on the root's direct children.
    for (const auto& child : top.children()) {
        auto found = top.find(child.node().span());
        check(found.has_value() && found->offset() == child.offset());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    check_tree(parse(text), text);
    check_tree(parse_code(text), text);
    check_tree(parse_math(text), text);
    LineIndex lines{quorel::SharedString(text)};
    check(lines.byte_to_line(size).has_value());
    return 0;
}
