#include "quorel/syntax/source_file.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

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
        // Eight plain bytes at a time (every edit indexes the whole text):
        // none past ASCII, so one UTF-16 unit each, and none below 0x0E, so
        // no line break among them.
        constexpr uint64_t kOnes = 0x0101010101010101, kHighs = 0x8080808080808080;
        while (i + 8 <= t.size()) {
            uint64_t word;
            std::memcpy(&word, t.data() + i, 8);
            if ((word & kHighs) || ((word - kOnes * 0x0E) & ~word & kHighs)) break;
            i += 8;
            utf16 += 8;
        }
        if (i >= t.size()) break;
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

namespace {

SyntaxNode parse_and_number(std::string_view text, FileId id) {
    TimingScope scope("create source");
    SyntaxNode root = parse(text);
    if (!number_tree(root, id)) throw InternalError("source file could not be numbered");
    return root;
}

}  // namespace

SourceFile::SourceFile(FileId id, SharedString text)
    : SourceFile(id, text, parse_and_number(text.view(), id)) {}

SourceFile::SourceFile(FileId id, SharedString text, SyntaxNode root)
    : data_(Rc<Data>::make(Data{id, CachedHash<LineIndex>(LineIndex(std::move(text))),
                                CachedHash<SyntaxNode>(std::move(root))})) {}

SourceFile SourceFile::reparsed(const SourceFile& previous, SharedString text) {
    if (previous.text() == text.view()) return previous;
    TimingScope scope("create source");
    if (std::optional<SyntaxNode> root = splice_paragraphs(previous, text.view()))
        return SourceFile(previous.id(), std::move(text), std::move(*root));
    return SourceFile(previous.id(), std::move(text));
}

namespace {

// A paragraph break after which a line starts at its first column: the
// markup on either side of it parses alike whatever the other side holds,
// as long as no bracket left open or closed carries over (see below).
bool is_clean_break(const SyntaxNode& node) {
    return node.kind() == SyntaxKind::Parbreak && node.text().view().ends_with('\n');
}

// Markup's brackets count their nesting across paragraphs: a top-level "["
// or "]" makes the text after it parse otherwise.
bool holds_bracket(std::span<const SyntaxNode> nodes) {
    return std::any_of(nodes.begin(), nodes.end(), [](const SyntaxNode& node) {
        return node.kind() == SyntaxKind::Text &&
               (node.text().view() == "[" || node.text().view() == "]");
    });
}

uint64_t count_nodes(std::span<const SyntaxNode> nodes) {
    uint64_t count = 0;
    for (const SyntaxNode& node : nodes) count += node.descendant_count();
    return count;
}

}  // namespace

// The paragraphs around the change, each side bounded by a clean break (kept
// in the part parsed again, so that the breaks must come out as they were)
// or by an end of the file. The part parsed alone is the part of the whole
// parse: it starts at the first column after a break, where the whole parse
// stands at the top level, and ends with a break the whole parse ends its
// paragraph at, since the line after it starts at the first column too.
std::optional<SyntaxNode> SourceFile::splice_paragraphs(const SourceFile& previous,
                                                        std::string_view text) {
    const SyntaxNode& root = previous.root();
    if (!root.is_inner() || root.kind() != SyntaxKind::Markup || root.has_errors())
        return std::nullopt;
    const std::string_view old = previous.text();
    const std::size_t shorter = std::min(old.size(), text.size());
    std::size_t prefix = 0;
    while (prefix < shorter && old[prefix] == text[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < shorter - prefix &&
           old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix])
        ++suffix;
    const std::size_t changed_end = old.size() - suffix;

    // The children the change touches (its ends included), widened to clean breaks.
    std::span<const SyntaxNode> children = root.children();
    std::vector<std::size_t> starts(children.size() + 1, 0);
    for (std::size_t i = 0; i < children.size(); ++i) starts[i + 1] = starts[i] + children[i].len();
    std::size_t first = 0;
    while (first < children.size() && starts[first + 1] < prefix) ++first;
    std::size_t last = first;  // one past the last touched child
    while (last < children.size() && starts[last] <= changed_end) ++last;
    while (first > 0 && !is_clean_break(children[first - 1])) --first;
    if (first > 0) --first;
    while (last < children.size() && !is_clean_break(children[last])) ++last;
    if (last < children.size()) ++last;

    const std::size_t from = starts[first];
    const std::size_t old_length = starts[last] - from;
    if (old_length + text.size() < old.size()) return std::nullopt;
    const std::size_t new_length = old_length + text.size() - old.size();
    // A part that may not fit would have been parsed for nothing: it is
    // tried only when it is at most half of the text.
    if (new_length > text.size() / 2) return std::nullopt;
    SyntaxNode part = parse(text.substr(from, new_length));
    if (!part.is_inner() || part.has_errors()) return std::nullopt;
    std::span<const SyntaxNode> parsed = part.children();
    std::span<const SyntaxNode> replaced = children.subspan(first, last - first);
    const bool leading = first > 0;
    const bool trailing = last < children.size();
    if (parsed.size() < std::size_t(leading) + std::size_t(trailing)) return std::nullopt;
    if (leading && !(parsed.front().kind() == SyntaxKind::Parbreak &&
                     parsed.front().text() == replaced.front().text()))
        return std::nullopt;
    if (trailing && !(parsed.back().kind() == SyntaxKind::Parbreak &&
                      parsed.back().text() == replaced.back().text()))
        return std::nullopt;
    if (holds_bracket(parsed) || holds_bracket(replaced)) return std::nullopt;
    // The numbering spreads the numbers by the number of nodes: with as many
    // as before, every node outside the part keeps its number.
    if (count_nodes(parsed) != count_nodes(replaced)) return std::nullopt;

    std::vector<SyntaxNode> spliced;
    spliced.reserve(children.size() - replaced.size() + parsed.size());
    spliced.insert(spliced.end(), children.begin(), children.begin() + first);
    spliced.insert(spliced.end(), parsed.begin(), parsed.end());
    spliced.insert(spliced.end(), children.begin() + last, children.end());
    SyntaxNode spliced_root = SyntaxNode::inner(SyntaxKind::Markup, std::move(spliced));
    if (!number_root_children(spliced_root, previous.id(), first, first + parsed.size()))
        return std::nullopt;
    return spliced_root;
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
