// A long paragraph of hard-broken lines laid out a piece at a time, against
// laying it out whole.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "quorel/foundations/content_ops.hpp"
#include "quorel/layout/inline/collect.hpp"
#include "quorel/layout/inline/entry.hpp"
#include "quorel/layout/inline/linebreak.hpp"
#include "quorel/text/text_elements.hpp"
#include "text_frames_support.hpp"

namespace quorel::layout {
namespace {

using namespace test;

// What a frame shows, item by item, nested groups included.
void describe(const Frame& frame, std::string& out) {
    out += "[" + std::to_string(frame.width().to_raw()) + "x" +
           std::to_string(frame.height().to_raw()) + "]";
    for (const FrameItem& item : frame.items()) {
        out += " @" + std::to_string(item.first.x.to_raw()) + "," +
               std::to_string(item.first.y.to_raw());
        if (const TextRun* run = item.second.text()) {
            out += " text " + run->text.str() + ":";
            for (const PlacedGlyph& g : run->glyphs)
                out += " " + std::to_string(g.id) + "/" + std::to_string(g.x_advance);
        } else if (const GroupEntry* group = item.second.group()) {
            out += " {";
            describe(group->frame, out);
            out += " }";
        } else {
            out += " other";
        }
    }
}

// A long paragraph of hard-broken lines (a code block's) is laid out a piece
// at a time: its frames are those of laying it out whole, where it is wider
// than its lines, narrower, or expanded, with pieces of two sizes.
TEST(PiecewiseParagraph, HardBrokenLinesGiveTheFramesOfTheWholeParagraph) {
    FontHost host;
    PassContext engine{.host = &host};
    const Styles base = font_styles({family(kDejaVu)});
    const StyleChain shared = chain_of(base);
    Styles larger;
    push_style_text_size(larger, TextSize{Length::pt(13)});
    const StyleChain token = shared.chain(larger);

    std::deque<Content> contents;
    std::vector<ContentWithChain> pairs;
    auto add = [&](Content content, StyleChain chain) {
        contents.push_back(std::move(content));
        pairs.push_back({&contents.back(), chain});
    };
    for (int i = 0; i < 700; ++i) {
        // The break ends the token's text segment, as a code line's tags do.
        if (i > 0) add(linebreak_shared(), token);
        add(text_content_from_string(SharedString("let line_" + std::to_string(i) + " = ")),
            shared);
        add(text_content_from_string(
                SharedString(i % 7 == 0 ? "unbreakable_long_token_here" : "call(1, two);")),
            token);
    }

    for (const auto& [width, expand] :
         std::vector<std::pair<double, bool>>{{400, false}, {400, true}, {70, false}}) {
        const Dimensions region{pt(width), pt(1000)};
        const ParagraphSettings settings =
            derive_paragraph_settings(pairs, shared, std::nullopt, par_properties(nullptr, shared));
        DiagResult<CollectedParagraph> collected =
            inline_collect(pairs, engine, Locator{}, settings, region);
        ASSERT_TRUE(collected.has_value());
        ASSERT_GT(collected->text.size(), 16384u);
        PreparedParagraph prepared =
            prepare(engine, settings, collected->text, std::move(collected->segments),
                    std::move(collected->spans));
        const std::vector<ParagraphLine> lines = break_lines(engine, prepared, region.width);
        DiagResult<Fragment> whole = finalize(engine, prepared, lines, region, expand, Locator{});
        DiagResult<Fragment> pieces =
            layout_inline(engine, pairs, Locator{}, shared, region, expand);
        ASSERT_TRUE(whole.has_value());
        ASSERT_TRUE(pieces.has_value());
        ASSERT_EQ(pieces->size(), whole->size()) << width;
        // At 70pt the lines wrap as well.
        EXPECT_EQ(whole->size() > 700u, width < 100) << width;
        for (std::size_t i = 0; i < whole->size(); ++i) {
            std::string a, b;
            describe((*whole)[i], a);
            describe((*pieces)[i], b);
            ASSERT_EQ(b, a) << "line " << i << " at " << width << (expand ? " expanded" : "");
        }
    }
}

}  // namespace
}  // namespace quorel::layout
