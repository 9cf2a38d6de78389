#pragma once
// Language and region codes of text: plain bytes, copied, compared and
// hashed as such.
#include <array>
#include <cstdint>
#include <optional>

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

// The language's code bytes (as a run of three), its length byte, then the
// optional region's two bytes.
void hash_lang_region(const Lang& lang, const std::optional<Region>& region, Hasher128& hasher);

}  // namespace quorel
