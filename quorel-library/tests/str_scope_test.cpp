// The str type's methods called through their records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/param_info.hpp"
#include "quorel/foundations/regex.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/str_scope.hpp"
#include "quorel/foundations/value_compare.hpp"
#include "quorel/layout/geometry_scope.hpp"

using namespace quorel;
using namespace quorel::testing;

namespace {

// Turns either result into one text to compare. A success goes through repr, so a string result
// keeps its quotes and cannot be mistaken for the bare "error: " text of a failure.
std::string outcome(const DiagResult<Value>& result) {
    return result ? repr_value(*result).str() : "error: " + error_text(result);
}

// Echoes the repr of whatever replace passes to its callback, so the expected text shows the whole
// match dictionary.
DiagResult<Value> show_match_entry(PassContext&, const Context&, Arguments& args) {
    Value match = QTRY(expect_positional<AnyValue>(args, "match"));
    return Value(SharedString("<" + repr_value(match).str() + ">"));
}
// The function value is built from the address of this record, so the record needs static storage.
// Only the name and the entry point are filled in.
constexpr NativeFuncRecord kShow{.name = "show", .call = &show_match_entry};

// Returns an integer on purpose, to show that replace insists on a string from its callback.
DiagResult<Value> give_int_entry(PassContext&, const Context&, Arguments& args) {
    QTRY(expect_positional<AnyValue>(args, "match"));
    return Value(int64_t{1});
}
constexpr NativeFuncRecord kGiveInt{.name = "give-int", .call = &give_int_entry};

// The pattern must compile, since the result is dereferenced without a check.
Value re(std::string_view pattern) {
    return Value(*build_regex(pattern));
}
Value align(HAlignment h) {
    return alignment_value(Alignment::h(h));
}

}  // namespace

TEST(StrScope, MethodsInOrderAndCallable) {
    static const Scope scope = build_str_scope();
    std::string names;
    // Each name is followed by a space, so the expected text ends in one too.
    for (const auto& entry : scope.entries()) names += entry.name.str() + " ";
    EXPECT_EQ(names,
              "len first last at slice clusters codepoints to-unicode from-unicode normalize "
              "contains starts-with ends-with find position match matches replace trim split rev ");

    // The first argument is the string itself. Lengths and indices count UTF-8 bytes: "héllo" has
    // 6 because its second letter takes two, and index 1 of "é!" falls inside a letter, which a
    // default does not excuse. Splitting at an empty text cuts around every character and at both
    // ends, so "abc" gives five parts. In a replacement text "$1" is plain text and not a
    // reference to a group. A group that took no part in a match is captured as none.
    struct Case {
        const char* method;
        std::vector<Arg> args;
        std::string expected;
    } cases[] = {
        {"len", {str("héllo")}, "6"},
        {"slice",
         {str("hello"), integer(6)},
         "error: string index out of bounds (index: 6, len: 5)"},
        {"at",
         {str("é!"), integer(1), named("default", integer(0))},
         "error: string index 1 is not a character boundary"},
        {"first", {str("")}, "error: string is empty"},
        {"split", {str("abc"), str("")}, "(\"\", \"a\", \"b\", \"c\", \"\")"},
        {"replace", {str("aaa"), str("a"), str("b"), named("count", integer(2))}, "\"bba\""},
        {"replace",
         {str("ab"), str("b"), Value(Function{FunctionRepr(&kShow), kCallSpan})},
         "\"a<(start: 1, end: 2, text: \\\"b\\\", captures: ())>\""},
        {"contains", {str("abc"), str("bc")}, "true"},
        {"rev", {str("abc")}, "\"cba\""},
        {"len", {integer(1)}, "error: expected string, found integer"},
        {"match",
         {str("xab"), re("(a)(z)?")},
         "(start: 1, end: 2, text: \"a\", captures: (\"a\", none))"},
        {"match", {str("xab"), str("q")}, "none"},
        {"matches",
         {str("a1b22"), re("\\d+")},
         "(\n  (start: 1, end: 2, text: \"1\", captures: ()),\n  (start: 3, end: 5, text: "
         "\"22\", captures: ()),\n)"},
        {"trim", {str("aaXaa"), re("a")}, "\"X\""},
        {"trim", {str("aaXaa"), re("a"), named("repeat", Value(false))}, "\"aXa\""},
        {"trim", {str("aXa"), str("a"), named("at", align(HAlignment::Start))}, "\"Xa\""},
        {"trim", {str("aaa"), str("aa")}, "\"a\""},
        {"trim", {str(" a ")}, "\"a\""},
        {"trim",
         {str("a"), str("a"), named("at", align(HAlignment::Center))},
         "error: expected either `start` or `end`"},
        {"trim", {str("a"), named("at", str("start"))}, "error: expected alignment, found string"},
        {"trim", {str("a"), named("repeat", integer(1))}, "error: expected boolean, found integer"},
        {"ends-with", {str("aab"), re("ab|aa")}, "true"},
        {"replace", {str("abc"), re("(b)"), str("$1")}, "\"a$1c\""},
        {"replace",
         {str("ab"), str("b"), Value(Function{FunctionRepr(&kGiveInt), kCallSpan})},
         "error: expected string, found integer"},
        {"replace",
         {str("ab"), str("b"), Value(Type(NativeTypeId::str))},
         "error: expected "
         "integer, float, decimal, version, bytes, label, type, or string, found dictionary"},
    };
    // Trimming repeats unless told not to: "aaXaa" becomes "X", or "aXa" with repeat off. Trimming
    // "aa" from "aaa" leaves one letter, too short for another match. For ends-with, a search
    // through "aab" meets "aa" first, which stops short of the end, yet the answer is true because
    // "ab" does reach it. Each row gets its own Harness, so no row depends on an earlier one.
    for (const Case& c : cases) {
        Harness harness;
        EXPECT_EQ(outcome(harness.call(method(scope, c.method), c.args)), c.expected) << c.method;
    }
}

TEST(StrScope, RecordsDescribeTheirParameters) {
    // The names each record lists, in the order the method reads them.
    static const Scope scope = build_str_scope();
    // Methods called on a string list it as "self"; to-unicode and from-unicode name their one
    // argument instead.
    struct Case {
        const char* method;
        std::string names;
    } cases[] = {
        {"len", "self"},
        {"at", "self index default"},
        {"slice", "self start end count"},
        {"to-unicode", "character"},
        {"from-unicode", "value"},
        {"normalize", "self form"},
        {"match", "self pattern"},
        {"replace", "self pattern replacement count"},
        {"trim", "self pattern at repeat"},
        {"split", "self pattern"},
    };
    for (const Case& c : cases) {
        const NativeFuncRecord& record = method(scope, c.method);
        // Has to stop the test here, because params is called right below and may not be null.
        ASSERT_TRUE(record.params && record.returns) << c.method;
        std::string names;
        for (const ParameterInfo& p : record.params())
            names += (names.empty() ? "" : " ") + std::string(p.name);
        EXPECT_EQ(names, c.names) << c.method;
    }
    // Goes through all the string records, not just the ones in the table above.
    for (const NativeFuncRecord& record : str_method_records())
        EXPECT_TRUE(record.params && record.returns && record.call) << record.name;
    // Parameters are picked by position, so these indices follow the order in the table: 1 is the
    // pattern, 3 is repeat. Reordering the parameters means changing them here too.
    const auto& trim = method(scope, "trim").params();
    EXPECT_TRUE(values_equal(trim[3].default_value(), Value(true)));
    EXPECT_FALSE(trim[1].required);
    EXPECT_TRUE(method(scope, "replace").params()[2].required);
}

TEST(BytesScope, MethodsThroughTheirRecords) {
    static const Scope scope = build_bytes_scope();
    std::string names;
    for (const auto& entry : scope.entries()) names += entry.name.str() + " ";
    EXPECT_EQ(names, "len at slice ");
    // Unlike the string methods, each bytes method takes "self" as its first parameter.
    for (const NativeFuncRecord& record : bytes_method_records())
        EXPECT_TRUE(record.params && record.returns && record.params()[0].name == "self")
            << record.name;
    // Four ASCII letters give four bytes, 97 to 100.
    Value four = Value(*cast_to_bytes(str("abcd")));
    // Index -1 counts from the end and yields 100, the byte of "d". A default is returned as it
    // is, even when it is a string and not a byte. The repr of a slice shows only its length, so
    // the slice row checks how many bytes were taken, not which ones.
    struct Case {
        const char* method;
        std::vector<Arg> args;
        std::string expected;
    } cases[] = {
        {"len", {four}, "4"},
        {"at", {four, integer(-1)}, "100"},
        {"at",
         {four, integer(4)},
         "error: byte index out of bounds (index: 4, len: 4) and no default value was specified"},
        {"at", {four, integer(4), named("default", str("d"))}, "\"d\""},
        {"slice", {four, integer(1), named("count", integer(2))}, "bytes(2)"},
        {"slice", {four, integer(5)}, "error: byte index out of bounds (index: 5, len: 4)"},
        {"len", {}, "error: missing argument: self"},
    };
    // An empty argument list, as in the last row, must produce the missing argument message for
    // "self".
    for (const Case& c : cases) {
        Harness harness;
        EXPECT_EQ(outcome(harness.call(method(scope, c.method), c.args)), c.expected) << c.method;
    }
}
