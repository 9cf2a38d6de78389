#pragma once
// The request text of one `compile_quorel` call, read into its record.

#include <cstddef>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel {

// The most files one request may attach, well under the process's 65,535
// file ids, so that one request can never use them all up.
inline constexpr std::size_t max_request_files = 10'000;

struct Request {
    std::string source;
    // Attached files: name -> Base64 text. A name given twice keeps its last value.
    std::map<std::string, std::string> files;
    // Absent and JSON null are both none.
    std::optional<std::string> format;
};

// Reads the request text: a JSON object {"source", "files", "format"} or the
// same fields as an array in that order. Fails with the reader's message
// followed by " at line L column C" (lines from 1; the column counts the
// characters of the line up to and including the one where reading stopped).
std::expected<Request, std::string> read_request(std::string_view text);

}  // namespace tarvel
