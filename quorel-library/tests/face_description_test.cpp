/*
 * Checks how a font face is described: family, style, weight, stretch, flags and the codepoints it
 * covers. The first part builds tables byte by byte and serves them through FakeFace, so that a
 * rule can be tried alone with describe_face_view. The later part reads installed font files and
 * goes through describe_face_data, or describe_face for a face that FreeType has loaded. Coverage
 * of the installed files is compared with what FreeType finds on its own. These later tests need
 * fonts to be present on the machine.
 */
#include "quorel/text/font/face_description.hpp"
#include "quorel/text/font/face_variant.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace quorel {
namespace {

using Bytes = std::vector<uint8_t>;

void put_u16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void put_u32(Bytes& out, uint32_t v) {
    put_u16(out, uint16_t(v >> 16));
    put_u16(out, uint16_t(v));
}
// Overwrites two bytes in place, high byte first, and does not grow the buffer: at + 1 must
// already lie inside it.
void set_u16(Bytes& out, std::size_t at, uint16_t v) {
    out[at] = uint8_t(v >> 8);
    out[at + 1] = uint8_t(v);
}

struct NameRecord {
    uint16_t platform;
    uint16_t encoding;
    uint16_t name_id;
    Bytes text;
};

// Writes the code units as they are, so a lone surrogate gets through; NamesInRecordOrder needs
// one for a record that cannot be decoded.
Bytes utf16be(std::u16string_view text) {
    Bytes out;
    for (char16_t c : text) put_u16(out, uint16_t(c));
    return out;
}
Bytes raw(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
NameRecord windows(uint16_t id, std::u16string_view text) {
    return {3, 1, id, utf16be(text)};
}

Bytes name_table(const std::vector<NameRecord>& records) {
    Bytes out;
    put_u16(out, 0);
    put_u16(out, uint16_t(records.size()));
    // The strings start after the 6-byte header and one 12-byte record per name: with two names
    // that is at 30. The offset in a record counts from there, so it is the size of storage before
    // the bytes of that name are added.
    put_u16(out, uint16_t(6 + 12 * records.size()));
    Bytes storage;
    for (const NameRecord& r : records) {
        put_u16(out, r.platform);
        put_u16(out, r.encoding);
        put_u16(out, 0);
        put_u16(out, r.name_id);
        put_u16(out, uint16_t(r.text.size()));
        put_u16(out, uint16_t(storage.size()));
        storage.insert(storage.end(), r.text.begin(), r.text.end());
    }
    out.insert(out.end(), storage.begin(), storage.end());
    return out;
}

// An OS/2 table of the given length (at least 64 bytes for fsSelection).
Bytes os2_table(uint16_t version, uint16_t weight, uint16_t width, uint16_t selection,
                std::size_t length = 96) {
    // Starts from zeros and writes a field only if both its bytes fit, so a length of 4 leaves
    // just the version. The version is written without a check, so length must be at least 2.
    Bytes out(length, 0);
    set_u16(out, 0, version);
    if (length >= 6) set_u16(out, 4, weight);
    if (length >= 8) set_u16(out, 6, width);
    if (length >= 64) set_u16(out, 62, selection);
    return out;
}

struct FakeCmap {
    CmapSubtableInfo info;
    std::vector<uint32_t> codepoints;
};

class FakeFace final : public FaceView {
  public:
    std::map<uint32_t, Bytes> tables;
    std::vector<FakeCmap> cmaps;

    // Gives at most limit bytes, fewer if the table is shorter, as a view into the map: it holds
    // only until that table is replaced or erased.
    std::optional<std::span<const uint8_t>> table(uint32_t tag, std::size_t limit) const override {
        auto it = tables.find(tag);
        if (it == tables.end()) return std::nullopt;
        return std::span<const uint8_t>(it->second).first(std::min(limit, it->second.size()));
    }
    std::size_t cmap_subtable_count() const override { return cmaps.size(); }
    CmapSubtableInfo cmap_subtable(std::size_t i) const override { return cmaps[i].info; }
    void append_cmap_codepoints(std::size_t i, std::vector<uint32_t>& out) const override {
        out.insert(out.end(), cmaps[i].codepoints.begin(), cmaps[i].codepoints.end());
    }
};

FakeFace named(std::u16string_view family, std::u16string_view full = u"",
               std::u16string_view postscript = u"") {
    FakeFace face;
    std::vector<NameRecord> records{windows(1, family)};
    // An empty full or PostScript name adds no record at all, so the description meets a missing
    // name and not an empty one.
    if (!full.empty()) records.push_back(windows(4, full));
    if (!postscript.empty()) records.push_back(windows(6, postscript));
    face.tables[font_tag("name")] = name_table(records);
    return face;
}

TEST(FaceDescription, TypographicFamilyTrimming) {
    // Trailing style words go one after another, but only when a space, - or _ sets them apart:
    // Foo_Bold becomes Foo, Arialbold stays. A lone Bold is kept because no separator comes before
    // it, while -Bold has one and ends up empty. Dots and spaces at the ends go too, wide Unicode
    // spaces included.
    const std::pair<const char*, const char*> cases[] = {
        {"Fira Sans ExtraBold", "Fira Sans"},
        {"Roboto Condensed Light", "Roboto"},
        {"Source Code Pro Semibold", "Source Code Pro"},
        {"Helvetica Neue Condensed Black", "Helvetica Neue"},
        {"Arial Black", "Arial"},
        {"Noto Sans Display", "Noto Sans Display"},
        {"Arialbold", "Arialbold"},
        {"Bold", "Bold"},
        {"ExtraBold", "ExtraBold"},
        {" .SF NS Text ", "SF NS Text"},
        {"\u3000..Foo Light\u2003", "Foo"},
        {"Foo-ex Bold", "Foo"},
        {"Foo_Bold", "Foo"},
        {"-Bold", ""},
        {"DejaVu Sans Mono", "DejaVu Sans Mono"},
    };
    for (const auto& [name, family] : cases)
        EXPECT_EQ(trim_typographic_family(name), family) << name;
}

TEST(FaceDescription, OverrideTableHoldsExactNames) {
    EXPECT_EQ(known_face_overrides().size(), 130u);
    ASSERT_NE(known_face_override("NewCMSans10-BookOblique"), nullptr);
    EXPECT_EQ(known_face_override("newcmsans10-bookoblique"), nullptr);
    EXPECT_EQ(known_face_override("NewCMSans10-BookObliqu"), nullptr);
    // Compares addresses: if two entries had the same PostScript name, the lookup could return
    // only one of them and the check would fail for the other.
    for (const KnownFaceOverride& entry : known_face_overrides())
        EXPECT_EQ(known_face_override(entry.postscript_name), &entry);
}

TEST(FaceDescription, OverridesReplaceWhatTheTablesSay) {
    FakeFace face = named(u"NewCMSans10", u"NewCMSans10 Bold Italic", u"NewCMSans10-BookOblique");
    // These tables claim weight 700 and an italic, but the override wins with 450 and oblique. The
    // stretch of 750 still follows from width class 3.
    face.tables[font_tag("OS/2")] = os2_table(4, 700, 3, 1);
    auto d = describe_face_view(face);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->family, "New Computer Modern Sans");
    EXPECT_EQ(d->variant, (FaceVariant{FontStyle::Oblique, {450}, {750}}));

    FakeFace black = named(u"Arial Black", u"Arial Black", u"Arial-Black");
    black.tables[font_tag("OS/2")] = os2_table(4, 400, 5, 0);
    d = describe_face_view(black);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->family, "Arial");
    EXPECT_EQ(d->variant, (FaceVariant{FontStyle::Normal, {900}, {1000}}));
}

TEST(FaceDescription, WeightAndStretchFromOs2) {
    struct Case {
        uint16_t weight_class, width_class;
        uint16_t weight, stretch;
    };
    // Weights are held within 100 to 900, so 0 gives 100, 950 gives 900 and 550 passes unchanged.
    // Width classes 1 to 9 map to a stretch in thousandths, such as 3 to 750; 0 and 10 lie outside
    // and give the normal 1000.
    const Case cases[] = {{0, 0, 100, 1000},  {950, 10, 900, 1000}, {400, 1, 400, 500},
                          {700, 3, 700, 750}, {300, 9, 300, 2000},  {550, 5, 550, 1000}};
    for (const Case& c : cases) {
        FakeFace face = named(u"Foo");
        face.tables[font_tag("OS/2")] = os2_table(4, c.weight_class, c.width_class, 0);
        auto d = describe_face_view(face);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->variant.weight.value, c.weight) << c.weight_class;
        EXPECT_EQ(d->variant.stretch.value, c.stretch) << c.width_class;
    }
    // A table too short for the weight counts as weight 0; one too short for
    // the width gives the normal stretch.
    FakeFace stub = named(u"Foo");
    // The weight 0 is then raised to 100. A face with no OS/2 table at all is different: it gets
    // 400, as the style test below checks.
    stub.tables[font_tag("OS/2")] = os2_table(0, 0, 0, 0, 4);
    auto d = describe_face_view(stub);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->variant, (FaceVariant{FontStyle::Normal, {100}, {1000}}));
}

TEST(FaceDescription, StyleFromSelectionBitsAndFullName) {
    struct Case {
        std::u16string_view full;
        bool with_os2;
        uint16_t version, selection;
        FontStyle style;
    };
    // Bit 0 of the selection comes first: Foo Oblique with that bit set is italic. Bit 9 or the
    // full name can then make the face oblique, and without an OS/2 table the name alone decides.
    // Letter case in the name does not matter.
    const Case cases[] = {
        {u"Foo Italic", false, 0, 0, FontStyle::Italic},
        {u"Foo ITALIC", false, 0, 0, FontStyle::Italic},
        {u"Foo Regular", false, 0, 0, FontStyle::Normal},
        {u"Foo Oblique", true, 4, 1, FontStyle::Italic},
        {u"Foo SlAnTeD", true, 4, 0, FontStyle::Oblique},
        {u"Foo", true, 4, 1 << 9, FontStyle::Oblique},
        {u"Foo", true, 3, 1 << 9, FontStyle::Normal},  // bit 9 only from version 4
        {u"Foo", true, 0, 1, FontStyle::Italic},
    };
    for (const Case& c : cases) {
        FakeFace face = named(u"Foo", c.full);
        if (c.with_os2) face.tables[font_tag("OS/2")] = os2_table(c.version, 400, 5, c.selection);
        auto d = describe_face_view(face);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->variant.style, c.style)
            << std::string(c.full.begin(), c.full.end()) << " " << c.selection;
        if (!c.with_os2) {
            EXPECT_EQ(d->variant, (FaceVariant{c.style, {400}, {1000}}));
        }
    }
}

TEST(FaceDescription, FlagsFromTables) {
    FakeFace face = named(u"Foo");
    Bytes post(32, 0);
    post[15] = 1;  // isFixedPitch
    face.tables[font_tag("post")] = post;
    Bytes os2 = os2_table(4, 400, 5, 0);
    os2[32] = 2;  // Latin text
    os2[33] = 10;
    face.tables[font_tag("OS/2")] = os2;
    // Zeros will do here: the math and variable flags depend on the table being there, not on what
    // it holds.
    face.tables[font_tag("MATH")] = Bytes(8, 0);
    face.tables[font_tag("fvar")] = Bytes(16, 0);
    EXPECT_EQ(describe_face_view(face)->flags, 15u);

    face.tables[font_tag("post")] = Bytes(32, 0);
    face.tables[font_tag("OS/2")][33] = 11;  // not a serif style
    face.tables.erase(font_tag("MATH"));
    EXPECT_EQ(describe_face_view(face)->flags, face_flag_variable);

    // A 44-byte OS/2 table cannot hold the serif style byte's neighbour.
    FakeFace short_os2 = named(u"Foo");
    Bytes small(44, 0);
    small[32] = 2;
    small[33] = 2;
    short_os2.tables[font_tag("OS/2")] = small;
    EXPECT_EQ(describe_face_view(short_os2)->flags, 0u);
}

TEST(FaceDescription, CoverageFromUnicodeSubtablesOnly) {
    FakeFace face = named(u"Foo");
    // The first three subtables count and give 65, 66, 67 and 70, although they overlap and are
    // out of order; 200, 300 and 400 are dropped. Runs alternate between absent and present,
    // starting with absent: skip 65, take 3 (65 to 67), skip 2 (68 and 69), take 1 (70).
    face.cmaps = {{{0, 3, 4}, {66, 65}}, {{3, 1, 4}, {65, 67}}, {{3, 10, 12}, {70}},
                  {{3, 10, 4}, {200}},   {{1, 0, 0}, {300}},    {{3, 0, 4}, {400}}};
    EXPECT_EQ(describe_face_view(face)->coverage.runs, (std::vector<uint32_t>{65, 3, 2, 1}));
}

TEST(FaceDescription, NamesInRecordOrder) {
    FakeFace face;
    // The first record that can be decoded wins, so the one for platform 1 comes before the
    // Windows one. Its byte 0x8e is an e with an acute accent in Mac Roman.
    face.tables[font_tag("name")] =
        name_table({{1, 0, 1, raw("Caf\x8e Sans")}, windows(1, u"Windows Sans")});
    EXPECT_EQ(face_name(face, 1), "Caf\u00e9 Sans");

    // Records that cannot be decoded are passed over.
    face.tables[font_tag("name")] = name_table({{3, 1, 1, utf16be(u"\xd800x")},
                                                {3, 2, 1, raw("xx")},
                                                {1, 1, 1, raw("yy")},
                                                {0, 3, 1, utf16be(u"Uni \U0001F600")}});
    EXPECT_EQ(face_name(face, 1), "Uni \U0001F600");
    EXPECT_EQ(face_name(face, 2), std::nullopt);

    // Without any family name there is no description, unless an override
    // names the family.
    face.tables[font_tag("name")] = name_table({windows(6, u"NewCMMath-Book")});
    auto d = describe_face_view(face);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->family, "New Computer Modern Math");
    EXPECT_EQ(d->variant.weight.value, 450);
    face.tables[font_tag("name")] = name_table({windows(6, u"Foo-Bold")});
    EXPECT_FALSE(describe_face_view(face));
    face.tables.clear();
    EXPECT_FALSE(describe_face_view(face));
}

Bytes read_file(const std::string& path) {
    // A file that cannot be opened gives an empty result and no error, so a missing font shows
    // only as empty data.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The face with one more table in its directory (appended at the end).
Bytes with_added_table(const Bytes& font, uint32_t tag, const Bytes& table) {
    auto u16 = [&](std::size_t at) { return uint16_t(font[at] << 8 | font[at + 1]); };
    // Without the cast the uint16_t would be promoted to int, where a value of 0x8000 or more
    // shifted left by 16 does not fit.
    auto u32 = [&](std::size_t at) { return uint32_t(u16(at)) << 16 | u16(at + 2); };
    uint16_t count = u16(4);
    Bytes out(font.begin(), font.begin() + 12);
    set_u16(out, 4, uint16_t(count + 1));
    // One more directory entry takes 16 bytes, so the data behind the directory moves back by 16
    // and the stored offsets must grow by as much.
    std::size_t shift = 16;
    std::size_t end = font.size() + shift;
    // Rounds up to a multiple of 4, where the new table starts: 1017 becomes 1020, and the resize
    // below fills the gap with zeros.
    end = (end + 3) & ~std::size_t(3);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = 12 + 16 * i;
        put_u32(out, u32(at));
        put_u32(out, u32(at + 4));
        put_u32(out, u32(at + 8) + uint32_t(shift));
        put_u32(out, u32(at + 12));
    }
    // The new entry goes last whatever its tag and has 0 as its checksum, so the result suits only
    // readers that accept both.
    put_u32(out, tag);
    put_u32(out, 0);
    put_u32(out, uint32_t(end));
    put_u32(out, uint32_t(table.size()));
    out.insert(out.end(), font.begin() + 12 + 16 * count, font.end());
    out.resize(end, 0);
    out.insert(out.end(), table.begin(), table.end());
    return out;
}

const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* const kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const char* const kLibertine = "/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf";
const char* const kLatinModernMath =
    "/usr/share/texmf/fonts/opentype/public/lm-math/latinmodern-math.otf";

TEST(FaceDescription, InstalledFaces) {
    struct Case {
        const char* path;
        const char* family;
        FaceFlags flags;
    };
    // DejaVu Sans, DejaVu Serif and Linux Libertine carry a MATH table; the
    // Libertine faces leave the PANOSE serif style at 0 ("any"), so they are
    // not flagged serif.
    const Case cases[] = {{kDejaVuSans, "DejaVu Sans", face_flag_math},
                          {kDejaVuMono, "DejaVu Sans Mono", face_flag_monospace},
                          {kDejaVuSerif, "DejaVu Serif", face_flag_serif | face_flag_math},
                          {kLibertine, "Linux Libertine O", face_flag_math},
                          {kLatinModernMath, "Latin Modern Math", face_flag_math}};
    for (const Case& c : cases) {
        Bytes data = read_file(c.path);
        ASSERT_FALSE(data.empty()) << c.path << " is missing (scripts/apt/fonts.txt)";
        EXPECT_EQ(font_face_count(data), 1u);
        auto d = describe_face_data(data, 0);
        ASSERT_TRUE(d) << c.path;
        EXPECT_EQ(d->family, c.family);
        EXPECT_EQ(d->flags, c.flags) << c.path;
        EXPECT_EQ(d->variant, (FaceVariant{FontStyle::Normal, {400}, {1000}})) << c.path;
        EXPECT_TRUE(coverage_contains(d->coverage, 'A'));
        EXPECT_FALSE(coverage_contains(d->coverage, 0x4E2D));
        EXPECT_FALSE(describe_face_data(data, 1));
    }
}

// What walking the face's Unicode subtables through FreeType finds.
CodepointCoverage walked_coverage(FT_Face face) {
    std::vector<uint32_t> codepoints;
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        FT_CharMap map = face->charmaps[i];
        FT_Long format = FT_Get_CMap_Format(map);
        bool unicode =
            map->platform_id == 0 || (map->platform_id == 3 && map->encoding_id == 1) ||
            (map->platform_id == 3 && map->encoding_id == 10 && (format == 12 || format == 13));
        // FreeType refuses to select some charmaps, such as those of format 14, and they add
        // nothing. Selecting changes the face, which is left on the last charmap that was
        // accepted.
        if (!unicode || FT_Set_Charmap(face, map) != 0) continue;
        FT_UInt glyph = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0;
             c = FT_Get_Next_Char(face, c, &glyph))
            codepoints.push_back(uint32_t(c));
    }
    // Subtables can repeat each other's codepoints, so the list may hold duplicates and be out of
    // order; coverage_from_codepoints has to cope with both.
    return coverage_from_codepoints(std::move(codepoints));
}

// The coverage read from the cmap tables is what FreeType's walk finds, for
// every face installed (the program scans them all at start).
TEST(FaceDescription, CoverageOfInstalledFacesAsFreeTypeWalksIt) {
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    std::size_t faces = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/fonts")) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".ttf" && ext != ".otf" && ext != ".ttc" && ext != ".otc") continue;
        Bytes data = read_file(entry.path().string());
        for (uint32_t index = 0; index < font_face_count(data); ++index) {
            FT_Face face;
            // The face reads from data without copying it, so data must stay alive until
            // FT_Done_Face.
            if (FT_New_Memory_Face(library, data.data(), FT_Long(data.size()), index, &face) != 0)
                continue;
            auto described = describe_face_data(data, index);
            if (described) {
                EXPECT_EQ(described->coverage, walked_coverage(face))
                    << entry.path() << " " << index;
                ++faces;
            }
            FT_Done_Face(face);
        }
    }
    // Guards against passing with next to nothing compared, since faces that fail to open or have
    // no description are skipped above without an error.
    EXPECT_GT(faces, 5u);
    FT_Done_FreeType(library);
}

TEST(FaceDescription, VariableFlagFromAddedFvarTable) {
    Bytes fvar;
    // Eight words make a 16-byte table. Adding it must raise the variable flag while the family
    // and the monospace flag stay as they were.
    for (uint16_t v : {1, 0, 16, 2, 0, 20, 0, 4}) put_u16(fvar, v);
    Bytes data = with_added_table(read_file(kDejaVuMono), font_tag("fvar"), fvar);
    auto d = describe_face_data(data, 0);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->family, "DejaVu Sans Mono");
    EXPECT_EQ(d->flags, face_flag_monospace | face_flag_variable);
}

TEST(FaceDescription, LoadedFaceDescribedAsItsBytes) {
    Bytes data = read_file(kDejaVuSerif);
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Memory_Face(library, data.data(), FT_Long(data.size()), 0, &face), 0);
    // The active charmap is put back after the walk over every subtable.
    FT_CharMap active = face->charmaps[face->num_charmaps - 1];
    ASSERT_EQ(FT_Set_Charmap(face, active), 0);
    auto loaded = describe_face(face);
    EXPECT_EQ(face->charmap, active);
    auto from_bytes = describe_face_data(data, 0);
    ASSERT_TRUE(loaded && from_bytes);
    EXPECT_EQ(loaded->family, from_bytes->family);
    EXPECT_EQ(loaded->variant, from_bytes->variant);
    EXPECT_EQ(loaded->flags, from_bytes->flags);
    EXPECT_EQ(loaded->coverage, from_bytes->coverage);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

TEST(FaceDescription, BytesThatAreNoFont) {
    // Bytes that do not form a font, and no bytes at all, must end in a missing description, not
    // in a partly filled one.
    Bytes junk(100, 0x41);
    EXPECT_FALSE(describe_face_data(junk, 0));
    EXPECT_EQ(font_face_count(junk), 0u);
    EXPECT_FALSE(describe_face_data({}, 0));
}

}  // namespace
}  // namespace quorel
