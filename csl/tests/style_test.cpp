/*
 * Parses small CSL styles built from strings, then renders citations and bibliographies with them.
 * `parse_style` gives a style or a reason for refusing it. For rendering, a test passes requests
 * to `Driver::citation` one after another and then calls `finish`, whose result holds the
 * citations in order and, if the style defines one, the bibliography. Requests point to the style
 * and the entries instead of holding them, so the tests keep both in local variables until
 * `finish` has returned. Output is compared as plain text, and where formatting matters the
 * element tree is walked.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "csl/driver.hpp"
#include "csl/style.hpp"

namespace csl {
namespace {

CitationItem cite(const Entry* e) {
    CitationItem item;
    item.entry = e;
    return item;
}

// Leaves `style` open so that a body can follow; `style_text` closes it. The raw string starts
// right at `<?xml`, because an XML declaration must be the very first thing in a document.
constexpr std::string_view kHeader =
    R"(<?xml version="1.0" encoding="utf-8"?>
<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <info><title>Probe</title><id>probe</id></info>
)";

std::string style_text(std::string_view body) {
    return std::string(kHeader) + std::string(body) + "</style>";
}

TEST(Style, ParseFailuresGiveTheReason) {
    struct Case {
        std::string source;
        std::string_view reason;
    };
    // The dependent style is made by inserting a `link` just inside `info`. The offset comes from
    // `style_text("")`, which works because the body follows the header and can't move it; 6 is
    // the length of `<info>`. In the macro cycle `a` calls `b` directly and `b` calls `a` from
    // inside a group, so the check has to look into nested elements.
    const Case cases[] = {
        {"<style><citation>", "XML error at line 1"},
        {"<other/>", "the root element is not a `style`"},
        {style_text("<citation><layout/></citation>")
             .replace(
                 style_text("").find("<info>") + 6, 0,
                 R"(<link href="http://www.zotero.org/styles/apa" rel="independent-parent"/>)"),
         "the style is a dependent style"},
        {style_text("<bibliography><layout/></bibliography>"), "the style has no citation layout"},
        {style_text("<citation><layout><txt/></layout></citation>"),
         "unknown element `txt` in `layout`"},
        {style_text(R"(<citation><layout><text macro="nope"/></layout></citation>)"),
         "macro `nope` is not defined"},
        {style_text(
             R"(<macro name="a"><text macro="b"/></macro><macro name="b"><group><text macro="a"/></group></macro>
           <citation><layout><text macro="a"/></layout></citation>)"),
         "calls itself"},
        {style_text("<citation><layout>" +
                    [] {
                        std::string deep;
                        for (int i = 0; i < 100; ++i) deep += "<group>";
                        for (int i = 0; i < 100; ++i) deep += "</group>";
                        return deep;
                    }() +
                    "</layout></citation>"),
         "the style nests its elements too deeply"},
    };
    for (const Case& c : cases) {
        auto style = parse_style(c.source);
        ASSERT_FALSE(style.has_value()) << c.source;
        // A substring match, since the message may say more than the reason, such as which macro
        // calls itself.
        EXPECT_NE(style.error().find(c.reason), std::string::npos) << style.error();
    }
}

TEST(Style, ClassAndBibliography) {
    auto in_text =
        parse_style(style_text("<citation><layout><text value=\"x\"/></layout></citation>"));
    ASSERT_TRUE(in_text.has_value()) << in_text.error();
    EXPECT_FALSE(in_text->is_note_style());
    EXPECT_FALSE(in_text->has_bibliography());
    EXPECT_EQ(in_text->title(), "Probe");

    // A style without a bibliography formats citations but gives no list.
    Entry entry;
    entry.key = "k";
    Driver driver;
    CitationRequest request;
    request.items.push_back(cite(&entry));
    request.style = &*in_text;
    driver.citation(request);
    BibliographyRequest bib;
    bib.style = &*in_text;
    // The bibliography is asked for all the same; the result is then an empty optional, not an
    // empty list and not a failure.
    Rendered out = driver.finish(bib);
    ASSERT_EQ(out.citations.size(), 1u);
    EXPECT_EQ(plain_text(out.citations[0].elements), "x");
    EXPECT_FALSE(out.bibliography.has_value());
}

// Macros m0 .. m{count - 1}, each calling the next `fan_out` times; the
// last renders "x".
std::string macro_chain(int count, int fan_out) {
    std::string body;
    // With count 3 and fan-out 2, `m0` calls `m1` twice and `m1` calls `m2` twice, so "x" is
    // rendered 2^2 = 4 times; in general fan_out^(count - 1) times. `count` must be at least 1, or
    // the last macro would be named `m-1`.
    for (int i = 0; i + 1 < count; ++i) {
        body += "<macro name=\"m" + std::to_string(i) + "\">";
        for (int k = 0; k < fan_out; ++k)
            body += "<text macro=\"m" + std::to_string(i + 1) + "\"/>";
        body += "</macro>";
    }
    body += "<macro name=\"m" + std::to_string(count - 1) + "\"><text value=\"x\"/></macro>";
    return body;
}

// A style whose macros nest deeper than 16 or fan out without end renders
// in bounded time, what it cuts off marked as left out for the caller to
// warn of: once per citation, or for the bibliography, not once per entry.
TEST(Style, MacrosPastTheirBoundsAreCutOffAndSaidSo) {
    struct Case {
        int count;
        int fan_out;
        bool in_bibliography;
        // What the first citation reads; none: a long run of "x".
        std::optional<std::string> citation;
        BoundsReached reached;
    };
    // With 16 macros, `m15` is the 16th level and still renders; with 17, `m16` is one too deep
    // and its "x" is lost. 16 macros with fan-out 4 stay within the depth but would render 4^15,
    // about a billion, "x", so the step bound stops them partway and leaves a long run. With 31
    // macros the "x" is in `m30`, which is never reached: the text is empty, yet the calls above
    // the cut still use up the steps.
    const Case cases[] = {
        {16, 1, false, "x", {}},
        {17, 1, false, "", {.macro_depth = true}},
        {17, 1, true, "c", {.macro_depth = true}},
        {16, 4, false, std::nullopt, {.steps = true}},
        {31, 4, false, "", {.macro_depth = true, .steps = true}},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.count) + " x " + std::to_string(c.fan_out) +
                                 (c.in_bibliography ? " bib" : "");
        std::string body = macro_chain(c.count, c.fan_out);
        if (c.in_bibliography) {
            body += R"(<citation><layout><text value="c"/></layout></citation>)";
            body += R"(<bibliography><layout><text macro="m0"/></layout></bibliography>)";
        } else {
            body += R"(<citation><layout><text macro="m0"/></layout></citation>)";
        }
        auto style = parse_style(style_text(body));
        ASSERT_TRUE(style.has_value()) << style.error();
        Entry a;
        a.key = "a";
        Entry b;
        b.key = "b";
        std::vector<const Entry*> entries{&a};
        // Entries of the bibliography share its bounds.
        if (c.in_bibliography) entries.push_back(&b);
        Driver driver;
        // Each entry is cited in a request of its own, which is also what brings it into the
        // bibliography.
        for (const Entry* entry : entries) {
            CitationRequest request;
            request.items.push_back(cite(entry));
            request.style = &*style;
            driver.citation(request);
        }
        Rendered out = driver.finish(BibliographyRequest{&*style, "en", nullptr});
        ASSERT_EQ(out.citations.size(), entries.size());
        const std::string text = plain_text(out.citations[0].elements);
        if (c.citation) {
            EXPECT_EQ(text, *c.citation) << what;
        } else {
            EXPECT_GT(text.size(), 1000u) << what;
            EXPECT_EQ(text.find_first_not_of('x'), std::string::npos) << what;
        }
        const BoundsReached& in_citation = out.citations[0].bounds;
        // The flags belong to the place where the macros ran: `out.bounds` for the bibliography,
        // the citation's own `bounds` otherwise. The branches below check that the other place
        // stays unmarked, so a caller never warns about the wrong one.
        const BoundsReached& elsewhere = c.in_bibliography ? out.bounds : in_citation;
        EXPECT_EQ(elsewhere.macro_depth, c.reached.macro_depth) << what;
        EXPECT_EQ(elsewhere.steps, c.reached.steps) << what;
        if (c.in_bibliography) {
            EXPECT_FALSE(in_citation.macro_depth || in_citation.steps) << what;
            ASSERT_TRUE(out.bibliography.has_value());
            EXPECT_EQ(out.bibliography->items.size(), 2u);
        } else {
            EXPECT_FALSE(out.bounds.macro_depth || out.bounds.steps) << what;
        }
    }
    EXPECT_TRUE(bound_warnings({}).empty());
    EXPECT_EQ(bound_warnings({.macro_depth = true, .steps = true}),
              (std::vector<std::string>{
                  "the CSL style's macros call one another more than 16 deep: what they would "
                  "render deeper is left out",
                  "a citation or bibliography entry took more than 200,000 CSL rendering steps: "
                  "the rest of it is left out"}));
}

// Rendering elements, conditions, group suppression and formatting, on a
// style of our own.
TEST(Style, RenderingElements) {
    // The `csl` delimiter is needed because `suffix=")"` contains `)"`, which would end a plain
    // raw string.
    auto style = parse_style(style_text(R"csl(
  <macro name="who">
    <names variable="author">
      <name and="symbol" name-as-sort-order="first" initialize-with="." delimiter=", " et-al-min="4" et-al-use-first="2"/>
      <substitute><text variable="title" quotes="true"/></substitute>
    </names>
  </macro>
  <citation>
    <layout delimiter=" / ">
      <group delimiter="|">
        <text macro="who"/>
        <group prefix="(" suffix=")"><text value="vol "/><text variable="volume"/></group>
        <choose>
          <if is-numeric="edition"><number variable="edition" form="ordinal"/></if>
          <else><text variable="edition"/></else>
        </choose>
        <choose>
          <if type="book chapter" match="any"><text value="B"/></if>
          <else-if variable="DOI" match="none"><text value="noDOI"/></else-if>
        </choose>
        <date variable="issued"><date-part name="month" form="short" suffix=" "/><date-part name="year"/></date>
        <number variable="volume" form="roman"/>
        <text variable="title" text-case="uppercase" font-weight="bold" vertical-align="sup"/>
        <group delimiter=" "><label variable="page" form="short"/><text variable="page"/></group>
        <text variable="note" display="block" font-variant="small-caps"/>
      </group>
    </layout>
  </citation>)csl"));
    ASSERT_TRUE(style.has_value()) << style.error();
    Entry book;
    book.key = "book";
    book.type = "book";
    // The given names come out as `Aob`, `Bob` and so on; `initialize-with` cuts them to their
    // first letter.
    for (std::string_view family : {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"})
        book.names["author"].push_back(
            Name{std::string(family), std::string(family.substr(0, 1)) + "ob", "", "", "", ""});
    book.variables = {{"edition", "2"},
                      {"volume", "4"},
                      {"title", "Deep thoughts"},
                      {"page", "3-5"},
                      {"note", "light"}};
    book.dates["issued"] = Date{DateParts{2001, 3, 0, 0}, std::nullopt, false, ""};
    Entry article;
    article.key = "article";
    article.type = "article-journal";
    // With no author, volume, page, note or date, this entry takes the paths for missing data: the
    // substitute, the suppressed groups and the `else` branches.
    article.variables = {{"title", "Untitled"}, {"edition", "Second"}};

    Driver driver;
    CitationRequest request;
    request.items.push_back(cite(&book));
    request.items.push_back(cite(&article));
    request.style = &*style;
    request.locale = "en-US";
    driver.citation(request);
    Rendered out = driver.finish(BibliographyRequest{&*style, "en-US", nullptr});
    const auto& elements = out.citations[0].elements;
    // Five authors reach `et-al-min` 4, so the first two are shown, the first of them inverted,
    // and `and="symbol"` has no last name to join. The book has no DOI either, but its type
    // matches first, so it gives "B" and not "noDOI". Edition "2" is numeric and becomes "2nd",
    // while "Second" falls to the `else`. Two items in one request make one citation, joined by
    // the layout's " / ".
    EXPECT_EQ(plain_text(elements),
              "Alpha, A., B. Beta, et al.|(vol 4)|2nd|B|Mar. 2001|iv|DEEP THOUGHTS|pp. 3–5|light"
              " / “Untitled”|Second|noDOI");
    // The title substituted for the author is not printed again; the empty
    // group of the article (no volume) is left out with its affixes.
    ASSERT_EQ(elements.size(), 3u);
    const auto& first = std::get<Container>(elements[0].value);
    EXPECT_EQ(first.cited_item, 0u);
    // The runs carry their formatting; the containers around them say which
    // node set it.
    bool bold_sup = false, bold_sup_span = false, block = false;
    // A `std::function`, because the lambda calls itself by name. `in_block` is handed down, so a
    // run counts as inside a block however deep it lies below the container with `Display::Block`.
    std::function<void(const std::vector<Element>&, bool)> walk =
        [&](const std::vector<Element>& list, bool in_block) {
            for (const Element& e : list) {
                if (const auto* t = std::get_if<Text>(&e.value)) {
                    if (t->text == "DEEP THOUGHTS")
                        bold_sup = t->formatting.font_weight == FontWeight::Bold &&
                                   t->formatting.vertical_align == VerticalAlign::Sup;
                    if (t->text == "light" && in_block)
                        block = t->formatting.font_variant == FontVariant::SmallCaps;
                } else if (const auto* c = std::get_if<Container>(&e.value)) {
                    if (c->formatting.font_weight == FontWeight::Bold &&
                        c->formatting.vertical_align == VerticalAlign::Sup && !c->markup)
                        bold_sup_span = plain_text(c->children) == "DEEP THOUGHTS";
                    walk(c->children, in_block || c->display == Display::Block);
                }
            }
        };
    // Starts below the first cite's container, so a match must come from a node inside the cite.
    // The flags begin as false, so a run or container that is missing altogether fails the checks
    // too.
    walk(first.children, false);
    EXPECT_TRUE(bold_sup);
    EXPECT_TRUE(bold_sup_span);
    EXPECT_TRUE(block);
}

}  // namespace
}  // namespace csl
