// Bibliographies and citations in compiled documents: loading the sources,
// the style argument, the errors of citations and of the reference list, and
// what citations and entries become.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "quorel/driver/layout_document.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/selector.hpp"
#include "quorel/model/bibliography.hpp"
#include "quorel/model/cite.hpp"
#include "quorel/model/footnote_elements.hpp"
#include "quorel/model/link.hpp"
#include "quorel/model/reference.hpp"
#include "quorel/model/works.hpp"
#include "quorel/query/element_index.hpp"
#include "quorel/query/tracked_index.hpp"
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::FilesHost;

// Compiles whole documents against a small set of in-memory files and checks their errors, their
// warnings and the works built for their bibliography. Compiled does the setup: it builds the
// host, compiles, and ties a pass context to the result, so a test can call the bibliography
// functions directly after the compile. Tests of failures compare the joined messages; tests of
// good output first assert that there are no errors, then look up citations by the location of
// their group.
constexpr const char* refs_bib =
    R"(@book{thornbury, author = {Thornbury, Agnes}, title = {Small Mammals},
  publisher = {Fieldside Press}, year = {2019}}
@article{quill, author = {Quill, Bartholomew}, title = {Night Walks}, journal = {Garden Ecology},
  volume = {12}, pages = {45--61}, year = {2021}}
)";
// Its key differs from both keys in the .bib text, so the two files can be loaded together without
// a duplicate error.
constexpr const char* refs_yaml = R"(moss:
  type: book
  title: Mosses
  author: Moss, Elena
  date: 2020
)";

// One compiled document with all that is needed to query it afterwards. The engine points at this
// object's own sink and tracked introspector, so a Compiled should stay where it was built and not
// be copied.
struct Compiled {
    explicit Compiled(std::string source, std::map<std::string, std::string> extra = {}) {
        // refs.txt has the same content as refs.bib, so only its extension can make it fail.
        // bad.csl is cut off in the middle of a tag.
        std::map<std::string, std::string> files = {{"/main.qrl", std::move(source)},
                                                    {"/refs.bib", refs_bib},
                                                    {"/refs.yml", refs_yaml},
                                                    {"/refs.txt", refs_bib},
                                                    {"/bad.csl", "<style"}};
        // An extra file with the path of a default one replaces it.
        for (auto& [path, text] : extra) files[path] = text;
        host.emplace(std::move(files));
        result.emplace(compile(*host));
        // A failed compile has no introspector, so tracked stays empty and the engine gets a null
        // pointer.
        if (result->output) tracked.emplace(result->output->introspector);
        engine.introspector = tracked ? &*tracked : nullptr;
    }
    // Every error message (each once per diagnostic), joined by " | ".
    std::string errors() const {
        // An empty string means the compile succeeded, which is why tests compare with it before
        // they read any output.
        if (result->output) return "";
        std::string out;
        for (const Diagnostic& d : result->output.error()) {
            if (!out.empty()) out += " | ";
            out += d.message.str();
        }
        return out;
    }
    // Unlike errors, warnings are there whether or not the compile succeeded.
    std::string warnings() const {
        std::string out;
        for (const Diagnostic& d : result->warnings) {
            if (!out.empty()) out += " | ";
            out += d.message.str();
        }
        return out;
    }
    // Gives an empty list after a failed compile, so check errors() first or a count of zero may
    // mislead.
    std::vector<Content> all(const ElementRecord& record) const {
        if (!result->output) return {};
        ContentList found = result->output->introspector.query(Selector::elem(record));
        return std::vector<Content>(found.begin(), found.end());
    }
    // The order of these members matters: they are destroyed from the bottom up, so the engine and
    // the tracker go before the result and host they were built on.
    std::optional<FilesHost> host;
    std::optional<WithWarnings<LaidOutDocument>> result;
    std::optional<TrackedIntrospector> tracked;
    DiagnosticSink sink;
    // The host is not set here. Tests that call bibliography_works set engine.host themselves
    // first.
    PassContext engine{.routines = &process_routines(), .sink = &sink};
};

// The plain text, links included.
std::string text_of(const Content& content) {
    // Links and sequences are opened here, one level per call; other content goes to
    // content_plain_text as it is.
    if (const auto* link = content_as<DirectLinkElem>(content)) return text_of(link->body);
    if (const auto* seq = content_as<SequenceElem>(content)) {
        std::string out;
        for (const Content& child : seq->children) out += text_of(child);
        return out;
    }
    return content_plain_text(content);
}

// Each row compiles one faulty document. Style and form names are matched with their case, so
// `IEEE` and `Prose` are refused. A style such as `nothing.csl` is looked up as a file, but a bare
// `.csl` is taken for an unknown name.
TEST(BibliographySource, LoadingAndArgumentErrors) {
    struct Row {
        const char* source;
        const char* expected;
    };
    const Row rows[] = {
        {"#bibliography()", "missing argument: sources"},
        {"#bibliography(1)", "expected string, bytes, or array, found integer"},
        {"#bibliography(\"missing.bib\")", "file not found (searched at /missing.bib)"},
        {"#bibliography(\"refs.txt\")", "unknown bibliography format (must be .yaml/.yml or .bib)"},
        {"#bibliography((\"refs.bib\", \"refs.bib\"))",
         "duplicate bibliography keys: thornbury, quill"},
        {"#bibliography(bytes(\"@book{, title = {x}}\"))",
         "bibliography contains entry with empty key"},
        {"#bibliography(\"refs.bib\", style: \"IEEE\")", "unknown style: IEEE"},
        {"#bibliography(\"refs.bib\", style: \".csl\")", "unknown style: .csl"},
        {"#bibliography(\"refs.bib\", style: \"nothing.csl\")",
         "file not found (searched at /nothing.csl)"},
        {"#bibliography(\"refs.bib\", style: 1)", "expected string or bytes, found integer"},
        {"#bibliography(\"refs.bib\", full: 1)", "expected boolean, found integer"},
        {"#cite(\"quill\")", "expected label, found string"},
        {"#cite(<quill>, form: \"Prose\")",
         "expected \"normal\", \"prose\", \"full\", \"author\", "
         "\"year\", or none"},
    };
    for (const Row& row : rows) {
        Compiled doc(row.source);
        // Only the start of the joined errors is compared, so a row can leave out the rest of a
        // long message or later errors.
        EXPECT_EQ(doc.errors().substr(0, std::string(row.expected).size()), row.expected)
            << row.source << "\n  got: " << doc.errors();
    }
    // A broken style file is a reader failure placed in the file.
    Compiled bad("#bibliography(\"refs.bib\", style: \"bad.csl\")");
    // The text after the bracket comes from the reader, so the test stops at the bracket.
    EXPECT_TRUE(bad.errors().starts_with("failed to load CSL style (")) << bad.errors();
}

TEST(BibliographySource, CitationErrorsAtEveryGroup) {
    // Every group reports on its own; spaces between citations group them.
    Compiled none("#cite(<quill>) and #cite(<thornbury>) #cite(<quill>)");
    // Three citations but two messages: the word `and` splits off the first, while the last two
    // have only a space between them and form one group.
    EXPECT_EQ(none.errors(),
              "the document does not contain a bibliography | the document does not contain a "
              "bibliography");
    Compiled two("@quill\n#bibliography(\"refs.bib\")\n#bibliography(\"refs.yml\")");
    // One message for the citation and one for each of the two bibliographies.
    EXPECT_EQ(two.errors(),
              "multiple bibliographies are not yet supported | multiple bibliographies are not "
              "yet supported | multiple bibliographies are not yet supported");
    // A group with a missing key fails whole; others are unaffected.
    Compiled missing("#cite(<nope>) @quill and @thornbury\n#bibliography(\"refs.bib\")");
    // `nope` and `quill` share a group, so they fail with one message, and `thornbury` after the
    // `and` adds none.
    EXPECT_EQ(missing.errors(), "key `nope` does not exist in the bibliography");
    // Measured but never placed.
    Compiled measured("#context measure(cite(<quill>))\n#bibliography(\"refs.bib\")");
    EXPECT_EQ(measured.errors(), "cannot format citation in isolation");
}

// The style is valid for citations but has no bibliography part, so the reference list cannot be
// made from it.
TEST(BibliographySource, StyleWithoutBibliography) {
    const std::string style =
        "<style xmlns=\"http://purl.org/net/xbiblio/csl\" class=\"in-text\" version=\"1.0\">"
        "<info><title>Bare</title><id>bare</id></info>"
        "<citation><layout><text variable=\"title\"/></layout></citation></style>";
    Compiled doc("@quill\n#bibliography(\"refs.bib\", style: \"bare.csl\")",
                 {{"/bare.csl", style}});
    EXPECT_EQ(doc.errors(), "CSL style is not suitable for bibliographies");
}

// A deprecated name still compiles, so errors stay empty and the only trace is the warning. The
// exact comparison also shows that it is given once, though the style comes from a set rule. The
// second document uses the new name and must stay silent.
TEST(BibliographySource, DeprecatedStyleNamesWarn) {
    Compiled doc(
        "#set bibliography(style: \"chicago-fullnotes\")\n@quill\n#bibliography(\"refs.bib\")");
    EXPECT_EQ(doc.errors(), "");
    EXPECT_EQ(doc.warnings(),
              "style \"chicago-fullnotes\" has been deprecated in favor of \"chicago-notes\"");
    Compiled plain("#bibliography(\"refs.bib\", style: \"chicago-notes\")");
    EXPECT_EQ(plain.warnings(), "");
}

// Sources are given as bytes, so no file is needed. The style field reads back as the name it
// resolves to, not always as typed: the long name of the institute comes back as `ieee`.
TEST(BibliographySource, FieldsReadBack) {
    source_test::run_table({
        {"bibliography(bytes(\"@book{a, title = {x}}\")).sources.len()", "1"},
        {"bibliography(bytes(\"@book{a, title = {x}}\"), style: \"apa\").style", "\"apa\""},
        {"bibliography(bytes(\"@book{a, title = {x}}\"), style: \"institute-of-electrical-and-"
         "electronics-engineers\").style",
         "\"ieee\""},
        {"bibliography(bytes(\"@book{a, title = {x}}\"), style: \"chicago-notes\").style",
         "\"chicago-fullnotes\""},
        {"bibliography(bytes(\"@book{a, title = {x}}\"), title: none).title", "none"},
        {"cite(<a>, form: none).form", "none"},
        {"cite(<a>, style: auto).style", "auto"},
        {"cite(<a>, style: \"apa\").style", "\"apa\""},
    });
}

TEST(BibliographySource, ReferencesBecomeLinkedCitations) {
    Compiled doc(
        "See @quill[p. 7] and #cite(<thornbury>, form: none).\n"
        "#bibliography((\"refs.bib\", \"refs.yml\"), full: true)");
    // Stops the test here on any error, since the lookups below need a finished document.
    ASSERT_EQ(doc.errors(), "");
    auto bibs = doc.all(BibliographyElem::record());
    ASSERT_EQ(bibs.size(), 1u);
    EXPECT_TRUE(bibliography_has_key(doc.engine, Label{InternedName::intern("moss")}));
    EXPECT_FALSE(bibliography_has_key(doc.engine, Label{InternedName::intern("nobody")}));
    // Needed by bibliography_works; the key checks above ran without it.
    doc.engine.host = &*doc.host;
    auto works = bibliography_works(doc.engine);
    ASSERT_TRUE(works) << works.error().str();
    // Three entries with `full`, numbered in citation order; the uncited one
    // has no link to a citation.
    ASSERT_TRUE((*works)->references);
    const auto& refs = *(*works)->references;
    // `quill` is cited first and `thornbury` second; `moss` is never cited and is listed only
    // because of `full: true`.
    ASSERT_EQ(refs.size(), 3u);
    EXPECT_EQ(text_of(*refs[0].prefix), "[1]");
    EXPECT_TRUE(content_is<DirectLinkElem>(*refs[0].prefix));
    EXPECT_TRUE(content_is<DirectLinkElem>(*refs[1].prefix));  // the hidden citation counts
    EXPECT_FALSE(content_is<DirectLinkElem>(*refs[2].prefix));
    const Location bib_location = *content_location(bibs[0]);
    // The 2 is the entry's number counted from one, for index 1.
    EXPECT_EQ(refs[1].backlink, location_derive(bib_location, 2));
    // The visible citation carries the supplement and links to its entry;
    // the hidden one shows nothing.
    auto groups = doc.all(CiteGroup::record());
    ASSERT_EQ(groups.size(), 2u);
    const auto& first = (*works)->citations.at(*content_location(groups[0]));
    ASSERT_TRUE(first);
    // The supplement follows the number inside the same brackets.
    EXPECT_EQ(text_of(*first), "[1, p. 7]");
    const auto& hidden = (*works)->citations.at(*content_location(groups[1]));
    ASSERT_TRUE(hidden);
    EXPECT_EQ(text_of(*hidden), "");
}

// With a note style the plain reference turns into a footnote, while the prose form has to stay in
// the running sentence. The groups come back in document order, so index 0 is `quill` and index 1
// the prose citation.
TEST(BibliographySource, NoteStylesPutNormalGroupsInFootnotes) {
    Compiled doc(
        "A @quill. B #cite(<thornbury>, form: \"prose\").\n"
        "#bibliography(\"refs.bib\", style: \"chicago-notes\")");
    ASSERT_EQ(doc.errors(), "");
    doc.engine.host = &*doc.host;
    auto works = bibliography_works(doc.engine);
    ASSERT_TRUE(works);
    auto groups = doc.all(CiteGroup::record());
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(content_is<FootnoteElem>(*(*works)->citations.at(*content_location(groups[0]))));
    EXPECT_FALSE(content_is<FootnoteElem>(*(*works)->citations.at(*content_location(groups[1]))));
}

}  // namespace
}  // namespace quorel
