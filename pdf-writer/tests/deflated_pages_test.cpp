#include <gtest/gtest.h>

#include "support.hpp"

namespace pdfw {
namespace {

using test::CountingPages;
using test::ThreadBeside;

// Three pages of rectangles; `shift` moves one rectangle of page `edited` by
// a digit, so that its content keeps its length and changes one byte.
std::string write(DeflatedPages* kept, Beside* beside, int edited = -1, int shift = 0) {
    Settings s;
    s.deflated_pages = kept;
    s.beside = beside;
    Document doc(s);
    for (int page = 0; page < 3; ++page) {
        Page p = doc.start_page({{200, 300}, std::nullopt});
        for (int i = 0; i < 40; ++i) {
            const float x = float(10 + i) + (page == edited && i == 7 ? float(shift) : 0.f);
            PathBuilder b;
            b.push_rect({x, float(page + 5), x + 3, 19});
            p.surface().draw_path(*std::move(b).finish(), Fill{}, std::nullopt);
        }
        std::move(p).finish();
    }
    auto bytes = std::move(doc).finish();
    EXPECT_TRUE(bytes.has_value());
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

// A page written with the same content as before takes its kept stream, one
// whose content differs in a byte is deflated again, and the file is the one
// written without the cache, in place and beside.
TEST(DeflatedPages, KeptStreamsGiveTheFileOfAFreshDeflate) {
    for (const bool on_threads : {false, true}) {
        ThreadBeside threads;
        Beside* beside = on_threads ? &threads : nullptr;
        CountingPages kept;
        EXPECT_EQ(write(&kept, beside), write(nullptr, beside));
        EXPECT_EQ(kept.missed, 3);
        EXPECT_EQ(kept.found, 0);

        EXPECT_EQ(write(&kept, beside), write(nullptr, beside));
        EXPECT_EQ(kept.found, 3);

        const std::string edited = write(&kept, beside, 1, 1);
        EXPECT_EQ(edited, write(nullptr, beside, 1, 1));
        EXPECT_NE(edited, write(nullptr, beside));
        EXPECT_EQ(kept.found, 5);
        EXPECT_EQ(kept.missed, 4);
        EXPECT_EQ(kept.kept.size(), 4u);
    }
}

}  // namespace
}  // namespace pdfw
