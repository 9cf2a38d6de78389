#include "quorel/foundations/line_column.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/utf8_lenient.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

uint32_t saturate(std::size_t n) {
    constexpr std::size_t kMax = std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(n > kMax ? kMax : n);
}

}  // namespace

LineColumn line_column_of_offset(std::string_view bytes, std::size_t offset) {
    std::string_view before = bytes.substr(0, std::min(offset, bytes.size()));
    std::size_t lines = 0, line_start = 0;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] == '\n') ++lines, line_start = i + 1;
    std::size_t column = 0;
    for (std::size_t i = line_start; i < before.size(); ++column)
        i += lenient_utf8_char(before, i).length;
    return {saturate(lines), saturate(column)};
}

namespace {

using TextLines = std::expected<syntax::LineIndex, Utf8DecodeError>;

struct HashKey {
    std::size_t operator()(const Hash128& h) const noexcept {
        return static_cast<std::size_t>(h.to_u128());
    }
};

struct TextLinesCache {
    std::shared_mutex lock;
    std::unordered_map<Hash128, TextLines, HashKey> entries;
};

TextLinesCache& text_lines_cache() {
    static NoDestructor<TextLinesCache> cache;
    return *cache;
}

TextLines decode_text_lines(std::span<const uint8_t> data) {
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    for (std::size_t i = 0; i < text.size();) {
        LenientChar c = lenient_utf8_char(text, i);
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
        std::shared_lock reading(cache.lock);
        if (auto found = cache.entries.find(key); found != cache.entries.end())
            return found->second;
    }
    // Decoded outside the lock; a racing thread stores the same result.
    TextLines result = decode_text_lines(bytes_data(bytes));
    std::unique_lock writing(cache.lock);
    cache.entries.insert_or_assign(key, result);
    return result;
}

}  // namespace quorel
