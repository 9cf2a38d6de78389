// The flow over whole documents with real paragraphs: line groups kept
// together across pages, spacing between paragraphs, sticky headings and
// footnotes under their separator.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "flow_support.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/visualize/shape.hpp"
#include "shaping_support.hpp"

namespace quorel::layout::test {
namespace {

const std::string kPreamble = "#set text(font: \"DejaVu Sans\", size: 10pt)\n";

// A text run, a drawn line or a logically parented group (a footnote entry)
// with its page and its position on the page.
struct Seen {
    std::size_t page = 0;
    double x = 0, y = 0;
    std::string text;   // runs
    double length = 0;  // lines: the horizontal extent
    double thickness = 0;
    double height = 0;  // groups
};

struct Laid {
    FontedHost host;
    WithWarnings<LaidOutDocument> result;
    std::vector<Seen> runs, lines, entries;
    std::size_t pages = 0;

    Laid(const std::string& page, const std::string& body)
        : host(kPreamble + "#set page(" + page + ")\n" + body), result(compile(host)) {
        EXPECT_TRUE(result.output.has_value())
            << (result.output ? "" : result.output.error().front().message.str());
        if (!result.output) return;
        pages = result.output->pages.size();
        for (std::size_t i = 0; i < pages; ++i) walk(result.output->pages[i].frame, i, 0, 0);
    }

    void walk(const Frame& frame, std::size_t page, double x, double y) {
        for (const FrameItem& item : frame.items()) {
            const double ix = x + item.first.x.to_pt(), iy = y + item.first.y.to_pt();
            if (const TextRun* run = item.second.text())
                runs.push_back({page, ix, iy, run->text.str()});
            if (const ShapeItem* shape = item.second.shape()) {
                if (const Point* end = std::get_if<Point>(&shape->shape->geometry)) {
                    Seen line{page, ix, iy, {}};
                    line.length = end->x.to_pt();
                    if (shape->shape->stroke)
                        line.thickness = shape->shape->stroke->thickness.to_pt();
                    lines.push_back(line);
                }
            }
            if (const GroupEntry* group = item.second.group()) {
                if (group->parent) {
                    Seen entry{page, ix, iy, {}};
                    entry.height = group->frame.height().to_pt();
                    entries.push_back(entry);
                }
                walk(group->frame, page, ix, iy);
            }
        }
    }

    // Every run of the text (a word may be shaped once per page it is on).
    std::vector<const Seen*> all(std::string_view text) const {
        std::vector<const Seen*> out;
        for (const Seen& r : runs)
            if (r.text == text) out.push_back(&r);
        return out;
    }
    const Seen& run(std::string_view text) const {
        std::vector<const Seen*> found = all(text);
        if (found.size() == 1) return *found.front();
        std::string list;
        for (const Seen& r : runs) list += " \"" + r.text + "\"";
        ADD_FAILURE() << found.size() << " runs \"" << text << "\" among" << list;
        static const Seen none;
        return none;
    }
};

std::string lines_of(std::size_t n, const std::string& prefix = "w") {
    std::string out;
    for (std::size_t i = 1; i <= n; ++i) out += (i > 1 ? " \\ " : "") + prefix + std::to_string(i);
    return out;
}

// The height a page needs to hold what comes before the paragraph and its
// first `k` lines: the baseline of line k (lines end at their baseline), plus
// a little.
double room_for(const std::string& before, std::size_t k) {
    Laid tall("width: 200pt, height: 1000pt, margin: 0pt", before + lines_of(k));
    return tall.run("w" + std::to_string(k)).y + 0.5;
}

TEST(FlowDocument, ParagraphLinesKeepTheirWidowAndOrphanGroups) {
    struct Row {
        std::size_t lines, room;
        const char* costs;
        std::vector<std::size_t> pages;  // the page of each line
    };
    // A paragraph after an opening one, on pages that hold the opening
    // paragraph and `room` lines: the next page can always take a group.
    std::vector<Row> rows = {
        {1, 1, "", {0}},
        // Two lines: the first never stays alone.
        {2, 1, "", {1, 1}},
        {2, 1, "orphan: 0%", {0, 1}},
        // Three lines move as one unless a rule is off; with only the widow
        // rule on, three lines have no line it could hold back.
        {3, 2, "", {1, 1, 1}},
        {3, 2, "widow: 0%", {0, 0, 1}},
        {3, 2, "orphan: 0%", {0, 0, 1}},
        {3, 1, "widow: 0%", {1, 1, 2}},
        // Four lines: two and two.
        {4, 3, "", {0, 0, 1, 1}},
        {4, 3, "widow: 0%", {0, 0, 0, 1}},
        {4, 1, "", {1, 1, 2, 2}},
        // Longer paragraphs hold back only the last two lines.
        {6, 5, "", {0, 0, 0, 0, 1, 1}},
        {6, 4, "", {0, 0, 0, 0, 1, 1}},
        {6, 3, "", {0, 0, 0, 1, 1, 1}},
    };
    const std::string intro = "intro\n\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.lines) + " lines in room for " + std::to_string(row.room) +
                     " " + row.costs);
        std::string set = *row.costs ? std::string("#set text(costs: (") + row.costs + "))\n" : "";
        Laid doc("width: 200pt, height: " + std::to_string(room_for(intro, row.room)) +
                     "pt, margin: 0pt",
                 set + intro + lines_of(row.lines));
        EXPECT_EQ(doc.run("intro").page, 0u);
        std::vector<std::size_t> pages;
        for (std::size_t i = 1; i <= row.lines; ++i)
            pages.push_back(doc.run("w" + std::to_string(i)).page);
        EXPECT_EQ(pages, row.pages);
    }

    // When the next page cannot take the group either, the group breaks.
    Laid alone("width: 200pt, height: " + std::to_string(room_for("", 1)) + "pt, margin: 0pt",
               lines_of(2));
    EXPECT_EQ(alone.run("w1").page, 0u);
    EXPECT_EQ(alone.run("w2").page, 1u);
}

TEST(FlowDocument, WeakSpacingBetweenParagraphs) {
    struct Row {
        const char* between;
        double gap;  // from the first paragraph's baseline to the second's top
    };
    std::vector<Row> rows = {
        {"", 12},  // paragraph spacing, 1.2em
        // A weak `v` replaces paragraph spacing whatever its size.
        {"#v(3pt, weak: true)", 3},
        {"#v(30pt, weak: true)", 30},
        // Of two weak ones the larger wins.
        {"#v(4pt, weak: true)\n#v(8pt, weak: true)", 8},
        {"#v(8pt, weak: true)\n#v(4pt, weak: true)", 8},
        // Strong spacing adds to the paragraph spacing around it.
        {"#v(5pt)", 17},
    };
    Laid plain("width: 200pt, height: 200pt, margin: 0pt", "b");
    const double cap = plain.run("b").y;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.between);
        Laid doc("width: 200pt, height: 200pt, margin: 0pt",
                 std::string("a\n\n") + row.between + "\n\nb");
        EXPECT_NEAR(doc.run("b").y - cap - doc.run("a").y, row.gap, 1e-6);
    }
    // Weak spacing at the top of a page is dropped.
    Laid top("width: 200pt, height: 200pt, margin: 0pt", "#v(20pt, weak: true)\nb");
    EXPECT_NEAR(top.run("b").y, cap, 1e-6);
}

TEST(FlowDocument, StickyHeadingMovesWithTheParagraphAfterIt) {
    const std::string body = "intro\n\n= Head\n\n" + lines_of(2);
    Laid tall("width: 200pt, height: 1000pt, margin: 0pt", body);
    // Room for everything but the paragraph's second line: the paragraph
    // moves (its first line never stays alone) and the heading goes with it.
    const double room = tall.run("w2").y - 1;
    Laid doc("width: 200pt, height: " + std::to_string(room) + "pt, margin: 0pt", body);
    EXPECT_EQ(doc.run("intro").page, 0u);
    EXPECT_EQ(doc.run("Head").page, 1u);
    EXPECT_EQ(doc.run("w1").page, 1u);
    EXPECT_EQ(doc.run("w2").page, 1u);
    // Without the orphan rule only the second line moves; the heading stays.
    Laid orphans("width: 200pt, height: " + std::to_string(room) + "pt, margin: 0pt",
                 "#set text(costs: (orphan: 0%))\n" + body);
    EXPECT_EQ(orphans.run("Head").page, 0u);
    EXPECT_EQ(orphans.run("w1").page, 0u);
    EXPECT_EQ(orphans.run("w2").page, 1u);
}

TEST(FlowDocument, FootnotesSitUnderTheSeparatorAtThePageFoot) {
    Laid doc("width: 200pt, height: 200pt, margin: 0pt",
             "Word#footnote[Alpha] and#footnote[Beta]\n\nMore#footnote[Gamma]");
    ASSERT_EQ(doc.pages, 1u);
    // One separator: a 0.5pt line 30% of the width.
    ASSERT_EQ(doc.lines.size(), 1u);
    const Seen& separator = doc.lines[0];
    EXPECT_NEAR(separator.length, 60, 1e-6);
    EXPECT_NEAR(separator.thickness, 0.5, 1e-6);
    // Each note is listed once, in order, though its entry's redo met the
    // note again; 0.5em before each entry, the last one at the foot.
    ASSERT_EQ(doc.entries.size(), 3u);
    EXPECT_NEAR(doc.entries[0].y - separator.y, 5, 1e-6);
    for (std::size_t i = 1; i < 3; ++i)
        EXPECT_NEAR(doc.entries[i].y - doc.entries[i - 1].y - doc.entries[i - 1].height, 5, 1e-6);
    EXPECT_NEAR(doc.entries[2].y + doc.entries[2].height, 200, 1e-6);
    for (const char* text : {"Alpha", "Beta", "Gamma"}) EXPECT_EQ(doc.all(text).size(), 1u) << text;
    EXPECT_LT(doc.run("Alpha").y, doc.run("Beta").y);
    EXPECT_LT(doc.run("Beta").y, doc.run("Gamma").y);
}

TEST(FlowDocument, ALineMovesWithItsFootnoteWhenBothDoNotFit) {
    // The body line's bottom, then 1em clearance, the separator, 0.5em and
    // the entry: the page holds the line with its note only with the
    // clearance counted in full.
    Laid tall("width: 200pt, height: 200pt, margin: 0pt", "first\n\nWord#footnote[Note]");
    ASSERT_EQ(tall.entries.size(), 1u);
    const double entry = tall.entries[0].height;
    const double line = tall.run("Word").y;  // lines end at their baseline
    EXPECT_NEAR(tall.entries[0].y - tall.lines[0].y, 5, 1e-6);
    const double exact = line + 10 + 5 + entry;
    for (double slack : {0.5, -0.5}) {
        SCOPED_TRACE(slack);
        Laid doc("width: 200pt, height: " + std::to_string(exact + slack) + "pt, margin: 0pt",
                 "first\n\nWord#footnote[Note]");
        const std::size_t page = slack > 0 ? 0 : 1;
        EXPECT_EQ(doc.run("first").page, 0u);
        EXPECT_EQ(doc.run("Word").page, page);
        EXPECT_EQ(doc.run("Note").page, page);
        EXPECT_EQ(doc.all("Note").size(), 1u);
    }
}

TEST(FlowDocument, ALongFootnoteContinuesUnderANewSeparator) {
    Laid doc("width: 200pt, height: 120pt, margin: 0pt",
             "Word#footnote[" + lines_of(12, "n") + "]\n\nAfter");
    ASSERT_GE(doc.pages, 2u);
    EXPECT_EQ(doc.run("Word").page, 0u);
    EXPECT_EQ(doc.run("n1").page, 0u);
    EXPECT_EQ(doc.run("n12").page, doc.pages - 1);
    // Every line once, in order; each page with a piece of the entry has
    // its own separator above it.
    std::map<std::size_t, std::size_t> separators;
    for (const Seen& l : doc.lines) ++separators[l.page];
    for (std::size_t i = 1; i <= 12; ++i) {
        const Seen& n = doc.run("n" + std::to_string(i));
        EXPECT_EQ(separators[n.page], 1u) << i;
        if (i > 1) {
            const Seen& before = doc.run("n" + std::to_string(i - 1));
            EXPECT_TRUE(before.page < n.page || before.y < n.y) << i;
        }
    }
    EXPECT_GT(doc.run("n12").page, 0u);
}

}  // namespace
}  // namespace quorel::layout::test
