#pragma once
// Small pieces every part of the exporter shares: the exporter's internal
// errors and the conversions at the writer's boundary (lengths ÷ 127 as
// 32-bit points, transforms, location tokens).
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <source_location>
#include <string_view>

#include "pdfw/geometry.hpp"
#include "quorel/diag/diagnostic.hpp"
#include "quorel/layout/abs.hpp"
#include "quorel/layout/point.hpp"
#include "quorel/layout/transform.hpp"

namespace quorel::pdf {

// "internal error: {message} (occurred at {file:line:column})" with the hint
// "please report this as a bug", detached. The position is the exporter's
// own, relative to the repository.
Diagnostic internal_bug_diagnostic(std::string_view message,
                                   std::source_location where = std::source_location::current());
// An error with its hints, in order.
Diagnostic hinted_diagnostic(std::string_view message,
                             std::initializer_list<std::string_view> hints,
                             NodeSpan span = NodeSpan::detached());
// Nothing when the condition holds.
DiagResult<void> assert_internal(bool condition, std::string_view message,
                                 std::source_location where = std::source_location::current());

// The source file as the exporter names it: from the repository's library
// folder on.
std::string_view repository_relative(std::string_view file);

inline float to_pt(AbsoluteLength length) {
    return static_cast<float>(length.to_raw() / 127.0);
}
inline pdfw::Point to_pdf_point(Point p) {
    return {to_pt(p.x), to_pt(p.y)};
}
// The linear part kept, the translation in points.
pdfw::Transform to_pdf_transform(const Transform& t);

// The writer's token for a span; none for a detached one.
inline std::optional<uint64_t> location_token(NodeSpan span) {
    if (span.is_detached()) return std::nullopt;
    return span.bits;
}
inline NodeSpan span_of_token(const std::optional<uint64_t>& token) {
    return token ? NodeSpan{*token} : NodeSpan::detached();
}

}  // namespace quorel::pdf
