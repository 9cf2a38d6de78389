/*
 * Turns failed file access into a typed error and then into text for the user. An errno value is
 * first sorted into a small set of kinds, the kind together with the path or system text becomes a
 * FileLoadError, and a visitor writes the message for each alternative. Package errors have their
 * own switch, which the visitor calls. What fits no specific case keeps its detail text in a
 * general message.
 */
#include "quorel/diag/file_error.hpp"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "quorel/foundations/utf8_lenient.hpp"

namespace quorel {

// The system text is stored for every kind, yet file_error_from_io reads it only to look for bad
// UTF-8 or to fill Other.
IoError IoError::from_errno(int error_number) {
    Kind kind = Kind::other;
    if (error_number == ENOENT)
        kind = Kind::not_found;
    else if (error_number == EACCES || error_number == EPERM)
        kind = Kind::permission_denied;
    else if (error_number == EILSEQ)
        kind = Kind::invalid_data;
    return IoError{kind, std::strerror(error_number)};
}

FileLoadError file_error_from_io(const IoError& error, std::string_view path) {
    switch (error.kind) {
        case IoError::Kind::not_found:
            return FileLoadError{FileLoadError::NotFound{SharedString(path)}};
        case IoError::Kind::permission_denied:
            return FileLoadError{FileLoadError::AccessDenied{}};
        case IoError::Kind::invalid_data:
            // Invalid data counts as bad UTF-8 only when the text holds this phrase; otherwise the
            // break leads to Other, which keeps the text.
            if (error.text.find("stream did not contain valid UTF-8") != std::string::npos)
                return FileLoadError{FileLoadError::InvalidUtf8{}};
            break;
        case IoError::Kind::other:
            break;
    }
    return FileLoadError{FileLoadError::Other{SharedString(error.text)}};
}

SharedString package_error_message(const PackageLoadError& error) {
    using Kind = PackageLoadError::Kind;
    // An absent detail reads as an empty view, so the formats below can use it unchecked;
    // malformed_archive tests for it to leave out empty parentheses.
    std::string_view detail = error.detail ? error.detail->view() : std::string_view();
    switch (error.kind) {
        case Kind::not_found:
            return SharedString(fmt::format("package not found (searched for {})", detail));
        case Kind::version_not_found:
            return SharedString(
                fmt::format("package found, but version {} does not exist (latest is {})", detail,
                            error.latest.view()));
        case Kind::network_failed:
            return SharedString(fmt::format("failed to download package ({})", detail));
        case Kind::malformed_archive:
            if (!error.detail)
                return SharedString("failed to decompress package (archive malformed)");
            return SharedString(fmt::format("failed to decompress package ({})", detail));
        case Kind::other:
            break;
    }
    return SharedString(fmt::format("failed to load package ({})", detail));
}

SharedString file_error_message(FileLoadError error) {
    struct Visitor {
        SharedString operator()(const FileLoadError::NotFound& e) const {
            // A path need not be UTF-8; what cannot show as text shows as U+FFFD.
            return SharedString(
                fmt::format("file not found (searched at {})", utf8_lossy(e.path.view())));
        }
        SharedString operator()(const FileLoadError::AccessDenied&) const {
            // error_at_span searches messages for "(access denied)" to add its project root hints,
            // so a new wording here would lose them.
            return SharedString("failed to load file (access denied)");
        }
        SharedString operator()(const FileLoadError::IsDirectory&) const {
            return SharedString("failed to load file (is a directory)");
        }
        SharedString operator()(const FileLoadError::NotSource&) const {
            return SharedString("not a Quorel source file");
        }
        SharedString operator()(const FileLoadError::InvalidUtf8&) const {
            return SharedString("file is not valid utf-8");
        }
        SharedString operator()(const FileLoadError::Package& e) const {
            return package_error_message(e.error);
        }
        SharedString operator()(const FileLoadError::Other& e) const {
            if (!e.message) return SharedString("failed to load file");
            return SharedString(fmt::format("failed to load file ({})", e.message->view()));
        }
    };
    return std::visit(Visitor{}, error.kind);
}

}  // namespace quorel
