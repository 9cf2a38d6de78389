// The paged rules of figures and their captions, and references to them, over
// documents compiled to the end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "layout_test_support.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/container_elements.hpp"
#include "quorel/model/figure.hpp"
#include "quorel/text/text_elements.hpp"
#include "structure_rules_support.hpp"

namespace quorel::layout::test {
namespace {

// --- Figures, captions and references ----------------------------------------

// The figure's body and caption in one block ended as a paragraph, the
// caption on its side behind a weak gap; placed figures float.
TEST(FigureRules, FiguresArrangeBodyAndCaptionAndFloatWhenPlaced) {
    Compiled doc(
        "#figure[a]\n#figure(caption: [C])[b]\n"
        "#figure(caption: figure.caption(position: top)[C], gap: 2pt)[c]\n"
        "#figure(placement: auto)[d]\n#figure(placement: top)[e]\n"
        "#figure(placement: bottom, scope: \"parent\")[f]\n"
        "#set figure(caption: [Set])\n#figure[g]\n#figure(caption: none)[h]\n");
    std::vector<Content> figures = doc.all(FigureElem::record());
    ASSERT_EQ(figures.size(), 8u);
    const std::string a = "block(body: sequence([a], parbreak()))";
    auto floated = [](const char* alignment, const char* scope, const char* letter) {
        return std::string("place(alignment: ") + alignment + ", scope: \"" + scope +
               "\", float: true, body: block(body: sequence([" + letter + "], parbreak())))";
    };
    struct Case {
        std::size_t figure;
        std::string shown;
    };
    for (const Case& c : {
             Case{0, a},
             Case{3, floated("auto", "column", "d")},
             Case{4, floated("center + top", "column", "e")},
             Case{5, floated("center + bottom", "parent", "f")},
             Case{7, "block(body: sequence([h], parbreak()))"},
         })
        EXPECT_EQ(doc.shown_repr(figures[c.figure], doc.base()), c.shown) << c.figure;

    // The caption after the body by default, before it when asked; the gap
    // is weak, of the figure's `gap`, and carries the figure's span.
    const std::vector<std::string> parts[] = {{"[b]", "v(amount: 0.65em, weak: true)", "caption"},
                                              {"caption", "v(amount: 2pt, weak: true)", "[c]"}};
    for (std::size_t i : {1u, 2u}) {
        SCOPED_TRACE(i);
        auto shown = doc.show(figures[i], doc.base());
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(shown->span(), figures[i].span());
        const Content& body = content_as<BlockElem>(*shown)->body.get()->content();
        ASSERT_EQ(content_as<SequenceElem>(body)->children.size(), 4u);
        for (std::size_t k = 0; k < 3; ++k) {
            const Content& piece = pieces_at(body, k);
            if (parts[i - 1][k] == "caption")
                EXPECT_TRUE(content_is<FigureCaptionElem>(piece));
            else
                EXPECT_EQ(repr_of(piece), parts[i - 1][k]);
        }
        EXPECT_EQ(pieces_at(body, 1).span(), figures[i].span());
        EXPECT_EQ(repr_of(pieces_at(body, 3)), "parbreak()");
    }
    // A caption from a set rule; the figure's own none outweighs it.
    const Styles captioned = set_rules("#set figure(caption: [Set])");
    const StyleChain base = doc.base();
    auto shown = doc.show(figures[6], base.chain(captioned));
    ASSERT_TRUE(shown.has_value());
    const Content& body = content_as<BlockElem>(*shown)->body.get()->content();
    EXPECT_TRUE(content_is<FigureCaptionElem>(pieces_at(body, 2)));
    EXPECT_EQ(doc.shown_repr(figures[7], base.chain(captioned)),
              "block(body: sequence([h], parbreak()))");

    // Only a floating figure may go to the parent's scope.
    auto parent = doc.show(code_content("figure(scope: \"parent\")[x]"), doc.base());
    ASSERT_FALSE(parent.has_value());
    ASSERT_EQ(parent.error().size(), 1u);
    EXPECT_EQ(parent.error()[0].message.str(),
              "parent-scoped placement is only available for floating figures");
    ASSERT_EQ(parent.error()[0].hints.size(), 1u);
    EXPECT_EQ(parent.error()[0].hints[0].str(),
              "you can enable floating placement with `figure(placement: auto, ..)`");
    EXPECT_EQ(doc.shown_repr(code_content("figure(scope: \"column\")[x]"), doc.base()),
              "block(body: sequence([x], parbreak()))");
}

// A caption shows the supplement and number of its figure, counted per kind:
// a figure of a table is a table.
TEST(FigureRules, CaptionsAndReferencesNameTheFigure) {
    Compiled doc(
        "#set heading(numbering: \"1.\")\n= Intro <intro>\n"
        "#figure(rect(), caption: [Box]) <box>\n"
        "#figure(table(columns: 1)[x], caption: [Sums]) <sums>\n"
        "#figure(rect(), caption: [Other])\n"
        "@box @sums @intro #ref(<box>, supplement: [Fig.])\n");
    std::vector<Content> figures = doc.all(FigureElem::record());
    ASSERT_EQ(figures.size(), 3u);
    const std::vector<std::string> captions = {"Figure\u00A01: Box", "Table\u00A01: Sums",
                                               "Figure\u00A02: Other"};
    for (std::size_t i = 0; i < figures.size(); ++i) {
        SCOPED_TRACE(i);
        const Content caption = *content_as<FigureElem>(figures[i])->caption.get().caption;
        auto shown = doc.show(caption, doc.base());
        ASSERT_TRUE(shown.has_value()) << shown.error()[0].message.str();
        const BlockElem& block = *content_as<BlockElem>(*shown);
        EXPECT_TRUE(shown->span().is_detached());
        EXPECT_EQ(content_plain_text(block.body.get()->content()), captions[i]);
    }

    std::vector<Content> refs = doc.all(RefElem::record());
    ASSERT_EQ(refs.size(), 4u);
    // The supplement and the number, linked to the target.
    const Content intro = doc.first(HeadingElem::record());
    struct Case {
        const char* text;
        const Content* target;
    };
    const Case cases[] = {{"Figure\u00A01", &figures[0]},
                          {"Table\u00A01", &figures[1]},
                          {"Section\u00A01", &intro},
                          {"Fig.\u00A01", &figures[0]}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto shown = doc.show(refs[i], doc.base());
        ASSERT_TRUE(shown.has_value()) << shown.error()[0].message.str();
        const DirectLinkElem* link = content_as<DirectLinkElem>(*shown);
        ASSERT_NE(link, nullptr) << repr_of(*shown);
        EXPECT_EQ(content_plain_text(link->body), cases[i].text);
        EXPECT_EQ(link->loc, *content_location(*cases[i].target));
    }
    // A label nothing carries; no bibliography can hold it yet.
    EXPECT_EQ(doc.shown_repr(code_content("ref(<missing>)"), doc.base()),
              "error: label `<missing>` does not exist in the document");
}

}  // namespace
}  // namespace quorel::layout::test
