#pragma once
// The driver: a document's citations are added one request at a time, in
// document order; finishing with the bibliography request formats all of them
// together (numbering, disambiguation and sorting need the whole set) and
// returns the output trees.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "csl/entry.hpp"
#include "csl/locale.hpp"
#include "csl/output.hpp"
#include "csl/style.hpp"

namespace csl {

// Where in the cited work a citation points. A locator of kind `Custom` is
// opaque: the formatter prints nothing for it but marks its place with a
// `Transparent` element carrying the item's index; the caller fills it in.
struct Locator {
    enum class Kind { Term, Custom };
    Kind kind = Kind::Term;
    std::string label = "page";  // a CSL locator term ("page", "chapter", …) for `Term`
    std::string value;           // the locator text for `Term`
};

// What a citation is for, beyond the style's ordinary citation.
enum class Purpose {
    Prose,   // the author(s) in the running text, then the rest of the citation
    Full,    // the full reference-list form
    Author,  // the author(s) only
    Year,    // the year only
};

struct CitationItem {
    const Entry* entry = nullptr;  // borrowed; must outlive the driver
    std::optional<Locator> locator;
    std::optional<std::string> locale;  // a locale code for this item alone (its terms)
    bool hidden = false;                // counted (numbering, first citation) but not printed
    std::optional<Purpose> purpose;
    // Text before and after this item alone ("see ", ", for one"), in the
    // rich text of field values.
    std::string prefix;
    std::string suffix;
};

struct CitationRequest {
    std::vector<CitationItem> items;
    const Style* style = nullptr;         // borrowed
    std::string locale = "en";            // "en", "en-US", "de-CH", …
    const LocaleList* locales = nullptr;  // borrowed; null for the archive's
    std::optional<std::size_t> note_number;
};

struct BibliographyRequest {
    const Style* style = nullptr;  // borrowed
    std::string locale = "en";
    const LocaleList* locales = nullptr;
};

// The bounds of one rendering (a citation, a bibliography entry, a sort
// key): macros call one another at most 16 deep, and it takes at most
// 200,000 steps. Past either, what remains of that rendering is left out;
// these say which were reached.
struct BoundsReached {
    bool macro_depth = false;
    bool steps = false;
};

// One sentence for each bound reached, for the caller's warnings.
std::vector<std::string> bound_warnings(const BoundsReached& reached);

struct RenderedCitation {
    std::vector<Element> elements;
    // Reached by this citation's renderings.
    BoundsReached bounds;
    // The note the citation sits in: the request's number, or for a note
    // style without one, the running count of citations.
    std::optional<std::size_t> note_number;
};

struct BibliographyItem {
    std::string key;
    // The entry's first field when the style sets it apart (a left-margin
    // number or label), shown by callers in a column of its own. The content
    // then keeps the style's space before the rest of the entry.
    std::optional<Element> first_field;
    std::vector<Element> content;
};

struct RenderedBibliography {
    bool hanging_indent = false;
    std::vector<BibliographyItem> items;  // in the style's order
};

struct Rendered {
    std::vector<RenderedCitation> citations;           // one per request, in request order
    std::optional<RenderedBibliography> bibliography;  // absent when the style has none
    // Reached by the bibliography's entries and sorting, or by telling
    // citations apart (which renders them under the bibliography's style).
    BoundsReached bounds;
};

class Driver {
  public:
    void citation(CitationRequest request);
    Rendered finish(const BibliographyRequest& request);

  private:
    std::vector<CitationRequest> requests_;
};

}  // namespace csl
