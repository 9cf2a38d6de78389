/*
 * Finds line and column positions in raw bytes in two ways: directly for one offset, tolerating
 * broken UTF-8, or through a line index that requires valid UTF-8. Indexes are remembered by
 * content hash in a small process-wide cache guarded by a mutex.
 */
#include "quorel/foundations/line_column.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/utf8_lenient.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

uint32_t saturate(std::size_t n) {
    constexpr std::size_t kMax = std::numeric_limits<uint32_t>::max();
    // Counts above the 32-bit maximum are pinned to it instead of wrapping to a small number.
    return static_cast<uint32_t>(n > kMax ? kMax : n);
}

}  // namespace

LineColumn line_column_of_offset(std::string_view bytes, std::size_t offset) {
    std::string_view before = bytes.substr(0, std::min(offset, bytes.size()));
    std::size_t lines = 0, line_start = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] == '\n') ++lines, line_start = i + 1;
    std::size_t column = 0;
    // Advances by whole characters, so a multi-byte character adds one column.
    for (std::size_t i = line_start; i < before.size(); ++column)
        i += lenient_utf8_char(before, i).length;
    return {saturate(lines), saturate(column)};
}

namespace {

using TextLines = std::expected<syntax::LineIndex, Utf8DecodeError>;

// The line index holds a copy of the text, so only the last few are kept:
// they serve the errors placed in data, which come one at a time.
constexpr std::size_t text_lines_memo_size = 16;

struct TextLinesEntry {
    Hash128 key;
    TextLines lines;
    // Clock reading at the last hit or store; the smallest one marks the entry to replace.
    uint64_t last_use = 0;
};

struct TextLinesCache {
    std::mutex lock;
    std::vector<TextLinesEntry> entries;
    uint64_t clock = 0;
};

TextLinesCache& text_lines_cache() {
    // Never destroyed, so it stays usable while other statics are torn down at exit.
    static NoDestructor<TextLinesCache> cache;
    return *cache;
}

TextLines decode_text_lines(std::span<const uint8_t> data) {
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    for (std::size_t i = 0; i < text.size();) {
        LenientChar c = lenient_utf8_char(text, i);
        // The error carries the byte offset of the first invalid character. It is cached like a
        // success, so bad data is not decoded again while its entry lasts.
        if (!c.valid) return std::unexpected(Utf8DecodeError{i});
        i += c.length;
    }
    return syntax::LineIndex(SharedString(text));
}

}  // namespace

TextLines text_lines_of_bytes(const Bytes& bytes) {
    Hash128 key = hash_bytes_cached(bytes);
    TextLinesCache& cache = text_lines_cache();
    {
        std::lock_guard locked(cache.lock);
        for (TextLinesEntry& entry : cache.entries)
            if (entry.key == key) {
                entry.last_use = ++cache.clock;
                return entry.lines;
            }
    }
    // Decoded outside the lock; a racing thread may store the same result.
    TextLines result = decode_text_lines(bytes_data(bytes));
    std::lock_guard locked(cache.lock);
    // Looked up again, since another thread may have stored this key while the lock was released;
    // without this the same key could fill two slots.
    for (TextLinesEntry& entry : cache.entries)
        if (entry.key == key) return entry.lines;
    if (cache.entries.size() < text_lines_memo_size) {
        cache.entries.push_back({key, result, ++cache.clock});
    } else {
        auto oldest =
            std::min_element(cache.entries.begin(), cache.entries.end(),
                             [](const auto& a, const auto& b) { return a.last_use < b.last_use; });
        *oldest = TextLinesEntry{key, result, ++cache.clock};
    }
    return result;
}

}  // namespace quorel
