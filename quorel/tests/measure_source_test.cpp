// Measurements nested inside content being measured, as documents write them.
#include <gtest/gtest.h>

#include <string>

#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/layout/memo.hpp"

namespace quorel {
namespace {

// `depth` levels, each a context that measures the level below; with
// `placed`, each also places that level, so its content is laid out twice.
std::string nested_measures(int depth, bool placed) {
    std::string level = placed
                            ? "context { let s = measure(body); block(width: s.width + 1pt, body) }"
                            : "context measure(body).width";
    return "#let body = [x]\n#for i in range(" + std::to_string(depth) + ") { body = " + level +
           " }\n#body\n";
}

// Each level lays out its content under locations of its own, so nothing is
// shared between them: past 16 levels the innermost call fails, and the
// failure ends every measurement around it at once instead of being left
// behind while each goes on to place what it measured.
TEST(MeasureSource, NestingEndsWithAnErrorPastSixteenLevels) {
    struct Case {
        int depth;
        bool placed;
        bool fails;
    };
    for (const Case& c : {Case{16, false, false}, Case{17, false, true}, Case{17, true, true},
                          Case{30, true, true}}) {
        const std::string source = nested_measures(c.depth, c.placed);
        eval::StandInHost host(source, "main.qrl", default_library());
        const uint64_t runs_before = layout::layout_body_runs(layout::LayoutRoutine::fragment);
        WithWarnings<LaidOutDocument> result = compile(host);
        const uint64_t runs =
            layout::layout_body_runs(layout::LayoutRoutine::fragment) - runs_before;
        const std::string what = std::to_string(c.depth) + (c.placed ? " placed" : "");
        // A few layouts a level: the work grows with the depth, not with 2^depth.
        EXPECT_LT(runs, 2000u) << what;
        if (!c.fails) {
            EXPECT_TRUE(result.output.has_value()) << what;
            continue;
        }
        ASSERT_FALSE(result.output.has_value()) << what;
        ASSERT_EQ(result.output.error().size(), 1u) << what;
        const Diagnostic& error = result.output.error()[0];
        EXPECT_EQ(error.message.view(), "measure is nested too deeply (more than 16 levels)");
        ASSERT_EQ(error.hints.size(), 1u);
        // At the innermost call, in the loop's body.
        auto range = host.main().range_of(error.span);
        ASSERT_TRUE(range.has_value()) << what;
        EXPECT_EQ(source.substr(range->first, range->second - range->first), "measure(body)")
            << what;
    }
}

}  // namespace
}  // namespace quorel
