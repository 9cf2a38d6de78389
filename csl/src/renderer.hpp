#pragma once
// The renderer of one entry's citation or bibliography item, and the state
// it renders with: the style's nodes into output elements.

#include <pugixml.hpp>

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "csl/driver.hpp"
#include "csl/entry.hpp"
#include "csl/output.hpp"
#include "model.hpp"
#include "terms.hpp"

namespace csl::detail {

using Elements = std::vector<Element>;

inline std::string_view attr(pugi::xml_node node, const char* name) {
    return node.attribute(name).value();
}

inline bool has_attr(pugi::xml_node node, const char* name) {
    return static_cast<bool>(node.attribute(name));
}

// ---------------------------------------------------------------------------
// Output helpers.

inline Element text_element(std::string s) {
    return Element{Text{std::move(s), {}}};
}

inline void append(Elements& to, Elements from) {
    for (Element& e : from) to.push_back(std::move(e));
}

inline bool has_content(const Elements& elements) {
    for (const Element& e : elements) {
        if (const auto* t = std::get_if<Text>(&e.value)) {
            if (!t->text.empty()) return true;
        } else if (const auto* c = std::get_if<Container>(&e.value)) {
            if (has_content(c->children)) return true;
        } else {
            return true;
        }
    }
    return false;
}

inline std::string plain(const Elements& elements) {
    return plain_text(elements);
}

// ---------------------------------------------------------------------------
// Per-entry and per-citation state.

struct ItemState {
    const Entry* entry = nullptr;
    std::size_t first_order = 0;      // order of first citation
    std::size_t citation_number = 0;  // 1-based
    std::string year_suffix;          // "a", "b", … when disambiguated
    std::size_t first_note = 0;       // note of the first citation
    // Its citation reads like another's: how many of the `disambiguate`
    // conditions met in a rendering are true, in the order they are met.
    int disambiguate = 0;
    // Disambiguation of its citations: at least this many names before
    // "et al." (0: as the style says), and how much of each name's given
    // name to add (by position: 0 as the style says, 1 initials, 2 in full).
    std::size_t names_shown = 0;
    std::vector<int> given_level;

    int given_at(std::size_t position) const {
        return position < given_level.size() ? given_level[position] : 0;
    }
};

enum class Position { First, Subsequent, Ibid, IbidWithLocator };

enum class Mode { Citation, Bibliography, Sort };

struct Context {
    Context(const StyleModel& s, const Terms& t, pugi::xml_node sec, BoundsReached& b)
        : style(s), terms(t), section(sec), bounds(b) {}

    const StyleModel& style;
    const Terms& terms;
    pugi::xml_node section;  // cs:citation or cs:bibliography
    // Where the rendering notes a bound it reached (shared by the renderings
    // of one citation, or of the bibliography).
    BoundsReached& bounds;
    Mode mode = Mode::Citation;
    const ItemState* item = nullptr;
    const CitationItem* cite = nullptr;
    std::size_t cite_index = 0;
    Position position = Position::First;
    bool near_note = false;
    std::set<std::string, std::less<>> suppressed;  // variables used by a substitute
    bool year_suffix_rendered = false;
    bool style_renders_year_suffix = false;
    int macro_depth = 0;
    std::size_t steps = 0;
    int quote_depth = 0;
    bool suppress_author = false;
    bool author_only = false;
    bool first_names_done = false;
    int disambiguate_tested = 0;              // `disambiguate` conditions met so far
    std::string* first_names_text = nullptr;  // the first names rendering, for substitutes
    const std::string* previous_first_names = nullptr;
    // What stands for the names of the entry before (an empty text leaves
    // them out); absent when the style substitutes nothing.
    std::optional<std::string> subsequent_author_substitute;
    bool substitute_in_use = false;
    // Rendering a names element's substitute: what prints is suppressed for
    // the rest of the entry at once.
    bool substituting = false;
    // Whether anything of the citation has printed yet (a term that opens
    // a note's citation is capitalized: "Ibid.").
    bool printed = false;
    bool first_in_citation = false;
    // A sort key's own et-al settings for the names it renders (0: none).
    long sort_names_min = 0;
    long sort_names_use_first = 0;
};

// Rendered output and whether variables were called / rendered non-empty.
struct Out {
    Elements elements;
    bool called = false;
    bool rendered = false;
    bool decorated = false;  // formatting and affixes already applied
};

inline const Entry& entry_of(const Context& ctx) {
    return *ctx.item->entry;
}

// A rich-text tag of a field and where it stood in the text without tags.
struct TagAt {
    std::size_t at;
    std::string_view text;
    bool closing() const { return text.starts_with("</"); }
};

bool parse_int(std::string_view s, long& out);

// Formatting attributes of a node, filled into runs that do not set them.
void apply_formatting(pugi::xml_node node, Elements& elements);

bool is_name_variable(std::string_view name);

bool is_date_variable(std::string_view name);

// The text of a standard or number variable for the current item.
std::optional<std::string> variable_text(const Context& ctx, std::string_view name,
                                         std::string_view form = "long");

// A locator label as a term: older data writes "sub verbo" for "sub-verbo".
std::string locator_term(std::string_view label);

// A name as a sort key: family name first, the particle before it unless
// the style demotes particles for sorting.
std::string sort_name(const Name& n, const StyleModel& style);

// Field text without its rich-text tags; `found` (when given) receives them.
std::string strip_tags(std::string_view s, std::vector<TagAt>* found = nullptr);

// ---------------------------------------------------------------------------
// Rendering.

class Renderer {
  public:
    explicit Renderer(Context& ctx) : ctx_(ctx) {}

    Out children(pugi::xml_node node, std::string_view delimiter = {});

    Out element(pugi::xml_node node);

    // Formatting, text case, quotes, affixes and display of a rendered node.
    void decorate(pugi::xml_node node, Elements& elements, bool affixes = true);

    // Title case is for English: an item's own language decides, else the
    // style's locale.
    bool english_item() const;

    // Whether case mapping follows Turkish rules for i: the item's language,
    // else the style's locale.
    bool turkic_item() const;

    // Quote marks inside new quotes take the other kind: outer ones become
    // inner ones and inner ones outer. Marks are runs of their own.
    void alternate_quotes(Elements& elements);

    void add_affixes(pugi::xml_node node, Elements& elements);

    void text_case(pugi::xml_node node, Elements& elements);

    // Reads the rich text of a field: the tags <i>, <b>, <sc>, <sup>, <sub>,
    // small-caps and no-case spans, straight quotes (as the locale's quote
    // marks, inner ones alternating), apostrophes (made typographic) and
    // $…$ formulas. Unknown or unbalanced tags stay text.
    //
    // Punctuation after a field's quotes may move inside them; an item's own
    // prefix and suffix (`affix`) keep it where it was written, their closing
    // marks staying in one run with what follows.
    Elements field_text(std::string_view value, bool math, bool affix = false);

    Out variable(std::string_view name, std::string_view form, pugi::xml_node node);

    Out text(pugi::xml_node node);

    Out macro(std::string_view name);

    std::string number_form(long n, std::string_view form, std::string_view gender = {});

    Out number(pugi::xml_node node);

    Out label(pugi::xml_node node);

    Out group(pugi::xml_node node);

    bool condition_test(std::string_view kind, std::string_view value);

    bool condition(pugi::xml_node node);

    Out choose(pugi::xml_node node);

    // ---- Names ----

    // An attribute of cs:name, looked up there, then on the section and the style.
    std::string_view name_option(pugi::xml_node name, const char* option,
                                 const char* inherited = nullptr);

    // The given name with its initials: each initial (a single letter or an
    // abbreviation written with a period, "Ph.") is followed by `with`; whole
    // names are cut to their initials when `initialize`, else kept. Hyphenated
    // names keep the hyphen ("J.-P."); particles such as "de" stay as they are.
    //
    // Markup that wraps whole words of the given name ("<b>John</b> Q.")
    // wraps their initials ("<b>J.</b> Q.").
    std::string initials(std::string_view marked, std::string_view with, bool initialize,
                         bool hyphen_initials = true);

    static bool is_cjk(std::string_view s);

    struct NamePart {
        std::string text;
        int part;  // 0 given, 1 family, 2 other
    };

    Elements format_name(const Name& name, pugi::xml_node name_node, bool inverted,
                         std::string_view form, int given_level = 0);

    // One list of names with et-al and the final "and".
    Elements name_list(const std::vector<Name>& list, pugi::xml_node name_node,
                       pugi::xml_node et_al_node, bool* count_form, std::size_t* count);

    Out names(pugi::xml_node node, pugi::xml_node inherited_name = {},
              pugi::xml_node inherited_et_al = {}, pugi::xml_node inherited_label = {});

    // After a non-name substitute rendered, the variables it used are not
    // rendered again in the item.
    // ---- Dates ----

    std::string date_part_text(const DateParts& d, std::string_view part, pugi::xml_node node);

    // The parts of one date. At the joins of a range the affixes facing the
    // range delimiter are left out.
    Elements render_date_point(const DateParts& d, const std::vector<pugi::xml_node>& parts,
                               std::string_view delimiter, bool add_suffix,
                               bool drop_last_suffix = false, bool drop_first_prefix = false);

    Out date(pugi::xml_node node);

  private:
    Context& ctx_;
    bool prefix_consumed_ = false;
};

}  // namespace csl::detail
