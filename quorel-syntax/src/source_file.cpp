#include "quorel/syntax/source_file.hpp"

#include <algorithm>

#include "chars.hpp"
#include "quorel/syntax/numbering.hpp"
#include "quorel/syntax/parser.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::syntax {

LineIndex::LineIndex(SharedString text) {
    std::vector<LineStart> starts{{0, 0}};
    std::string_view t = text.view();
    std::size_t utf16 = 0;
    std::size_t i = 0;
    while (i < t.size()) {
        auto d = chars::decode(t, i);
        i += d.len;
        utf16 += d.c < 0x10000 ? 1 : 2;
        if (!chars::is_newline(d.c)) continue;
        if (d.c == '\r' && i < t.size() && t[i] == '\n') {
            ++i;
            ++utf16;
        }
        starts.push_back({i, utf16});
    }
    data_ = Rc<Data>::make(Data{std::move(text), std::move(starts)});
}

std::optional<std::size_t> LineIndex::byte_to_line(std::size_t offset) const {
    if (offset > text().size()) return std::nullopt;
    const auto& starts = data_->starts;
    auto it = std::upper_bound(starts.begin(), starts.end(), offset,
                               [](std::size_t o, const LineStart& s) { return o < s.byte_offset; });
    return static_cast<std::size_t>(it - starts.begin()) - 1;
}

std::optional<std::size_t> LineIndex::byte_to_column(std::size_t offset) const {
    auto line = byte_to_line(offset);
    if (!line) return std::nullopt;
    std::string_view t = text();
    std::size_t start = data_->starts[*line].byte_offset;
    if (chars::floor_boundary(t, start) != start || chars::floor_boundary(t, offset) != offset)
        return std::nullopt;
    std::size_t count = 0;
    for (std::size_t i = start; i < offset;) {
        i += chars::decode(t, i).len;
        ++count;
    }
    return count;
}

SourceFile::SourceFile(FileId id, SharedString text) {
    TimingScope scope("create source");
    SyntaxNode root = parse(text.view());
    if (!number_tree(root, id)) throw InternalError("source file could not be numbered");
    data_ = Rc<Data>::make(Data{id, CachedHash<LineIndex>(LineIndex(std::move(text))),
                                CachedHash<SyntaxNode>(std::move(root))});
}

std::optional<PositionedNode> SourceFile::find(NodeSpan span) const {
    return PositionedNode(root()).find(span);
}

std::optional<std::pair<std::size_t, std::size_t>> SourceFile::range_of(NodeSpan span) const {
    auto node = find(span);
    if (!node) return std::nullopt;
    return node->range();
}

}  // namespace quorel::syntax
