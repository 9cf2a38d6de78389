#include "quorel/syntax/line_index.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "chars.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel::syntax {
namespace {

// Reads the text on from byte `i`, a line start (or 0) at `utf16` units,
// appending each line start after it to `starts` until `stop(starts)` says
// so; true when it did, false at the end of the text.
template <class Stop>
bool scan_lines(std::string_view t, std::size_t i, std::size_t utf16,
                std::vector<LineStart>& starts, Stop&& stop) {
    while (i < t.size()) {
        // Eight plain bytes at a time (a whole text is indexed at its first
        // parse): none past ASCII, so one UTF-16 unit each, and none below
        // 0x0E, so no line break among them.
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
        if (stop(starts)) return true;
    }
    return false;
}

Hash128 line_hash(std::string_view text, const std::vector<LineStart>& starts, std::size_t line) {
    const std::size_t from = starts[line].byte_offset;
    const std::size_t to = line + 1 < starts.size() ? starts[line + 1].byte_offset : text.size();
    Hasher128 h;
    h.write_str(text.substr(from, to - from));
    return h.finish128();
}

Hash128 digest_of(const std::vector<Hash128>& line_hashes) {
    static constexpr uint64_t kDigestTag = 0x71726c2d6c696e65;
    Hasher128 h;
    h.write_u64(kDigestTag);
    h.write_length_prefix(line_hashes.size());
    h.write(line_hashes.data(), line_hashes.size() * sizeof(Hash128));
    return h.finish128();
}

}  // namespace

LineIndex::LineIndex(SharedString text) {
    std::vector<LineStart> starts{{0, 0}};
    scan_lines(text.view(), 0, 0, starts, [](const std::vector<LineStart>&) { return false; });
    data_ = Rc<Data>::make(std::move(text), std::move(starts));
}

LineIndex::LineIndex(SharedString text, const LineIndex& previous, std::size_t prefix,
                     std::size_t suffix) {
    const std::string_view t = text.view();
    const std::vector<LineStart>& old = previous.line_starts();
    const std::size_t old_size = previous.text().size();
    if (prefix + suffix > std::min(old_size, t.size())) {
        *this = LineIndex(std::move(text));
        return;
    }
    // Whether a line starts at byte i follows from the bytes up to i (the
    // break before it, and whether an LF at i joins a CR before it): the
    // starts before the first changed byte are the previous ones.
    const auto kept_end = std::lower_bound(
        old.begin(), old.end(), prefix,
        [](const LineStart& s, std::size_t offset) { return s.byte_offset < offset; });
    std::vector<LineStart> starts(old.begin(), std::max(kept_end, old.begin() + 1));
    const std::size_t kept = starts.size();
    // From the last of them on, the text is read again until a line starts
    // in the unchanged end where one started before: from a line start the
    // same bytes read alike, so the later starts are the previous ones moved.
    const std::size_t changed_end = t.size() - suffix;
    std::size_t resumed_at = old.size();  // the previous start found again
    const bool found = scan_lines(
        t, starts.back().byte_offset, starts.back().utf16_offset, starts,
        [&](const std::vector<LineStart>& made) {
            const std::size_t at = made.back().byte_offset;
            if (at < changed_end) return false;
            const std::size_t old_at = at - t.size() + old_size;
            const auto same = std::lower_bound(
                old.begin(), old.end(), old_at,
                [](const LineStart& s, std::size_t offset) { return s.byte_offset < offset; });
            if (same == old.end() || same->byte_offset != old_at) return false;
            resumed_at = std::size_t(same - old.begin());
            return true;
        });
    const std::size_t resumed = starts.size() - 1;  // where the moved starts begin
    if (found) {
        const LineStart at = starts.back();
        const LineStart was = old[resumed_at];
        starts.reserve(starts.size() + old.size() - resumed_at - 1);
        for (std::size_t k = resumed_at + 1; k < old.size(); ++k)
            starts.push_back({old[k].byte_offset - was.byte_offset + at.byte_offset,
                              old[k].utf16_offset - was.utf16_offset + at.utf16_offset});
    }
    data_ = Rc<Data>::make(std::move(text), std::move(starts));
    const std::string_view own = data_->text.view();  // a short text lived inline in `text`

    // The lines' hashes: the previous ones where the lines are the previous
    // ones, when they were made.
    std::vector<Hash128> hashes;
    {
        std::lock_guard guard(previous.data_->lock);
        const std::vector<Hash128>& was = previous.data_->line_hashes;
        if (was.empty()) return;
        hashes.reserve(data_->starts.size());
        hashes.insert(hashes.end(), was.begin(), was.begin() + std::ptrdiff_t(kept - 1));
        for (std::size_t line = kept - 1; line < (found ? resumed : data_->starts.size()); ++line)
            hashes.push_back(line_hash(own, data_->starts, line));
        if (found) hashes.insert(hashes.end(), was.begin() + std::ptrdiff_t(resumed_at), was.end());
    }
    data_->digest = digest_of(hashes);
    data_->line_hashes = std::move(hashes);
}

Hash128 LineIndex::text_digest() const {
    std::lock_guard guard(data_->lock);
    if (data_->line_hashes.empty()) {
        std::vector<Hash128> hashes;
        hashes.reserve(data_->starts.size());
        for (std::size_t line = 0; line < data_->starts.size(); ++line)
            hashes.push_back(line_hash(text(), data_->starts, line));
        data_->digest = digest_of(hashes);
        data_->line_hashes = std::move(hashes);
    }
    return data_->digest;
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

}  // namespace quorel::syntax
