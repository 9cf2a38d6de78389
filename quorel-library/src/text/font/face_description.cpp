/*
 * Turns a font face into a FaceDescription: family, variant, flags and the code points it covers.
 * Raw bytes are opened with FreeType, the opened face is wrapped in a FreeTypeFaceView, and
 * describe_face_view does the work through the FaceView interface alone. An entry from
 * known_face_override, looked up by PostScript name, wins field by field over what the tables say.
 * Code points come straight from the `cmap` bytes where a record matches FreeType's charmap, and
 * from a FreeType walk otherwise. The FreeType library is per thread, so an opened face must stay
 * on the thread that opened it.
 */
#include "quorel/text/font/face_description.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "quorel/foundations/mac_roman.hpp"
#include "quorel/utils/utf8.hpp"

namespace quorel {

namespace {

// Big-endian, without a bounds check: the caller must have made sure that `at + 2` does not pass
// the end. Bytes 01 02 give 258.
uint16_t read_u16(std::span<const uint8_t> bytes, std::size_t at) {
    return uint16_t(bytes[at] << 8 | bytes[at + 1]);
}
// Each byte is widened before its shift, so a top byte of 0x80 or more does not land in the sign
// bit of an int.
uint32_t read_u32(std::span<const uint8_t> bytes, std::size_t at) {
    return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
           uint32_t(bytes[at + 2]) << 8 | uint32_t(bytes[at + 3]);
}

// Appends the code points a cmap subtable of format 4 or 12 maps to glyphs
// below `glyph_count`, read from the table itself: walking them one at a
// time through FreeType was most of describing a face. False, with nothing
// appended, for other formats and for a subtable that leaves the table or
// is not in order; those are walked through FreeType.
bool append_subtable_codepoints(std::span<const uint8_t> cmap, std::size_t offset,
                                uint32_t glyph_count, std::vector<uint32_t>& out) {
    // `out` may already hold code points of earlier subtables, so a failure cuts back to this
    // length instead of clearing it.
    const std::size_t first = out.size();
    auto fail = [&] {
        out.resize(first);
        return false;
    };
    if (offset + 4 > cmap.size()) return false;
    const uint16_t format = read_u16(cmap, offset);
    if (format == 4) {
        if (offset + 14 > cmap.size()) return false;
        // The table stores twice the segment count. After the 14-byte header come the end codes,
        // two bytes of padding, the start codes, the deltas and the range offsets, two bytes per
        // entry. With 3 segments at offset 0 they begin at 14, 22, 28 and 34, and 40 bytes are
        // needed.
        const std::size_t segments = read_u16(cmap, offset + 6) / 2;
        const std::size_t ends = offset + 14, starts = ends + 2 * segments + 2,
                          deltas = starts + 2 * segments, ranges = deltas + 2 * segments;
        if (ranges + 2 * segments > cmap.size()) return false;
        uint32_t last = 0;
        for (std::size_t i = 0; i < segments; ++i) {
            const uint32_t start = read_u16(cmap, starts + 2 * i),
                           end = read_u16(cmap, ends + 2 * i);
            const uint16_t delta = read_u16(cmap, deltas + 2 * i);
            const uint16_t range = read_u16(cmap, ranges + 2 * i);
            // Such a segment maps nothing and leaves `last` as it was.
            if (start > end || range == 0xFFFF) continue;
            // `last` is one past the previous segment's end. Requiring each start to reach it
            // keeps the appended code points rising and free of repeats.
            if (i > 0 && start < last) return fail();
            last = end + 1;
            for (uint32_t c = start; c <= end; ++c) {
                uint32_t glyph;
                if (range == 0) {
                    // The sum wraps at 16 bits, which lets a delta count downwards: code 0x41 with
                    // delta 0xFFC4 gives 0x10005, so glyph 5.
                    glyph = (c + delta) & 0xFFFF;
                } else {
                    // The range offset counts bytes from its own entry, not from the start of the
                    // subtable. With `ranges` at 34, i = 2, range 8 and c two past the start, the
                    // glyph is read at 34 + 4 + 8 + 4 = 50.
                    const std::size_t at = ranges + 2 * i + range + 2 * (c - start);
                    if (at + 2 > cmap.size()) return fail();
                    glyph = read_u16(cmap, at);
                    // A stored 0 means no glyph and has to stay 0, so the delta is added to other
                    // values only.
                    if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
                }
                if (glyph != 0 && glyph < glyph_count) out.push_back(c);
            }
        }
        return true;
    }
    if (format == 12) {
        if (offset + 16 > cmap.size()) return false;
        const std::size_t groups = read_u32(cmap, offset + 12);
        // Dividing the space left, rather than multiplying the count, cannot overflow even where
        // size_t has 32 bits. The check above keeps the subtraction from wrapping.
        if (groups > (cmap.size() - offset - 16) / 12) return false;
        uint64_t last = 0;
        for (std::size_t i = 0; i < groups; ++i) {
            const std::size_t at = offset + 16 + 12 * i;
            const uint32_t start = read_u32(cmap, at), end = read_u32(cmap, at + 4);
            const uint32_t glyph = read_u32(cmap, at + 8);
            // The bound on `end` also lets the loop below finish: with an end of 0xFFFFFFFF its
            // 32-bit counter would wrap and never pass it.
            if (start > end || end > 0x10FFFF || (i > 0 && start < last)) return fail();
            last = uint64_t(end) + 1;
            for (uint32_t c = start; c <= end; ++c) {
                // Summed in 64 bits, since a start glyph near the 32-bit limit could otherwise
                // wrap round to a small number that passes the test below.
                const uint64_t g = uint64_t(glyph) + (c - start);
                if (g != 0 && g < glyph_count) out.push_back(c);
            }
        }
        return true;
    }
    return false;
}

// UTF-16BE to UTF-8; nothing when a surrogate is unpaired. A trailing odd
// byte is not part of any unit and is dropped.
std::optional<std::string> decode_utf16be(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        char32_t unit = read_u16(bytes, 2 * i);
        if (unit >= 0xD800 && unit < 0xDC00) {
            if (i + 1 >= units) return std::nullopt;
            char32_t low = read_u16(bytes, 2 * (i + 1));
            if (low < 0xDC00 || low >= 0xE000) return std::nullopt;
            ++i;
            // Joins the ten bits carried by each half: D83D and DE00 give 0x10000 + 0xF400 + 0x200
            // = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            return std::nullopt;
        }
        append_utf8(out, unit);
    }
    return out;
}

// Changes only A to Z and keeps the byte length, so a position in the result is the same position
// in the input. trim_typographic_family relies on this when it cuts the original by lengths found
// in the lowered copy.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Lower case, because they are compared with lowered text.
constexpr std::string_view kStyleWords[] = {
    "normal", "italic",  "oblique",    "slanted",  "thin",  "th",     "hairline",  "light",
    "lt",     "regular", "medium",     "med",      "md",    "bold",   "bd",        "demi",
    "extb",   "black",   "blk",        "bk",       "heavy", "narrow", "condensed", "cond",
    "cn",     "cd",      "compressed", "expanded", "exp"};
// Adjacent string literals join silently when a comma is missing; the count catches that.
static_assert(std::size(kStyleWords) == 29);
// Order matters, since first_suffix takes the first match and not the longest. "ex" has to precede
// "x": for "foo-ex", matching "x" would leave "foo-e", which does not end in a separator, and the
// modifier would stay.
constexpr std::string_view kModifiers[] = {"extra", "ext", "ex",   "x",   "semi",
                                           "sem",   "sm",  "demi", "dem", "ultra"};

bool is_separator(char c) {
    return c == ' ' || c == '-' || c == '_';
}

// The first word of the list that ends `text`.
const std::string_view* first_suffix(std::span<const std::string_view> words,
                                     std::string_view text) {
    for (const std::string_view& word : words)
        if (text.ends_with(word)) return &word;
    return nullptr;
}

bool is_white_space(UChar32 c) {
    return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

// Steps by whole code points from both ends. Malformed UTF-8 decodes to a negative value, which
// stops the trimming on that side and is kept.
std::string_view trim_white_space(std::string_view text) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = int32_t(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(s, next, length, c);
        if (c < 0 || !is_white_space(c)) break;
        start = next;
    }
    int32_t end = length;
    // Going back no further than `start` makes text of nothing but white space come out empty.
    while (end > start) {
        int32_t prev = end;
        UChar32 c;
        U8_PREV(s, start, prev, c);
        if (c < 0 || !is_white_space(c)) break;
        end = prev;
    }
    return text.substr(std::size_t(start), std::size_t(end - start));
}

}  // namespace

// The index is not checked and must be below the face's charmap count. A negative format,
// FreeType's answer when it has none to give, is stored as 0.
CmapSubtableInfo freetype_cmap_subtable(FT_FaceRec_* face, std::size_t index) {
    FT_CharMap map = face->charmaps[index];
    FT_Long format = FT_Get_CMap_Format(map);
    return {map->platform_id, map->encoding_id, uint16_t(format < 0 ? 0 : format)};
}

void append_freetype_cmap_codepoints(FT_FaceRec_* face, std::size_t index,
                                     std::vector<uint32_t>& out) {
    FT_CharMap previous = face->charmap;
    // A charmap FreeType refuses to select, such as a variation selector subtable of format 14,
    // adds nothing.
    if (FT_Set_Charmap(face, face->charmaps[index]) != 0) return;
    FT_UInt glyph = 0;
    FT_ULong c = FT_Get_First_Char(face, &glyph);
    // FreeType reports the end of the walk through a glyph index of 0, not through the character
    // code.
    while (glyph != 0) {
        out.push_back(uint32_t(c));
        c = FT_Get_Next_Char(face, c, &glyph);
    }
    // A face without an active charmap keeps none (FT_Set_Charmap cannot
    // clear it).
    if (previous)
        FT_Set_Charmap(face, previous);
    else
        face->charmap = nullptr;
}

namespace {

// Reads a face through FreeType: tables loaded on first request, the
// charmaps walked with the face's active charmap put back afterwards.
class FreeTypeFaceView final : public FaceView {
  public:
    explicit FreeTypeFaceView(FT_Face face) : face_(face) {}

    // Results are cached by tag and limit together, so one tag asked for with two limits is loaded
    // twice. A failed load is cached too, as an empty optional, which differs from a present table
    // cut to zero bytes.
    std::optional<std::span<const uint8_t>> table(uint32_t tag, std::size_t limit) const override {
        for (const Loaded& known : tables_)
            if (known.tag == tag && known.limit == limit) return known.span();
        FT_ULong length = 0;
        Loaded loaded{tag, limit, std::nullopt};
        // With a null buffer and a length of 0 FreeType only reports the table's size; the second
        // call then reads at most `limit` bytes.
        if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) == 0) {
            length = std::min<FT_ULong>(length, limit);
            loaded.bytes.emplace(length);
            // A length of 0 would ask for the size again, so a request with limit 0 stops here and
            // tells only that the table exists.
            if (length > 0 && FT_Load_Sfnt_Table(face_, tag, 0, loaded.bytes->data(), &length) != 0)
                loaded.bytes.reset();
        }
        tables_.push_back(std::move(loaded));
        return tables_.back().span();
    }

    std::size_t cmap_subtable_count() const override { return std::size_t(face_->num_charmaps); }

    CmapSubtableInfo cmap_subtable(std::size_t index) const override {
        return freetype_cmap_subtable(face_, index);
    }

    void append_cmap_codepoints(std::size_t index, std::vector<uint32_t>& out) const override {
        append_freetype_cmap_codepoints(face_, index, out);
    }

  private:
    // Borrowed: the view does not close the face, which must outlive it.
    FT_Face face_;
    struct Loaded {
        uint32_t tag;
        std::size_t limit;
        std::optional<std::vector<uint8_t>> bytes;
        std::optional<std::span<const uint8_t>> span() const {
            if (!bytes) return std::nullopt;
            return std::span<const uint8_t>(*bytes);
        }
    };
    // Few tables are asked for, so a list serves; moving a vector keeps its
    // buffer, so handed-out spans stay valid.
    mutable std::vector<Loaded> tables_;
};

// One FreeType library per thread: a library must not be used by two
// threads at once.
FT_Library thread_library() {
    struct Holder {
        FT_Library library = nullptr;
        Holder() {
            if (FT_Init_FreeType(&library) != 0) library = nullptr;
        }
        ~Holder() {
            if (library) FT_Done_FreeType(library);
        }
    };
    // Built at the thread's first call and released when the thread ends. A failed start leaves it
    // null, and it is not tried again on that thread.
    thread_local Holder holder;
    return holder.library;
}

// A face opened on borrowed bytes, closed with the holder.
struct OpenedFace {
    FT_Face face = nullptr;
    // The bytes are not copied, so they must outlive this object. `face` stays null on failure,
    // and callers have to test it.
    OpenedFace(std::span<const uint8_t> data, FT_Long index) {
        FT_Library library = thread_library();
        // The size is passed as a signed long, which has 32 bits on some platforms.
        if (!library || data.size() > std::size_t(LONG_MAX)) return;
        FT_Open_Args args{};
        args.flags = FT_OPEN_MEMORY;
        args.memory_base = data.data();
        args.memory_size = FT_Long(data.size());
        if (FT_Open_Face(library, &args, index, &face) != 0) face = nullptr;
    }
    ~OpenedFace() {
        if (face) FT_Done_Face(face);
    }
    // A copy would close the same face a second time.
    OpenedFace(const OpenedFace&) = delete;
    OpenedFace& operator=(const OpenedFace&) = delete;
};

// Class 3 gives 750; anything outside 1 to 9 gives 1000, the same as class 5.
uint16_t stretch_of_width_class(uint16_t width_class) {
    static constexpr uint16_t kStretch[] = {500, 625, 750, 875, 1000, 1125, 1250, 1500, 2000};
    if (width_class >= 1 && width_class <= 9) return kStretch[width_class - 1];
    return 1000;
}

}  // namespace

// The length goes in before the characters, so the end of the family name cannot blur into the
// fields hashed after it.
void hash(Hasher128& hasher, const FaceDescription& description) {
    hasher.write_usize(description.family.size());
    hasher.write(description.family.data(), description.family.size());
    hash(hasher, description.variant);
    hasher.write_u32(description.flags);
    hash(hasher, description.coverage);
}

// Returns the first record in table order that has the wanted id and can be decoded; the language
// is not looked at. Records whose text leaves the table, or whose UTF-16 is broken, are passed
// over in favour of later ones.
std::optional<std::string> face_name(const FaceView& face, uint16_t name_id) {
    auto table = face.table(font_tag("name"));
    if (!table || table->size() < 6) return std::nullopt;
    std::span<const uint8_t> bytes = *table;
    std::size_t count = read_u16(bytes, 2);
    std::size_t storage = read_u16(bytes, 4);
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = 6 + 12 * i;
        // The header may promise more records than the table holds.
        if (at + 12 > bytes.size()) break;
        uint16_t platform = read_u16(bytes, at);
        uint16_t encoding = read_u16(bytes, at + 2);
        if (read_u16(bytes, at + 6) != name_id) continue;
        std::size_t length = read_u16(bytes, at + 8);
        std::size_t offset = storage + read_u16(bytes, at + 10);
        // The offset is compared first, so that the subtraction cannot wrap.
        if (offset > bytes.size() || length > bytes.size() - offset) continue;
        std::span<const uint8_t> text = bytes.subspan(offset, length);
        if (platform == 0 || (platform == 3 && (encoding == 0 || encoding == 1))) {
            if (auto decoded = decode_utf16be(text)) return decoded;
        } else if (platform == 1 && encoding == 0) {
            std::string out;
            decode_mac_roman(text, out);
            return out;
        }
    }
    return std::nullopt;
}

// Cuts style words off the end, pass by pass, until a pass removes nothing. "Foo Sans Semi-Bold
// Italic" first loses " Italic", then "-Bold" together with the modifier " Semi", and "Foo Sans"
// ends the loop. A word counts only when a separator stands before it or before its modifier:
// "Foo-XBold" becomes "Foo", while "Foobold" stays whole.
std::string trim_typographic_family(std::string_view name) {
    std::string_view t_text = trim_white_space(name);
    while (t_text.starts_with('.')) t_text.remove_prefix(1);
    const std::string lower = ascii_lower(t_text);
    const std::string_view l = lower;

    std::size_t trimmed = l.size();
    for (;;) {
        const std::size_t len = trimmed;
        std::size_t t = trimmed;
        bool shortened = false;
        while (const std::string_view* word = first_suffix(kStyleWords, l.substr(0, t))) {
            t -= word->size();
            shortened = true;
        }
        // A name made up of style words alone would vanish, so "Black" is kept as it is.
        if (!shortened || t == 0) break;
        if (is_separator(l[t - 1])) {
            t -= 1;
            trimmed = t;
        }
        if (const std::string_view* modifier = first_suffix(kModifiers, l.substr(0, t))) {
            std::size_t prefix = t - modifier->size();
            if (prefix > 0 && is_separator(l[prefix - 1])) trimmed = prefix - 1;
        }
        if (trimmed >= len) break;
    }
    return std::string(t_text.substr(0, trimmed));
}

// Gives nothing only when neither an override nor the name table supplies a family; other missing
// tables leave defaults in place. Name ids 6, 1 and 4 are the PostScript, family and full names.
std::optional<FaceDescription> describe_face_view(const FaceView& face) {
    const KnownFaceOverride* known = nullptr;
    if (auto postscript = face_name(face, 6)) known = known_face_override(*postscript);

    FaceDescription out;
    if (known && known->family) {
        out.family = std::string(*known->family);
    } else {
        auto family = face_name(face, 1);
        if (!family) return std::nullopt;
        out.family = trim_typographic_family(*family);
    }

    auto os2 = face.table(font_tag("OS/2"));
    if (known && known->style) {
        out.variant.style = *known->style;
    } else {
        std::string full = ascii_lower(face_name(face, 4).value_or(std::string()));
        bool has_selection = os2 && os2->size() >= 64;
        uint16_t selection = has_selection ? read_u16(*os2, 62) : 0;
        bool italic = (selection & 1) != 0 || full.find("italic") != std::string::npos;
        // Bit 9 marks oblique faces only from table version 4 on, so older tables are judged by
        // the full name alone.
        bool oblique = (has_selection && read_u16(*os2, 0) >= 4 && (selection & (1 << 9))) ||
                       full.find("oblique") != std::string::npos ||
                       full.find("slanted") != std::string::npos;
        // Italic wins when both are found.
        out.variant.style = italic    ? FontStyle::Italic
                            : oblique ? FontStyle::Oblique
                                      : FontStyle::Normal;
    }

    if (known && known->weight) {
        out.variant.weight.value = *known->weight;
    } else if (os2) {
        // A table too short to hold the class counts as 0, which the clamp raises to 100; 950
        // becomes 900.
        uint16_t weight_class = os2->size() >= 6 ? read_u16(*os2, 4) : 0;
        out.variant.weight.value = std::clamp<uint16_t>(weight_class, 100, 900);
    }

    if (known && known->stretch) {
        out.variant.stretch.value = *known->stretch;
    } else if (os2 && os2->size() >= 8) {
        out.variant.stretch.value = stretch_of_width_class(read_u16(*os2, 6));
    }

    // Only the fixed headers are read: `post` may hold every glyph name.
    if (auto post = face.table(font_tag("post"), 32);
        post && post->size() >= 16 && read_u32(*post, 12) != 0)
        out.flags |= face_flag_monospace;
    // These bytes open the PANOSE classification: kind 2 is Latin text, whose serif styles 2 to 10
    // have serifs.
    if (os2 && os2->size() >= 45 && (*os2)[32] == 2 && (*os2)[33] >= 2 && (*os2)[33] <= 10)
        out.flags |= face_flag_serif;
    // Limit 0 asks only whether the table is there, without reading it.
    if (face.table(font_tag("MATH"), 0)) out.flags |= face_flag_math;
    if (face.table(font_tag("fvar"), 0)) out.flags |= face_flag_variable;

    // FreeType's charmaps are the table's records in order (those it could
    // not read left out), then those it makes up (for CFF faces). A charmap
    // is read from the table when the record at its place is the same
    // subtable and the glyph count is known, and walked otherwise.
    std::optional<std::span<const uint8_t>> cmap = face.table(font_tag("cmap"));
    // Six bytes reach just past the glyph count at offset 4.
    std::optional<std::span<const uint8_t>> maxp = face.table(font_tag("maxp"), 6);
    std::size_t records = 0;
    if (cmap && cmap->size() >= 4 && maxp && maxp->size() >= 6) {
        records = read_u16(*cmap, 2);
        // When the records do not fit the table none is used, and the charmaps below are walked
        // through FreeType.
        if (4 + 8 * records > cmap->size()) records = 0;
    }
    const uint32_t glyph_count = records ? read_u16(*maxp, 4) : 0;
    std::vector<std::size_t> read_offsets;
    std::vector<uint32_t> codepoints;
    for (std::size_t i = 0; i < face.cmap_subtable_count(); ++i) {
        CmapSubtableInfo info = face.cmap_subtable(i);
        // Platform 0 is Unicode; platform 3 is Windows, with encoding 1 for the basic plane and 10
        // for the full range.
        bool unicode =
            info.platform == 0 || (info.platform == 3 && info.encoding == 1) ||
            (info.platform == 3 && info.encoding == 10 && (info.format == 12 || info.format == 13));
        if (!unicode) continue;
        // Subtables list their code points in order; merging each into the
        // sorted front spares the coverage its sort.
        auto middle = std::ptrdiff_t(codepoints.size());
        // Records of 8 bytes follow a 4-byte header: platform, encoding, then the subtable's
        // offset. Record 2 starts at 20 and has its offset at 24.
        const std::size_t record = 4 + 8 * i;
        const std::size_t offset = i < records ? read_u32(*cmap, record + 4) : 0;
        // The tests run in this order because the format may be read only once the offset is known
        // to lie inside the table.
        if (i < records && read_u16(*cmap, record) == info.platform &&
            read_u16(*cmap, record + 2) == info.encoding && offset + 2 <= cmap->size() &&
            read_u16(*cmap, offset) == info.format) {
            // Records often share a subtable: one read covers them all.
            if (std::find(read_offsets.begin(), read_offsets.end(), offset) != read_offsets.end())
                continue;
            read_offsets.push_back(offset);
            // A refused subtable has appended nothing, so walking the same charmap afterwards adds
            // no code point twice.
            if (!append_subtable_codepoints(*cmap, offset, glyph_count, codepoints))
                face.append_cmap_codepoints(i, codepoints);
        } else {
            face.append_cmap_codepoints(i, codepoints);
        }
        // Merging keeps repeats: a code point listed by two different subtables reaches
        // coverage_from_codepoints twice.
        if (std::is_sorted(codepoints.begin() + middle, codepoints.end()))
            std::inplace_merge(codepoints.begin(), codepoints.begin() + middle, codepoints.end());
    }
    out.coverage = coverage_from_codepoints(std::move(codepoints));
    return out;
}

// The view lasts only for this call, and the face keeps its active charmap.
std::optional<FaceDescription> describe_face(FT_FaceRec_* face) {
    if (!face) return std::nullopt;
    FreeTypeFaceView view(face);
    return describe_face_view(view);
}

std::optional<FaceDescription> describe_face_data(std::span<const uint8_t> data, uint32_t index) {
    if (index > uint32_t(0xFFFF)) return std::nullopt;  // FreeType keeps the face index in 16 bits
    OpenedFace opened(data, FT_Long(index));
    if (!opened.face) return std::nullopt;
    return describe_face(opened.face);
}

// A face index of -1 makes FreeType recognise the format and fill in the number of faces without
// choosing one. Data it cannot open counts as 0 faces.
uint32_t font_face_count(std::span<const uint8_t> data) {
    OpenedFace opened(data, -1);
    if (!opened.face || opened.face->num_faces < 0) return 0;
    return uint32_t(opened.face->num_faces);
}

}  // namespace quorel
