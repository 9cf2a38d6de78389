#pragma once
// Language and region codes of text: plain bytes, copied, compared and
// hashed as such.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/castable.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {

// Two or three code bytes; the bytes past the length hold a space.
struct Lang {
    std::array<uint8_t, 3> code{'e', 'n', ' '};
    uint8_t length = 2;

    friend bool operator==(const Lang&, const Lang&) = default;
};

// Two code bytes.
struct Region {
    std::array<uint8_t, 2> code{};

    friend bool operator==(const Region&, const Region&) = default;
};

// An OpenType writing script: three or four lower-case code bytes ("latn",
// "math"); the bytes past the length hold a space.
struct WritingScript {
    std::array<uint8_t, 4> code{' ', ' ', ' ', ' '};
    uint8_t length = 0;

    friend bool operator==(const WritingScript&, const WritingScript&) = default;
};

// A language with its optional region: what language-dependent choices get.
struct Locale {
    Lang lang;
    std::optional<Region> region;

    friend bool operator==(const Locale&, const Locale&) = default;
};

// What a style hash or an export key feeds: the language's bytes and length;
// whether a region is given, and its bytes.
void hash_lang(Hasher128& h, const Lang& lang);
void hash_optional_region(Hasher128& h, const std::optional<Region>& region);
void hash_locale(Hasher128& h, const Locale& locale);

// Casts of the `lang`, `region` and `script` arguments: a string or a
// symbol of ASCII bytes of the right length; letters are folded to the
// stored case, other bytes pass unchanged.
HintedMessageResult<Lang> cast_lang(Value value);
HintedMessageResult<Region> cast_region(Value value);
HintedMessageResult<WritingScript> cast_writing_script(Value value);
// auto, or a script.
HintedMessageResult<Smart<WritingScript>> cast_smart_writing_script(Value value);
// none, or a region.
HintedMessageResult<std::optional<Region>> cast_optional_region(Value value);

std::string_view lang_as_str(const Lang& lang);
std::string_view region_as_str(const Region& region);

// RTL for the two-letter right-to-left languages, LTR otherwise.
Direction lang_direction(const Lang& lang);

// "en", "de-CH": the language code, then "-" and the region when present.
SharedString lang_region_tag(const Lang& lang, const std::optional<Region>& region);
SharedString locale_tag(const Locale& locale);

// The language's code bytes (as a run of three), its length byte, then the
// optional region's two bytes.
void hash_lang_region(const Lang& lang, const std::optional<Region>& region, Hasher128& hasher);

}  // namespace quorel
