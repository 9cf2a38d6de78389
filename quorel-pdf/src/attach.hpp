#pragma once
// Attached files: every `attach` element of the document becomes one
// embedded file of the PDF, right after the pages.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "pdfw/document.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/content.hpp"
#include "quorel/pdf/export_context.hpp"

namespace quorel::pdf {

enum class FileCategory : uint8_t { Archive, Audio, Video };

struct DetectedFileType {
    FileCategory category;
    std::string_view mime_type;
};

// What the leading bytes say of already compressed formats (archives,
// compressed audio and video); nothing for any other data.
std::optional<DetectedFileType> detect_file_type(std::span<const uint8_t> bytes);

enum class CompressionChoice : uint8_t { Off, LeftToWriter };

// Off for the archive, audio and video types that compress no further;
// never forced on.
CompressionChoice compression_choice_for(const std::optional<DetectedFileType>& type);

// "type/subtype": one slash between two non-empty parts of ASCII letters,
// digits, "+", "-" and ".".
bool is_valid_mime_type(std::string_view text);

// The writer's record of one `attach` element: "invalid mime type" at the
// element's span for a malformed MIME type.
DiagResult<pdfw::EmbeddedFile> embedded_file_record(const ExportContext& context,
                                                    const Content& attach);

// Hands every attachment to the writer in document order; the first failure
// ends the step ("attempted to attach file NAME twice" for a name already
// attached).
DiagResult<void> attach_files(ExportContext& context, pdfw::Document& document);

}  // namespace quorel::pdf
