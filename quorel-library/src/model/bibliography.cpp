// The `bibliography` element: decoding and merging its sources (memoised),
// its record, field types, constructor, set rule and capabilities, and the
// key lookup that references use.
#include "quorel/model/bibliography.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <string>

#include <csl/readers.hpp>

#include "quorel/foundations/array_ops.hpp"
#include "quorel/foundations/cast_values.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/pad_element.hpp"
#include "quorel/layout/page_field_types.hpp"
#include "quorel/model/heading.hpp"
#include "quorel/query/query_functions.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/syntax/project_path.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/lang/terms.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_field_ops.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/internal_error.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/utils/timing.hpp"

namespace quorel {

// ---- Loading -----------------------------------------------------------

const csl::Entry* LoadedBibliography::find(Label key) const {
    // With a single entry the interned names are compared directly and the index is not consulted.
    if (data->entries.size() == 1)
        return data->keys[0].name == key.name ? &data->entries[0] : nullptr;
    auto it = data->index.find(key.name.value());
    // The index stores positions into `entries`, not pointers. The returned pointer refers to
    // shared data and is valid only while that data lives.
    return it == data->index.end() ? nullptr : &data->entries[it->second];
}

// Covers what decoding depends on: the origin, whose extension selects the format, the span, which
// ends up in error messages, and the bytes. The same bytes loaded from another place in the source
// therefore get another hash.
Hash128 hash_loaded_list(std::span<const Loaded> sources) {
    Hasher128 h;
    h.write_length_prefix(sources.size());
    for (const Loaded& loaded : sources) {
        const bool from_file = loaded.origin != syntax::FileId{};
        // The tag tells whether an origin follows, so raw bytes and a file can't be confused.
        h.write_u8(from_file ? 0 : 1);
        if (from_file) h.write_u64(loaded.origin.value);
        h.write_u64(loaded.span.bits);
        h.write_hash(hash_bytes_cached(loaded.data));
    }
    return h.finish128();
}

namespace {

// Counts actual decodes, not requests, so it shows how well the cache works.
std::atomic<uint64_t> loads{0};

// Clamps instead of wrapping: 4294967301 becomes 4294967295, where a plain cast would give 5.
uint32_t saturate(std::size_t n) {
    return n > UINT32_MAX ? UINT32_MAX : uint32_t(n);
}

DataLoadError yaml_error(const csl::YamlError& error, std::string_view text) {
    return format_yaml_error(error.message, error.offset, text);
}

// The text after the last dot of the last name, lower-cased; a name whose
// only dot comes first has none.
std::string extension_of(const syntax::FileId& file) {
    // A path without components has no name to inspect, so `back()` must not be reached.
    auto names = file.path().components();
    if (names.empty()) return {};
    std::string_view name = names.back();
    const std::size_t dot = name.rfind('.');
    // Thus `refs.BIB` gives "bib", `a.b.yml` gives "yml", and `.bib` gives nothing.
    if (dot == std::string_view::npos || dot == 0) return {};
    std::string ext(name.substr(dot + 1));
    // The lambda takes an unsigned char because `tolower` is undefined for negative values.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace

// Only the first error is reported, at its own range in the text. An empty list still yields an
// error, so callers need not check for it.
DataLoadError format_biblatex_error(std::span<const csl::BiblatexError> errors) {
    if (errors.empty())
        return DataLoadError::with_detail(DataLoadError::Position::none(),
                                          "failed to parse BibLaTeX", "something went wrong");
    const csl::BiblatexError& first = errors.front();
    return DataLoadError::with_detail(
        DataLoadError::Position::at_range(saturate(first.start), saturate(first.end)),
        "failed to parse BibLaTeX", first.message);
}

// For a file the extension alone decides the format, and the content is never used to guess. Raw
// bytes have no name, so both formats are tried, YAML first. On failure the error of the more
// likely format is returned.
std::expected<csl::Library, DiagnosticList> decode_bibliography_file(const Loaded& loaded) {
    auto text = loaded_text(loaded.data);
    // Data that can't be read as text fails here, before any format is considered.
    if (!text) return std::unexpected(loaded_error_at(loaded, text.error()));
    if (loaded.origin != syntax::FileId{}) {
        const std::string ext = extension_of(loaded.origin);
        if (ext == "yaml" || ext == "yml") {
            auto library = csl::read_yaml_bibliography(*text);
            if (!library)
                return std::unexpected(loaded_error_at(loaded, yaml_error(library.error(), *text)));
            return std::move(*library);
        }
        if (ext == "bib") {
            auto library = csl::read_biblatex(*text);
            if (!library)
                return std::unexpected(
                    loaded_error_at(loaded, format_biblatex_error(library.error())));
            return std::move(*library);
        }
        // This error points at the argument in the document rather than into the file, since the
        // text itself was not parsed.
        return std::unexpected(
            error_at_span(loaded.span,
                          SharedString("unknown bibliography format (must be .yaml/.yml or .bib)"))
                .error());
    }
    auto yaml = csl::read_yaml_bibliography(*text);
    if (yaml) return std::move(*yaml);
    std::optional<std::vector<csl::BiblatexError>> bib_errors;
    auto bib = csl::read_biblatex(*text);
    // A parse that succeeds without finding an entry is not accepted. In that case `bib_errors`
    // stays empty, and the YAML error is reported below.
    if (bib && !bib->entries.empty()) return std::move(*bib);
    if (!bib) bib_errors = std::move(bib.error());
    // A text of more colons than braces was more likely meant as YAML.
    std::size_t colons = 0, braces = 0;
    for (char c : *text) {
        if (c == ':') ++colons;
        if (c == '{') ++braces;
    }
    // With 5 colons and 2 opening braces the YAML error is returned. With 3 of each the BibLaTeX
    // error is, provided there is one.
    if (!bib_errors || braces < colons)
        return std::unexpected(loaded_error_at(loaded, yaml_error(yaml.error(), *text)));
    return std::unexpected(loaded_error_at(loaded, format_biblatex_error(*bib_errors)));
}

namespace {

// Merges the sources in order into one list with an index by key. The first source that can't be
// decoded ends the work, while duplicate keys are gathered so that they can be reported together.
DiagResult<LoadedBibliography> decode_all(std::span<const Loaded> sources, Hash128 hash) {
    // Counted up front, so a decode that fails is included.
    loads.fetch_add(1, std::memory_order_relaxed);
    LoadedBibliographyData out;
    std::vector<std::string> duplicates;
    for (const Loaded& loaded : sources) {
        csl::Library library = QTRY(decode_bibliography_file(loaded));
        for (csl::Entry& entry : library.entries) {
            // An entry without a key could never be referenced, and it fails the whole load.
            if (entry.key.empty())
                return error_at_span(loaded.span,
                                     SharedString("bibliography contains entry with empty key"));
            Label label{InternedName::intern(entry.key)};
            // The index spans all sources, so a key repeated in another file is a duplicate too. A
            // key that occurs three times is listed twice.
            if (out.index.contains(label.name.value())) {
                duplicates.push_back(entry.key);
                continue;
            }
            // The position is taken before the entry is appended, so it is the place the entry is
            // about to get: 0 for the first. `keys` and `entries` grow together and must stay
            // parallel.
            out.index.emplace(label.name.value(), out.entries.size());
            out.keys.push_back(label);
            out.entries.push_back(std::move(entry));
        }
    }
    if (!duplicates.empty()) {
        std::string message = "duplicate bibliography keys: ";
        for (std::size_t i = 0; i < duplicates.size(); ++i) {
            if (i) message += ", ";
            message += duplicates[i];
        }
        // Duplicates can exist only if there was a source, so `front()` is valid here.
        return error_at_span(sources.front().span, SharedString(message));
    }
    // The hash of the source list doubles as the hash of the result, which avoids hashing the
    // decoded entries.
    out.hash = hash;
    return LoadedBibliography{make_rc<LoadedBibliographyData>(std::move(out))};
}

}  // namespace

// Errors are cached like successes, since the cache holds whole results. The key must cover
// everything `decode_all` reads; an input left out of it would let a stale result be returned.
DiagResult<LoadedBibliography> load_bibliography(std::span<const Loaded> sources) {
    static NoDestructor<MemoCache<DiagResult<LoadedBibliography>>> cache;
    const Hash128 key = hash_loaded_list(sources);
    return cache->call(key, [&] { return decode_all(sources, key); });
}

uint64_t bibliography_loads() {
    return loads.load(std::memory_order_relaxed);
}

// ---- Field types ---------------------------------------------------------

namespace {

// Either alternative, the path string or the bytes, converts directly to a value.
Value value_of(const PathOrBytes& source) {
    return std::visit([](const auto& v) { return Value(v); }, source.source);
}

// The alternative's index goes first as a tag. A path ends with 0xFF, a byte that never occurs in
// UTF-8, so the paths "ab", "c" and "a", "bc" don't run together into the same input.
void hash_path_or_bytes(Hasher128& h, const PathOrBytes& source) {
    h.write_u64(source.source.index());
    if (source.is_path()) {
        const SharedString& path = std::get<SharedString>(source.source);
        h.write_bytes(path.data(), path.size());
        h.write_u8(0xFF);
    } else {
        h.write_hash(hash_bytes_cached(std::get<Bytes>(source.source)));
    }
}

// Sources of different kinds are never equal, even if a path's characters match the bytes. Byte
// sources are compared by their cached hashes, not byte by byte.
bool same_source(const PathOrBytes& a, const PathOrBytes& b) {
    if (a.source.index() != b.source.index()) return false;
    if (a.is_path())
        return std::get<SharedString>(a.source).view() == std::get<SharedString>(b.source).view();
    return hash_bytes_cached(std::get<Bytes>(a.source)) ==
           hash_bytes_cached(std::get<Bytes>(b.source));
}

}  // namespace

// How the sources field behaves as a value: what it converts to, which types it accepts, and how
// it is hashed, compared and printed. Conversions show only what the user wrote; the decoded data
// takes part in hashing and equality.
template <>
struct FieldOps<BibliographySources> {
    // Always gives an array, so a lone path "refs.bib" reads back as an array of one item.
    static Value into(const BibliographySources& v) {
        auto items = SharedVector<Value>::with_capacity(v.sources.size());
        for (const PathOrBytes& source : v.sources) items.push_back(value_of(source));
        return Value(Array::from_items(std::move(items)));
    }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::bytes,
                                               NativeTypeId::array};
        return ids;
    }
    static void hash(Hasher128& h, const BibliographySources& v) {
        for (const PathOrBytes& source : v.sources) hash_path_or_bytes(h, source);
        h.write_hash(v.loaded.hash());
    }
    // The sizes are compared first, which keeps the index valid for both lists. Equal sources are
    // not enough: the loaded data must match too.
    static bool eq(const BibliographySources& a, const BibliographySources& b) {
        if (a.sources.size() != b.sources.size()) return false;
        for (std::size_t i = 0; i < a.sources.size(); ++i)
            if (!same_source(a.sources[i], b.sources[i])) return false;
        return a.loaded == b.loaded;
    }
    static void debug(std::string& out, const BibliographySources& v) {
        out += "Derived { source: OneOrMultiple(";
        FieldOps<Value>::debug(out, into(v));
        // Prints the number of decoded entries instead of the entries. The doubled brace is an
        // escape for a single one in the format string.
        out += fmt::format("), derived: {} entries }}", v.loaded.size());
    }
};

// Like the sources field, this one converts back to the source as given, without the style derived
// from it.
template <>
struct FieldOps<DerivedCslStyle> {
    static Value into(const DerivedCslStyle& v) { return csl_source_into_value(v.source); }
    static std::span<const NativeTypeId> accepts() {
        static constexpr NativeTypeId ids[] = {NativeTypeId::str, NativeTypeId::bytes};
        return ids;
    }
    // Qualified because the member named `hash` hides the free function inside this struct.
    static void hash(Hasher128& h, const DerivedCslStyle& v) { quorel::hash(h, v); }
    static bool eq(const DerivedCslStyle& a, const DerivedCslStyle& b) {
        return derived_csl_styles_equal(a, b);
    }
    static void debug(std::string& out, const DerivedCslStyle& v) {
        out += "Derived { source: ";
        FieldOps<Value>::debug(out, into(v));
        out += ", derived: CslStyle }";
    }
};

// Field ids follow the place in this table, counted from zero, so the order has to agree with the
// `bibliography_field` ids used further down. The two internal fields are filled in by synthesis,
// not by the constructor.
constexpr auto BibliographyElem::fields() {
    return std::tuple{
        field<&BibliographyElem::sources>(
            "sources",
            "One or multiple paths to or raw bytes for YAML and/or BibLaTeX `.bib` files.",
            field_flag::positional | field_flag::required),
        field<&BibliographyElem::title>("title", "The title of the bibliography.",
                                        field_flag::settable,
                                        [] { return Smart<std::optional<Content>>::automatic(); }),
        field<&BibliographyElem::full>("full",
                                       "Whether to include all works from the given bibliography "
                                       "files, even those that weren't cited in the document.",
                                       field_flag::settable, [] { return false; }),
        field<&BibliographyElem::style>("style", "The bibliography style.", field_flag::settable,
                                        [] { return default_bibliography_style(); }),
        internal_field<&BibliographyElem::lang>("lang"),
        internal_field<&BibliographyElem::region>("region")};
}

// Placed after `fields()`, whose return type is deduced from its body, and after the `FieldOps`
// specialisations, which have to be declared before anything instantiates them.
QUOREL_DEFINE_ELEMENT(BibliographyElem)

// ---- Construction --------------------------------------------------------

namespace {

// Loading needs a host to read from. A pass without one is a programming error, so this throws
// instead of producing a diagnostic.
const CompileHost& host_of(const PassContext& engine) {
    if (!engine.host) throw_internal_error("bibliography: loading without a compile host");
    return *engine.host;
}

// A symbol is accepted and turned into a path through its text. The error has no location; the
// caller adds the span.
HintedMessageResult<PathOrBytes> cast_one_source(const Value& value) {
    if (const SharedString* s = value.get_if<SharedString>()) return PathOrBytes{*s};
    if (const Symbol* symbol = value.get_if<Symbol>())
        return PathOrBytes{SharedString(symbol_text(*symbol))};
    if (const Bytes* bytes = value.get_if<Bytes>()) return PathOrBytes{*bytes};
    static constexpr NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::bytes};
    return std::unexpected(describe_types_cast_error(accepted, value));
}

// Accepts one source or an array of them and returns a list in either case. An empty array gives
// an empty list, which later loads as a bibliography without entries.
DiagResult<SharedVector<PathOrBytes>> cast_sources(const Value& value, NodeSpan span) {
    SharedVector<PathOrBytes> out;
    if (const Array* array = value.get_if<Array>()) {
        out = SharedVector<PathOrBytes>::with_capacity(array->items().size());
        // Items are cast one by one, and an array is not a valid item, so nested arrays are
        // rejected. Every item is reported at the span of the whole argument.
        for (const Value& item : array->items())
            out.push_back(QTRY(hinted_result_at_span(cast_one_source(item), span)));
        return out;
    }
    // Checked here although the single cast would also fail, because this message has to name
    // arrays among the accepted types.
    if (!value.is<SharedString>() && !value.is<Symbol>() && !value.is<Bytes>()) {
        static constexpr NativeTypeId accepted[] = {NativeTypeId::str, NativeTypeId::bytes,
                                                    NativeTypeId::array};
        return hinted_error_at_span(span, describe_types_cast_error(accepted, value));
    }
    out.push_back(QTRY(hinted_result_at_span(cast_one_source(value), span)));
    return out;
}

// The named settings in their order; a style is derived as it is read.
DiagResult<void> read_settings(PassContext& engine, Arguments& args, BibliographyElem& e) {
    if (auto taken = element_take_named(args, "title"))
        e.title.set(
            QTRY(field_from_argument<Smart<std::optional<Content>>>(taken->value, taken->span)));
    if (auto taken = element_take_named(args, "full"))
        e.full.set(QTRY(field_from_argument<bool>(taken->value, taken->span)));
    // The source is first cast and then derived into a style, both with the argument's span, so
    // that either error points at the `style` argument.
    if (auto taken = element_take_named(args, "style")) {
        CslSource source = QTRY(hinted_result_at_span(cast_csl_source(taken->value), taken->span));
        e.style.set(QTRY(derive_csl_style(source, taken->span, engine)));
    }
    return {};
}

// Unset fields add no entry, so they do not mask a value from an outer rule.
template <class T>
void push_setting(Styles& styles, FieldId field, const Settable<T>& value) {
    if (value.is_set()) push_style_property(styles, BibliographyElem::record(), field, value.get());
}

}  // namespace

// Takes the sources, loads their data, decodes it and only then reads the settings. A broken file
// is therefore reported before a bad title or style.
DiagResult<Content> BibliographyElem::construct(PassContext& engine, Arguments& args) {
    auto taken = element_take_positional(args);
    if (!taken)
        return std::unexpected(single_diagnostic_list(missing_argument_error(args, "sources")));
    SharedVector<PathOrBytes> sources = QTRY(cast_sources(taken->value, taken->span));
    std::vector<Loaded> loaded;
    loaded.reserve(sources.size());
    // The data is loaded on every construction; only the decoding behind it is cached, keyed on
    // what was loaded here.
    for (const PathOrBytes& source : sources)
        loaded.push_back(QTRY(load_data_source({source, taken->span}, host_of(engine))));
    // The lambda limits the timing scope to the decoding, so reading the settings is not counted.
    DiagResult<LoadedBibliography> parsed = [&] {
        TimingScope timing("load bibliography");
        return load_bibliography(loaded);
    }();
    if (!parsed) return std::unexpected(std::move(parsed).error());
    BibliographyElem e;
    // Keeps the sources as written next to the decoded data, since the field converts back to the
    // former and lookups use the latter.
    e.sources = BibliographySources{std::move(sources), std::move(*parsed)};
    QTRY(read_settings(engine, args, e));
    return make_content(std::move(e));
}

// Reads the same named settings as the constructor but turns them into style entries. The sources
// are not looked at, so they can't be set by a rule.
DiagResult<Styles> BibliographyElem::set(PassContext& engine, Arguments& args) {
    Styles styles;
    // Scratch storage for the typed fields; it is dropped once the entries are pushed.
    BibliographyElem e;
    if (auto taken = element_take_named(args, "title")) {
        e.title.set(
            QTRY(field_from_argument<Smart<std::optional<Content>>>(taken->value, taken->span)));
        push_setting(styles, bibliography_field::title, e.title);
    }
    if (auto taken = element_take_named(args, "full")) {
        e.full.set(QTRY(field_from_argument<bool>(taken->value, taken->span)));
        push_setting(styles, bibliography_field::full, e.full);
    }
    if (auto taken = element_take_named(args, "style")) {
        CslSource source = QTRY(hinted_result_at_span(cast_csl_source(taken->value), taken->span));
        e.style.set(QTRY(derive_csl_style(source, taken->span, engine)));
        push_setting(styles, bibliography_field::style, e.style);
    }
    return styles;
}

// ---- Capabilities --------------------------------------------------------

SharedString BibliographyElem::local_name(std::string_view lang,
                                          std::optional<std::string_view> region) {
    // A language code that can't be cast falls back to the default language, and a bad region is
    // treated as none, so a name lookup does not fail on either.
    Lang parsed = cast_lang(Value(SharedString(lang))).value_or(Lang{});
    std::optional<Region> parsed_region;
    if (region)
        if (auto r = cast_region(Value(SharedString(*region)))) parsed_region = *r;
    return SharedString(localized_term(parsed, parsed_region, "bibliography"));
}

namespace {

// Records the language and region in force where the bibliography stands, so that its heading
// keeps them even if it is built later under other styles.
DiagResult<void> synthesize_bibliography(Content& content, PassContext&, const StyleChain& styles) {
    const Locale locale = styles_lang_region(styles);
    BibliographyElem& fields = content_fields_mut<BibliographyElem>(content);
    fields.lang.set(locale.lang);
    fields.region.set(locale.region);
    return {};
}
constexpr SynthesizeCapability bibliography_synthesis{&synthesize_bibliography};

// Unnumbered headings and a 1em indent for indented entries.
Styles bibliography_show_set(const Content&, const StyleChain&) {
    Styles out;
    // The heading's field table is its own file's: `numbering` is its fourth.
    constexpr FieldId heading_numbering_field = 3;
    // The property holds an empty optional, which turns numbering off; leaving the property out
    // would let an outer numbering through. The type must be the field's own, optional included.
    push_style_property<std::optional<NumberingSpec>>(out, HeadingElem::record(),
                                                      heading_numbering_field, std::nullopt);
    push_style<PadElem, element_field_id<PadElem>("left")>(out,
                                                           Relative::from_length(Length::ems(1.0)));
    return out;
}
constexpr ShowSetCapability bibliography_show_set_capability{&bibliography_show_set};

}  // namespace

// The returned pointer's type depends on the id, so each id must be paired with its matching
// capability object. These are static constants, and ids not handled here go to the locatable
// lookup.
const void* BibliographyElem::capability(CapabilityId id) {
    if (id == capability::synthesize) return &bibliography_synthesis;
    if (id == capability::show_set) return &bibliography_show_set_capability;
    return locatable_capability(id);
}

// ---- Reads ---------------------------------------------------------------

std::optional<Content> bibliography_heading(const Content& bibliography, const StyleChain& styles) {
    // The content must be a bibliography, because the cast result is dereferenced unchecked.
    const BibliographyElem& e = *content_as<BibliographyElem>(bibliography);
    const Smart<std::optional<Content>> title =
        resolved_field<BibliographyElem, bibliography_field::title>(e, styles);
    // The values stored by synthesis win. The styles are a fallback for an element that has not
    // been through it, decided separately for language and region.
    const Lang lang = e.lang.is_set() ? e.lang.get() : styles_lang_region(styles).lang;
    const std::optional<Region> region =
        e.region.is_set() ? e.region.get() : styles_lang_region(styles).region;
    return title_heading(title, "bibliography", lang, region, bibliography.span());
}

// Gives the style set on the element or, failing that, the one from the style chain or the field's
// default.
DerivedCslStyle style_get_bibliography_style(const BibliographyElem& element,
                                             const StyleChain& styles) {
    return resolved_field<BibliographyElem, bibliography_field::style>(element, styles);
}

// There is no style chain here, so only a value stored on the element counts, and an unset field
// reads as false.
bool bibliography_full(const BibliographyElem& element) {
    return element.full.is_set() && element.full.get();
}

// Asks the introspector for the bibliographies and stops at the first that knows the key. Without
// a bibliography the answer is false.
bool bibliography_has_key(PassContext& engine, Label key) {
    const Selector selector = Selector::elem(BibliographyElem::record());
    for (const Content& found : introspector_query(engine_introspector(engine), selector))
        if (content_as<BibliographyElem>(found)->sources.loaded.find(key)) return true;
    return false;
}

}  // namespace quorel
