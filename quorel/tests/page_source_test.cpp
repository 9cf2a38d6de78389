// The page element, page breaks, papers and margins as documents call them:
// the errors of their set rules and constructors, and page-break fields.
#include <gtest/gtest.h>

#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::Errors;
using source_test::run_table;

// A set rule that is accepted wraps the rest of the block, so success reads as "styled(child: [x],
// ..)". A paper name given by position is taken only if it matches exactly: "letter" and "A4" are
// left over and reported as unexpected. The same happens to "a5" when `paper:` is given as well.
// Given by name, a wrong paper fails its cast instead and lists the valid names, so "a4 " with its
// trailing space brings up the long message.
TEST(PageSource, SetRuleErrors) {
    // `flipped` is read before `columns`, so its error is the one expected when both are bad. The
    // binding takes only the physical sides: `start` is refused although it is a horizontal
    // alignment, and so is the combination `left + top`. For margins, `inside` cannot be combined
    // with `right`, but `x` may stand beside `left`, and an empty dictionary is accepted.
    run_table({
        {"{ set page(\"a5\"); [x] }", "styled(child: [x], ..)"},
        {"{ set page(paper: \"a5\", width: auto, margin: (inside: 1cm)); [x] }",
         "styled(child: [x], ..)"},
        {"{ set page(\"a5\", paper: \"a6\"); [x] }", "error: unexpected argument"},
        {"{ set page(\"letter\"); [x] }", "error: unexpected argument"},
        {"{ set page(\"A4\"); [x] }", "error: unexpected argument"},
        {"{ set page(paper: \"a4 \"); [x] }",
         "error: expected \"a0\", \"a1\", \"a2\", \"a3\", \"a4\", \"a5\", \"a6\", \"a7\", \"a8\", "
         "\"a9\", \"a10\", \"a11\", \"iso-b1\", \"iso-b2\", \"iso-b3\", \"iso-b4\", \"iso-b5\", "
         "\"iso-b6\", \"iso-b7\", \"iso-b8\", \"iso-c3\", \"iso-c4\", \"iso-c5\", \"iso-c6\", "
         "\"iso-c7\", \"iso-c8\", \"din-d3\", \"din-d4\", \"din-d5\", \"din-d6\", \"din-d7\", "
         "\"din-d8\", \"sis-g5\", \"sis-e5\", \"ansi-a\", \"ansi-b\", \"ansi-c\", \"ansi-d\", "
         "\"ansi-e\", \"arch-a\", \"arch-b\", \"arch-c\", \"arch-d\", \"arch-e1\", \"arch-e\", "
         "\"jis-b0\", \"jis-b1\", \"jis-b2\", \"jis-b3\", \"jis-b4\", \"jis-b5\", \"jis-b6\", "
         "\"jis-b7\", \"jis-b8\", \"jis-b9\", \"jis-b10\", \"jis-b11\", \"sac-d0\", \"sac-d1\", "
         "\"sac-d2\", \"sac-d3\", \"sac-d4\", \"sac-d5\", \"sac-d6\", \"iso-id-1\", \"iso-id-2\", "
         "\"iso-id-3\", \"asia-f4\", \"jp-shiroku-ban-4\", \"jp-shiroku-ban-5\", "
         "\"jp-shiroku-ban-6\", \"jp-kiku-4\", \"jp-kiku-5\", \"jp-business-card\", "
         "\"cn-business-card\", \"eu-business-card\", \"fr-tellière\", \"fr-couronne-écriture\", "
         "\"fr-couronne-édition\", \"fr-raisin\", \"fr-carré\", \"fr-jésus\", \"uk-brief\", "
         "\"uk-draft\", \"uk-foolscap\", \"uk-quarto\", \"uk-crown\", \"uk-book-a\", "
         "\"uk-book-b\", \"us-letter\", \"us-legal\", \"us-tabloid\", \"us-executive\", "
         "\"us-foolscap-folio\", \"us-statement\", \"us-ledger\", \"us-oficio\", "
         "\"us-gov-letter\", \"us-gov-legal\", \"us-business-card\", \"us-digest\", "
         "\"us-trade\", \"newspaper-compact\", \"newspaper-berliner\", "
         "\"newspaper-broadsheet\", \"presentation-16-9\", or \"presentation-4-3\""},
        {"{ set page(\"fr-jésus\"); [x] }", "styled(child: [x], ..)"},
        {"{ set page(binding: center); [x] }", "error: must be `left` or `right`"},
        {"{ set page(binding: start); [x] }", "error: must be `left` or `right`"},
        {"{ set page(binding: left + top); [x] }", "error: must be `left` or `right`"},
        {"{ set page(binding: \"left\"); [x] }", "error: expected alignment or auto, found string"},
        {"{ set page(binding: right); [x] }", "styled(child: [x], ..)"},
        {"{ set page(columns: 0); [x] }", "error: number must be positive"},
        {"{ set page(flipped: 1, columns: 0); [x] }", "error: expected boolean, found integer"},
        {"{ set page(number-align: center + horizon); [x] }",
         "error: expected `top` or `bottom`, found horizon"},
        {"{ set page(numbering: \"1\", supplement: [p.], header: none, footer: \"f\"); [x] }",
         "styled(child: [x], ..)"},
        {"{ set page(margin: none); [x] }",
         "error: expected auto, relative length, or dictionary, found none"},
        {"{ set page(margin: (inside: 1cm, right: 1cm)); [x] }",
         "error: `inside` and `outside` are mutually exclusive with `left` and `right`"},
        {"{ set page(margin: (top: 1cm, foo: 1cm)); [x] }",
         "error: unexpected key \"foo\", valid keys are \"left\", \"top\", \"right\", "
         "\"bottom\", \"outside\", \"inside\", \"x\", \"y\", and \"rest\""},
        {"{ set page(margin: (x: 1cm, left: 2cm)); set page(margin: (:)); [x] }",
         "styled(child: [x], ..)"},
    });
}

// Calling `page` does not give a page element. With a body alone it gives a sequence of four
// parts, the second being place.flush(), and with a setting such as `width` that sequence is
// wrapped in styles, so func() is `styled`. `page("a5")[x]` shows that a leading paper name and a
// trailing body can both be positional. Read on the function itself, `page.width` is a known field
// that needs a context, while `paper` and `body` are no fields at all.
TEST(PageSource, ConstructorAndFieldNames) {
    // With Errors::first_with_hints only the first error counts, and its hints follow it, each
    // after " | ". The `page.width` row therefore expects one message and two hints.
    run_table(
        {
            {"page()", "error: missing argument: body"},
            {"page(body: [x])", "error: the argument `body` is positional | try removing `body:`"},
            {"page([x], \"letter\")", "error: unexpected argument"},
            {"page(\"a5\")[x].func() == pagebreak", "false"},
            {"page[Hello].children.len()", "4"},
            {"page[Hello].children.at(1) == place.flush()", "true"},
            {"page(width: 5cm)[Hello].func()", "styled"},
            {"page.width",
             "error: can only be used when context is known | try wrapping this in a `context` "
             "expression | the `context` expression should wrap everything that depends on this "
             "function"},
            {"page.paper", "error: function `page` does not contain field `paper`"},
            {"page.body", "error: function `page` does not contain field `body`"},
        },
        Errors::first_with_hints);
}

// A string outside the allowed set lists the choices, and the comparison is exact, so "Odd" fails.
// A value of another type gets the same list with "found integer" added. has("to") is true for an
// explicit none and false when the argument was left out, so a field that was set to none stays
// distinct from one never set.
TEST(PageSource, Pagebreaks) {
    run_table({
        {"pagebreak(to: \"Odd\")", "error: expected \"even\", \"odd\", or none"},
        {"pagebreak(to: 1)", "error: expected \"even\", \"odd\", or none, found integer"},
        {"pagebreak(weak: 1)", "error: expected boolean, found integer"},
        {"pagebreak([x])", "error: unexpected argument"},
        {"pagebreak(to: none).has(\"to\")", "true"},
        {"pagebreak().has(\"to\")", "false"},
        {"pagebreak(to: \"odd\").to", "\"odd\""},
        {"pagebreak(weak: true).weak", "true"},
        {"pagebreak().has(\"boundary\")", "false"},
        {"{ set pagebreak(weak: true, to: \"even\"); [x] }", "styled(child: [x], ..)"},
    });
}

}  // namespace
}  // namespace quorel
