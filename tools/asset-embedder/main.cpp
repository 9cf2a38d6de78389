// asset-embedder: turns the front end's build output into the asset table
// compiled into the program.
//
//   asset-embedder INPUT_DIR OUT.cpp OUT.bin
//
// Every regular file below INPUT_DIR becomes one entry keyed "/" + its path
// relative to INPUT_DIR, its bytes compressed on their own as a Brotli
// stream. The streams go one after another into OUT.bin, which OUT.cpp pulls
// into the object file with `.incbin` (a C array of several megabytes would
// take the compiler far longer); OUT.cpp also holds the sorted key table and
// defines `tarvel::embedded_assets()`.

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
    std::string key;
    fs::path file;
    std::vector<std::uint8_t> compressed;
    std::string error;
};

std::vector<std::uint8_t> read_all(const fs::path& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path.string();
        return {};
    }
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>());
}

void compress(Entry& entry) {
    std::vector<std::uint8_t> raw = read_all(entry.file, entry.error);
    if (!entry.error.empty()) return;
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(raw.size()) + 64);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                               raw.size(), raw.data(), &size, out.data())) {
        entry.error = "cannot compress " + entry.file.string();
        return;
    }
    out.resize(size);
    entry.compressed = std::move(out);
}

// A C++ string literal; octal escapes, as hexadecimal ones would swallow
// the digits that follow them.
std::string literal(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F || c == '?') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string assembler_path(const std::string& path) {
    std::string out;
    for (char c : path) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: asset-embedder INPUT_DIR OUT.cpp OUT.bin\n";
        return 2;
    }
    const fs::path input = argv[1], out_cpp = argv[2], out_bin = argv[3];
    std::error_code ec;
    std::vector<Entry> entries;
    for (auto it = fs::recursive_directory_iterator(input, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string relative = fs::relative(it->path(), input).generic_string();
        entries.push_back({"/" + relative, it->path(), {}, {}});
    }
    if (ec) {
        std::cerr << "asset-embedder: cannot list " << input << ": " << ec.message() << "\n";
        return 1;
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.key < b.key; });
    if (!std::any_of(entries.begin(), entries.end(),
                     [](const Entry& e) { return e.key == "/index.html"; })) {
        std::cerr << "asset-embedder: " << input << " holds no index.html\n";
        return 1;
    }

    // The largest files first, so that one big script does not end the run alone.
    std::vector<Entry*> order;
    for (Entry& e : entries) order.push_back(&e);
    std::sort(order.begin(), order.end(),
              [](Entry* a, Entry* b) { return fs::file_size(a->file) > fs::file_size(b->file); });
    std::atomic<std::size_t> next{0};
    unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < workers; ++i)
        threads.emplace_back([&] {
            for (std::size_t k; (k = next++) < order.size();) compress(*order[k]);
        });
    for (std::thread& t : threads) t.join();

    std::ofstream bin(out_bin, std::ios::binary | std::ios::trunc);
    std::uint64_t digest = 0xcbf29ce484222325ull;  // FNV-1a of every stream
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::size_t offset = 0;
    for (const Entry& e : entries) {
        if (!e.error.empty()) {
            std::cerr << "asset-embedder: " << e.error << "\n";
            return 1;
        }
        bin.write(reinterpret_cast<const char*>(e.compressed.data()),
                  static_cast<std::streamsize>(e.compressed.size()));
        for (std::uint8_t b : e.compressed) digest = (digest ^ b) * 0x100000001b3ull;
        ranges.emplace_back(offset, e.compressed.size());
        offset += e.compressed.size();
    }
    bin.close();
    if (!bin) {
        std::cerr << "asset-embedder: cannot write " << out_bin << "\n";
        return 1;
    }

    std::ostringstream cpp;
    char digest_text[32];
    std::snprintf(digest_text, sizeof digest_text, "%016llx",
                  static_cast<unsigned long long>(digest));
    cpp << "// Made by tools/asset-embedder from " << input.generic_string() << "; do not edit.\n"
        << "#include \"tarvel/shell/asset_store.hpp\"\n\n"
        // The digest keeps a compiler cache from reusing an object of other data.
        << "asm(\".section .rodata\\n\"\n"
        << "    \".balign 16\\n\"\n"
        << "    \".globl tarvel_embedded_asset_blob\\n\"\n"
        << "    \".hidden tarvel_embedded_asset_blob\\n\"\n"
        << "    \"tarvel_embedded_asset_blob: # " << digest_text << "\\n\"\n"
        << "    \".incbin "
        << literal("\"" + assembler_path(fs::absolute(out_bin).string()) + "\"").substr(1)
        << "\n    \"\\n.byte 0\\n\"\n"
        << "    \".previous\\n\");\n\n"
        << "extern \"C\" const unsigned char tarvel_embedded_asset_blob[];\n\n"
        << "namespace tarvel {\n\n"
        << "shell::AssetStore embedded_assets() {\n"
        << "    static const unsigned char* const b = tarvel_embedded_asset_blob;\n"
        << "    static const shell::AssetEntry entries[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i)
        cpp << "        {" << literal(entries[i].key) << ", {b + " << ranges[i].first << ", "
            << ranges[i].second << "}},\n";
    cpp << "    };\n"
        << "    return shell::AssetStore(entries);\n"
        << "}\n\n"
        << "}  // namespace tarvel\n";
    std::ofstream out(out_cpp, std::ios::trunc);
    out << cpp.str();
    out.close();
    if (!out) {
        std::cerr << "asset-embedder: cannot write " << out_cpp << "\n";
        return 1;
    }
    return 0;
}
