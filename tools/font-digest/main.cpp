// font-digest: the content hashes of the fonts compiled into the program,
// computed when it is built.
//
//   font-digest OUT.cpp FILE...
//
// A font's hash is its bytes' cached hash (the buffer's tag, the length,
// then the bytes), which a compile would otherwise compute at its first use
// of each built-in face, reading the whole file from the program's pages.
// OUT.cpp defines `quorel::kit::builtin_font_digests()`, one per FILE in
// the order given (the book's order).

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quorel/foundations/bytes.hpp"
#include "quorel/utils/hasher128.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: font-digest OUT.cpp FILE...\n");
        return 2;
    }
    std::string out =
        "// Made by tools/font-digest from assets/fonts; do not edit.\n"
        "#include <span>\n\n#include \"quorel/utils/hash128.hpp\"\n\n"
        "namespace quorel::kit {\n\n"
        "std::span<const Hash128> builtin_font_digests() {\n"
        "    static constexpr Hash128 digests[] = {\n";
    for (int k = 2; k < argc; ++k) {
        std::ifstream in(argv[k], std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                      std::istreambuf_iterator<char>()};
        if (!in.is_open() || bytes.empty()) {
            std::fprintf(stderr, "font-digest: cannot read %s\n", argv[k]);
            return 1;
        }
        quorel::Hasher128 hasher;
        hasher.write_u64(quorel::ByteBuffer::cached_hash_tag);
        hasher.write_length_prefix(bytes.size());
        hasher.write(bytes.data(), bytes.size());
        const quorel::Hash128 digest = hasher.finish128();
        char line[96];
        std::snprintf(line, sizeof line, "        {0x%016" PRIx64 "u, 0x%016" PRIx64 "u},\n",
                      digest.lo, digest.hi);
        out += line;
    }
    out += "    };\n    return digests;\n}\n\n}  // namespace quorel::kit\n";
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out;
    return file.good() ? 0 : 1;
}
