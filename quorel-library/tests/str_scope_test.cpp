// The str type's methods called through their records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/args_casts.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/str_scope.hpp"

using namespace quorel;
using namespace quorel::testing;

namespace {

std::string outcome(const DiagResult<Value>& result) {
    return result ? repr_value(*result).str() : "error: " + error_text(result);
}

DiagResult<Value> show_match_entry(PassContext&, const Context&, Arguments& args) {
    Value match = QTRY(expect_positional<AnyValue>(args, "match"));
    return Value(SharedString("<" + repr_value(match).str() + ">"));
}
constexpr NativeFuncRecord kShow{.name = "show", .call = &show_match_entry};

}  // namespace

TEST(StrScope, MethodsInOrderAndCallable) {
    static const Scope scope = build_str_scope();
    std::string names;
    for (const auto& entry : scope.entries()) names += entry.name.str() + " ";
    EXPECT_EQ(names,
              "len first last at slice clusters codepoints to-unicode from-unicode normalize "
              "contains starts-with ends-with find position replace split rev ");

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
    };
    for (const Case& c : cases) {
        Harness harness;
        EXPECT_EQ(outcome(harness.call(method(scope, c.method), c.args)), c.expected) << c.method;
    }
}
