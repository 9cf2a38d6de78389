#pragma once
// What finishing a document can report. Locations are the caller's tokens,
// attached to drawing operations through Surface::set_location (and to tags,
// glyphs, annotations and embedded files directly).

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pdfw/font.hpp"
#include "pdfw/image.hpp"
#include "pdfw/settings.hpp"

namespace pdfw {

using Location = std::optional<std::uint64_t>;

// Validation kinds, in the order they are reported.
enum class ValidationKind : std::uint8_t {
    StringTooLong,        // > 32767 bytes
    NameTooLong,          // > 127 bytes
    ArrayTooLong,         // > 8191 elements
    DictTooLong,          // > 4095 entries
    RealTooLarge,         // beyond the profile's real-number range
    TooManyObjects,       // > 8388607 indirect objects
    NestingTooDeep,       // q nesting > 28
    PostScript,           // a PostScript calculator function (conic gradient)
    MissingCmykProfile,   // CMYK colour without a CMYK output profile
    TextNotDisplayable,   // `text`, `font`
    MissingCodePoint,     // a glyph with no text
    ForbiddenCodePoint,   // `codepoint`
    PrivateUseCodePoint,  // `codepoint`
    RestrictedLicense,    // `font`
    MissingLanguage,
    MissingTitle,
    MissingAltText,
    MissingHeadingTitle,
    MissingOutline,
    MissingAnnotationAltText,
    MissingDate,
    Transparency,
    SmoothScaling,
    EmbeddedFile,  // `file_issue`
    MissingTags,
    EmbeddedPdfPage,
};

enum class EmbeddedFileIssue : std::uint8_t {
    Forbidden,
    MissingDate,
    MissingDescription,
    MissingMimeType
};

struct ValidationError {
    ValidationKind kind;
    Location location;
    std::string text;                // TextNotDisplayable
    std::optional<Font> font;        // TextNotDisplayable, RestrictedLicense
    char32_t codepoint = 0;          // Forbidden/PrivateUseCodePoint
    EmbeddedFileIssue file_issue{};  // EmbeddedFile
};

namespace errors {
struct FontFailed {
    Font font;
    std::string message;
};
struct Validation {
    std::vector<ValidationError> errors;
};
struct DuplicateTagId {
    Location location;
};
struct UnknownTagId {
    Location location;
};
struct ImageFailed {
    std::string message;
    Location location;
};
struct PdfVersionTooHigh {
    PdfVersion file_version;
    Location location;
};
struct InvalidPdfPage {
    Location location;
};
struct SixteenBitImage {
    Image image;
};
}  // namespace errors

using Error = std::variant<errors::FontFailed, errors::Validation, errors::DuplicateTagId,
                           errors::UnknownTagId, errors::ImageFailed, errors::PdfVersionTooHigh,
                           errors::InvalidPdfPage, errors::SixteenBitImage>;

}  // namespace pdfw
