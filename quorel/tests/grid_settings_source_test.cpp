// Per-cell settings given as functions written in the language: the lookup
// calls the closure with the cell's position and casts what it returns.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/element_fields.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/grid/cellwise.hpp"
#include "quorel/text/text_elements.hpp"

namespace quorel {
namespace {

constexpr FieldId kTextSize = element_field_id<TextElem>("size");

struct Evaluator {
    eval::StandInHost host{"", "test.qrl", default_library()};
    DiagnosticSink sink;
    PassContext engine{.routines = &process_routines(), .host = &host, .sink = &sink};

    Value code(std::string_view text) {
        auto value = eval::eval_string(process_routines(), host, sink, text, NodeSpan::detached(),
                                       EvalMode::code, Scope());
        EXPECT_TRUE(value) << text;
        return value ? *value : Value();
    }
};

TEST(GridSettingsSource, AlignmentFunctionCentresTheFirstRow) {
    Evaluator run;
    auto align = cast_cellwise_align(run.code("(x, y) => if y == 0 { center } else { left }"));
    ASSERT_TRUE(align && align->as_func());
    StyleChain chain;
    for (uint64_t y = 0; y < 3; ++y) {
        for (uint64_t x = 0; x < 2; ++x) {
            auto got = evaluate_cellwise_setting(*align, run.engine, chain, x, y);
            ASSERT_TRUE(got) << got.error()[0].message.str();
            EXPECT_EQ(*got->custom, Alignment::h(y == 0 ? HAlignment::Center : HAlignment::Left));
        }
    }
}

TEST(GridSettingsSource, FunctionResultsAreCastAndResolved) {
    Evaluator run;
    StyleChain root;
    Styles twelve;
    push_style<TextElem, kTextSize>(twelve, TextSize{Length::pt(12)});
    StyleChain chain = root.chain(twelve);

    // A fill function returning a length fails at the function.
    auto fill = cast_cellwise_fill(run.code("(x, y) => 1pt"));
    ASSERT_TRUE(fill && fill->as_func());
    auto bad = evaluate_cellwise_setting(*fill, run.engine, chain, 0, 0);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error()[0].message.str(),
              "expected color, gradient, tiling, or none, found length");
    EXPECT_EQ(bad.error()[0].span, fill->as_func()->span);

    // An error inside the function comes back as it was raised.
    auto failing = cast_cellwise_inset(run.code("(x, y) => panic(\"no inset at \" + str(x))"));
    ASSERT_TRUE(failing);
    auto panicked = evaluate_cellwise_setting(*failing, run.engine, chain, 2, 0);
    ASSERT_FALSE(panicked);
    EXPECT_NE(panicked.error()[0].message.str().find("no inset at 2"), std::string::npos)
        << panicked.error()[0].message.str();

    // A stroke in em is made absolute at the grid's text size, per call.
    auto stroke = resolve_cellwise_stroke(
        *cast_cellwise_stroke(run.code("(x, y) => (left: (x + 1) * 1em, rest: none)")), chain);
    auto second = evaluate_cellwise_setting(stroke, run.engine, chain, 1, 0);
    ASSERT_TRUE(second) << second.error()[0].message.str();
    EXPECT_DOUBLE_EQ((**second->left)->thickness.custom->to_pt(), 24);
    ASSERT_TRUE(second->top);
    EXPECT_FALSE(*second->top);
}

}  // namespace
}  // namespace quorel
