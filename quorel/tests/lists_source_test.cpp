// The three kinds of list as documents write them: their fields, the casts
// of their children, and the values read back.
#include <gtest/gtest.h>

#include "source_eval.hpp"

namespace quorel::source_test {
namespace {

// Set rules run the same casts as constructors, so an empty marker array fails in both. The casts
// go in stages: `terms(5)` fails the outer one, which takes arrays and content, while a string
// passes as content and is then refused for not being a term item. The trailing comma in `(5,)`
// makes an array of one entry, one short of the number and body an enum item needs.
TEST(ListsSource, FieldsAndChildrenFailWithTheirOwnMessages) {
    run_table({
        {"list(marker: ())", "error: array must contain at least one marker"},
        {"set list(marker: ())", "error: array must contain at least one marker"},
        {"list(marker: 5)", "error: expected content, array, or function, found integer"},
        {"list(spacing: \"x\")", "error: expected length or auto, found string"},
        {"enum((5,))", "error: array must contain exactly two entries"},
        {"enum(5)", "error: expected array or content, found integer"},
        {"enum(start: -1)", "error: number must be at least zero"},
        {"enum.item(-1)[x]", "error: number must be at least zero"},
        {"set enum.item(-1)", "error: number must be at least zero"},
        {"set enum.item(\"x\")", "error: unexpected argument"},
        {"enum((-1, [x]))", "error: number must be at least zero"},
        {"enum(numbering: none)", "error: expected string or function, found none"},
        {"terms(\"x\")", "error: expected term item or array"},
        {"terms([x])", "error: expected term item or array"},
        {"terms(5)", "error: expected array or content, found integer"},
        {"terms((1, [b]))", "error: expected content, found integer"},
        {"terms(([a],))", "error: array must contain exactly two entries"},
        {"terms.item([a])", "error: missing argument: description"},
    });
    // In this mode a hint follows its message after a bar; the table below it joins all errors
    // with spaces. There `1` and `2.5` are each reported and `[x]` is accepted, so the cast does
    // not stop at the first bad child.
    run_table({{"list.item(body: [x])",
                "error: the argument `body` is positional | try removing `body:`"}},
              Errors::first_with_hints);
    // Every bad child has its own error.
    run_table({{"enum(1, 2.5, [x])",
                "error: expected array or content, found integer"
                " expected array or content, found float"}},
              Errors::all_with_hints);
}

// A marker array of one entry reads back as that entry, so `([a],)` equals `[a]`, while two
// entries stay an array. Plain values are cast to content: `1` becomes `[1]` and `none` becomes
// `[]`. An item passed in ready-made is kept as it is, which the comparison with `i` shows.
TEST(ListsSource, FieldsReadBack) {
    run_table({
        {"list(marker: ([a],)).marker", "[a]"},
        {"list(marker: [a]).marker == list(marker: ([a],)).marker", "true"},
        {"list(marker: ([a], [b])).marker", "([a], [b])"},
        {"list(marker: (1, 2)).marker", "([1], [2])"},
        {"list(marker: none).marker", "[]"},
        {"list(spacing: 2pt).spacing", "2pt"},
        {"list([a], list.item[b]).children.len()", "2"},
        {"let i = list.item[b]; list([a], i).children.last() == i", "true"},
        {"list(none).children.first().body", "[]"},
        {"enum(numbering: \"a)\").numbering", "\"a)\""},
        {"enum(start: 3).start", "3"},
        {"enum(number-align: start).number-align", "start"},
        {"enum((5, [x])).children.first().number", "5"},
        {"enum((auto, [x])).children.first().number", "auto"},
        {"enum.item(auto)[x].number", "auto"},
        {"enum.item(3)[x].number", "3"},
        {"enum(\"x\").children.first().body", "[x]"},
        {"terms(([a], [b])).children.first().term", "[a]"},
        {"terms((\"a\", \"b\")).children.first().description", "[b]"},
        {"terms(separator: none).separator", "[]"},
    });
}

}  // namespace
}  // namespace quorel::source_test
