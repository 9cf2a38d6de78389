#pragma once
// The faces compiled into the program (assets/fonts), so that a document
// always has a serif, a math and a monospace face, whatever is installed.
#include <cstdint>
#include <span>
#include <vector>

#include "quorel/kit/lazy_font_slot.hpp"
#include "quorel/text/font/font_book.hpp"

namespace quorel::kit {

// The static bytes of each built-in font file, in the book's order.
std::span<const std::span<const uint8_t>> builtin_font_files();

// Parses the built-in faces straight from the static data and appends each
// face that parses to the book and the slots (already loaded, without a path).
void embedded_font_files(FontBook& book, std::vector<LazyFontSlot>& slots);

}  // namespace quorel::kit
