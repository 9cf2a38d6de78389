// Private fontconfig configurations for the text of SVG images.
#include "svg_fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <glib.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "quorel/foundations/hash.hpp"
#include "quorel/text/font/font.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/font/unicode_case.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/loaded_library.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/xml_escape.hpp"

namespace quorel {

namespace {

// Pango's, fontconfig's and GObject's calls, found through pangocairo (which
// links the others) when an SVG image first draws text: a document without
// one spares Pango and what it pulls in.
struct FontMapCalls {
    decltype(&pango_cairo_font_map_new_for_font_type) font_map_new_for_font_type;
    decltype(&pango_cairo_font_map_get_default) font_map_get_default;
    decltype(&pango_cairo_font_map_set_default) font_map_set_default;
    decltype(&pango_fc_font_map_set_config) fc_font_map_set_config;
    decltype(&FcConfigCreate) config_create;
    decltype(&FcConfigParseAndLoadFromMemory) config_parse_and_load_from_memory;
    decltype(&FcConfigAppFontAddFile) config_app_font_add_file;
    decltype(&FcConfigBuildFonts) config_build_fonts;
    decltype(&g_object_ref) object_ref;
    decltype(&g_object_unref) object_unref;
};

// Found once; null when Pango cannot be loaded or lacks one of them.
const FontMapCalls* font_map_calls() {
    // A local static is initialised once, under the language's own lock, so threads may race to
    // the first call. A null result is kept as well: once the load has failed, later calls return
    // null without trying again.
    static const FontMapCalls* const calls = loaded_calls<FontMapCalls>(
        QUOREL_PANGOCAIRO_LIBRARY, [](void* library, FontMapCalls& found) {
            // The chain stops at the first name not found, so the table is accepted only with each
            // pointer filled. Callers therefore test the table for null and not the single calls.
            return find_loaded_call(library, "pango_cairo_font_map_new_for_font_type",
                                    found.font_map_new_for_font_type) &&
                   find_loaded_call(library, "pango_cairo_font_map_get_default",
                                    found.font_map_get_default) &&
                   find_loaded_call(library, "pango_cairo_font_map_set_default",
                                    found.font_map_set_default) &&
                   find_loaded_call(library, "pango_fc_font_map_set_config",
                                    found.fc_font_map_set_config) &&
                   find_loaded_call(library, "FcConfigCreate", found.config_create) &&
                   find_loaded_call(library, "FcConfigParseAndLoadFromMemory",
                                    found.config_parse_and_load_from_memory) &&
                   find_loaded_call(library, "FcConfigAppFontAddFile",
                                    found.config_app_font_add_file) &&
                   find_loaded_call(library, "FcConfigBuildFonts", found.config_build_fonts) &&
                   find_loaded_call(library, "g_object_ref", found.object_ref) &&
                   find_loaded_call(library, "g_object_unref", found.object_unref);
        });
    return calls;
}

// Both the written faces ("fonts") and fontconfig's own cache ("fontconfig") live below this
// directory. The GLib call here is a direct one and does not go through the table above.
std::filesystem::path cache_root() {
    return std::filesystem::path(g_get_user_cache_dir()) / "tarvel";
}

std::string hex(const Hash128& h) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    // High half first and, within each half, the top four bits first. Leading zeros are kept, so
    // the name always has 32 digits: hi 1 and lo 10 give fifteen zeros, "1", fifteen zeros, "a".
    for (uint64_t part : {h.hi, h.lo})
        for (int shift = 60; shift >= 0; shift -= 4) out += digits[(part >> shift) & 15];
    return out;
}

// The bytes at `path`, written through a temporary file and a rename so
// that no reader ever sees half a face.
bool write_once(const std::filesystem::path& path, std::span<const uint8_t> data) {
    std::error_code ec;
    // An existing file is taken as complete without reading it. That holds because the caller
    // names the file by the hash of its bytes and the file gets that name only through the rename
    // below.
    if (std::filesystem::exists(path, ec)) return true;
    std::filesystem::create_directories(path.parent_path(), ec);
    // mkstemp needs the six X at the end and overwrites them in place with a unique suffix. The
    // temporary file sits beside its target so that the rename stays within one file system. If
    // the directory could not be created, mkstemp fails and reports it.
    std::string temporary = path.string() + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    size_t written = 0;
    while (written < data.size()) {
        // A write may take fewer bytes than offered, so the loop goes on from where the last one
        // stopped. An error or a zero ends it, and the size check after the close notices the
        // shortfall.
        ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    ::close(fd);
    // Two writers of the same face each have their own temporary file, and the later rename just
    // replaces the target with equal bytes. On failure the temporary file is removed so that none
    // pile up in the cache.
    if (written != data.size() || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

FcConfig* make_config(const FontMapCalls& calls, const std::vector<std::string>& files,
                      const std::vector<SharedString>& families) {
    FcConfig* config = calls.config_create();
    std::string prefer;
    for (const SharedString& family : families)
        prefer += "<family>" + xml_escaped(family.view()) + "</family>";
    std::string strings;
    for (const SharedString& family : families)
        strings += "<string>" + xml_escaped(family.view()) + "</string>";
    // Family names and the cache path are put into markup, so they are escaped: a bare "&" in a
    // name would make the whole configuration unparsable.
    std::string xml = "<?xml version=\"1.0\"?><fontconfig><cachedir>" +
                      xml_escaped((cache_root() / "fontconfig").string()) + "</cachedir>";
    if (!families.empty()) {
        // append_last puts the document families behind those the text asks for, so a requested
        // family is still tried first and these serve as the fallback, in list order.
        xml += "<match target=\"pattern\"><edit name=\"family\" mode=\"append_last\">" + strings +
               "</edit></match>";
        // An alias for each generic name leads to the same families. With binding "same" they
        // match as strongly as the generic name itself did.
        for (const char* generic : {"serif", "sans-serif", "cursive", "fantasy", "monospace"})
            xml += std::string("<alias binding=\"same\"><family>") + generic + "</family><prefer>" +
                   prefer + "</prefer></alias>";
    }
    xml += "</fontconfig>";
    calls.config_parse_and_load_from_memory(config, reinterpret_cast<const FcChar8*>(xml.c_str()),
                                            FcFalse);
    // The XML names no font directory, so the faces added here are the only ones this
    // configuration can match.
    for (const std::string& file : files)
        calls.config_app_font_add_file(config, reinterpret_cast<const FcChar8*>(file.c_str()));
    calls.config_build_fonts(config);
    return config;
}

// Each list is preceded by its length, which keeps the border between them in the key: files {a}
// with families {b} write 1, a, 1, b, while files {a, b} with no family write 2, a, b, 0. The
// order within a list counts too.
Hash128 key_of(const std::vector<std::string>& files, const std::vector<SharedString>& families) {
    Hasher128 h;
    h.write_u64(files.size());
    for (const std::string& f : files) h.write_str(f);
    h.write_u64(families.size());
    for (const SharedString& f : families) h.write_str(f.view());
    return h.finish128();
}

// One configuration per key for the process; never torn down.
FcConfig* config_for(const FontMapCalls& calls, const Hash128& key,
                     const std::vector<std::string>& files,
                     const std::vector<SharedString>& families) {
    static std::mutex lock;
    static NoDestructor<std::map<std::pair<uint64_t, uint64_t>, FcConfig*>> configs;
    // Held while the configuration is built as well, so a second thread with the same key waits
    // for the finished one and does not build its own.
    std::lock_guard hold(lock);
    // A new key gets a null slot, which marks it as not built yet.
    auto& slot = (*configs)[{key.hi, key.lo}];
    if (!slot) slot = make_config(calls, files, families);
    return slot;
}

// Pango font maps may not be shared between threads: one per thread and key.
struct ThreadMaps {
    // Each entry owns the reference its creation returned; the destructor gives it back when the
    // thread ends.
    std::map<std::pair<uint64_t, uint64_t>, PangoFontMap*> maps;
    ~ThreadMaps() {
        // Maps were made with the calls found.
        for (auto& [key, map] : maps) font_map_calls()->object_unref(map);
    }
};

}  // namespace

std::optional<std::size_t> svg_font_resolver_load(SvgFontResolver& resolver, std::size_t face) {
    // The entry starts out empty and stays so on both failing returns below, so a face that failed
    // once is answered from here without another read.
    auto [slot, fresh] = resolver.loaded.try_emplace(face);
    if (!fresh) return slot->second;
    std::optional<Font> font = resolver.host.font(face);
    if (!font) return std::nullopt;
    // Named by content, so equal font data leads to the same file in later runs and for other
    // documents.
    std::filesystem::path path =
        cache_root() / "fonts" / (hex(hash_bytes_cached(font->data())) + ".font");
    if (!write_once(path, bytes_data(font->data()))) return std::nullopt;
    // Two faces of one file share it.
    std::string text = path.string();
    auto same = std::find(resolver.files.begin(), resolver.files.end(), text);
    // For a path not seen before this is the current size, the very position push_back fills next:
    // with two files loaded, the new one gets id 2. It is computed first because push_back may
    // invalidate the iterator.
    const std::size_t id = std::size_t(same - resolver.files.begin());
    if (same == resolver.files.end()) resolver.files.push_back(std::move(text));
    slot->second = id;
    return id;
}

std::optional<std::size_t> svg_font_by_family(SvgFontResolver& resolver, std::string_view family) {
    // The book is asked in lower case, so the letter case of the request does not matter.
    const std::string key = unicode_lowercase(family);
    std::optional<std::size_t> face =
        font_book_select_family(resolver.host.font_book(), key, resolver.variant);
    if (!face) return std::nullopt;
    return svg_font_resolver_load(resolver, *face);
}

std::vector<std::string> svg_face_files(const CompileHost& host,
                                        std::span<const SharedString> families) {
    // fontconfig matches style and weight within the faces it is given; give
    // it the face the book would choose for each of them.
    SvgFontResolver resolver(host);
    // Three styles by nine weights make 27 requests per family. Repeated answers collapse in the
    // resolver, so a family with a single face adds one file. A request that finds nothing is
    // passed over.
    for (const SharedString& family : families)
        for (FontStyle style : {FontStyle::Normal, FontStyle::Italic, FontStyle::Oblique})
            for (uint16_t weight = 100; weight <= 900; weight += 100) {
                resolver.variant = FaceVariant{style, FontWeight{weight}, FontStretch{}};
                svg_font_by_family(resolver, family.view());
            }
    // A member of a local object is not moved implicitly on return, hence the explicit move.
    return std::move(resolver.files);
}

SvgFontScope::SvgFontScope(const std::vector<std::string>& files,
                           const std::vector<SharedString>& families) {
    // Without Pango there is no librsvg either, which links it.
    const FontMapCalls* calls = font_map_calls();
    if (!calls) return;
    static thread_local ThreadMaps thread_maps;
    Hash128 key = key_of(files, families);
    // A reference into the thread's map, so the font map made below is kept for later scopes with
    // the same key on this thread.
    PangoFontMap*& map = thread_maps.maps[{key.hi, key.lo}];
    if (!map) {
        map = calls->font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
        // The map made for fontconfig faces is a fontconfig map; the casts are
        // those of the type macros, which would link the libraries' types.
        if (map)
            calls->fc_font_map_set_config(reinterpret_cast<PangoFcFontMap*>(map),
                                          config_for(*calls, key, files, families));
    }
    if (!map) return;
    // Pango lends its default map without a reference, and setting another default drops the one
    // Pango held. The extra reference keeps the old map alive until the destructor restores it.
    previous_ = calls->font_map_get_default();
    if (previous_) calls->object_ref(previous_);
    calls->font_map_set_default(reinterpret_cast<PangoCairoFontMap*>(map));
}

// Scopes nest, but must end in reverse order, since each puts back the map it found. previous_ is
// null when the constructor returned early, and then nothing is restored.
SvgFontScope::~SvgFontScope() {
    if (!previous_) return;
    const FontMapCalls& calls = *font_map_calls();
    // Restore first, release second: Pango takes its own reference here before ours is given up.
    calls.font_map_set_default(reinterpret_cast<PangoCairoFontMap*>(previous_));
    calls.object_unref(previous_);
}

void start_svg_font_thread() {
    // This also fills the call table, so the first scope finds it ready.
    const FontMapCalls* calls = font_map_calls();
    if (!calls) return;
    if (PangoFontMap* map = calls->font_map_new_for_font_type(CAIRO_FONT_TYPE_FT))
        calls->object_unref(map);
}

}  // namespace quorel
