#pragma once
// Shared helpers of the writer's tests: fonts from the system's DejaVu
// package, shaping through HarfBuzz, and running the PDF tools on a file.

#include <hb.h>
#include <lcms2.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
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
    ~TempDir() { std::filesystem::remove_all(path); }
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

}  // namespace pdfw::test
