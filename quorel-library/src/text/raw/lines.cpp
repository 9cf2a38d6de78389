// The text of `raw` prepared into lines: tabs expanded to the tab stops of
// `tab-size` (columns count grapheme clusters), then split at every line
// terminator.
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <climits>
#include <memory>
#include <string>

#include "quorel/foundations/element_fields.hpp"
#include "quorel/syntax/lexer.hpp"
#include "quorel/text/raw/raw.hpp"
#include "quorel/utils/internal_error.hpp"

namespace quorel {

namespace {

bool has_tab(std::string_view text) {
    return text.find('\t') != std::string_view::npos;
}

// A cluster after which the column starts again at 0.
bool is_line_break_cluster(std::string_view cluster) {
    // "\r\n" is listed as a whole because segmentation keeps the pair in one cluster. The last
    // three are the UTF-8 bytes of U+0085, U+2028 and U+2029.
    static constexpr std::string_view breaks[] = {
        "\n", "\v", "\f", "\r", "\r\n", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"};
    for (std::string_view b : breaks)
        if (cluster == b) return true;
    return false;
}

// One iterator per thread, since it carries the text it is set to and its position. The thread
// keeps ownership; callers borrow the pointer and must set their own text before use.
icu::BreakIterator* cluster_iterator() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    if (!iterator) throw_internal_error("raw: grapheme segmentation is unavailable");
    return iterator.get();
}

// Fills up to the next multiple of the tab size. With tab 4, "ab\tc" meets the tab at column 2,
// gets 2 spaces and becomes "ab  c".
std::string expand_tabs(std::string_view text, uint64_t tab) {
    // The break iterator reports positions as int32_t, so longer text could not be addressed.
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        throw_internal_error("raw: text too long for grapheme segmentation");
    // A tab stop wider than any line of the text is never reached in full;
    // bounding it keeps the reservation and the spaces of one tab finite.
    const uint64_t stop = std::min<uint64_t>(tab, text.size() + 1);
    std::size_t tabs = 0;
    for (char c : text) tabs += c == '\t';
    std::string out;
    // An upper bound: a tab turns into at most `stop` spaces.
    out.reserve(text.size() - tabs + tabs * stop);

    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    icu::BreakIterator* breaks = cluster_iterator();
    breaks->setText(utext, status);
    if (U_FAILURE(status)) {
        utext_close(utext);
        throw_internal_error("raw: grapheme segmentation is unavailable");
    }
    uint64_t column = 0;
    int32_t start = breaks->first();
    for (int32_t end = breaks->next(); end != icu::BreakIterator::DONE;
         start = end, end = breaks->next()) {
        std::string_view cluster = text.substr(start, end - start);
        if (cluster == "\t") {
            // The max avoids a remainder by zero: with a tab size of 0, `required` is 0 and the
            // tab simply disappears.
            const uint64_t required = stop - (column % std::max<uint64_t>(stop, 1));
            out.append(required, ' ');
            column += required;
        } else if (is_line_break_cluster(cluster)) {
            out += cluster;
            column = 0;
        } else {
            out += cluster;
            column += 1;
        }
    }
    utext_close(utext);
    return out;
}

}  // namespace

// Text already given as lines without tabs is returned unchanged, with the span of each line.
// Otherwise the text is split anew and every line gets the span passed in.
RawLines prepare_raw_lines(const RawContent& text, const StyleChain& styles, NodeSpan span) {
    if (text.is_lines()) {
        bool tabbed = false;
        for (const auto& line : text.lines) tabbed = tabbed || has_tab(line.first.view());
        if (!tabbed) return text.lines;
    }
    std::string_view source = raw_text_of(text).view();
    // Declared outside the branch because `source`, and the parts cut from it, may be views into
    // this string.
    std::string expanded;
    if (has_tab(source)) {
        expanded =
            expand_tabs(source, style_get<RawElem, element_field_id<RawElem>("tab-size")>(styles));
        source = expanded;
    }
    std::vector<std::string_view> parts = syntax::split_lines(source);
    RawLines lines = RawLines::with_capacity(parts.size());
    for (std::string_view part : parts) lines.push_back({SharedString(part), span});
    return lines;
}

}  // namespace quorel
