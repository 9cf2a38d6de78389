#include <gtest/gtest.h>

#include <functional>

#include "csl/driver.hpp"
#include "csl/style.hpp"

namespace csl {
namespace {

CitationItem cite(const Entry* e) {
    CitationItem item;
    item.entry = e;
    return item;
}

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
    Rendered out = driver.finish(bib);
    ASSERT_EQ(out.citations.size(), 1u);
    EXPECT_EQ(plain_text(out.citations[0].elements), "x");
    EXPECT_FALSE(out.bibliography.has_value());
}

// A style whose macros fan out without end still renders in bounded time.
TEST(Style, FanOutOfMacrosIsBounded) {
    std::string body;
    for (int i = 0; i < 30; ++i) {
        std::string next = "m" + std::to_string(i + 1);
        body += "<macro name=\"m" + std::to_string(i) + "\">";
        for (int k = 0; k < 4; ++k) body += "<text macro=\"" + next + "\"/>";
        body += "</macro>";
    }
    body += R"(<macro name="m30"><text value="x"/></macro>)";
    body += R"(<citation><layout><text macro="m0"/></layout></citation>)";
    auto style = parse_style(style_text(body));
    ASSERT_TRUE(style.has_value()) << style.error();
    Entry entry;
    Driver driver;
    CitationRequest request;
    request.items.push_back(cite(&entry));
    request.style = &*style;
    driver.citation(request);
    Rendered out = driver.finish(BibliographyRequest{&*style, "en", nullptr});
    EXPECT_EQ(out.citations.size(), 1u);
}

// Rendering elements, conditions, group suppression and formatting, on a
// style of our own.
TEST(Style, RenderingElements) {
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
    walk(first.children, false);
    EXPECT_TRUE(bold_sup);
    EXPECT_TRUE(bold_sup_span);
    EXPECT_TRUE(block);
}

}  // namespace
}  // namespace csl
