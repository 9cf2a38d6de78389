// The CSL engine: renders citations and the bibliography of one document
// from the style's XML tree, the locale's terms and the entries.

#include "engine.hpp"
#include "renderer.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "latex_text.hpp"
#include "model.hpp"
#include "terms.hpp"
#include "text_case.hpp"
#include "tidy_output.hpp"

namespace csl::detail {

// Takes the whole string or nothing: `12` succeeds, while `12a` and the empty string give false.
// `out` counts just after true, since std::from_chars has stored 12 before the trailing `a` is
// noticed.
bool parse_int(std::string_view s, long& out) {
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size();
}

// Formatting attributes of a node, filled into runs that do not set them.
void apply_formatting(pugi::xml_node node, Elements& elements) {
    std::string_view style = attr(node, "font-style");
    std::string_view variant = attr(node, "font-variant");
    std::string_view weight = attr(node, "font-weight");
    std::string_view decoration = attr(node, "text-decoration");
    std::string_view align = attr(node, "vertical-align");
    if (style.empty() && variant.empty() && weight.empty() && decoration.empty() && align.empty())
        return;
    // Text whose italic, bold or small caps came from the field's markup is
    // flipped back by the same formatting of the style; the rest takes it.
    std::vector<Elements*> stack{&elements};
    // A stack of pending child lists takes the place of recursion. The pointers in it stay valid
    // because the loop changes formatting and neither adds nor removes elements.
    while (!stack.empty()) {
        Elements* list = stack.back();
        stack.pop_back();
        for (Element& e : *list) {
            if (auto* c = std::get_if<Container>(&e.value)) {
                stack.push_back(&c->children);
                continue;
            }
            // Kinds of element without formatting leave `fp` null and are skipped. `markup` can be
            // true for Text alone, so links and transparent runs take the style's formatting
            // without being flipped.
            Formatting* fp = nullptr;
            bool markup = false;
            if (auto* t = std::get_if<Text>(&e.value)) {
                fp = &t->formatting;
                markup = t->markup;
            } else if (auto* l = std::get_if<Link>(&e.value)) {
                fp = &l->formatting;
            } else if (auto* tr = std::get_if<Transparent>(&e.value)) {
                fp = &tr->formatting;
            }
            if (!fp) continue;
            Formatting& f = *fp;
            // A bit in `fixed_plain` records that an earlier call set this property to normal on
            // the run. A later call, such as one for an enclosing node that asks for italics, must
            // then leave it plain.
            auto fixed = [&](unsigned char bit) { return (f.fixed_plain & bit) != 0; };
            if (style == "italic" || style == "oblique") {
                // In a title the style prints in italics, a word marked `<i>` turns upright and so
                // still stands out. A run made italic by the style itself, not by markup, keeps
                // its italics here.
                if (markup && f.font_style == FontStyle::Italic)
                    f.font_style = FontStyle::Normal;
                else if (f.font_style == FontStyle::Normal && !fixed(FixedStyle))
                    f.font_style = FontStyle::Italic;
            }
            // `normal` undoes italics that came from markup. On a run that is upright already it
            // sets the fixed bit instead, and italics given by an earlier call are left alone.
            if (style == "normal") {
                if (markup)
                    f.font_style = FontStyle::Normal;
                else if (f.font_style == FontStyle::Normal)
                    f.fixed_plain |= FixedStyle;
            }
            if (variant == "small-caps") {
                if (markup && f.font_variant == FontVariant::SmallCaps)
                    f.font_variant = FontVariant::Normal;
                else if (!fixed(FixedVariant))
                    f.font_variant = FontVariant::SmallCaps;
            }
            if (variant == "normal" && f.font_variant == FontVariant::Normal)
                f.fixed_plain |= FixedVariant;
            // Bold replaces normal weight but not light, so a run set to light by an earlier call
            // keeps it.
            if (weight == "bold") {
                if (markup && f.font_weight == FontWeight::Bold)
                    f.font_weight = FontWeight::Normal;
                else if (f.font_weight == FontWeight::Normal && !fixed(FixedWeight))
                    f.font_weight = FontWeight::Bold;
            }
            if (weight == "light" && f.font_weight == FontWeight::Normal && !fixed(FixedWeight))
                f.font_weight = FontWeight::Light;
            if (weight == "normal" && f.font_weight == FontWeight::Normal)
                f.fixed_plain |= FixedWeight;
            if (decoration == "underline" && !fixed(FixedDecoration))
                f.text_decoration = TextDecoration::Underline;
            if (decoration == "none" && f.text_decoration == TextDecoration::None)
                f.fixed_plain |= FixedDecoration;
            // The first alignment given to a run stays, as later calls fill it just while it is
            // None.
            if (f.vertical_align == VerticalAlign::None) {
                if (align == "sup") f.vertical_align = VerticalAlign::Sup;
                if (align == "sub") f.vertical_align = VerticalAlign::Sub;
                if (align == "baseline") f.vertical_align = VerticalAlign::Baseline;
            }
        }
    }
    // What the node set, around what it formats.
    if (elements.empty()) return;
    // The runs carry their formatting by now. What this node itself asked for is kept in addition,
    // on a container around them.
    Container span;
    Formatting& set = span.formatting;
    if (style == "italic" || style == "oblique") set.font_style = FontStyle::Italic;
    if (style == "normal") set.fixed_plain |= FixedStyle;
    if (variant == "small-caps") set.font_variant = FontVariant::SmallCaps;
    if (variant == "normal") set.fixed_plain |= FixedVariant;
    if (weight == "bold") set.font_weight = FontWeight::Bold;
    if (weight == "light") set.font_weight = FontWeight::Light;
    if (weight == "normal") set.fixed_plain |= FixedWeight;
    if (decoration == "underline") set.text_decoration = TextDecoration::Underline;
    if (decoration == "none") set.fixed_plain |= FixedDecoration;
    if (align == "sup") set.vertical_align = VerticalAlign::Sup;
    if (align == "sub") set.vertical_align = VerticalAlign::Sub;
    if (align == "baseline") set.vertical_align = VerticalAlign::Baseline;
    // Values that match none of the cases, such as an unknown `font-style`, leave `set` at its
    // defaults and need no container.
    if (set == Formatting{}) return;
    // A moved-from vector has no promised content, so it is cleared before the container becomes
    // its one element.
    span.children = std::move(elements);
    elements.clear();
    elements.push_back(Element{std::move(span)});
}

// ---------------------------------------------------------------------------
// Variables.

bool is_name_variable(std::string_view name) {
    // std::less<> lets contains() take the view without building a string. sort_value() uses the
    // set to decide whether a key is compared as a list of names; a name variable missing here
    // would be looked up as plain text.
    static const std::set<std::string, std::less<>> names = {"author",
                                                             "chair",
                                                             "collection-editor",
                                                             "compiler",
                                                             "composer",
                                                             "container-author",
                                                             "contributor",
                                                             "curator",
                                                             "director",
                                                             "editor",
                                                             "editorial-director",
                                                             "editor-translator",
                                                             "executive-producer",
                                                             "guest",
                                                             "host",
                                                             "illustrator",
                                                             "interviewer",
                                                             "narrator",
                                                             "organizer",
                                                             "original-author",
                                                             "performer",
                                                             "producer",
                                                             "recipient",
                                                             "reviewed-author",
                                                             "script-writer",
                                                             "series-creator",
                                                             "translator"};
    return names.contains(name);
}

bool is_date_variable(std::string_view name) {
    return name == "issued" || name == "accessed" || name == "event-date" ||
           name == "original-date" || name == "submitted" || name == "available-date";
}

// The text of a standard or number variable for the current item.
std::optional<std::string> variable_text(const Context& ctx, std::string_view name,
                                         std::string_view form) {
    if (ctx.suppressed.contains(name)) return std::nullopt;
    const Entry& entry = entry_of(ctx);
    // The cases down to `first-reference-note-number` are answered from the item's state and the
    // cite, not from fields of the entry.
    if (name == "citation-number") return std::to_string(ctx.item->citation_number);
    if (name == "year-suffix") {
        if (ctx.item->year_suffix.empty()) return std::nullopt;
        return ctx.item->year_suffix;
    }
    if (name == "locator") {
        if (!ctx.cite || !ctx.cite->locator) return std::nullopt;
        std::string_view v = ctx.cite->locator->value;
        while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
        while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
        if (v.empty()) return std::nullopt;
        return std::string(v);
    }
    if (name == "first-reference-note-number") {
        // Zero in `first_note` means that the entry was first cited outside the notes. In the
        // bibliography the number is withheld even when there is one.
        if (!ctx.item->first_note || ctx.mode == Mode::Bibliography) return std::nullopt;
        return std::to_string(ctx.item->first_note);
    }
    if (name == "citation-label") {
        // The entry's own label, else one made of the authors' names and the
        // two-digit year: "Knut84" (one), "KnLa84" (two), "ABCD20" (more).
        if (const std::string* own = entry.variable("citation-label"); own && !own->empty())
            return *own + ctx.item->year_suffix;
        std::string label;
        auto first_letters = [&](const std::string& f, std::size_t n) {
            // `count` counts characters while `i` moves by bytes, so a letter of two bytes such as
            // `Ö` is taken whole and counts once.
            for (std::size_t i = 0, count = 0; i < f.size() && count < n; ++count) {
                std::size_t length = utf8_length(static_cast<unsigned char>(f[i]));
                label.append(f, i, length);
                i += length;
            }
        };
        if (const auto* names =
                entry.name_list("author") ? entry.name_list("author") : entry.name_list("editor")) {
            auto family = [](const Name& n) { return n.literal.empty() ? n.family : n.literal; };
            // The loop below stops at the fourth name, so a label has at most four letters before
            // the year.
            std::size_t letters = names->size() == 1 ? 4 : names->size() == 2 ? 2 : 1;
            for (std::size_t k = 0; k < names->size() && k < 4; ++k)
                first_letters(family((*names)[k]), letters);
        } else if (const std::string* title = entry.variable("title")) {
            first_letters(*title, 4);
        }
        if (const Date* date = entry.date("issued"); date && date->start.year) {
            int year = date->start.year % 100;
            label += (year < 10 ? "0" : "") + std::to_string(year < 0 ? -year : year);
        }
        return label + ctx.item->year_suffix;  // the suffix is printed here, not after a date
    }
    // When the entry has neither the `-short` field nor the alias, control falls through to the
    // long form below, so a caller asking for `short` still gets text.
    if (form == "short") {
        std::string short_name = std::string(name) + "-short";
        if (const std::string* value = entry.variable(short_name); value && !value->empty())
            return *value;
        if (name == "container-title")
            if (const std::string* value = entry.variable("journalAbbreviation")) return *value;
        if (name == "title")
            if (const std::string* value = entry.variable("shortTitle")) return *value;
    }
    // The short forms by their own names, with the abbreviations entries carry.
    if (name == "container-title-short" || name == "title-short") {
        if (const std::string* value = entry.variable(name); value && !value->empty())
            return *value;
        const char* alias = name == "title-short" ? "shortTitle" : "journalAbbreviation";
        if (const std::string* value = entry.variable(alias); value && !value->empty())
            return *value;
        return std::nullopt;
    }
    if (name == "page-first") {
        // The first hyphen, en dash, comma, ampersand or space ends the first page: `123-145`
        // gives `123`, and a single page is returned whole.
        const std::string* page = entry.variable("page");
        if (!page) return std::nullopt;
        std::size_t end = page->find_first_of("-–,& ");
        return page->substr(0, end);
    }
    const std::string* value = entry.variable(name);
    if (!value || value->empty()) return std::nullopt;
    return *value;
}

// A locator label as a term: older data writes "sub verbo" for "sub-verbo".
std::string locator_term(std::string_view label) {
    std::string term(label);
    std::replace(term.begin(), term.end(), ' ', '-');
    return term;
}

// A name as a sort key: family name first, the particle before it unless
// the style demotes particles for sorting.
std::string sort_name(const Name& n, const StyleModel& style) {
    // With `demote-non-dropping-particle` set to `never`, Vincent van Gogh gives `van Gogh
    // Vincent` and sorts under v; otherwise he gives `Gogh van Vincent` and sorts under g. A
    // literal name has no parts and is its own key.
    if (!n.literal.empty()) return n.literal;
    std::string_view demote = attr(style.style, "demote-non-dropping-particle");
    std::string key = demote == "never" && !n.non_dropping_particle.empty()
                          ? n.non_dropping_particle + " " + n.family
                          : n.family;
    if (demote != "never" && !n.non_dropping_particle.empty()) key += " " + n.non_dropping_particle;
    if (!n.dropping_particle.empty()) key += " " + n.dropping_particle;
    if (!n.given.empty()) key += " " + n.given;
    return key;
}

// Field text without its rich-text tags; `found` (when given) receives them.
std::string strip_tags(std::string_view s, std::vector<TagAt>* found) {
    static constexpr std::string_view tags[] = {"<i>",
                                                "</i>",
                                                "<b>",
                                                "</b>",
                                                "<sc>",
                                                "</sc>",
                                                "<sup>",
                                                "</sup>",
                                                "<sub>",
                                                "</sub>",
                                                "<span style=\"font-variant:small-caps;\">",
                                                "<span class=\"nocase\">",
                                                "</span>"};
    std::string out;
    // `i` moves over the input, while `out.size()` is the position in the result, which is what
    // `found` records: `A <i>b</i>` gives `A b` with tags at 2 and 3. A `<` that starts none of
    // the tags is kept as text.
    for (std::size_t i = 0; i < s.size();) {
        bool tag = false;
        if (s[i] == '<')
            for (std::string_view t : tags)
                if (s.substr(i).starts_with(t)) {
                    if (found) found->push_back({out.size(), t});
                    i += t.size();
                    tag = true;
                    break;
                }
        if (!tag) out += s[i++];
    }
    return out;
}

namespace {

// ---------------------------------------------------------------------------
// Sorting.

struct SortValue {
    bool empty = true;
    // `number` counts just when this is set. `text` is filled as well, for comparison with a key
    // that is not numeric.
    bool numeric = false;
    long number = 0;
    std::string text;
};

int compare_sort(const SortValue& a, const SortValue& b) {
    if (a.empty || b.empty) return a.empty == b.empty ? 0 : (a.empty ? 1 : -1);  // empty last
    // Two numbers compare by value, so 9 comes before 10; as text it would come after.
    if (a.numeric && b.numeric) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    // Text compares byte by byte, which for UTF-8 is the order of code points. sort_text() has
    // folded case and accents beforehand.
    return a.text < b.text ? -1 : a.text > b.text ? 1 : 0;
}

// Latin letters with diacritics sort with their base letters ("Müller"
// between "Muller" and "Myers").
constexpr const char* kSortBase[0x180 - 0xC0] = {
    "a", "a", "a",  "a",  "a", "a", "ae", "c", "e",  "e", "e", "e", "i",  "i",  "i", "i", "d", "n",
    "o", "o", "o",  "o",  "o", "×", "o",  "u", "u",  "u", "u", "y", "th", "ss", "a", "a", "a", "a",
    "a", "a", "ae", "c",  "e", "e", "e",  "e", "i",  "i", "i", "i", "d",  "n",  "o", "o", "o", "o",
    "o", "÷", "o",  "u",  "u", "u", "u",  "y", "th", "y", "a", "a", "a",  "a",  "a", "a", "c", "c",
    "c", "c", "c",  "c",  "c", "c", "d",  "d", "d",  "d", "e", "e", "e",  "e",  "e", "e", "e", "e",
    "e", "e", "g",  "g",  "g", "g", "g",  "g", "g",  "g", "h", "h", "h",  "h",  "i", "i", "i", "i",
    "i", "i", "i",  "i",  "i", "i", "",   "",  "j",  "j", "k", "k", "k",  "l",  "l", "l", "l", "l",
    "l", "l", "l",  "l",  "l", "n", "n",  "n", "n",  "n", "n", "",  "n",  "n",  "o", "o", "o", "o",
    "o", "o", "oe", "oe", "r", "r", "r",  "r", "r",  "r", "s", "s", "s",  "s",  "s", "s", "s", "s",
    "t", "t", "t",  "t",  "t", "t", "u",  "u", "u",  "u", "u", "u", "u",  "u",  "u", "u", "u", "u",
    "w", "w", "y",  "y",  "y", "z", "z",  "z", "z",  "z", "z", "s"};

std::string sort_text(std::string_view s) {
    std::string l;
    for (std::size_t i = 0; i < s.size();) {
        std::size_t length;
        char32_t c = to_lower(decode_at(s, i, length));
        // The table covers U+00C0 to U+017F and may give two letters, as `ss` for `ß`. An empty
        // entry means that no base letter is listed, and the character stays as it is.
        if (c >= 0xC0 && c < 0x180 && kSortBase[c - 0xC0][0] != 0)
            l += kSortBase[c - 0xC0];
        else
            append_utf8(l, c);
        i += length;
    }
    // Leading punctuation and quotes do not count.
    std::size_t i = 0;
    // The steps of 3 and 2 are the lengths in UTF-8 of the curly quotes and of `«`. The loop
    // repeats, so `["title` loses both leading characters.
    while (i < l.size()) {
        if (l[i] == '"' || l[i] == '\'' || l[i] == '[' || l[i] == '(')
            ++i;
        else if (l.compare(i, 3, "\u201C") == 0 || l.compare(i, 3, "\u2018") == 0)
            i += 3;
        else if (l.compare(i, 2, "\u00AB") == 0)
            i += 2;
        else
            break;
    }
    l.erase(0, i);
    // Punctuation counts only between keys alike without it ("Title, here A"
    // before "Title here B"); apostrophes belong to their words ("d'Wander").
    std::string primary;
    bool any = false;
    for (std::size_t k = 0; k < l.size();) {
        std::size_t length;
        char32_t c = decode_at(l, k, length);
        bool punctuation = c != '\'' && c != 0x2019 &&
                           ((c < 0x80 && std::ispunct(static_cast<int>(c))) ||
                            (c >= 0x2010 && c <= 0x201F) || c == 0xAB || c == 0xBB);
        // The second string is begun at the first punctuation character, by copying what came
        // before it. Keys without punctuation do not need it and are returned as they are.
        if (punctuation && !any) {
            any = true;
            primary.reserve(2 * l.size() + 1);
            primary.append(l, 0, k);
        } else if (!punctuation && any) {
            primary.append(l, k, length);
        }
        k += length;
    }
    if (!any) return l;
    // `\x02` sorts before letters, digits and spaces, so the part in front of it decides first:
    // `title, here a` becomes `title here a`, the mark and the full text, and precedes `title here
    // b`. The full text then settles ties between keys that differ in punctuation alone.
    primary += '\x02';
    primary += l;
    return primary;
}

// Gives the value of one sort key for the item in `ctx`. A `variable` key reads the entry or its
// state directly, a `macro` key renders the macro and takes its plain text. What cannot be found
// stays empty and sorts last.
SortValue sort_value(Context& ctx, pugi::xml_node key) {
    SortValue value;
    if (has_attr(key, "variable")) {
        std::string_view name = attr(key, "variable");
        const Entry& entry = entry_of(ctx);
        if (is_name_variable(name)) {
            if (const auto* list = entry.name_list(name)) {
                for (const Name& n : *list) {
                    value.text += sort_text(sort_name(n, ctx.style));
                    // The end mark sorts before letters and spaces, so a name precedes longer
                    // names that begin with it, and a list precedes the same list with more names.
                    value.text += "\x01";
                }
                value.empty = false;
            }
        } else if (is_date_variable(name)) {
            // A year of zero is taken as no year, so a date with literal text alone sorts last.
            if (const Date* d = entry.date(name); d && d->start.year) {
                // The start, then the end of a range.
                char buffer[64];
                const DateParts end = d->end ? *d->end : DateParts{};
                // Fixed widths make the order of the text the order of the dates. The offset keeps
                // years before zero positive: -44 becomes 49999956 and 1984 becomes 50001984. A
                // missing month or day counts as zero, so `1984` comes before `1984-03`.
                std::snprintf(buffer, sizeof buffer, "%08d%02d%02d%08d%02d%02d",
                              d->start.year + 50000000, d->start.month, d->start.day,
                              end.year + 50000000, end.month, end.day);
                value.text = buffer;
                value.empty = false;
            }
        } else if (auto text = variable_text(ctx, name)) {
            value.empty = false;
            long n;
            if (parse_int(*text, n)) {
                value.numeric = true;
                value.number = n;
            }
            value.text = sort_text(strip_tags(*text));
        }
        return value;
    }
    if (has_attr(key, "macro")) {
        // A fresh context: the macro is rendered in sort mode for the same item, while `bounds` is
        // shared, so limits reached here are reported with the rest.
        Context sort_ctx{ctx.style, ctx.terms, ctx.section, ctx.bounds};
        sort_ctx.mode = Mode::Sort;
        sort_ctx.item = ctx.item;
        long limit = 0;
        if (parse_int(attr(key, "names-min"), limit)) sort_ctx.sort_names_min = limit;
        if (parse_int(attr(key, "names-use-first"), limit)) sort_ctx.sort_names_use_first = limit;
        Renderer renderer(sort_ctx);
        auto it = ctx.style.macros.find(attr(key, "macro"));
        // A key that names an unknown macro is empty for each item and so does not affect the
        // order.
        if (it == ctx.style.macros.end()) return value;
        Out out = renderer.children(it->second);
        std::string text = plain(out.elements);
        if (text.empty()) return value;
        value.empty = false;
        long n;
        if (parse_int(text, n)) {
            value.numeric = true;
            value.number = n;
        }
        value.text = sort_text(text);
    }
    return value;
}

// Sorts `order` (indices into items) by the keys of `sort`.
void sort_items(std::vector<std::size_t>& order, pugi::xml_node sort, const StyleModel& style,
                const Terms& terms, pugi::xml_node section, const std::vector<ItemState>& items,
                BoundsReached& bounds) {
    if (!sort) return;
    std::vector<pugi::xml_node> keys;
    for (pugi::xml_node key : sort.children("key")) keys.push_back(key);
    // Keys are worked out once per item before sorting, because a macro key means a whole
    // rendering and the comparison runs many times. The order of `keys` is the order of
    // precedence.
    std::unordered_map<std::size_t, std::vector<SortValue>> values;
    for (std::size_t index : order) {
        Context ctx{style, terms, section, bounds};
        ctx.mode = Mode::Bibliography;
        ctx.item = &items[index];
        std::vector<SortValue> v;
        for (pugi::xml_node key : keys) v.push_back(sort_value(ctx, key));
        values[index] = std::move(v);
    }
    // The sort is stable: items equal in all keys keep the order they came in, which is that of
    // first citation for the bibliography and the given order for a citation.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto& va = values[a];
        const auto& vb = values[b];
        for (std::size_t k = 0; k < keys.size(); ++k) {
            int c = compare_sort(va[k], vb[k]);
            if (c == 0) continue;
            bool descending = attr(keys[k], "sort") == "descending";
            // Tested before the direction, so items without a value come last in descending order
            // too.
            if (va[k].empty || vb[k].empty) return c < 0;
            return descending ? c > 0 : c < 0;
        }
        return false;
    });
}

bool sorts_by_citation_number(pugi::xml_node sort) {
    for (pugi::xml_node key : sort.children("key"))
        if (attr(key, "variable") == "citation-number") return true;
    return false;
}

std::string suffix_letters(std::size_t n) {
    // 0 → a, 25 → z, 26 → aa
    std::string out;
    // Working with n + 1 and taking one off in each round makes two letters follow `z`: 26 becomes
    // 27, then 26 % 26 adds `a`, n becomes 1, and the next round adds the second `a`. 27 gives
    // `ab`.
    ++n;
    while (n > 0) {
        --n;
        out.insert(out.begin(), static_cast<char>('a' + n % 26));
        n /= 26;
    }
    return out;
}

const LocaleList& list_or_archive(const LocaleList* list) {
    return list ? *list : archive_locales();
}

// One entry of the bibliography in the style's bibliography layout.
BibliographyItem render_bib_entry(const StyleModel& model, const Terms& terms,
                                  const ItemState& state, const std::string* previous_first_names,
                                  std::string* first_names, BoundsReached& bounds) {
    // The layout's children are rendered one by one here, not through renderer.children(), because
    // the first one with content may have to be set apart as `first_field`. `previous_first_names`
    // and `first_names` may be null, as they are for a full cite.
    pugi::xml_node bibliography = model.bibliography;
    pugi::xml_node layout = bibliography.child("layout");
    bool second_field = has_attr(bibliography, "second-field-align");
    Context ctx{model, terms, bibliography, bounds};
    ctx.mode = Mode::Bibliography;
    ctx.item = &state;
    ctx.style_renders_year_suffix = model.renders_year_suffix;
    // The names of this entry go out through `first_names` and those of the entry before come in,
    // so that the style's `subsequent-author-substitute` can replace names that repeat.
    ctx.first_names_text = first_names;
    ctx.previous_first_names = previous_first_names;
    if (has_attr(bibliography, "subsequent-author-substitute"))
        ctx.subsequent_author_substitute =
            std::string(attr(bibliography, "subsequent-author-substitute"));
    Renderer renderer(ctx);
    BibliographyItem item;
    item.key = state.entry->key;
    Elements content;
    bool first = true;
    for (pugi::xml_node child = layout.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        Out one = renderer.element(child);
        // A child without content leaves `first` set, so the next one can still become the first
        // field.
        if (!has_content(one.elements)) continue;
        bool left_margin = attr(child, "display") == "left-margin";
        if (first && (second_field || left_margin)) {
            if (one.elements.size() == 1) {
                item.first_field = std::move(one.elements[0]);
            } else {
                Container c;
                c.children = std::move(one.elements);
                item.first_field = Element{std::move(c)};
            }
            first = false;
            continue;
        }
        first = false;
        append(content, std::move(one.elements));
    }
    // Affixes come before formatting so that the formatting covers them. They go around the body
    // alone, not the first field, and an empty body gets none.
    if (has_content(content)) {
        renderer.add_affixes(layout, content);
        apply_formatting(layout, content);
    }
    // Punctuation is tidied after the affixes are on, since a suffix such as a full stop may meet
    // the same mark at the end of the text.
    tidy_punctuation(content, terms);
    raise_superscript_characters(content);
    // A body after a first field set apart ends without space. Its start keeps
    // the style's text: a caller that sets the field in a column of its own
    // trims it there.
    if (item.first_field)
        for (Element* last = content.empty() ? nullptr : &content.back(); last;) {
            if (auto* t = std::get_if<Text>(&last->value)) {
                while (!t->text.empty() && t->text.back() == ' ') t->text.pop_back();
                break;
            }
            auto* c = std::get_if<Container>(&last->value);
            last = c && !c->children.empty() ? &c->children.back() : nullptr;
        }
    item.content = std::move(content);
    return item;
}
}  // namespace

// Whether text before a term leaves it at the start of a sentence: none, or
// text ending in a full stop, "!" or "?" (before closing quotes and spaces).
bool ends_sentence(std::string_view text) {
    // Spaces and closing quotes are peeled off in whatever order they come: `see "No." ` is left
    // with a full stop at its end and counts, `see ` does not. The 3 is the length of a curly
    // quote in UTF-8.
    while (!text.empty()) {
        if (text.ends_with(' ')) {
            text.remove_suffix(1);
        } else if (text.ends_with("\u201D") || text.ends_with("\u2019")) {
            text.remove_suffix(3);
        } else if (text.ends_with('"') || text.ends_with('\'')) {
            text.remove_suffix(1);
        } else {
            break;
        }
    }
    return text.empty() || text.ends_with('.') || text.ends_with('!') || text.ends_with('?');
}

// A locator as compared for ibid: its value and its label ("page 12" is
// not "book 12").
std::optional<std::string> locator_key(const CitationItem& item) {
    // A locator without a label is compared as a page, so a bare `12` equals `page 12`. The
    // newline keeps value and label apart.
    if (!item.locator) return std::nullopt;
    std::string label = item.locator->label.empty() ? "page" : locator_term(item.locator->label);
    return item.locator->value + '\n' + label;
}

// Works in passes, because what a citation prints depends on the whole document. Entries are
// numbered by first citation; the bibliography's style may sort and renumber them and settles
// names and suffixes for those that read alike; then the citations are rendered in order, with a
// record of what was cited before; the bibliography comes last. `items` stops growing after the
// first pass, so indices and pointers into it stay valid.
Rendered run_engine(const std::vector<CitationRequest>& requests,
                    const BibliographyRequest& request) {
    Rendered rendered;
    // Items: distinct entries in order of first citation.
    std::vector<ItemState> items;
    // Keyed by address: two cites share an item when they point at the same Entry object, whatever
    // its key.
    std::unordered_map<const Entry*, std::size_t> index_of;
    std::size_t running_note = 0;
    std::vector<std::size_t> note_numbers;
    for (const CitationRequest& citation : requests) {
        // Zero stands for a citation in the text. A number given by the caller is used as it is
        // and does not advance `running_note`, which counts the citations in note styles that came
        // without one.
        std::size_t note = 0;
        if (citation.note_number)
            note = *citation.note_number;
        else if (citation.style && citation.style->is_note_style())
            note = ++running_note;
        note_numbers.push_back(note);
        for (const CitationItem& item : citation.items) {
            if (!item.entry) continue;
            // emplace() fails for an entry seen before, so number, order and first note stay those
            // of the first citation. `items.size()` is the index the new item is about to get.
            // Hidden cites count here as well.
            if (index_of.emplace(item.entry, items.size()).second) {
                ItemState state;
                state.entry = item.entry;
                state.first_order = items.size();
                state.citation_number = items.size() + 1;
                state.first_note = note;
                items.push_back(state);
            }
        }
    }

    const Style* bib_style = request.style;
    const LocaleList& bib_locales = list_or_archive(request.locales);
    const LocaleModel* fallback = bib_locales.find("en-US");

    // Bibliography order and numbering (by the bibliography's style).
    std::vector<std::size_t> bib_order(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) bib_order[i] = i;
    // Without a bibliography style the entries keep the order of citation, and none of the
    // disambiguation below takes place.
    if (bib_style) {
        const StyleModel& model = bib_style->model();
        Terms terms(model, bib_locales.find(request.locale), fallback, request.locale);
        pugi::xml_node sort = model.bibliography.child("sort");
        if (sort) {
            sort_items(bib_order, sort, model, terms, model.bibliography, items, rendered.bounds);
            // Numbers follow the sorted bibliography: with B cited first and A second, sorting by
            // author gives A the number 1. A sort that uses the number itself keeps those from
            // citation order, since it was made from them.
            if (!sorts_by_citation_number(sort))
                for (std::size_t k = 0; k < bib_order.size(); ++k)
                    items[bib_order[k]].citation_number = k + 1;
        }
        // Entries whose citations would read the same get year suffixes
        // or, in styles that test for it, their disambiguated form.
        bool add_suffix = model.citation.attribute("disambiguate-add-year-suffix").as_bool();
        bool add_names = model.citation.attribute("disambiguate-add-names").as_bool();
        bool add_given = model.citation.attribute("disambiguate-add-givenname").as_bool();
        if (add_suffix || add_names || add_given || model.tests_disambiguate) {
            // Renders the item's citation from its current state in `items`. The steps below
            // change `names_shown`, `given_level` or `disambiguate` and call this again to see the
            // effect.
            auto cite_text = [&](std::size_t index) {
                Context ctx{model, terms, model.citation, rendered.bounds};
                ctx.item = &items[index];
                ctx.style_renders_year_suffix = true;  // render without suffixes
                Renderer renderer(ctx);
                return plain(renderer.children(model.citation.child("layout")).elements);
            };
            std::string_view rule = attr(model.citation, "givenname-disambiguation-rule");
            if (rule.empty()) rule = "by-cite";
            bool initials_only = rule.ends_with("with-initials");
            // Given-name levels are 0 for none, 1 for initials and 2 for the full name; a rule
            // with initials stops at 1.
            int max_level = initials_only ? 1 : 2;
            auto names_of = [&](std::size_t index) -> const std::vector<Name>* {
                const Entry& e = *items[index].entry;
                for (const char* v : {"author", "editor", "translator"})
                    if (const auto* list = e.name_list(v)) return list;
                return nullptr;
            };
            // Given names that tell apart people of the same family name
            // wherever they are cited, for the rules other than by-cite.
            if (add_given && rule != "by-cite") {
                // Given names spaced or stopped differently ("J. J.", "J.J.")
                // are the same person's.
                auto same_person = [](const std::string& given) {
                    std::string key;
                    for (char c : given)
                        if (c != '.' && c != ' ') key += c;
                    return key;
                };
                // Family name → given name → the entries citing that person.
                std::map<std::string, std::map<std::string, std::set<std::size_t>>, std::less<>>
                    people;
                // The sets record in which entries a person occurs. Names are grouped by family
                // name with the particle in front, so `van Dijk` and `Dijk` are different
                // families.
                for (std::size_t index = 0; index < items.size(); ++index)
                    if (const auto* list = names_of(index))
                        for (const Name& n : *list)
                            if (n.literal.empty())
                                people[n.non_dropping_particle + n.family][same_person(n.given)]
                                    .insert(index);
                // With the primary-name rules just the first name of a list is raised; the others
                // keep level 0.
                bool primary = rule.starts_with("primary-name");
                for (std::size_t index = 0; index < items.size(); ++index) {
                    const auto* list = names_of(index);
                    if (!list) continue;
                    auto& levels = items[index].given_level;
                    levels.assign(list->size(), 0);
                    for (std::size_t k = 0; k < list->size() && (!primary || k == 0); ++k) {
                        const Name& n = (*list)[k];
                        if (!n.literal.empty()) continue;
                        // Another person of that family name in another
                        // entry; initials suffice unless they are the same.
                        auto initial_of = [](const std::string& g) {
                            return g.empty()
                                       ? std::string()
                                       : g.substr(0, utf8_length(static_cast<unsigned char>(g[0])));
                        };
                        // John Smith next to Mary Smith needs level 1, as J and M differ; next to
                        // Jane Smith he needs 2. The highest need among the namesakes counts.
                        int level = 0;
                        for (const auto& [given, where] :
                             people[n.non_dropping_particle + n.family]) {
                            // Passed over are the same person and namesakes found in this entry
                            // alone, such as two Smiths who wrote one paper together.
                            if (given == same_person(n.given) ||
                                (where.size() == 1 && *where.begin() == index))
                                continue;
                            level =
                                std::max(level, initial_of(given) == initial_of(n.given) ? 2 : 1);
                        }
                        levels[k] = std::min(level, max_level);
                    }
                }
            }
            // How many others of `group` read like `index` when they are all
            // rendered with its settings.
            auto clashes = [&](std::size_t index, const std::vector<std::size_t>& group) {
                // `mine` is rendered once. The others take over this entry's settings for the
                // count and are put back afterwards: otherwise two entries by the same people
                // would seem to differ just because one shows more names.
                std::string mine = cite_text(index);
                std::size_t count = 0;
                for (std::size_t other : group) {
                    if (other == index) continue;
                    ItemState saved = items[other];
                    items[other].names_shown = items[index].names_shown;
                    items[other].given_level = items[index].given_level;
                    if (cite_text(other) == mine) ++count;
                    items[other] = saved;
                }
                return count;
            };
            std::map<std::string, std::vector<std::size_t>> same;
            // Filled in bibliography order, so each group is in that order too; the year suffixes
            // below rely on it.
            for (std::size_t index : bib_order) same[cite_text(index)].push_back(index);
            for (auto& [text, group] : same) {
                if (group.size() < 2) continue;
                // More names first: for each entry the fewest that leave it
                // reading like the fewest others.
                if (add_names) {
                    // Choices are gathered first and applied after the loop, so that entries
                    // examined later start from the same state as earlier ones.
                    std::vector<std::size_t> chosen;
                    for (std::size_t index : group) {
                        const auto* list = names_of(index);
                        ItemState saved = items[index];
                        // Names added may bring their given names: count
                        // what they could tell apart with them.
                        if (add_given && rule == "by-cite" && list)
                            items[index].given_level.assign(list->size(), max_level);
                        // The present setting is the one to beat. As n grows and a tie does not
                        // replace `best`, the smallest number of names with the fewest clashes
                        // wins. With `A, B, C`, `A, B, D` and `A, E, F` printed alike as `A et
                        // al.`, the third needs two names and the other two need three.
                        std::size_t best = items[index].names_shown;
                        std::size_t best_clashes = clashes(index, group);
                        for (std::size_t n = 1; list && n <= list->size() && best_clashes > 0;
                             ++n) {
                            items[index].names_shown = n;
                            std::size_t c = clashes(index, group);
                            if (c < best_clashes) {
                                best_clashes = c;
                                best = n;
                            }
                        }
                        // Undoes the trial values of `names_shown` and `given_level`; the given
                        // names are decided in the next step.
                        items[index] = saved;
                        chosen.push_back(best);
                    }
                    for (std::size_t k = 0; k < group.size(); ++k)
                        items[group[k]].names_shown = chosen[k];
                }
                // Then given names, name by name, where they help.
                if (add_given && rule == "by-cite") {
                    for (std::size_t index : group) {
                        const auto* list = names_of(index);
                        if (!list) continue;
                        std::size_t current = clashes(index, group);
                        // A reference into `items`, so a level written here is what clashes()
                        // renders next.
                        auto& levels = items[index].given_level;
                        if (levels.size() < list->size()) levels.resize(list->size(), 0);
                        for (std::size_t k = 0; k < list->size() && current > 0; ++k) {
                            // Tries initials before the full name and keeps the first level that
                            // lowers the count. A level that does not help is taken back, so given
                            // names that tell nothing apart are not added.
                            for (int level = levels[k] + 1; level <= max_level; ++level) {
                                int before = levels[k];
                                levels[k] = level;
                                std::size_t c = clashes(index, group);
                                if (c < current) {
                                    current = c;
                                    break;
                                }
                                levels[k] = before;
                            }
                        }
                    }
                }
                // What still reads alike gets year suffixes (or the
                // disambiguate condition).
                std::map<std::string, std::vector<std::size_t>> still;
                // Grouped anew, since the names and given names chosen above may have separated
                // part of the group.
                for (std::size_t index : group) still[cite_text(index)].push_back(index);
                for (auto& [t, members] : still) {
                    if (members.size() < 2) continue;
                    // Suffixes go by position in the bibliography: the first of three alike gets
                    // `a`, the last `c`. A style with suffixes does not go on to the
                    // `disambiguate` condition below.
                    if (add_suffix) {
                        for (std::size_t k = 0; k < members.size(); ++k)
                            items[members[k]].year_suffix = suffix_letters(k);
                        continue;
                    }
                    // One condition more at a time, for those still alike.
                    std::vector<std::size_t> alike = members;
                    for (int level = 1; level <= model.disambiguate_tests && !alike.empty();
                         ++level) {
                        // Raised for the whole set before rendering again, so that the texts are
                        // compared at the same level. Entries that now stand alone drop out and
                        // keep the level that set them apart.
                        for (std::size_t index : alike) items[index].disambiguate = level;
                        std::map<std::string, std::vector<std::size_t>> now;
                        for (std::size_t index : alike) now[cite_text(index)].push_back(index);
                        alike.clear();
                        for (auto& [text_now, same_now] : now)
                            if (same_now.size() > 1)
                                alike.insert(alike.end(), same_now.begin(), same_now.end());
                    }
                }
            }
        }
    }

    // Citations.
    std::vector<std::pair<const Entry*, std::optional<std::string>>> history;  // last cited items
    // The note in which an entry was last cited, 0 for a citation in the text. An entry missing
    // here has not occurred in an earlier citation.
    std::unordered_map<const Entry*, std::size_t> last_note;
    const CitationRequest* previous = nullptr;
    std::size_t previous_note = 0;
    // Items cited in each note: after a note of several cites, even in
    // citations of their own, nothing is ibid.
    std::unordered_map<std::size_t, std::size_t> cites_in_note;
    // Counted ahead of the rendering, because a later citation can still add to the note of an
    // earlier one.
    for (std::size_t r = 0; r < requests.size(); ++r)
        if (note_numbers[r]) cites_in_note[note_numbers[r]] += requests[r].items.size();
    for (std::size_t r = 0; r < requests.size(); ++r) {
        const CitationRequest& citation = requests[r];
        RenderedCitation out;
        if (note_numbers[r]) out.note_number = note_numbers[r];
        const Style* style = citation.style ? citation.style : bib_style;
        // An empty citation is still stored, so `rendered.citations[r]` belongs to `requests[r]`.
        if (!style) {
            rendered.citations.push_back(std::move(out));
            continue;
        }
        const StyleModel& model = style->model();
        const LocaleList& locales = list_or_archive(citation.locales);
        Terms terms(model, locales.find(citation.locale), locales.find("en-US"), citation.locale);
        bool year_suffix_in_style = model.renders_year_suffix;
        pugi::xml_node layout = model.citation.child("layout");

        // Positions, in the order the items were given.
        std::vector<Position> positions(citation.items.size(), Position::First);
        std::vector<bool> near(citation.items.size(), false);
        for (std::size_t i = 0; i < citation.items.size(); ++i) {
            const CitationItem& item = citation.items[i];
            const Entry* entry = item.entry;
            std::optional<std::string> locator = locator_key(item);
            // Cited before means in an earlier citation or further left in this one; `last_note`
            // is updated after this loop and does not know the latter.
            bool seen =
                last_note.contains(entry) ||
                std::any_of(citation.items.begin(), citation.items.begin() + static_cast<long>(i),
                            [&](const CitationItem& o) { return o.entry == entry; });
            if (seen) {
                positions[i] = Position::Subsequent;
                const std::pair<const Entry*, std::optional<std::string>>* before = nullptr;
                // Within a citation the item before is the one to compare with. The first item
                // looks back to the last citation, which must hold one item and stand in the text,
                // in the same note or alone in its note.
                if (i > 0) {
                    // Has to outlive this block, as `before` points at it.
                    static thread_local std::pair<const Entry*, std::optional<std::string>> tmp;
                    tmp = {citation.items[i - 1].entry, locator_key(citation.items[i - 1])};
                    before = &tmp;
                } else if (previous && previous->items.size() == 1 && !history.empty() &&
                           (previous_note == 0 || previous_note == note_numbers[r] ||
                            cites_in_note[previous_note] == 1)) {
                    before = &history.back();
                }
                // After a cite of the same entry at page 12, page 12 again is Ibid and page 14 is
                // IbidWithLocator. A cite without a locator after one that had it stays
                // Subsequent, since ibid would be read as the same page.
                if (before && before->first == entry) {
                    if (!locator && before->second)
                        positions[i] = Position::Subsequent;
                    else if (locator && locator != before->second)
                        positions[i] = Position::IbidWithLocator;
                    else
                        positions[i] = Position::Ibid;
                }
                // The distance is counted in notes: with the default 5, a cite in note 12 is near
                // one in note 7 and not near one in note 6.
                long distance = 5;
                if (has_attr(model.citation, "near-note-distance"))
                    distance = model.citation.attribute("near-note-distance").as_int();
                if (auto it = last_note.find(entry); it != last_note.end())
                    near[i] = static_cast<long>(note_numbers[r]) - static_cast<long>(it->second) <=
                              distance;
                // Cited already in this citation: the same note.
                if (std::any_of(citation.items.begin(),
                                citation.items.begin() + static_cast<long>(i),
                                [&](const CitationItem& o) { return o.entry == entry; }))
                    near[i] = distance >= 0;
            }
        }
        // Recorded after the positions are settled, so the items of this citation do not count as
        // cited earlier. Hidden items are recorded like the others.
        for (const CitationItem& item : citation.items) {
            last_note[item.entry] = note_numbers[r];
            history.emplace_back(item.entry, locator_key(item));
        }
        previous = &citation;
        previous_note = note_numbers[r];

        // Order of the items in the citation.
        std::vector<std::size_t> order;
        // `order` holds indices into `citation.items`, the same that `positions` and `near` use.
        // Items without an entry are left out from here on.
        for (std::size_t i = 0; i < citation.items.size(); ++i)
            if (citation.items[i].entry) order.push_back(i);
        // sort_items() works on a dense list of states, so the cited ones are copied out and its
        // result is mapped back: with `order` {0, 2} and sorted positions {1, 0} the new order is
        // {2, 0}.
        if (pugi::xml_node sort = model.citation.child("sort")) {
            std::vector<ItemState> local;
            for (std::size_t i : order)
                local.push_back(items[index_of.at(citation.items[i].entry)]);
            std::vector<std::size_t> local_order(local.size());
            for (std::size_t k = 0; k < local.size(); ++k) local_order[k] = k;
            sort_items(local_order, sort, model, terms, model.citation, local, out.bounds);
            std::vector<std::size_t> sorted;
            for (std::size_t k : local_order) sorted.push_back(order[k]);
            order = std::move(sorted);
        }

        bool collapse_numbers = attr(model.citation, "collapse") == "citation-number";
        std::string delimiter(attr(layout, "delimiter"));
        Elements body;
        const Terms& request_terms = terms;
        std::vector<std::pair<std::size_t, Elements>> parts;  // citation number, rendering
        std::string_view collapse = attr(model.citation, "collapse");
        bool collapse_years =
            collapse == "year" || collapse == "year-suffix" || collapse == "year-suffix-ranged";
        // A cite-group delimiter alone brings cites of the same names together.
        bool group_cites = collapse_years || has_attr(model.citation, "cite-group-delimiter");
        // This list, `without_author`, `suffixes` and `parts` get one element for each item that
        // is not hidden, in rendering order, and `visible` below uses the same filter. One index
        // therefore fits all five.
        std::vector<std::string> names_keys;   // for collapsing by author
        std::vector<Elements> without_author;  // the same item with its author suppressed
        std::vector<std::string> suffixes;     // the year suffix of each
        for (std::size_t i : order) {
            const CitationItem& item = citation.items[i];
            // A hidden item prints nothing, yet it has counted for numbering, positions and the
            // bibliography.
            if (item.hidden) continue;
            const ItemState& state = items[index_of.at(item.entry)];
            // An item may ask for a locale of its own.
            std::optional<Terms> own_terms;
            if (item.locale)
                own_terms.emplace(model, locales.find(*item.locale), locales.find("en-US"),
                                  *item.locale);
            const Terms& terms = own_terms ? *own_terms : request_terms;
            auto render_with = [&](pugi::xml_node node, Mode mode, bool author_only,
                                   bool suppress_author) {
                Context ctx{model, terms,
                            mode == Mode::Bibliography ? model.bibliography : model.citation,
                            out.bounds};
                ctx.mode = mode;
                ctx.item = &state;
                ctx.cite = &item;
                ctx.cite_index = i;
                ctx.position = positions[i];
                ctx.near_note = near[i];
                ctx.style_renders_year_suffix = year_suffix_in_style;
                ctx.author_only = author_only;
                ctx.suppress_author = suppress_author;
                // A term starts a sentence first in the citation, or after
                // a prefix that ends one.
                ctx.first_in_citation =
                    ends_sentence(item.prefix) &&
                    (!item.prefix.empty() || (i == order.front() && !has_attr(layout, "prefix")));
                Renderer renderer(ctx);
                Out o = renderer.children(node);
                return o.elements;
            };
            // The author names alone: the first names element of the layout.
            auto author_names = [&]() {
                // With `author_only` set, the layout is rendered for its names. The result is
                // printed for the author and prose purposes and serves, as plain text, as the key
                // for grouping.
                Elements found = render_with(layout, Mode::Citation, true, false);
                if (has_content(found)) return found;
                // A style whose citations print no names: the author as written.
                Elements e;
                if (const auto* list = state.entry->name_list("author")) {
                    // One name prints alone, two are joined by the locale's `and`, and more than
                    // two give the first with `et-al`. An entry without authors falls back to its
                    // title.
                    const Name& n = (*list)[0];
                    std::string text = n.literal.empty() ? n.family : n.literal;
                    if (list->size() > 2)
                        text += " " + terms.get("et-al");
                    else if (list->size() == 2)
                        text +=
                            " " + terms.get("and") + " " +
                            ((*list)[1].literal.empty() ? (*list)[1].family : (*list)[1].literal);
                    e.push_back(text_element(text));
                } else if (const std::string* title = state.entry->variable("title")) {
                    e.push_back(text_element(strip_tags(*title)));
                }
                return e;
            };
            Elements one;
            if (!item.purpose) {
                one = render_with(layout, Mode::Citation, false, false);
            } else if (*item.purpose == Purpose::Author) {
                one = author_names();
            } else if (*item.purpose == Purpose::Year) {
                // A known year prints with its suffix, as `2020a`. A date without a year gives its
                // literal text, and an entry without a date gives nothing.
                if (const Date* d = state.entry->date("issued"); d && d->start.year)
                    one.push_back(text_element(std::to_string(d->start.year) + state.year_suffix));
                else if (d)
                    one.push_back(text_element(d->literal));
            } else if (*item.purpose == Purpose::Full) {
                // No names of a previous entry are passed, since a full cite follows none. A style
                // without a bibliography falls back to the citation layout.
                if (model.bibliography) {
                    BibliographyItem full =
                        render_bib_entry(model, terms, state, nullptr, nullptr, out.bounds);
                    if (full.first_field) {
                        one.push_back(std::move(*full.first_field));
                        one.push_back(text_element(" "));
                    }
                    append(one, std::move(full.content));
                } else {
                    one = render_with(layout, Mode::Citation, false, false);
                }
            } else {  // prose
                Elements names = author_names();
                Elements rest;
                // The author is left out of the second part just when names were found for the
                // first.
                Elements inner = render_with(layout, Mode::Citation, false, has_content(names));
                if (has_content(inner)) {
                    // Numeric citations and author-date citations without
                    // their author follow the names with their affixes.
                    Context ctx{model, terms, model.citation, out.bounds};
                    // Added here because the layout's affixes are skipped at the end for a
                    // citation with a purpose. In an author-date style with parentheses as affixes
                    // this gives `Knuth (1984)`.
                    Renderer(ctx).add_affixes(layout, inner);
                    names.push_back(text_element(" "));
                    append(names, std::move(inner));
                }
                one = std::move(names);
            }
            if (!item.prefix.empty() || !item.suffix.empty()) {
                Context ctx{model, terms, model.citation, out.bounds};
                ctx.item = &state;
                Renderer renderer(ctx);
                // Prefix and suffix need something to stand around, so an empty cite drops them.
                if (has_content(one)) {
                    Elements before = renderer.field_text(item.prefix, false, true);
                    one.insert(one.begin(), before.begin(), before.end());
                    append(one, renderer.field_text(item.suffix, false, true));
                }
            }
            suffixes.push_back(state.year_suffix);
            // A cite can shrink to its year when it has no locator, prefix or suffix. One that has
            // them still gets a key in the next branch, so it can lead a group; its empty
            // `without_author` keeps it from joining one when years collapse.
            if (collapse_years && !item.purpose && !item.locator && item.prefix.empty() &&
                item.suffix.empty()) {
                names_keys.push_back(plain(author_names()));
                without_author.push_back(render_with(layout, Mode::Citation, false, true));
            } else if (group_cites && !item.purpose) {
                names_keys.push_back(plain(author_names()));
                without_author.emplace_back();
            } else {
                names_keys.emplace_back();
                without_author.emplace_back();
            }
            parts.emplace_back(state.citation_number, std::move(one));
        }
        // Collapsing runs of consecutive numbers.
        bool any_locator =
            std::any_of(citation.items.begin(), citation.items.end(),
                        [](const CitationItem& it) { return it.locator.has_value(); });
        std::vector<std::size_t> visible;
        for (std::size_t i : order)
            if (!citation.items[i].hidden) visible.push_back(i);
        std::vector<Element> pieces;
        bool any_purpose =
            std::any_of(citation.items.begin(), citation.items.end(),
                        [](const CitationItem& it) { return it.purpose.has_value(); });
        std::size_t k = 0;
        std::string range_delimiter = "–";
        std::string after_collapse(attr(model.citation, "after-collapse-delimiter"));
        if (after_collapse.empty()) after_collapse = delimiter;
        // This branch fills `pieces` itself and sets `k` past the end, so the number loop below
        // has work just for styles without grouping and for citations with a purpose.
        if (group_cites && !any_purpose) {
            // Items of the same author come together, the later ones without
            // their names: "Smith 2020a, 2020b; Knuth 1984".
            // With year-suffix collapsing, works of the same year follow as
            // their suffixes alone ("2000a, b"), runs of three or more as a
            // range when ranged ("2000a–c").
            std::string group_delimiter(attr(model.citation, "cite-group-delimiter"));
            // Tested by presence and not by content, so a style can ask for an empty delimiter.
            if (!has_attr(model.citation, "cite-group-delimiter")) group_delimiter = ", ";
            std::string suffix_delimiter(has_attr(model.citation, "year-suffix-delimiter")
                                             ? attr(model.citation, "year-suffix-delimiter")
                                         : has_attr(model.citation, "cite-group-delimiter")
                                             ? attr(model.citation, "cite-group-delimiter")
                                             : std::string_view(delimiter));
            bool collapse_suffixes = collapse == "year-suffix" || collapse == "year-suffix-ranged";
            bool ranged = collapse == "year-suffix-ranged";
            // The rendering without its author and year suffix: what must be
            // the same for only the suffix to print.
            auto year_key = [&](std::size_t p) {
                // From `2000a` with the suffix `a` this leaves `2000`, which equals what `2000b`
                // leaves. The search runs from the end, so an earlier occurrence of the letter is
                // passed over.
                std::string text = plain(without_author[p]);
                if (!suffixes[p].empty())
                    if (auto at = text.rfind(suffixes[p]); at != std::string::npos)
                        text.erase(at, suffixes[p].size());
                return text;
            };
            // Cites the style does not sort stay in the order given: only
            // neighbours come together.
            bool sorted = static_cast<bool>(model.citation.child("sort"));
            std::vector<bool> used(parts.size(), false);
            for (std::size_t a = 0; a < parts.size(); ++a) {
                if (used[a]) continue;
                used[a] = true;
                if (!pieces.empty()) pieces.push_back(text_element(delimiter));
                // `cited_item` ties the container to its place in `citation.items`; the affix pass
                // further down relies on it to tell cites from delimiters.
                Container first;
                first.children = std::move(parts[a].second);
                first.cited_item = visible[a];
                pieces.push_back(Element{std::move(first)});
                std::vector<std::size_t> group{a};
                for (std::size_t b = a + 1; b < parts.size(); ++b) {
                    // Without a sort the group ends at the first other author: Smith, Knuth, Smith
                    // stay three separate cites. With one, the loop goes on and collects the later
                    // Smith too.
                    if (!sorted && names_keys[b] != names_keys[a]) break;
                    if (used[b] || names_keys[a].empty() || names_keys[b] != names_keys[a] ||
                        (collapse_years && !has_content(without_author[b])))
                        continue;
                    used[b] = true;
                    group.push_back(b);
                }
                // Runs of the same year with suffixes.
                std::size_t g = 1;
                // The key is empty unless suffixes collapse and the leading cite has one, and an
                // empty key starts no run.
                std::string run_key = collapse_suffixes && !suffixes[a].empty() ? year_key(a) : "";
                bool after_run = false;
                while (g < group.size()) {
                    std::size_t b = group[g];
                    if (!run_key.empty() && !suffixes[b].empty() && year_key(b) == run_key) {
                        // A run of suffixes, consecutive letters taken together.
                        std::size_t end = g;
                        while (end + 1 < group.size() && !suffixes[group[end + 1]].empty() &&
                               year_key(group[end + 1]) == run_key)
                            ++end;
                        // The cite before the run is included because a range may begin with it:
                        // `a` is printed already, and `b` and `c` extend it to `a–c`.
                        std::vector<std::size_t> members{group[g - 1]};
                        for (std::size_t w = g; w <= end; ++w) members.push_back(group[w]);
                        auto follows = [&](std::size_t x, std::size_t y) {
                            // Just single letters follow one another; `z` and `aa` break a range.
                            const std::string& p = suffixes[members[x]];
                            const std::string& q = suffixes[members[y]];
                            return p.size() == 1 && q.size() == 1 && q[0] == p[0] + 1;
                        };
                        auto suffix_only = [&](std::size_t m, std::string before) {
                            pieces.push_back(text_element(std::move(before)));
                            Container c;
                            c.children.push_back(text_element(suffixes[members[m]]));
                            c.cited_item = visible[members[m]];
                            pieces.push_back(Element{std::move(c)});
                        };
                        // The first member printed in full already.
                        for (std::size_t m = 0; m < members.size();) {
                            std::size_t r = m;
                            if (ranged)
                                while (r + 1 < members.size() && follows(r, r + 1)) ++r;
                            // A range needs three members. For a, c, d, e the first round prints
                            // nothing, as `a` stands already; the second finds c to e and adds c
                            // behind the suffix delimiter and then `–e`, giving `2000a, c–e` with
                            // a comma as delimiter.
                            if (r - m >= 2) {
                                if (m > 0) suffix_only(m, suffix_delimiter);
                                suffix_only(r, "\u2013");
                            } else {
                                for (std::size_t t = std::max<std::size_t>(m, 1); t <= r; ++t)
                                    suffix_only(t, suffix_delimiter);
                            }
                            m = r + 1;
                        }
                        g = end + 1;
                        after_run = true;
                        continue;
                    }
                    // After a run of suffixes the full delimiter is used, so that what follows
                    // does not read as one more suffix.
                    pieces.push_back(text_element(after_run ? delimiter : group_delimiter));
                    after_run = false;
                    Container later;
                    // When years collapse the author is left out. With a cite-group delimiter
                    // alone the cite keeps its names and is just placed next to its group.
                    later.children =
                        collapse_years ? std::move(without_author[b]) : std::move(parts[b].second);
                    later.cited_item = visible[b];
                    pieces.push_back(Element{std::move(later)});
                    run_key = collapse_suffixes && !suffixes[b].empty() ? year_key(b) : "";
                    ++g;
                }
            }
            k = parts.size();
        }
        while (k < parts.size()) {
            // `run` ends at the last cite whose number follows on: 1, 2, 3, 5 give a run over the
            // first three and another for 5. Numbers are compared in the order printed, so 3, 2, 1
            // form no run.
            std::size_t run = k;
            if (collapse_numbers && !any_locator && !any_purpose)
                while (run + 1 < parts.size() && parts[run + 1].first == parts[run].first + 1)
                    ++run;
            auto container = [&](std::size_t p) {
                Container c;
                c.children = std::move(parts[p].second);
                c.cited_item = visible[p];
                return Element{std::move(c)};
            };
            // With number collapsing, `after_collapse` stands between runs whether or not the run
            // before was printed as a range.
            if (!pieces.empty())
                pieces.push_back(
                    text_element(k > 0 && collapse_numbers ? after_collapse : delimiter));
            // Three or more become a range of first and last, `1–3`, and the ones between are
            // dropped. Two print in full with the plain delimiter between them.
            if (run >= k + 2) {
                pieces.push_back(container(k));
                pieces.push_back(text_element(range_delimiter));
                pieces.push_back(container(run));
            } else {
                pieces.push_back(container(k));
                if (run == k + 1) {
                    pieces.push_back(text_element(delimiter));
                    pieces.push_back(container(run));
                }
            }
            k = run + 1;
        }
        // An item whose prefix starts with punctuation (", cited in ") takes
        // the place of the delimiter before it.
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            const auto* c = std::get_if<Container>(&pieces[p].value);
            if (!c || !c->cited_item || *c->cited_item >= citation.items.size()) continue;
            std::string_view prefix = citation.items[*c->cited_item].prefix;
            // The piece before must be Text, so that a neighbouring cite is not erased where no
            // delimiter stands.
            if (p > 0 && !prefix.empty() &&
                std::string_view(",.;:").find(prefix[0]) != std::string::npos &&
                std::holds_alternative<Text>(pieces[p - 1].value)) {
                // After the erase the cite sits one place lower and `c` no longer points at it.
                // `--p` and `continue` leave at once, and the loop goes on with the piece behind
                // the cite.
                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(p - 1));
                --p;
                continue;
            }
            // One whose suffix ends in punctuation keeps only the spaces of
            // the delimiter after it.
            std::string_view suffix = citation.items[*c->cited_item].suffix;
            if (p + 1 < pieces.size() && !suffix.empty() &&
                std::string_view(",.;:").find(suffix.back()) != std::string::npos)
                if (auto* t = std::get_if<Text>(&pieces[p + 1].value))
                    t->text.erase(0, t->text.find_first_not_of(",.;:"));
        }
        // A citation with nothing to print stays empty, without stray brackets from the layout's
        // affixes.
        if (has_content(pieces)) {
            Context ctx{model, terms, model.citation, out.bounds};
            Renderer renderer(ctx);
            // A citation with a purpose goes without the layout's affixes as a whole; the prose
            // case has added them around its second part.
            if (!any_purpose) {
                // The layout's formatting covers its affixes too.
                renderer.add_affixes(layout, pieces);
                apply_formatting(layout, pieces);
            }
            // Done last, since affixes, delimiters and item texts have just come together and
            // their punctuation can meet.
            tidy_punctuation(pieces, terms);
            raise_superscript_characters(pieces);
            out.elements = std::move(pieces);
        }
        rendered.citations.push_back(std::move(out));
    }

    // Bibliography.
    if (bib_style && bib_style->has_bibliography()) {
        const StyleModel& model = bib_style->model();
        Terms terms(model, bib_locales.find(request.locale), fallback, request.locale);
        pugi::xml_node bibliography = model.bibliography;
        RenderedBibliography bib;
        bib.hanging_indent = bibliography.attribute("hanging-indent").as_bool();
        // Holds the names of the last entry that had some. An entry without names leaves it as it
        // was, and until there are any a null pointer is passed.
        std::string previous_names;
        bool has_previous = false;
        // Goes by the order settled above, so the items printed here agree with the numbers and
        // suffixes in the citations.
        for (std::size_t index : bib_order) {
            const ItemState& state = items[index];
            std::string names_text;
            BibliographyItem item =
                render_bib_entry(model, terms, state, has_previous ? &previous_names : nullptr,
                                 &names_text, rendered.bounds);
            if (!names_text.empty()) {
                previous_names = names_text;
                has_previous = true;
            }
            bib.items.push_back(std::move(item));
        }
        rendered.bibliography = std::move(bib);
    }
    return rendered;
}

}  // namespace csl::detail
