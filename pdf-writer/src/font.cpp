/*
 * Loads font faces with HarfBuzz, gives each face a document uses an index, and writes the faces
 * as PDF font objects. Font::from_bytes reads the metrics once into a FontData that copies of the
 * Font share. DocState::font_for registers the face and, unless it is a Type 3 one, reserves its
 * object id, so content can refer to it early. write_fonts runs once the glyphs in use are known:
 * it draws SVG glyphs first, then cuts each remaining face down to its glyphs and writes it. The
 * subsets go through a cache shared by all documents of the process.
 */
#include <hb-ot.h>
#include <hb-subset.h>

#include <cmath>
#include <expected>
#include <list>
#include <mutex>

#include "state.hpp"

namespace pdfw {

// The null checks matter because from_bytes can return early with only some of the three made.
// This body runs before the members are destroyed, so the bytes the blob borrows are still there
// while it is released.
FontData::~FontData() {
    if (font) hb_font_destroy(font);
    if (face) hb_face_destroy(face);
    if (blob) hb_blob_destroy(blob);
}

namespace {

// A face's program cut down to a glyph set, and the same deflated.
struct Subset {
    // Kept beside the deflated form because uncompressed output, /Length1 and the extraction of a
    // bare CFF table need the plain bytes.
    std::string program;
    std::string deflated;
};

// Subsetting and deflating a face is the costliest part of finishing a
// document, and the next document of an edited source mostly shows the same
// glyphs: the last subsets made are kept, by face and glyph set. An entry
// holds the face's bytes, so that their address names them while it lives.
class SubsetCache {
  public:
    // A linear search, short because the list is bounded. The result is shared, so a caller can go
    // on using a subset after its entry is dropped.
    std::shared_ptr<const Subset> find(const FontData& fd,
                                       const std::vector<std::uint16_t>& glyphs) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (!same_face(*it, fd) || it->glyphs != glyphs) continue;
            // splice relinks the node without copying it, and the entry found is then the front
            // one.
            entries_.splice(entries_.begin(), entries_, it);  // most recently used first
            return entries_.front().subset;
        }
        return nullptr;
    }
    void keep(const FontData& fd, std::vector<std::uint16_t> glyphs,
              std::shared_ptr<const Subset> subset) {
        // The lock covers only the list change; subset_of does its slow work between find and keep
        // without it. Two threads missing the same key may therefore both insert, and find then
        // meets the newer entry first.
        std::lock_guard lock(mutex_);
        entries_.push_front({fd.bytes, fd.index, std::move(glyphs), std::move(subset)});
        // The back is the entry unused for longest, since both find and keep put theirs at the
        // front.
        if (entries_.size() > kEntries) entries_.pop_back();
    }

  private:
    // This also bounds how many font files the cache keeps in memory, as an entry holds the whole
    // file's bytes and not just the subset.
    static constexpr std::size_t kEntries = 32;
    struct Entry {
        SharedBytes bytes;
        std::uint32_t index;
        std::vector<std::uint16_t> glyphs;
        std::shared_ptr<const Subset> subset;
    };
    // Compares the address and size of the bytes, not their content, so equal files in two buffers
    // count as two faces. The index tells apart the faces of one collection file.
    static bool same_face(const Entry& e, const FontData& fd) {
        return e.bytes.data.data() == fd.bytes.data.data() &&
               e.bytes.data.size() == fd.bytes.data.size() && e.index == fd.index;
    }
    std::mutex mutex_;
    std::list<Entry> entries_;
};

// The subset of a face with the glyphs (ids kept), or why there is none.
std::expected<std::shared_ptr<const Subset>, const char*> subset_of(
    const FontData& fd, const std::set<std::uint16_t>& glyph_set) {
    static SubsetCache* const cache = new SubsetCache;  // never torn down: threads may outlive main
    // A set iterates in ascending order without duplicates, so equal glyph sets give equal vectors
    // and can be compared as cache keys.
    std::vector<std::uint16_t> glyphs(glyph_set.begin(), glyph_set.end());
    if (auto kept = cache->find(fd, glyphs)) return kept;
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    if (!input) return std::unexpected("out of memory");
    // The set belongs to the input and goes with it, so it is not destroyed here.
    hb_set_t* gs = hb_subset_input_glyph_set(input);
    for (auto g : glyphs) hb_set_add(gs, g);
    // Glyph ids stay as they are so that CIDs equal glyph ids.
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS | HB_SUBSET_FLAGS_NO_HINTING);
    // The page content places glyphs by id, so tables for layout, kerning and vertical metrics
    // would only add size. A tag listed here disappears from the embedded file.
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* t :
         {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx", "DSIG", "vhea", "vmtx"})
        hb_set_add(drop, HB_TAG(t[0], t[1], t[2], t[3]));
    hb_face_t* sub = hb_subset_or_fail(fd.face, input);
    // Released before the result is checked, so that the failing path frees it too.
    hb_subset_input_destroy(input);
    if (!sub) return std::unexpected("subsetting failed");
    // Serialises the subset face into one font file. The data pointer below belongs to this blob,
    // hence the copy into program before the blob is destroyed.
    hb_blob_t* blob = hb_face_reference_blob(sub);
    unsigned len = 0;
    const char* data = hb_blob_get_data(blob, &len);
    auto out = std::make_shared<Subset>();
    out->program.assign(data ? data : "", data ? len : 0);
    hb_blob_destroy(blob);
    hb_face_destroy(sub);
    if (out->program.empty()) return std::unexpected("subsetting produced no font");
    out->deflated = detail::deflate(out->program);
    // Only successes get here: a face that fails to subset is tried again at the next request.
    cache->keep(fd, std::move(glyphs), out);
    return out;
}

std::uint16_t be16(const char* p) {
    // Through unsigned char, since a plain char may be signed and a byte from 0x80 up would spread
    // its sign over the high bits. The bytes 03 E8 give 3 * 256 + 232 = 1000.
    return static_cast<std::uint16_t>((static_cast<unsigned char>(p[0]) << 8) |
                                      static_cast<unsigned char>(p[1]));
}

std::string table(hb_face_t* face, const char tag[4]) {
    // For a missing table HarfBuzz returns an empty blob, not null, so the result is an empty
    // string; callers check the size before reading offsets.
    hb_blob_t* b = hb_face_reference_table(face, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    unsigned len = 0;
    const char* data = hb_blob_get_data(b, &len);
    std::string out(data ? data : "", data ? len : 0);
    hb_blob_destroy(b);
    return out;
}

// Whether the face has a table, read from the table directory alone: the
// table's bytes are left untouched (a CFF table is most of its file).
bool has_table(hb_face_t* face, const char tag[4]) {
    hb_blob_t* b = hb_face_reference_table(face, HB_TAG(tag[0], tag[1], tag[2], tag[3]));
    const bool present = hb_blob_get_length(b) > 0;
    hb_blob_destroy(b);
    return present;
}

// Names in PDF must be plain ASCII without delimiters.
std::string clean_name(std::string_view n) {
    std::string out;
    for (char c : n) {
        // Bytes outside ASCII fail one of the first two tests whether char is signed or not.
        // Spaces go as well: "My Font(1)" becomes "MyFont1".
        if (c > 0x20 && c < 0x7f && c != '[' && c != ']' && c != '(' && c != ')' && c != '{' &&
            c != '}' && c != '<' && c != '>' && c != '/' && c != '%' && c != '#')
            out += c;
    }
    return out.empty() ? "Font" : out;
}

}  // namespace

std::expected<Font, std::string> Font::from_bytes(SharedBytes bytes, std::uint32_t index) {
    if (bytes.data.size() > kMaxFontBytes)
        return std::unexpected(std::string("the font file is too large"));
    // Held by a shared pointer from the start, so that each early return below releases the
    // HarfBuzz objects made so far through the destructor.
    auto d = std::make_shared<FontData>();
    d->bytes = bytes;
    d->index = index;
    // The blob borrows the caller's bytes; FontData keeps them alive.
    d->blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data.data()),
                             static_cast<unsigned>(bytes.data.size()), HB_MEMORY_MODE_READONLY,
                             nullptr, nullptr);
    // Data that HarfBuzz does not recognise as a font counts zero faces, so even index 0 is
    // refused here.
    if (index >= hb_face_count(d->blob))
        return std::unexpected("the font file has no face " + std::to_string(index));
    d->face = hb_face_create(d->blob, index);
    d->glyph_count = hb_face_get_glyph_count(d->face);
    // HarfBuzz puts 1000 in place of a value outside the allowed range, so the later division by
    // it never meets zero.
    d->units_per_em = static_cast<std::uint16_t>(hb_face_get_upem(d->face));
    if (d->glyph_count == 0) return std::unexpected(std::string("the font has no glyphs"));
    std::string head = table(d->face, "head");
    // 54 bytes is the full length of a head table, so the bounding box read at 36 to 43 lies
    // inside it.
    if (head.size() < 54) return std::unexpected(std::string("the font has no valid head table"));
    // The corners are signed 16-bit values in the order xMin, yMin, xMax, yMax: the bytes FF 38
    // read as 65336 and become -200.
    for (int i = 0; i < 4; ++i)
        d->bbox[i] = static_cast<std::int16_t>(be16(head.data() + 36 + 2 * i));
    d->font = hb_font_create(d->face);
    // With the scale equal to the em size, HarfBuzz answers in font units; write_fonts converts
    // these to thousandths of an em.
    hb_font_set_scale(d->font, d->units_per_em, d->units_per_em);
    // One slot per glyph, filled by Font::advance on first use. The marker value means not asked
    // yet, so every slot must hold it before the font is handed out.
    d->advances = std::make_unique<std::atomic<std::int32_t>[]>(d->glyph_count);
    for (std::uint32_t g = 0; g < d->glyph_count; ++g)
        d->advances[g].store(FontData::kUnknownAdvance, std::memory_order_relaxed);
    std::string os2 = table(d->face, "OS/2");
    // The embedding permissions lie at offset 8. A missing or shorter table leaves the field at
    // its default.
    if (os2.size() >= 10) d->fs_type = be16(os2.data() + 8);
    // A CFF2 face counts as CFF too. The flag later decides between /FontFile3 with CIDFontType0
    // and /FontFile2 with CIDFontType2.
    d->cff = has_table(d->face, "CFF ") || has_table(d->face, "CFF2");
    d->color = hb_ot_color_has_layers(d->face) || hb_ot_color_has_png(d->face);
    d->svg = hb_ot_color_has_svg(d->face);
    hb_position_t v = 0;
    if (hb_ot_metrics_get_position(d->font, HB_OT_METRICS_TAG_HORIZONTAL_ASCENDER, &v))
        d->ascender = float(v);
    if (hb_ot_metrics_get_position(d->font, HB_OT_METRICS_TAG_HORIZONTAL_DESCENDER, &v))
        d->descender = float(v);
    // Must come after the ascender, which stands in when the font gives no cap height.
    if (hb_ot_metrics_get_position(d->font, HB_OT_METRICS_TAG_CAP_HEIGHT, &v))
        d->cap_height = float(v);
    else
        d->cap_height = d->ascender;
    d->italic_angle = hb_style_get_value(d->font, HB_STYLE_TAG_SLANT_ANGLE);
    char name[256];
    // On entry the buffer size, on return the length of the text without its terminator. If the
    // font has no such name it becomes 0, and clean_name supplies "Font".
    unsigned len = sizeof name;
    hb_ot_name_get_utf8(d->face, HB_OT_NAME_ID_POSTSCRIPT_NAME, HB_LANGUAGE_INVALID, &len, name);
    d->postscript_name = clean_name(std::string_view(name, len));
    Font f;
    f.data_ = std::move(d);
    return f;
}

std::string_view Font::postscript_name() const {
    return data_->postscript_name;
}
std::uint32_t Font::glyph_count() const {
    return data_->glyph_count;
}
std::uint16_t Font::units_per_em() const {
    return data_->units_per_em;
}
std::int32_t Font::advance(std::uint16_t glyph) const {
    // The advances array has glyph_count slots, so an id beyond it goes straight to HarfBuzz and
    // is not stored.
    if (glyph >= data_->glyph_count) return hb_font_get_glyph_h_advance(data_->font, glyph);
    // Every thread that asks first gets the same answer and stores it.
    std::atomic<std::int32_t>& slot = data_->advances[glyph];
    // Relaxed order is enough: the number itself is all that passes between threads, and no other
    // data depends on seeing it.
    std::int32_t known = slot.load(std::memory_order_relaxed);
    if (known == FontData::kUnknownAdvance) {
        known = hb_font_get_glyph_h_advance(data_->font, glyph);
        slot.store(known, std::memory_order_relaxed);
    }
    return known;
}
bool Font::restricted_license() const {
    // Tests the low four bits as a whole, so restricted means that bit alone: 0x0002 and 0x0102
    // match, while 0x0006, which also grants another permission, does not.
    return (data_->fs_type & 0x000F) == 0x0002;
}
bool Font::has_color_glyphs() const {
    return data_->color || data_->svg;
}

// Looks first for this very FontData, then for another one over the same bytes and face index, so
// that a face loaded twice is embedded once. The returned index is the position in fonts and stays
// the same, as entries are added at the end.
std::uint32_t DocState::font_for(const Font& f) {
    auto it = font_index.find(&f.data());
    if (it != font_index.end()) return it->second;
    const std::pair face{f.data().bytes.data.data(), f.data().index};
    if (auto same = face_index.find(face); same != face_index.end()) {
        font_index.emplace(&f.data(), same->second);
        return same->second;
    }
    auto i = static_cast<std::uint32_t>(fonts.size());
    // The id reserved here is filled by the last step of write_fonts. A Type 3 face gets 0, since
    // write_type3 handles it and that step is not reached.
    fonts.push_back({f, as_type3(f.data()) ? 0 : alloc(), {}, {}, {}, {}, {}, {}, {}, {}});
    font_index.emplace(&f.data(), i);
    face_index.emplace(face, i);
    // Reached only when a face is new to the document, so the restriction is reported once per
    // face and not at each use.
    if (profile.pdfa && !recording && f.restricted_license())
        validation.add({ValidationKind::RestrictedLicense, std::nullopt, {}, f, 0, {}});
    return i;
}

namespace {

std::string to_unicode_cmap(const std::map<std::uint16_t, std::u32string>& map) {
    std::string s =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo << "
        "/Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def\n/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<std::uint16_t, std::u32string>> entries(map.begin(), map.end());
    // A CMap block may hold at most 100 entries: 250 mappings are written as blocks of 100, 100
    // and 50.
    for (std::size_t i = 0; i < entries.size(); i += 100) {
        std::size_t n = std::min<std::size_t>(100, entries.size() - i);
        s += std::to_string(n) + " beginbfchar\n";
        for (std::size_t k = i; k < i + n; ++k) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "<%04X>", entries[k].first);
            s += buf;
            // The text is UTF-16BE, so one glyph can stand for several characters: glyph 5 mapped
            // to "fi" gives "<0005> <00660069>".
            s += " <" + detail::hex(detail::utf16be(entries[k].second)) + ">\n";
        }
        s += "endbfchar\n";
    }
    s += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return s;
}

}  // namespace

void DocState::write_fonts() {
    // SVG glyphs are drawn before any font is written, until no drawing brings
    // in further glyphs: text inside an SVG glyph may use any font, this one
    // included, and a font written before it would miss those glyphs. By index:
    // drawing may add fonts and so move the list.
    for (bool more = true; more;) {
        more = false;
        for (std::size_t fi = 0; fi < fonts.size(); ++fi) {
            // A copy, not a reference: svg_glyph_form may add fonts, and the vector would then
            // move its elements.
            const Font font = fonts[fi].font;
            if (!as_type3(font.data()) || !font.data().svg || !settings.svg_glyphs) continue;
            // The size is read again at each turn, because drawing one glyph can append others to
            // this same list.
            for (std::size_t i = 0; i < fonts[fi].t3_order.size(); ++i) {
                std::uint16_t glyph = fonts[fi].t3_order[i];
                if (fonts[fi].svg_forms.contains(glyph)) continue;
                std::uint32_t form = svg_glyph_form(font, glyph);
                fonts[fi].svg_forms[glyph] = form;
                // Asks for another full pass, as the drawing may have added glyphs to a font
                // already passed. The loop ends after a pass that draws nothing.
                more = true;
            }
        }
    }
    for (std::size_t fi = 0; fi < fonts.size(); ++fi) {
        if (as_type3(fonts[fi].font.data())) {
            write_type3(fi);
            continue;
        }
        auto& df = fonts[fi];
        const FontData& fd = df.font.data();
        std::set<std::uint16_t> glyphs = df.glyphs;
        // Glyph 0 is the font's fallback glyph and belongs in every subset. It survives the range
        // filter below, since from_bytes refuses a font without glyphs.
        glyphs.insert(0);
        for (auto it = glyphs.begin(); it != glyphs.end();)
            it = *it >= fd.glyph_count ? glyphs.erase(it) : std::next(it);

        auto subset = subset_of(fd, glyphs);
        if (!subset) {
            fail(errors::FontFailed{df.font, subset.error()});
            continue;
        }
        const std::string& program = (*subset)->program;
        // The program as set_stream writes it, deflated once per subset.
        auto embed = [&](std::uint32_t id, const std::string& dict) {
            if (profile.compress)
                set_encoded_stream(id, dict, (*subset)->deflated, "/FlateDecode");
            else
                set_stream(id, dict, program, false);
        };

        // The tag comes from the name and the glyph ids alone, so the same subset gets the same
        // tag in each run.
        detail::Hash128 h;
        h.feed(fd.postscript_name);
        for (auto g : glyphs) h.feed(std::string_view(reinterpret_cast<const char*>(&g), 2));
        std::string tag;
        std::uint64_t v = h.a;
        // Six base-26 digits, lowest first: a value of 28 gives 'C' (28 % 26 = 2), then 'B', then
        // four times 'A', so "CBAAAA".
        for (int i = 0; i < 6; ++i, v /= 26) tag += static_cast<char>('A' + v % 26);
        std::string base = tag + "+" + fd.postscript_name;

        // PDF measures glyphs in thousandths of an em: at 2048 units per em an advance of 1229
        // becomes 600.
        double scale = 1000.0 / fd.units_per_em;
        auto sc = [&](double x) { return detail::format_real(std::round(x * scale)); };

        std::uint32_t file_id = alloc(), desc_id = alloc(), cid_id = alloc(), tu_id = alloc();
        bool opentype_allowed = profile.version >= PdfVersion::Pdf16;
        if (fd.cff && opentype_allowed) {
            embed(file_id, "/Subtype /OpenType");
        } else if (fd.cff) {
            // Before PDF 1.6 only the bare CFF program may be embedded.
            hb_blob_t* sb = hb_blob_create(program.data(), static_cast<unsigned>(program.size()),
                                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
            // Opens the subset just made, not the original face, so the extracted table holds just
            // the glyphs in use. table() copies the bytes, so face and blob can go at once.
            hb_face_t* sf = hb_face_create(sb, 0);
            std::string cff = table(sf, "CFF ");
            hb_face_destroy(sf);
            hb_blob_destroy(sb);
            if (cff.empty()) {
                fail(errors::FontFailed{df.font, "the font has no CFF table to embed"});
                continue;
            }
            set_stream(file_id, "/Subtype /CIDFontType0C", cff, profile.compress);
        } else {
            // /Length1 is the length of the program before compression, whichever form embed
            // writes.
            embed(file_id, "/Length1 " + std::to_string(program.size()));
        }
        std::string desc = "<< /Type /FontDescriptor /FontName ";
        syn.name(desc, base);
        int flags = 4;  // symbolic: glyphs are addressed by id, not by a standard encoding
        if (fd.italic_angle != 0) flags |= 64;
        desc += " /Flags " + std::to_string(flags) + " /FontBBox [" + sc(fd.bbox[0]) + " " +
                sc(fd.bbox[1]) + " " + sc(fd.bbox[2]) + " " + sc(fd.bbox[3]) + "] /ItalicAngle " +
                detail::format_real(fd.italic_angle) + " /Ascent " + sc(fd.ascender) +
                " /Descent " + sc(fd.descender) + " /CapHeight " + sc(fd.cap_height) +
                " /StemV 80 " + (fd.cff ? "/FontFile3 " : "/FontFile2 ") + std::to_string(file_id) +
                " 0 R";
        if (profile.pdfa1) {
            // PDF/A-1 wants the set of CIDs present in a subset.
            std::string bits((glyphs.empty() ? 0 : *glyphs.rbegin()) / 8 + 1, '\0');
            // One bit per CID, highest bit first: glyph 10 sets 0x80 >> 2 = 0x20 in byte 1.
            for (auto g : glyphs) bits[g / 8] = static_cast<char>(bits[g / 8] | (0x80 >> (g % 8)));
            std::uint32_t set_id = alloc();
            set_stream(set_id, "", bits, profile.compress);
            desc += " /CIDSet " + std::to_string(set_id) + " 0 R";
        }
        desc += " >>";
        set_object(desc_id, desc);

        // Widths, grouped in runs of consecutive ids.
        std::string w = "[";
        std::size_t w_elems = 0;
        // Glyphs 0, 3 and 4 with widths 500, 600 and 610 give "[0 [500] 3 [600 610] ]". The inner
        // loop takes at least the glyph it starts from, so run is never empty when its last space
        // is cut.
        for (auto it = glyphs.begin(); it != glyphs.end();) {
            std::uint16_t first = *it;
            std::string run;
            std::size_t n = 0;
            std::uint16_t expect = first;
            while (it != glyphs.end() && *it == expect) {
                run += sc(df.font.advance(*it)) + " ";
                ++it;
                ++expect;
                ++n;
            }
            syn.array_size(n);
            w += std::to_string(first) + " [" + run.substr(0, run.size() - 1) + "] ";
            // A run adds two elements to the outer array, its first id and its list of widths, so
            // the example above counts four.
            w_elems += 2;
        }
        syn.array_size(w_elems);
        w += "]";
        std::string cid = "<< /Type /Font /Subtype " +
                          std::string(fd.cff ? "/CIDFontType0" : "/CIDFontType2") + " /BaseFont ";
        syn.name(cid, base);
        // The identity mapping holds because subsetting kept the glyph ids. The default width of 0
        // touches no glyph of the subset, as /W lists them all.
        cid +=
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
            "/FontDescriptor " +
            std::to_string(desc_id) + " 0 R /DW 0 /W " + w +
            (fd.cff ? "" : " /CIDToGIDMap /Identity") + " >>";
        set_object(cid_id, cid);
        set_stream(tu_id, "", to_unicode_cmap(df.to_unicode), profile.compress);
        std::string t0 = "<< /Type /Font /Subtype /Type0 /BaseFont ";
        syn.name(t0, base);
        t0 += " /Encoding /Identity-H /DescendantFonts [" + std::to_string(cid_id) +
              " 0 R] /ToUnicode " + std::to_string(tu_id) + " 0 R >>";
        set_object(df.type0_id, t0);
    }
}

}  // namespace pdfw
