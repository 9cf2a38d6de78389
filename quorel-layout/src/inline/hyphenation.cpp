// Hyphenation patterns: the dictionaries compiled into the program (from
// assets/hyphen), loaded once per language on first use.
#include <hyphen.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "absl/container/flat_hash_map.h"
#include "absl/container/inlined_vector.h"

#include "quorel/layout/inline/linebreak.hpp"

extern "C" {
struct QuorelEmbeddedDictionary {
    const char* name;
    const unsigned char* start;
    const unsigned char* end;
};
extern const QuorelEmbeddedDictionary quorel_layout_hyphen_table[];
extern const uint32_t quorel_layout_hyphen_count;
}

namespace quorel::layout {

namespace {

// Two-letter code to the file of its patterns.
struct Mapping {
    std::string_view code;
    std::string_view file;
};
constexpr std::array kMappings = {
    Mapping{"bg", "bg_BG"}, Mapping{"ca", "ca_ES"}, Mapping{"cs", "cs_CZ"}, Mapping{"da", "da_DK"},
    Mapping{"de", "de_DE"}, Mapping{"el", "el_GR"}, Mapping{"en", "en_US"}, Mapping{"es", "es_ES"},
    Mapping{"fr", "fr"},    Mapping{"hr", "hr_HR"}, Mapping{"hu", "hu_HU"}, Mapping{"is", "is_IS"},
    Mapping{"it", "it_IT"}, Mapping{"lt", "lt_LT"}, Mapping{"lv", "lv_LV"}, Mapping{"nb", "nb_NO"},
    Mapping{"nl", "nl_NL"}, Mapping{"nn", "nb_NO"}, Mapping{"no", "nb_NO"}, Mapping{"pl", "pl_PL"},
    Mapping{"pt", "pt_PT"}, Mapping{"ro", "ro_RO"}, Mapping{"ru", "ru_RU"}, Mapping{"sk", "sk_SK"},
    Mapping{"sl", "sl_SI"}, Mapping{"sv", "sv_SE"}, Mapping{"uk", "uk_UA"},
};

const Mapping* mapping_of(std::string_view code) {
    for (const Mapping& m : kMappings)
        if (m.code == code) return &m;
    return nullptr;
}

HyphenDict* load(std::string_view file) {
    for (uint32_t i = 0; i < quorel_layout_hyphen_count; ++i) {
        const QuorelEmbeddedDictionary& d = quorel_layout_hyphen_table[i];
        if (file != d.name) continue;
        // The library reads a stream; a memory stream over the embedded bytes
        // (only read) serves.
        FILE* in = fmemopen(const_cast<unsigned char*>(d.start), std::size_t(d.end - d.start), "r");
        if (!in) return nullptr;
        HyphenDict* dict = hnj_hyphen_load_file(in);
        std::fclose(in);
        return dict;
    }
    return nullptr;
}

// Loaded on first use, shared read-only by every thread, never released.
HyphenDict* dictionary(std::string_view code) {
    const Mapping* m = mapping_of(code);
    if (!m) return nullptr;
    struct Slot {
        std::once_flag once;
        HyphenDict* dict = nullptr;
    };
    static std::array<Slot, kMappings.size()> slots;
    Slot& slot = slots[std::size_t(m - kMappings.data())];
    std::call_once(slot.once, [&] { slot.dict = load(m->file); });
    return slot.dict;
}

}  // namespace

bool has_hyphenation_patterns(std::string_view lang) {
    return dictionary(lang) != nullptr;
}

namespace {

std::vector<std::size_t> patterns_points(HyphenDict* dict, std::string_view word) {
    std::vector<std::size_t> out;

    // The patterns are written in lower case: "Hyphenation" would lose its
    // first break as written. Each character's end, in both spellings.
    // The buffers are kept per thread: words are short and many.
    struct Buffers {
        std::string lowered;
        std::vector<std::pair<std::size_t, std::size_t>>
            ends;  // character ends: (original, lowered)
        std::vector<char> hyphens, hyphenated;
    };
    thread_local Buffers buffers;
    std::string& lowered = buffers.lowered;
    std::vector<std::pair<std::size_t, std::size_t>>& ends = buffers.ends;
    lowered.clear();
    ends.clear();
    for (int32_t i = 0; i < int32_t(word.size());) {
        UChar32 c;
        U8_NEXT(word.data(), i, int32_t(word.size()), c);
        if (c < 0) c = 0xFFFD;
        UChar32 lower = u_tolower(c);
        char buf[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buf, n, lower);
        lowered.append(buf, std::size_t(n));
        ends.emplace_back(std::size_t(i), lowered.size());
    }

    std::vector<char>& hyphens = buffers.hyphens;
    std::vector<char>& hyphenated = buffers.hyphenated;
    hyphens.assign(lowered.size() + 5, '0');
    hyphenated.assign(lowered.size() * 3 + 10, '\0');
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    hnj_hyphen_hyphenate3(dict, lowered.data(), int(lowered.size()), hyphens.data(),
                          hyphenated.data(), &rep, &pos, &cut, dict->lhmin, dict->rhmin,
                          dict->clhmin, dict->crhmin);
    // Non-standard breaks (with replacements) are not used.
    if (rep) {
        for (std::size_t i = 0; i < lowered.size(); ++i) std::free(rep[i]);
        std::free(rep);
    }
    std::free(pos);
    std::free(cut);

    // The patterns are UTF-8 (every file of assets/hyphen): the library
    // answers per character, not per byte, the k-th answer following the
    // k-th character.
    for (std::size_t k = 0; k < ends.size(); ++k) {
        const std::size_t original = ends[k].first;
        if (original >= word.size()) continue;
        const char h = hyphens[k];
        if (h >= '0' && h <= '9' && (h - '0') % 2 == 1) out.push_back(original);
    }
    return out;
}

}  // namespace

namespace {

// Language codes are a few bytes: compared inline, not through memcmp.
bool same_code(const std::string& a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

std::span<const std::size_t> cached_hyphenation_points(std::string_view lang,
                                                       std::string_view word) {
    // A paragraph asks in one language word after word: the dictionary
    // last found is kept per thread (a dictionary never changes once found).
    struct LastDictionary {
        std::string lang;
        HyphenDict* dict = nullptr;
        bool known = false;
    };
    thread_local LastDictionary last;
    if (!last.known || !same_code(last.lang, lang)) {
        last.dict = dictionary(lang);
        last.lang.assign(lang);
        last.known = true;
    }
    HyphenDict* dict = last.dict;
    if (!dict || word.empty() || word.size() > std::size_t(INT32_MAX / 4)) return {};
    // Prose repeats its words: the points of the words met last are kept
    // per thread and language, the whole store dropped when it grows past
    // its bound. A word is looked up as it stands, in its language's table.
    // Most words have a few points: they are kept beside the word.
    using Points = absl::InlinedVector<std::size_t, 4>;
    struct Words {
        std::string lang;
        absl::flat_hash_map<std::string, Points> points;
    };
    struct Store {
        std::vector<std::unique_ptr<Words>> langs;
        Words* last = nullptr;
        std::size_t count = 0;
    };
    thread_local Store store;
    if (!store.last || !same_code(store.last->lang, lang)) {
        store.last = nullptr;
        for (const std::unique_ptr<Words>& words : store.langs)
            if (same_code(words->lang, lang)) store.last = words.get();
        if (!store.last) {
            store.langs.push_back(std::make_unique<Words>());
            store.langs.back()->lang.assign(lang);
            store.last = store.langs.back().get();
        }
    }
    auto& points = store.last->points;
    if (auto found = points.find(absl::string_view(word.data(), word.size()));
        found != points.end())
        return found->second;
    if (store.count >= 16384) {
        for (const std::unique_ptr<Words>& words : store.langs) words->points.clear();
        store.count = 0;
    }
    ++store.count;
    const std::vector<std::size_t> found = patterns_points(dict, word);
    return points.emplace(std::string(word), Points(found.begin(), found.end())).first->second;
}

std::vector<std::size_t> hyphenation_points(std::string_view lang, std::string_view word) {
    const std::span<const std::size_t> points = cached_hyphenation_points(lang, word);
    return {points.begin(), points.end()};
}

}  // namespace quorel::layout
