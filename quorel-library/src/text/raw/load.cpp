/*
 * Turns the values given for syntaxes and themes into decoded records. A value is cast to a path
 * or bytes, loaded through the host, and decoded behind a memo keyed by the identity of the bytes;
 * the same identity is the hash of the finished record, so equal bytes count as equal wherever
 * they came from. Parser failures become a LoadError first and are tied to their source
 * afterwards, which keeps the cached results independent of where the bytes were named. The fold
 * for syntax lists joins those of nested styles.
 */
#include "quorel/text/raw/load.hpp"

#include <fmt/format.h>

#include <atomic>

#include "quorel/foundations/array_ops.hpp"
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

// Writes the stored identity instead of going through the decoded definitions.
void hash(Hasher128& hasher, const RawSyntax& syntax) {
    hasher.write_hash(syntax.hash());
}
void hash(Hasher128& hasher, const RawTheme& theme) {
    hasher.write_hash(theme.hash());
}

namespace {

// The identity of decoded bytes: their content hash, hashed once more.
Hash128 identity_of(const Bytes& bytes) {
    Hasher128 h;
    h.write_hash(hash_bytes_cached(bytes));
    return h.finish128();
}

// A view into the bytes, valid only as long as they are.
std::string_view text_of(const Bytes& bytes) {
    auto data = bytes_data(bytes);
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

std::atomic<uint64_t> compilations{0};

// Runs on a memo miss. The attempt is counted first, so bytes that fail to decode count as well.
LoadResult<RawSyntax> decode_syntax(const Bytes& bytes) {
    compilations.fetch_add(1, std::memory_order_relaxed);
    std::string_view text = text_of(bytes);
    // Bytes that do not pass as text are refused before the parser sees them.
    if (auto checked = loaded_text(bytes); !checked) return std::unexpected(checked.error());
    auto definition = hl::SyntaxDefinition::parse(text);
    if (!definition) {
        const hl::ParseError& e = definition.error();
        return std::unexpected(
            syntax_parse_error(SyntaxFailure{e.message, e.line, e.column, e.offset}));
    }
    // Each source gets a set of its own holding one definition. It is built after the definition
    // is added and before it goes into the shared record.
    hl::SyntaxSet set;
    set.add(std::move(*definition));
    set.build();
    return RawSyntax{make_rc<RawSyntaxData>(RawSyntaxData{identity_of(bytes), std::move(set)})};
}

// The theme parser reports just a description, so its error carries no position, unlike that of a
// syntax.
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

LoadError syntax_parse_error(const SyntaxFailure& failure) {
    LoadError error{SharedString(fmt::format("failed to parse syntax ({})", failure.description)),
                    {}};
    if (failure.offset) {
        uint32_t at = *failure.offset;
        error.position.range = std::pair{at, at};
        error.position.line_column =
            LineColumn{failure.line.value_or(0), failure.column.value_or(0)};
    }
    return error;
}

LoadError theme_parse_error(std::string_view description) {
    return LoadError{SharedString(fmt::format("failed to parse theme ({})", description)), {}};
}

uint64_t raw_syntax_compilations() {
    return compilations.load(std::memory_order_relaxed);
}

// Failures are memoized along with successes, so the same bad bytes are not parsed twice. The
// timing scope opens before the lookup and covers hits too.
LoadResult<RawSyntax> load_syntaxes(const Bytes& bytes) {
    TimingScope timing("load syntaxes");
    static NoDestructor<MemoCache<LoadResult<RawSyntax>>> cache;
    return cache->call(identity_of(bytes), [&] { return decode_syntax(bytes); });
}

LoadResult<RawTheme> load_theme(const Bytes& bytes) {
    static NoDestructor<MemoCache<LoadResult<RawTheme>>> cache;
    return cache->call(identity_of(bytes), [&] { return decode_theme(bytes); });
}

// Keeps the order of the sources and stops at the first that fails; its Loaded is needed to place
// the error.
DiagResult<SharedVector<RawSyntax>> load_syntax_list(std::span<const Loaded> sources) {
    auto list = SharedVector<RawSyntax>::with_capacity(sources.size());
    for (const Loaded& loaded : sources) {
        auto syntax = load_syntaxes(loaded.data);
        if (!syntax) return std::unexpected(loaded_error_at(loaded, syntax.error()));
        list.push_back(std::move(*syntax));
    }
    return list;
}

// Accepts one source or an array of them. All are cast before the first is loaded, and all loaded
// before the first is decoded, so a wrong type late in the array is reported ahead of a missing
// file early in it.
DiagResult<RawSyntaxList> load_raw_syntax_list(const WithSpan<Value>& syntaxes,
                                               const CompileHost& host) {
    std::vector<PathOrBytes> sources;
    if (const Array* array = syntaxes.value.get_if<Array>()) {
        for (const Value& item : array->items())
            sources.push_back(QTRY(cast_source(item, syntaxes.span)));
    } else {
        sources.push_back(QTRY(cast_source(syntaxes.value, syntaxes.span)));
    }
    std::vector<Loaded> loaded;
    loaded.reserve(sources.size());
    for (const PathOrBytes& source : sources)
        loaded.push_back(QTRY(load_data_source({source, syntaxes.span}, host)));
    // The values as given are kept beside the decoded syntaxes, in the same order and number.
    auto given = SharedVector<Value>::with_capacity(sources.size());
    for (const PathOrBytes& source : sources)
        given.push_back(std::visit([](const auto& v) { return Value(v); }, source.source));
    // Loaded before the record is built: leaving a braced initializer half
    // made (QTRY returns on an error) would not release the members made so far.
    SharedVector<RawSyntax> derived = QTRY(load_syntax_list(loaded));
    return RawSyntaxList{std::move(given), std::move(derived)};
}

// Lists are joined, not replaced: outer [A] and inner [B] give [A, B]. Highlighting takes the
// first syntax that knows the tag, so A wins where both do. Both vectors must be joined in the
// same order to stay parallel.
RawSyntaxList StyleFold<RawSyntaxList>::fold(RawSyntaxList inner, RawSyntaxList outer) {
    RawSyntaxList out{
        SharedVector<Value>::with_capacity(outer.sources.size() + inner.sources.size()),
        SharedVector<RawSyntax>::with_capacity(outer.derived.size() + inner.derived.size())};
    for (const Value& v : outer.sources) out.sources.push_back(v);
    for (const Value& v : inner.sources) out.sources.push_back(v);
    for (const RawSyntax& s : outer.derived) out.derived.push_back(s);
    for (const RawSyntax& s : inner.derived) out.derived.push_back(s);
    return out;
}

// `auto` and `none` pass through as values, and the highlighter decides what they mean.
DiagResult<RawThemeValue> load_raw_theme(const WithSpan<Value>& theme, const CompileHost& host) {
    if (theme.value.is<AutoValue>()) return RawThemeValue{AutoValue{}};
    if (theme.value.is<NoneValue>()) return RawThemeValue{NoneValue{}};
    // Checked ahead of cast_source so that the error can name `none` and `auto` among the accepted
    // types.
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
