// Line numbers beside the marked lines of root flows: hand-made lines carry
// the markers' start tags, the numbering draws a block as wide as twice the
// number in points, and the passes run through the compile loop so that the
// numbers converge.
#include <gtest/gtest.h>

#include <cmath>

#include "flow_support.hpp"
#include "quorel/driver/compile.hpp"
#include "quorel/layout/flow/compose.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/model/par_line_marker.hpp"
#include "quorel/query/tag.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel::layout::test {
namespace {

Function numbering_function(double height) {
    Doc doc("");
    std::string code =
        "n => block(width: n * 2pt, height: " + std::to_string(height) + "pt, fill: red)";
    auto value = eval::eval_string(process_routines(), doc.host, doc.sink, code,
                                   NodeSpan::detached(), EvalMode::code, Scope());
    EXPECT_TRUE(value.has_value());
    return *value->get_if<Function>();
}

struct Line {
    double height;
    double marker_y;  // from the line's top; negative: no marker
};

struct Column {
    std::vector<Line> lines;
    double page_height = 30;
    uint64_t columns = 1;
    LineNumberScope scope = LineNumberScope::Document;
    LineNumberMargin margin = LineNumberMargin::Start;
    Smart<HAlignment> align;
    double number_height = 4;
};

// A number as found on a page: its left edge, top, width.
struct Number {
    double x, y, width;
};

double round2(AbsoluteLength v) {
    return std::round(v.to_pt() * 100) / 100;
}

// The compiled pages' numbers (groups of the number height), page by page.
std::vector<std::vector<Number>> numbers_of(const Column& setup) {
    Function numbering = numbering_function(setup.number_height);
    auto pass = [&](PassContext& engine, const Content&,
                    StyleChain) -> DiagResult<LaidOutDocument> {
        FlowArena arena;
        std::vector<FlowChild> list;
        uint64_t id = 0;
        for (const Line& line : setup.lines) {
            Frame f = frame_new_hard(dims(20, line.height));
            if (line.marker_y >= 0) {
                ParLineMarkerElem marker;
                marker.numbering = NumberingSpec{numbering};
                marker.number_margin = setup.margin;
                marker.number_align = setup.align;
                Content located =
                    content_with_location(make_content(std::move(marker)), Hash128{++id, 77});
                frame_push_item(f, at(0, line.marker_y),
                                FrameEntry(Tag::start(located, TagFlags{true, false})));
            }
            list.push_back(FlowChild::line(FlowLine::make(
                arena, f, pt(line.height), {FixedAlignment::Start, FixedAlignment::Start})));
        }
        LayoutRegions regions =
            regions_of(dims(100, setup.page_height), {}, {true, true}, pt(setup.page_height));
        FlowConfig config = flow_config(StyleChain{}, regions, setup.columns,
                                        ResolvedRelative{Ratio(), pt(10)}, FlowMode::Root);
        config.line_numbers = FlowLineNumberConfig{setup.scope, pt(5)};
        Fragment fragment = QTRY(flow_regions(engine, list, config, Locator{}, regions));
        std::vector<DocumentPage> pages;
        for (Frame& frame : std::move(fragment).into_frames()) {
            DocumentPage page;
            page.frame = frame_new_hard(frame.size());
            frame_push_frame(page.frame, Point{}, std::move(frame));
            page.supplement = empty_content();
            pages.push_back(std::move(page));
        }
        std::vector<IntrospectedPage> introspected;
        for (const DocumentPage& page : pages)
            introspected.push_back({&page.frame, page.numbering, page.supplement});
        Introspector index = introspect_pages(introspected);
        return LaidOutDocument{std::move(pages), {}, std::move(index)};
    };
    eval::StandInHost host("", "main.qrl", default_library());
    WithWarnings<LaidOutDocument> result = compile(host, pass);
    EXPECT_TRUE(result.output.has_value())
        << (result.output ? "" : result.output.error().front().message.str());
    std::vector<std::vector<Number>> out;
    if (!result.output) return out;
    for (const DocumentPage& page : result.output->pages) {
        out.emplace_back();
        for (const Placed& p : groups(page.frame))
            if (std::abs(p.size.height.to_pt() - setup.number_height) < 1e-6)
                out.back().push_back({round2(p.at.x), round2(p.at.y), round2(p.size.width)});
    }
    return out;
}

std::vector<std::vector<double>> widths(const std::vector<std::vector<Number>>& pages) {
    std::vector<std::vector<double>> out;
    for (const auto& page : pages) {
        out.emplace_back();
        for (const Number& n : page) out.back().push_back(n.width);
    }
    return out;
}

TEST(LineNumbers, CloseLinesShareANumberAndTheScopeDecidesTheRestart) {
    Column setup;
    // Three lines a page; a thin line right below the first is too close.
    setup.lines = {{9.5, 8}, {0.5, 0.2}, {10, 8}, {10, 8}, {10, 8}, {10, 8}, {10, 8}};
    auto document = numbers_of(setup);
    EXPECT_EQ(widths(document), (std::vector<std::vector<double>>{{2, 4, 6}, {8, 10, 12}}));
    setup.scope = LineNumberScope::Page;
    auto paged = numbers_of(setup);
    EXPECT_EQ(widths(paged), (std::vector<std::vector<double>>{{2, 4, 6}, {2, 4, 6}}));
    // Each number's bottom (the block has no baseline) lies at its marker.
    ASSERT_EQ(paged[0].size(), 3u);
    EXPECT_EQ(paged[0][0].y, 4.0);
    EXPECT_EQ(paged[0][1].y, 14.0);
    EXPECT_EQ(paged[0][2].y, 24.0);
}

TEST(LineNumbers, TheOneMinimumPointKeepsLinesApart) {
    Column setup;
    setup.number_height = 0.25;
    // Markers 0.6pt apart share a number, 1.2pt apart do not.
    setup.lines = {{0.6, 0.3}, {0.6, 0.3}, {1.2, 0.3}, {1.2, 0.3}};
    EXPECT_EQ(widths(numbers_of(setup)), (std::vector<std::vector<double>>{{2, 4, 6}}));
}

TEST(LineNumbers, NumbersAlignAsOneBlockInTheirMargin) {
    Column setup;
    setup.page_height = 200;
    for (int i = 0; i < 10; ++i) setup.lines.push_back({10, 8});
    auto first_page = [&] {
        auto pages = numbers_of(setup);
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? std::vector<Number>() : pages[0];
    };
    // Start margin: right edges at the clearance left of the column.
    std::vector<Number> start = first_page();
    ASSERT_EQ(start.size(), 10u);
    for (const Number& n : start) EXPECT_EQ(n.x + n.width, -5.0);
    // End margin: left edges at the clearance right of the column.
    setup.margin = LineNumberMargin::End;
    for (const Number& n : first_page()) EXPECT_EQ(n.x, 105.0);
    // Centered: all share the column of the widest (20pt).
    setup.margin = LineNumberMargin::Left;
    setup.align = Smart<HAlignment>::of(HAlignment::Center);
    for (const Number& n : first_page()) EXPECT_EQ(n.x + n.width / 2, -15.0);
}

TEST(LineNumbers, TheLastOfSeveralColumnsNumbersAtTheEnd) {
    Column setup;
    setup.columns = 2;
    // Columns of 45pt with a 10pt gutter; three lines each.
    for (int i = 0; i < 6; ++i) setup.lines.push_back({10, 8});
    auto pages = numbers_of(setup);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_EQ(pages[0].size(), 6u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(pages[0][i].x + pages[0][i].width, -5.0);
    for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(pages[0][i].x, 105.0);
    EXPECT_EQ(widths(pages), (std::vector<std::vector<double>>{{2, 4, 6, 8, 10, 12}}));
}

}  // namespace
}  // namespace quorel::layout::test

namespace quorel::layout::test {
namespace {

TEST(LineNumbers, RootFlowsNumberWithAClearanceFromThePageWidth) {
    // 2.6% of 210mm at 11pt text: between 0.75em and 2.5em.
    FlowLineNumberConfig config = flow_line_number_config(StyleChain{});
    EXPECT_NEAR(config.default_clearance.to_pt(), 595.2756 * 0.026, 1e-3);
    EXPECT_EQ(config.scope, LineNumberScope::Document);
    LayoutRegions regions = regions_of(dims(100, 100), {});
    EXPECT_TRUE(flow_config(StyleChain{}, regions, 1, ResolvedRelative{}, FlowMode::Root)
                    .line_numbers.has_value());
    EXPECT_FALSE(flow_config(StyleChain{}, regions, 1, ResolvedRelative{}, FlowMode::Block)
                     .line_numbers.has_value());

    // The scope comes from `par.line.numbering-scope`.
    struct ScopeOps {
        static void hash(Hasher128& h, LineNumberScope v) { h.write_u8(uint8_t(v)); }
        static void debug(std::string& out, LineNumberScope) { out += "Page"; }
    };
    Styles page;
    StyleProperty property;
    property.element = &ParLineElem::record();
    property.field = *element_field_id(ParLineElem::record(), "numbering-scope");
    property.value = StyleValueBox::make<LineNumberScope, ScopeOps>(LineNumberScope::Page);
    page.entries.push_back(StyleEntry(std::move(property)));
    StyleChain base;
    EXPECT_EQ(flow_line_number_config(base.chain(page)).scope, LineNumberScope::Page);
}

}  // namespace
}  // namespace quorel::layout::test
