#include "quorel/text/raw/load.hpp"

#include <fmt/format.h>

#include "quorel/foundations/array.hpp"
#include "quorel/foundations/cast.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/utils/hasher128.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel {

Hash128 RawSyntax::hash() const {
    return data->hash;
}
const hl::SyntaxSet& RawSyntax::syntaxes() const {
    return data->syntaxes;
}
Hash128 RawTheme::hash() const {
    return data->hash;
}
const hl::Theme& RawTheme::theme() const {
    return data->theme;
}

void hash(Hasher128& hasher, const RawSyntax& syntax) {
    hasher.write_hash(syntax.hash());
}
void hash(Hasher128& hasher, const RawTheme& theme) {
    hasher.write_hash(theme.hash());
}

namespace {

uint32_t saturate(uint64_t n) {
    return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

// The identity of decoded bytes: their content hash, hashed once more.
Hash128 identity_of(const Bytes& bytes) {
    Hasher128 h;
    h.write_hash(hash_bytes_cached(bytes));
    return h.finish128();
}

std::string_view text_of(const Bytes& bytes) {
    auto data = bytes_data(bytes);
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// The byte range of the first invalid UTF-8 sequence at or after `at`.
std::pair<uint32_t, uint32_t> invalid_sequence_at(std::string_view text, size_t at) {
    size_t end = at + 1;
    while (end < text.size() && end < at + 4 &&
           (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        ++end;
    return {saturate(at), saturate(end)};
}

LoadResult<RawSyntax> decode_syntax(const Bytes& bytes) {
    std::string_view text = text_of(bytes);
    auto lines = text_lines_of_bytes(bytes);
    if (!lines) {
        size_t at = lines.error().valid_up_to;
        LoadError error{SharedString("failed to convert to string (file is not valid utf-8)"), {}};
        error.position =
            LoadError::Position{line_column_of_offset(text, at), invalid_sequence_at(text, at)};
        return std::unexpected(std::move(error));
    }
    auto definition = hl::SyntaxDefinition::parse(text);
    if (!definition) {
        const hl::ParseError& e = definition.error();
        return std::unexpected(
            syntax_parse_error(SyntaxFailure{e.message, e.line, e.column, e.offset}));
    }
    hl::SyntaxSet set;
    set.add(std::move(*definition));
    set.build();
    return RawSyntax{make_rc<RawSyntaxData>(RawSyntaxData{identity_of(bytes), std::move(set)})};
}

LoadResult<RawTheme> decode_theme(const Bytes& bytes) {
    auto theme = hl::Theme::from_plist(text_of(bytes));
    if (!theme) return std::unexpected(theme_parse_error(theme.error()));
    return RawTheme{make_rc<RawThemeData>(RawThemeData{identity_of(bytes), std::move(*theme)})};
}

DiagResult<PathOrBytes> cast_source(const Value& value, NodeSpan span) {
    auto cast = PathOrBytesCast::cast_from_value(value);
    if (!cast) return hinted_error_at_span(span, std::move(cast).error());
    return std::move(*cast);
}

}  // namespace

DiagnosticList loaded_error_at(const Loaded& loaded, const LoadError& error) {
    NodeSpan span = loaded.span;
    if (error.position && loaded.origin != syntax::FileId{})
        span = NodeSpan::from_range(loaded.origin, error.position->range.first,
                                    error.position->range.second);
    return error_at_span(span, error.message).error();
}

LoadError syntax_parse_error(const SyntaxFailure& failure) {
    LoadError error{SharedString(fmt::format("failed to parse syntax ({})", failure.description)),
                    std::nullopt};
    if (failure.offset) {
        uint32_t at = *failure.offset;
        error.position = LoadError::Position{
            LineColumn{failure.line.value_or(0), failure.column.value_or(0)}, {at, at}};
    }
    return error;
}

LoadError theme_parse_error(std::string_view description) {
    return LoadError{SharedString(fmt::format("failed to parse theme ({})", description)),
                     std::nullopt};
}

LoadResult<RawSyntax> load_syntaxes(const Bytes& bytes) {
    TimingScope timing("load syntaxes");
    static NoDestructor<MemoCache<LoadResult<RawSyntax>>> cache;
    return cache->call(identity_of(bytes), [&] { return decode_syntax(bytes); });
}

LoadResult<RawTheme> load_theme(const Bytes& bytes) {
    static NoDestructor<MemoCache<LoadResult<RawTheme>>> cache;
    return cache->call(identity_of(bytes), [&] { return decode_theme(bytes); });
}

DiagResult<RawSyntaxList> load_raw_syntax_list(const WithSpan<Value>& syntaxes,
                                               const CompileHost& host) {
    std::vector<PathOrBytes> sources;
    if (const Array* array = syntaxes.value.get_if<Array>()) {
        for (const Value& item : array->items())
            sources.push_back(QTRY(cast_source(item, syntaxes.span)));
    } else {
        sources.push_back(QTRY(cast_source(syntaxes.value, syntaxes.span)));
    }
    RawSyntaxList list{syntaxes.value, {}};
    for (const PathOrBytes& source : sources) {
        Loaded loaded = QTRY(load_data_source({source, syntaxes.span}, host));
        auto syntax = load_syntaxes(loaded.data);
        if (!syntax) return std::unexpected(loaded_error_at(loaded, syntax.error()));
        list.derived.push_back(std::move(*syntax));
    }
    return list;
}

DiagResult<RawThemeValue> load_raw_theme(const WithSpan<Value>& theme, const CompileHost& host) {
    if (theme.value.is<AutoValue>()) return RawThemeValue{AutoValue{}};
    if (theme.value.is<NoneValue>()) return RawThemeValue{NoneValue{}};
    if (!theme.value.is<SharedString>() && !theme.value.is<Bytes>()) {
        static constexpr NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::bytes,
                                                    NativeTypeId::none, NativeTypeId::auto_};
        return hinted_error_at_span(theme.span, describe_types_cast_error(accepted, theme.value));
    }
    PathOrBytes source = QTRY(cast_source(theme.value, theme.span));
    Loaded loaded = QTRY(load_data_source({source, theme.span}, host));
    auto decoded = load_theme(loaded.data);
    if (!decoded) return std::unexpected(loaded_error_at(loaded, decoded.error()));
    return RawThemeValue{RawThemeSource{std::move(source), std::move(*decoded)}};
}

}  // namespace quorel
