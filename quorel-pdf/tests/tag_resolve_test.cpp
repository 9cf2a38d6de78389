// The structure tree of tagged exports, read back by poppler
// (`pdfinfo -struct`) or from the file itself.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "pdf_test_support.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/foundations/foundations.hpp"
#include "quorel/pdf/pdf.hpp"
#include "tag_test_support.hpp"
#include "tags/resolve/resolve.hpp"

namespace quorel::pdf {
namespace {

using namespace test;

struct Exported {
    std::string error;  // the export's errors, one per line with their hints
    std::string structure;
    std::string qdf;  // the file with its streams uncompressed
};

Exported export_of(const std::string& source, PdfValidator validator = PdfValidator::None,
                   const StandardLibrary& library = default_library()) {
    Compiled compiled(source, library);
    if (!compiled.ok()) return {"compile error: " + compiled.first_error(), "", ""};
    PdfExportOptions options = pdf_default_options();
    options.conformance.validator = validator;
    auto bytes = pdf(compiled.document(), options);
    if (!bytes) {
        std::string errors;
        for (const Diagnostic& d : bytes.error()) {
            errors += d.message.str() + "\n";
            for (const auto& hint : d.hints) errors += "  hint: " + hint.str() + "\n";
        }
        return {errors, "", ""};
    }
    PdfFile file(*bytes);
    int status = 0;
    std::string structure = file.run("sh -c 'pdfinfo -struct \"$0\" 2>&1'", &status);
    return {"", structure, file.run("sh -c 'qpdf --qdf --object-streams=disable \"$0\" -'")};
}

// The structure without its border attributes.
std::string without_borders(const std::string& structure) {
    std::string out;
    std::size_t start = 0;
    while (start < structure.size()) {
        std::size_t end = structure.find('\n', start);
        if (end == std::string::npos) end = structure.size();
        const std::string line = structure.substr(start, end - start);
        if (line.find("/Border") == std::string::npos) out += line + "\n";
        start = end + 1;
    }
    // A table left with no attribute line loses its colon.
    std::size_t at;
    while ((at = out.find("Table (block):\n    ")) != std::string::npos &&
           out.compare(at + 15, 5, "    T") == 0)
        out.replace(at, 15, "Table (block)\n");
    return out;
}

TEST(TagResolution, TablesGetRowsHeadersAndIds) {
    const Exported bordered = export_of(
        "#table(columns: 2, table.header([A], [B]), [1], [2], [3], [4])\n"
        "#table(columns: 2, table.header(table.cell(colspan: 2)[AB]), [1], [2])\n"
        "#table(columns: 1, [x], [y])");
    ASSERT_EQ(bordered.error, "");
    // Every side 1 pt black: the table says so once, each cell only its style.
    EXPECT_NE(
        bordered.structure.find("  Table (block):\n     /BorderColor [[0 0 0] [0 0 0] [0 0 0] "
                                "[0 0 0]]\n     /BorderThickness [1 1 1 1]\n"),
        std::string::npos)
        << bordered.structure;
    EXPECT_EQ(bordered.structure.find("/BorderThickness [1 1 1 1]\n           /"),
              std::string::npos);
    Exported e = bordered;
    e.structure = without_borders(bordered.structure);
    const std::string first =
        "  Table (block)\n"
        "    THead\n"
        "      TR\n"
        "        TH <1x0y0>:\n"
        "           /Headers []\n"
        "           /Scope /Column\n"
        "        TH <1x1y0>:\n"
        "           /Headers []\n"
        "           /Scope /Column\n"
        "    TBody\n"
        "      TR\n"
        "        TD:\n"
        "           /Headers [(1x0y0)]\n"
        "        TD:\n"
        "           /Headers [(1x1y0)]\n"
        "      TR\n"
        "        TD:\n"
        "           /Headers [(1x0y0)]\n"
        "        TD:\n"
        "           /Headers [(1x1y0)]\n";
    EXPECT_NE(e.structure.find(first), std::string::npos) << e.structure;
    // A second table's ids count on; a header over both columns labels both.
    const std::string second =
        "        TH <2x0y0>:\n"
        "           /ColSpan 2\n"
        "           /Headers []\n"
        "           /Scope /Column\n"
        "    TBody\n"
        "      TR\n"
        "        TD:\n"
        "           /Headers [(2x0y0)]\n"
        "        TD:\n"
        "           /Headers [(2x0y0)]\n";
    EXPECT_NE(e.structure.find(second), std::string::npos) << e.structure;
    // Data cells only: the rows sit in the table.
    EXPECT_NE(e.structure.find("  Table (block)\n    TR\n      TD:\n         /Headers []\n"),
              std::string::npos)
        << e.structure;
}

// The library with the table accessibility functions (`pdf.header-cell`).
const StandardLibrary& a11y_library() {
    static const StandardLibrary library = [] {
        InlineBitSet features;
        features.insert(a11y_extras_feature);
        return build_standard_library(features);
    }();
    return library;
}

TEST(TagResolution, HeaderCellsOfRowsAndCorners) {
    const Exported e = export_of(
        "#table(columns: 2,\n"
        "  pdf.header-cell(scope: \"both\")[Port], [Tide],\n"
        "  pdf.header-cell(scope: \"row\")[Brest], [6 m],\n"
        "  pdf.header-cell(scope: \"row\")[Cork], [4 m])",
        PdfValidator::None, a11y_library());
    ASSERT_EQ(e.error, "");
    const std::string structure = without_borders(e.structure);
    EXPECT_NE(structure.find("/Scope /Both"), std::string::npos) << structure;
    std::size_t rows = 0;
    for (std::size_t at = structure.find("/Scope /Row"); at != std::string::npos;
         at = structure.find("/Scope /Row", at + 1))
        ++rows;
    EXPECT_EQ(rows, 2u) << structure;
    // Each tide lists the header of its own row, which lists the corner.
    for (const char* row : {"1", "2"}) {
        const std::string id = std::string("1x0y") + row;
        const std::string expected = "      TH <" + id +
                                     ">:\n"
                                     "         /Headers [(1x0y0)]\n"
                                     "         /Scope /Row\n"
                                     "      TD:\n"
                                     "         /Headers [(" +
                                     id + ")]\n";
        EXPECT_NE(structure.find(expected), std::string::npos) << structure;
    }
}

TEST(TagResolution, SubHeadersAndOddSides) {
    // A level-2 header opens its own body; the rows after it list it only.
    // One thicker side: the colour stays the table's, thicknesses go to the cells.
    const Exported e = export_of(
        "#table(columns: 1, table.header[A], [1], table.header(level: 2)[B], "
        "table.cell(stroke: (bottom: 2pt))[2])");
    ASSERT_EQ(e.error, "");
    const std::string plain = without_borders(e.structure);
    EXPECT_NE(plain.find("    TBody\n      TR\n        TH <1x0y2>:\n           /Headers [(1x0y0)]\n"
                         "           /Scope /Column\n    TBody\n      TR\n        TD:\n"
                         "           /Headers [(1x0y2)]\n"),
              std::string::npos)
        << e.structure;
    EXPECT_NE(
        e.structure.find(
            "  Table (block):\n     /BorderColor [[0 0 0] [0 0 0] [0 0 0] [0 0 0]]\n    THead"),
        std::string::npos)
        << e.structure;
    EXPECT_NE(e.structure.find("/BorderThickness [1 1 1 2]"), std::string::npos) << e.structure;

    // An explicit line between the rows of a table without strokes: the cells
    // on both sides of it state it.
    const Exported line =
        export_of("#table(columns: 1, stroke: none, table.hline(y: 1, stroke: 2pt), [a], [b])");
    ASSERT_EQ(line.error, "");
    EXPECT_NE(line.structure.find("/BorderStyle [/None /None /None /Solid]\n         "
                                  "/BorderThickness [0 0 0 2]"),
              std::string::npos)
        << line.structure;
    EXPECT_NE(line.structure.find("/BorderStyle [/None /Solid /None /None]\n         "
                                  "/BorderThickness [0 2 0 0]"),
              std::string::npos)
        << line.structure;
}

TEST(TagResolution, HeadingLevelsUnderPdfUa1) {
    struct Case {
        const char* source;
        const char* errors;
    };
    const Case cases[] = {
        {"= A\n== B\n==== C",
         "PDF/UA-1 error: skipped from heading level 2 to 4\n  hint: heading levels must be "
         "consecutive\n"},
        {"== B\n= A", "PDF/UA-1 error: the first heading must be of level 1\n"},
        {"= A\n=== C\n== B",
         "PDF/UA-1 error: skipped from heading level 1 to 3\n  hint: heading levels must be "
         "consecutive\n"},
        // Below alternative text nothing is tagged, so nothing is checked.
        {"#figure(alt: \"x\")[== B]", ""},
    };
    for (const Case& c : cases) {
        const std::string source =
            std::string("#set document(title: [T])\n#set text(lang: \"en\")\n") + c.source;
        EXPECT_EQ(export_of(source, PdfValidator::PdfUa1).error, c.errors) << c.source;
        EXPECT_EQ(export_of(source).error, "") << c.source;
    }
}

TEST(TagResolution, NestingUnderPdfUa1) {
    const std::string prefix = "#set document(title: [T])\n#set text(lang: \"en\")\n";
    const std::string list =
        "#show list: it => block(it.children.map(c => par(c.body)).join())\n- a\n- b";
    const std::string list_error =
        "PDF/UA-1 error: invalid list (L) structure\n  hint: list (L) may not contain paragraph "
        "(P)\n  hint: this is probably caused by a show rule\n";
    const std::string captions =
        "#figure([#figure.caption[Extra] #table(columns: 1, [x])], caption: [Main])";
    const std::string caption_error =
        "PDF/UA-1 error: invalid table (Table) structure\n  hint: table (Table) may not contain "
        "multiple caption (Caption) tags\n  hint: avoid manually calling `figure.caption`\n";
    for (const auto& [source, errors] : {std::pair{list, list_error + list_error},
                                         std::pair{captions, caption_error + caption_error}}) {
        EXPECT_EQ(export_of(prefix + source, PdfValidator::PdfUa1).error, errors) << source;
        EXPECT_EQ(export_of(prefix + source).error, "") << source;
    }
}

TEST(TagResolution, InlineElementsInsideParagraphsAreNotPlaced) {
    const Exported links = export_of("Text #link(\"https://b.example\")[b].");
    ASSERT_EQ(links.error, "");
    EXPECT_NE(links.structure.find("  P (block)\n    Link (inline)\n      Object"),
              std::string::npos)
        << links.structure;
}

TEST(TagResolution, FiguresAndTheirCaptions) {
    struct Case {
        const char* source;
        const char* structure;
        const char* entry;  // of the figure's element, in the file
    };
    const Case cases[] = {
        {"#figure([Some text.], caption: [C])",
         "  Div\n    Caption\n      Span (inline):\n         /Placement /Block\n    Div:\n"
         "       /Placement /Block\n      P (block)\n",
         ""},
        {"#figure(alt: \"A square\", rect(), caption: [C])",
         "  Div\n    Caption\n      Span (inline):\n         /Placement /Block\n"
         "    Figure:\n       /Placement /Block\n",
         "/Alt (A square)"},
        // The link splits the caption's loose text into two runs, each a Span
        // beside it, none around it; so does the strong word.
        {"#figure(rect(), caption: [a #link(\"https://x.example\")[b] c])",
         "    Caption\n      Span (inline):\n         /Placement /Block\n"
         "      Link (inline):\n         /Placement /Block\n        Object 13 0\n"
         "      Span (inline):\n         /Placement /Block\n    Figure:\n",
         ""},
        {"#figure(rect(), caption: [a *b* c])",
         "    Caption\n      Span (inline):\n         /Placement /Block\n"
         "      Span (inline):\n         /Placement /Block\n"
         "      Span (inline):\n         /Placement /Block\n    Figure:\n",
         ""},
        // A figure that is only a table has no element of its own.
        {"#figure(table(columns: 1, [x]), caption: [C])",
         "Document\n  Table (block):\n    Caption\n", ""},
    };
    for (const Case& c : cases) {
        const Exported e = export_of(c.source);
        ASSERT_EQ(e.error, "") << c.source;
        EXPECT_NE(without_borders(e.structure).find(c.structure), std::string::npos)
            << c.source << "\n"
            << e.structure;
        EXPECT_NE(e.qdf.find(c.entry), std::string::npos) << c.source;
    }
}

TEST(TagResolution, LanguagesOfElementsAndTheDocument) {
    const Exported french =
        export_of("#set text(lang: \"en\")\nEnglish.\n\n#text(lang: \"fr\")[Français.]");
    ASSERT_EQ(french.error, "");
    EXPECT_NE(french.qdf.find("/Lang (fr)"), std::string::npos) << french.qdf;
    EXPECT_NE(french.qdf.find("/Lang (en)"), std::string::npos);  // the catalog's
}

// A hand-made tree marked page by page: each child of the root a heading
// (level > 0), a paragraph (0) or a group the resolution cannot take (-1),
// with two marked contents each, and many groups besides, so that the
// group and tag vectors grow while the children are resolved beside.
using TestPage = std::vector<int>;

void mark_test_page(tags::TreeState& state, const TestPage& page, uint32_t& next_id) {
    using namespace tags;
    const GroupId root{0};
    for (const int child : page) {
        GroupId id;
        if (child < 0) {
            id = append_empty_group(state.groups, GroupKind{GroupKind::CellArtifact{}},
                                    NodeSpan::detached(), root, false);
            append_group_child(state.groups, root, id);
        } else {
            StructureTag tag;
            tag.kind = child > 0 ? StructureKind::Heading : StructureKind::P;
            tag.heading_level = uint16_t(std::max(child, 1));
            id = push_child_tag_group(state.groups, root, std::move(tag));
        }
        for (int i = 0; i < 2; ++i)
            state.groups.groups.get_mut(id).children.push_back(
                GroupChild{GroupChild::MarkedContent{pdfw::MarkedContentId{next_id++}}});
    }
    for (int i = 0; i < 300; ++i) {
        StructureTag tag;
        append_tag(state.groups, std::move(tag));
        append_empty_group(state.groups, GroupKind{GroupKind::Transparent{}}, NodeSpan::detached(),
                           root, false);
    }
    // Loose text last at the root, which later marks could still join.
    ResolvedTextAttrs strong;
    strong.strong = 1;
    append_content_child(state.groups, state.groups.groups.get_mut(root).children, strong,
                         pdfw::MarkedContentId{next_id++});
}

std::string resolved_text(const DiagResult<tags::ResolvedTree>& resolved) {
    std::string out;
    if (!resolved) {
        for (const Diagnostic& d : resolved.error()) out += "error: " + d.message.str() + "\n";
        return out;
    }
    for (const pdfw::StructEntry& e : resolved->tree.entries)
        out += std::to_string(int(e.type)) + " " + std::to_string(int(e.kind)) + " " +
               std::to_string(e.heading_level) + " " + std::to_string(e.leaf) + " " +
               std::to_string(e.size) + " " + std::to_string(e.attribute_count) + "\n";
    return out;
}

// The root's children taken between pages and resolved on another thread,
// while the next page's groups are made, give the tree and the errors of
// the resolution after the last page: heading errors of children resolved
// early and late in order, and a child that cannot be resolved (taken
// early, in the last batch, or left for the end) failing the resolution as
// it would there.
TEST(TagResolution, ChildrenResolvedBesideTheMarkingGiveTheResolutionAfterIt) {
    using tags::TreeState;
    const std::vector<std::vector<TestPage>> documents = {
        {{1, 0, 3}, {0, 0}, {5, 0}, {2}},
        {{1, 0}, {-1, 3}, {0}, {5}},
        {{1}, {0, 3}, {0, -1}},
        {{-1}, {1}, {3}},
        {{}, {1, 0}, {}},
    };
    for (const PdfValidator validator : {PdfValidator::None, PdfValidator::PdfUa1}) {
        for (std::size_t d = 0; d < documents.size(); ++d) {
            SCOPED_TRACE(d);
            auto fresh = [] {
                TreeState state;
                tags::append_group(state.groups,
                                   tags::Group{{},
                                               tags::GroupKind{tags::GroupKind::Root{}},
                                               NodeSpan::detached(),
                                               {},
                                               false});
                return state;
            };
            TreeState after = fresh();
            uint32_t after_ids = 0;
            for (const TestPage& page : documents[d]) mark_test_page(after, page, after_ids);
            const std::string expected = resolved_text(tags::resolve_tree(after, validator, {}));
            // Each page's children resolved before the next page is marked,
            // and while it is.
            for (const bool meanwhile : {false, true}) {
                SCOPED_TRACE(meanwhile);
                TreeState beside = fresh();
                uint32_t beside_ids = 0;
                std::thread follower;
                for (const TestPage& page : documents[d]) {
                    mark_test_page(beside, page, beside_ids);
                    tags::TakenChildren taken = tags::take_ready_children(beside, validator);
                    if (follower.joinable()) follower.join();
                    follower = std::thread(
                        [taken = std::move(taken)] { tags::resolve_taken_children(taken); });
                    if (!meanwhile) follower.join();
                }
                if (follower.joinable()) follower.join();
                EXPECT_EQ(resolved_text(tags::resolve_tree(beside, validator, {})), expected);
            }
            if (validator == PdfValidator::PdfUa1 && d == 0) {
                EXPECT_NE(expected.find("skipped from heading level 3 to 5"), std::string::npos)
                    << expected;
            }
            if (d == 1) {
                EXPECT_NE(expected.find("unsettled cell"), std::string::npos) << expected;
            }
        }
    }
}

}  // namespace
}  // namespace quorel::pdf
