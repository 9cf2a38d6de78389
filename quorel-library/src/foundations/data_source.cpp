/*
 * Turns user values into bytes ready for decoding. The casts accept a value as path or bytes, or
 * as text or bytes, and the loaders then produce the data along with its span and, for a path, the
 * file it came from.
 */
#include "quorel/foundations/data_source.hpp"

#include "quorel/diag/file_error.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/pass_context.hpp"

namespace quorel {

// A string is taken as a path without being checked; it is resolved only in load_data_source,
// where a span is at hand for errors.
HintedMessageResult<PathOrBytes> PathOrBytesCast::cast_from_value(Value value) {
    if (auto* path = value.get_if<SharedString>()) return PathOrBytes{*path};
    if (auto* bytes = value.get_if<Bytes>()) return PathOrBytes{*bytes};
    static constexpr NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::bytes};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

HintedMessageResult<TextOrBytes> TextOrBytesCast::cast_from_value(Value value) {
    if (value.is<SharedString>() || value.is<Symbol>())
        return TextOrBytes{QTRY(cast_value_to_str(std::move(value)))};
    if (auto* bytes = value.get_if<Bytes>()) return TextOrBytes{*bytes};
    static constexpr NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::bytes};
    return std::unexpected(describe_types_cast_error(accepted, value));
}
HintedMessageResult<TextOrBytes> cast_text_or_bytes(Value value) {
    return TextOrBytesCast::cast_from_value(std::move(value));
}

DiagResult<Loaded> load_data_source(const WithSpan<PathOrBytes>& source, const CompileHost& host) {
    const NodeSpan span = source.span;
    // Bytes given directly belong to no file, so the id stays default-constructed and the host is
    // not asked.
    if (const Bytes* bytes = std::get_if<Bytes>(&source.value.source))
        return Loaded{span, syntax::FileId{}, *bytes};
    // The path is resolved through the span of the source. Resolving and reading can each fail,
    // and both errors are reported at that span.
    auto file = span.resolve_path(std::get<SharedString>(source.value.source).view());
    if (!file) return error_at_span(span, std::move(file).error());
    auto data = host.file(*file);
    if (!data) return error_at_span(span, file_error_message(std::move(data).error()));
    return Loaded{span, *file, std::move(*data)};
}

// Cannot fail, as nothing is read: text is converted to bytes and bytes are taken as they are.
Loaded loaded_inline(NodeSpan span, const TextOrBytes& data) {
    if (const Bytes* bytes = std::get_if<Bytes>(&data.data))
        return Loaded{span, syntax::FileId{}, *bytes};
    return Loaded{span, syntax::FileId{}, bytes_from_text(std::get<SharedString>(data.data))};
}

}  // namespace quorel
