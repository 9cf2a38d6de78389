// The `quotes` of `smartquote` as documents write them.
#include <gtest/gtest.h>

#include "source_eval.hpp"

namespace quorel {
namespace {

// Feeds rows of code to the shared table runner, which compares the repr of each value, or the
// first error message, with the expected text. The first table holds quotes the cast rejects, in
// set rules and constructor calls alike, and ends with a set rule in markup that goes through. The
// second reads accepted quotes back from the field.
TEST(SmartQuoteSource, QuotesCasts) {
    source_test::run_table({
        {"{ set smartquote(quotes: \"abc\") }", "error: expected 2 characters, found 3 characters"},
        {"{ set smartquote(quotes: \"a\") }", "error: expected 2 characters, found 1 character"},
        {"{ set smartquote(quotes: (\"a\",)) }", "error: expected 2 quotes, found 1 quote"},
        {"{ set smartquote(quotes: (triple: \"ab\")) }",
         "error: unexpected key \"triple\", valid keys are \"double\" and \"single\""},
        {"{ set smartquote(quotes: 1) }",
         "error: expected dictionary, array, string, or auto, found integer"},
        {"{ set smartquote(quotes: (double: 1)) }",
         "error: expected array, string, or auto, found integer"},
        {"{ set smartquote(quotes: (\"a\", 1)) }", "error: expected string, found integer"},
        {"smartquote(quotes: \"abc\")", "error: expected 2 characters, found 3 characters"},
        {"[#set smartquote(quotes: \"abc\")]", "error: expected 2 characters, found 3 characters"},
        {"[#set smartquote(quotes: (\"«\", \"»\")); \"x\"]",
         "styled(child: sequence(\n  [ ],\n  smartquote(double: true),\n  [x],\n  "
         "smartquote(double: true),\n), ..)"},
    });
}

// Accepted quotes are normalized to a dictionary: "()" splits into an opening and a closing mark
// for `double` and leaves `single` at auto. That is why the string, array and dictionary spellings
// compare equal. Marks given in an array may be longer than one character, and a plain auto is not
// expanded.
TEST(SmartQuoteSource, QuotesReadBack) {
    source_test::run_table({
        {"smartquote(quotes: \"()\").quotes", "(double: (\"(\", \")\"), single: auto)"},
        {"smartquote(quotes: (single: (\"[[\", \"]]\"))).quotes",
         "(double: auto, single: (\"[[\", \"]]\"))"},
        {"smartquote(quotes: (double: sym.quote.l.double + sym.quote.r.double)).quotes",
         "(double: (\"“\", \"”\"), single: auto)"},
        {"smartquote(quotes: auto).quotes", "auto"},
        {"smartquote(quotes: \"()\") == smartquote(quotes: (\"(\", \")\"))", "true"},
        {"smartquote(quotes: \"()\") == smartquote(quotes: \"[]\")", "false"},
        {"smartquote(quotes: \"()\") == smartquote(quotes: (double: \"()\", single: auto))",
         "true"},
    });
}

}  // namespace
}  // namespace quorel
