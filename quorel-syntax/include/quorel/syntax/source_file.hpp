#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "quorel/syntax/file_id.hpp"
#include "quorel/syntax/line_index.hpp"
#include "quorel/syntax/positioned_node.hpp"
#include "quorel/syntax/span.hpp"
#include "quorel/syntax/syntax_node.hpp"
#include "quorel/utils/cached_hash.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel::syntax {

// A parsed and numbered source text with its line index. Immutable; copies
// share one record and may be used from any thread.
class SourceFile {
  public:
    // Parses the text as markup and numbers the tree under the id.
    SourceFile(FileId id, SharedString text);

    // The file the text parses to under the previous file's id, equal node
    // for node (spans included) to the one the constructor makes. When the
    // text changes only within paragraphs of the previous file, and the new
    // paragraphs hold as many nodes as the old ones, only those are parsed
    // again and the other nodes are the previous file's own; the same text
    // gives the previous file itself.
    static SourceFile reparsed(const SourceFile& previous, SharedString text);

    FileId id() const { return data_->id; }
    const SyntaxNode& root() const { return data_->root.get(); }
    const LineIndex& line_index() const { return data_->lines.get(); }
    std::string_view text() const { return data_->lines->text(); }

    // The cached hashes of the line index (with its text) and of the tree.
    const CachedHash<LineIndex>& lines_with_hash() const { return data_->lines; }
    const CachedHash<SyntaxNode>& root_with_hash() const { return data_->root; }

    // The node with the span, or none.
    std::optional<PositionedNode> find(NodeSpan span) const;
    // The byte range of the node with the span, or none.
    std::optional<std::pair<std::size_t, std::size_t>> range_of(NodeSpan span) const;

  private:
    SourceFile(FileId id, SharedString text, SyntaxNode root);
    SourceFile(FileId id, LineIndex lines, SyntaxNode root);
    // The previous file's tree with the paragraphs around the change parsed
    // again, when that is the whole parse's tree; the texts share their first
    // `prefix` and last `suffix` bytes.
    static std::optional<SyntaxNode> splice_paragraphs(const SourceFile& previous,
                                                       std::string_view text, std::size_t prefix,
                                                       std::size_t suffix);

    struct Data {
        FileId id;
        CachedHash<LineIndex> lines;
        CachedHash<SyntaxNode> root;
    };
    Rc<Data> data_;
};

}  // namespace quorel::syntax
