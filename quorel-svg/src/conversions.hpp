#pragma once
// How often the memoised conversions have run in this process (for tests).
#include <cstdint>

namespace quorel::svg {

uint64_t glyph_outline_conversions();
uint64_t image_data_url_conversions();

}  // namespace quorel::svg
