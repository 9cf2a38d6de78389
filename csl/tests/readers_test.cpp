/*
 * Feeds literal BibLaTeX and YAML bibliographies to `read_biblatex` and `read_yaml_bibliography`
 * and checks what comes back. Both return either a library or an error, so a test asserts
 * `has_value()` before it dereferences the result or asks for the error. A library's entries
 * answer under CSL names such as `article-journal` and `container-title`, whatever the source
 * called them. BibLaTeX errors come as a list with byte ranges, a YAML error comes alone with
 * line, column and offset.
 */
#include <gtest/gtest.h>

#include "csl/readers.hpp"

namespace csl {
namespace {

// The entries are `knuth84`, `lamport`, `part` and `proc`. The free text, the `@string` and the
// `@comment` add none, even though the text has an `@` in an address and the comment wraps
// something that looks like an entry.
TEST(Biblatex, EntriesFieldsNamesAndDates) {
    constexpr std::string_view source = R"(
Some text outside entries is ignored, also an address like someone@example.org.
@string{acm = "Association for Computing Machinery"}
@comment{ @article{ignored, title = {no}} }
@Article{knuth84,
  author  = {Donald E. Knuth and van Gogh, Vincent and {World Health Organization} and M{\"u}ller, J{\"o}rg and others},
  title   = {Literate {P}rogramming},
  subtitle = "A Study",
  journal = acm # " Journal",
  year    = 1984, % the year of the journal issue
  month   = may,
  volume  = 27,
  number  = {2},
  pages   = {97--111},
  doi = {10.1093/comjnl/27.2.97},
}
% a comment line
@book(lamport, author = "Leslie Lamport", title = {\LaTeX: A Document Preparation System}, date = {1994-05/1995}, publisher = {Addison\&Wesley},)
@inproceedings{part, crossref = {proc}, title = {A part}}
@proceedings{proc, title = {The Proceedings}, year = 2000}
)";
    auto library = read_biblatex(source);
    ASSERT_TRUE(library.has_value()) << library.error().front().message;
    ASSERT_EQ(library->entries.size(), 4u);
    const Entry& knuth = library->entries[0];
    EXPECT_EQ(knuth.key, "knuth84");
    EXPECT_EQ(knuth.type, "article-journal");
    // Titles keep protected case as no-case spans.
    EXPECT_EQ(*knuth.variable("title"),
              "Literate <span class=\"nocase\">P</span>rogramming: A Study");
    EXPECT_EQ(*knuth.variable("container-title"), "Association for Computing Machinery Journal");
    EXPECT_EQ(*knuth.variable("page"), "97–111");
    EXPECT_EQ(*knuth.variable("issue"), "2");
    EXPECT_EQ(*knuth.variable("DOI"), "10.1093/comjnl/27.2.97");
    // `year = 1984` and `month = may` merge into one date; a part the entry lacks stays 0.
    EXPECT_EQ(knuth.date("issued")->start, (DateParts{1984, 5, 0, 0}));
    const auto& authors = *knuth.name_list("author");
    // The closing `others` adds no name to the list.
    ASSERT_EQ(authors.size(), 4u);
    EXPECT_EQ(authors[0].given, "Donald E.");
    EXPECT_EQ(authors[0].family, "Knuth");
    EXPECT_EQ(authors[1].non_dropping_particle, "van");
    EXPECT_EQ(authors[1].family, "Gogh");
    EXPECT_EQ(authors[2].literal, "World Health Organization");
    EXPECT_EQ(authors[3].family, "Müller");
    EXPECT_EQ(authors[3].given, "Jörg");

    const Entry& lamport = library->entries[1];
    EXPECT_EQ(lamport.type, "book");
    EXPECT_EQ(*lamport.variable("title"), "LaTeX: A Document Preparation System");
    EXPECT_EQ(*lamport.variable("publisher"), "Addison&Wesley");
    const Date& issued = *lamport.date("issued");
    EXPECT_EQ(issued.start, (DateParts{1994, 5, 0, 0}));
    ASSERT_TRUE(issued.end.has_value());
    EXPECT_EQ(issued.end->year, 1995);

    // `part` has no container title or date of its own: both come through `crossref` from `proc`.
    // That entry stands later in the source, so the lookup can't be limited to entries already
    // read.
    const Entry& part = library->entries[2];
    EXPECT_EQ(part.type, "paper-conference");
    EXPECT_EQ(*part.variable("container-title"), "The Proceedings");
    EXPECT_EQ(part.date("issued")->start.year, 2000);
}

TEST(Biblatex, AccentCommands) {
    auto library = read_biblatex(
        R"(@misc{a, title = {\'{e}\`a\^o\~n\c{c}\v{s}\H{o}\ss{} \o\ae~x---y \aa\l\k{a}\u{g}\r{u}\'\i}})");
    ASSERT_TRUE(library.has_value());
    // The empty group in `\ss{}` ends the command, so the space after it survives. `~` becomes
    // U+00A0, `---` an em dash, and `\'\i` gives a single `í`.
    EXPECT_EQ(*library->entries[0].variable("title"), "éàôñçšőß øæ\u00A0x—y åłąğůí");

    // Accents nested without end are kept, not followed down.
    std::string deep = "@misc{a, title = {";
    // At 100,000 levels, a reader that recursed once per level could run out of stack.
    for (int i = 0; i < 100000; ++i) deep += "\\'{";
    deep += "e";
    for (int i = 0; i < 100000; ++i) deep += "}";
    deep += "}}";
    auto nested = read_biblatex(deep);
    ASSERT_TRUE(nested.has_value());
    EXPECT_FALSE(nested->entries[0].variable("title")->empty());
}

TEST(Biblatex, EmptyNamesAreDropped) {
    auto library = read_biblatex("@misc{a, author = {~ and Doe, J. and { }}, editor = {~}}");
    ASSERT_TRUE(library.has_value());
    ASSERT_NE(library->entries[0].name_list("author"), nullptr);
    EXPECT_EQ(library->entries[0].name_list("author")->size(), 1u);
    // `~` counts as blank, so `editor` has no name left, and the lookup gives null rather than an
    // empty list.
    EXPECT_EQ(library->entries[0].name_list("editor"), nullptr);
}

// Text outside entries is skipped, so YAML-like input succeeds with no entries instead of failing.
TEST(Biblatex, TextWithoutEntriesIsAnEmptyLibrary) {
    auto library = read_biblatex("key: value\nother: [1, 2]\n");
    ASSERT_TRUE(library.has_value());
    EXPECT_TRUE(library->entries.empty());
}

TEST(Biblatex, ErrorsCarryTheirByteRange) {
    struct Case {
        std::string_view source;
        std::string_view message;
        std::size_t start;
        std::size_t end;
        BiblatexError::Kind kind;
    };
    // `end` is exclusive: `nosuch` fills bytes 20 to 25, hence 20 and 26. An unclosed brace is
    // placed at the brace that opens it, a bad date at its whole field, from the `d` at 9 to the
    // closing brace at 21. `Parse` marks broken syntax, `Type` a value that is well formed but
    // can't be used.
    const Case cases[] = {
        {"@article{a, title = {open", "unclosed brace", 20, 21, BiblatexError::Kind::Parse},
        {"@article{a, title {x}}", "expected `=`", 18, 19, BiblatexError::Kind::Parse},
        {"@article{a, title = nosuch}", "unknown abbreviation `nosuch`", 20, 26,
         BiblatexError::Kind::Type},
        {"@misc{a, date = {20x1}}", "invalid date `20x1` in field `date`", 9, 22,
         BiblatexError::Kind::Type},
    };
    for (const Case& c : cases) {
        auto library = read_biblatex(c.source);
        ASSERT_FALSE(library.has_value()) << c.source;
        const BiblatexError& error = library.error().front();
        EXPECT_EQ(error.message, c.message) << c.source;
        EXPECT_EQ(error.start, c.start) << c.source;
        EXPECT_EQ(error.end, c.end) << c.source;
        EXPECT_EQ(error.kind, c.kind) << c.source;
    }
}

TEST(Biblatex, AbbreviationsThatDoubleAreBounded) {
    std::string source = "@string{a0 = \"xxxxxxxx\"}\n";
    // Each abbreviation is the previous one twice, so `a30` would take 8 * 2^30 bytes, or 8 GiB.
    // The limit is the source's size plus 2^20: `a17` has exactly 2^20 bytes and still fits, `a18`
    // is the first that doesn't.
    for (int i = 1; i <= 30; ++i)
        source += "@string{a" + std::to_string(i) + " = a" + std::to_string(i - 1) + " # a" +
                  std::to_string(i - 1) + "}\n";
    source += "@book{k, title = a30}\n";
    auto library = read_biblatex(source);
    ASSERT_FALSE(library.has_value());
    const BiblatexError& error = library.error().front();
    EXPECT_EQ(error.message, "abbreviations expand this value past " +
                                 std::to_string(source.size() + (1 << 20)) + " bytes");
    EXPECT_EQ(error.kind, BiblatexError::Kind::Type);
}

// `a` fails at `junk` and `c` at the undefined `zz`, while `b` between them adds no error. A
// single broken entry is enough to withhold the library.
TEST(Biblatex, ReadingGoesOnAfterABrokenEntry) {
    auto library =
        read_biblatex("@misc{a, title = {x} junk}\n@misc{b, title = {y}}\n@misc{c, title = zz}");
    ASSERT_FALSE(library.has_value());
    EXPECT_EQ(library.error().size(), 2u);
}

TEST(Yaml, EntriesOfTheFormat) {
    constexpr std::string_view source = R"(
turing:
  type: article
  title: On Computable Numbers
  author: ["Turing, Alan M.", {name: Church, given-name: Alonzo}]
  date: 1937-01
  page-range: 230-265
  serial-number:
    doi: 10.1112/plms/s2-42.1.230
  parent:
    type: periodical
    title: Proceedings of the London Mathematical Society
    volume: 42
    issue: 1
book:
  type: Book
  title: The Book
  author: van Rossum, Guido
  date: 2001
  publisher:
    name: Press
    location: Amsterdam
  url: {value: "https://example.org", date: 2020-02-03}
)";
    auto library = read_yaml_bibliography(source);
    ASSERT_TRUE(library.has_value()) << library.error().message;
    ASSERT_EQ(library->entries.size(), 2u);
    const Entry& turing = library->entries[0];
    EXPECT_EQ(turing.key, "turing");
    // The source says just `article`; the `periodical` parent makes it a journal article. The
    // parent also supplies the container title and the volume.
    EXPECT_EQ(turing.type, "article-journal");
    EXPECT_EQ(*turing.variable("container-title"),
              "Proceedings of the London Mathematical Society");
    EXPECT_EQ(*turing.variable("volume"), "42");
    EXPECT_EQ(*turing.variable("page"), "230-265");
    EXPECT_EQ(*turing.variable("DOI"), "10.1112/plms/s2-42.1.230");
    EXPECT_EQ(turing.date("issued")->start, (DateParts{1937, 1, 0, 0}));
    ASSERT_EQ(turing.name_list("author")->size(), 2u);
    // An author may be a "family, given" string or a mapping with `name` and `given-name`, and one
    // list can mix the two.
    EXPECT_EQ((*turing.name_list("author"))[0].given, "Alan M.");
    EXPECT_EQ((*turing.name_list("author"))[1].family, "Church");
    const Entry& book = library->entries[1];
    EXPECT_EQ(book.type, "book");
    EXPECT_EQ((*book.name_list("author"))[0].non_dropping_particle, "van");
    EXPECT_EQ((*book.name_list("author"))[0].family, "Rossum");
    EXPECT_EQ(*book.variable("publisher-place"), "Amsterdam");
    EXPECT_EQ(*book.variable("URL"), "https://example.org");
    // The date inside `url` is the day of access and stays apart from the entry's own `date`,
    // which is `issued`.
    EXPECT_EQ(book.date("accessed")->start, (DateParts{2020, 2, 3, 0}));
}

TEST(Yaml, ErrorsWithPositions) {
    struct Case {
        std::string_view source;
        std::string_view message;
        std::size_t line;
        std::size_t column;
    };
    const Case cases[] = {
        {"a:\n  title: [unclosed\n", "end of sequence flow not found", 3, 1},
        {"- just\n- a list\n", "expected a mapping from keys to entries", 1, 1},
        {"a:\n  titel: x\n", "unknown field `titel`", 2, 3},
        {"a: 5\n", "entry `a` must be a mapping of fields", 1, 4},
        {"a:\n  date: 2020-13\n", "invalid month in date `2020-13`", 2, 9},
        // An entry that is its own parent through an alias.
        {"a: &a\n  title: T\n  parent: *a\n", "parents nest more than 64 levels deep", 1, 4},
    };
    for (const Case& c : cases) {
        auto library = read_yaml_bibliography(c.source);
        ASSERT_FALSE(library.has_value()) << c.source;
        EXPECT_EQ(library.error().message, c.message) << c.source;
        EXPECT_EQ(library.error().line, c.line) << c.source;
        EXPECT_EQ(library.error().column, c.column) << c.source;
        EXPECT_TRUE(library.error().offset.has_value());
    }
}

}  // namespace
}  // namespace csl
