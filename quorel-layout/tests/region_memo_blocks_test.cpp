// Pages of a root flow that holds only blocks, spacing and tags are
// composed without keying them: every block is a memoised call of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flow/region_memo.hpp"
#include "quorel/diag/route.hpp"
#include "quorel/diag/sink.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/eval.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/layout/laid_out_document.hpp"
#include "quorel/layout/memo.hpp"
#include "quorel/query/tracked_index.hpp"
#include "quorel/utils/memo.hpp"

namespace quorel::layout {
namespace {

// The page hashes of a source laid out once, through the memo.
std::vector<Hash128> pages_of(const std::string& source) {
    eval::StandInHost host(source, "main.qrl", default_library());
    TraceTarget trace;
    NestingRoute route(nullptr, std::nullopt, 0);
    DiagnosticSink sink;
    auto module = eval::eval_source(process_routines(), host, trace, sink, route, host.main());
    EXPECT_TRUE(module.has_value());
    if (!module) return {};
    static const Introspector none;
    TrackedIntrospector introspector(none);
    PassContext engine{&process_routines(), &host, &introspector, &trace, &sink, &route};
    const Styles& styles = host.library().styles();
    auto laid =
        layout_document_memoized(engine, module->content(),
                                 StyleChain{styles.entries.data(), styles.entries.size(), nullptr});
    EXPECT_TRUE(laid.has_value());
    std::vector<Hash128> pages;
    if (laid)
        for (const DocumentPage& page : laid->pages) pages.push_back(frame_items_hash(page.frame));
    return pages;
}

std::string blocks(int edited_height) {
    std::string out = "#set page(width: 6cm, height: 5cm)\n";
    for (int i = 0; i < 40; ++i) {
        const int height = i == 17 ? edited_height : 8 + i % 5;
        out += "#block(breakable: false, width: 2cm, height: " + std::to_string(height) +
               "pt, fill: blue)\n";
        if (i == 20) out += "#pagebreak()\n";
    }
    return out;
}

// An edited block among bare blocks moves the pages after it as a cold
// layout does, with no page keyed; a flow with a line in it is keyed.
TEST(RegionMemo, APageOfBareBlocksIsComposedWithoutAKey) {
    evict_memo_caches(0);
    (void)pages_of(blocks(9));
    const RegionMemoCounts before = region_memo_counts();
    const std::vector<Hash128> edited = pages_of(blocks(30));
    const RegionMemoCounts after = region_memo_counts();
    EXPECT_EQ(after.composed, before.composed);
    EXPECT_EQ(after.reused, before.reused);
    evict_memo_caches(0);
    evict_memo_caches(0);
    EXPECT_EQ(edited, pages_of(blocks(30)));
    EXPECT_GE(edited.size(), 3u);

    const RegionMemoCounts keyed = region_memo_counts();
    (void)pages_of(blocks(30) + "A line of text.\n");
    EXPECT_GT(region_memo_counts().composed, keyed.composed);
}

}  // namespace
}  // namespace quorel::layout
