#pragma once
// Font files for the font tests: the system's DejaVu Sans with tables
// replaced, added or removed (the table directory is rewritten), font
// collections built from such files, and big-endian writers for tables.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/text/font/font.hpp"

namespace quorel::font_test {

using Blob = std::vector<uint8_t>;

inline const Blob& dejavu_sans() {
    static const Blob bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        return Blob(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

inline uint32_t get_u32(const Blob& b, std::size_t at) {
    return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}
inline uint16_t get_u16(const Blob& b, std::size_t at) {
    return uint16_t(b[at] << 8 | b[at + 1]);
}
inline void put_u8(Blob& out, uint8_t v) {
    out.push_back(v);
}
inline void put_u16(Blob& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void put_i16(Blob& out, int16_t v) {
    put_u16(out, uint16_t(v));
}
inline void put_u24(Blob& out, uint32_t v) {
    out.push_back(uint8_t(v >> 16));
    put_u16(out, uint16_t(v));
}
inline void put_u32(Blob& out, uint32_t v) {
    put_u16(out, uint16_t(v >> 16));
    put_u16(out, uint16_t(v));
}
inline void set_u16(Blob& out, std::size_t at, uint16_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}
inline void set_u24(Blob& out, std::size_t at, uint32_t v) {
    out[at] = uint8_t(v >> 16);
    set_u16(out, at + 1, uint16_t(v));
}
inline void set_u32(Blob& out, std::size_t at, uint32_t v) {
    set_u16(out, at, uint16_t(v >> 16));
    set_u16(out, at + 2, uint16_t(v));
}

// The tables of a plain font file by tag.
inline std::map<std::string, Blob> font_tables(const Blob& font) {
    std::map<std::string, Blob> tables;
    unsigned n = get_u16(font, 4);
    for (unsigned i = 0; i < n; ++i) {
        std::size_t record = 12 + 16 * i;
        std::string tag(reinterpret_cast<const char*>(font.data() + record), 4);
        uint32_t offset = get_u32(font, record + 8);
        uint32_t length = get_u32(font, record + 12);
        tables[tag] = Blob(font.begin() + offset, font.begin() + offset + length);
    }
    return tables;
}

// A table directory at `base` of the file for the tables, which are placed
// at `data_at` onwards; appends the directory and returns the tables' bytes.
inline Blob table_directory(const std::map<std::string, Blob>& tables, uint32_t data_at,
                            Blob& data) {
    Blob dir;
    put_u32(dir, 0x00010000);
    unsigned count = unsigned(tables.size()), pow2 = 1, log2 = 0;
    while (pow2 * 2 <= count) pow2 *= 2, ++log2;
    put_u16(dir, uint16_t(count));
    put_u16(dir, uint16_t(pow2 * 16));
    put_u16(dir, uint16_t(log2));
    put_u16(dir, uint16_t(count * 16 - pow2 * 16));
    for (const auto& [tag, bytes] : tables) {  // std::map keeps the tags sorted
        dir.insert(dir.end(), tag.begin(), tag.end());
        Blob padded = bytes;
        padded.resize((bytes.size() + 3) / 4 * 4, 0);
        uint32_t sum = 0;
        for (std::size_t k = 0; k < padded.size(); k += 4) sum += get_u32(padded, k);
        put_u32(dir, sum);
        put_u32(dir, data_at + uint32_t(data.size()));
        put_u32(dir, uint32_t(bytes.size()));
        data.insert(data.end(), padded.begin(), padded.end());
    }
    return dir;
}

// DejaVu Sans with tables replaced or added (a value) or removed (none).
inline Blob with_tables(const std::map<std::string, std::optional<Blob>>& changes,
                        const Blob& font = dejavu_sans()) {
    auto tables = font_tables(font);
    for (const auto& [tag, bytes] : changes) {
        if (bytes)
            tables[tag] = *bytes;
        else
            tables.erase(tag);
    }
    Blob data;
    uint32_t directory_size = 12 + 16 * uint32_t(tables.size());
    Blob out = table_directory(tables, directory_size, data);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// A collection ("ttcf") of the fonts; a none is a face whose offset points
// at zeros.
inline Blob collection(const std::vector<std::optional<Blob>>& fonts) {
    uint32_t header = 12 + 4 * uint32_t(fonts.size());
    Blob directories;
    Blob data;
    std::vector<uint32_t> offsets;
    std::vector<Blob> dirs;
    // Directories first (their sizes are known), then every table.
    uint32_t dir_total = 0;
    std::vector<std::map<std::string, Blob>> all;
    for (const auto& font : fonts) {
        all.push_back(font ? font_tables(*font) : std::map<std::string, Blob>{});
        dir_total += font ? 12 + 16 * uint32_t(all.back().size()) : 64;
    }
    uint32_t data_at = header + dir_total;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
        offsets.push_back(header + uint32_t(directories.size()));
        if (!fonts[i]) {
            directories.insert(directories.end(), 64, 0);
            continue;
        }
        Blob dir = table_directory(all[i], data_at, data);
        directories.insert(directories.end(), dir.begin(), dir.end());
    }
    Blob out{'t', 't', 'c', 'f'};
    put_u32(out, 0x00010000);
    put_u32(out, uint32_t(fonts.size()));
    for (uint32_t offset : offsets) put_u32(out, offset);
    out.insert(out.end(), directories.begin(), directories.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

inline Bytes bytes(const Blob& blob) {
    return bytes_from_vector(blob);
}

inline Font load(const Blob& blob, uint32_t index = 0) {
    auto font = load_font_face(bytes(blob), index);
    if (!font) throw std::runtime_error("test font did not load");
    return *font;
}

// A table with 16-bit fields changed: (offset, value) pairs.
inline Blob patched(Blob table, std::initializer_list<std::pair<std::size_t, uint16_t>> fields) {
    for (auto [at, value] : fields) {
        if (table.size() < at + 2) table.resize(at + 2, 0);
        set_u16(table, at, value);
    }
    return table;
}

inline Blob table_of(const std::string& tag, const Blob& font = dejavu_sans()) {
    return font_tables(font).at(tag);
}

}  // namespace quorel::font_test
