#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"
#include "quorel/utils/shared_string.hpp"

namespace quorel::syntax {

// Where a line begins, in bytes and in UTF-16 code units.
struct LineStart {
    std::size_t byte_offset = 0;
    std::size_t utf16_offset = 0;
    friend bool operator==(const LineStart&, const LineStart&) = default;
};

// The line starts of a text, which it owns. Lines end at LF, VT, FF, CR, NEL,
// U+2028 and U+2029; CR LF is one break. Copies share the record.
class LineIndex {
  public:
    explicit LineIndex(SharedString text);

    // The index of a text that has the previous index's first `prefix` and
    // last `suffix` bytes (prefix + suffix at most the shorter length): the
    // lines before the change are the previous ones, those after it the
    // previous ones moved, and only the lines between are read. Equal to the
    // index the text alone makes, digest included.
    LineIndex(SharedString text, const LineIndex& previous, std::size_t prefix, std::size_t suffix);

    std::string_view text() const { return data_->text.view(); }
    const SharedString& shared_text() const { return data_->text; }
    const std::vector<LineStart>& line_starts() const { return data_->starts; }

    // The line (from 0) holding the offset; none past the end of the text.
    std::optional<std::size_t> byte_to_line(std::size_t offset) const;
    // Characters from the start of the offset's line to the offset; none past
    // the end or off a character boundary.
    std::optional<std::size_t> byte_to_column(std::size_t offset) const;

    // A 128-bit digest of the text (of it alone: equal texts, equal digests),
    // made from one hash per line so that an index made from the previous
    // one hashes only the lines that changed, when the previous digest was
    // made. Made on first use.
    Hash128 text_digest() const;

  private:
    struct Data {
        Data(SharedString t, std::vector<LineStart> s) : text(std::move(t)), starts(std::move(s)) {}
        SharedString text;
        std::vector<LineStart> starts;
        // The lines' hashes and their digest, once made (under the lock).
        mutable std::mutex lock;
        mutable std::vector<Hash128> line_hashes;
        mutable Hash128 digest{};
    };
    Rc<Data> data_;
};

}  // namespace quorel::syntax
