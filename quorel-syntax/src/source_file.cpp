#include "quorel/syntax/source_file.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "quorel/syntax/numbering.hpp"
#include "quorel/syntax/parser.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel::syntax {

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
    : SourceFile(id, LineIndex(std::move(text)), std::move(root)) {}

SourceFile::SourceFile(FileId id, LineIndex lines, SyntaxNode root)
    : data_(Rc<Data>::make(Data{id, CachedHash<LineIndex>(std::move(lines)),
                                CachedHash<SyntaxNode>(std::move(root))})) {}

namespace {

// The length of the texts' common start (an edit compares the whole text).
std::size_t common_prefix(std::string_view a, std::string_view b) {
    const std::size_t shorter = std::min(a.size(), b.size());
    std::size_t at = 0;
    // Equal blocks first, where the library's comparison reads wide words.
    constexpr std::size_t kBlock = 4096;
    while (at + kBlock <= shorter && std::memcmp(a.data() + at, b.data() + at, kBlock) == 0)
        at += kBlock;
    while (at + 8 <= shorter) {
        uint64_t x, y;
        std::memcpy(&x, a.data() + at, 8);
        std::memcpy(&y, b.data() + at, 8);
        if (x != y) return at + std::size_t(std::countr_zero(x ^ y) / 8);
        at += 8;
    }
    while (at < shorter && a[at] == b[at]) ++at;
    return at;
}

// The length of the common end of the texts' last `limit` bytes.
std::size_t common_suffix(std::string_view a, std::string_view b, std::size_t limit) {
    const char* x_end = a.data() + a.size();
    const char* y_end = b.data() + b.size();
    std::size_t at = 0;
    constexpr std::size_t kBlock = 4096;
    while (at + kBlock <= limit &&
           std::memcmp(x_end - at - kBlock, y_end - at - kBlock, kBlock) == 0)
        at += kBlock;
    while (at + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, x_end - at - 8, 8);
        std::memcpy(&y, y_end - at - 8, 8);
        if (x != y) return at + std::size_t(std::countl_zero(x ^ y) / 8);
        at += 8;
    }
    while (at < limit && x_end[-1 - std::ptrdiff_t(at)] == y_end[-1 - std::ptrdiff_t(at)]) ++at;
    return at;
}

}  // namespace

SourceFile SourceFile::reparsed(const SourceFile& previous, SharedString text) {
    if (previous.text() == text.view()) return previous;
    TimingScope scope("create source");
    const std::string_view old = previous.text();
    const std::size_t prefix = common_prefix(old, text.view());
    const std::size_t suffix =
        common_suffix(old, text.view(), std::min(old.size(), text.size()) - prefix);
    std::optional<SyntaxNode> root = splice_paragraphs(previous, text.view(), prefix, suffix);
    LineIndex lines(std::move(text), previous.line_index(), prefix, suffix);
    if (root) return SourceFile(previous.id(), std::move(lines), std::move(*root));
    SyntaxNode whole = parse_and_number(lines.text(), previous.id());
    return SourceFile(previous.id(), std::move(lines), std::move(whole));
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
                                                        std::string_view text, std::size_t prefix,
                                                        std::size_t suffix) {
    const SyntaxNode& root = previous.root();
    if (!root.is_inner() || root.kind() != SyntaxKind::Markup || root.has_errors())
        return std::nullopt;
    const std::string_view old = previous.text();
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
