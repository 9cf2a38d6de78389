#pragma once
// Shared helpers of the writer's tests: fonts from the system's DejaVu
// package, shaping through HarfBuzz, and running the PDF tools on a file.

#include <hb.h>
#include <lcms2.h>

#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pdfw/document.hpp"
#include "state.hpp"

namespace pdfw::test {

inline SharedBytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    return SharedBytes::copy_of(bytes);
}

inline Font font(const char* file = "DejaVuSans.ttf") {
    static std::map<std::string, Font> cache;
    auto it = cache.find(file);
    if (it != cache.end()) return it->second;
    auto f = Font::from_bytes(read_file(std::string("/usr/share/fonts/truetype/dejavu/") + file));
    if (!f) throw std::runtime_error(f.error());
    cache.emplace(file, *f);
    return *f;
}

// Shapes UTF-8 text with HarfBuzz (ligatures on) into writer glyphs.
inline std::vector<Glyph> shape(const Font& f, const std::string& text, float size,
                                std::optional<std::uint64_t> location = std::nullopt) {
    hb_buffer_t* buf = hb_buffer_create();
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buf);
    hb_face_t* face = f.data().face;
    hb_font_t* font = hb_font_create(face);
    hb_shape(font, buf, nullptr, 0);
    unsigned n = 0;
    auto* info = hb_buffer_get_glyph_infos(buf, &n);
    auto* pos = hb_buffer_get_glyph_positions(buf, &n);
    float scale = size / hb_face_get_upem(face);
    std::vector<Glyph> out;
    for (unsigned i = 0; i < n; ++i) {
        unsigned end = i + 1 < n ? info[i + 1].cluster : static_cast<unsigned>(text.size());
        // Glyphs of one cluster share its text range.
        unsigned j = i;
        while (j + 1 < n && info[j + 1].cluster == info[i].cluster) ++j;
        end = j + 1 < n ? info[j + 1].cluster : static_cast<unsigned>(text.size());
        Glyph g;
        g.id = static_cast<std::uint16_t>(info[i].codepoint);
        g.text_start = static_cast<std::uint16_t>(info[i].cluster);
        g.text_end = static_cast<std::uint16_t>(end);
        g.x_advance = pos[i].x_advance * scale;
        g.x_offset = pos[i].x_offset * scale;
        g.y_offset = pos[i].y_offset * scale;
        g.location = location;
        out.push_back(g);
    }
    hb_font_destroy(font);
    hb_buffer_destroy(buf);
    return out;
}

// An sRGB ICC profile made by lcms2 (once: lcms stamps the time into it).
inline SharedBytes srgb_profile() {
    static const SharedBytes profile = [] {
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        cmsUInt32Number len = 0;
        cmsSaveProfileToMem(p, nullptr, &len);
        std::vector<std::uint8_t> bytes(len);
        cmsSaveProfileToMem(p, bytes.data(), &len);
        cmsCloseProfile(p);
        return SharedBytes::copy_of(bytes);
    }();
    return profile;
}

struct TempDir {
    std::filesystem::path path;
    TempDir() {
        char tmpl[] = "/tmp/pdfw-test-XXXXXX";
        path = mkdtemp(tmpl);
    }
    // PDFW_KEEP=1 keeps the files for looking at them.
    ~TempDir() {
        if (!std::getenv("PDFW_KEEP")) std::filesystem::remove_all(path);
    }
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        auto p = (path / name).string();
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return p;
    }
};

// Runs a shell command; returns its standard output and sets `status`.
inline std::string run(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

// Font files for tests of tables no system font carries: a copy of `font`
// with `tables` (tag → contents) added, or replacing the table of that tag.
inline SharedBytes with_tables(const SharedBytes& font, std::map<std::string, std::string> tables) {
    const auto* b = font.data.data();
    auto u16 = [&](std::size_t at) { return unsigned(b[at]) << 8 | b[at + 1]; };
    auto u32 = [&](std::size_t at) { return std::uint32_t(u16(at)) << 16 | u16(at + 2); };
    unsigned n = u16(4);
    for (unsigned i = 0; i < n; ++i) {
        std::string tag(reinterpret_cast<const char*>(b + 12 + 16 * i), 4);
        if (!tables.contains(tag))
            tables.emplace(tag, std::string(reinterpret_cast<const char*>(b + u32(12 + 16 * i + 8)),
                                            u32(12 + 16 * i + 12)));
    }
    std::string out;
    auto put16 = [&](unsigned v) { out += char(v >> 8), out += char(v & 0xFF); };
    auto put32 = [&](std::uint32_t v) { put16(v >> 16), put16(v & 0xFFFF); };
    put32(u32(0));
    unsigned count = static_cast<unsigned>(tables.size()), pow2 = 1, log2 = 0;
    while (pow2 * 2 <= count) pow2 *= 2, ++log2;
    put16(count), put16(pow2 * 16), put16(log2), put16(count * 16 - pow2 * 16);
    std::uint32_t offset = 12 + 16 * count;
    for (const auto& [tag, data] : tables) {  // std::map keeps the tags sorted
        out += tag;
        std::uint32_t sum = 0;
        std::string padded = data + std::string((4 - data.size() % 4) % 4, '\0');
        for (std::size_t k = 0; k < padded.size(); k += 4)
            sum += std::uint32_t(std::uint8_t(padded[k])) << 24 |
                   std::uint32_t(std::uint8_t(padded[k + 1])) << 16 |
                   std::uint32_t(std::uint8_t(padded[k + 2])) << 8 | std::uint8_t(padded[k + 3]);
        put32(sum), put32(offset), put32(static_cast<std::uint32_t>(data.size()));
        offset += static_cast<std::uint32_t>(padded.size());
    }
    for (const auto& [tag, data] : tables)
        out += data + std::string((4 - data.size() % 4) % 4, '\0');
    return SharedBytes::copy_of({reinterpret_cast<const std::uint8_t*>(out.data()), out.size()});
}

// Big-endian fields for building font tables.
inline std::string be(std::initializer_list<std::uint16_t> v) {
    std::string out;
    for (auto x : v) out += char(x >> 8), out += char(x & 0xFF);
    return out;
}
inline std::string be32(std::uint32_t v) {
    return be({std::uint16_t(v >> 16), std::uint16_t(v & 0xFFFF)});
}

inline std::string gzip(std::string_view data) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::uint16_t glyph_of(const Font& f, char32_t c) {
    hb_codepoint_t g = 0;
    hb_font_get_nominal_glyph(f.data().font, c, &g);
    return static_cast<std::uint16_t>(g);
}

// The first page rendered at 72 dpi: one RGB triple per point.
struct Rendered {
    int width = 0, height = 0;
    std::string rgb;
    std::array<int, 3> at(int x, int y) const {
        std::size_t i = (std::size_t(y) * width + x) * 3;
        return {std::uint8_t(rgb[i]), std::uint8_t(rgb[i + 1]), std::uint8_t(rgb[i + 2])};
    }
    int count(const std::function<bool(int, int, int)>& pred) const {
        int n = 0;
        for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
            n += pred(std::uint8_t(rgb[i]), std::uint8_t(rgb[i + 1]), std::uint8_t(rgb[i + 2]));
        return n;
    }
};

inline Rendered render(const std::string& file) {
    std::string ppm = run("pdftoppm -r 72 -singlefile " + file);
    Rendered r;
    int max = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &r.width, &r.height, &max, &used) != 3) return r;
    r.rgb = ppm.substr(static_cast<std::size_t>(used) + 1);
    if (r.rgb.size() < std::size_t(r.width) * r.height * 3) r = {};
    return r;
}

// Runs each job of the writer's on a thread of its own at once.
struct ThreadBeside final : Beside {
    std::vector<std::thread> threads;
    void start(std::function<void()> job) override { threads.emplace_back(std::move(job)); }
    void wait() override {
        for (std::thread& t : threads) t.join();
        threads.clear();
    }
};

// Keeps the deflated streams the writer hands it and counts the questions.
struct CountingPages final : DeflatedPages {
    std::mutex lock;
    std::map<Digest, std::shared_ptr<const Stream>> kept;
    int found = 0, missed = 0;
    std::shared_ptr<const Stream> find(const Digest& raw) override {
        std::lock_guard guard(lock);
        auto it = kept.find(raw);
        ++(it == kept.end() ? missed : found);
        return it == kept.end() ? nullptr : it->second;
    }
    void keep(const Digest& raw, std::shared_ptr<const Stream> stream) override {
        std::lock_guard guard(lock);
        kept.emplace(raw, std::move(stream));
    }
};

// Draws a small box on the page as a tagged marked content, placed by `i`.
inline MarkedContentId tagged_box(Page& p, int i) {
    const MarkedContentId mc = p.surface().start_tagged();
    PathBuilder b;
    b.push_rect({float(i % 50), 5, float(i % 50) + 3, 9});
    p.surface().draw_path(*std::move(b).finish(), Fill{}, std::nullopt);
    p.surface().end_marked_content();
    return mc;
}

// The file a finish wrote, or what it failed with: a duplicate or unknown
// tag id by its location, a validation failure by its errors' kinds and
// locations.
inline std::string file_or_failure(const std::expected<std::vector<std::uint8_t>, Error>& r) {
    if (r) return std::string(r->begin(), r->end());
    if (const auto* duplicate = std::get_if<errors::DuplicateTagId>(&r.error()))
        return "duplicate " + std::to_string(duplicate->location.value_or(0));
    if (const auto* unknown = std::get_if<errors::UnknownTagId>(&r.error()))
        return "unknown " + std::to_string(unknown->location.value_or(0));
    if (const auto* v = std::get_if<errors::Validation>(&r.error())) {
        std::string kinds = "validation";
        for (const ValidationError& e : v->errors)
            kinds +=
                " " + std::to_string(int(e.kind)) + "@" + std::to_string(e.location.value_or(0));
        return kinds;
    }
    return "error";
}

}  // namespace pdfw::test
