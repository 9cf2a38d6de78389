/*
 * Runs the citation engine from input to output and compares both the plain text and the
 * formatting of the result. Entries come from BibLaTeX or YAML text or are built by hand, and
 * styles come from the built-in archive or from CSL written inline. Citation requests go to a
 * Driver in document order, and a single finish call returns the citations and the bibliography,
 * because numbers, year suffixes and added names depend on the whole set. Requests hold pointers
 * to entries and styles, so a test keeps both alive until finish returns.
 */
#include <gtest/gtest.h>

#include <functional>

#include "csl/archive.hpp"
#include "csl/driver.hpp"
#include "csl/readers.hpp"

namespace csl {
namespace {

// The entries are chosen for their differences: many20 has five authors, enough to bring out "et
// al.", and the two smith20 books share author and year, so that they need a suffix or a title to
// be told apart.
constexpr std::string_view kLibrary = R"(
@article{knuth84,
  author = {Donald E. Knuth},
  title = {Literate Programming},
  journal = {The Computer Journal},
  year = 1984, volume = 27, number = 2, pages = {97--111},
  doi = {10.1093/comjnl/27.2.97},
}
@book{lamport94,
  author = {Leslie Lamport},
  title = {LaTeX: A Document Preparation System},
  publisher = {Addison-Wesley}, address = {Reading, MA},
  year = 1994, edition = 2,
}
@inproceedings{many20,
  author = {Ann Alpha and Bob Beta and Cy Gamma and Di Delta and Ed Epsilon},
  title = {Working Together},
  booktitle = {Proceedings of the Meeting},
  year = 2020, pages = {1--10},
}
@book{smith20a, author = {John Smith}, title = {First Book}, year = 2020, publisher = {P}}
@book{smith20b, author = {John Smith}, title = {Second Book}, year = 2020, publisher = {P}}
)";

// Owns the parsed library. entry() hands out pointers into its vector, so they hold as long as the
// Fixture lives and the library is not changed; an unknown key gives null.
struct Fixture {
    Library library = *read_biblatex(kLibrary);
    const Entry* entry(std::string_view key) const {
        for (const Entry& e : library.entries)
            if (e.key == key) return &e;
        return nullptr;
    }
};

// The name must be one the archive knows, main name or alias, since the index is used without a
// check.
const Style& style(std::string_view name) {
    return builtin_style(*find_builtin_style(name));
}

// Stores the address of the style, so the style has to outlive the request. The locale is a
// default that tests overwrite before handing the request over.
CitationRequest request(const Style& s, std::vector<CitationItem> items) {
    CitationRequest r;
    r.items = std::move(items);
    r.style = &s;
    r.locale = "en-US";
    return r;
}

// Sets the entry alone; purpose, locator, affixes and the rest keep their defaults.
CitationItem item(const Entry* e) {
    CitationItem i;
    i.entry = e;
    return i;
}

std::string text(const std::vector<Element>& e) {
    return plain_text(e);
}

// Puts " | " between a separate first field and the rest, so that an expected string shows where
// the style splits the entry, as in "[1] | J. Smith, First Book."
[[maybe_unused]] std::string bib_text(const BibliographyItem& item) {
    std::string out;
    if (item.first_field) out += plain_text({*item.first_field}) + " | ";
    return out + plain_text(item.content);
}

// Holds the flattened strings next to the elements they came from: the strings for comparing text,
// rendered for checking formatting, links and containers. citations[i] belongs to the group at
// index i, and bibliography stays empty when the style has none.
struct Formatted {
    Rendered rendered;
    std::vector<std::string> citations;
    std::vector<std::string> bibliography;
};

// Formats each group of keys as one citation request (and the bibliography).
Formatted run(const Fixture& f, const Style& s,
              const std::vector<std::vector<CitationItem>>& groups, std::string locale = "en-US") {
    // One Driver takes the groups in their order, so a later group can count as a repeated
    // citation of an earlier one. A fresh Driver for each call keeps numbers and positions from
    // carrying over between runs.
    Driver driver;
    for (const auto& items : groups) {
        CitationRequest r = request(s, items);
        r.locale = locale;
        driver.citation(std::move(r));
    }
    BibliographyRequest b;
    b.style = &s;
    b.locale = locale;
    Formatted out;
    out.rendered = driver.finish(b);
    for (const auto& c : out.rendered.citations) out.citations.push_back(text(c.elements));
    // The bibliography is optional even though one is requested here: a style may not define any.
    if (out.rendered.bibliography)
        for (const auto& i : out.rendered.bibliography->items)
            out.bibliography.push_back(bib_text(i));
    (void)f;
    return out;
}

// The key has to exist in the fixture, or the item is left with a null entry. A hidden item prints
// nothing in the text but still counts as cited.
CitationItem with(const Fixture& f, std::string_view key, std::optional<Purpose> purpose = {},
                  std::optional<Locator> locator = {}, bool hidden = false) {
    CitationItem i = item(f.entry(key));
    i.purpose = purpose;
    i.locator = locator;
    i.hidden = hidden;
    return i;
}

// The first text run whose text equals `wanted`, searched through containers.
const Text* find_text(const std::vector<Element>& elements, std::string_view wanted) {
    // Goes depth first, so the match is the first in document order. The whole run has to equal
    // the wanted text: words divided over two runs are not found. The pointer refers into the
    // given elements and is valid as long as they are.
    for (const Element& e : elements) {
        if (const auto* t = std::get_if<Text>(&e.value); t && t->text == wanted) return t;
        if (const auto* c = std::get_if<Container>(&e.value))
            if (const Text* found = find_text(c->children, wanted)) return found;
    }
    return nullptr;
}

// The formatting containers of a rendering: "{i:…}" for a style's italic,
// "[i:…]" for a field's tag, "{n:…}" for a node that sets text upright.
std::string spans(const std::vector<Element>& elements) {
    // Writes containers as brackets so that one string comparison covers both the nesting and the
    // text. An italic style around a title with one italic word gives "{i:One [i:Two]}". Elements
    // other than text and containers leave no trace.
    std::string out;
    for (const Element& e : elements) {
        if (const auto* t = std::get_if<Text>(&e.value)) {
            out += t->text;
        } else if (const auto* c = std::get_if<Container>(&e.value)) {
            std::string set;
            if (c->formatting.font_style == FontStyle::Italic) set += "i";
            if (c->formatting.fixed_plain & FixedStyle) set += "n";
            if (c->formatting.font_weight == FontWeight::Bold) set += "b";
            if (c->formatting.vertical_align == VerticalAlign::Sup) set += "sup";
            // A container without formatting of its own, such as one that just marks a cited item,
            // adds no brackets; its children are written in its place.
            if (set.empty()) {
                out += spans(c->children);
                continue;
            }
            out +=
                (c->markup ? "[" : "{") + set + ":" + spans(c->children) + (c->markup ? "]" : "}");
        }
    }
    return out;
}

// The citation of one entry alone.
std::vector<Element> cite_alone(const Style& s, const Entry& entry) {
    // The elements are returned by value, so a caller can keep them after the driver and its
    // result are gone.
    Driver driver;
    driver.citation(request(s, {item(&entry)}));
    return driver.finish(BibliographyRequest{&s, "en-US", nullptr}).citations[0].elements;
}

// Returns the first link in document order, looking inside containers, or null when there is none.
const Link* find_link(const std::vector<Element>& elements) {
    for (const Element& e : elements) {
        if (const auto* l = std::get_if<Link>(&e.value)) return l;
        if (const auto* c = std::get_if<Container>(&e.value))
            if (const Link* found = find_link(c->children)) return found;
    }
    return nullptr;
}

TEST(Engine, IeeeNumbersByFirstCitationAndCollapsesRuns) {
    Fixture f;
    const Style& s = style("ieee");
    // Numbers follow the first citation: knuth84 is 1, smith20a 2, lamport94 3, many20 4, and the
    // hidden smith20b takes 5. The last group cites knuth84 again and gets 1 once more, now with a
    // page.
    Formatted r = run(f, s,
                      {{with(f, "knuth84")},
                       {with(f, "smith20a"), with(f, "lamport94"), with(f, "many20")},
                       {with(f, "smith20b", {}, {}, true)},
                       {with(f, "knuth84", {}, Locator{Locator::Kind::Term, "page", "12"})}});
    EXPECT_EQ(r.citations[0], "[1]");
    // Three consecutive numbers, 2, 3 and 4, shrink to the two ends of the run.
    EXPECT_EQ(r.citations[1], "[2]–[4]");
    EXPECT_EQ(r.citations[2], "");  // hidden, but numbered and listed
    EXPECT_TRUE(r.rendered.citations[2].elements.empty());
    EXPECT_EQ(r.citations[3], "[1, p. 12]");
    // The collapsed run keeps the containers of its first and last item.
    const auto& run_elements = r.rendered.citations[1].elements;
    // The three elements are the container of each end and what stands between them; lamport94,
    // the middle item, has no container left. cited_item is the position within the citation, not
    // the printed number, hence 0 and 2.
    ASSERT_EQ(run_elements.size(), 3u);
    EXPECT_EQ(std::get<Container>(run_elements[0].value).cited_item, 0u);  // smith20a is [2]
    EXPECT_EQ(std::get<Container>(run_elements[2].value).cited_item, 2u);  // many20 is [4]

    ASSERT_EQ(r.bibliography.size(), 5u);
    EXPECT_EQ(
        r.bibliography[0],
        "[1] | D. E. Knuth, “Literate Programming,” The Computer Journal, vol. 27, no. 2, pp. "
        "97–111, 1984, doi: 10.1093/comjnl/27.2.97.");
    EXPECT_EQ(r.bibliography[1], "[2] | J. Smith, First Book. P, 2020.");
    EXPECT_EQ(r.bibliography[2],
              "[3] | L. Lamport, LaTeX: A Document Preparation System, 2nd ed. Reading, MA: "
              "Addison-Wesley, 1994.");
    EXPECT_EQ(r.bibliography[3],
              "[4] | A. Alpha, B. Beta, C. Gamma, D. Delta, and E. Epsilon, “Working Together,” in "
              "Proceedings of the Meeting, 2020, pp. 1–10.");
    // The entry of the hidden citation is checked just for its number; that it appears at all is
    // the point.
    EXPECT_EQ(r.bibliography[4].substr(0, 6), "[5] | ");
    const BibliographyItem& knuth = r.rendered.bibliography->items[0];
    EXPECT_EQ(knuth.key, "knuth84");
    EXPECT_FALSE(r.rendered.bibliography->hanging_indent);
    const Text* journal = find_text(knuth.content, "The Computer Journal");
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(journal->formatting.font_style, FontStyle::Italic);
    // The link shows the bare DOI while its target is the full resolver address, so text and url
    // have to be compared separately.
    const Link* doi = find_link(knuth.content);
    ASSERT_NE(doi, nullptr);
    EXPECT_EQ(doi->text, "10.1093/comjnl/27.2.97");
    EXPECT_EQ(doi->url, "https://doi.org/10.1093/comjnl/27.2.97");
}

TEST(Engine, ApaAuthorDateWithSuffixesAndForms) {
    Fixture f;
    const Style& s = style("apa");
    // smith20b is cited before smith20a, yet "First Book" receives the letter a: suffixes follow
    // the order of the bibliography and not that of the citations. The later groups ask for parts
    // of a cite: the prose form, the author alone and the year alone.
    Formatted r = run(f, s,
                      {{with(f, "knuth84")},
                       {with(f, "smith20b"), with(f, "many20"), with(f, "smith20a")},
                       {with(f, "knuth84", Purpose::Prose)},
                       {with(f, "knuth84", Purpose::Author)},
                       {with(f, "smith20b", Purpose::Year)},
                       {with(f, "lamport94", {}, Locator{Locator::Kind::Term, "page", "12-14"})}});
    EXPECT_EQ(r.citations[0], "(Knuth, 1984)");
    // Sorting moves many20 to the front and 2020a before 2020b, although they were given in
    // another order. The two works by Smith then share one printed name.
    EXPECT_EQ(r.citations[1], "(Alpha et al., 2020; Smith, 2020a, 2020b)");
    EXPECT_EQ(r.citations[2], "Knuth (1984)");
    EXPECT_EQ(r.citations[3], "Knuth");
    // The year alone still carries its suffix, since without it the two books could not be told
    // apart.
    EXPECT_EQ(r.citations[4], "2020b");
    // The range "12-14" selects the plural label "pp." and its hyphen is printed as an en dash.
    EXPECT_EQ(r.citations[5], "(Lamport, 1994, pp. 12–14)");
    ASSERT_EQ(r.bibliography.size(), 5u);
    EXPECT_TRUE(r.rendered.bibliography->hanging_indent);
    // Alphabetical, with the suffixes in that order.
    EXPECT_EQ(r.bibliography[0],
              "Alpha, A., Beta, B., Gamma, C., Delta, D., & Epsilon, E. (2020). Working Together. "
              "Proceedings of the Meeting, 1–10.");
    EXPECT_EQ(r.bibliography[1],
              "Knuth, D. E. (1984). Literate Programming. The Computer Journal, 27(2), 97–111. "
              "https://doi.org/10.1093/comjnl/27.2.97");
    EXPECT_EQ(r.bibliography[3], "Smith, J. (2020a). First Book. P.");
    EXPECT_EQ(r.bibliography[4], "Smith, J. (2020b). Second Book. P.");
    // An author-date entry has no separate label in front, unlike the numbered entries of the IEEE
    // test.
    EXPECT_FALSE(r.rendered.bibliography->items[1].first_field.has_value());
}

TEST(Engine, ChicagoAuthorDate) {
    Fixture f;
    const Style& s = style("chicago-author-date");
    Formatted r =
        run(f, s,
            {{with(f, "knuth84"), with(f, "many20")}, {with(f, "smith20a"), with(f, "smith20b")}});
    // The cites stay in the order given here, knuth84 before many20, where the APA style sorts
    // them. The bibliography is alphabetical all the same, so many20 takes index 0 and knuth84
    // index 1.
    EXPECT_EQ(r.citations[0], "(Knuth 1984; Alpha et al. 2020)");
    EXPECT_EQ(r.citations[1], "(Smith 2020a, 2020b)");
    // Four entries, because lamport94 is not cited in this test.
    ASSERT_EQ(r.bibliography.size(), 4u);
    EXPECT_EQ(r.bibliography[1],
              "Knuth, Donald E. 1984. “Literate Programming.” The Computer Journal 27 (2): 97–111. "
              "https://doi.org/10.1093/comjnl/27.2.97.");
    EXPECT_EQ(r.bibliography[2], "Smith, John. 2020a. First Book. P.");
    EXPECT_EQ(r.bibliography[3], "———. 2020b. Second Book. P.");  // the same author again
}

TEST(Engine, DisambiguatingConditions) {
    Fixture f;
    // The style adds the title where the author alone would be ambiguous.
    Formatted r =
        run(f, style("mla"), {{with(f, "smith20a")}, {with(f, "smith20b")}, {with(f, "knuth84")}});
    EXPECT_EQ(r.citations[0], "(Smith, First Book)");
    EXPECT_EQ(r.citations[1], "(Smith, Second Book)");
    EXPECT_EQ(r.citations[2], "(Knuth)");
}

TEST(Engine, MathInTitlesAndLinks) {
    // The formula between dollar signs has to arrive as a Math element holding "x^2", without the
    // dollar signs, and the url field as a link.
    auto library = read_biblatex(
        "@online{w, author = {A. Author}, title = {On $x^2$ and more}, url = "
        "{https://example.org/x}, year = 2001}");
    ASSERT_TRUE(library.has_value());
    Driver driver;
    const Style& s = style("ieee");
    driver.citation(request(s, {item(&library->entries[0])}));
    Rendered r = driver.finish(BibliographyRequest{&s, "en-US", nullptr});
    const auto& content = r.bibliography->items[0].content;
    bool math = false;
    // Walks the tree with an explicit stack. The lists are not visited in document order, which
    // does not matter because the title holds a single formula.
    std::vector<const std::vector<Element>*> stack{&content};
    while (!stack.empty()) {
        const auto* list = stack.back();
        stack.pop_back();
        for (const Element& e : *list) {
            if (const auto* m = std::get_if<Math>(&e.value)) math = m->text == "x^2";
            if (const auto* c = std::get_if<Container>(&e.value)) stack.push_back(&c->children);
        }
    }
    EXPECT_TRUE(math);
    const Link* url = find_link(content);
    ASSERT_NE(url, nullptr);
    // With a plain url the visible text and the target are the same, unlike the DOI link above.
    EXPECT_EQ(url->url, "https://example.org/x");
    EXPECT_EQ(url->text, "https://example.org/x");
}

TEST(Engine, SortingIgnoresDiacritics) {
    // Müller has to sort as if written Muller, between Mazur and Myers. Comparing the raw UTF-8
    // bytes would put it last, since the bytes of ü are larger than any ASCII letter. The entries
    // are cited in the order a, b, c, so a bibliography left in citation order fails as well.
    auto library = read_biblatex(R"(@book{a, author = {Myers, A.}, title = {A}, year = 2000}
@book{b, author = {M{\"u}ller, B.}, title = {B}, year = 2000}
@book{c, author = {Mazur, C.}, title = {C}, year = 2000})");
    ASSERT_TRUE(library.has_value());
    const Style& s = style("apa");
    Driver driver;
    std::vector<CitationItem> items;
    for (const Entry& e : library->entries) items.push_back(item(&e));
    driver.citation(request(s, items));
    Rendered r = driver.finish(BibliographyRequest{&s, "en-US", nullptr});
    ASSERT_EQ(r.bibliography->items.size(), 3u);
    EXPECT_EQ(r.bibliography->items[0].key, "c");
    EXPECT_EQ(r.bibliography->items[1].key, "b");
    EXPECT_EQ(r.bibliography->items[2].key, "a");
}

// Punctuation and quotes count only between titles alike without them;
// apostrophes are part of their words.
TEST(Engine, SortingPassesOverPunctuation) {
    // Without the comma and the quotes the three long titles differ in their last letter alone,
    // which gives a, b, c; a quote that counted could pull b to the front. The apostrophe does
    // count: "O'Neill" comes before "On", whereas "ONeill" without it would come after.
    auto library = read_biblatex(R"(@book{c, title = {Simple title here C}}
@book{b, title = {"Simple title here B"}}
@book{a, title = {Simple title, here A}}
@book{e, title = {O'Neill}}
@book{d, title = {On}})");
    ASSERT_TRUE(library.has_value());
    auto s =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout><text variable="title"/></layout></citation>
  <bibliography><sort><key variable="title"/></sort>
  <layout><text variable="title"/></layout></bibliography></style>)");
    ASSERT_TRUE(s.has_value()) << s.error();
    Driver driver;
    std::vector<CitationItem> items;
    for (const Entry& e : library->entries) items.push_back(item(&e));
    driver.citation(request(*s, items));
    Rendered r = driver.finish(BibliographyRequest{&*s, "en-US", nullptr});
    // Joining the one-letter keys turns the whole order into one string to compare.
    std::string order;
    for (const auto& i : r.bibliography->items) order += i.key;
    EXPECT_EQ(order, "edabc");
}

// Cites of the same author come together only where the style sorts them;
// otherwise neighbours alone collapse.
TEST(Engine, GroupingFollowsTheStylesSort) {
    Fixture f;
    // Builds the same style with or without a sort element in the middle. The second raw string
    // needs a delimiter of its own, x, because the text suffix=")" contains the two characters
    // that would end a plain raw string.
    auto make = [](std::string_view sort) {
        return *parse_style(std::string(R"(<style xmlns="http://purl.org/net/xbiblio/csl"
  class="in-text" version="1.0"><citation disambiguate-add-year-suffix="true"
  collapse="year-suffix" cite-group-delimiter=", ">)") +
                            std::string(sort) + R"x(<layout prefix="(" suffix=")"
  delimiter="; "><group delimiter=" "><names variable="author"><name form="short"/></names>
  <date variable="issued"><date-part name="year"/></date></group></layout></citation></style>)x");
    };
    Style unsorted = make(""), sorted = make(R"(<sort><key variable="title"/></sort>)");
    // By title the order is "First Book", "Literate Programming", "Second Book", so knuth84 stands
    // between the two Smith cites even after sorting.
    std::vector<CitationItem> cites = {with(f, "smith20a"), with(f, "knuth84"),
                                       with(f, "smith20b")};
    // Without a sort the Smith cites are not neighbours, so both keep their name, and the order
    // given is untouched.
    EXPECT_EQ(run(f, unsorted, {cites}).citations[0], "(Smith 2020a; Knuth 1984; Smith 2020b)");
    // The sort element makes the difference, not the resulting order: the second Smith cite is
    // pulled up to the first, and its year collapses to the letter b.
    EXPECT_EQ(run(f, sorted, {cites}).citations[0], "(Smith 2020a, b; Knuth 1984)");
}

TEST(Engine, DisambiguationByNames) {
    // The first pair shares family name and year, so initials have to be added. The second pair
    // would both read "Alpha et al., 2019"; the second author differs, while the third is the same
    // and stays behind "et al."
    auto library = read_biblatex(R"(@book{js, author = {Smith, John}, title = {A}, year = 2020}
@book{as, author = {Smith, Anne}, title = {B}, year = 2020}
@book{x1, author = {Alpha, A. and Beta, B. and Gamma, C.}, title = {C}, year = 2019}
@book{x2, author = {Alpha, A. and Zeta, Z. and Gamma, C.}, title = {D}, year = 2019})");
    ASSERT_TRUE(library.has_value());
    const Style& s = style("apa");
    Driver driver;
    // One citation for each entry, so that none of them is shortened or grouped because of a
    // neighbour in the same citation.
    for (const Entry& e : library->entries) driver.citation(request(s, {item(&e)}));
    Rendered r = driver.finish(BibliographyRequest{&s, "en-US", nullptr});
    EXPECT_EQ(text(r.citations[0].elements), "(J. Smith, 2020)");
    EXPECT_EQ(text(r.citations[1].elements), "(A. Smith, 2020)");
    // The fewest names that tell the works apart.
    EXPECT_EQ(text(r.citations[2].elements), "(Alpha, Beta, et al., 2019)");
    EXPECT_EQ(text(r.citations[3].elements), "(Alpha, Zeta, et al., 2019)");
}

TEST(Engine, CustomLocatorLeavesItsPlace) {
    Fixture f;
    // A custom locator has no text of its own. The engine leaves a Transparent element in its
    // place, carrying the index of the item so that the caller can tell whose locator belongs
    // there.
    Locator custom{Locator::Kind::Custom, "", ""};
    Formatted r = run(f, style("apa"), {{with(f, "knuth84"), with(f, "lamport94", {}, custom)}});
    const auto& elements = r.rendered.citations[0].elements;
    // The second item's container holds the placeholder with its index.
    const Transparent* placeholder = nullptr;
    // Looks only at the direct children of the container for item 1, which is lamport94. A
    // placeholder elsewhere would leave the pointer null and fail the assertion below.
    for (const Element& e : elements)
        if (const auto* c = std::get_if<Container>(&e.value); c && c->cited_item == 1u)
            for (const Element& inner : c->children)
                if (const auto* t = std::get_if<Transparent>(&inner.value)) placeholder = t;
    ASSERT_NE(placeholder, nullptr);
    // The index counts items within the citation, so the second item is 1.
    EXPECT_EQ(placeholder->item, 1u);
}

TEST(Engine, NoteStylePositionsAndNumbers) {
    Fixture f;
    const Style& s = style("chicago-notes");
    ASSERT_TRUE(s.is_note_style());
    // knuth84 is cited in the first and the third note with lamport94 between them. The repeat
    // therefore does not directly follow its first citation, and the style gives the short form
    // and not "ibid."
    Formatted r = run(f, s, {{with(f, "knuth84")}, {with(f, "lamport94")}, {with(f, "knuth84")}});
    EXPECT_EQ(
        r.citations[0],
        "Donald E. Knuth, “Literate Programming,” The Computer Journal 27, no. 2 (1984): 97–111, "
        "https://doi.org/10.1093/comjnl/27.2.97.");
    EXPECT_EQ(r.citations[2], "Knuth, “Literate Programming.”");  // the short note
    // Notes are numbered from 1 in the order of the requests, and a repeated work still takes a
    // new note: its second citation is note 3.
    EXPECT_EQ(r.rendered.citations[0].note_number, 1u);
    EXPECT_EQ(r.rendered.citations[2].note_number, 3u);
}

TEST(Engine, LocaleTerms) {
    Fixture f;
    Formatted r =
        run(f, style("chicago-notes"),
            {{with(f, "knuth84", {}, Locator{Locator::Kind::Term, "page", "5"})}}, "de-DE");
    // The check covers the quoted title alone, because the quotation marks are what the locale
    // changes here.
    EXPECT_NE(r.citations[0].find("„Literate Programming“"), std::string::npos) << r.citations[0];

    // An item's own locale applies to that item alone.
    CitationItem german = with(f, "knuth84");
    // A bare language code suffices, since the locales fall back by language.
    german.locale = "de";
    Formatted mixed = run(f, style("chicago-notes"), {{german, with(f, "many20")}});
    EXPECT_NE(mixed.citations[0].find("„Literate Programming“"), std::string::npos)
        << mixed.citations[0];
    // The English item keeps its comma inside the closing quote, next to a German item in the same
    // citation, so both the marks and the punctuation rule follow the item's locale.
    EXPECT_NE(mixed.citations[0].find("“Working Together,”"), std::string::npos)
        << mixed.citations[0];
}

}  // namespace
}  // namespace csl

namespace csl {
namespace {

// Every built-in style formats citations of every kind and its bibliography.
TEST(Engine, EveryBuiltinStyleFormats) {
    Fixture f;
    for (std::size_t index = 0; index < builtin_style_count; ++index) {
        const Style& s = builtin_style(index);
        // Four groups cover a plain pair of cites, a page locator, the prose and full forms, and
        // the author and year forms. The bibliography should hold the five entries of the fixture,
        // each of which is cited at least once.
        Formatted r =
            run(f, s,
                {{with(f, "knuth84"), with(f, "lamport94")},
                 {with(f, "many20", {}, Locator{Locator::Kind::Term, "page", "3"})},
                 {with(f, "smith20a", Purpose::Prose), with(f, "smith20b", Purpose::Full)},
                 {with(f, "knuth84", Purpose::Author), with(f, "knuth84", Purpose::Year)}});
        // The main name goes into the failure messages, since the index alone would not tell which
        // style broke.
        std::string_view name = builtin_style_names(index)[0];
        ASSERT_EQ(r.citations.size(), 4u) << name;
        for (const std::string& c : r.citations) EXPECT_FALSE(c.empty()) << name;
        // run asks for a bibliography whatever the style, so its presence must depend on the style
        // alone.
        EXPECT_EQ(r.rendered.bibliography.has_value(), s.has_bibliography()) << name;
        if (s.has_bibliography()) {
            ASSERT_EQ(r.bibliography.size(), 5u) << name;
            // The exact text differs from style to style, so the length serves as a floor: an
            // entry of 20 bytes or fewer has lost most of its fields.
            for (const std::string& b : r.bibliography)
                EXPECT_GT(b.size(), 20u) << name << ": " << b;
        }
    }
}

}  // namespace
}  // namespace csl

namespace csl {
namespace {

// Protected case and formatting commands of a .bib title survive every
// text-case, and the formatting reaches the runs.
TEST(Engine, RichTextOfBibTitles) {
    // The braces protect "DNA" and "E. coli" from case changes. The emphasised words have no such
    // braces, so their case may change but their italics may not.
    auto library = read_biblatex(
        R"(@article{dna, title = {{DNA} repair in {E. coli} and \emph{Homo sapiens}}, year = 2001})");
    ASSERT_TRUE(library.has_value());
    for (std::string_view text_case : {"lowercase", "title", "sentence", "capitalize-first"}) {
        std::string xml =
            R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout><text variable="title" text-case=")" +
            std::string(text_case) + R"("/></layout></citation></style>)";
        auto s = parse_style(xml);
        ASSERT_TRUE(s.has_value()) << s.error();
        Driver driver;
        driver.citation(request(*s, {item(&library->entries[0])}));
        Rendered r = driver.finish(BibliographyRequest{&*s, "en-US", nullptr});
        std::string out = text(r.citations[0].elements);
        EXPECT_NE(out.find("DNA"), std::string::npos) << text_case << ": " << out;
        EXPECT_NE(out.find("E. coli"), std::string::npos) << text_case << ": " << out;
        // The emphasised words follow the text case: lowercase changes them to "homo sapiens" and
        // title to "Homo Sapiens", while sentence and capitalize-first leave the lower-case second
        // word as written. find_text matches whole runs, so the two words must also have stayed
        // together in one.
        const Text* species =
            find_text(r.citations[0].elements, text_case == "lowercase" ? "homo sapiens"
                                               : text_case == "title"   ? "Homo Sapiens"
                                                                        : "Homo sapiens");
        ASSERT_NE(species, nullptr) << text_case << ": " << out;
        EXPECT_EQ(species->formatting.font_style, FontStyle::Italic);
    }
    // In an italic title the emphasis flips to upright.
    auto s =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout><text variable="title" font-style="italic"/></layout></citation></style>)");
    ASSERT_TRUE(s.has_value());
    Driver driver;
    driver.citation(request(*s, {item(&library->entries[0])}));
    Rendered r = driver.finish(BibliographyRequest{&*s, "en-US", nullptr});
    const Text* species = find_text(r.citations[0].elements, "Homo sapiens");
    // The protected "DNA" and "E. coli" are runs of their own, so the text between them is a run
    // too, with its spaces.
    const Text* rest = find_text(r.citations[0].elements, " repair in ");
    ASSERT_TRUE(species && rest) << text(r.citations[0].elements);
    EXPECT_EQ(species->formatting.font_style, FontStyle::Normal);
    EXPECT_EQ(rest->formatting.font_style, FontStyle::Italic);
}

// Straight quotes and apostrophes of a field become the locale's marks,
// quotes inside quotes alternating.
TEST(Engine, QuotesAndApostrophesInFields) {
    // The YAML scalar is plain, so its quote characters belong to the title. It holds a
    // double-quoted word, an apostrophe and a single-quoted word.
    auto library = read_yaml_bibliography(R"(x:
  type: article
  title: The "Best" Writer's 'Guide'
)");
    ASSERT_TRUE(library.has_value());
    auto s =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout><text variable="title" quotes="true"/></layout></citation></style>)");
    ASSERT_TRUE(s.has_value());
    Driver driver;
    driver.citation(request(*s, {item(&library->entries[0])}));
    Rendered r = driver.finish(BibliographyRequest{&*s, "en-US", nullptr});
    // The style's quotes="true" takes the double marks for the outside, so both inner pairs become
    // single ones, whichever kind the field used. The apostrophe in "Writer's" must not be read as
    // the closing or opening mark of a pair.
    EXPECT_EQ(text(r.citations[0].elements), "“The ‘Best’ Writer’s ‘Guide’”");

    // Quotes opening one after the other, and one closing before a tag.
    auto nested = read_yaml_bibliography(R"(x:
  type: book
  title: '''"Nested" quotes'' and <span class="nocase">"no case"</span>'
)");
    ASSERT_TRUE(nested.has_value());
    Driver again;
    again.citation(request(*s, {item(&nested->entries[0])}));
    r = again.finish(BibliographyRequest{&*s, "en-US", nullptr});
    // YAML writes a single quote inside a single-quoted scalar twice, so the title starts with a
    // single quote directly followed by a double one. With the style's own marks outside, the
    // levels alternate double, single, double. The last pair is back at the second level and
    // single, and its closing mark is recognised although a tag follows it.
    EXPECT_EQ(text(r.citations[0].elements), "“‘“Nested” quotes’ and ‘no case’”");
}

}  // namespace
}  // namespace csl

namespace csl {
namespace {

// Ordinals agree with the gender of what they count (French "1re édition",
// "1er octobre", "2e"), and superscript characters of terms come out as
// raised runs of their letters.
TEST(Engine, GenderedOrdinalsAndSuperscriptCharacters) {
    // The entries differ in edition and day, 1 and 2, so that the first and the second ordinal are
    // each tried on a feminine noun, the edition, and on a day of the month.
    auto library = read_biblatex(R"(@book{one, title = {Un}, edition = 1, date = {2004-10-01}}
@book{two, title = {Deux}, edition = 2, date = {2004-10-02}})");
    ASSERT_TRUE(library.has_value());
    auto s =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout delimiter="; "><number variable="edition" form="ordinal" suffix=" "/>
  <date variable="issued"><date-part name="day" form="ordinal" suffix=" "/>
  <date-part name="month"/></date></layout></citation></style>)");
    ASSERT_TRUE(s.has_value()) << s.error();
    Driver driver;
    // The locale of the request decides the ordinals and the month name, as the style names no
    // locale itself. The two items share one citation, joined by "; ".
    CitationRequest r = request(*s, {item(&library->entries[0]), item(&library->entries[1])});
    r.locale = "fr-FR";
    driver.citation(std::move(r));
    Rendered out = driver.finish(BibliographyRequest{&*s, "fr-FR", nullptr});
    const auto& e = out.citations[0].elements;
    // Day 2 takes no ordinal: the locale limits day ordinals to the first.
    EXPECT_EQ(text(e), "1re 1er octobre; 2e 2 octobre");
    // One raised run for each superscript character.
    for (std::string_view raised : {"r", "e"}) {
        // The letters of an ordinal are separate runs, so they are looked up one at a time. A run
        // left as the original superscript character would not match the plain letter.
        const Text* t = find_text(e, raised);
        ASSERT_NE(t, nullptr) << raised << " in " << text(e);
        EXPECT_EQ(t->formatting.vertical_align, VerticalAlign::Sup) << raised;
    }
    // The digit in front has to stay on the baseline.
    EXPECT_EQ(find_text(e, "1")->formatting.vertical_align, VerticalAlign::None);
}

}  // namespace
}  // namespace csl

namespace csl {
namespace {

// An item's own prefix and suffix: around its cite, with rich text; one
// starting with punctuation takes the place of the delimiter before it, one
// ending in punctuation keeps only the spaces of the delimiter after it; a
// prefix ending a sentence capitalises the term after it.
TEST(Engine, ItemPrefixAndSuffix) {
    // The helper fills in both affixes, so an empty string stands for an item without one.
    Fixture f;
    auto cite = [&](std::string_view key, std::string prefix, std::string suffix) {
        CitationItem i = with(f, key);
        i.prefix = std::move(prefix);
        i.suffix = std::move(suffix);
        return i;
    };
    // Each group tries one rule: affixes at the outer edges, a prefix that starts with a comma,
    // and a suffix that ends with one.
    Formatted r = run(f, style("apa"),
                      {{cite("knuth84", "<i>see</i> ", ""), cite("lamport94", "", ", for one")},
                       {cite("knuth84", "", ""), cite("lamport94", ", cited in ", "")},
                       {cite("knuth84", "", " is one,"), cite("lamport94", "", "")}});
    // The suffix goes inside the closing parenthesis, which belongs to the whole citation, and the
    // delimiter "; " between the cites is unchanged.
    EXPECT_EQ(r.citations[0], "(see Knuth, 1984; Lamport, 1994, for one)");
    const Text* see = find_text(r.rendered.citations[0].elements, "see");
    ASSERT_NE(see, nullptr);
    EXPECT_EQ(see->formatting.font_style, FontStyle::Italic);
    // The prefix starts with a comma, so it replaces "; " entirely. Printing both would give
    // "1984; , cited in".
    EXPECT_EQ(r.citations[1], "(Knuth, 1984, cited in Lamport, 1994)");
    // The suffix already ends with a comma, so of the delimiter "; " only the space is kept.
    EXPECT_EQ(r.citations[2], "(Knuth, 1984 is one, Lamport, 1994)");
    // Punctuation written after an affix's own quotes stays outside them.
    Formatted quoted = run(f, style("apa"), {{cite("knuth84", "'so', ", ", \"as read\".")}});
    // Both kinds of straight quotes become double marks, since each pair is an outermost one in
    // its affix. The comma and the period written after them stay outside, although this locale
    // moves punctuation inside the quotes of a title.
    EXPECT_EQ(quoted.citations[0], "(“so”, Knuth, 1984, “as read”.)");

    // A small note style that prints the term for a directly repeated work and the title
    // otherwise, so that the case of the term shows without other text around it.
    auto ibid = parse_style(
        R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="note" version="1.0">
  <citation><layout><choose><if position="ibid"><text term="ibid"/></if>
  <else><text variable="title"/></else></choose></layout></citation></style>)");
    ASSERT_TRUE(ibid.has_value()) << ibid.error();
    // All three notes cite the same work in a row, which makes the second and the third repeats of
    // the one before.
    Formatted notes = run(f, *ibid,
                          {{with(f, "knuth84")},
                           {cite("knuth84", "As shown there. ", "")},
                           {cite("knuth84", "see ", "")}});
    // The prefix ends a sentence, so the term starts with a capital. After "see " in the third
    // note it stays in lower case.
    EXPECT_NE(notes.citations[1].find("As shown there. Ibid."), std::string::npos)
        << notes.citations[1];
    EXPECT_NE(notes.citations[2].find("see ibid."), std::string::npos) << notes.citations[2];
}

}  // namespace
}  // namespace csl

namespace csl {
namespace {

// Text that follows its language or script: Turkish pairs i with İ and ı with
// I, guillemets hold their text with narrow no-break spaces, and a given name
// starting with a digraph keeps it in its initial.
TEST(Engine, CaseSpacingAndInitialsByLanguage) {
    // The first two titles hold the same pair of letters, dotted i and dotless ı, and differ in
    // that the first entry is marked as Turkish. The third has guillemets with ordinary spaces and
    // a given name whose first two letters are capitals of one digraph.
    auto library =
        read_biblatex(R"(@book{tr, title = {ic ve ıd}, langid = {tr}, publisher = {izmir}}
@book{en, title = {ic and ıd}}
@book{fr, title = {Le « Bon » Livre}, author = {TSerendorjiin Tserendorj}})");
    ASSERT_TRUE(library.has_value());
    auto s =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout delimiter="; "><names variable="author" suffix=" ">
  <name initialize-with=". "/></names><text variable="title" text-case="uppercase"/>
  <text variable="publisher" prefix=" " text-case="capitalize-first"/></layout></citation></style>)");
    ASSERT_TRUE(s.has_value()) << s.error();
    Driver driver;
    driver.citation(request(
        *s, {item(&library->entries[0]), item(&library->entries[1]), item(&library->entries[2])}));
    Rendered out = driver.finish(BibliographyRequest{&*s, "en-US", nullptr});
    // In the Turkish entry i becomes İ and ı becomes I, also in the publisher, where
    // capitalize-first touches the first letter alone. Without the language both letters become a
    // plain I. The digraph gives the initial "Ts." and the spaces inside the guillemets turn into
    // U+202F. Missing authors and publishers leave neither their prefix nor their suffix behind.
    EXPECT_EQ(text(out.citations[0].elements),
              "İC VE ID İzmir; IC AND ID; Ts. Tserendorj LE «\u202FBON\u202F» LIVRE");
}

// Italic inside the field's italic is upright again, and the style's
// italic flips each level.
TEST(Engine, NestedMarkupFlipsAtEachLevel) {
    auto library = read_yaml_bibliography(R"(x:
  type: book
  title: One <i>Two <i>Three</i> Four</i> Five
)");
    ASSERT_TRUE(library.has_value());
    auto s =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout><text variable="title" font-style="italic"/></layout></citation></style>)");
    ASSERT_TRUE(s.has_value()) << s.error();
    const std::vector<Element> e = cite_alone(*s, library->entries[0]);
    // The style's italic holds for "One" and "Five". The outer tag flips it to upright for "Two"
    // and "Four", and the inner tag flips it back for "Three".
    for (auto [run, italic] : {std::pair{"One ", true},
                               {"Two ", false},
                               {"Three", true},
                               {" Four", false},
                               {" Five", true}}) {
        const Text* t = find_text(e, run);
        ASSERT_NE(t, nullptr) << run;
        EXPECT_EQ(t->formatting.font_style == FontStyle::Italic, italic) << run;
    }
    // The containers keep where each formatting begins: the style's italic
    // around the field, each tag of the field around its own text.
    EXPECT_EQ(spans(e), "{i:One [i:Two [i:Three] Four] Five}");
}

// Quote marks inside a field's tags take the formatting of the text they
// enclose, flipped with it.
TEST(Engine, QuotesInsideMarkupTakeItsFormatting) {
    auto library = read_yaml_bibliography(R"(x:
  type: book
  title: <i>The "Best" Book</i> of <b>Say "Yes"</b>
)");
    ASSERT_TRUE(library.has_value());
    // An upright style leaves the marks in the italic part italic; an italic style flips that
    // part, and its marks with it, to upright.
    for (auto [style_italic, marks_italic] : {std::pair{false, true}, {true, false}}) {
        auto s = parse_style(
            std::string(
                R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout><text variable="title")") +
            (style_italic ? R"( font-style="italic")" : "") + "/></layout></citation></style>");
        ASSERT_TRUE(s.has_value()) << s.error();
        const std::vector<Element> e = cite_alone(*s, library->entries[0]);
        EXPECT_EQ(text(e), "The “Best” Book of Say “Yes”") << style_italic;
        std::vector<const Text*> marks;
        // A std::function, since a lambda cannot call itself by the name it is being assigned to.
        // The walk is depth first and so collects the marks in document order.
        std::function<void(const std::vector<Element>&)> walk = [&](const auto& list) {
            for (const Element& x : list) {
                if (const auto* t = std::get_if<Text>(&x.value);
                    t && (t->text == "\u201C" || t->text == "\u201D"))
                    marks.push_back(t);
                if (const auto* c = std::get_if<Container>(&x.value)) walk(c->children);
            }
        };
        walk(e);
        // Two marks around "Best" and two around "Yes". The loops below rely on this order to tell
        // the pairs apart.
        ASSERT_EQ(marks.size(), 4u);
        for (std::size_t k = 0; k < 2; ++k)
            EXPECT_EQ(marks[k]->formatting.font_style == FontStyle::Italic, marks_italic) << k;
        // The second pair sits inside bold, which leaves the style's italic alone: these marks are
        // bold in both rounds and italic only when the style is.
        for (std::size_t k = 2; k < 4; ++k) {
            EXPECT_EQ(marks[k]->formatting.font_weight, FontWeight::Bold) << k;
            EXPECT_EQ(marks[k]->formatting.font_style == FontStyle::Italic, style_italic) << k;
        }
    }
}

// Text case finds the first and last runs in document order, past the
// containers that formatting puts around them.
TEST(Engine, TextCaseAcrossFormattedRuns) {
    auto library = read_yaml_bibliography(R"(x:
  type: book
  title: deep thoughts
)");
    ASSERT_TRUE(library.has_value());
    // The macro yields two runs, an italic title and plain text after it. "and" begins the second
    // run but not the whole text, so both cases leave it small, while title case raises "More" as
    // the last word and "Thoughts" in the middle.
    for (auto [text_case, expected] : {std::pair{"capitalize-first", "Deep thoughts and more"},
                                       {"title", "Deep Thoughts and More"}}) {
        auto s = parse_style(
            std::string(
                R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <macro name="m"><text variable="title" font-style="italic"/><text value=" and more"/></macro>
  <citation><layout><text macro="m" text-case=")") +
            text_case + R"("/></layout></citation></style>)");
        ASSERT_TRUE(s.has_value()) << s.error();
        EXPECT_EQ(text(cite_alone(*s, library->entries[0])), expected) << text_case;
    }
}

// Tags nested past a bound keep their formatting without containers.
TEST(Engine, DeeplyNestedMarkup) {
    // The number of tags is odd on purpose of the check: each level flips the italic, so 41 levels
    // end in italic and 40 would end upright.
    std::string title;
    for (int k = 0; k < 41; ++k) title += "<i>";
    title += "x";
    for (int k = 0; k < 41; ++k) title += "</i>";
    // Built by hand, so the nested tags reach the engine exactly as written, without a reader in
    // between.
    Entry entry;
    entry.key = "x";
    entry.type = "book";
    entry.variables["title"] = title;
    auto s =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout><text variable="title"/></layout></citation></style>)");
    ASSERT_TRUE(s.has_value()) << s.error();
    const std::vector<Element> e = cite_alone(*s, entry);
    const Text* x = find_text(e, "x");
    ASSERT_NE(x, nullptr);
    // Italic here shows that the flips beyond the container bound were still counted.
    EXPECT_EQ(x->formatting.font_style, FontStyle::Italic);
    std::size_t depth = 0;
    // Follows the chain of single children down to the text. Containers that do not come from a
    // tag are passed through and add 0, since markup counts as 0 or 1.
    for (const std::vector<Element>* list = &e; list->size() == 1;) {
        const auto* c = std::get_if<Container>(&(*list)[0].value);
        if (!c) break;
        depth += c->markup;
        list = &c->children;
    }
    // Pins the bound: of the 41 tags, 16 get a container of their own.
    EXPECT_EQ(depth, 16u);
}

// A plain value set inside a formatted group stays plain; the group formats
// the rest.
TEST(Engine, PlainInsideFormattedGroups) {
    // The title and the publisher each switch off two of the four properties that the layout sets,
    // so that between them all four are tested both ways.
    auto library = read_yaml_bibliography(R"(x:
  type: book
  title: Title
  publisher: Press
)");
    ASSERT_TRUE(library.has_value());
    auto s =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout font-style="italic" font-weight="bold" font-variant="small-caps"
      text-decoration="underline" delimiter=", ">
    <text variable="title" font-style="normal" font-weight="normal"/>
    <group font-style="oblique"><text variable="publisher" font-variant="normal"
      text-decoration="none"/></group>
  </layout></citation></style>)");
    ASSERT_TRUE(s.has_value()) << s.error();
    const std::vector<Element> e = cite_alone(*s, library->entries[0]);
    const Text* title = find_text(e, "Title");
    const Text* press = find_text(e, "Press");
    ASSERT_NE(title, nullptr);
    ASSERT_NE(press, nullptr);
    // Style and weight are set to normal on the title itself and must win over the layout. Small
    // capitals and underline are not mentioned there and come from the layout.
    EXPECT_EQ(title->formatting.font_style, FontStyle::Normal);
    EXPECT_EQ(title->formatting.font_weight, FontWeight::Normal);
    EXPECT_EQ(title->formatting.font_variant, FontVariant::SmallCaps);
    EXPECT_EQ(title->formatting.text_decoration, TextDecoration::Underline);
    // The group asks for oblique, which comes out as Italic. Bold comes from the layout, through
    // the group, while variant and decoration were reset on the text itself.
    EXPECT_EQ(press->formatting.font_style, FontStyle::Italic);
    EXPECT_EQ(press->formatting.font_weight, FontWeight::Bold);
    EXPECT_EQ(press->formatting.font_variant, FontVariant::Normal);
    EXPECT_EQ(press->formatting.text_decoration, TextDecoration::None);
}

// The subsequent-author substitute stands for the same names whatever their
// labels; a Chinese "et al." follows the name without a space.
TEST(Engine, SubstitutedAuthorsAndChineseEtAl) {
    // Entries a and b name the same person, once as author and once as editor, so their printed
    // names differ only by the label. Entry c has two authors, which reaches the style's et-al-min
    // of 2.
    auto library = read_yaml_bibliography(R"(a:
  type: book
  title: A
  author: Doe, John
b:
  type: book
  title: B
  editor: Doe, John
c:
  type: book
  title: C
  author: ["Roe, Ann", "Poe, Bea"]
)");
    ASSERT_TRUE(library.has_value());
    auto s =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation et-al-min="2" et-al-use-first="1"><layout><names variable="author"><name/></names>
  </layout></citation>
  <bibliography subsequent-author-substitute="———"><layout><group delimiter=". ">
  <names variable="author editor"><name/><label form="short" prefix=", "/></names>
  <text variable="title"/></group></layout></bibliography></style>)");
    ASSERT_TRUE(s.has_value()) << s.error();
    Driver driver;
    for (const Entry& e : library->entries) driver.citation(request(*s, {item(&e)}));
    // Cites entry c a second time with a Chinese locale; this is the fourth request and so
    // citations[3].
    CitationRequest zh = request(*s, {item(&library->entries[2])});
    zh.locale = "zh-TW";
    driver.citation(std::move(zh));
    Rendered out = driver.finish(BibliographyRequest{&*s, "en-US", nullptr});
    // The style has no sort, so the bibliography follows the citations and b is item 1. The
    // substitute takes the place of the names and the editor label together, leaving "———" and the
    // title joined by the group's ". ".
    EXPECT_EQ(bib_text(out.bibliography->items[1]), "———. B");
    EXPECT_EQ(text(out.citations[3].elements), "Ann Roe等");

    // An empty substitute leaves the names out.
    auto empty =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout><text variable="title"/></layout></citation>
  <bibliography subsequent-author-substitute=""><layout><group delimiter=". ">
  <names variable="author editor"/><text variable="title"/></group></layout></bibliography></style>)");
    ASSERT_TRUE(empty.has_value()) << empty.error();
    Driver second;
    for (const Entry& e : library->entries) second.citation(request(*empty, {item(&e)}));
    out = second.finish(BibliographyRequest{&*empty, "en-US", nullptr});
    // An empty substitute differs from an absent one: the names disappear, and the group prints no
    // delimiter for them, or the entry would read ". B".
    EXPECT_EQ(bib_text(out.bibliography->items[1]), "B");

    // An "and" term that ends in a space of its own takes no other.
    for (auto [term, joined] : {std::pair{"and", "Ann Roe and Bea Poe"},
                                {"ו&#8200;", "Ann Roe ו\u2008Bea Poe"},
                                {"&#38;&#160;", "Ann Roe &\u00A0Bea Poe"}}) {
        // The terms are spelt with character references, because a trailing space is easily lost
        // when written directly: 8200 is U+2008 and 160 is the no-break space U+00A0.
        auto spaced = parse_style(std::string(R"(<style xmlns="http://purl.org/net/xbiblio/csl"
  class="in-text" version="1.0"><locale><terms><term name="and">)") +
                                  term + R"(</term></terms></locale>
  <citation><layout><names variable="author"><name and="text"/></names></layout></citation>
  </style>)");
        ASSERT_TRUE(spaced.has_value()) << spaced.error();
        // A term without a space of its own gets an ordinary one on each side. The other two get
        // one in front only, their own space standing before the second name.
        EXPECT_EQ(text(cite_alone(*spaced, library->entries[2])), joined) << term;
    }
}

// Markup around a word of a given name stays around its initial.
TEST(Engine, InitialsKeepTheirMarkup) {
    // The tag covers just the first half of a hyphenated given name, so the shortening has to cut
    // inside the tag without losing it.
    auto library = read_yaml_bibliography(R"(x:
  type: book
  author: {family: Doe, given: <b>John</b>-Quiggly}
)");
    ASSERT_TRUE(library.has_value());
    auto s =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout><names variable="author"><name initialize-with=". "/></names>
  </layout></citation></style>)");
    ASSERT_TRUE(s.has_value()) << s.error();
    const std::vector<Element> e = cite_alone(*s, library->entries[0]);
    EXPECT_EQ(text(e), "J.-Q. Doe");
    // The bold run is the initial with its period. The hyphen and the second initial lie outside
    // the tag and must not be part of this run.
    const Text* bold = find_text(e, "J.");
    ASSERT_NE(bold, nullptr) << text(e);
    EXPECT_EQ(bold->formatting.font_weight, FontWeight::Bold);
}

// A name's suffix follows the family name with a space, or with a comma when
// the name asks for one; in sort order the sort separator comes before it.
TEST(Engine, CommaBeforeANamesSuffix) {
    // One layout prints the name three times, in display order, in sort order and in the short
    // form, so a single string shows how the comma flag affects each.
    auto s =
        parse_style(R"(<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <citation><layout><group delimiter=" | "><names variable="author"><name/></names>
  <names variable="author"><name name-as-sort-order="all"/></names>
  <names variable="author"><name form="short"/></names></group></layout></citation></style>)");
    ASSERT_TRUE(s.has_value()) << s.error();
    // The flag changes the display order alone. Sort order has its comma either way, because the
    // separator comes before the suffix, and the short form drops the suffix but keeps "van".
    for (auto [comma, expected] :
         {std::pair{false, "Jeffrey van Doe Jr. | Doe, Jeffrey van, Jr. | van Doe"},
          {true, "Jeffrey van Doe, Jr. | Doe, Jeffrey van, Jr. | van Doe"}}) {
        Entry e;
        e.key = "doe";
        e.type = "book";
        // Name is filled by position, so these values have to follow the order of its members; the
        // last one is the flag that asks for the comma.
        e.names["author"] = {Name{"Doe", "Jeffrey", "van", "", "Jr.", "", comma}};
        EXPECT_EQ(text(cite_alone(*s, e)), expected) << comma;
    }
}

}  // namespace
}  // namespace csl
