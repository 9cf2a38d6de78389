#pragma once
// The one allocation behind a `Font`.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "quorel/text/font/font.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/font/parsed_face.hpp"
#include "quorel/utils/cached_hash.hpp"

namespace quorel {

struct FontFace {
    // Parses and describes the face; `valid` says whether all of it worked.
    FontFace(Bytes data, uint32_t index);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Declared first, so released last: the parsed and shaping faces
    // borrow the bytes.
    Bytes data;
    uint32_t index = 0;
    bool valid = false;
    FaceDescription description;
    FaceMetrics metrics;
    ParsedFace parsed;
    hb_face_t* shaping = nullptr;
    hb_font_t* shaping_font = nullptr;
    // The input glyphs of GSUB features asked about so far, sorted; none
    // for a feature the face does not list.
    struct FeatureGlyphs {
        uint32_t tag;
        std::optional<std::vector<uint16_t>> glyphs;
    };
    mutable std::mutex feature_glyphs_mutex;
    mutable std::vector<FeatureGlyphs> feature_glyphs;
    mutable std::once_flag math_once;
    mutable std::unique_ptr<const MathConstants> math;
    // The bytes' content hash when it was known before the bytes were
    // read (the faces compiled into the program), else 0: then the bytes'
    // own cached hash. Set once, before the face is shared.
    alignas(16) mutable unsigned __int128 known_data_hash = 0;
};

}  // namespace quorel
