#pragma once
// The `bibliography` element: the bibliography files of a document, loaded
// and parsed when the element is built, with the citation style, whether
// uncited works are listed and the listing's title.
#include <cstddef>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <csl/entry.hpp>
#include <csl/readers.hpp>

#include "quorel/diag/diagnostic.hpp"
#include "quorel/foundations/data_source.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/foundations/value.hpp"
#include "quorel/loading/load_error.hpp"
#include "quorel/model/csl_style.hpp"
#include "quorel/text/lang.hpp"
#include "quorel/utils/hash128.hpp"
#include "quorel/utils/rc.hpp"

namespace quorel {

struct LoadedBibliographyData {
    Hash128 hash;
    // In the order of the sources, then of each reader.
    std::vector<Label> keys;
    std::vector<csl::Entry> entries;
    std::unordered_map<uint64_t, std::size_t> index;  // key's interned value → position
};

// The parsed entries of all sources of one bibliography, compared and hashed
// by the hash of the loaded sources (their origins, spans and bytes).
struct LoadedBibliography {
    Rc<LoadedBibliographyData> data;
    Hash128 hash() const { return data->hash; }
    std::size_t size() const { return data->entries.size(); }
    const csl::Entry* find(Label key) const;
    friend bool operator==(const LoadedBibliography& a, const LoadedBibliography& b) {
        return a.data.get() == b.data.get() || a.hash() == b.hash();
    }
};

// One source decoded by its file's extension (yaml, yml or bib, in any case),
// or for inline bytes by trying both readers.
std::expected<csl::Library, DiagnosticList> decode_bibliography_file(const Loaded& loaded);
// "failed to parse BibLaTeX (…)" of the first error.
DataLoadError format_biblatex_error(std::span<const csl::BiblatexError> errors);
// Memoised on the loaded list: duplicate keys ("duplicate bibliography keys:
// …") and empty keys fail.
DiagResult<LoadedBibliography> load_bibliography(std::span<const Loaded> sources);
// The length, then per item its origin kind and file, span and content hash.
Hash128 hash_loaded_list(std::span<const Loaded> sources);
// How many times this process has decoded a list (runs of the memoised body).
uint64_t bibliography_loads();

// The `sources` field: the sources as written with what they loaded.
struct BibliographySources {
    SharedVector<PathOrBytes> sources;
    LoadedBibliography loaded;
};

struct BibliographyElem {
    static constexpr ElementInfo info{
        "bibliography", "Bibliography",
        "A bibliography / reference listing.\n\nAs soon as you add a bibliography somewhere in "
        "your document, you can start citing things by reference syntax (`[@key]`) or explicit "
        "calls to the citation function (`[#cite(<key>)]`). The bibliography will only show "
        "entries for works that were referenced in the document (unless `full` is set).",
        "BibliographyElem"};
    BibliographySources sources;
    Settable<Smart<std::optional<Content>>> title;
    Settable<bool> full;
    Settable<DerivedCslStyle> style;
    Settable<Lang> lang;
    Settable<std::optional<Region>> region;
    static constexpr auto fields();
    static DiagResult<Content> construct(PassContext& engine, Arguments& args);
    static DiagResult<Styles> set(PassContext& engine, Arguments& args);
    static SharedString local_name(std::string_view lang, std::optional<std::string_view> region);
    static const void* capability(CapabilityId id);
    static const ElementRecord& record();
};

namespace bibliography_field {
inline constexpr FieldId sources = 0;
inline constexpr FieldId title = 1;
inline constexpr FieldId full = 2;
inline constexpr FieldId style = 3;
}  // namespace bibliography_field

// The title when `title` resolves to content or auto (the localized word),
// nothing for none.
std::optional<Content> bibliography_heading(const Content& bibliography, const StyleChain& styles);
// The style of the element or the chain, else "ieee".
DerivedCslStyle style_get_bibliography_style(const BibliographyElem& element,
                                             const StyleChain& styles);
bool bibliography_full(const BibliographyElem& element);

// Whether a bibliography of the previous pass has this key.
bool bibliography_has_key(PassContext& engine, Label key);

}  // namespace quorel
