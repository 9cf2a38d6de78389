#include "quorel/visualize/color_cmyk.hpp"

#include <lcms2.h>

#include <stdexcept>
#include <string>

namespace quorel {

namespace detail {
std::span<const std::uint8_t> cmyk_profile_data();
}  // namespace detail

namespace {

// The profile is fixed data: failing here means the build is broken, never the
// document.
[[noreturn]] void broken_profile(const char* what) {
    throw std::logic_error(std::string("internal error: ") + what);
}

}  // namespace

std::span<const std::uint8_t> cmyk_profile_bytes() {
    return detail::cmyk_profile_data();
}

void* cmyk_profile() {
    static cmsHPROFILE const profile = [] {
        auto bytes = detail::cmyk_profile_data();
        cmsHPROFILE p =
            cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
        if (p == nullptr || cmsGetColorSpace(p) != cmsSigCmykData)
            broken_profile("the stored CMYK profile cannot be read");
        return p;
    }();
    return profile;
}

void* srgb_profile() {
    static cmsHPROFILE const profile = [] {
        cmsHPROFILE p = cmsCreate_sRGBProfile();
        if (p == nullptr) broken_profile("the sRGB profile cannot be made");
        return p;
    }();
    return profile;
}

void* cmyk_to_srgb_transform() {
    static cmsHTRANSFORM const transform = [] {
        // No 1-pixel cache: the cache is written on every call, which would make
        // a shared transform unsafe across threads.
        cmsHTRANSFORM t = cmsCreateTransform(cmyk_profile(), TYPE_CMYK_8, srgb_profile(),
                                             TYPE_RGB_8, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
        if (t == nullptr) broken_profile("the CMYK to sRGB transform cannot be built");
        return t;
    }();
    return transform;
}

std::array<std::uint8_t, 3> cmyk_bytes_to_srgb(std::array<std::uint8_t, 4> cmyk) {
    std::array<std::uint8_t, 3> rgb{};
    cmsDoTransform(cmyk_to_srgb_transform(), cmyk.data(), rgb.data(), 1);
    return rgb;
}

}  // namespace quorel
