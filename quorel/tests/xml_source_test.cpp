// The `xml` function as documents call it: the value shape, the reader's
// errors placed in bytes and in project files, and the deprecated decoder.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/loading/xml.hpp"
#include "source_eval.hpp"

namespace quorel {
namespace {

using source_test::eval_code;

struct Placed {
    std::string message;
    std::string file;  // of the span
    std::pair<size_t, size_t> range{0, 0};
};

Placed run_file(const std::string& main, const std::string& data) {
    auto module = source_test::eval_files({{"/main.qrl", main}, {"/data.xml", data}});
    Placed out;
    if (module) return out;
    const Diagnostic& d = module.error().front();
    out.message = d.message.str();
    if (auto id = d.span.file_id()) {
        out.file = id->to_string();
        if (auto range = d.span.raw_range()) out.range = *range;
    }
    return out;
}

TEST(XmlSource, ValuesOfTheTree) {
    source_test::run_table({
        {R"(xml(bytes("<a x=\"1\">hi<b/></a>")) == ((tag: "a", attrs: (x: "1"), children: ("hi", (tag: "b", attrs: (:), children: ()))),))",
         "true"},
        // Prefixes dropped, namespace declarations no attributes.
        {R"(xml(bytes("<p:a xmlns:p=\"u\" xmlns=\"d\" xml:lang=\"en\" p:k=\"v\"/>")) == ((tag: "a", attrs: (lang: "en", k: "v"), children: ()),))",
         "true"},
        // Whitespace and comments are nodes; a comment before the root too.
        {R"(xml(bytes("<!--c--><a> <b/><!--x--><?pi y?></a>")).map(n => if type(n) == dictionary { n.tag } else { n }))",
         R"(("", "a"))"},
        {R"(xml(bytes("<!--c--><a> <b/><!--x--><?pi y?></a>")).at(1).children.map(n => if type(n) == dictionary { (n.tag, n.attrs, n.children) } else { n }))",
         R"((" ", ("b", (:), ()), ("", (:), ()), ("", (:), ())))"},
        // Character data, references and CDATA merge into one text.
        {R"(xml(bytes("<a>x&amp;y<![CDATA[<z>]]>&#65;</a>")).at(0).children)", R"(("x&y<z>A",))"},
        // A DOCTYPE parses, its internal entities resolve.
        {R"(xml(bytes("<!DOCTYPE a [<!ENTITY e \"ee\">]><a>&e;</a>")).at(0).children)",
         R"(("ee",))"},
        // Same local name in two namespaces: the later value, the earlier place.
        {R"(xml(bytes("<a xmlns:p=\"u\" xmlns:q=\"w\" p:k=\"1\" m=\"2\" q:k=\"3\"/>")).at(0).attrs)",
         R"((k: "3", m: "2"))"},
        // Siblings alike in names but not in values, empty ones among them, each keep their own.
        {R"(xml(bytes("<a><b x=\"1\" y=\"2\"/><b x=\"3\" y=\"4\"><c/></b><c/><b/><c>t</c><b y=\"5\" x=\"6\"/></a>")).at(0).children.map(n => (n.tag, n.attrs, n.children.len())) == (("b", (x: "1", y: "2"), 0), ("b", (x: "3", y: "4"), 1), ("c", (:), 0), ("b", (:), 0), ("c", (:), 1), ("b", (y: "5", x: "6"), 0)))",
         "true"},
        {R"(xml(bytes("<a xmlns:p=\"u\" xmlns:q=\"w\"><e p:k=\"1\" q:k=\"2\"/><e p:k=\"3\" q:k=\"4\"/></a>")).at(0).children.map(n => n.attrs))",
         R"(((k: "2"), (k: "4")))"},
    });
}

TEST(XmlSource, ErrorsInBytes) {
    source_test::run_table({
        {R"(xml(bytes("<a>hi</b>")))",
         "error: failed to parse XML (found closing tag 'b' instead of 'a' at 1:8)"},
        {R"(xml(bytes("hello")))", "error: failed to parse XML (missing root node at 1:1)"},
        {R"(xml(bytes("")))", "error: failed to parse XML (missing root node at 1:1)"},
        {R"(xml(bytes("<a>&nope;</a>")))",
         "error: failed to parse XML (unknown entity 'nope' at 1:4)"},
        {R"(xml(bytes("<!DOCTYPE a SYSTEM \"x.dtd\"><a>&nope;</a>")))",
         "error: failed to parse XML (unknown entity 'nope' at 1:31)"},
        {R"(xml(bytes("<!DOCTYPE a [<!ENTITY e SYSTEM \"/etc/passwd\">]><a>&e;</a>")))",
         "error: failed to parse XML (unknown entity 'e' at 1:51)"},
        {R"(xml(bytes("<a x=\"1\" x=\"2\"/>")))",
         "error: failed to parse XML (duplicate attribute 'x' at 1:10)"},
        {R"(xml(bytes("<a><b></a>")))",
         "error: failed to parse XML (found closing tag 'a' instead of 'b' at 1:9)"},
        {R"(xml(bytes("<a></a><b/>")))",
         "error: failed to parse XML (junk after document element at 1:8)"},
        {R"(xml(bytes((60, 97, 62, 0xff, 60, 47, 97, 62))))",
         "error: failed to convert to string (file is not valid utf-8 at 1:4)"},
        {R"(xml(1))", "error: expected string or bytes, found integer"},
    });
}

TEST(XmlSource, DecodeTakesTextAndWarns) {
    DiagnosticSink sink;
    EXPECT_EQ(eval_code(R"(xml.decode("<a/>"))", source_test::Errors::first_message, &sink),
              R"(((tag: "a", attrs: (:), children: ()),))");
    ASSERT_EQ(sink.warnings().size(), 1u);
    EXPECT_EQ(sink.warnings()[0].message.str(),
              "`xml.decode` is deprecated, directly pass bytes to `xml` instead");
    ASSERT_EQ(sink.warnings()[0].hints.size(), 1u);
    EXPECT_EQ(sink.warnings()[0].hints[0].str(), "it will be removed in Quorel 0.15.0");
}

TEST(XmlSource, ErrorsInAProjectFile) {
    // A zero-width span at the error (the closing tag's name), the message unchanged.
    Placed p = run_file("#xml(\"data.xml\")", "<a>\n  hi</b>");
    EXPECT_EQ(p.message, "failed to parse XML (found closing tag 'b' instead of 'a')");
    EXPECT_EQ(p.file, "/data.xml");
    EXPECT_EQ(p.range, (std::pair<size_t, size_t>{10, 10}));
    // Invalid UTF-8 at offset 10: the call's span, the file and place named.
    std::string data = "<a>\n<b>xy";
    data += '\xff';
    data += "</b></a>";
    p = run_file("#xml(\"data.xml\")", data);
    EXPECT_EQ(p.message, "failed to convert to string (file is not valid utf-8 in data.xml:2:6)");
    EXPECT_EQ(p.file, "/main.qrl");
}

TEST(XmlSource, InvalidUtf8Range) {
    std::string text = "<a>123456";
    text += "\xc3\x28";
    auto r = loaded_text(bytes_from_string("0123456789\xc3("));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().position.range, (std::pair<uint32_t, uint32_t>{10, 11}));
    r = loaded_text(bytes_from_string("0123456789\xe2\x82"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().position.range, (std::pair<uint32_t, uint32_t>{10, 10}));
}

TEST(XmlSource, DeepNestingConvertsAndDrops) {
    constexpr int depth = 100000;
    std::string text;
    for (int i = 0; i < depth; ++i) text += "<a>";
    for (int i = 0; i < depth; ++i) text += "</a>";
    auto value = xml_to_value(text);
    ASSERT_TRUE(value);
    value = Value();
}

}  // namespace
}  // namespace quorel
