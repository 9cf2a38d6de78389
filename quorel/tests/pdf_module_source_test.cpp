// The `pdf` module as documents call it: attachments, their fields and
// errors, the deprecated name, artifacts and what the module leaves out.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/binding.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/foundations.hpp"
#include "quorel/foundations/module.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/layout/grid/table_elems.hpp"

namespace quorel {
namespace {

// `code` is a single expression, since eval_value places it after "#let result = ".
struct Case {
    const char* code;
    const char* expected;  // the repr, or "error: " and the first message
};

// The library with the accessibility feature, built once.
const StandardLibrary& a11y_library() {
    // A local static is built on the first call and lives until the process ends, so the reference
    // returned stays valid across tests.
    static const StandardLibrary library = [] {
        InlineBitSet features;
        features.insert(a11y_extras_feature);
        return build_standard_library(features);
    }();
    return library;
}

// The code's value, bound in a main file (paths resolve against it; the host
// serves no file), or the first error's message with "error: " before it.
std::variant<Value, std::string> eval_value(const std::string& code, DiagnosticSink* warnings,
                                            const StandardLibrary& library) {
    // The expression is bound to a name because evaluating a file gives a module, and the value is
    // then read back from the module's scope.
    eval::StandInHost host("#let result = " + code, "main.qrl", library);
    // Collects the warnings when the caller passes no sink, since the evaluator takes one by
    // reference.
    DiagnosticSink own;
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    auto module = eval::eval_source(process_routines(), host, trace, warnings ? *warnings : own,
                                    route, host.main());
    if (!module) return "error: " + module.error().front().message.str();
    // The lookup cannot come back empty here: evaluation succeeded, so the `let` above has bound
    // `result`.
    return module->scope().get("result")->value;
}

// The same, as the value's repr; warnings go to `warnings` when given.
std::string eval_in_file(const std::string& code, DiagnosticSink* warnings = nullptr,
                         const StandardLibrary& library = default_library()) {
    // An error is told from a value by the alternative the variant holds, not by its text. A
    // document string that starts with "error: " would still come through as a value and be
    // printed with its quotes.
    auto result = eval_value(code, warnings, library);
    if (auto* error = std::get_if<std::string>(&result)) return *error;
    return repr_value(std::get<Value>(result)).str();
}

// EXPECT lets the remaining rows run after a mismatch, and the code is printed to show which row
// failed.
void run_table(std::initializer_list<Case> cases,
               const StandardLibrary& library = default_library()) {
    for (const Case& c : cases)
        EXPECT_EQ(eval_in_file(c.code, nullptr, library), c.expected) << c.code;
}

// The content the code gives, in the library with the accessibility feature.
Content a11y_content(const std::string& code) {
    // The function returns content, so it cannot use ASSERT. It records the failure and returns
    // empty content, which the callers' casts to a cell or table then reject.
    auto result = eval_value(code, nullptr, a11y_library());
    if (auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << code << ": " << *error;
        return Content();
    }
    const Content* content = std::get<Value>(result).get_if<Content>();
    if (!content) {
        ADD_FAILURE() << code << ": not content";
        return Content();
    }
    return *content;
}

// The fields come back in the element's own order: path, data, relationship, MIME type,
// description. The row that names the MIME type first still lists "data" before "text/csv".
// Without bytes the path is resolved from the root, so "missing.csv" is searched at /missing.csv.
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

// The set rule pushes its properties in field order, whatever the order of
// the arguments, and its first bad argument ends it.
TEST(PdfModule, AttachSetRuleOrder) {
    // The arguments stand in the reverse of the field order, so a rule that kept the written order
    // would give the entries the other way round.
    auto result = eval_value(
        "[#set pdf.attach(description: \"D\", mime-type: \"text/csv\", relationship: \"data\")\nx]",
        nullptr, default_library());
    // The streamed std::get runs only when the assertion fails, which is when the variant does
    // hold the string.
    ASSERT_TRUE(std::holds_alternative<Value>(result)) << std::get<std::string>(result);
    const Content* content = std::get<Value>(result).get_if<Content>();
    ASSERT_NE(content, nullptr);
    // The set rule wraps the text after it in a styled element, whose style entries are the
    // properties that were pushed.
    const StyledElem* styled = content_as<StyledElem>(*content);
    ASSERT_NE(styled, nullptr);
    std::vector<std::string> entries;
    for (const StyleEntry& entry : styled->styles.entries) {
        std::string text;
        debug_style_entry(entry, text);
        entries.push_back(text);
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"Set(attach.relationship: Some(Data))",
                                                 "Set(attach.mime-type: Some(\"text/csv\"))",
                                                 "Set(attach.description: Some(\"D\"))"}));
    // In the first row the bad MIME type is written first, yet the relationship's error is the one
    // reported, because that field is read earlier.
    run_table({
        {"[#set pdf.attach(mime-type: 1, relationship: \"other\")\nx]",
         "error: expected \"source\", \"data\", \"alternative\", \"supplement\", or none"},
        {"[#set pdf.attach(description: 1, mime-type: 2)\nx]",
         "error: expected string or none, found integer"},
    });
}

// Both names lead to the same function, so func() compares equal to pdf.attach. The difference is
// the warning, which comes from using the old name and does not stop the call.
TEST(PdfModule, EmbedIsAttachWithADeprecation) {
    DiagnosticSink warnings;
    EXPECT_EQ(eval_in_file("pdf.embed(\"x.bin\", bytes((1,))).func() == pdf.attach", &warnings),
              "true");
    // Must stop the test when the count is wrong, because the next line indexes the list.
    ASSERT_EQ(warnings.warnings().size(), 1u);
    const Diagnostic& d = warnings.warnings()[0];
    EXPECT_EQ(d.message.view(), "the name `embed` is deprecated, use `attach` instead");
    ASSERT_EQ(d.hints.size(), 1u);
    EXPECT_EQ(d.hints[0].view(), "it will be removed in Quorel 0.15.0");
}

// The kind is an exact string from a fixed set. When it is left out the field stays unset, so
// has("kind") is false, while an explicit "header" reads back as given.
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

// The two names in the table fail as missing members of the module, not as disabled features,
// because the default library never puts them in its scope.
TEST(PdfModule, MembersWithoutAndWithTheAccessibilityFeature) {
    run_table({
        {"pdf.table-summary", "error: module `pdf` does not contain `table-summary`"},
        {"pdf.pdf-marker-tag", "error: module `pdf` does not contain `pdf-marker-tag`"},
    });
    // Reads the module's scope directly, in the order the scope keeps its entries. The comparison
    // below therefore checks the order as well as the set of names, and it also catches a member
    // added by accident.
    auto names = [](const StandardLibrary& library) {
        const Binding* pdf = library.global_scope().get("pdf");
        std::vector<std::string> out;
        for (const auto& entry : pdf->value.get_if<Module>()->scope().entries())
            out.push_back(entry.name.str());
        return out;
    };
    const std::vector<std::string> always{"attach", "embed", "artifact"};
    EXPECT_EQ(names(default_library()), always);
    const std::vector<std::string> with_feature{"attach",        "embed",       "artifact",
                                                "table-summary", "header-cell", "data-cell"};
    EXPECT_EQ(names(a11y_library()), with_feature);
}

// The library with the feature is passed in, because these functions are missing from the default
// one. A string is first turned into content, so "x" fails with "expected table", while 1 already
// fails to become content. The level must fit in 32 bits: 4294967296 is one too many, and the
// largest value that fits, 4294967295, is used in the test after this one.
TEST(PdfModule, TableAccessibilityArgumentsAndErrors) {
    run_table(
        {
            {"pdf.table-summary(grid[x])", "error: expected table"},
            {"pdf.table-summary(\"x\")", "error: expected table"},
            {"pdf.table-summary(1)", "error: expected content, found integer"},
            {"pdf.table-summary(summary: 1, table[x])", "error: expected string, found integer"},
            {"pdf.table-summary(summary: \"S\")", "error: missing argument: table"},
            {"pdf.table-summary(table[x], table[y])", "error: unexpected argument"},
            {"pdf.header-cell(level: 0)[x]", "error: number must be positive"},
            {"pdf.header-cell(level: 4294967296)[x]", "error: number too large"},
            {"pdf.header-cell(level: \"1\")[x]", "error: expected integer, found string"},
            {"pdf.header-cell(scope: \"cell\")[x]",
             "error: expected \"both\", \"column\", or \"row\""},
            {"pdf.header-cell(1)", "error: expected content, found integer"},
            {"pdf.data-cell()", "error: missing argument: cell"},
            {"pdf.data-cell([x], [y])", "error: unexpected argument"},
            {"pdf.data-cell(level: 2)[x]", "error: unexpected argument: level"},
            // The cell keeps its own fields.
            {"pdf.header-cell(table.cell(colspan: 2)[x]).colspan", "2"},
            {"pdf.data-cell(\"x\").body", "[x]"},
            {"pdf.data-cell(\"x\").func() == table.cell", "true"},
            {"pdf.table-summary(summary: \"S\", table(columns: 2)[x]).columns", "(auto, auto)"},
        },
        a11y_library());
}

// Wrapping a cell again replaces its role as a whole: a header cell passed to data-cell ends as a
// body cell with level 1 and column scope. The rows without arguments expect these same two
// values, so they also pin the defaults.
TEST(PdfModule, HeaderAndDataCellsSetTheCellKind) {
    struct Row {
        const char* code;
        CellRole::Kind kind;
        uint32_t level;
        HeaderCellScope scope;
    };
    const Row rows[] = {
        {"pdf.header-cell[x]", CellRole::Kind::Header, 1, HeaderCellScope::Column},
        {"pdf.header-cell(level: 3, scope: \"row\")[x]", CellRole::Kind::Header, 3,
         HeaderCellScope::Row},
        {"pdf.header-cell(scope: \"both\", level: 4294967295)[x]", CellRole::Kind::Header,
         4294967295u, HeaderCellScope::Both},
        {"pdf.data-cell(\"x\")", CellRole::Kind::Body, 1, HeaderCellScope::Column},
        // The last kind given wins.
        {"pdf.data-cell(pdf.header-cell[x])", CellRole::Kind::Body, 1, HeaderCellScope::Column},
    };
    for (const Row& row : rows) {
        Content content = a11y_content(row.code);
        const TableCell* cell = content_as<TableCell>(content);
        ASSERT_NE(cell, nullptr) << row.code;
        // There are two layers to get through: the field may be unset, or it may be set to auto.
        // Only when both are ruled out does `custom` hold a role to dereference.
        ASSERT_TRUE(cell->kind.is_set()) << row.code;
        ASSERT_FALSE(cell->kind.get().is_auto()) << row.code;
        const CellRole& role = *cell->kind.get().custom;
        EXPECT_EQ(role.kind, row.kind) << row.code;
        EXPECT_EQ(role.level, row.level) << row.code;
        EXPECT_EQ(role.scope, row.scope) << row.code;
    }
    // Content that is not a cell becomes the body of a cell with nothing else set.
    const TableCell* made = content_as<TableCell>(a11y_content("pdf.data-cell[x]"));
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(made->colspan.is_set());
    EXPECT_FALSE(made->is_repeated.is_set());
}

// The summary is always written by the call, even when the argument is absent. Nesting one call
// inside another shows it: the inner one sets "Old", and the outer one, given no summary, leaves
// the field unset.
TEST(PdfModule, TableSummaryReplacesTheSummaryOnAFreshElement) {
    Content summarized = a11y_content("pdf.table-summary(summary: \"Two columns\", table[a][b])");
    const TableElem* table = content_as<TableElem>(summarized);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->summary.is_set());
    EXPECT_EQ(table->summary.get().view(), "Two columns");
    // The two cells of table[a][b] are still there, so only the summary has changed.
    EXPECT_EQ(table->children.size(), 2u);
    // Without `summary` the result has none, whatever the table had.
    Content cleared =
        a11y_content("pdf.table-summary(pdf.table-summary(summary: \"Old\", table[a]))");
    ASSERT_NE(content_as<TableElem>(cleared), nullptr);
    EXPECT_FALSE(content_as<TableElem>(cleared)->summary.is_set());
}

}  // namespace
}  // namespace quorel
