// The colour code's repr over the parts of a colour value. Kept in its own
// unit because the colour code and the value layer each name a `Color`.
#include <array>
#include <cstdint>
#include <string>

#include "quorel/visualize/color_repr.hpp"

namespace quorel {

std::string repr_color_from_parts(uint32_t space, const std::array<float, 4>& components) {
    Color color{static_cast<ColorKind>(space), components};
    return repr_color(color);
}

}  // namespace quorel
