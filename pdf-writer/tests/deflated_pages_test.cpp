#include <gtest/gtest.h>

#include <algorithm>

#include "support.hpp"

namespace pdfw {
namespace {

using test::CountingPages;
using test::ThreadBeside;

// Three pages of `rects` rectangles; `shift` moves one rectangle of page
// `edited` by a digit, so that its content keeps its length and changes one
// byte. Many rectangles scatter, so that a page's stream spans several of
// the pieces the file's identifier hashes apart.
std::string write(DeflatedPages* kept, Beside* beside, int edited = -1, int shift = 0,
                  int rects = 40, bool ascii = false) {
    Settings s;
    s.deflated_pages = kept;
    s.beside = beside;
    s.ascii_only = ascii;
    Document doc(s);
    unsigned scatter = 12345;
    for (int page = 0; page < 3; ++page) {
        Page p = doc.start_page({{200, 300}, std::nullopt});
        for (int i = 0; i < rects; ++i) {
            scatter = scatter * 1103515245u + 12345u;
            const float x = float(10 + i % 40) +
                            (rects > 40 ? float(scatter >> 16 & 0xFFFF) / 397.f : 0.f) +
                            (page == edited && i == 7 ? float(shift) : 0.f);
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

        // The same pages in an ASCII-only file are another stream object.
        EXPECT_EQ(write(&kept, beside, -1, 0, 40, true), write(nullptr, beside, -1, 0, 40, true));
        EXPECT_EQ(kept.kept.size(), 7u);

        // Streams of several pieces give the identifier of a fresh file.
        for (int again = 0; again < 2; ++again)
            EXPECT_EQ(write(&kept, beside, -1, 0, 8000), write(nullptr, beside, -1, 0, 8000));
        EXPECT_EQ(kept.kept.size(), 10u);
        EXPECT_EQ(std::count_if(kept.kept.begin(), kept.kept.end(),
                                [](const auto& entry) { return entry.second->pieces.size() > 1; }),
                  3);
    }
}

}  // namespace
}  // namespace pdfw
