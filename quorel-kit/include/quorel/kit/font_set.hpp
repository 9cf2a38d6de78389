#pragma once
// The faces a process offers its compilations: the book that font selection
// searches and one slot per book entry (slot i holds the face that entry i
// describes). Nothing changes after the scan, so any thread may read it.
#include <cstddef>
#include <optional>
#include <vector>

#include "quorel/kit/lazy_font_slot.hpp"
#include "quorel/text/font/font_book.hpp"

namespace quorel::kit {

struct FontSet {
    FontBook book;
    std::vector<LazyFontSlot> slots;

    // The face of book entry `index`; none past the last slot or when the
    // face cannot be loaded.
    std::optional<Font> font(std::size_t index) const;
};

}  // namespace quorel::kit
