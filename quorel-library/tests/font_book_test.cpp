/*
 * Exercises a font book, which keeps pushed face descriptions in order, together with an index
 * from lower-cased family name to positions and a digest of the pushes. Selection returns a
 * position in push order, or nothing. By family, it ranks that family's faces against a requested
 * variant; as fallback, it looks across families for a face covering one probed character and
 * ranks the candidates by likeness to the face in use and by variant. The expected numbers in the
 * tests are therefore push positions.
 */
#include "quorel/text/font/font_book.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorel {
namespace {

FaceDescription face(std::string family, FontStyle style = FontStyle::Normal, uint16_t weight = 400,
                     uint16_t stretch = 1000, FaceFlags flags = 0,
                     std::vector<uint32_t> codepoints = {}) {
    return FaceDescription{std::move(family), FaceVariant{style, {weight}, {stretch}}, flags,
                           coverage_from_codepoints(std::move(codepoints))};
}

FaceVariant variant(FontStyle style, uint16_t weight = 400, uint16_t stretch = 1000) {
    return FaceVariant{style, {weight}, {stretch}};
}

TEST(FontBook, DigestFollowsEveryPushInOrder) {
    auto digest = [](std::vector<FaceDescription> faces) {
        FontBook book;
        for (FaceDescription& f : faces) font_book_push(book, std::move(f));
        return book.digest;
    };
    // Entries differ in number, order, style, weight, coverage or where a name ends: pushing "A"
    // then "B" must not hash like a single "AB".
    const std::vector<Hash128> books{
        digest({}),
        digest({face("A")}),
        digest({face("A"), face("B")}),
        digest({face("B"), face("A")}),
        digest({face("A"), face("B", FontStyle::Italic)}),
        digest({face("A"), face("B", FontStyle::Normal, 700)}),
        digest({face("A"), face("B", FontStyle::Normal, 400, 1000, 0, {'x'})}),
        digest({face("AB")}),
    };
    for (std::size_t i = 0; i < books.size(); ++i)
        for (std::size_t j = i + 1; j < books.size(); ++j)
            EXPECT_NE(books[i], books[j]) << i << " " << j;
    // Equal pushes into a fresh book must reproduce the digest, so it cannot depend on addresses
    // or other per-book state.
    EXPECT_EQ(digest({face("A"), face("B")}), books[2]);
}

TEST(FontBook, PushKeysFamiliesByUnicodeLowerCase) {
    FontBook book;
    font_book_push(book, face("Libertinus Serif"));
    font_book_push(book, face("ÉCOLE ΣΟΦΟΣ"));
    font_book_push(book, face("libertinus SERIF", FontStyle::Italic));
    ASSERT_EQ(book.families.size(), 2u);
    EXPECT_EQ(book.families.at("libertinus serif"), (std::vector<std::size_t>{0, 2}));
    // Lower-casing depends on context: the last Σ of the word becomes ς, the first becomes σ.
    // Mapping characters one at a time would produce a different key.
    EXPECT_EQ(book.families.at("école σοφος"), (std::vector<std::size_t>{1}));
    // Only the key is lower-cased; the description keeps the family as it was spelled.
    EXPECT_EQ(book.descriptions[2].family, "libertinus SERIF");

    // The lookup does not fold its argument, so callers must pass the name already in lower case.
    EXPECT_EQ(font_book_select_family(book, "Libertinus Serif", variant(FontStyle::Normal)),
              std::nullopt);
    EXPECT_EQ(font_book_select_family(book, "unknown", variant(FontStyle::Normal)), std::nullopt);
    EXPECT_EQ(font_book_select_family(book, "libertinus serif", variant(FontStyle::Normal)), 0u);
    // One face answers every request.
    EXPECT_EQ(font_book_select_family(book, "école σοφος", variant(FontStyle::Italic, 900, 500)),
              1u);
}

TEST(FontBook, SelectFamilyRanksStyleThenStretchThenWeight) {
    struct Case {
        std::vector<FaceVariant> faces;
        FaceVariant request;
        std::size_t expected;
    };
    // In the first case italic at weight 700 beats oblique at the exact weight 400, so style
    // outranks weight; without an italic face, oblique comes before normal. Weights 400 and 600
    // are both 100 away from 500, and the earlier push wins. An exact stretch of 1000 at weight
    // 900 beats stretch 750 at the exact weight.
    const Case cases[] = {
        {{variant(FontStyle::Normal), variant(FontStyle::Oblique), variant(FontStyle::Italic, 700)},
         variant(FontStyle::Italic),
         2},
        {{variant(FontStyle::Oblique), variant(FontStyle::Normal)}, variant(FontStyle::Italic), 0},
        {{variant(FontStyle::Normal), variant(FontStyle::Oblique)}, variant(FontStyle::Italic), 1},
        {{variant(FontStyle::Normal, 400), variant(FontStyle::Normal, 600)},
         variant(FontStyle::Normal, 500),
         0},
        {{variant(FontStyle::Normal, 400, 750), variant(FontStyle::Normal, 900, 1000)},
         variant(FontStyle::Normal),
         1},
        {{variant(FontStyle::Normal, 700), variant(FontStyle::Normal, 400)},
         variant(FontStyle::Normal),
         1},
    };
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        FontBook book;
        for (const FaceVariant& v : cases[k].faces)
            font_book_push(book, face("Family", v.style, v.weight.value, v.stretch.value));
        EXPECT_EQ(font_book_select_family(book, "family", cases[k].request), cases[k].expected)
            << "case " << k;
    }
}

TEST(FontBook, SharedLeadingWords) {
    EXPECT_EQ(shared_leading_words("Noto Sans CJK SC", "Noto Sans Arabic"), 2u);
    EXPECT_EQ(shared_leading_words("Noto Sans", "noto sans"), 0u);
    EXPECT_EQ(shared_leading_words("Noto Sans", "Noto Sans"), 2u);
    // A hyphen separates words like a space does, and a doubled space adds no empty word.
    EXPECT_EQ(shared_leading_words("Noto-Sans  Mono", "Noto Sans Mono"), 3u);
    EXPECT_EQ(shared_leading_words("", "Noto"), 0u);
}

TEST(FontBook, FallbackProbesTheFirstNonBlankCharacter) {
    FontBook book;
    // This face covers the space and U+3000, so a fallback that probed blanks would wrongly choose
    // it in the checks below.
    font_book_push(book, face("Latin", FontStyle::Normal, 400, 1000, 0, {' ', 'a', 0x3000}));
    font_book_push(book, face("Kana", FontStyle::Normal, 400, 1000, 0, {0x30A2, 0x3042}));
    FaceVariant normal = variant(FontStyle::Normal);
    for (const char* blank : {"", "   ", "\u200b", " \t\u200b\u3000"})
        EXPECT_EQ(font_book_select_fallback(book, nullptr, normal, blank), std::nullopt) << blank;
    // Both leading blanks are skipped and U+30A2 is probed, which only the second face covers.
    EXPECT_EQ(font_book_select_fallback(book, nullptr, normal, " \u3000\u30a2"), 1u);
    // Only the probe counts: the Latin face need not cover U+3042.
    EXPECT_EQ(font_book_select_fallback(book, nullptr, normal, "a\u3042"), 0u);
    EXPECT_EQ(font_book_select_fallback(book, nullptr, normal, "\u4e2d"), std::nullopt);
}

TEST(FontBook, FallbackPrefersFacesLikeTheOneInUse) {
    const std::vector<uint32_t> kana{0x30A2};
    FaceVariant normal = variant(FontStyle::Normal);
    {
        // Serif like the face in use beats a closer weight.
        FontBook book;
        font_book_push(book, face("Sans", FontStyle::Normal, 400, 1000, 0, kana));
        font_book_push(book, face("Serif", FontStyle::Normal, 900, 1000, face_flag_serif, kana));
        FaceDescription like = face("Body", FontStyle::Normal, 400, 1000, face_flag_serif);
        EXPECT_EQ(font_book_select_fallback(book, &like, normal, "\u30a2"), 1u);
        // Without `like` the variant decides.
        EXPECT_EQ(font_book_select_fallback(book, nullptr, normal, "\u30a2"), 0u);
        // Monospace agreement comes before serif agreement.
        FaceDescription mono =
            face("Code", FontStyle::Normal, 400, 1000, face_flag_monospace | face_flag_serif);
        font_book_push(book, face("Mono", FontStyle::Normal, 400, 1000, face_flag_monospace, kana));
        // The mono face agrees on monospace but not on serif, the serif face the other way round,
        // so the order of the two checks decides.
        EXPECT_EQ(font_book_select_fallback(book, &mono, normal, "\u30a2"), 2u);
    }
    {
        FontBook book;
        font_book_push(book, face("Source Han Sans", FontStyle::Normal, 400, 1000, 0, kana));
        font_book_push(book, face("Noto Sans CJK JP", FontStyle::Normal, 400, 1000, 0, kana));
        font_book_push(book, face("Noto Sans Kana", FontStyle::Normal, 400, 1000, 0, kana));
        FaceDescription like = face("Noto Sans");
        // Two shared words each; the shorter family wins.
        EXPECT_EQ(font_book_select_fallback(book, &like, normal, "\u30a2"), 2u);
        // Only the description goes; `families` still lists position 2, so this book is no longer
        // fit for a lookup of that family.
        book.descriptions.pop_back();
        // "Source Han Sans" was pushed earlier and is one character shorter, but shares no leading
        // word with "Noto Sans"; shared words therefore rank before length.
        EXPECT_EQ(font_book_select_fallback(book, &like, normal, "\u30a2"), 1u);
    }
    {
        // Equal keys: the face pushed first.
        FontBook book;
        font_book_push(book, face("A", FontStyle::Normal, 400, 1000, 0, kana));
        font_book_push(book, face("B", FontStyle::Normal, 400, 1000, 0, kana));
        EXPECT_EQ(font_book_select_fallback(book, nullptr, normal, "\u30a2"), 0u);
    }
}

}  // namespace
}  // namespace quorel
