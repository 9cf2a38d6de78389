#include "quorel/foundations/content_run_memory.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/utils/memo.hpp"

namespace quorel {
namespace {

Content text(const std::string& s) {
    TextElem element;
    element.text = SharedString(s);
    return make_content(std::move(element));
}

std::vector<Content> texts(int n) {
    std::vector<Content> out;
    for (int i = 0; i < n; ++i) out.push_back(text("node " + std::to_string(i)));
    return out;
}

// A run is found by its nodes' identity only: equal contents in other nodes,
// another span, another order or length are other runs.
TEST(ContentRunMemory, FindsARunOnlyForTheSameNodes) {
    ContentRunMemory memory;
    const std::vector<Content> nodes = texts(4);
    const Hash128 value{7, 11};
    memory.keep(nodes, value);
    EXPECT_EQ(memory.find(std::span<const Content>(nodes)), value);
    std::vector<const Content*> pointers;
    for (const Content& node : nodes) pointers.push_back(&node);
    EXPECT_EQ(memory.find(std::span<const Content* const>(pointers)), value);

    std::vector<Content> copies = nodes;  // the same nodes in other handles
    EXPECT_EQ(memory.find(std::span<const Content>(copies)), value);

    struct Case {
        const char* name;
        std::vector<Content> run;
    };
    std::vector<Case> others;
    others.push_back({"equal contents in new nodes", texts(4)});
    std::vector<Content> spanned = nodes;
    spanned[2].set_span(NodeSpan::from_range(syntax::FileId{1}, 3, 4));
    others.push_back({"another span", spanned});
    std::vector<Content> swapped = nodes;
    std::swap(swapped[1], swapped[2]);
    others.push_back({"another order", swapped});
    others.push_back({"shorter", std::vector<Content>(nodes.begin(), nodes.begin() + 3)});
    std::vector<Content> longer = nodes;
    longer.push_back(nodes[0]);
    others.push_back({"longer", longer});
    for (const Case& other : others)
        EXPECT_FALSE(memory.find(std::span<const Content>(other.run))) << other.name;
}

// The digest is the contents' hash, whatever nodes hold them, so keys made
// of digests match for equal contents; a kept run is dropped once no
// compilation of the eviction's age used it.
TEST(ContentRunMemory, DigestsFollowTheContentsAndAgeOut) {
    ContentRunMemory memory;
    const std::vector<Content> nodes = texts(5);
    const Hash128 digest = memory.digest(nodes);
    EXPECT_EQ(memory.find(std::span<const Content>(nodes)), digest);
    EXPECT_EQ(memory.digest(texts(5)), digest);
    std::vector<Content> edited = nodes;
    edited[3] = text("node 3 edited");
    EXPECT_NE(memory.digest(edited), digest);

    for (uint64_t step = 0; step <= kDefaultMemoMaxAge + 1; ++step) evict_memo_caches();
    EXPECT_FALSE(memory.find(std::span<const Content>(nodes)));
}

// The shared ends are counted by identity on both sides of blocks of the
// byte compare, and never overlap: a run repeated within the other counts
// once.
TEST(ContentRunMemory, CommonEndsCountSharedNodesAtEachEnd) {
    const std::vector<Content> nodes = texts(80);
    auto with = [&](std::size_t at, const Content& node) {
        std::vector<Content> out = nodes;
        out[at] = node;
        return out;
    };
    auto without = [&](std::size_t at, std::size_t count) {
        std::vector<Content> out = nodes;
        out.erase(out.begin() + std::ptrdiff_t(at), out.begin() + std::ptrdiff_t(at + count));
        return out;
    };
    std::vector<Content> spanned = nodes;
    spanned[40].set_span(NodeSpan::from_range(syntax::FileId{1}, 3, 4));
    std::vector<Content> inserted = nodes;
    inserted.insert(inserted.begin() + 33, text("new"));
    const std::vector<Content> repeated(10, nodes[0]);
    struct Case {
        const char* name;
        std::vector<Content> before;
        std::vector<Content> now;
        std::size_t prefix;
        std::size_t suffix;
    };
    const std::vector<Case> cases{
        {"the same", nodes, nodes, 80, 0},
        {"equal contents in new nodes", nodes, texts(80), 0, 0},
        {"first changed", nodes, with(0, text("x")), 0, 79},
        {"last changed", nodes, with(79, text("x")), 79, 0},
        {"inside a block", nodes, with(45, text("x")), 45, 34},
        {"at a block's edge", nodes, with(32, text("x")), 32, 47},
        {"another span", nodes, spanned, 40, 39},
        {"one put in", nodes, inserted, 33, 47},
        {"some taken out", nodes, without(10, 35), 10, 35},
        {"all taken out", nodes, {}, 0, 0},
        {"a shorter start", nodes, without(40, 40), 40, 0},
        {"one node repeated", repeated, std::vector<Content>(12, nodes[0]), 10, 0},
    };
    for (const Case& c : cases) {
        const CommonEnds ends = common_ends(c.before, c.now);
        EXPECT_EQ(ends.prefix, c.prefix) << c.name;
        EXPECT_EQ(ends.suffix, c.suffix) << c.name;
        const CommonEnds back = common_ends(c.now, c.before);
        EXPECT_EQ(back.prefix, c.prefix) << c.name;
        EXPECT_EQ(back.suffix, c.suffix) << c.name;
    }
}

}  // namespace
}  // namespace quorel
