#pragma once
// A face whose bytes' content hash is known without reading them.
#include <cstdint>
#include <optional>

#include "quorel/text/font/font.hpp"
#include "quorel/utils/hash128.hpp"

namespace quorel {

// As `load_font_face`, for bytes whose cached hash (`hash_bytes_cached`) is
// `data_hash`, computed beforehand: the font hashes and compares by it, and
// its bytes are read only for what the face is used for. The faces compiled
// into the program come with hashes computed when it was built; a wrong
// hash would make fonts with other bytes equal.
std::optional<Font> load_font_face_with_hash(Bytes data, uint32_t index, Hash128 data_hash);

}  // namespace quorel
