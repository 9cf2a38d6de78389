/*
 * Embeds the files named by a document's attach elements into the PDF being written. attach_files
 * finds the elements through the introspector, has embedded_file_record build a writer record for
 * each, and hands it to the document, stopping at the first error. The leading bytes of each file
 * are matched against known signatures, and here the detected type only decides whether
 * compression is switched off. The MIME type written comes from the element alone and is checked
 * for its form first.
 */
#include "attach.hpp"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "convert.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/pdf/attach.hpp"
#include "util.hpp"

namespace quorel::pdf {

namespace {

// Input too short to hold the magic at `offset` gives false, so callers may probe any offset
// without checking the size first.
bool starts_with(std::span<const uint8_t> bytes, std::size_t offset, std::string_view magic) {
    if (bytes.size() < offset + magic.size()) return false;
    // The cast to uint8_t matters for magic bytes above 0x7F: where char is signed, '\xFD' is
    // negative and would never equal the byte 0xFD.
    return std::equal(magic.begin(), magic.end(), bytes.begin() + offset,
                      [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// The needle must lie wholly inside the first `limit` bytes: with limit 64 and a needle of four
// bytes, the last start tried is 60.
bool contains_within(std::span<const uint8_t> bytes, std::size_t limit, std::string_view needle) {
    const std::size_t end = std::min(bytes.size(), limit);
    if (end < needle.size()) return false;
    for (std::size_t i = 0; i + needle.size() <= end; ++i)
        if (starts_with(bytes, i, needle)) return true;
    return false;
}

// `magic` may contain zero bytes, so its length has to come from the sv suffix: the xz entry is
// six bytes long including its final \x00, which a plain C string would drop. That literal is also
// split after \xFD, because the 7 that follows would otherwise be read as another hex digit of the
// escape.
struct Signature {
    std::size_t offset;
    std::string_view magic;
    FileCategory category;
    std::string_view mime_type;
};

using namespace std::string_view_literals;

// Fixed signatures, tried in order; the ones that need a closer look (ISO
// media brands, Ogg codecs, Matroska document types, MPEG frame headers)
// are handled below.
constexpr std::array kSignatures = {
    Signature{0, "PK\x03\x04"sv, FileCategory::Archive, "application/zip"},
    Signature{0, "PK\x05\x06"sv, FileCategory::Archive, "application/zip"},
    Signature{0, "PK\x07\x08"sv, FileCategory::Archive, "application/zip"},
    Signature{0, "\x1F\x8B"sv, FileCategory::Archive, "application/gzip"},
    Signature{0,
              "\xFD"
              "7zXZ\x00"sv,
              FileCategory::Archive, "application/x-xz"},
    Signature{0, "\x28\xB5\x2F\xFD"sv, FileCategory::Archive, "application/zstd"},
    Signature{0, "\xED\xAB\xEE\xDB"sv, FileCategory::Archive, "application/x-rpm"},
    Signature{0, "\x04\x22\x4D\x18"sv, FileCategory::Archive, "application/x-lz4"},
    Signature{0, "LZIP"sv, FileCategory::Archive, "application/x-lzip"},
    Signature{0, "Rar!\x1A\x07"sv, FileCategory::Archive, "application/vnd.rar"},
    Signature{0, "BZ3v1"sv, FileCategory::Archive, "application/vnd.bzip3"},
    Signature{0, "BZh"sv, FileCategory::Archive, "application/x-bzip2"},
    Signature{0, "\x1F\x9D"sv, FileCategory::Archive, "application/x-compress"},
    Signature{0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, FileCategory::Archive,
              "application/x-ole-storage"},
    Signature{0, "7z\xBC\xAF\x27\x1C"sv, FileCategory::Archive, "application/x-7z-compressed"},
    Signature{0, "MSCF"sv, FileCategory::Archive, "application/vnd.ms-cab-compressed"},
    Signature{0, "!<arch>\ndebian-binary"sv, FileCategory::Archive,
              "application/vnd.debian.binary-package"},
    Signature{0, "#!AMR"sv, FileCategory::Audio, "audio/amr"},
    Signature{0, "MAC "sv, FileCategory::Audio, "audio/x-ape"},
    Signature{0, "fLaC"sv, FileCategory::Audio, "audio/x-flac"},
    Signature{0, "ID3"sv, FileCategory::Audio, "audio/mpeg"},
    Signature{0, "FLV\x01"sv, FileCategory::Video, "video/x-flv"},
    Signature{4, "moov"sv, FileCategory::Video, "video/quicktime"},
};

// Reads the box type at byte 4 and the major brand at byte 8. The compatible brands that follow
// are not looked at, so a file with an unlisted major brand gives nothing here and goes on to the
// caller's other checks.
std::optional<DetectedFileType> iso_media_type(std::span<const uint8_t> bytes) {
    if (!starts_with(bytes, 4, "ftyp")) return std::nullopt;
    if (starts_with(bytes, 8, "M4A ")) return DetectedFileType{FileCategory::Audio, "audio/m4a"};
    // Only three characters are compared, so any fourth byte of the brand is accepted.
    if (starts_with(bytes, 8, "M4V")) return DetectedFileType{FileCategory::Video, "video/x-m4v"};
    if (starts_with(bytes, 8, "qt  "))
        return DetectedFileType{FileCategory::Video, "video/quicktime"};
    static constexpr std::string_view kMp4Brands[] = {"isom", "iso2", "iso3", "iso4", "iso5",
                                                      "iso6", "mp41", "mp42", "avc1", "dash",
                                                      "mmp4", "MSNV", "NDAS", "F4V "};
    for (std::string_view brand : kMp4Brands)
        if (starts_with(bytes, 8, brand)) return DetectedFileType{FileCategory::Video, "video/mp4"};
    return std::nullopt;
}

}  // namespace

// The first match wins, from the container formats through the fixed table to the loose
// frame-header test, which looks at only two bytes and so has to come last. Empty or unknown
// content gives no type.
std::optional<DetectedFileType> detect_file_type(std::span<const uint8_t> bytes) {
    if (auto iso = iso_media_type(bytes)) return iso;
    if (starts_with(bytes, 0, "OggS")) {
        // An Ogg page header is 27 bytes plus one byte per segment, so with a single segment the
        // first packet starts at byte 28. Any other Ogg stream is reported as audio/ogg, whatever
        // its codec.
        if (starts_with(bytes, 28, "OpusHead"))
            return DetectedFileType{FileCategory::Audio, "audio/opus"};
        return DetectedFileType{FileCategory::Audio, "audio/ogg"};
    }
    if (starts_with(bytes, 0, "\x1A\x45\xDF\xA3"sv)) {
        // The EBML header names the document type.
        if (contains_within(bytes, 64, "webm"))
            return DetectedFileType{FileCategory::Video, "video/webm"};
        return DetectedFileType{FileCategory::Video, "video/x-matroska"};
    }
    for (const Signature& s : kSignatures)
        if (starts_with(bytes, s.offset, s.magic)) return DetectedFileType{s.category, s.mime_type};
    // A bare stream of frames: ADTS for AAC, otherwise an MPEG audio frame
    // header (layer bits not zero).
    if (bytes.size() >= 2 && bytes[0] == 0xFF) {
        // The mask keeps the four upper sync bits and the two layer bits, and ignores the version
        // and protection bits. 0xF1 gives 0xF0 and is AAC; 0xFB gives 0xF2, fails here, and passes
        // the MPEG test below because its layer bits are 0x02.
        if ((bytes[1] & 0xF6) == 0xF0) return DetectedFileType{FileCategory::Audio, "audio/aac"};
        if ((bytes[1] & 0xE0) == 0xE0 && (bytes[1] & 0x06) != 0)
            return DetectedFileType{FileCategory::Audio, "audio/mpeg"};
    }
    return std::nullopt;
}

// Switches compression off for formats that are listed here, by exact comparison of the MIME type.
// The strings must match those the detector returns, so a signature added above needs its own
// entry here if its files should stay uncompressed. Unknown content is left to the writer's own
// setting.
CompressionChoice compression_choice_for(const std::optional<DetectedFileType>& type) {
    static constexpr std::string_view kOff[] = {"application/zip",
                                                "application/gzip",
                                                "application/x-xz",
                                                "application/zstd",
                                                "application/x-rpm",
                                                "application/x-lz4",
                                                "application/x-lzip",
                                                "application/vnd.rar",
                                                "application/x-bzip2",
                                                "application/vnd.bzip3",
                                                "application/x-compress",
                                                "application/x-ole-storage",
                                                "application/x-7z-compressed",
                                                "application/vnd.ms-cab-compressed",
                                                "application/vnd.debian.binary-package",
                                                "audio/m4a",
                                                "audio/ogg",
                                                "audio/amr",
                                                "audio/aac",
                                                "audio/mpeg",
                                                "audio/opus",
                                                "audio/x-ape",
                                                "audio/x-flac",
                                                "video/mp4",
                                                "video/webm",
                                                "video/x-m4v",
                                                "video/x-flv",
                                                "video/quicktime",
                                                "video/x-matroska"};
    if (!type) return CompressionChoice::LeftToWriter;
    for (std::string_view mime : kOff)
        if (type->mime_type == mime) return CompressionChoice::Off;
    return CompressionChoice::LeftToWriter;
}

// Accepts exactly one slash with a non-empty part on each side, made of ASCII letters, digits,
// '+', '-' and '.'. "image/svg+xml" passes; "text/" fails, and so does "text/plain;
// charset=utf-8", since parameters bring in characters outside the set.
bool is_valid_mime_type(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) return false;
    if (text.find('/', slash + 1) != std::string_view::npos) return false;
    auto part_ok = [](std::string_view part) {
        return std::all_of(part.begin(), part.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '+' || c == '-' || c == '.';
        });
    };
    return part_ok(text.substr(0, slash)) && part_ok(text.substr(slash + 1));
}

DiagResult<pdfw::EmbeddedFile> embedded_file_record(const ExportContext& context,
                                                    const Content& attach) {
    // Dereferenced without a check: `attach` must be an attach element, which the selector in
    // attach_files ensures.
    const AttachElem& elem = *content_as<AttachElem>(attach);
    pdfw::EmbeddedFile file;
    file.name = elem.path.name.str();
    // Without a stated MIME type the field keeps its default; the type detected from the bytes is
    // not put in its place.
    if (auto mime = attach_mime_type(elem)) {
        if (!is_valid_mime_type(mime->view()))
            return error_at_span(attach.span(), SharedString("invalid mime type"));
        file.mime_type = mime->str();
    }
    if (auto description = attach_description(elem)) file.description = description->str();
    if (auto relationship = attach_relationship(elem)) {
        // There is no default branch, so a relationship added to the enum needs its own case, or
        // the record keeps whatever value it was constructed with.
        switch (*relationship) {
            case AttachedFileRelationship::Source:
                file.relationship = pdfw::FileRelationship::Source;
                break;
            case AttachedFileRelationship::Data:
                file.relationship = pdfw::FileRelationship::Data;
                break;
            case AttachedFileRelationship::Alternative:
                file.relationship = pdfw::FileRelationship::Alternative;
                break;
            case AttachedFileRelationship::Supplement:
                file.relationship = pdfw::FileRelationship::Supplement;
                break;
        }
    } else {
        file.relationship = pdfw::FileRelationship::Unspecified;
    }
    // The writer keeps the element's buffer alive; the bytes are not copied.
    auto owner = std::make_shared<const Bytes>(elem.data.bytes);
    // The view is taken from *owner rather than from the element, so that it points into the
    // buffer that the shared pointer beside it keeps alive.
    const std::span<const uint8_t> data = bytes_data(*owner);
    file.bytes = pdfw::SharedBytes{owner, data};
    file.compress = compression_choice_for(detect_file_type(data)) != CompressionChoice::Off;
    // The date is worked out from the document's metadata and the export options, not from the
    // attached file, so all attachments of one export are given the same inputs for it.
    file.modification_date = creation_date_for(context.document.metadata, context.options);
    file.location = location_token(attach.span());
    return file;
}

// A document without attach elements succeeds and adds nothing. On an error the files attached
// before it stay in `document`, so the caller should not go on to finish it.
DiagResult<void> attach_files(ExportContext& context, pdfw::Document& document) {
    const ContentList attachments =
        context.document.introspector.query(Selector::elem(AttachElem::record()));
    for (const Content& attach : attachments) {
        pdfw::EmbeddedFile file = QTRY(embedded_file_record(context, attach));
        // Copied before the record is moved into the document, because the error message below
        // still needs the name.
        std::string name = file.name;
        if (!document.attach_file(std::move(file)))
            return error_at_span(attach.span(),
                                 SharedString("attempted to attach file " + name + " twice"));
    }
    return {};
}

}  // namespace quorel::pdf
