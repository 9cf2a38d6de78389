// Citation styles: the two memoised loaders, the listing of built-in names
// and the `style` argument's casts, derivation, read-back, equality and hash.
#include "quorel/model/csl_style.hpp"

#include <fmt/format.h>

#include <string>

#include <csl/archive.hpp>

#include "quorel/diag/sink.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"

namespace quorel {

namespace {

// Serves both as the memo key in load_builtin_style and as the identity stored in the loaded
// style, so the two must be computed the same way.
Hash128 index_hash(BuiltinStyle style) {
    Hasher128 h;
    h.write_u8(style.index);
    return h.finish128();
}

// Depends on the bytes alone and not on where they came from, so two files with the same contents
// share one memo entry in parse_csl_style.
Hash128 bytes_identity(const Bytes& bytes) {
    Hasher128 h;
    h.write_hash(hash_bytes_cached(bytes));
    return h.finish128();
}

// A view, not a copy: the bytes must outlive it. It does no check of the encoding, which is why
// parse_csl_style runs loaded_text first.
std::string_view text_of(const Bytes& bytes) {
    auto data = bytes_data(bytes);
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// The last component (slashes and backslashes separate, trailing ones are
// ignored) has a dot that is not its first character; ".." has none.
bool has_file_extension(std::string_view text) {
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
    // With "a/b.csl/" the trailing slash is gone, the name is "b.csl" and its dot at 1 counts.
    // "styles.d/ieee" gives "ieee" and no extension, and ".csl" has its only dot at 0, so it has
    // none either.
    const std::size_t cut = text.find_last_of("/\\");
    std::string_view name = cut == std::string_view::npos ? text : text.substr(cut + 1);
    if (name == "..") return false;
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0;
}

// A built-in name that draws a warning when used. The message is a literal, so the views of it
// kept in a CslBuiltinSource stay valid for the whole run.
struct Deprecated {
    std::string_view name;
    std::string_view message;
};
constexpr Deprecated deprecated_names[] = {
    {"chicago-fullnotes",
     "style \"chicago-fullnotes\" has been deprecated in favor of \"chicago-notes\""},
    {"modern-humanities-research-association",
     "style \"modern-humanities-research-association\" has been deprecated in favor of "
     "\"modern-humanities-research-association-notes\""},
};

}  // namespace

std::vector<std::string_view> builtin_style_names(BuiltinStyle style) {
    auto names = csl::builtin_style_names(style.index);
    return {names.begin(), names.end()};
}

std::string_view builtin_style_full_title(BuiltinStyle style) {
    return csl::builtin_style_title(style.index);
}

// The first call for an index copies the archive's parsed style into shared data; later calls get
// the memoised handle. The index must be one that the archive knows.
CslStyle load_builtin_style(BuiltinStyle style) {
    static NoDestructor<MemoCache<CslStyle>> cache;
    return cache->call(index_hash(style), [&] {
        const csl::Style& parsed = csl::builtin_style(style.index);
        return CslStyle{make_rc<CslStyleData>(CslStyleData{index_hash(style), parsed})};
    });
}

// The memo holds failures as well as styles, so the same bad bytes fail again with the same error
// without a second parse. Errors in the CSL itself carry no position, only the parser's detail
// text.
DataLoadResult<CslStyle> parse_csl_style(const Bytes& bytes) {
    static NoDestructor<MemoCache<DataLoadResult<CslStyle>>> cache;
    return cache->call(bytes_identity(bytes), [&]() -> DataLoadResult<CslStyle> {
        if (auto checked = loaded_text(bytes); !checked) return std::unexpected(checked.error());
        auto parsed = csl::parse_style(text_of(bytes));
        if (!parsed)
            return std::unexpected(DataLoadError::with_detail(
                DataLoadError::Position::none(), "failed to load CSL style", parsed.error()));
        return CslStyle{
            make_rc<CslStyleData>(CslStyleData{bytes_identity(bytes), std::move(*parsed)})};
    });
}

// The result is a view into a static that is built on the first call and not destroyed, so callers
// may keep it.
std::span<const std::pair<std::string_view, std::string_view>> builtin_style_listing() {
    struct Listing {
        std::vector<std::string> docs;
        std::vector<std::pair<std::string_view, std::string_view>> pairs;
    };
    static NoDestructor<Listing> listing([] {
        Listing out;
        // Two passes: the documentation texts must not move once viewed.
        for (std::size_t i = 0; i < csl::builtin_style_count; ++i) {
            auto names = csl::builtin_style_names(i);
            // The title documents a style's first name and each further name gets an alias note. A
            // style with names "a" and "b" adds its title and then "A short alias of `a`".
            out.docs.emplace_back(csl::builtin_style_title(i));
            for (std::size_t k = 1; k < names.size(); ++k)
                out.docs.push_back(fmt::format("A short alias of `{}`", names[0]));
        }
        // Runs on across styles, so this pass must visit the names in the same order as the first.
        // It also counts on each style having at least one name, because a title is added without
        // looking.
        std::size_t doc = 0;
        for (std::size_t i = 0; i < csl::builtin_style_count; ++i)
            for (std::string_view name : csl::builtin_style_names(i))
                out.pairs.emplace_back(name, out.docs[doc++]);
        return out;
    }());
    return listing->pairs;
}

HintedMessageResult<CslSource> cast_csl_source(Value value) {
    std::optional<SharedString> text;
    if (const SharedString* s = value.get_if<SharedString>()) text = *s;
    if (const Symbol* symbol = value.get_if<Symbol>()) text = SharedString(symbol_text(*symbol));
    // The extension alone decides between a built-in name and a path: "ieee" is looked up in the
    // archive, "ieee.csl" is taken as a file. A path without an extension therefore ends as an
    // unknown style.
    if (text && !has_file_extension(text->view())) {
        std::optional<std::string_view> deprecation;
        // Being listed here does not replace the lookup below; the name must still be found. The
        // message only travels with the source until derive_csl_style can report it at a span.
        for (const Deprecated& d : deprecated_names)
            if (text->view() == d.name) deprecation = d.message;
        auto index = csl::find_builtin_style(text->view());
        if (!index)
            return std::unexpected(hinted_message_from_text(
                SharedString(fmt::format("unknown style: {}", text->view()))));
        return CslSource{CslBuiltinSource{BuiltinStyle{uint8_t(*index)}, deprecation}};
    }
    // Nothing is opened here. Whether the file exists and holds a style shows only when
    // derive_csl_style loads it.
    if (text) return CslSource{PathOrBytes{*text}};
    if (const Bytes* bytes = value.get_if<Bytes>()) return CslSource{PathOrBytes{*bytes}};
    static constexpr NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::bytes};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

// Joins the two types with every built-in name and its documentation, once. cast_smart_csl_source
// extends a result of its own with auto and leaves this one as it is.
const AcceptedInput& csl_source_accepted_input() {
    static NoDestructor<AcceptedInput> input([] {
        AcceptedInput out = accepted_types({NativeTypeId::str, NativeTypeId::bytes});
        for (const auto& [name, docs] : builtin_style_listing())
            out = union_of_accepted_inputs(std::move(out), AcceptedInput::of_string(name, docs));
        return out;
    }());
    return *input;
}

HintedMessageResult<std::optional<CslSource>> cast_smart_csl_source(Value value) {
    if (value.is<AutoValue>()) return std::optional<CslSource>();
    // Values of a fitting type get the specific errors of cast_csl_source, such as an unknown
    // style. Other types fall through to the full list of accepted inputs.
    if (value.is<SharedString>() || value.is<Symbol>() || value.is<Bytes>())
        return std::optional<CslSource>(QTRY(cast_csl_source(std::move(value))));
    AcceptedInput input = union_of_accepted_inputs(csl_source_accepted_input(),
                                                   AcceptedInput::of_type(NativeTypeId::auto_));
    return std::unexpected(describe_cast_error(input, value));
}

// Turns a source into a style and keeps the source beside it, for read-back and comparison.
DiagResult<DerivedCslStyle> derive_csl_style(const CslSource& source, NodeSpan span,
                                             PassContext& engine) {
    if (const auto* builtin = std::get_if<CslBuiltinSource>(&source.source)) {
        // The warning sits outside the memoised loader, so it is raised on each derivation, even
        // when the style is already cached. Without a sink it is dropped and the style still
        // loads.
        if (builtin->deprecation && engine.sink)
            engine.sink->warn(
                Diagnostic{span, {}, {}, SharedString(*builtin->deprecation), Severity::warning});
        return DerivedCslStyle{source, load_builtin_style(builtin->style)};
    }
    // Only sources other than built-in names need the host, so this check comes after the built-in
    // branch has returned.
    if (!engine.host) throw_internal_error("a CSL style file loaded without a compile host");
    const PathOrBytes& file = std::get<PathOrBytes>(source.source);
    Loaded loaded = QTRY(load_data_source({file, span}, *engine.host));
    auto parsed = parse_csl_style(loaded.data);
    if (!parsed) return std::unexpected(loaded_error_at(loaded, parsed.error()));
    return DerivedCslStyle{source, std::move(*parsed)};
}

Value csl_source_into_value(const CslSource& source) {
    if (const auto* builtin = std::get_if<CslBuiltinSource>(&source.source)) {
        // Gives the last of the style's names, whichever one the user wrote, so an alias need not
        // read back as itself. The list must not be empty.
        auto names = csl::builtin_style_names(builtin->style.index);
        return Value(SharedString(names.back()));
    }
    return std::visit([](const auto& v) { return Value(v); },
                      std::get<PathOrBytes>(source.source).source);
}

// Goes straight to load_builtin_style and not through derive_csl_style, so it needs no span, sink
// or host. It is built once and shared by reference.
const DerivedCslStyle& default_bibliography_style() {
    static NoDestructor<DerivedCslStyle> style([] {
        auto index = csl::find_builtin_style("ieee");
        if (!index) throw_internal_error("the archive has no style \"ieee\"");
        BuiltinStyle ieee{uint8_t(*index)};
        return DerivedCslStyle{CslSource{CslBuiltinSource{ieee, std::nullopt}},
                               load_builtin_style(ieee)};
    }());
    return *style;
}

// The alternatives are compared first, so the std::get calls on `b` cannot throw. Built-in sources
// must also agree on the deprecation message, paths are compared as text, and bytes by their
// cached hash.
bool csl_sources_equal(const CslSource& a, const CslSource& b) {
    if (a.source.index() != b.source.index()) return false;
    if (const auto* x = std::get_if<CslBuiltinSource>(&a.source)) {
        const auto& y = std::get<CslBuiltinSource>(b.source);
        return x->style == y.style && x->deprecation == y.deprecation;
    }
    const PathOrBytes& x = std::get<PathOrBytes>(a.source);
    const PathOrBytes& y = std::get<PathOrBytes>(b.source);
    if (x.source.index() != y.source.index()) return false;
    if (x.is_path())
        return std::get<SharedString>(x.source).view() == std::get<SharedString>(y.source).view();
    return hash_bytes_cached(std::get<Bytes>(x.source)) ==
           hash_bytes_cached(std::get<Bytes>(y.source));
}

// Equal sources are not enough: two equal paths may have been loaded with different file contents,
// which only the style shows.
bool derived_csl_styles_equal(const DerivedCslStyle& a, const DerivedCslStyle& b) {
    return csl_sources_equal(a.source, b.source) && a.style == b.style;
}

// Must cover the same parts as csl_sources_equal, so that equal sources hash alike. The
// alternative's index goes first to separate built-in sources from files.
void hash(Hasher128& hasher, const CslSource& source) {
    hasher.write_u8(uint8_t(source.source.index()));
    if (const auto* builtin = std::get_if<CslBuiltinSource>(&source.source)) {
        hasher.write_u8(builtin->style.index);
        hasher.write_bool(builtin->deprecation.has_value());
        if (builtin->deprecation) {
            hasher.write_bytes(builtin->deprecation->data(), builtin->deprecation->size());
            // Ends the variable-length text, so that bytes written next cannot be taken as part of
            // it; 0xFF does not occur in UTF-8.
            hasher.write_u8(0xFF);
        }
        return;
    }
    const PathOrBytes& file = std::get<PathOrBytes>(source.source);
    hasher.write_u64(file.source.index());
    if (file.is_path()) {
        const SharedString& path = std::get<SharedString>(file.source);
        hasher.write_bytes(path.data(), path.size());
        hasher.write_u8(0xFF);
    } else {
        hasher.write_hash(hash_bytes_cached(std::get<Bytes>(file.source)));
    }
}

void hash(Hasher128& hasher, const DerivedCslStyle& style) {
    hash(hasher, style.source);
    hasher.write_hash(style.style.hash());
}

}  // namespace quorel
