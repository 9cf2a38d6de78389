#pragma once
// Reading text that may not be valid UTF-8, one character at a time: a
// well-formed sequence is one character, and so is each maximal ill-formed
// sequence (what one replacement character would stand for).
#include <cstddef>
#include <string>
#include <string_view>

namespace quorel {

struct LenientChar {
    std::size_t length = 0;  // bytes, at least 1 inside the text
    bool valid = false;
};

// The character that starts at byte `at` (less than the text's length).
LenientChar lenient_utf8_char(std::string_view text, std::size_t at);

// The text with every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

}  // namespace quorel
