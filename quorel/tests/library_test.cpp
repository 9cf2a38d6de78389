/*
 * Checks what the standard library binds: which names a scope holds, in what order, under which
 * category and with what value. Order tests turn a scope into a list with names_of and compare the
 * indices that position returns, so they rest on entries() yielding names in the order they were
 * bound. Categories are read per binding through category_of, since one value can be bound in two
 * scopes under different categories. Tests share default_library() and read it without changing
 * it; those that need a feature or inputs build their own library with build_library and use the
 * default one as the baseline.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "quorel/driver/library.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/type_function.hpp"
#include "quorel/foundations/type_scopes.hpp"
#include "quorel/model/markup_elements.hpp"

namespace quorel {
namespace {

// Names come out in the order entries() yields them, which is the order the position checks
// measure. They are copied into strings, so views taken from the result depend on the vector and
// not on the scope.
std::vector<std::string> names_of(const Scope& scope) {
    std::vector<std::string> names;
    for (const auto& entry : scope.entries()) names.push_back(entry.name.str());
    return names;
}

// An unbound name and a binding without a category both return nullopt; the recorded failure is
// what tells them apart. The failure is not fatal, so a loop over many names goes on and reports
// the others too.
std::optional<Category> category_of(const Scope& scope, std::string_view name) {
    const Binding* binding = scope.get(name);
    EXPECT_NE(binding, nullptr) << name;
    return binding ? binding->category : std::nullopt;
}

// Where each name sits in the global scope.
std::size_t position(const std::vector<std::string>& names, std::string_view name) {
    // Stops at the first match and returns its zero-based index.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return i;
    // The failure is recorded but the test goes on, so callers get one past the last index instead
    // of a valid position. A caller that then uses it as the previous landmark will see the
    // following names fail as well; the first report is the one to read.
    ADD_FAILURE() << name << " is not bound";
    return names.size();
}

// Every native function the library binds, found through modules, types
// (constructors and members) and function scopes, by its path.
void collect_natives(const Scope& scope, const std::string& path, int depth,
                     std::vector<std::pair<std::string, const NativeFuncRecord*>>& out) {
    // The walk starts at depth 0, so scopes down to depth 4 are read, five levels in all. The
    // bound ends the recursion where scopes lead back to one another.
    if (depth > 4) return;
    for (const auto& entry : scope.entries()) {
        if (entry.name.view() == "std") continue;  // the global scope again
        // The path grows by one name per level: a function `f` inside the module `calc` is
        // recorded as `calc.f`, which is the text a failing check prints.
        std::string name = path + entry.name.str();
        const Value& value = entry.binding.value;
        if (const auto* module = value.get_if<Module>()) {
            collect_natives(module->scope(), name + ".", depth + 1, out);
        } else if (const auto* type = value.get_if<Type>()) {
            // A type may have no constructor, or one that is not native; neither is recorded, but
            // the type's members are still walked below. Testing the kind first matters because
            // std::get throws when the variant holds another alternative.
            if (auto constructor = type_constructor(*type);
                constructor && constructor->kind() == FunctionKind::native)
                out.emplace_back(name, std::get<const NativeFuncRecord*>(constructor->repr));
            collect_natives(type_scope(*type), name + ".", depth + 1, out);
        } else if (const auto* function = value.get_if<Function>()) {
            // Elements are functions of another kind. They are passed over here together with
            // whatever their own scopes hold.
            if (function->kind() != FunctionKind::native) continue;
            const auto* record = std::get<const NativeFuncRecord*>(function->repr);
            out.emplace_back(name, record);
            // A record's scope is itself something to call, and it may be empty, so it is tested
            // before the call.
            if (record->scope) collect_natives(record->scope(), name + ".", depth + 1, out);
        }
    }
}

// A bound function that answers "this function cannot be called yet" is a
// gap the library must not carry silently.
TEST(Library, EveryBoundNativeFunctionCanBeCalled) {
    // The size check keeps the loop from passing on an empty list: if the walk broke and found
    // nothing, no record would be tested and the test would still succeed. The path is printed for
    // each record without a call, so one run names all the gaps.
    std::vector<std::pair<std::string, const NativeFuncRecord*>> natives;
    collect_natives(default_library().global_scope(), "", 0, natives);
    EXPECT_GT(natives.size(), 200u);
    for (const auto& [path, record] : natives) EXPECT_NE(record->call, nullptr) << path;
}

// Landmarks check relative order, not adjacency, so names can be added inside a section without
// touching the table. Names from `math` onward are expected to have no category.
TEST(Library, SectionsInOrderWithTheirCategories) {
    const StandardLibrary& library = default_library();
    const Scope& global = library.global_scope();
    const auto names = names_of(global);

    // One name per section, in the order the sections are filled.
    const std::pair<std::string_view, std::optional<Category>> landmarks[] = {
        {"bool", Category::foundations},
        {"calc", Category::foundations},
        {"sys", Category::foundations},
        {"parbreak", Category::model},
        {"heading", Category::model},
        {"ref", Category::model},
        {"text", Category::text},
        {"raw", Category::text},
        {"length", Category::layout},
        {"alignment", Category::layout},
        {"color", Category::visualize},
        {"stroke", Category::visualize},
        {"location", Category::introspection},
        {"state", Category::introspection},
        {"here", Category::introspection},
        {"query", Category::introspection},
        {"locate", Category::introspection},
        {"emoji", Category::symbols},
        {"sym", Category::symbols},
        {"math", std::nullopt},
        {"pdf", std::nullopt},
        {"black", std::nullopt},
        {"lime", std::nullopt},
        {"luma", std::nullopt},
        {"cmyk", std::nullopt},
        {"range", std::nullopt},
        {"ltr", std::nullopt},
        {"btt", std::nullopt},
        {"start", std::nullopt},
        {"bottom", std::nullopt},
    };
    // Starting from 0 lets the first landmark sit anywhere; the checks of the front and back names
    // after the loop pin both ends of the scope.
    std::size_t previous = 0;
    for (const auto& [name, category] : landmarks) {
        std::size_t at = position(names, name);
        EXPECT_GE(at, previous) << name;
        previous = at;
        EXPECT_EQ(category_of(global, name), category) << name;
    }
    EXPECT_EQ(names.front(), "bool");
    EXPECT_EQ(names.back(), "bottom");
    EXPECT_FALSE(global.category());
}

// The text and introspection areas' names follow one another, each with the
// area's category; the binding after them carries another one.
TEST(Library, TextAndIntrospectionSectionsInOrder) {
    // Unlike the landmarks above, these runs must be gapless: a name inserted in the middle of a
    // section fails until it is added to the list here.
    const Scope& global = default_library().global_scope();
    const auto names = names_of(global);
    const std::vector<std::string_view> text = {
        "text",   "linebreak", "smartquote", "sub", "super", "underline", "overline",
        "strike", "highlight", "smallcaps",  "raw", "lower", "upper",     "lorem"};
    const std::vector<std::string_view> introspection = {"location", "counter", "state", "metadata",
                                                         "here",     "query",   "locate"};
    // The two pairs need a single type to share one braced list, and the loop needs size();
    // vectors of 14 and 7 names give both.
    for (const auto& [run, category] :
         {std::pair{text, Category::text}, std::pair{introspection, Category::introspection}}) {
        // The first name anchors the run and the rest are checked by offset: `raw` has index 10 in
        // the text list, so it must sit exactly ten places after `text`.
        const std::size_t first = position(names, run.front());
        for (std::size_t i = 0; i < run.size(); ++i) {
            EXPECT_EQ(position(names, run[i]), first + i) << run[i];
            EXPECT_EQ(category_of(global, run[i]), category) << run[i];
        }
        // A name appended to the section would carry the same category and be caught here. at()
        // throws if the run ends the scope, instead of reading past the vector. The view points
        // into names, which lives until the test ends.
        const std::string_view next = names.at(first + run.size());
        EXPECT_NE(category_of(global, next), category) << next;
    }
}

// The visualize section: its names in order under its category, the two
// deprecated ones with their messages, `pattern` the very type `tiling`.
TEST(Library, VisualizeSectionInOrder) {
    // Deprecation is checked in both directions: the twelve current names must carry none, while
    // `path` and `pattern` are left out of that check and examined one by one below.
    const Scope& global = default_library().global_scope();
    const auto names = names_of(global);
    const std::vector<std::string_view> visualize = {
        "color",  "gradient", "tiling", "stroke",  "image", "line", "rect",
        "square", "ellipse",  "circle", "polygon", "curve", "path", "pattern"};
    const std::size_t first = position(names, visualize.front());
    for (std::size_t i = 0; i < visualize.size(); ++i) {
        EXPECT_EQ(position(names, visualize[i]), first + i) << visualize[i];
        EXPECT_EQ(category_of(global, visualize[i]), Category::visualize) << visualize[i];
        if (visualize[i] != "path" && visualize[i] != "pattern") {
            EXPECT_FALSE(global.get(visualize[i])->deprecation) << visualize[i];
        }
    }
    EXPECT_NE(category_of(global, names.at(first + visualize.size())), Category::visualize);

    const Binding* path = global.get("path");
    // A fatal check, because the next lines dereference the optional.
    ASSERT_TRUE(path->deprecation);
    EXPECT_EQ(path->deprecation->message.view(),
              "the `path` function is deprecated, use `curve` instead");
    // The end version is optional within a deprecation: `path` names none, while `pattern` gives
    // one.
    EXPECT_FALSE(path->deprecation->until);
    const Binding* pattern = global.get("pattern");
    ASSERT_TRUE(pattern->deprecation);
    EXPECT_EQ(pattern->deprecation->message.view(),
              "the name `pattern` is deprecated, use `tiling` instead");
    ASSERT_TRUE(pattern->deprecation->until);
    EXPECT_EQ(pattern->deprecation->until->view(), "0.15.0");
    // Printing the value bound to `pattern` gives `tiling`, because a type prints under its own
    // name and not under the name it was looked up by.
    EXPECT_EQ(repr_value(pattern->value).str(), "tiling");
}

// The model section's names in their order; names of elements not built yet
// are skipped, and later ones take their places between.
TEST(Library, ModelSectionInOrder) {
    const Scope& global = default_library().global_scope();
    const auto names = names_of(global);
    const std::string_view model[] = {
        "document", "par",  "parbreak", "strong",       "emph",   "list",     "enum",
        "terms",    "link", "title",    "heading",      "figure", "quote",    "footnote",
        "outline",  "ref",  "cite",     "bibliography", "table",  "numbering"};
    std::size_t previous = 0;
    // Unbound names are skipped before position is called, since position would record a failure
    // for them. The previous index moves on for bound names alone, so the order is checked across
    // the gaps.
    for (std::string_view name : model) {
        if (!global.get(name)) continue;
        std::size_t at = position(names, name);
        EXPECT_GE(at, previous) << name;
        previous = at;
        EXPECT_EQ(category_of(global, name), Category::model) << name;
    }
    // Ties the start of this section to the end of the foundations section: nothing may be bound
    // between `sys` and `document`.
    EXPECT_EQ(names[position(names, "document") - 1], "sys");
}

// Searches find the emphasis elements by what they do.
TEST(Library, EmphasisKeywords) {
    // The keywords are copied into vectors so that the comparison covers their order and number as
    // well as their text.
    const ElementRecord& strong = StrongElem::record();
    const ElementRecord& emph = EmphElem::record();
    EXPECT_EQ(std::vector<std::string_view>(strong.keywords.begin(), strong.keywords.end()),
              (std::vector<std::string_view>{"bold", "weight"}));
    EXPECT_EQ(std::vector<std::string_view>(emph.keywords.begin(), emph.keywords.end()),
              (std::vector<std::string_view>{"italic"}));
}

// The bound name and the type's own name must agree. The long forms, such as `integer` and
// `string`, belong to error messages and must not resolve as names.
TEST(Library, TypesUnderTheirShortNames) {
    const Scope& global = default_library().global_scope();
    for (std::string_view name : {"bool", "int", "str", "relative", "color", "counter"}) {
        const Binding* binding = global.get(name);
        ASSERT_NE(binding, nullptr) << name;
        EXPECT_EQ(binding->value.get<Type>().name(), name);
    }
    for (std::string_view name : {"boolean", "integer", "string", "relative length"})
        EXPECT_EQ(global.get(name), nullptr) << name;
}

// What a name of a section or of the prelude holds: an element, a native
// function, a direction or an alignment, by its name or repr.
std::string describe(const Value& value) {
    // The variant is read by index: 0 holds a native function's record and 1 an element's. The
    // kind has to be tested first, as std::get throws on the wrong alternative.
    if (const Function* function = value.get_if<Function>()) {
        if (function->kind() == FunctionKind::element)
            return "element " + std::string(std::get<1>(function->repr)->name);
        if (function->kind() == FunctionKind::native)
            return "native " + std::string(std::get<0>(function->repr)->name);
        return "other function";
    }
    // Other values are written as type name and repr, so the direction `ltr` becomes `direction
    // ltr`. The type name keeps apart values of different types that print alike.
    return std::string(value_type(value).name) + " " + repr_value(value).str();
}

// Compares what is bound and not merely that something is: `text` in the global scope and `text`
// in math must both be the element of that name.
TEST(Library, SectionAndPreludeBindings) {
    const Scope& global = default_library().global_scope();
    const Scope& math = default_library().math().scope();
    const std::tuple<const Scope*, std::string_view, std::string> cases[] = {
        {&global, "strong", "element strong"},
        {&global, "emph", "element emph"},
        {&global, "link", "element link"},
        {&global, "heading", "element heading"},
        {&global, "ref", "element ref"},
        {&global, "parbreak", "element parbreak"},
        {&global, "text", "element text"},
        {&global, "linebreak", "element linebreak"},
        {&global, "smartquote", "element smartquote"},
        {&global, "raw", "element raw"},
        {&global, "lorem", "native lorem"},
        {&global, "luma", "native luma"},
        {&global, "oklab", "native oklab"},
        {&global, "oklch", "native oklch"},
        {&global, "rgb", "native rgb"},
        {&global, "cmyk", "native cmyk"},
        {&global, "range", "native range"},
        {&global, "ltr", "direction ltr"},
        {&global, "rtl", "direction rtl"},
        {&global, "ttb", "direction ttb"},
        {&global, "btt", "direction btt"},
        {&global, "start", "alignment start"},
        {&global, "left", "alignment left"},
        {&global, "center", "alignment center"},
        {&global, "right", "alignment right"},
        {&global, "end", "alignment end"},
        {&global, "top", "alignment top"},
        {&global, "horizon", "alignment horizon"},
        {&global, "bottom", "alignment bottom"},
        {&math, "equation", "element equation"},
        {&math, "text", "element text"},
        {&math, "lr", "element lr"},
    };
    for (const auto& [scope, name, expected] : cases) {
        const Binding* binding = scope->get(name);
        // Fatal, since the binding is dereferenced on the next line; the first missing name
        // therefore ends the test.
        ASSERT_NE(binding, nullptr) << name;
        EXPECT_EQ(describe(binding->value), expected) << name;
    }
    // The prelude keeps its order: colours, colour spaces, range, directions,
    // alignments.
    const auto names = names_of(global);
    const std::string_view prelude[] = {
        "lime", "luma",  "oklab", "oklch",  "rgb",   "cmyk", "range", "ltr",     "rtl",   "ttb",
        "btt",  "start", "left",  "center", "right", "end",  "top",   "horizon", "bottom"};
    // The prelude's names are checked by offset from `lime`, the last colour before the colour
    // spaces, so nothing may be bound between them: `bottom`, at index 18, must sit 18 places
    // after it.
    const std::size_t first = position(names, "lime");
    for (std::size_t i = 0; i < std::size(prelude); ++i)
        EXPECT_EQ(position(names, prelude[i]), first + i) << prelude[i];
    // The same name can differ in category by scope: `text` is under math here and under text in
    // the global scope, because the category belongs to the binding.
    for (std::string_view name : {"equation", "text", "lr"})
        EXPECT_EQ(category_of(math, name), Category::math) << name;
}

TEST(Library, PreludeColours) {
    const Scope& global = default_library().global_scope();
    const Color gray = global.get("gray")->value.get<Color>();
    EXPECT_EQ(gray.kind, ColorKind::Luma);
    // Adding a half before the cast rounds to the nearest integer. The stored component is about
    // 0.6667, and a product slightly under 170 would otherwise be cut to 169 and miss 0xaa.
    EXPECT_EQ(static_cast<int>(gray.c[0] * 255.0f + 0.5f), 0xaa);
    const Color navy = global.get("navy")->value.get<Color>();
    EXPECT_EQ(navy.kind, ColorKind::Rgb);
    EXPECT_EQ(navy.c[3], 1.0f);
}

TEST(Library, StdIsTheGlobalModule) {
    const StandardLibrary& library = default_library();
    const Binding& std_binding = library.std_binding();
    const Module& module = std_binding.value.get<Module>();
    // Compares the modules themselves, so `std` has to lead to the very global module the library
    // keeps.
    EXPECT_TRUE(modules_equal(module, library.global()));
    EXPECT_EQ(module.name.view(), "global");
    EXPECT_FALSE(std_binding.category);
    // A document's own `red` hides the prelude's, but not from `std.red`.
    Scopes scopes(&library);
    // The name is defined in the current scope, which is searched before the library's global
    // scope, so `red` now reads as an integer.
    scopes.current.define("red", Value(int64_t{1}));
    EXPECT_TRUE((*scopes_get(scopes, "red"))->value.is<int64_t>());
    // Nothing defines `std` in these scopes, so the lookup is answered by the library handed to
    // Scopes. Going through its module skips the current scope, and `red` is a colour again.
    const Binding* through_std = *scopes_get(scopes, "std");
    EXPECT_TRUE(through_std->value.get<Module>().scope().get("red")->value.is<Color>());
}

// An empty module is enough, as the test looks at its name and place and not at its contents. The
// signature matches the routine table's entry, which takes the function's address.
Module fake_html_module() {
    return module_with_name(module_new_from_scope(Scope()), SharedString("html"));
}

TEST(Library, HtmlOnlyWithItsFeature) {
    // The baseline: without the feature, neither `html` nor `target` is bound.
    EXPECT_EQ(default_library().global_scope().get("html"), nullptr);
    EXPECT_EQ(default_library().global_scope().get("target"), nullptr);

    // The configuration takes the table's address. Declaring the table before the library means it
    // is destroyed after it, so the pointer stays valid for the library's whole life.
    RoutineTable routines;
    routines.html_module = &fake_html_module;
    InlineBitSet features;
    features.insert(html_feature);
    StandardLibrary library =
        build_library(LibraryConfig{.routines = &routines, .features = features});
    const Binding* html = library.global_scope().get("html");
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(html->value.get<Module>().name.view(), "html");
    EXPECT_FALSE(html->category);
    EXPECT_TRUE(library.features().contains(html_feature));
    EXPECT_NE(library.global_scope().get("target"), nullptr);
    // Bound after pdf, before the prelude.
    const auto names = names_of(library.global_scope());
    // Exact adjacency: no other binding may come between `pdf` and `html`.
    EXPECT_EQ(position(names, "html"), position(names, "pdf") + 1);
}

TEST(Library, InputsReachSys) {
    // One entry goes in, so `sys.inputs` must hold exactly one.
    Dictionary inputs = dictionary_new();
    dictionary_insert(inputs, SharedString("mode"), Value(SharedString("draft")));
    StandardLibrary library = build_library(LibraryConfig{.inputs = inputs});
    const Module& sys = library.global_scope().get("sys")->value.get<Module>();
    const Dictionary& given = sys.scope().get("inputs")->value.get<Dictionary>();
    EXPECT_EQ(dictionary_len(given), 1u);
    // Without inputs, `sys.inputs` is still bound to an empty dictionary, so documents can read it
    // without testing for it. It also shows that the entry given to the other library did not
    // reach this one.
    const Dictionary& none_given = default_library()
                                       .global_scope()
                                       .get("sys")
                                       ->value.get<Module>()
                                       .scope()
                                       .get("inputs")
                                       ->value.get<Dictionary>();
    EXPECT_EQ(dictionary_len(none_given), 0u);
}

// Documents reach math by its name in the global scope and C++ code through math(); both must give
// the same module. Its scope carries the math category, although the global binding `math` has
// none.
TEST(Library, MathModuleIsBoundAndKept) {
    const StandardLibrary& library = default_library();
    const Module& bound = library.global_scope().get("math")->value.get<Module>();
    EXPECT_TRUE(modules_equal(bound, library.math()));
    EXPECT_EQ(library.math().scope().category(), Category::math);
}

// In math the names of `sym` are read without the prefix: after the module's
// own functions, every entry in table order, under the math category.
TEST(Library, MathModuleHoldsTheSymEntries) {
    const Scope& math = default_library().math().scope();
    const Module& sym = default_library().global_scope().get("sym")->value.get<Module>();
    const auto names = names_of(math);
    const auto sym_names = names_of(sym.scope());
    ASSERT_GE(names.size(), sym_names.size());
    const std::size_t first = position(names, sym_names.front());
    EXPECT_GT(first, position(names, "lr"));
    // The entries of `sym` must form the tail of the math scope, with nothing bound after them: if
    // the first sat at index 40 and there were 100 of them, math would hold 140 names. The check
    // is fatal because the loop indexes by that offset.
    ASSERT_EQ(names.size() - first, sym_names.size());
    for (std::size_t i = 0; i < sym_names.size(); ++i) {
        // Fatal, since one missing or extra name would shift the pairs after it and bury the cause
        // in failures.
        ASSERT_EQ(names[first + i], sym_names[i]);
        const Binding* in_math = math.get(sym_names[i]);
        EXPECT_EQ(in_math->category, Category::math) << sym_names[i];
        EXPECT_EQ(repr_value(in_math->value), repr_value(sym.scope().get(sym_names[i])->value))
            << sym_names[i];
    }
    // The module entries carry no category of their own; deprecations travel
    // with each entry.
    EXPECT_FALSE(category_of(sym.scope(), "arrow"));
    // Categories sit at separate levels: the binding `sym` has one, the entries inside it have
    // none, and the same entries bound in math take the math category.
    EXPECT_EQ(category_of(default_library().global_scope(), "sym"), Category::symbols);
    ASSERT_TRUE(math.get("diff")->deprecation);
    EXPECT_EQ(math.get("diff")->deprecation->message.view(),
              "`diff` is deprecated, use `partial` instead");
    // The category stops at the binding: `gender` is under math, but neither the nested module's
    // scope nor its entry `male` takes it over.
    const Scope& gender = math.get("gender")->value.get<Module>().scope();
    EXPECT_FALSE(gender.get("male")->category);
    EXPECT_FALSE(gender.category());
}

}  // namespace
}  // namespace quorel
