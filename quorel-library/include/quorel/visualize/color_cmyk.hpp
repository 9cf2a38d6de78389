#pragma once

// CMYK colours become sRGB through an ICC transform from the CMYK profile the
// program carries to the sRGB profile of the colour-management library:
// 8-bit CMYK in, 8-bit RGB out, perceptual intent. Each object is built once
// per process on first use; the transform keeps no per-call cache, so any
// number of threads may apply it at once.

#include <array>
#include <cstdint>
#include <span>

namespace quorel {

// The stored CMYK profile, as it is embedded (for output intents, too).
std::span<const std::uint8_t> cmyk_profile_bytes();

// The process-wide colour-management handles (lcms2 cmsHPROFILE and
// cmsHTRANSFORM), built on the first call. A profile that cannot be parsed or
// a transform that cannot be built is a broken build: it throws. The profile
// handles are only read while the transform is built; embed the profile from
// cmyk_profile_bytes() rather than reading their tags from several threads.
void* cmyk_profile();
void* srgb_profile();
void* cmyk_to_srgb_transform();

// One pixel through the transform: cyan, magenta, yellow, key in; red,
// green, blue out.
std::array<std::uint8_t, 3> cmyk_bytes_to_srgb(std::array<std::uint8_t, 4> cmyk);

}  // namespace quorel
