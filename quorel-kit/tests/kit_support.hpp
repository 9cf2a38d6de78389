#pragma once
// Test support of the kit: temporary directories and font files made from
// the built-in faces, so that no test depends on what the machine has installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "quorel/kit/embedded_fonts.hpp"
#include "quorel/text/font/face_description.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel::kit::testing {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quorel-kit-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        if (!made) ADD_FAILURE() << "cannot make a temporary directory";
        path_ = pattern;
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

inline std::vector<uint8_t> builtin_bytes(std::size_t k) {
    std::span<const uint8_t> file = builtin_font_files()[k];
    return {file.begin(), file.end()};
}

inline void write_file(const fs::path& path, std::span<const uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Built-in face `k` written to `path`.
inline void write_builtin(const fs::path& path, std::size_t k) {
    write_file(path, builtin_font_files()[k]);
}

inline uint32_t read_u32(const std::vector<uint8_t>& d, std::size_t at) {
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}
inline void put_u32(std::vector<uint8_t>& d, std::size_t at, uint32_t v) {
    d[at] = uint8_t(v >> 24);
    d[at + 1] = uint8_t(v >> 16);
    d[at + 2] = uint8_t(v >> 8);
    d[at + 3] = uint8_t(v);
}

// A font collection of whole single-face files: the collection header, then
// each file as it is with its table offsets moved to where it now starts.
inline std::vector<uint8_t> make_collection(const std::vector<std::vector<uint8_t>>& fonts) {
    std::vector<uint8_t> out(12 + 4 * fonts.size(), 0);
    put_u32(out, 0, 0x74746366);  // "ttcf"
    put_u32(out, 4, 0x00010000);
    put_u32(out, 8, uint32_t(fonts.size()));
    for (std::size_t k = 0; k < fonts.size(); ++k) {
        while (out.size() % 4) out.push_back(0);
        uint32_t start = uint32_t(out.size());
        put_u32(out, 12 + 4 * k, start);
        out.insert(out.end(), fonts[k].begin(), fonts[k].end());
        uint16_t tables = uint16_t(fonts[k][4] << 8 | fonts[k][5]);
        for (uint16_t t = 0; t < tables; ++t) {
            std::size_t record = start + 12 + 16 * std::size_t(t);
            put_u32(out, record + 8, read_u32(out, record + 8) + start);
        }
    }
    return out;
}

inline Hash128 digest(const FaceDescription& description) {
    Hasher128 h;
    hash(h, description);
    return h.finish128();
}

// The PostScript name (name id 6) of the face.
inline std::string postscript_name(const FaceView& face) {
    return face_name(face, 6).value_or("");
}

}  // namespace quorel::kit::testing
