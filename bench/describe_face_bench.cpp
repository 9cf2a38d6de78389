// Describing DejaVu Sans from its bytes, beside a bare FreeType walk over the
// same face: open it from memory and visit every code point of its Unicode
// charmaps. The description should stay within twice the walk.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "quorel/text/font/face_description.hpp"

namespace {

const std::vector<uint8_t>& dejavu_sans() {
    // Read once, before either timed loop starts. A file that cannot be opened gives an empty
    // vector, which both benchmarks take to mean that the font is not installed.
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>());
    }();
    return bytes;
}

bool is_unicode(FT_CharMap map) {
    // Platform 0 is Unicode itself; platform 3 is Windows, where encoding 1 covers the BMP and 10
    // the full range. A Windows symbol map (3, 0) is passed over.
    return map->platform_id == 0 || (map->platform_id == 3 && map->encoding_id == 1) ||
           (map->platform_id == 3 && map->encoding_id == 10);
}

void BM_FreeTypeCmapWalk(benchmark::State& state) {
    const auto& bytes = dejavu_sans();
    if (bytes.empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    FT_Library library;
    FT_Init_FreeType(&library);
    for (auto _ : state) {
        FT_Face face;
        // FreeType reads from these bytes without copying them, so they must outlive the face.
        // Opening is timed too, as part of the job compared.
        if (FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face) != 0) {
            state.SkipWithError("cannot open the face");
            // Leaves the loop instead of returning, so that the library is still released below.
            break;
        }
        uint64_t count = 0;
        for (FT_Int i = 0; i < face->num_charmaps; ++i) {
            if (!is_unicode(face->charmaps[i]) || FT_Set_Charmap(face, face->charmaps[i]) != 0)
                continue;
            FT_UInt glyph = 0;
            FT_ULong c = FT_Get_First_Char(face, &glyph);
            // Glyph 0 marks the end of the charmap. The sum of code points merely gives the walk a
            // result to keep; a code point in two charmaps is added twice.
            while (glyph != 0) {
                count += c;
                c = FT_Get_Next_Char(face, c, &glyph);
            }
        }
        benchmark::DoNotOptimize(count);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeCmapWalk)->Unit(benchmark::kMicrosecond);

void BM_DescribeFaceData(benchmark::State& state) {
    const auto& bytes = dejavu_sans();
    if (bytes.empty()) {
        state.SkipWithError("DejaVu Sans is not installed");
        return;
    }
    for (auto _ : state) {
        // Face 0 of the same bytes as in the walk, so that the two rows compare directly.
        auto description = quorel::describe_face_data(bytes, 0);
        benchmark::DoNotOptimize(description);
    }
}
BENCHMARK(BM_DescribeFaceData)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
