/*
 * Builds the exporter's diagnostics and converts layout transforms for the writer. A failed
 * assert_internal becomes an error value, not an abort: it goes through internal_bug_diagnostic,
 * which adds the source position with its path shortened by repository_relative.
 */
#include "util.hpp"

#include <string>
#include <vector>

namespace quorel::pdf {

std::string_view repository_relative(std::string_view file) {
    // The build maps the source root away; a build that did not (or a
    // compiler cache that rewrote the path) still names no machine's path.
    std::string_view marker = "quorel-pdf/";
    // The last match counts: "/w/quorel-pdf/b/quorel-pdf/src/a.cpp" gives "quorel-pdf/src/a.cpp".
    // The result is a view into `file`.
    std::size_t at = file.rfind(marker);
    if (at != std::string_view::npos) return file.substr(at);
    std::size_t slash = file.rfind('/');
    return slash == std::string_view::npos ? file : file.substr(slash + 1);
}

Diagnostic internal_bug_diagnostic(std::string_view message, std::source_location where) {
    std::string text = "internal error: ";
    text += message;
    text += " (occurred at ";
    text += repository_relative(where.file_name());
    text += ':';
    text += std::to_string(where.line());
    text += ':';
    text += std::to_string(where.column());
    text += ')';
    Diagnostic diagnostic;
    diagnostic.message = SharedString(text);
    diagnostic.hints = SharedVector<SharedString>{SharedString("please report this as a bug")};
    return diagnostic;
}

Diagnostic hinted_diagnostic(std::string_view message,
                             std::initializer_list<std::string_view> hints, NodeSpan span) {
    Diagnostic d;
    d.span = span;
    d.message = SharedString(message);
    std::vector<SharedString> list;
    for (std::string_view hint : hints) list.emplace_back(hint);
    d.hints = SharedVector<SharedString>(std::span<const SharedString>(list));
    return d;
}

DiagResult<void> assert_internal(bool condition, std::string_view message,
                                 std::source_location where) {
    if (condition) return {};
    // `where` is handed on explicitly; the default argument would report this line instead of the
    // caller's.
    return std::unexpected(single_diagnostic_list(internal_bug_diagnostic(message, where)));
}

// The coefficients go over in the order sx, ky, kx, sy. They have no unit and are just narrowed to
// float, while a raw translation of 254 becomes 2 points.
pdfw::Transform to_pdf_transform(const Transform& t) {
    return {static_cast<float>(t.sx.get()),
            static_cast<float>(t.ky.get()),
            static_cast<float>(t.kx.get()),
            static_cast<float>(t.sy.get()),
            to_pt(t.tx),
            to_pt(t.ty)};
}

}  // namespace quorel::pdf
