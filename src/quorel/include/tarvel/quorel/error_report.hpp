#pragma once
// The one error text a failed compilation answers with.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

struct ReportLocation {
    std::string path;  // inside the project or package, without a root
    std::size_t line = 1;
    std::size_t column = 1;  // in characters, not bytes
};

// A diagnostic as the report needs it: its location already resolved.
struct ReportDiagnostic {
    bool warning = false;
    std::string message;
    std::vector<std::string> hints;
    std::optional<ReportLocation> location;
};

// Line and column (from 1) of the byte `start` in `text`. The line is 1 when
// `start` lies beyond the text; the column is 1 when `start` splits a
// character. Lines end at U+000A-U+000D, U+0085, U+2028 and U+2029, a CR LF
// pair being one break.
ReportLocation place_in_text(std::string path, std::string_view text, std::size_t start);

// "error: MESSAGE" (or "warning: MESSAGE"), then "  at PATH:LINE:COLUMN"
// and one "  hint: HINT" per hint, each on its own line.
std::string format_diagnostic(const ReportDiagnostic& diagnostic);

// The block of an error; none for a warning.
std::optional<std::string> format_error_diagnostic(const ReportDiagnostic& diagnostic);

// The block of each warning, in order; empty without any.
std::vector<std::string> format_warnings(std::span<const ReportDiagnostic> diagnostics);

// The blocks of the errors separated by an empty line, or the generic text
// when there is no error among them.
std::string format_compile_errors(std::span<const ReportDiagnostic> diagnostics);

inline constexpr std::string_view generic_compile_failure =
    "The Quorel compiler could not compile the document.";

}  // namespace tarvel
