#include "quorel/kit/embedded_fonts.hpp"

#include <array>

#include "quorel/foundations/hash.hpp"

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
    for (std::span<const uint8_t> file : builtin_font_files()) {
        Bytes data = bytes_from_static(file);
        uint32_t count = font_faces_iter(data).face_count();
        uint32_t added = 0;
        for (uint32_t face = 0; face < count; ++face) {
            std::optional<Font> font = load_font_face(data, face);
            if (!font) continue;
            font_book_push(book, font->description());
            slots.emplace_back(added, std::move(*font));
            ++added;
        }
    }
}

}  // namespace quorel::kit
