// The `document` element as documents call it: it takes set rules only, and
// its set rule casts each field.
#include <gtest/gtest.h>

#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::run_table;

TEST(DocumentSource, SetRuleOnly) {
    run_table({
        {"document()", "error: can only be used in set rules"},
        {"document(title: [x])", "error: can only be used in set rules"},
        {"{ set document(title: \"x\", author: \"A\", keywords: (\"k\", sym.arrow), date: none); "
         "[x] }",
         "styled(child: [x], ..)"},
        {"{ set document(author: (\"a\", 1)); [x] }", "error: expected string, found integer"},
        {"{ set document(date: 1); [x] }",
         "error: expected datetime, none, or auto, found integer"},
        {"{ set document(keywords: 5); [x] }", "error: expected string or array, found integer"},
        {"{ set document(title: 5); [x] }", "error: expected content or none, found integer"},
        {"{ set document(subject: \"x\"); [x] }", "error: unexpected argument: subject"},
    });
}

}  // namespace
}  // namespace quorel
