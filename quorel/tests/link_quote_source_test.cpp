// Links, quotes and footnotes as documents call them: destinations, bodies and the
// casts of their arguments.
#include <gtest/gtest.h>

#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::run_table;

// Without a body, a string destination supplies one, with the `mailto:` prefix removed; `tel` has
// no colon and stays whole. A label has no such text, so its body must be given. The length limit
// is inclusive: 8000 characters pass and 8001 fail. In a position, the em part of `2pt + 1em` is
// dropped and `2pt` is read back.
TEST(LinkSource, DestinationsAndBodies) {
    run_table({
        {"link(\"mailto:a@b\").body", "[a@b]"},
        {"link(\"mailto:\").body", "[]"},
        {"link(\"tel\").body", "[tel]"},
        {"link(\"https://x.org\").body", "[https://x.org]"},
        {"link(\"a\" * 8000).body.text.len()", "8000"},
        {"link(\"a\" * 8001)", "error: URL is too long"},
        {"link(\"\")[x]", "error: URL must not be empty"},
        {"link(5)[x]", "error: expected string, dictionary, location, or label, found integer"},
        {"link((page: 1, x: 2pt + 1em, y: 0pt))[x].dest", "(page: 1, x: 2pt, y: 0pt)"},
        {"link((page: 0, x: 1pt, y: 0pt))[x]", "error: number must be positive"},
        {"link((page: 1, x: 1pt))[x]", "error: dictionary does not contain key \"y\""},
        {"link(<a>)[x].dest", "<a>"},
        {"link(sym.arrow)[x].dest", "\"→\""},
        {"link(<a>)", "error: missing argument: body"},
        {"link()", "error: missing argument: destination"},
        {"(link(\"https://x\")[a] == link(\"https://x\")[a], link(\"https://x\")[a] == "
         "link(<x>)[a])",
         "(true, false)"},
    });
}

// A string attribution becomes content, while a label stays a label. Fields left out are not
// reported as set: `quotes` is listed when given as `auto`, yet has() is false when it was never
// given.
TEST(QuoteSource, Arguments) {
    run_table({
        {"quote(block: 1)[x]", "error: expected boolean, found integer"},
        {"quote(quotes: 1)[x]", "error: expected boolean or auto, found integer"},
        {"quote(attribution: 5)[x]", "error: expected content, label, or none, found integer"},
        {"quote()", "error: missing argument: body"},
        {"quote(attribution: \"s\")[x].attribution", "[s]"},
        {"quote(attribution: <l>, quotes: auto)[x].fields()",
         "(quotes: auto, attribution: <l>, body: [x])"},
        {"quote[x].has(\"quotes\")", "false"},
    });
}

// A numbering pattern is checked when the element is made, so `x` fails at once, while `*` reads
// back as the string given. An entry needs a footnote: plain content, or a string cast to it, is
// wrapped in one.
TEST(FootnoteSource, Arguments) {
    run_table({
        {"footnote(5)", "error: expected content or label, found integer"},
        {"footnote(numbering: \"x\")[a]", "error: invalid numbering pattern"},
        {"footnote()", "error: missing argument: body"},
        {"footnote(<a>).body", "<a>"},
        {"footnote(numbering: \"*\")[a].numbering", "\"*\""},
        {"footnote.entry(\"x\").note", "footnote(body: [x])"},
        {"footnote.entry(1)", "error: expected content, found integer"},
        {"footnote.entry(gap: 1)[x]", "error: expected length, found integer"},
    });
}

}  // namespace
}  // namespace quorel
