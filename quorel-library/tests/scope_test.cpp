/*
 * Checks name lookup from the bottom up: a single Scope as a map that keeps insertion order, then
 * the Binding it stores, then the Scopes stack that searches local scopes before a library. The
 * binding tests show that a binding's kind decides whether binding_write hands out a pointer to
 * the value or an error. The fixture builds a small library with separate global and math modules,
 * and its tests follow lookups through the local, global, math and std routes. Where a lookup
 * fails, the error is compared together with its hints.
 */
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/scopes.hpp"
#include "quorel/foundations/type_scopes.hpp"

namespace quorel {
namespace {

// Copies a message and its hints into owned strings, in order, so a test can compare the whole
// list at once; element 0 is the error itself.
std::vector<std::string> texts(const HintedMessage& message) {
    std::vector<std::string> out;
    for (const auto& text : message) out.emplace_back(text.view());
    return out;
}

TEST(Scope, RedefiningKeepsThePositionAndTakesTheNewValue) {
    Scope scope;
    scope.set_category(Category::math);
    scope.define("a", Value(int64_t{1}));
    scope.define("b", Value(int64_t{2}));
    // From here on new bindings get no category, so the redefinition of a can be told apart from
    // b, which keeps math.
    scope.clear_category();
    scope.define("a", Value(int64_t{3}));
    ASSERT_EQ(scope.size(), 2u);
    EXPECT_EQ(scope.entries()[0].name, "a");
    EXPECT_EQ(scope.entries()[0].binding.value.get<int64_t>(), 3);
    EXPECT_EQ(scope.entries()[1].name, "b");
    EXPECT_EQ(scope.get("b")->category, Category::math);
    EXPECT_EQ(scope.get("a")->category, std::nullopt);  // stamped with the category at the time
    EXPECT_TRUE(scope.get("a")->span.is_detached());
    EXPECT_EQ(scope.get("c"), nullptr);
    EXPECT_FALSE(empty_scope().deduplicate());
    EXPECT_EQ(empty_scope().category(), std::nullopt);

    // Static because the function value holds the record's address, as the pointer comparison
    // below shows, so the record has to outlive the scope.
    static const NativeFuncRecord record{"panic", "Panic", "", {}};
    auto& bound = scope.define_native_function(record);
    EXPECT_EQ(std::get<const NativeFuncRecord*>(bound.value.get<Function>().repr), &record);
    EXPECT_EQ(scope.entries().back().name, "panic");
}

// The member scopes the library builds for its types are library scopes:
// the flag goes into their hash, so a scope built by a local loop without it
// would hash unlike its peers. Types with neither constructor nor members
// have the plain empty scope.
TEST(Scope, TypeMemberScopesAreDeduplicating) {
    // The types expected to have the plain empty scope; each other native type must carry the
    // flag.
    const std::set<std::string_view> plain = {"styles", "ratio", "auto",     "module",
                                              "bool",   "none",  "relative", "fraction"};
    for (const NativeTypeRecord& record : native_types()) {
        const Scope& scope = type_scope(Type(record));
        EXPECT_EQ(scope.category(), std::nullopt) << record.name;
        if (plain.contains(record.name)) {
            EXPECT_EQ(scope.size(), 0u) << record.name;
            EXPECT_FALSE(scope.deduplicate()) << record.name;
        } else {
            EXPECT_TRUE(scope.deduplicate()) << record.name;
        }
    }
    // These types have an empty scope too but are not in the plain set, so they must carry the
    // flag. An empty scope alone does not tell the two groups apart.
    for (std::string_view name :
         {"symbol", "tiling", "regex", "label", "stroke", "type", "decimal"}) {
        // Stays null when no record has the name, and the assertion then stops the test before the
        // pointer is read.
        const NativeTypeRecord* record = nullptr;
        for (const NativeTypeRecord& r : native_types())
            if (r.name == name) record = &r;
        ASSERT_NE(record, nullptr) << name;
        EXPECT_EQ(type_scope(Type(*record)).size(), 0u) << name;
    }

    Scope members = empty_member_scope();
    EXPECT_TRUE(members.deduplicate());
    EXPECT_EQ(members.size(), 0u);
    EXPECT_EQ(members.category(), std::nullopt);
    auto scope_hash = [](const Scope& scope) {
        Hasher128 h;
        hash_scope(scope, h);
        return h.finish128();
    };
    // Both scopes are empty and have no category, so the flag is what sets their hashes apart.
    EXPECT_NE(scope_hash(members), scope_hash(empty_scope()));
    members.define("x", Value(int64_t{1}));
    members.define("y", Value(int64_t{2}));
    // The flag does not change redefinition: x keeps slot 0, takes the value 3, and the size stays
    // at 2.
    members.define("x", Value(int64_t{3}));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members.entries()[0].name, "x");
    EXPECT_EQ(members.entries()[0].binding.value.get<int64_t>(), 3);
}

TEST(Scope, LargeScopesFindEveryNameInOrder) {
    Scope scope;
    // 37 and 100 share no factor, so the formula yields each number from 0 to 99 once, in the
    // scattered order 0, 37, 74, 11 and so on.
    for (int i = 0; i < 100; ++i)
        scope.define("n" + std::to_string((i * 37) % 100), Value(int64_t{i}));
    ASSERT_EQ(scope.size(), 100u);
    // The same formula gives the name defined at step i, so the value and the entry's index must
    // both be i. For i = 3 that is 111 % 100, so n11 holds 3 and sits in slot 3.
    for (int i = 0; i < 100; ++i) {
        auto name = "n" + std::to_string((i * 37) % 100);
        ASSERT_NE(scope.get(name), nullptr) << name;
        EXPECT_EQ(scope.get(name)->value.get<int64_t>(), i);
        EXPECT_EQ(scope.entries()[i].name, name);
    }
    EXPECT_EQ(scope.get("n100"), nullptr);
    // n5 was defined at step 65, since 65 * 37 = 2405. This replaces its integer with a boolean
    // and must not grow the scope.
    scope.define("n5", Value(true));
    EXPECT_EQ(scope.size(), 100u);
    EXPECT_TRUE(scope.get("n5")->value.get<bool>());
    // The copy has to answer lookups by name itself, including the value replaced just above.
    Scope copy = scope;
    EXPECT_TRUE(copy.get("n5")->value.get<bool>());
}

TEST(Binding, CapturedBindingsAreReadOnly) {
    Binding normal{Value(int64_t{1})};
    auto written = binding_write(normal);
    ASSERT_TRUE(written.has_value());
    // Success yields the address of the binding's own value, so writing through it changes that
    // binding and not a copy.
    EXPECT_EQ(*written, &normal.value);

    // Both capture kinds refuse the write; the kind only decides which surrounding construct the
    // message names.
    Binding closure(Value(), NodeSpan::detached(), BindingKind::captured_by_closure);
    EXPECT_EQ(binding_write(closure).error(),
              "variables from outside the function are read-only and cannot be modified");
    Binding context(Value(), NodeSpan::detached(), BindingKind::captured_by_context);
    EXPECT_EQ(binding_write(context).error(),
              "variables from outside the context expression are read-only and cannot be modified");
}

// A captured copy takes the capture kind and keeps everything else; its
// deprecation is a record of its own.
TEST(Binding, CapturedCopies) {
    Binding source(Value(SharedString("v")), NodeSpan::from_range(syntax::FileId{1}, 2, 4));
    source.category = Category::text;
    Binding copy = binding_capture(source, BindingKind::captured_by_context);
    EXPECT_EQ(copy.kind, BindingKind::captured_by_context);
    EXPECT_EQ(copy.value.get<SharedString>(), "v");
    EXPECT_EQ(copy.span, source.span);
    EXPECT_EQ(copy.category, Category::text);
    EXPECT_FALSE(copy.deprecation);
    // Capturing builds a new binding and leaves the source writable.
    EXPECT_EQ(source.kind, BindingKind::normal);

    // Capturing a binding that is already captured takes the newest kind instead of keeping the
    // first.
    Binding closure = binding_capture(source, BindingKind::captured_by_closure);
    EXPECT_EQ(binding_capture(closure, BindingKind::captured_by_context).kind,
              BindingKind::captured_by_context);

    source.deprecation = Deprecation{SharedString("use y instead"), SharedString("0.15.0")};
    // Held in an optional so that reset can destroy the copy while the source lives on. The
    // source's message must still be readable afterwards, so the copy may not take the record down
    // with it.
    std::optional<Binding> deprecated = binding_capture(source, BindingKind::captured_by_closure);
    ASSERT_TRUE(deprecated->deprecation);
    EXPECT_EQ(deprecated->deprecation->message, "use y instead");
    EXPECT_EQ(deprecated->deprecation->until, SharedString("0.15.0"));
    deprecated.reset();
    ASSERT_TRUE(source.deprecation);
    EXPECT_EQ(source.deprecation->message, "use y instead");
}

// Gives each test a fresh library and a scope stack on top of it. The global module has text, calc
// and emph, the math module emph and sum, so text and sum each exist on one side only and show
// which module a lookup went to.
class ScopesTest : public ::testing::Test {
  protected:
    // Binds each name to its own text, so the value found tells which name was looked up.
    static Module module_of(std::initializer_list<const char*> names) {
        Scope scope;
        for (const char* name : names) scope.define(name, Value(SharedString(name)));
        return module_new_from_scope(std::move(scope));
    }
    StandardLibrary library{module_of({"text", "calc", "emph"}), module_of({"emph", "sum"}),
                            Binding{Value(SharedString("std module"))}};
    // Must stay below library: it takes that member's address, and members are built in
    // declaration order and destroyed in reverse.
    Scopes scopes{&library};
};

TEST_F(ScopesTest, LocalsShadowTheLibraryAndStdStillReachesIt) {
    EXPECT_EQ(scopes_get(scopes, "text").value()->value.get<SharedString>(), "text");
    EXPECT_FALSE(scopes_is_shadowed_global(scopes, "text"));
    scopes.current.define("text", Value(int64_t{1}));
    // The scope that holds text becomes an enclosing one, so the lookups below have to search past
    // the new, inner scope.
    scopes_enter(scopes);
    scopes.current.define("inner", Value(int64_t{2}));
    EXPECT_EQ(scopes_get(scopes, "text").value()->value.get<int64_t>(), 1);
    // Shadowing needs the name on both sides: text is local and in the library, while inner is
    // local only.
    EXPECT_TRUE(scopes_is_shadowed_global(scopes, "text"));
    EXPECT_FALSE(scopes_is_shadowed_global(scopes, "inner"));
    EXPECT_EQ(scopes_get(scopes, "std").value(), &library.std_binding());
    scopes_exit(scopes);
    EXPECT_FALSE(scopes_get(scopes, "inner").has_value());
    // The one scope entered above has already been left, so there is nothing to return to and the
    // second exit throws.
    EXPECT_THROW(scopes_exit(scopes), InternalError);

    EXPECT_EQ(texts(scopes_get(scopes, "a-b").error()),
              (std::vector<std::string>{"unknown variable: a-b",
                                        "if you meant to use subtraction, try adding spaces around "
                                        "the minus sign: `a - b`"}));
}

TEST_F(ScopesTest, MathSeesOnlyTheMathScope) {
    EXPECT_EQ(scopes_get_in_math(scopes, "sum").value()->value.get<SharedString>(), "sum");
    EXPECT_EQ(scopes_get_in_math(scopes, "std").value(), &library.std_binding());
    // text is in the global module but not in the math one, so the error adds a hint on how to
    // reach it.
    EXPECT_EQ(texts(scopes_get_in_math(scopes, "text").error()),
              (std::vector<std::string>{"unknown variable: text",
                                        "`text` is not available directly in math, try adding a "
                                        "hash before it: `#text`"}));
    // A local definition is visible in math as well, even when its value is none.
    scopes.current.define("text", Value());
    EXPECT_TRUE(scopes_get_in_math(scopes, "text").has_value());

    // Without a library no name can be found, not even std.
    Scopes bare;
    EXPECT_EQ(scopes_get_in_math(bare, "xy").error().size(), 3u);
    EXPECT_EQ(scopes_get(bare, "std").error()[0], "unknown variable: std");
}

TEST_F(ScopesTest, OnlyLocalsCanBeWritten) {
    scopes.current.define("x", Value(int64_t{1}));
    scopes_enter(scopes);
    // x lives in the enclosing scope, so the mutable lookup must reach past the empty current one.
    auto found = scopes_get_mut(scopes, "x");
    ASSERT_TRUE(found.has_value());
    *binding_write(**found).value() = Value(int64_t{5});
    EXPECT_EQ(scopes_get(scopes, "x").value()->value.get<int64_t>(), 5);

    // Names that exist but belong to the library are reported as constants, not as unknown
    // variables.
    for (const char* name : {"calc", "std"})
        EXPECT_EQ(texts(scopes_get_mut(scopes, name).error()),
                  std::vector<std::string>{std::string("cannot mutate a constant: ") + name});
    EXPECT_EQ(texts(scopes_get_mut(scopes, "nope").error()),
              std::vector<std::string>{"unknown variable: nope"});
    // The mutable lookup calls std a constant even without a library, although the reading lookup
    // reports it as unknown there.
    Scopes bare;
    EXPECT_EQ(texts(scopes_get_mut(bare, "std").error()),
              std::vector<std::string>{"cannot mutate a constant: std"});
}

}  // namespace
}  // namespace quorel
