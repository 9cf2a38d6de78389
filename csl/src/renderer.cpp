// The renderer: each kind of style node (text, number, label, group, choose,
// names, date) rendered for the current item, with the text cases, quotes,
// affixes and formatting around it.

#include "renderer.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "latex_text.hpp"
#include "model.hpp"
#include "terms.hpp"
#include "text_case.hpp"

namespace csl::detail {

namespace {

// Macros may call macros (never themselves: styles with cycles are refused
// when read). Deeper chains and styles whose macros fan out without end are
// cut off here, so that one entry's rendering stays bounded.
constexpr int kMaxMacroDepth = 16;
// A step is one call of element(). Past the limit that function returns nothing and sets
// bounds.steps, so the caller can tell that output was cut.
constexpr std::size_t kMaxSteps = 200000;

// The parts are views into `s`, which must outlive them. Runs of spaces give no empty parts; tabs
// and line breaks do not split.
std::vector<std::string_view> split_spaces(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        std::size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Calls `f` on every element that is not a container, in document order
// (text case looks for the first and last runs). An explicit stack: field
// markup nests containers.
template <typename F>
void for_each_leaf(Elements& elements, F f) {
    // Each frame is a list and the index of the next element in it. The frames hold pointers to
    // the lists, so `f` may change an element but must not add or remove any.
    std::vector<std::pair<Elements*, std::size_t>> stack{{&elements, 0}};
    while (!stack.empty()) {
        auto [list, i] = stack.back();
        if (i == list->size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before the push below, because push_back may reallocate the stack and
        // a reference to the old top would dangle.
        ++stack.back().second;
        Element& e = (*list)[i];
        if (auto* c = std::get_if<Container>(&e.value))
            stack.push_back({&c->children, 0});
        else
            f(e);
    }
}

// Also visits runs marked no-case, unlike for_each_case_text(): stripped periods and swapped quote
// marks concern them too. Math and other leaves are passed over.
template <typename F>
void for_each_text(Elements& elements, F f) {
    for_each_leaf(elements, [&](Element& e) {
        if (auto* t = std::get_if<Text>(&e.value))
            f(t->text);
        else if (auto* l = std::get_if<Link>(&e.value))
            f(l->text);
    });
}

// The runs that text-case may change (not those marked no-case), with a
// no-case run counting as text already seen.
template <typename F>
void for_each_case_text(Elements& elements, F f) {
    for_each_leaf(elements, [&](Element& e) {
        if (auto* t = std::get_if<Text>(&e.value)) {
            // A no-case run hands the callback an empty throwaway string. The call still happens,
            // so run counts stay in step, but the run's own text is not touched.
            std::string kept;
            f(t->no_case ? kept : t->text);
        } else if (auto* l = std::get_if<Link>(&e.value)) {
            f(l->text);
        }
    });
}

// A suppressed variable, one already printed in place of missing names, counts as absent, so this
// test comes first. Names and dates are looked up in their own lists, and the locator belongs to
// the cite rather than to the entry.
bool variable_present(const Context& ctx, std::string_view name) {
    if (ctx.suppressed.contains(name)) return false;
    if (is_name_variable(name)) return entry_of(ctx).name_list(name) != nullptr;
    if (is_date_variable(name)) return entry_of(ctx).date(name) != nullptr;
    if (name == "locator") return ctx.cite && ctx.cite->locator.has_value();
    return variable_text(ctx, name).has_value();
}

// Whether a text is numeric in CSL's sense: numbers, optionally with letter
// affixes, joined by "-", ",", "&".
bool is_numeric(std::string_view s) {
    // Cuts the text into tokens at the separators and checks each. "10-12", "2a" and "A3, 7" pass;
    // "vol 3" fails at "vol", which has no digit, and "-" fails because no token with a digit was
    // seen.
    if (s.empty()) return false;
    bool digit_seen = false;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t start = i;
        while (i < s.size() && !std::strchr("-,&– ", s[i]) && !(s[i] == '\xE2')) ++i;
        std::string_view token = s.substr(start, i - start);
        if (!token.empty()) {
            bool has_digit = false;
            for (char c : token)
                if (std::isdigit(static_cast<unsigned char>(c))) has_digit = true;
            if (!has_digit) return false;
            // Digits with at most letter affixes ("2a", "A3").
            std::size_t k = 0;
            while (k < token.size() && std::isalpha(static_cast<unsigned char>(token[k]))) ++k;
            while (k < token.size() && std::isdigit(static_cast<unsigned char>(token[k]))) ++k;
            while (k < token.size() && std::isalpha(static_cast<unsigned char>(token[k]))) ++k;
            // Anything left after letters, digits, letters makes the token non-numeric: for "12a3"
            // the scan stops before the "3".
            if (k != token.size()) return false;
            digit_seen = true;
        }
        // Skip separators (the en dash is three bytes).
        if (i < s.size() && s[i] == '\xE2')
            i += 3;
        else if (i < s.size())
            ++i;
    }
    return digit_seen;
}

// "\\-" is a hyphen written as such, not a range ("327\\-30").
constexpr std::string_view escaped_hyphen = "\\-";

// Plural when a range or list sign is left after the escaped hyphens are taken out: "12-14" is
// plural, while "327\-30" shrinks to "32730" and stays singular.
bool is_plural_value(std::string_view s) {
    std::string plain(s);
    for (std::size_t k = plain.find(escaped_hyphen); k != std::string::npos;
         k = plain.find(escaped_hyphen, k))
        plain.erase(k, escaped_hyphen.size());
    return plain.find_first_of("-,&") != std::string::npos || plain.find("–") != std::string::npos;
}

// ---------------------------------------------------------------------------
// Page ranges.

std::string format_page_range(std::string_view written, std::string_view format,
                              const Terms& terms) {
    // Escaped hyphens are held as a control character until the end.
    std::string held(written);
    // With the escaped hyphens out of sight, the search for a range dash below cannot split at
    // them. The last step turns the held character into a plain hyphen, so "327\-30" prints as
    // "327-30".
    for (std::size_t k = held.find(escaped_hyphen); k != std::string::npos;
         k = held.find(escaped_hyphen, k))
        held.replace(k, escaped_hyphen.size(), "\x01");
    std::string_view pages = held;
    // "&" between pages is the locale's symbol for "and".
    auto separator = [&](char c) {
        // Without a symbol for "and" in the locale, or with an empty one, the "&" stays as
        // written; a comma is passed through.
        std::optional<std::string> symbol;
        if (c == '&') symbol = terms.find_exact("and", "symbol");
        return symbol && !symbol->empty() ? *symbol : std::string(1, c);
    };
    std::string delimiter = terms.get("page-range-delimiter");
    if (delimiter.empty()) delimiter = "–";
    std::string out;
    std::size_t i = 0;
    // Works on one part at a time up to the next "," or "&". For the last part `end` is the length
    // of the text, so `i = end + 1` goes past it and ends the loop without adding a separator.
    while (i < pages.size()) {
        // One range "a-b" or "a–b" or a single page, then a separator.
        std::size_t end = pages.find_first_of(",&", i);
        if (end == std::string_view::npos) end = pages.size();
        std::string_view part = pages.substr(i, end - i);
        // A hyphen is looked for before an en dash, which takes three bytes in UTF-8; the length
        // is kept so that the dash can be cut out, or copied back as it was written.
        std::size_t dash = part.find('-');
        std::size_t dash_length = 1;
        if (dash == std::string_view::npos) {
            dash = part.find("–");
            dash_length = 3;
        }
        if (dash != std::string_view::npos) {
            std::string first(part.substr(0, dash));
            std::string second(part.substr(dash + dash_length));
            // Spaces on the outer edges are saved and put back, those around the dash are dropped:
            // in "12, 14 - 16" the second part keeps its leading space and becomes " 14–16".
            std::string lead, trail;
            while (!first.empty() && first.back() == ' ') first.pop_back();
            while (!first.empty() && first.front() == ' ') {
                lead += ' ';
                first.erase(0, 1);
            }
            while (!second.empty() && second.front() == ' ') second.erase(0, 1);
            while (!second.empty() && second.back() == ' ') {
                trail += ' ';
                second.pop_back();
            }
            // A letter prefix both ends share ("S213-S235") stays out of the
            // arithmetic.
            std::size_t letters = first.size();
            // Steps back over the digits at the end of the first page; what stands before them is
            // the candidate prefix. "S213" leaves letters = 1 and prefix "S".
            while (letters > 0 && std::isdigit(static_cast<unsigned char>(first[letters - 1])))
                --letters;
            std::string prefix = first.substr(0, letters);
            if (letters > 0 && second.starts_with(prefix)) {
                first.erase(0, letters);
                second.erase(0, letters);
            } else {
                // The ends do not share the prefix, so `first` keeps its letters and nothing may
                // be added in front of it again on output.
                prefix.clear();
            }
            long a = 0, b = 0;
            if (!parse_int(first, a) || !parse_int(second, b)) {
                // Not a range of two numbers ("N110 - N5"): as written, but
                // with no spaces around the dash.
                out += lead + prefix + first + std::string(part.substr(dash, dash_length)) +
                       prefix + second + trail;
                if (end < pages.size()) out += separator(pages[end]);
                i = end + 1;
                continue;
            }
            // Without a format the numbers stay as the entry has them. An end longer than the
            // start, as in "98-102", cannot be an abbreviation and is not expanded or shortened.
            if (!format.empty() && first.size() >= second.size()) {
                // Expand "321-28" to "321-328" first.
                second = first.substr(0, first.size() - second.size()) + second;
                parse_int(second, b);
                if (format == "minimal" || format == "minimal-two" || format == "chicago" ||
                    format == "chicago-15" || format == "chicago-16") {
                    // `keep` is the number of leading digits of the end that will be dropped
                    // because the start shows them too. For 321 and 328 it is 2.
                    std::size_t keep = 0;
                    while (keep < first.size() && keep < second.size() &&
                           first[keep] == second[keep])
                        ++keep;
                    std::size_t min_digits = format == "minimal" ? 1 : 2;
                    if (format.starts_with("chicago")) {
                        // A start below 100 or a multiple of 100 keeps its end whole: "100-104"
                        // drops no digits and prints "100–104".
                        if (a < 100 || a % 100 == 0)
                            keep = 0;
                        else if (a % 100 < 10)
                            keep = second.size() - 1;
                        else
                            min_digits = 2;
                    }
                    // Gives digits back when too few would be left. For 321 and 328, "minimal"
                    // needs one digit and prints "321–8"; "minimal-two" needs two, lowers `keep`
                    // from 2 to 1 and prints "321–28".
                    if (second.size() - keep < min_digits && second.size() >= min_digits)
                        keep = second.size() - min_digits;
                    if (keep < second.size()) second = second.substr(keep);
                }
            }
            // A shortened end drops the prefix ("n11564–68").
            bool shortened = !format.empty() && format != "expanded";
            out += lead + prefix + first + delimiter + (shortened ? "" : prefix) + second + trail;
        } else {
            out += part;
        }
        if (end < pages.size()) out += separator(pages[end]);
        i = end + 1;
    }
    std::replace(out.begin(), out.end(), '\x01', '-');
    return out;
}

}  // namespace

// Renders the child elements in document order and puts the delimiter only between children that
// print something, so an empty child leaves no doubled delimiter behind.
Out Renderer::children(pugi::xml_node node, std::string_view delimiter) {
    Out out;
    bool first = true;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        Out one = element(child);
        // The flags are merged before the check for content: a child that asked for a variable and
        // found none must still count as called, or group() could not tell that its variables were
        // empty.
        out.called |= one.called;
        out.rendered |= one.rendered;
        if (!has_content(one.elements)) continue;
        if (!first && !delimiter.empty())
            out.elements.push_back(text_element(std::string(delimiter)));
        first = false;
        append(out.elements, std::move(one.elements));
    }
    return out;
}

// The one way into a style node, used by children() and by the substitutes of names(). It counts
// the step, sends the node to the method for its kind, and decorates the result unless that method
// has done so itself. An element name it does not know prints nothing.
Out Renderer::element(pugi::xml_node node) {
    std::string_view name = node.name();
    Out out;
    if (++ctx_.steps > kMaxSteps) {
        ctx_.bounds.steps = true;
        return out;
    }
    if (ctx_.author_only) {
        // Only the first names element renders; the rest is walked to find it.
        if (name == "names") return names(node);
        // These calls go round decorate() and pass no delimiter, so the names come out without the
        // affixes and formatting of the text or group elements that enclose them.
        if (name == "text" && has_attr(node, "macro")) return macro(attr(node, "macro"));
        if (name == "group") return children(node);
        if (name == "choose") return choose(node);
        return out;
    }
    if (name == "text")
        out = text(node);
    else if (name == "number")
        out = number(node);
    else if (name == "label")
        out = label(node);
    else if (name == "names")
        out = names(node);
    else if (name == "date")
        out = date(node);
    else if (name == "group")
        out = group(node);
    else if (name == "choose")
        return choose(node);
    else
        return out;
    // Leftover elements without content are cleared, so that no affixes or quotes get wrapped
    // round nothing. The called and rendered flags still go back to the caller.
    if (!has_content(out.elements)) {
        out.elements.clear();
        return out;
    }
    // names() and date() call decorate() themselves, and text() sets `decorated` for a link that
    // has already taken in its prefix. Decorating any of these again would double their affixes.
    if (name != "date" && name != "names" && !out.decorated) decorate(node, out.elements);
    // Tells text() that something stands before it, so that a term later in the note is not
    // capitalized as if it began it.
    ctx_.printed = true;
    return out;
}

// The order matters: text case and period stripping work on the bare content, formatting wraps it,
// quotes go outside the formatting, affixes outside the quotes, and the display container takes in
// everything. Affixes added earlier would be changed by the text case and end up inside the
// quotes.
void Renderer::decorate(pugi::xml_node node, Elements& elements, bool affixes) {
    text_case(node, elements);
    if (node.attribute("strip-periods").as_bool())
        for_each_text(elements, [](std::string& s) { std::erase(s, '.'); });
    apply_formatting(node, elements);
    if (node.attribute("quotes").as_bool()) {
        bool inner = ctx_.quote_depth > 0;
        // Quotes already inside the text move to the other level first. Done after the new marks
        // are added, it would flip those as well.
        alternate_quotes(elements);
        Elements quoted;
        quoted.push_back(text_element(ctx_.terms.get(inner ? "open-inner-quote" : "open-quote")));
        append(quoted, std::move(elements));
        quoted.push_back(text_element(ctx_.terms.get(inner ? "close-inner-quote" : "close-quote")));
        elements = std::move(quoted);
    }
    if (affixes) add_affixes(node, elements);
    if (std::string_view display = attr(node, "display"); !display.empty()) {
        Container container;
        container.children = std::move(elements);
        if (display == "block")
            container.display = Display::Block;
        else if (display == "left-margin")
            container.display = Display::LeftMargin;
        else if (display == "right-inline")
            container.display = Display::RightInline;
        else if (display == "indent")
            container.display = Display::Indent;
        // The list has been moved from, so it is cleared to a known state before the container
        // becomes its only element.
        elements.clear();
        elements.push_back(Element{std::move(container)});
    }
}

// The entry's own language decides when it has one, and only otherwise the locale. Case is
// ignored, and "en", "en-GB", "en_US" and "English" are accepted. Title case depends on this
// answer.
bool Renderer::english_item() const {
    if (ctx_.item)
        if (const std::string* language = entry_of(ctx_).variable("language");
            language && !language->empty()) {
            std::string l = lower(*language);
            return l == "en" || l.starts_with("en-") || l.starts_with("en_") || l == "english";
        }
    return ctx_.terms.english();
}

// Looks at the entry's language first and at the locale only when the entry has none, as
// english_item() does.
bool Renderer::turkic_item() const {
    if (ctx_.item)
        if (const std::string* language = entry_of(ctx_).variable("language");
            language && !language->empty()) {
            std::string l = lower(*language);
            // Takes two-letter codes only. When the text starts with the code but is not equal to
            // it, it has at least three characters, so reading index 2 is in range: "tr-TR"
            // matches, "tra" does not.
            auto is = [&](std::string_view code) {
                return l == code || (l.starts_with(code) && (l[2] == '-' || l[2] == '_'));
            };
            return is("tr") || is("az");
        }
    return ctx_.terms.turkic();
}

// Swaps outer and inner quote marks. The four marks are stored so that adding 2 modulo 4 changes
// the level and keeps the side: 0 (open) becomes 2 (inner open), 3 (inner close) becomes 1
// (close). Only a run that consists of nothing but the mark is changed, which is why field_text()
// puts out its marks as runs of their own.
void Renderer::alternate_quotes(Elements& elements) {
    const std::string marks[4] = {ctx_.terms.get("open-quote"), ctx_.terms.get("close-quote"),
                                  ctx_.terms.get("open-inner-quote"),
                                  ctx_.terms.get("close-inner-quote")};
    for_each_text(elements, [&](std::string& s) {
        for (int k = 0; k < 4; ++k)
            if (!marks[k].empty() && s == marks[k]) {
                s = marks[(k + 2) % 4];
                // Stops after one swap. Going on, a mark turned from 0 into 2 would match again at
                // k = 2 and be turned back.
                return;
            }
    });
}

// The affixes become separate runs without formatting, so callers apply the node's formatting
// first and this afterwards.
void Renderer::add_affixes(pugi::xml_node node, Elements& elements) {
    std::string_view prefix = attr(node, "prefix");
    std::string_view suffix = attr(node, "suffix");
    if (!prefix.empty()) elements.insert(elements.begin(), text_element(std::string(prefix)));
    if (!suffix.empty()) elements.push_back(text_element(std::string(suffix)));
}

// Goes over the runs more than once, since what happens to one run can depend on the others:
// whether any holds a lower-case letter, and which is the last.
void Renderer::text_case(pugi::xml_node node, Elements& elements) {
    std::string_view value = attr(node, "text-case");
    if (value.empty()) return;
    bool first = true;
    // Sentence case lowers text written all in capitals, the whole field's.
    bool all_upper = true;
    if (value == "sentence")
        for_each_case_text(elements, [&](std::string& s) {
            // One lower-case letter anywhere in the runs that may change switches the lowering
            // off. "THE BOOK" becomes "The book", while "A NASA report" keeps its capitals.
            for (std::size_t i = 0; i < s.size();) {
                std::size_t length;
                if (is_lower(decode_at(s, i, length))) all_upper = false;
                i += length;
            }
        });
    // The total is needed beforehand so that title case can be told, by `run == runs`, which run
    // ends the text.
    std::size_t runs = 0, run = 0;
    for_each_case_text(elements, [&](std::string&) { ++runs; });
    // Title case is applied to English items only, so the Turkic rules are not looked up for it.
    bool turkic = value != "title" && turkic_item();
    for_each_case_text(elements, [&](std::string& s) {
        ++run;
        if (value == "lowercase")
            s = lower(s, turkic);
        else if (value == "uppercase")
            s = upper(s, turkic);
        else if (value == "capitalize-first" && first)
            s = capitalize_first(s, turkic);
        else if (value == "capitalize-all")
            s = capitalize_all(s, false, true, turkic);
        else if (value == "title" && english_item())
            s = capitalize_all(s, true, run == runs);
        else if (value == "sentence") {
            if (all_upper) s = lower(s, turkic);
            if (first) s = capitalize_first(s, turkic);
        }
        if (!s.empty()) first = false;
    });
}

// Turns a value with light markup into elements in one pass over its bytes. Plain bytes gather in
// `run`; a tag, a formula or a quote mark flushes that run and changes the state for what follows.
// Formatting is written into the runs themselves and, for properly nested tags, also into
// containers. `math` makes dollars mark formulas, and `affix` changes how closing quotes are put
// out.
Elements Renderer::field_text(std::string_view value, bool math, bool affix) {
    Elements out;
    Formatting f;
    int no_case = 0;
    std::vector<std::string> spans;  // what each open <span> set
    int quote_depth = 0;
    std::string quotes;  // the straight quotes open, innermost last
    std::string run;
    // A run in the formatting of the tags around it.
    auto text_run = [&](std::string text) {
        // Records whether the italics, weight or small caps of the run come from tags in the value
        // itself.
        bool marked = f.font_style != FontStyle::Normal || f.font_weight != FontWeight::Normal ||
                      f.font_variant != FontVariant::Normal;
        return Element{Text{std::move(text), f, no_case > 0, marked}};
    };
    // Has to run before any change to the formatting or the no-case count, or the text gathered so
    // far would take on the state of what follows it.
    auto flush = [&] {
        if (run.empty()) return;
        out.push_back(text_run(std::move(run)));
        run.clear();
    };
    auto quote_mark = [&](bool open) {
        flush();
        // An opening mark uses the depth before it rises and a closing mark the depth after it
        // falls, so both marks of a pair get the same level. In `"a 'b' c"` the outer pair has
        // level 0 and the inner pair level 1.
        int level = open ? quote_depth++ : --quote_depth;
        // The quotes already open around this text are added in, and odd levels take the inner
        // marks, so that nested quotes alternate however deep they go.
        bool inner = (level + ctx_.quote_depth) % 2 == 1;
        // In an affix the closing mark starts the next run instead of standing alone, so the text
        // after it joins it in one run.
        if (affix && !open) {
            run = ctx_.terms.get(inner ? "close-inner-quote" : "close-quote");
            return;
        }
        out.push_back(
            text_run(ctx_.terms.get(open ? (inner ? "open-inner-quote" : "open-quote")
                                         : (inner ? "close-inner-quote" : "close-quote"))));
    };
    auto word_char = [](char c) {
        // A byte with the high bit set belongs to a multi-byte UTF-8 character and counts as part
        // of a word, so a quote next to an accented letter is judged like one next to a plain
        // letter.
        return std::isalnum(static_cast<unsigned char>(c)) || (c & 0x80);
    };
    // Whether a straight quote at `i` has a closing partner.
    // A closing quote follows text, not a space, and no word follows it.
    auto closes_later = [&](std::size_t i, char q) {
        // In "'tis late" no later quote fits, so the mark is taken as an apostrophe and not as an
        // opening quote.
        for (std::size_t k = i + 1; k < value.size(); ++k)
            if (value[k] == q && value[k - 1] != ' ' &&
                (k + 1 == value.size() || !word_char(value[k + 1])))
                return true;
        return false;
    };
    struct Tag {
        std::string_view text;
        int kind;  // 0 italic, 1 bold, 2 small caps, 3 sup, 4 sub, 5 no case
        bool open;
    };
    // "</span>" is missing here because it does not say which span it ends; the loop below settles
    // that from `spans`.
    static constexpr Tag tags[] = {{"<i>", 0, true},
                                   {"</i>", 0, false},
                                   {"<b>", 1, true},
                                   {"</b>", 1, false},
                                   {"<sc>", 2, true},
                                   {"</sc>", 2, false},
                                   {"<sup>", 3, true},
                                   {"</sup>", 3, false},
                                   {"<sub>", 4, true},
                                   {"</sub>", 4, false},
                                   {"<span style=\"font-variant:small-caps;\">", 2, true},
                                   {"<span class=\"nocase\">", 5, true}};
    // Italic inside italic is upright again (and so for bold and small
    // caps): each level of the same tag flips.
    int depth[3] = {0, 0, 0};
    // The formatting tags open, each with where its text starts in
    // `out`; a tag that closes in order puts its text in a container of
    // its own. Past a bound the formatting still holds, without one.
    struct OpenTag {
        // `start` is an index into `out`, so the pending run has to be flushed before a tag is
        // recorded. Otherwise text from before the tag would land inside its container.
        int kind;
        std::size_t start;
        bool wraps;
    };
    std::vector<OpenTag> open_tags;
    constexpr std::size_t kMaxTagNesting = 16;
    auto wrap_tag = [&](const OpenTag& tag) {
        // A tag with nothing in it gives no container, nor does one opened beyond the nesting
        // bound.
        if (!tag.wraps || tag.start >= out.size()) return;
        Container c;
        c.markup = true;
        switch (tag.kind) {
            case 0:
                c.formatting.font_style = FontStyle::Italic;
                break;
            case 1:
                c.formatting.font_weight = FontWeight::Bold;
                break;
            case 2:
                c.formatting.font_variant = FontVariant::SmallCaps;
                break;
            case 3:
                c.formatting.vertical_align = VerticalAlign::Sup;
                break;
            default:
                c.formatting.vertical_align = VerticalAlign::Sub;
                break;
        }
        // Everything put out since the tag opened moves into the container, which then takes its
        // place. Tags still open further out started at or before this index, so their own indexes
        // stay right.
        auto from = out.begin() + static_cast<std::ptrdiff_t>(tag.start);
        c.children.assign(std::make_move_iterator(from), std::make_move_iterator(out.end()));
        out.erase(from, out.end());
        out.push_back(Element{std::move(c)});
    };
    auto track = [&](int kind, bool on) {
        // No-case spans only mark the runs and get no container.
        if (kind > 4) return;
        if (on) {
            open_tags.push_back({kind, out.size(), open_tags.size() < kMaxTagNesting});
            return;
        }
        // Finds the innermost open tag of this kind. In "<i><b>x</i>y</b>" the italic tag is not
        // on top when it closes, so it is removed without a container and "x" keeps its italics in
        // the run; the bold tag is then on top and wraps both "x" and "y".
        for (std::size_t k = open_tags.size(); k-- > 0;) {
            if (open_tags[k].kind != kind) continue;
            // Tags closed out of order keep their formatting only.
            if (k + 1 == open_tags.size()) wrap_tag(open_tags[k]);
            open_tags.erase(open_tags.begin() + static_cast<std::ptrdiff_t>(k));
            return;
        }
    };
    auto set = [&](int kind, bool on) {
        // The tracking needs to know whether the tag opens or closes, so it comes before `on` is
        // replaced by the parity of the depth.
        track(kind, on);
        if (kind < 3) {
            // A surplus closing tag cannot push the depth below zero. For "<i>a <i>b</i> c</i>"
            // the depth goes 1, 2, 1, 0: "a" and "c" are italic, "b" is upright.
            depth[kind] = std::max(0, depth[kind] + (on ? 1 : -1));
            on = depth[kind] % 2 == 1;
        }
        switch (kind) {
            case 0:
                f.font_style = on ? FontStyle::Italic : FontStyle::Normal;
                break;
            case 1:
                f.font_weight = on ? FontWeight::Bold : FontWeight::Normal;
                break;
            case 2:
                f.font_variant = on ? FontVariant::SmallCaps : FontVariant::Normal;
                break;
            case 3:
                // Superscript and subscript share one field and do not flip: closing either brings
                // the text back to the base line.
                f.vertical_align = on ? VerticalAlign::Sup : VerticalAlign::None;
                break;
            case 4:
                f.vertical_align = on ? VerticalAlign::Sub : VerticalAlign::None;
                break;
            case 5:
                // A count, so that a no-case span inside another does not end the outer one. Only
                // a "</span>" with an entry in `spans` lowers it, which keeps it from going
                // negative.
                no_case += on ? 1 : -1;
                break;
        }
    };
    std::size_t i = 0;
    // Each turn tries tags, then formulas, typographic quotes, guillemets and straight quotes. A
    // byte that none of them claims is added to the run, so text that only looks like markup is
    // kept as written.
    while (i < value.size()) {
        char c = value[i];
        if (c == '<') {
            bool matched = false;
            for (const Tag& t : tags) {
                if (!value.substr(i).starts_with(t.text)) continue;
                // A tag counts only with its partner: "<i>" with a later
                // "</i>", "</i>" after an opening one.
                std::string partner = t.open ? "</" + std::string(t.text.substr(1))
                                             : "<" + std::string(t.text.substr(2));
                if (t.text.starts_with("<span")) partner = "</span>";
                bool paired = t.open ? value.find(partner, i) != std::string_view::npos
                                     : value.substr(0, i).find(partner) != std::string_view::npos;
                // A tag without its partner leaves `matched` false, and the "<" goes on as
                // ordinary text: "a <b> c" with no "</b>" prints as it stands.
                if (!paired) break;
                flush();
                set(t.kind, t.open);
                if (t.text.starts_with("<span")) spans.push_back(t.kind == 5 ? "nocase" : "sc");
                i += t.text.size();
                matched = true;
                break;
            }
            if (!matched && value.substr(i).starts_with("</span>") && !spans.empty()) {
                // The most recently opened span decides whether the no-case count or the small
                // caps end here.
                flush();
                set(spans.back() == "nocase" ? 5 : 2, false);
                spans.pop_back();
                i += 7;
                matched = true;
            }
            if (matched) continue;
        }
        if (c == '$' && math) {
            // The formula is stored without its dollars. A dollar with no second one after it
            // falls through and is printed as text.
            std::size_t close = value.find('$', i + 1);
            if (close != std::string_view::npos) {
                flush();
                out.push_back(Element{Math{std::string(value.substr(i + 1, close - i - 1))}});
                i = close + 1;
                continue;
            }
        }
        bool after_word = i > 0 && word_char(value[i - 1]);
        bool before_word = i + 1 < value.size() && word_char(value[i + 1]);
        // Typographic quotes in the field are marks too, so that they
        // alternate with the style's.
        if (value.substr(i).starts_with("\u201C")) {
            // The typographic mark is stacked as its straight equivalent, so the same entry can be
            // closed by either form.
            quotes.push_back('"');
            quote_mark(true);
            i += 3;
            continue;
        }
        // A closing mark with no matching quote open is not taken here and ends up in the text
        // unchanged.
        if (value.substr(i).starts_with("\u201D") && !quotes.empty() && quotes.back() == '"') {
            quotes.pop_back();
            quote_mark(false);
            i += 3;
            continue;
        }
        auto typographic_close_later = [&] {
            // The closing single quote is also the apostrophe, so one directly before a word
            // character does not count. In "‘tis the dog’s" nothing closes, and the first mark is
            // left in the text.
            for (std::size_t k = value.find("\u2019", i + 3); k != std::string_view::npos;
                 k = value.find("\u2019", k + 3))
                if (k + 3 >= value.size() || !word_char(value[k + 3])) return true;
            return false;
        };
        if (value.substr(i).starts_with("\u2018") && typographic_close_later()) {
            quotes.push_back('\'');
            quote_mark(true);
            i += 3;
            continue;
        }
        // Inside ‘the dog’s tail’ the first ’ has a letter after it and stays an apostrophe; the
        // last one closes the quote.
        if (value.substr(i).starts_with("\u2019") && !quotes.empty() && quotes.back() == '\'' &&
            !(i + 3 < value.size() && word_char(value[i + 3]))) {
            quotes.pop_back();
            quote_mark(false);
            i += 3;
            continue;
        }
        // Guillemets hold the text between them with narrow no-break
        // spaces, so that a line never breaks inside them.
        if (value.substr(i).starts_with("\u00AB ")) {
            // Skips three bytes: two for the guillemet and one for the plain space that the narrow
            // one replaces.
            run += "\u00AB\u202F";
            i += 3;
            continue;
        }
        // Only the space is consumed here; the closing guillemet is added on the next turn.
        if (c == ' ' && value.substr(i + 1).starts_with("\u00BB")) {
            run += "\u202F";
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            // Tags and other quotes may follow an opening quote:
            // "(\"<i>Title</i>\")", "'\"Title\"'".
            if (i + 1 < value.size() && value[i + 1] == '<' &&
                !(i + 2 < value.size() && value[i + 2] == '/'))
                before_word = true;
            if (!after_word && i + 1 < value.size() &&
                (value[i + 1] == '"' || value[i + 1] == '\''))
                before_word = true;
            // Closing is tried before opening. A mark closes when it matches the innermost open
            // quote, no word follows and no space stands before it; it opens when a word follows,
            // none precedes and a closing partner comes later. A single quote before a digit, as
            // in "'68", does not open. In `"Don't"` the first mark opens, the middle one has
            // letters on both sides and becomes an apostrophe, and the last closes.
            if (!quotes.empty() && quotes.back() == c && !before_word && i > 0 &&
                value[i - 1] != ' ') {
                quotes.pop_back();
                quote_mark(false);
            } else if (!after_word && before_word && closes_later(i, c) &&
                       !(c == '\'' && std::isdigit(static_cast<unsigned char>(value[i + 1])))) {
                quotes.push_back(c);
                quote_mark(true);
            } else if (c == '\'') {
                // A single quote that neither opens nor closes is an apostrophe and gets its
                // typographic form; a double one is kept straight.
                run += "\u2019";
            } else {
                run += c;
            }
            ++i;
            continue;
        }
        run += c;
        ++i;
    }
    flush();
    // Tags can still be open here, as in "<i>a <i>b</i>", where both openings saw the one closing
    // tag. The innermost is wrapped first, so that the outer container takes in the inner one and
    // the start indexes stay valid.
    while (!open_tags.empty()) {
        wrap_tag(open_tags.back());
        open_tags.pop_back();
    }
    return out;
}

// Gets the value of one variable as elements and reports through the flags how it went. Called
// without rendered means that it was asked for and empty, which is what makes macros and groups
// drop their fixed text.
Out Renderer::variable(std::string_view name, std::string_view form, pugi::xml_node node) {
    Out out;
    // The year suffix is the formatter's, not the entry's: without one
    // a group still prints ("(n.d.)").
    out.called = name != "year-suffix";
    if (ctx_.suppressed.contains(name)) return out;
    if (name == "locator" && ctx_.cite && ctx_.cite->locator &&
        ctx_.cite->locator->kind == Locator::Kind::Custom) {
        // A custom locator has no text to format here. A Transparent element with the index of the
        // cite takes its place, and the variable counts as rendered so that the group around it is
        // kept.
        out.elements.push_back(Element{Transparent{ctx_.cite_index, {}}});
        out.rendered = true;
        return out;
    }
    std::optional<std::string> value = variable_text(ctx_, name, form);
    if (!value) return out;
    out.rendered = true;
    // A variable printed as a substitute for missing names must not appear a second time later, so
    // it is suppressed from here on.
    if (ctx_.substituting) ctx_.suppressed.emplace(name);
    // Keeps render_date_point() from adding the suffix to a year that comes later.
    if (name == "year-suffix" || name == "citation-label") ctx_.year_suffix_rendered = true;
    if (name == "page" || name == "locator") {
        // Ranges take the range delimiter (an en dash); page ranges are
        // also shortened as the style asks.
        std::string_view format = attr(ctx_.style.style, "page-range-format");
        // A locator that is not a page, such as a chapter, gets the range dash but is not
        // shortened.
        if (name != "page" &&
            !(ctx_.cite && ctx_.cite->locator && ctx_.cite->locator->label == "page"))
            format = {};
        *value = format_page_range(*value, format, ctx_.terms);
    }
    if (name == "URL") {
        out.elements.push_back(Element{Link{*value, {}, *value}});
    } else if (name == "DOI") {
        std::string url = *value;
        if (!url.starts_with("http")) url = "https://doi.org/" + url;
        // A style that prints the resolver itself links the whole.
        std::string_view prefix = attr(node, "prefix");
        if (prefix.find("doi.org/") != std::string_view::npos) {
            out.elements.push_back(Element{Link{std::string(prefix) + *value, {}, url}});
            // Tells text() that the prefix is now part of the link. Without this, the normal
            // decoration would print it a second time.
            prefix_consumed_ = true;
        } else {
            out.elements.push_back(Element{Link{*value, {}, url}});
        }
    } else if (name == "citation-number" || name == "year-suffix" || name == "citation-label") {
        // These are short labels and not field text, so they are not searched for tags or quotes.
        out.elements.push_back(text_element(std::move(*value)));
    } else {
        // Dollars mark formulas only in these fields. Elsewhere they are literal, so "$5 to $6" in
        // another variable keeps both signs.
        bool math = name == "title" || name == "container-title" || name == "collection-title" ||
                    name == "note" || name == "abstract";
        out.elements = field_text(*value, math);
    }
    return out;
}

// Looks for variable, macro, term and value in that order, and the first attribute present
// decides. With none of them the result is empty and no flag is set.
Out Renderer::text(pugi::xml_node node) {
    Out out;
    if (has_attr(node, "variable")) {
        out = variable(attr(node, "variable"), attr(node, "form"), node);
        // The flag is a member and so outlives the call that set it. It is reset here, or the next
        // text element would lose its prefix.
        if (prefix_consumed_) {
            // The prefix is part of the link already.
            prefix_consumed_ = false;
            text_case(node, out.elements);
            apply_formatting(node, out.elements);
            if (std::string_view suffix = attr(node, "suffix"); !suffix.empty())
                out.elements.push_back(text_element(std::string(suffix)));
            // Keeps element() from calling decorate(), since case, formatting and suffix have been
            // applied above.
            out.decorated = true;
        }
    } else if (has_attr(node, "macro")) {
        out = macro(attr(node, "macro"));
        // A macro is suppressed like a group: it called variables and
        // all were empty. What it does print counts, for the groups
        // around it, as a variable that printed.
        if (out.called && !out.rendered) out.elements.clear();
        if (has_content(out.elements)) out.called = out.rendered = true;
    } else if (has_attr(node, "term")) {
        bool plural = node.attribute("plural").as_bool();
        std::string term = ctx_.terms.get(attr(node, "term"), attr(node, "form"), plural);
        // Capitalizes a term that opens a note: "ibid." becomes "Ibid." when it starts the first
        // cite and nothing has been printed yet. A term with a prefix is left alone, because the
        // prefix comes before it.
        if (ctx_.mode == Mode::Citation && ctx_.style.note && ctx_.first_in_citation &&
            !ctx_.printed && attr(node, "prefix").empty())
            term = capitalize_first(term);
        // A term leaves both flags unset, so it cannot keep a group alive whose variables were all
        // empty, and a group made of terms alone still prints.
        if (!term.empty()) out.elements.push_back(text_element(std::move(term)));
    } else if (has_attr(node, "value")) {
        // Fixed text may carry tags and quotes like a field, but a dollar in it is a plain
        // character.
        out.elements = field_text(attr(node, "value"), false);
    }
    return out;
}

// A name the style does not define prints nothing. The depth is raised only around the children
// and lowered again afterwards, so it counts nesting and not the number of macros called.
Out Renderer::macro(std::string_view name) {
    Out out;
    auto it = ctx_.style.macros.find(name);
    if (it == ctx_.style.macros.end()) return out;
    if (ctx_.macro_depth >= kMaxMacroDepth) {
        ctx_.bounds.macro_depth = true;
        return out;
    }
    ++ctx_.macro_depth;
    out = children(it->second);
    --ctx_.macro_depth;
    return out;
}

// A form that does not apply falls through to plain digits: an unknown name, or "roman" for a
// number outside 1 to 3999.
std::string Renderer::number_form(long n, std::string_view form, std::string_view gender) {
    if (form == "ordinal") return ctx_.terms.ordinal(n, gender);
    if (form == "long-ordinal") return ctx_.terms.long_ordinal(n);
    if (form == "roman" && n > 0 && n < 4000) {
        // The values fall and include the subtractive pairs, so taking the largest that fits gives
        // the usual spelling: 1994 is m, cm, xc, iv, that is "mcmxciv".
        static constexpr std::pair<int, std::string_view> numerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        std::string out;
        for (auto [value, text] : numerals)
            while (n >= value) {
                out += text;
                n -= value;
            }
        return out;
    }
    return std::to_string(n);
}

// Formats a single number, a list or a range. A value that is not numeric is printed as it is,
// whatever form the style asks for.
Out Renderer::number(pugi::xml_node node) {
    Out out;
    out.called = true;
    std::string_view name = attr(node, "variable");
    if (name == "locator" && ctx_.cite && ctx_.cite->locator &&
        ctx_.cite->locator->kind == Locator::Kind::Custom)
        return variable(name, "", node);
    std::optional<std::string> value = variable_text(ctx_, name);
    if (!value) return out;
    out.rendered = true;
    // As in variable(): what stood in for missing names is not printed again.
    if (ctx_.substituting) ctx_.suppressed.emplace(name);
    std::string_view form = attr(node, "form");
    // Ordinals agree with the noun the number counts ("1re éd.").
    std::string gender = ctx_.terms.gender(name == "locator" && ctx_.cite && ctx_.cite->locator
                                               ? locator_term(ctx_.cite->locator->label)
                                               : std::string(name));
    long n = 0;
    // One whole number takes the form directly. Otherwise a numeric text is converted piece by
    // piece below, and the plain and empty forms need no conversion.
    if (parse_int(*value, n)) {
        *value = number_form(n, form, gender);
    } else if (is_numeric(*value) && !form.empty() && form != "numeric") {
        // Each number of a list or range in the form.
        std::string converted;
        std::size_t i = 0;
        // Runs of digits are converted and everything else is copied byte by byte, so separators
        // survive: "2, 4" in roman becomes "ii, iv".
        while (i < value->size()) {
            std::size_t start = i;
            while (i < value->size() && std::isdigit(static_cast<unsigned char>((*value)[i]))) ++i;
            if (i > start) {
                long part = 0;
                parse_int(std::string_view(*value).substr(start, i - start), part);
                converted += number_form(part, form, gender);
            } else {
                converted += (*value)[i++];
            }
        }
        *value = converted;
    }
    // Tests the converted text, not the original one. "ii, iv" is no longer numeric and skips the
    // range formatting, which works on digits.
    if (is_numeric(*value)) {
        std::string_view format =
            name == "page" ? attr(ctx_.style.style, "page-range-format") : std::string_view();
        *value = format_page_range(*value, format, ctx_.terms);
    }
    out.elements.push_back(text_element(std::move(*value)));
    return out;
}

// Prints the term for a number variable or a locator when that has a value. It sets neither flag,
// so a label alone does not keep a group whose variables are empty.
Out Renderer::label(pugi::xml_node node) {
    Out out;
    std::string_view name = attr(node, "variable");
    std::string term(name);
    std::optional<std::string> value;
    if (name == "locator") {
        // A custom locator is not labelled from the locale's terms.
        if (!ctx_.cite || !ctx_.cite->locator || ctx_.cite->locator->kind == Locator::Kind::Custom)
            return out;
        term = locator_term(ctx_.cite->locator->label);
        value = ctx_.cite->locator->value;
    } else if (is_name_variable(name)) {
        // Labels of names belong to the names element and are printed by names(), which knows how
        // many people there are.
        return out;
    } else {
        value = variable_text(ctx_, name);
        // The locale names these terms after the thing counted and not after the variable.
        if (name == "number-of-pages") term = "page";
        if (name == "number-of-volumes") term = "volume";
        if (name == "chapter-number") term = "chapter";
    }
    if (!value) return out;
    std::string_view plural_attr = attr(node, "plural");
    // An explicit "always" or "never" wins. For the two counts any value but "1" is plural, so 250
    // pages are "pages". Other values are plural when they hold a range or list sign or the
    // locale's word for "and" between spaces, as in "3 and 4".
    bool plural = plural_attr == "always"  ? true
                  : plural_attr == "never" ? false
                  : (name == "number-of-pages" || name == "number-of-volumes")
                      ? (value != "1")
                      : is_plural_value(*value) ||
                            (!ctx_.terms.get("and").empty() &&
                             value->find(" " + ctx_.terms.get("and") + " ") != std::string::npos);
    std::string text = ctx_.terms.get(term, attr(node, "form"), plural);
    if (!text.empty()) out.elements.push_back(text_element(std::move(text)));
    return out;
}

// Joins its children with the delimiter. Affixes and formatting are added afterwards by element(),
// so a group dropped here leaves no stray prefix or suffix.
Out Renderer::group(pugi::xml_node node) {
    Out inner = children(node, attr(node, "delimiter"));
    Out out;
    out.called = inner.called;
    out.rendered = inner.rendered;
    // Some variable was asked for and none printed, so the fixed text goes too: "In " before an
    // empty container title disappears. A group that asked for no variable is kept.
    if (inner.called && !inner.rendered) return out;
    out.elements = std::move(inner.elements);
    // A group that prints counts, for the groups around it, as a
    // variable that printed.
    if (has_content(out.elements)) out.called = out.rendered = true;
    return out;
}

// Answers one test for one value. A kind or a position it does not know is false, so it fails
// under "all" and passes under "none".
bool Renderer::condition_test(std::string_view kind, std::string_view value) {
    if (kind == "type") return entry_of(ctx_).type == value;
    if (kind == "variable") return variable_present(ctx_, value);
    if (kind == "is-numeric") {
        auto text = variable_text(ctx_, value);
        // A missing variable is not numeric.
        return text && is_numeric(*text);
    }
    if (kind == "is-uncertain-date") {
        const Date* d = entry_of(ctx_).date(value);
        return d && d->circa;
    }
    // Both sides go through locator_term(), so the style's word and the cite's label are compared
    // in the same form.
    if (kind == "locator")
        return ctx_.cite && ctx_.cite->locator &&
               locator_term(ctx_.cite->locator->label) == locator_term(value);
    if (kind == "position") {
        // Positions have a meaning only inside citations; in a bibliography or a sort key these
        // tests are false.
        if (ctx_.mode != Mode::Citation) return false;
        if (value == "first") return ctx_.position == Position::First;
        // The positions overlap: a cite in the ibid position is also "subsequent", and one with a
        // locator of its own is also "ibid".
        if (value == "subsequent") return ctx_.position != Position::First;
        if (value == "ibid")
            return ctx_.position == Position::Ibid || ctx_.position == Position::IbidWithLocator;
        if (value == "ibid-with-locator") return ctx_.position == Position::IbidWithLocator;
        if (value == "near-note") return ctx_.position != Position::First && ctx_.near_note;
        return false;
    }
    return false;
}

bool Renderer::condition(pugi::xml_node node) {
    std::string_view match = attr(node, "match");
    if (match.empty()) match = "all";
    // The start values decide for a branch without tests: "all" and "none" hold, "any" does not.
    bool any = false, all = true;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        std::string_view kind = a.name();
        if (kind == "match") continue;
        if (kind == "disambiguate") {
            // Tests of `disambiguate` are counted in the order they are met, and the first
            // item->disambiguate of them are on. With a value of 1, the first test sees true and
            // the second false, so raising the number switches on one more at a time.
            bool on = ctx_.disambiguate_tested++ < ctx_.item->disambiguate;
            bool result = a.as_bool() == on;
            any |= result;
            all &= result;
            continue;
        }
        // Each word of the attribute is a test of its own: type="book chapter" with "any" holds
        // for either type. The loop has no early exit, so a `disambiguate` attribute in the same
        // branch is counted whatever the other tests gave.
        for (std::string_view value : split_spaces(a.value())) {
            bool result = condition_test(kind, value);
            any |= result;
            all &= result;
        }
    }
    if (match == "any") return any;
    if (match == "none") return !any;
    return all;
}

// Renders the first branch that holds. Later branches are not tested at all, so their
// `disambiguate` tests do not count. When no branch holds, the result is empty with both flags
// unset.
Out Renderer::choose(pugi::xml_node node) {
    for (pugi::xml_node branch = node.first_child(); branch; branch = branch.next_sibling()) {
        if (branch.type() != pugi::node_element) continue;
        std::string_view name = branch.name();
        if (name == "else" || condition(branch)) return children(branch);
    }
    return {};
}

// ---- Names ----

std::string_view Renderer::name_option(pugi::xml_node name, const char* option,
                                       const char* inherited) {
    // The nearest setting wins: the name element, then the section being rendered, then the
    // style's root. On the outer two the option can have another name, such as "name-form" for
    // "form". An attribute that is present but empty still ends the search.
    if (name && has_attr(name, option)) return attr(name, option);
    const char* key = inherited ? inherited : option;
    if (ctx_.section && has_attr(ctx_.section, key)) return attr(ctx_.section, key);
    if (has_attr(ctx_.style.style, key)) return attr(ctx_.style.style, key);
    return {};
}

// Shortens given names. The text is cut into words at spaces and periods, and words into parts at
// hyphens, and each part is kept, shortened or dropped. With ". " as the separator, "Jean-Luc"
// gives "J.", then "-", then "L. ", and the final trim leaves "J.-L.". With `initialize` false
// only parts that are already initials or abbreviations get the separator.
std::string Renderer::initials(std::string_view marked, std::string_view with, bool initialize,
                               bool hyphen_initials) {
    std::vector<TagAt> tags;
    std::string plain;
    std::string_view given = marked;
    // Tags are taken out first, with their positions, so that they cannot be read as letters of
    // the name; they go back in at the same offsets of the plain text.
    if (marked.find('<') != std::string_view::npos) {
        plain = strip_tags(marked, &tags);
        given = plain;
    }
    auto tags_at = [&](std::size_t at, bool closing) {
        std::string s;
        if (tags.empty()) return s;
        for (const TagAt& t : tags)
            if (t.at == at && t.closing() == closing) s += t.text;
        return s;
    };
    std::string out;
    // The separator without its trailing spaces goes between the parts of a hyphenated name and
    // before closing tags.
    std::string trimmed_with(with);
    while (!trimmed_with.empty() && trimmed_with.back() == ' ') trimmed_with.pop_back();
    std::size_t i = 0;
    while (i < given.size()) {
        while (i < given.size() && (given[i] == ' ' || given[i] == '.')) ++i;
        if (i >= given.size()) break;
        std::size_t start = i;
        while (i < given.size() && given[i] != ' ' && given[i] != '.') ++i;
        std::string_view word = given.substr(start, i - start);
        // Has to be noted now, since the next turn skips the period. It marks the word as an
        // abbreviation the entry wrote itself: "Th." stays "Th" plus the separator and is not cut
        // to "T".
        bool period = i < given.size() && given[i] == '.';
        // The parts of a hyphenated name.
        std::size_t part_start = 0;
        bool first_part = true;
        // The bound includes the length of the word, so that a hyphen at its end gives one empty
        // last part, which prints nothing and ends the loop.
        while (part_start <= word.size()) {
            std::size_t hyphen = word.find('-', part_start);
            std::string_view part =
                word.substr(part_start, hyphen == std::string_view::npos ? std::string_view::npos
                                                                         : hyphen - part_start);
            std::size_t first_length = 0;
            char32_t c = part.empty() ? 0 : decode_at(part, 0, first_length);
            // A lower-case second part gives no initial ("Ji-hoon" → "J.").
            if (!first_part && initialize && is_lower(c)) part = {};
            if (!part.empty()) {
                if (!first_part) {
                    while (!out.empty() && out.back() == ' ') out.pop_back();
                    // Full names keep their hyphen; initials keep it only when the style wants it,
                    // so "Jean-Luc" becomes "J.-L." or "J.L.".
                    if (!initialize || hyphen_initials) out += "-";
                }
                std::size_t at = start + part_start;
                std::string closing = tags_at(at + part.size(), true);
                // In "<i>J.</i>" the closing tag stands after the period, one byte past the part,
                // and would otherwise be lost.
                if (period && hyphen == std::string_view::npos)
                    closing += tags_at(at + part.size() + 1, true);
                // The separator after an initial, the closing tags
                // before its spaces.
                auto close_with = [&] {
                    std::string w =
                        hyphen == std::string_view::npos ? std::string(with) : trimmed_with;
                    // Puts closing tags between the mark and the space of the separator:
                    // "<i>J</i>" with ". " gives "<i>J.</i> ", so the space stays outside the
                    // formatting.
                    out += trimmed_with;
                    out += closing;
                    out += w.substr(trimmed_with.size());
                };
                std::string opening = tags_at(at, false);
                bool single = first_length == part.size();
                // A lower-case word of more than one character is kept whole, so "Vincent van"
                // gives "V. van". This is tested before the period and the initials, because a
                // particle is not to be shortened.
                if (is_lower(c) && !single) {
                    // A particle, a word of its own.
                    if (!out.empty() && out.back() != ' ' && out.back() != '-') out += ' ';
                    out += opening;
                    out += part;
                    out += closing;
                    out += " ";
                } else if (single || period) {
                    out += opening;
                    out += part;  // already an initial or an abbreviation
                    close_with();
                } else if (initialize) {
                    out += opening;
                    out.append(part.substr(0, first_length));
                    // A name that starts with two capitals writes a
                    // digraph of its script ("TSerendorjiin" → "Ts.").
                    std::size_t second_length = 0, third_length = 0;
                    char32_t second = decode_at(part, first_length, second_length);
                    // Needs an upper-case second letter and a lower-case third, so a name all in
                    // capitals such as "JOHN" still gives "J".
                    if (first_length + second_length < part.size() && is_upper(c) &&
                        is_upper(second) &&
                        is_lower(decode_at(part, first_length + second_length, third_length)))
                        append_utf8(out, to_lower(second));
                    close_with();
                } else {
                    out += opening;
                    out += part;
                    out += closing;
                    out += " ";
                }
                first_part = false;
            }
            if (hyphen == std::string_view::npos) break;
            part_start = hyphen + 1;
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Only the first character is tested: kana and ideographs in the first range, Hangul syllables in
// the second. A mixed name is judged by how it begins.
bool Renderer::is_cjk(std::string_view s) {
    if (s.empty()) return false;
    std::size_t length;
    char32_t c = decode_at(s, 0, length);
    return (c >= 0x3040 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF);
}

// Handles the special shapes first and returns early: a literal, a given name alone, a sort key, a
// CJK name and a short form. What remains is printed inverted or in natural order. `given_level`
// is how far disambiguation has widened the given name: 0 not at all, 1 to initials, 2 to the full
// name.
Elements Renderer::format_name(const Name& name, pugi::xml_node name_node, bool inverted,
                               std::string_view form, int given_level) {
    Elements out;
    auto part_node = [&](std::string_view which) {
        for (pugi::xml_node p : name_node.children("name-part"))
            if (attr(p, "name") == which) return p;
        return pugi::xml_node();
    };
    // Apostrophes in names are typographic ("D’Arcus").
    auto typographic = [](std::string text) {
        for (std::size_t k = text.find('\''); k != std::string::npos; k = text.find('\'', k))
            text.replace(k, 1, "\u2019");
        return text;
    };
    // One name part. Of the family part, the particles before it and the
    // suffix after it sit inside its affixes; its text case takes in the
    // non-dropping particle, and its formatting leaves the suffix and the
    // spaces.
    auto emit = [&](std::string text, std::string_view which, std::string dropping = {},
                    std::string after = {}, std::string particle = {}) {
        if (text.empty()) return;
        Elements e;
        // A name part may carry rich text ("Center <sup>for</sup> …").
        if (text.find('<') != std::string::npos)
            e = field_text(text, false);
        else
            e.push_back(text_element(typographic(std::move(text))));
        pugi::xml_node p = part_node(which);
        if (p) {
            text_case(p, e);
            apply_formatting(p, e);
        }
        auto put_before = [&](std::string before, bool cased) {
            if (before.empty()) return;
            // A particle that ends in an apostrophe or a space joins the family name directly, as
            // in "d’Arcus"; others, such as "van", get a space.
            bool joined =
                before.ends_with('\'') || before.ends_with("\u2019") || before.ends_with(' ');
            if (!joined) e.insert(e.begin(), text_element(" "));
            Elements part;
            part.push_back(text_element(typographic(std::move(before))));
            // The non-dropping particle follows the text case of the family name, the dropping one
            // does not; both take its formatting.
            if (p && cased) text_case(p, part);
            if (p) apply_formatting(p, part);
            e.insert(e.begin(), part.begin(), part.end());
        };
        // Each call inserts at the front, so the particle nearest the name goes first: "La", then
        // "de", gives "de La Fontaine".
        put_before(std::move(particle), true);
        put_before(std::move(dropping), false);
        // The suffix is added after the formatting, so it stays plain, but before the affixes, so
        // it stays inside them. comma_suffix chooses between "King, Jr." and "King III".
        if (!after.empty()) e.push_back(text_element((name.comma_suffix ? ", " : " ") + after));
        if (p) add_affixes(p, e);
        append(out, std::move(e));
    };
    // An organisation's name is one unit: it is neither initialized nor inverted, and it takes the
    // family name's formatting.
    if (!name.literal.empty()) {
        emit(name.literal, "family");
        return out;
    }
    if (name.family.empty()) {
        // A given name alone ("Banksy") stands as the whole name.
        emit(name.given, "given");
        return out;
    }
    std::string family = name.family;
    std::string particle = name.non_dropping_particle;
    std::string dropping = name.dropping_particle;
    std::string_view initialize_with = name_option(name_node, "initialize-with");
    bool initialize = name_option(name_node, "initialize") != "false";
    // An empty initialize-with on the name element still asks for initials, only without a mark
    // after them; an inherited one counts only when it is not empty.
    bool initializing = has_attr(name_node, "initialize-with") || !initialize_with.empty();
    if (ctx_.mode == Mode::Sort) {
        // As a key: in sort order, with the initials the style prints
        // (none for a short form).
        Name key = name;
        if (form == "short")
            key.given.clear();
        else if (initializing)
            key.given = initials(strip_tags(name.given), initialize_with, initialize);
        out.push_back(text_element(sort_name(key, ctx_.style)));
        return out;
    }
    // Disambiguation adds initials to a short name, then the full given name.
    if (ctx_.mode != Mode::Citation) given_level = 0;
    // With initialize-with set to "." and a short form, level 0 prints "Smith", level 1 "J. Smith"
    // and level 2 "John Smith". At level 1 without initials there is nothing between, and the full
    // given name is printed.
    if (given_level >= 2 || (given_level == 1 && !initializing)) initializing = false;
    if (given_level > 0 && !name.given.empty()) form = "long";
    std::string given = initializing
                            ? initials(name.given, initialize_with, initialize,
                                       name_option(name_node, "initialize-with-hyphen") != "false")
                            : name.given;
    // Family and given name stand together in that order with no space, whether or not the style
    // asks for inversion.
    if (is_cjk(family)) {
        emit(family, "family");
        if (form != "short") emit(name.given, "given");
        return out;
    }
    if (form == "short") {
        // The short form keeps the non-dropping particle and leaves the dropping one out.
        emit(family, "family", {}, {}, particle);
        return out;
    }
    if (inverted) {
        std::string demote = std::string(attr(ctx_.style.style, "demote-non-dropping-particle"));
        // Without the attribute the particle is demoted: "Gogh, Vincent van". With another value
        // it stays in front: "van Gogh, Vincent".
        bool demoted = demote.empty() || demote == "display-and-sort";
        std::string sort_separator(name_option(name_node, "sort-separator"));
        // The default applies only when the attribute is absent; a separator written as empty on
        // the name element stays empty.
        if (!has_attr(name_node, "sort-separator") && sort_separator.empty()) sort_separator = ", ";
        emit(family, "family", {}, {}, demoted ? std::string() : particle);
        std::string rest = given;
        // After the given name come the dropping particle and then a demoted non-dropping one, so
        // the pieces "Jean", "de" and "La" give "Fontaine, Jean de La".
        if (!dropping.empty()) rest += (rest.empty() ? "" : " ") + dropping;
        if (demoted && !particle.empty()) rest += (rest.empty() ? "" : " ") + particle;
        if (!rest.empty()) {
            out.push_back(text_element(sort_separator));
            emit(rest, "given");
        }
        // The suffix comes last and takes the same separator: "King, Martin Luther, Jr."
        if (!name.suffix.empty()) out.push_back(text_element(sort_separator + name.suffix));
    } else {
        if (!given.empty()) {
            emit(given, "given");
            // A given-name suffix ending in a space (a no-break space) is the separator.
            std::string last = plain(out);
            if (!last.ends_with(' ') && !last.ends_with("\u00A0")) out.push_back(text_element(" "));
        }
        // The family part carries the particles and the suffix ("de La Fontaine III");
        // its text-case takes in the non-dropping particle ("van DER MEER").
        emit(family, "family", dropping, name.suffix, particle);
    }
    return out;
}

// Decides how many names to show, then prints them with delimiters, the "and" before the last and
// the "et al." term. `count_form` and `count` are written only for the form "count", so the caller
// has to set them beforehand.
Elements Renderer::name_list(const std::vector<Name>& list, pugi::xml_node name_node,
                             pugi::xml_node et_al_node, bool* count_form, std::size_t* count) {
    std::string_view form = name_option(name_node, "form", "name-form");
    std::string delimiter(name_option(name_node, "delimiter", "name-delimiter"));
    if (delimiter.empty() && !has_attr(name_node, "delimiter")) delimiter = ", ";
    long et_al_min = 0, et_al_use_first = 0;
    bool subsequent = ctx_.mode == Mode::Citation && ctx_.position != Position::First;
    parse_int(name_option(name_node, "et-al-min"), et_al_min);
    parse_int(name_option(name_node, "et-al-use-first"), et_al_use_first);
    if (subsequent) {
        long v = 0;
        // The limits for later cites replace the general ones only when the style gives a number
        // for them; each falls back by itself.
        if (parse_int(name_option(name_node, "et-al-subsequent-min"), v)) et_al_min = v;
        if (parse_int(name_option(name_node, "et-al-subsequent-use-first"), v)) et_al_use_first = v;
    }
    if (ctx_.mode == Mode::Sort && ctx_.sort_names_min > 0) {
        // A sort key's own limits come last and override what the name element says.
        et_al_min = ctx_.sort_names_min;
        et_al_use_first = ctx_.sort_names_use_first;
    }
    bool use_last = name_option(name_node, "et-al-use-last") == "true";
    std::size_t shown = list.size();
    bool et_al = false;
    // Abbreviated to no names at all, the list prints nothing.
    if (et_al_min > 0 && has_attr(name_node, "et-al-use-first") && et_al_use_first == 0 &&
        list.size() >= static_cast<std::size_t>(et_al_min) && ctx_.mode != Mode::Sort)
        return {};
    if (et_al_min > 0 && et_al_use_first > 0 &&
        list.size() >= static_cast<std::size_t>(et_al_min)) {
        // In a citation, disambiguation may ask for more names than the style does. With five
        // names, a limit of one and names_shown at 3, three are printed before "et al."; at 5 or
        // more the whole list is shown and `et_al` is false.
        shown = std::min<std::size_t>(static_cast<std::size_t>(et_al_use_first), list.size());
        if (ctx_.mode == Mode::Citation)
            shown = std::min(list.size(), std::max(shown, ctx_.item->names_shown));
        et_al = shown < list.size();
    }
    // Nothing is printed here. names() adds up the counts of several variables and prints one
    // total.
    if (form == "count") {
        *count_form = true;
        *count = shown;
        return {};
    }
    std::string_view sort_order = name_option(name_node, "name-as-sort-order");
    std::string_view and_option = name_option(name_node, "and");
    std::string and_text;
    if (and_option == "text") and_text = ctx_.terms.get("and");
    if (and_option == "symbol") and_text = "&";
    Elements out;
    if (ctx_.mode == Mode::Sort) {
        // Names alone, each a key of its own: no delimiters, "and" or "et al.".
        for (std::size_t i = 0; i < shown; ++i) {
            if (i > 0) out.push_back(text_element("\x01"));
            append(out, format_name(list[i], name_node, true, form));
        }
        // The last name is added only if at least two names were left out. With just one left out
        // there would be no gap to mark.
        if (et_al && use_last && shown + 1 < list.size()) {
            out.push_back(text_element("\x01"));
            append(out, format_name(list.back(), name_node, true, form));
        }
        return out;
    }
    // Whether the name at `i` prints inverted (never an organisation's).
    auto inverted_at = [&](std::size_t i) {
        return (sort_order == "all" || (sort_order == "first" && i == 0)) &&
               (i >= list.size() || list[i].literal.empty());
    };
    for (std::size_t i = 0; i < shown; ++i) {
        if (i > 0) {
            // The final name shown takes the "and" only if the list really ends there; with names
            // cut off it gets the plain delimiter.
            bool last = i + 1 == shown && !et_al;
            if (last && !and_text.empty()) {
                std::string_view precedes = name_option(name_node, "delimiter-precedes-last");
                // By default the delimiter comes before "and" only from three names on: "A and B"
                // but "A, B, and C". "after-inverted-name" looks at the name just before the
                // "and".
                bool use_delimiter = precedes == "always"                ? true
                                     : precedes == "never"               ? false
                                     : precedes == "after-inverted-name" ? inverted_at(i - 1)
                                                                         : shown > 2;
                // A term that brings its own space after it ("ו\u2008") takes
                // no other.
                std::string after = ends_with_space(and_text) ? "" : " ";
                out.push_back(text_element(use_delimiter ? delimiter + and_text + after
                                                         : " " + and_text + after));
            } else {
                out.push_back(text_element(delimiter));
            }
        }
        // The widening level is held per name, so one name in a list can show more than its
        // neighbours.
        append(out, format_name(list[i], name_node, inverted_at(i), form,
                                ctx_.item ? ctx_.item->given_at(i) : 0));
    }
    if (et_al) {
        // With eight names and six shown this prints "…" and the eighth. With seven names only one
        // would be missing, so the "et al." term is used instead.
        if (use_last && shown + 1 < list.size()) {
            out.push_back(text_element(delimiter + "… "));
            append(out, format_name(list.back(), name_node, inverted_at(list.size() - 1), form));
        } else {
            std::string term = ctx_.terms.get(
                et_al_node ? attr(et_al_node, "term").empty() ? "et-al" : attr(et_al_node, "term")
                           : "et-al");
            if (!term.empty()) {
                std::string_view precedes = name_option(name_node, "delimiter-precedes-et-al");
                // By default the delimiter stands before the term only after two or more names:
                // "Smith et al." but "Smith, Jones, et al."
                bool use_delimiter = precedes == "always"                ? true
                                     : precedes == "never"               ? false
                                     : precedes == "after-inverted-name" ? inverted_at(shown - 1)
                                                                         : shown > 1;
                // A term in a script written without spaces ("等")
                // follows the name directly.
                if (use_delimiter || !is_cjk(term))
                    out.push_back(text_element(use_delimiter ? delimiter : " "));
                Elements e;
                e.push_back(text_element(std::move(term)));
                // Only the term takes the et-al element's formatting; the delimiter before it
                // stays plain.
                if (et_al_node) apply_formatting(et_al_node, e);
                append(out, std::move(e));
            }
        }
    }
    return out;
}

// Prints the name lists of one names element, with their labels, or the first substitute that
// gives something. The inherited nodes are those of an enclosing names element, passed on so that
// a names element inside cs:substitute without its own name, et-al or label prints like its
// parent.
Out Renderer::names(pugi::xml_node node, pugi::xml_node inherited_name,
                    pugi::xml_node inherited_et_al, pugi::xml_node inherited_label) {
    Out out;
    out.called = true;
    pugi::xml_node name_node = node.child("name") ? node.child("name") : inherited_name;
    pugi::xml_node et_al_node = node.child("et-al") ? node.child("et-al") : inherited_et_al;
    pugi::xml_node label_node = node.child("label") ? node.child("label") : inherited_label;
    bool label_before = false;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (std::string_view(child.name()) == "label") break;
        if (std::string_view(child.name()) == "name") {
            label_before = false;
            break;
        }
    }
    if (node.child("label") && node.child("name")) {
        // The position in the source tells which was written first. A label before the name
        // element is printed before the names, otherwise after them.
        label_before = node.child("label").offset_debug() < node.child("name").offset_debug();
    }
    // When only the author is wanted, later names elements print nothing.
    if (ctx_.author_only && ctx_.first_names_done) return out;
    bool is_first_names = !ctx_.first_names_done;
    if (ctx_.suppress_author && is_first_names) {
        ctx_.first_names_done = true;
        // Leaves before the substitutes are tried, so a suppressed author is not replaced by an
        // editor or a title.
        return out;
    }
    std::string delimiter(attr(node, "delimiter"));
    // Passing a null node skips the name element, so the delimiter comes from the section or the
    // style's root.
    if (delimiter.empty()) delimiter = std::string(name_option({}, "names-delimiter"));
    Elements rendered;
    std::size_t total_count = 0;
    bool count_form = false;
    std::vector<std::string_view> variables = split_spaces(attr(node, "variable"));
    bool first = true;
    std::string names_key;  // the names alone, without labels
    bool keyed = is_first_names && ctx_.mode == Mode::Bibliography &&
                 ctx_.subsequent_author_substitute && ctx_.first_names_text;
    // The same people as editors and translators print once, with the
    // combined role.
    const auto* editors = entry_of(ctx_).name_list("editor");
    const auto* translators = entry_of(ctx_).name_list("translator");
    // Merging asks for both variables in this element, equal lists, neither list suppressed and,
    // when there is a label, a combined term in the locale. If one of these is missing, both roles
    // print separately.
    bool editor_translator =
        editors && translators && *editors == *translators &&
        std::find(variables.begin(), variables.end(), "editor") != variables.end() &&
        std::find(variables.begin(), variables.end(), "translator") != variables.end() &&
        !ctx_.suppressed.contains("editor") && !ctx_.suppressed.contains("translator") &&
        (!label_node ||
         !ctx_.terms.get("editortranslator", attr(label_node, "form"), editors->size() > 1)
              .empty());
    for (std::string_view variable : variables) {
        if (ctx_.suppressed.contains(variable)) continue;
        if (editor_translator && variable == "translator") continue;
        const std::vector<Name>* list = entry_of(ctx_).name_list(variable);
        if (!list) continue;
        std::size_t count = 0;
        Elements one = name_list(*list, name_node, et_al_node, &count_form, &count);
        total_count += count;
        // The counts of the variables add up: two authors and one editor give 3, printed once
        // after the loop.
        if (count_form) continue;
        if (keyed && has_content(one)) names_key += plain(one) + '\n';
        if (name_node) {
            // Done before the label is joined on, so the name element's formatting and affixes do
            // not reach the label.
            apply_formatting(name_node, one);
            add_affixes(name_node, one);
        }
        if (label_node) {
            // Goes by the length of the full list and not by the names shown, so a list cut to
            // "Smith et al." still takes the plural label.
            bool plural = list->size() > 1;
            std::string_view plural_attr = attr(label_node, "plural");
            if (plural_attr == "always") plural = true;
            if (plural_attr == "never") plural = false;
            std::string term = ctx_.terms.get(
                editor_translator && variable == "editor" ? "editortranslator" : variable,
                attr(label_node, "form"), plural);
            // The label does not go through decorate() here, so its stripping, case, formatting
            // and affixes are applied one by one in the same order.
            if (label_node.attribute("strip-periods").as_bool()) std::erase(term, '.');
            if (!term.empty()) {
                Elements l;
                l.push_back(text_element(std::move(term)));
                text_case(label_node, l);
                apply_formatting(label_node, l);
                add_affixes(label_node, l);
                if (label_before) {
                    append(l, std::move(one));
                    one = std::move(l);
                } else {
                    append(one, std::move(l));
                }
            }
        }
        if (!first && !delimiter.empty()) rendered.push_back(text_element(delimiter));
        first = false;
        append(rendered, std::move(one));
        if (ctx_.substituting) {
            ctx_.suppressed.emplace(variable);
            // The translators were printed under the combined role, so they are used up along with
            // the editors.
            if (editor_translator && variable == "editor") ctx_.suppressed.emplace("translator");
        }
    }
    if (count_form) {
        // A count of zero prints nothing, which lets the substitutes below have their turn.
        if (total_count > 0) {
            rendered.push_back(text_element(std::to_string(total_count)));
        }
    }
    if (!has_content(rendered)) {
        if (pugi::xml_node substitute = node.child("substitute")) {
            for (pugi::xml_node child = substitute.first_child(); child;
                 child = child.next_sibling()) {
                if (child.type() != pugi::node_element) continue;
                Out one;
                // Saved and put back, because this element may itself be a substitute, and what
                // follows in the outer one must still suppress its variables.
                bool was_substituting = ctx_.substituting;
                ctx_.substituting = true;
                if (std::string_view(child.name()) == "names") {
                    one = names(child, name_node, et_al_node, label_node);
                    // A substitute names element decorates itself.
                    if (has_content(one.elements)) {
                        for (std::string_view v : split_spaces(attr(child, "variable")))
                            if (entry_of(ctx_).name_list(v)) ctx_.suppressed.emplace(v);
                    }
                } else {
                    one = element(child);
                }
                ctx_.substituting = was_substituting;
                if (has_content(one.elements)) {
                    rendered = std::move(one.elements);
                    names_key.clear();
                    break;
                }
            }
        }
    }
    if (!has_content(rendered)) return out;
    out.rendered = true;
    if (is_first_names) {
        ctx_.first_names_done = true;
        if (ctx_.mode == Mode::Bibliography && ctx_.subsequent_author_substitute &&
            ctx_.first_names_text) {
            // The same names stand for the same authors, whatever their
            // labels say.
            std::string text = names_key.empty() ? plain(rendered) : names_key;
            *ctx_.first_names_text = text;
            if (ctx_.previous_first_names && *ctx_.previous_first_names == text) {
                rendered.clear();
                // An empty substitute prints nothing in place of the names, but the element still
                // counts as rendered.
                if (!ctx_.subsequent_author_substitute->empty())
                    rendered.push_back(text_element(*ctx_.subsequent_author_substitute));
            }
        }
    }
    out.elements = std::move(rendered);
    decorate(node, out.elements);
    return out;
}

// ---- Dates ----

std::string Renderer::date_part_text(const DateParts& d, std::string_view part,
                                     pugi::xml_node node) {
    // Gives the text of one part without affixes or formatting, or an empty string if the date
    // lacks the part. Callers use the empty string to skip it.
    std::string_view form = attr(node, "form");
    if (part == "year") {
        // Year 0 stands for a missing year. Years before the common era are negative: -44 prints
        // as "44" with the locale's "bc" term, and 476 gets the "ad" term because it is below
        // 1000.
        if (d.year == 0) return {};
        int year = d.year < 0 ? -d.year : d.year;
        std::string text = form == "short" ? std::to_string(year % 100) : std::to_string(year);
        // Keeps two digits in the short form: 2005 % 100 is 5 and prints as "05".
        if (form == "short" && year % 100 < 10) text = "0" + text;
        if (d.year < 0)
            text += ctx_.terms.get("bc");
        else if (d.year < 1000)
            text += ctx_.terms.get("ad");
        return text;
    }
    if (part == "month") {
        if (d.month == 0) {
            // A season prints in place of the month only when no month is given; season 2 looks up
            // the term "season-02".
            if (d.season == 0) return {};
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "season-%02d", d.season);
            return ctx_.terms.get(buffer);
        }
        if (form == "numeric") return std::to_string(d.month);
        if (form == "numeric-leading-zeros")
            return (d.month < 10 ? "0" : "") + std::to_string(d.month);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "month-%02d", d.month);
        std::string text = ctx_.terms.get(buffer, form == "short" ? "short" : "long");
        if (node.attribute("strip-periods").as_bool()) std::erase(text, '.');
        return text;
    }
    if (part == "day") {
        if (d.day == 0) return {};
        if (form == "numeric-leading-zeros") return (d.day < 10 ? "0" : "") + std::to_string(d.day);
        if (form == "ordinal") {
            // Some locales write only the first of the month as an ordinal, as in French "1er" but
            // "2".
            if (d.day != 1 && ctx_.terms.limit_day_ordinals()) return std::to_string(d.day);
            char month[16];
            // The ordinal has to agree with the month's gender, which is kept with the long-named
            // term "month-01" to "month-12".
            std::snprintf(month, sizeof month, "month-%02d", d.month);
            return ctx_.terms.ordinal(d.day, ctx_.terms.gender(month));
        }
        return std::to_string(d.day);
    }
    return {};
}

Elements Renderer::render_date_point(const DateParts& d, const std::vector<pugi::xml_node>& parts,
                                     std::string_view delimiter, bool add_suffix,
                                     bool drop_last_suffix, bool drop_first_prefix) {
    Elements out;
    bool first = true;
    // Finds the last part that will print something, not the last in the list: if the style ends
    // with a day and the date has none, the suffix to drop is that of the month.
    std::size_t last_index = parts.size();
    for (std::size_t k = parts.size(); k-- > 0;)
        if (!date_part_text(d, attr(parts[k], "name"), parts[k]).empty()) {
            last_index = k;
            break;
        }
    for (std::size_t k = 0; k < parts.size(); ++k) {
        pugi::xml_node part = parts[k];
        std::string_view name = attr(part, "name");
        std::string text = date_part_text(d, name, part);
        if (text.empty()) continue;
        Elements e;
        e.push_back(text_element(std::move(text)));
        text_case(part, e);
        apply_formatting(part, e);
        // The two drop flags serve ranges. They cut the suffix before the range dash and the
        // prefix after it, so "10 " and "23 " join as "10–23 " with no space at the dash.
        if (!(first && drop_first_prefix))
            if (std::string_view prefix = attr(part, "prefix"); !prefix.empty())
                e.insert(e.begin(), text_element(std::string(prefix)));
        if (!(k == last_index && drop_last_suffix))
            if (std::string_view suffix = attr(part, "suffix"); !suffix.empty())
                e.push_back(text_element(std::string(suffix)));
        // Adds the letter that tells works of one author and year apart, unless the style prints
        // it itself or it is out already for this item. An empty letter leaves the part as built
        // above.
        if (name == "year" && add_suffix && !ctx_.item->year_suffix.empty() &&
            !ctx_.style_renders_year_suffix && !ctx_.year_suffix_rendered) {
            // The suffix goes straight after the year (before the year's suffix).
            Elements with;
            // The part is built again from the bare text so that the letter takes the year's
            // formatting and the year's own suffix comes after it: "2005", "a" and ")" give
            // "2005a)".
            Elements core;
            core.push_back(text_element(date_part_text(d, name, part) + ctx_.item->year_suffix));
            text_case(part, core);
            apply_formatting(part, core);
            add_affixes(part, core);
            e = std::move(core);
            ctx_.year_suffix_rendered = true;
        }
        if (!first && !delimiter.empty()) out.push_back(text_element(std::string(delimiter)));
        first = false;
        append(out, std::move(e));
    }
    return out;
}

// Prints a literal as it is. Otherwise it chooses the parts, from the locale for a `form` or from
// the node itself, and prints them as a single date, an open range or a range whose shared parts
// appear once. It decorates its own result, since element() leaves dates alone.
Out Renderer::date(pugi::xml_node node) {
    Out out;
    out.called = true;
    std::string_view variable = attr(node, "variable");
    if (ctx_.suppressed.contains(variable)) return out;
    const Date* d = entry_of(ctx_).date(variable);
    if (!d) return out;
    if (!d->literal.empty()) {
        out.rendered = true;
        if (ctx_.substituting) ctx_.suppressed.emplace(variable);
        out.elements.push_back(text_element(d->literal));
        decorate(node, out.elements);
        return out;
    }
    if (d->start.year == 0) return out;  // nothing to print
    std::string_view form = attr(node, "form");
    std::vector<pugi::xml_node> parts;
    std::string delimiter;
    pugi::xml_node format = node;
    if (!form.empty()) {
        format = ctx_.terms.date_format(form);
        std::string_view which = attr(node, "date-parts");
        if (which.empty()) which = "year-month-day";
        for (pugi::xml_node part : format.children("date-part")) {
            std::string_view name = attr(part, "name");
            // "year-month" drops the day, and "year" drops both day and month.
            if (name == "day" && which != "year-month-day") continue;
            if (name == "month" && which == "year") continue;
            parts.push_back(part);
        }
        delimiter = attr(format, "delimiter");
    } else {
        for (pugi::xml_node part : node.children("date-part")) parts.push_back(part);
        delimiter = attr(node, "delimiter");
    }
    // Attributes of the style's own date-part elements override the locale's.
    std::vector<pugi::xml_document> merged_docs;
    // `parts` will hold nodes that live in these documents. Reserving room keeps the vector from
    // moving the documents while it grows, and the vector must stay alive until the date is
    // rendered.
    merged_docs.reserve(parts.size());
    if (!form.empty()) {
        for (pugi::xml_node& part : parts) {
            pugi::xml_node own;
            for (pugi::xml_node p : node.children("date-part"))
                if (attr(p, "name") == attr(part, "name")) own = p;
            if (!own) continue;
            merged_docs.emplace_back();
            // The overrides go into a copy, because the locale's tree is shared with other dates
            // and must not change.
            pugi::xml_node copy = merged_docs.back().append_copy(part);
            for (pugi::xml_attribute a = own.first_attribute(); a; a = a.next_attribute()) {
                // Prefix and suffix stay the locale's, since they belong to the order of parts the
                // locale chose.
                if (std::string_view(a.name()) == "prefix" ||
                    std::string_view(a.name()) == "suffix")
                    continue;
                if (pugi::xml_attribute existing = copy.attribute(a.name()))
                    existing.set_value(a.value());
                else
                    copy.append_attribute(a.name()).set_value(a.value());
            }
            part = copy;
        }
    }
    // Only the issue date carries the letter; an access or event date does not.
    bool add_suffix = variable == "issued";
    Elements rendered;
    // A range prints the parts that differ (and the smaller ones) twice,
    // around the range delimiter of the largest that differs; the larger
    // parts that agree print once: "10–23 August 2003".
    auto rank = [](std::string_view name) {
        return name == "year" ? 3 : name == "month" ? 2 : name == "day" ? 1 : 0;
    };
    int differs = 0;
    if (d->end) {
        const DateParts& a = d->start;
        const DateParts& b = *d->end;
        // An end with nothing set means a range still running. Otherwise the largest unit that
        // differs is taken, tested from year to day: 10 and 23 August 2003 agree down to the month
        // and give 1.
        if (b.year == 0 && b.month == 0 && b.day == 0 && b.season == 0)
            differs = -1;  // open
        else if (a.year != b.year)
            differs = 3;
        else if (a.month != b.month || a.season != b.season)
            differs = 2;
        else if (a.day != b.day)
            differs = 1;
    }
    auto range_delimiter = [&](int largest) {
        std::string range = "\u2013";
        // Takes the delimiter from the part whose rank is the unit that differs; an en dash serves
        // when that part names none.
        for (pugi::xml_node part : parts)
            if (rank(attr(part, "name")) == largest && has_attr(part, "range-delimiter"))
                range = attr(part, "range-delimiter");
        return range;
    };
    if (differs == -1) {
        rendered = render_date_point(d->start, parts, delimiter, add_suffix);
        rendered.push_back(text_element(range_delimiter(3)));
    } else if (differs > 0) {
        // The parts in display order: those that agree before, the
        // differing run, those that agree after.
        std::vector<pugi::xml_node> before, varying, after;
        for (pugi::xml_node part : parts) {
            // The differing unit and those smaller are printed for both ends. For "August 10–23,
            // 2003" the month goes to `before`, the day to `varying` and the year to `after`; with
            // the day first, month and year both go to `after`.
            if (rank(attr(part, "name")) <= differs)
                varying.push_back(part);
            else
                (varying.empty() ? before : after).push_back(part);
        }
        if (!before.empty()) {
            append(rendered, render_date_point(d->start, before, delimiter, add_suffix));
            // render_date_point() puts delimiters only between parts of its own list, so the
            // joints between the three groups are added here.
            if (!delimiter.empty()) rendered.push_back(text_element(delimiter));
        }
        // The start drops its last suffix, as the range dash follows. It may carry the year's
        // letter only if no shared parts come after it.
        append(rendered, render_date_point(d->start, varying, delimiter,
                                           add_suffix && after.empty(), true, false));
        rendered.push_back(text_element(range_delimiter(differs)));
        // The end point gets no letter of its own and drops its first prefix, since it follows the
        // dash directly.
        append(rendered, render_date_point(*d->end, varying, delimiter, false, false, true));
        if (!after.empty()) {
            if (!delimiter.empty()) rendered.push_back(text_element(delimiter));
            append(rendered, render_date_point(d->start, after, delimiter, add_suffix));
        }
    } else {
        rendered = render_date_point(d->start, parts, delimiter, add_suffix);
    }
    // A date whose parts print nothing counts as empty.
    out.rendered = has_content(rendered);
    // Suppressed only when something was printed, so an empty date stays available to later
    // elements.
    if (out.rendered && ctx_.substituting) ctx_.suppressed.emplace(variable);
    out.elements = std::move(rendered);
    if (!form.empty()) {
        // The locale's date has its own affixes on the parts; the date's
        // own formatting and affixes wrap it.
    }
    decorate(node, out.elements);
    return out;
}

}  // namespace csl::detail
