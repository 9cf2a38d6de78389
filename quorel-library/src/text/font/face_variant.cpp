/*
 * Stores a set of code points as alternating gap and run lengths, and measures how far a face's
 * style, stretch and weight lie from a request. The builder fixes the layout that the lookup and
 * the count rely on: even positions are uncovered, odd ones covered. The distances are zero for an
 * exact match and grow as the face departs from the request. The hash functions write fields in a
 * fixed order, so equal values feed equal bytes.
 */
#include "quorel/text/font/face_variant.hpp"

#include <algorithm>
#include <cmath>

namespace quorel {

CodepointCoverage coverage_from_codepoints(std::vector<uint32_t> codepoints) {
    if (codepoints.size() <= 20) {
        for (std::size_t i = 1; i < codepoints.size(); ++i)
            for (std::size_t j = i; j > 0 && codepoints[j - 1] > codepoints[j]; --j)
                std::swap(codepoints[j - 1], codepoints[j]);
    } else if (!std::is_sorted(codepoints.begin(), codepoints.end())) {
        std::sort(codepoints.begin(), codepoints.end());
    }
    codepoints.erase(std::unique(codepoints.begin(), codepoints.end()), codepoints.end());

    CodepointCoverage out;
    // One past the last code point taken. {2, 3, 5} gives 2, 2, 1, 1: skip two, cover two, skip
    // one, cover one. A set starting at 0 gets a leading gap of 0, which keeps covered runs at odd
    // positions.
    uint32_t cursor = 0;
    for (uint32_t c : codepoints) {
        if (!out.runs.empty() && c == cursor) {
            ++out.runs.back();
        } else {
            out.runs.push_back(c - cursor);
            out.runs.push_back(1);
        }
        // Code points are at most 0x10FFFF in fonts, but a run list must not
        // wrap for any 32-bit input either.
        if (c == UINT32_MAX) break;
        cursor = c + 1;
    }
    return out;
}

bool coverage_contains(const CodepointCoverage& coverage, uint32_t codepoint) {
    // 64 bits wide, so the running sum cannot wrap when the runs reach past the 32-bit range.
    uint64_t start = 0;
    bool covered = false;
    for (uint32_t n : coverage.runs) {
        if (start <= codepoint && codepoint < start + n) return covered;
        start += n;
        covered = !covered;
    }
    return false;
}

uint64_t coverage_count(const CodepointCoverage& coverage) {
    uint64_t count = 0;
    for (std::size_t i = 1; i < coverage.runs.size(); i += 2) count += coverage.runs[i];
    return count;
}

uint16_t style_distance(FontStyle face, FontStyle request) {
    if (face == request) return 0;
    // Italic and oblique stand in for each other at distance 1, nearer than either is to normal at
    // 2.
    if (face != FontStyle::Normal && request != FontStyle::Normal) return 1;
    return 2;
}

double stretch_distance(FontStretch face, FontStretch request) {
    return std::abs(double(face.value) / 1000.0 - double(request.value) / 1000.0);
}

uint16_t weight_distance(FontWeight face, FontWeight request) {
    return face.value > request.value ? uint16_t(face.value - request.value)
                                      : uint16_t(request.value - face.value);
}

void hash(Hasher128& hasher, const FaceVariant& variant) {
    hasher.write_u8(uint8_t(variant.style));
    hasher.write_u16(variant.weight.value);
    hasher.write_u16(variant.stretch.value);
}

void hash(Hasher128& hasher, const CodepointCoverage& coverage) {
    hasher.write_usize(coverage.runs.size());
    if (!coverage.runs.empty())
        hasher.write(coverage.runs.data(), coverage.runs.size() * sizeof(uint32_t));
}

}  // namespace quorel
