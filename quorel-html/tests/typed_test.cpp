/*
 * Tests the functions generated per HTML element, such as `html.div`, from the markup that calls
 * them down to the tables that describe them. The first tests evaluate calls and compare the
 * resulting element or the errors with their byte ranges. The later ones read the function records
 * and the attribute, element and keyword tables directly, and pin their sizes, their order and the
 * lookup of an attribute by name. A change to the tables therefore needs matching counts here.
 */
#include <gtest/gtest.h>

#include <string>

#include "html_test_support.hpp"
#include "quorel/html/typed.hpp"
#include "typed/tables.hpp"

namespace quorel::html {
namespace {

// The repr on one line, as short ones are written.
std::string eval_markup(std::string_view markup) {
    // Undoes the line breaks that a long repr gets, so the expected strings don't depend on its
    // width. For example, `elem(`, `tag: "div",`, `body: none,` and `)` on four lines become
    // `elem(tag: "div", body: none)`.
    std::string repr = testing::eval_markup(markup), out;
    // At a line break the loop first skips the indentation of the next line, then decides by the
    // neighbouring characters what replaces the break.
    for (std::size_t i = 0; i < repr.size(); ++i) {
        if (repr[i] != '\n') {
            out += repr[i];
            continue;
        }
        while (i + 1 < repr.size() && repr[i + 1] == ' ') ++i;
        // Nothing goes after an opening parenthesis, as in `elem(tag`.
        if (out.ends_with('(')) continue;
        // A line that starts with a closing parenthesis follows a trailing comma, which the
        // one-line form doesn't have.
        if (i + 1 < repr.size() && repr[i + 1] == ')') {
            out.pop_back();  // the trailing comma
            continue;
        }
        // Between two items the comma is already in `out`, so a space completes the separator.
        out += ' ';
    }
    return out;
}

TEST(HtmlTypedFunctions, AttributesAndBody) {
    // A false flag adds no attribute, while a true one adds an empty string. What `none` becomes
    // depends on the attribute: "undefined" for `aria-expanded` but "" for `lang`. Attributes come
    // out in argument order, as `width` before `src` shows. Elements that take no content, such as
    // `img`, print no body at all; for the others a missing body prints `none`, while an explicit
    // `none` gives the empty content `[]`.
    const std::pair<const char*, const char*> cases[] = {
        {"#html.div()", "elem(tag: \"div\", body: none)"},
        {"#html.div(hidden: false)", "elem(tag: \"div\", body: none)"},
        {"#html.div(hidden: true)[x]", "elem(tag: \"div\", attrs: (hidden: \"\"), body: [x])"},
        {"#html.img(width: 100, src: \"x.png\")",
         "elem(tag: \"img\", attrs: (width: \"100\", src: \"x.png\"))"},
        {"#html.div(class: (\"a\", \"b\"))",
         "elem(tag: \"div\", attrs: (class: \"a b\"), body: none)"},
        {"#html.div(class: \"a b\")", "elem(tag: \"div\", attrs: (class: \"a b\"), body: none)"},
        {"#html.input(accept: (\"image/png\", \"image/jpeg\"), value: 5)",
         "elem(tag: \"input\", attrs: (accept: \"image/png, image/jpeg\", value: \"5\"))"},
        {"#html.area(coords: (0, 0, 10.5))",
         "elem(tag: \"area\", attrs: (coords: \"0, 0, 10.5\"))"},
        {"#html.bdo(dir: rtl)", "elem(tag: \"bdo\", attrs: (dir: \"rtl\"), body: none)"},
        {"#html.p(autocapitalize: true, aria-expanded: none, lang: none, tabindex: -1)",
         "elem(tag: \"p\", attrs: (autocapitalize: \"on\", aria-expanded: \"undefined\", lang: "
         "\"\", tabindex: \"-1\"), "
         "body: none)"},
        {"#html.td(rowspan: 0)", "elem(tag: \"td\", attrs: (rowspan: \"0\"), body: none)"},
        {"#html.input(type: \"email\")", "elem(tag: \"input\", attrs: (type: \"email\"))"},
        {"#html.link(color: luma(50%), sizes: ((16, 16), (32, 32)))",
         "elem(tag: \"link\", attrs: (color: \"rgb(50% 50% 50%)\", sizes: \"16x16 32x32\"))"},
        {"#html.img(sizes: ((condition: \"max-width: 600px\", size: 480pt),), srcset: ((src: "
         "\"a.png\"),))",
         "elem(tag: \"img\", attrs: (sizes: \"(max-width: 600px) 480pt\", srcset: \"a.png\"))"},
        {"#html.ol(type: \"A\", start: 3)",
         "elem(tag: \"ol\", attrs: (type: \"A\", start: \"3\"), body: none)"},
        {"#html.div(none)", "elem(tag: \"div\", body: [])"},
        {"#html.h1(\"T\")", "elem(tag: \"h1\", body: [T])"},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(eval_markup(source), expected) << source;
}

TEST(HtmlTypedFunctions, ErrorsAtTheirArguments) {
    // The range depends on the kind of error. An unknown name covers the whole pair, so `foo: 1`
    // is 10..16, while a bad value covers the value alone, so `1.5` after `tabindex: ` is 20..23.
    // A fault deep inside an array is still reported at the whole argument, as for `sizes`. Even
    // `body` is unknown as a name, because content is taken by position.
    const std::pair<const char*, const char*> cases[] = {
        {"#html.br[x]", "error: unexpected argument @8..11"},
        {"#html.div[a][b]", "error: unexpected argument @12..15"},
        {"#html.div(body: [x])", "error: unexpected argument: body @10..19"},
        {"#html.div(foo: 1)", "error: unexpected argument: foo @10..16"},
        {"#html.div(data-x: \"1\")", "error: unexpected argument: data-x @10..21"},
        {"#html.div(1)", "error: expected content, found integer @10..11"},
        {"#html.a(href: 1)", "error: expected string, found integer @14..15"},
        {"#html.bdo(dir: ttb)", "error: direction must be horizontal @15..18"},
        {"#html.td(colspan: 0)", "error: number must be positive @18..19"},
        {"#html.div(tabindex: 1.5)", "error: expected integer, found float @20..23"},
        {"#html.div(accesskey: \"ab\")", "error: expected exactly one character @21..25"},
        {"#html.div(class: (\"a b\",))",
         "error: array item may not contain a space @17..25 | the array attribute will be encoded "
         "as a space-separated "
         "string"},
        {"#html.area(coords: 5)", "error: expected array, found integer @19..20"},
        {"#html.img(srcset: ((src: \"a\", width: 1, density: 2),))",
         "error: cannot specify both `width` and `density` @18..53"},
        {"#html.link(sizes: ((16,),))",
         "error: array must contain exactly two items @18..26 | the first item determines the "
         "value for the X axis and "
         "the second item the value for the Y axis"},
    };
    for (const auto& [source, expected] : cases) EXPECT_EQ(eval_markup(source), expected) << source;
    // Every bad value, in argument order, and no element.
    EXPECT_EQ(testing::eval_markup("#html.a(href: 1, title: 2, id: \"x\", tabindex: \"y\")",
                                   testing::html_library(), true),
              "error: expected string, found integer @14..15; error: expected string, found "
              "integer @24..25; "
              "error: expected integer, found string @46..49");
    // The list of accepted keywords is long, so just its beginning and its last entry are
    // compared.
    const std::string input_types = eval_markup("#html.input(type: \"mail\")");
    EXPECT_TRUE(input_types.starts_with("error: expected \"hidden\", \"text\", ")) << input_types;
    EXPECT_NE(input_types.find("or \"button\""), std::string::npos) << input_types;
}

TEST(HtmlTypedFunctions, RecordsAndParameters) {
    auto functions = typed_element_functions();
    // Pins the number of generated functions, so adding or dropping an element has to be reflected
    // here.
    ASSERT_EQ(functions.size(), 112u);
    // Returns a reference into `functions`, which stays alive for the whole test. An unknown name
    // throws, since there is no record to refer to.
    auto find = [&](std::string_view name) -> const NativeFuncRecord& {
        for (const NativeFuncRecord& f : functions)
            if (f.name == name) return f;
        throw std::runtime_error("no function");
    };
    EXPECT_EQ(find("h1").title, "H1");
    EXPECT_EQ(find("a").title, "A");
    EXPECT_EQ(find("a").docs, "Hyperlink.");
    ASSERT_EQ(find("a").keywords.size(), 1u);
    EXPECT_EQ(find("a").keywords[0], "typed-html");
    // `br` has no attributes of its own and takes no body, so its parameters are exactly the 76
    // shared ones.
    const auto& br = find("br").params();
    ASSERT_EQ(br.size(), 76u);
    EXPECT_EQ(br.front().name, "accesskey");
    EXPECT_EQ(br.back().name, "writingsuggestions");
    const auto& a = find("a").params();
    // The order is own attributes, shared attributes, then the body. For `a` that puts its own at
    // 0 to 7, the shared ones from index 8, and the positional body last at index 84.
    ASSERT_EQ(a.size(), 8u + 76u + 1u);
    EXPECT_EQ(a[0].name, "download");
    EXPECT_EQ(a[7].name, "type");
    EXPECT_EQ(a[8].name, "accesskey");
    EXPECT_TRUE(a.back().positional);
    EXPECT_EQ(a.back().name, "body");
}

TEST(HtmlTypedFunctions, TablesAreSortedAndLookupIsExact) {
    // The table has two parts, each sorted on its own: the shared attributes first, then those of
    // particular elements.
    auto attributes = html_attribute_table();
    for (std::size_t i = 1; i < global_attribute_count; ++i)
        EXPECT_LT(attributes[i - 1].name, attributes[i].name) << attributes[i].name;
    // Starting one past the boundary avoids comparing the last shared name with the first of the
    // second part. Equal neighbours are allowed here, so one name can have several entries.
    for (std::size_t i = global_attribute_count + 1; i < attributes.size(); ++i)
        EXPECT_LE(attributes[i - 1].name, attributes[i].name) << attributes[i].name;
    auto elements = html_element_table();
    for (std::size_t i = 1; i < elements.size(); ++i)
        EXPECT_LT(elements[i - 1].name, elements[i].name);
    // An element stores indexes into the attribute table. Their names must rise strictly, so an
    // element can't list the same name twice.
    for (const HtmlElementEntry& element : elements)
        for (std::size_t i = 1; i < element.own_attributes.size(); ++i)
            EXPECT_LT(attributes[element.own_attributes[i - 1]].name,
                      attributes[element.own_attributes[i]].name)
                << element.name;
    const HtmlElementEntry& input =
        *std::find_if(elements.begin(), elements.end(),
                      [](const HtmlElementEntry& e) { return e.name == "input"; });
    ASSERT_NE(find_element_attribute(input, "type"), nullptr);
    EXPECT_EQ(find_element_attribute(input, "type")->type.kind, HtmlValueKind::KeywordRange);
    // Compares addresses: a shared attribute must be found as the table's own entry, not as a
    // copy. The lambda finds the expected index by a linear scan that stops at the first "id".
    EXPECT_EQ(
        find_element_attribute(input, "id"), attributes.data() + [&] {
            std::size_t i = 0;
            while (attributes[i].name != "id") ++i;
            return i;
        }());
    // Null is the answer for a name that belongs to other elements, and also for one that differs
    // in case or has an underscore where the table has a hyphen.
    EXPECT_EQ(find_element_attribute(input, "href"), nullptr);
    EXPECT_EQ(find_element_attribute(input, "ID"), nullptr);
    EXPECT_EQ(find_element_attribute(input, "aria_label"), nullptr);
    EXPECT_EQ(html_keyword_table().size(), 347u);
}

}  // namespace
}  // namespace quorel::html
