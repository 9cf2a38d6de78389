/*
 * Maps a book index to its slot, loading the face on demand.
 */
#include "quorel/kit/font_set.hpp"

namespace quorel::kit {

std::optional<Font> FontSet::font(std::size_t index) const {
    if (index >= slots.size()) return std::nullopt;
    return slots[index].get();
}

}  // namespace quorel::kit
