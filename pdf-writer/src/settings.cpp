/*
 * Answers lookups on a requested PDF version and conformance level: display names, which rules the
 * level imposes, and which version is really written. These lookups depend on their arguments
 * alone and share no state, so they can be called in any order. A caller's bytes are also copied
 * here into shared ownership.
 */
#include "pdfw/settings.hpp"

#include <cstring>
#include <vector>

namespace pdfw {

SharedBytes SharedBytes::copy_of(std::span<const std::uint8_t> bytes) {
    auto v = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    // The span points into the vector's heap storage, which the shared pointer beside it keeps
    // alive.
    return SharedBytes{v, std::span<const std::uint8_t>(v->data(), v->size())};
}

std::string_view version_name(PdfVersion v) {
    switch (v) {
        case PdfVersion::Pdf14:
            return "PDF 1.4";
        case PdfVersion::Pdf15:
            return "PDF 1.5";
        case PdfVersion::Pdf16:
            return "PDF 1.6";
        case PdfVersion::Pdf17:
            return "PDF 1.7";
        case PdfVersion::Pdf20:
            return "PDF 2.0";
    }
    return "PDF 1.7";
}

std::string_view validator_name(Validator v) {
    static constexpr std::string_view names[] = {
        "None",     "PDF/A-1a", "PDF/A-1b", "PDF/A-2a", "PDF/A-2b", "PDF/A-2u", "PDF/A-3a",
        "PDF/A-3b", "PDF/A-3u", "PDF/UA-1", "PDF/A-4",  "PDF/A-4f", "PDF/A-4e"};
    // The table must follow the enum's order; a value past its end reads as "None".
    auto i = static_cast<std::size_t>(v);
    return i < std::size(names) ? names[i] : "None";
}

bool forces_device_independent_color(Validator v) {
    return v != Validator::None && v != Validator::PdfUa1;
}
bool forces_xmp(Validator v) {
    return v != Validator::None;
}
bool forces_tagging(Validator v) {
    return v == Validator::PdfA1a || v == Validator::PdfA2a || v == Validator::PdfA3a ||
           v == Validator::PdfUa1;
}

PdfVersion effective_version(PdfVersion requested, Validator v) {
    switch (v) {
        case Validator::PdfA1a:
        case Validator::PdfA1b:
            return PdfVersion::Pdf14;
        case Validator::PdfA2a:
        case Validator::PdfA2b:
        case Validator::PdfA2u:
        case Validator::PdfA3a:
        case Validator::PdfA3b:
        case Validator::PdfA3u:
        case Validator::PdfUa1:
            // Only a request for 2.0 is lowered, to 1.7; a request for 1.5 stays 1.5.
            return requested == PdfVersion::Pdf20 ? PdfVersion::Pdf17 : requested;
        case Validator::PdfA4:
        case Validator::PdfA4f:
        case Validator::PdfA4e:
            return PdfVersion::Pdf20;
        case Validator::None:
            break;
    }
    return requested;
}

}  // namespace pdfw
