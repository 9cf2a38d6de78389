/*
 * Makes the sRGB and gray ICC profiles with Little CMS, and checks supplied profiles for their
 * number of color components. Both made profiles pass through save, which gives them the same
 * bytes at each run.
 */
#include <lcms2.h>

#include <cstring>

#include "state.hpp"

namespace pdfw::detail {

namespace {

// Takes over the profile and closes it. The first call only asks for the size, the second fills
// the buffer.
std::string save(cmsHPROFILE p) {
    cmsUInt32Number len = 0;
    cmsSaveProfileToMem(p, nullptr, &len);
    std::string out(len, '\0');
    cmsSaveProfileToMem(p, out.data(), &len);
    cmsCloseProfile(p);
    // lcms stamps the current time into the header; a fixed date keeps output stable.
    if (out.size() >= 36) {
        const unsigned char date[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
        std::memcpy(out.data() + 24, date, 12);
    }
    return out;
}

cmsToneCurve* srgb_curve() {
    // The sRGB curve: linear below 0.04045, above it a power of 2.4.
    const cmsFloat64Number params[5] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045};
    return cmsBuildParametricToneCurve(nullptr, 4, params);
}

}  // namespace

std::string icc_srgb_profile() {
    static const std::string profile = save(cmsCreate_sRGBProfile());
    return profile;
}

std::string icc_gray_profile() {
    // Built once, on first use; later calls copy the stored string.
    static const std::string profile = [] {
        cmsToneCurve* curve = srgb_curve();
        cmsCIExyY d65{0.3127, 0.3290, 1.0};
        cmsHPROFILE p = cmsCreateGrayProfile(&d65, curve);
        cmsFreeToneCurve(curve);
        return save(p);
    }();
    return profile;
}

// On false, components is left as it was.
bool icc_profile_valid(std::span<const std::uint8_t> bytes, std::uint8_t& components) {
    cmsHPROFILE p = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (!p) return false;
    cmsColorSpaceSignature cs = cmsGetColorSpace(p);
    cmsCloseProfile(p);
    switch (cs) {
        case cmsSigGrayData:
            components = 1;
            return true;
        case cmsSigRgbData:
            components = 3;
            return true;
        case cmsSigCmykData:
            components = 4;
            return true;
        default:
            return false;
    }
}

}  // namespace pdfw::detail
