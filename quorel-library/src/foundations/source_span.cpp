/*
 * Maps a span to a byte range: a raw range is returned directly, otherwise the span's file is
 * asked, and nullopt means neither worked.
 */
#include "quorel/foundations/source_span.hpp"

namespace quorel {

std::optional<std::pair<std::size_t, std::size_t>> span_byte_range(const CompileHost& host,
                                                                   NodeSpan span) {
    if (auto range = span.raw_range()) return range;
    auto id = span.file_id();
    if (!id) return std::nullopt;
    auto source = host.source(*id);
    if (!source) return std::nullopt;
    return source->range_of(span);
}

}  // namespace quorel
