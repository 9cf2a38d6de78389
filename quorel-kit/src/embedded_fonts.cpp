#include "quorel/kit/embedded_fonts.hpp"

#include <array>

#include "quorel/foundations/hash.hpp"
#include "quorel/text/font/font_with_known_hash.hpp"

// Defined by the generated assembler source (see CMakeLists.txt): the start
// and end address of each file, in the book's order.
extern "C" {
struct QuorelKitFontRange {
    const uint8_t* start;
    const uint8_t* end;
};
extern const QuorelKitFontRange quorel_kit_builtin_font_table[];
extern const uint32_t quorel_kit_builtin_font_count;
}

namespace quorel::kit {

// Defined by the generated source (tools/font-digest): each file's content
// hash, in the book's order, one for each file.
std::span<const Hash128> builtin_font_digests();

std::span<const std::span<const uint8_t>> builtin_font_files() {
    static const std::vector<std::span<const uint8_t>> files = [] {
        std::vector<std::span<const uint8_t>> out;
        for (uint32_t k = 0; k < quorel_kit_builtin_font_count; ++k) {
            const QuorelKitFontRange& range = quorel_kit_builtin_font_table[k];
            out.emplace_back(range.start, range.end);
        }
        return out;
    }();
    return files;
}

void embedded_font_files(FontBook& book, std::vector<LazyFontSlot>& slots) {
    const std::span<const std::span<const uint8_t>> files = builtin_font_files();
    const std::span<const Hash128> digests = builtin_font_digests();
    for (std::size_t k = 0; k < files.size(); ++k) {
        Bytes data = bytes_from_static(files[k]);
        uint32_t count = font_faces_iter(data).face_count();
        uint32_t added = 0;
        for (uint32_t face = 0; face < count; ++face) {
            std::optional<Font> font = load_font_face_with_hash(data, face, digests[k]);
            if (!font) continue;
            font_book_push(book, font->description());
            slots.emplace_back(added, std::move(*font));
            ++added;
        }
    }
}

}  // namespace quorel::kit
