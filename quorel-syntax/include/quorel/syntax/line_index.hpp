#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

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

    std::string_view text() const { return data_->text.view(); }
    const SharedString& shared_text() const { return data_->text; }
    const std::vector<LineStart>& line_starts() const { return data_->starts; }

    // The line (from 0) holding the offset; none past the end of the text.
    std::optional<std::size_t> byte_to_line(std::size_t offset) const;
    // Characters from the start of the offset's line to the offset; none past
    // the end or off a character boundary.
    std::optional<std::size_t> byte_to_column(std::size_t offset) const;

  private:
    struct Data {
        SharedString text;
        std::vector<LineStart> starts;
    };
    Rc<Data> data_;
};

}  // namespace quorel::syntax
