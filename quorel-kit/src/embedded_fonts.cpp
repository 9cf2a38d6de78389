#include "quorel/kit/embedded_fonts.hpp"

#include <array>

#include "quorel/foundations/hash.hpp"
#include "quorel/text/font/face_description.hpp"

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
    // The book only needs each face's description: a face is parsed (its
    // shaping face, metrics and tables read from the program's pages) when
    // a document first uses it, as a system face is.
    for (std::size_t k = 0; k < files.size(); ++k) {
        Bytes data = bytes_from_static(files[k]);
        uint32_t count = font_faces_iter(data).face_count();
        for (uint32_t face = 0; face < count; ++face) {
            std::optional<FaceDescription> description = describe_face_data(files[k], face);
            if (!description) continue;
            font_book_push(book, *std::move(description));
            slots.emplace_back(data, face, digests[k]);
        }
    }
}

}  // namespace quorel::kit
