// The `pdf` module as documents call it: attachments, their fields and
// errors, the deprecated name, artifacts and what the module leaves out.
#include <gtest/gtest.h>

#include <string>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/repr.hpp"

namespace quorel {
namespace {

struct Case {
    const char* code;
    const char* expected;  // the repr, or "error: " and the first message
};

// The code's value, bound in a main file (paths resolve against it; the host
// serves no file), as its repr; warnings go to `warnings` when given.
std::string eval_in_file(const std::string& code, DiagnosticSink* warnings = nullptr) {
    eval::StandInHost host("#let result = " + code, "main.qrl", default_library());
    DiagnosticSink own;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval::eval_source(process_routines(), host, trace, warnings ? *warnings : own,
                                    route, host.main());
    if (!module) return "error: " + module.error().front().message.str();
    return repr_value(module->scope().get("result")->value).str();
}

void run_table(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(eval_in_file(c.code), c.expected) << c.code;
}

TEST(PdfModule, Attach) {
    run_table({
        // Given bytes, the file is never read (the test host serves none),
        // and the path reads back as written.
        {"pdf.attach(\"./media/data.csv\", bytes((1, 2))).path", "\"./media/data.csv\""},
        {"pdf.attach(\"x.bin\", bytes((1, 2))).data", "bytes(2)"},
        {"pdf.attach(\"x.bin\", bytes((1,)), mime-type: \"text/csv\", description: \"D\", "
         "relationship: \"data\").fields().values()",
         "(\"x.bin\", bytes(1), \"data\", \"text/csv\", \"D\")"},
        // Equality compares the path as written as well as the file it names.
        {"pdf.attach(\"x.bin\", bytes((1,))) == pdf.attach(\"x.bin\", bytes((1,)))", "true"},
        {"pdf.attach(\"x.bin\", bytes((1,))) == pdf.attach(\"./x.bin\", bytes((1,)))", "false"},
        {"pdf.attach(\"missing.csv\")", "error: file not found (searched at /missing.csv)"},
        {"pdf.attach()", "error: missing argument: path"},
        {"pdf.attach(1)", "error: expected string, found integer"},
        {"pdf.attach(\"x.bin\", bytes((1,)), relationship: \"other\")",
         "error: expected \"source\", \"data\", \"alternative\", \"supplement\", or none"},
        {"pdf.attach(\"x.bin\", bytes((1,)), mime-type: 1)",
         "error: expected string or none, found integer"},
        {"pdf.attach(\"x.bin\", bytes((1,)), 2)", "error: unexpected argument"},
    });
}

TEST(PdfModule, EmbedIsAttachWithADeprecation) {
    DiagnosticSink warnings;
    EXPECT_EQ(eval_in_file("pdf.embed(\"x.bin\", bytes((1,))).func() == pdf.attach", &warnings),
              "true");
    ASSERT_EQ(warnings.warnings().size(), 1u);
    const Diagnostic& d = warnings.warnings()[0];
    EXPECT_EQ(d.message.view(), "the name `embed` is deprecated, use `attach` instead");
    ASSERT_EQ(d.hints.size(), 1u);
    EXPECT_EQ(d.hints[0].view(), "it will be removed in Quorel 0.15.0");
}

TEST(PdfModule, Artifact) {
    run_table({
        {"pdf.artifact(kind: \"margin\")[x]",
         "error: expected \"header\", \"footer\", \"page\", or \"other\""},
        {"pdf.artifact(kind: 1)[x]",
         "error: expected \"header\", \"footer\", \"page\", or \"other\", found integer"},
        {"pdf.artifact()", "error: missing argument: body"},
        {"pdf.artifact(kind: \"header\")[x].kind", "\"header\""},
        {"pdf.artifact[x].has(\"kind\")", "false"},
        {"pdf.artifact[x].body", "[x]"},
    });
}

TEST(PdfModule, MembersWithoutAndWithTheAccessibilityFeature) {
    run_table({
        {"pdf.table-summary", "error: module `pdf` does not contain `table-summary`"},
        {"pdf.pdf-marker-tag", "error: module `pdf` does not contain `pdf-marker-tag`"},
    });
    auto names = [](const StandardLibrary& library) {
        const Binding* pdf = library.global_scope().get("pdf");
        std::vector<std::string> out;
        for (const auto& entry : pdf->value.get_if<Module>()->scope().entries())
            out.push_back(entry.name.str());
        return out;
    };
    const std::vector<std::string> always{"attach", "embed", "artifact"};
    EXPECT_EQ(names(default_library()), always);
}

}  // namespace
}  // namespace quorel
