#pragma once
// What font selection compares between faces: the style, weight and stretch
// of a face, its flags, and the set of code points it maps.
#include <cstdint>
#include <vector>

#include "quorel/utils/hasher128.hpp"

namespace quorel {

enum class FontStyle : uint8_t { Normal = 0, Italic = 1, Oblique = 2 };

// 100 (thin) to 900 (black); 400 is normal, 700 bold; values between the steps are valid.
struct FontWeight {
    uint16_t value = 400;
    friend bool operator==(FontWeight, FontWeight) = default;
};

// The width in thousandths of the normal width (1000).
struct FontStretch {
    uint16_t value = 1000;
    friend bool operator==(FontStretch, FontStretch) = default;
};

struct FaceVariant {
    FontStyle style = FontStyle::Normal;
    FontWeight weight;
    FontStretch stretch;
    friend bool operator==(const FaceVariant&, const FaceVariant&) = default;
};

// Bits of `FaceDescription::flags`.
using FaceFlags = uint32_t;
inline constexpr FaceFlags face_flag_monospace = 1;
inline constexpr FaceFlags face_flag_serif = 2;
inline constexpr FaceFlags face_flag_math = 4;
inline constexpr FaceFlags face_flag_variable = 8;

// The code points a face maps, as alternating run lengths from code point 0:
// not covered, covered, not covered, … (the first run may be 0 long).
// Everything past the last run is not covered.
struct CodepointCoverage {
    std::vector<uint32_t> runs;
    friend bool operator==(const CodepointCoverage&, const CodepointCoverage&) = default;
};

// Sorts and deduplicates the code points (in place) and builds the runs.
CodepointCoverage coverage_from_codepoints(std::vector<uint32_t> codepoints);
bool coverage_contains(const CodepointCoverage& coverage, uint32_t codepoint);
// The number of covered code points.
uint64_t coverage_count(const CodepointCoverage& coverage);

// Distances between a face's variant and a requested one, smaller is closer.
uint16_t style_distance(FontStyle face, FontStyle request);
double stretch_distance(FontStretch face, FontStretch request);
uint16_t weight_distance(FontWeight face, FontWeight request);

void hash(Hasher128& hasher, const FaceVariant& variant);
void hash(Hasher128& hasher, const CodepointCoverage& coverage);

}  // namespace quorel
