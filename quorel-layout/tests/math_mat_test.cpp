// Matrices, vectors, case distinctions and cancel lines, over documents
// compiled with the math face: where cells, delimiters and lines end up on
// the page.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "math_support.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/layout/math/mat.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/font/math_table.hpp"
#include "quorel/text/text_run.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::layout::test {
namespace {

// Compiles short snippets of markup and measures what lands on the page. compile_page puts fixed
// page and text settings in front of a body and compiles it with the two fonts given here, then
// walk flattens the nested frames of the first page into flat lists of texts and straight lines in
// page coordinates. The tests look runs up by their text and compare distances in points; y grows
// downwards, so a higher thing has the smaller y. Lines keep their drawing order, which tests with
// several lines index by. A compile error is kept as data, so failing snippets go the same way.
FacesHost math_host(std::string source) {
    static const Font serif = load_test_font(std::string(QUOREL_SOURCE_DIR) +
                                             "/assets/fonts/LibertinusSerif-Regular.otf");
    return FacesHost(std::move(source), {new_cm_math(), serif});
}

// The text of a stretched delimiter is still its plain character, so the id of the run's first
// glyph is kept to tell one size from another. It is 0 for a run without glyphs.
struct PlacedText {
    Point at;  // the baseline's start
    std::string text;
    double size = 0;
    uint16_t glyph = 0;
};
// Both ends are in page coordinates and keep the direction of drawing, which shape_of needs for
// its angle.
struct PlacedLine {
    Point from;
    Point to;
    FixedStroke stroke;
};

// When error is set, texts and lines stay empty; warnings are filled in either case.
struct Page {
    std::vector<PlacedText> texts;
    std::vector<PlacedLine> lines;
    std::optional<std::string> error;
    DiagnosticList warnings;

    // Finds a run by its whole text. nth counts matches only, because the decrement runs just when
    // the text is equal: with nth 1, "2" yields the second digit of "22".
    const PlacedText& text(const std::string& s, std::size_t nth = 0) const {
        for (const PlacedText& t : texts)
            if (t.text == s && nth-- == 0) return t;
        ADD_FAILURE() << "no text " << s;
        // A missing run is a non-fatal failure, so the caller goes on and needs something to refer
        // to: an empty run at the origin that outlives the call.
        static const PlacedText none;
        return none;
    }
    // The first run that starts with `s` (paragraph text keeps its spaces).
    const PlacedText& text_starting(const std::string& s) const {
        for (const PlacedText& t : texts)
            if (t.text.rfind(s, 0) == 0) return t;
        ADD_FAILURE() << "no text starting with " << s;
        static const PlacedText none;
        return none;
    }
    // For checks that something is absent, since text() would record a failure there.
    bool has_text(const std::string& s) const {
        for (const PlacedText& t : texts)
            if (t.text == s) return true;
        return false;
    }
};

// Visits the frame depth first and appends to the page in the order of the items. to_page maps the
// coordinates of this frame to those of the page.
void walk(const Frame& frame, const Transform& to_page, Page& page) {
    for (const auto& [pos, entry] : frame.items()) {
        switch (entry.kind()) {
            case FrameEntry::Kind::group: {
                const GroupEntry& group = *entry.group();
                // The group's own transform acts inside the group, then the group is moved to its
                // position, then the outer mapping applies. In another order a rotated or scaled
                // group would land elsewhere.
                const Transform place = Transform::translate(pos.x, pos.y);
                walk(group.frame,
                     transform_concat(to_page, transform_concat(place, group.transform)), page);
                break;
            }
            case FrameEntry::Kind::text: {
                const TextRun& run = *entry.text();
                page.texts.push_back({to_page.apply(pos), run.text.str(), run.size.to_pt(),
                                      run.glyphs.empty() ? uint16_t(0) : run.glyphs.front().id});
                break;
            }
            case FrameEntry::Kind::shape: {
                const Shape& shape = *entry.shape()->shape;
                // Only a geometry that holds a Point is a line; other shapes are skipped. The
                // point is relative to the item's position, and both ends are mapped separately so
                // that a rotation in a surrounding group shows in the result.
                if (const Point* to = std::get_if<Point>(&shape.geometry))
                    page.lines.push_back({to_page.apply(pos),
                                          to_page.apply(Point{pos.x + to->x, pos.y + to->y}),
                                          shape.stroke.value_or(FixedStroke{})});
                break;
            }
            default:
                break;
        }
    }
}

// The margins leave a body of 500 - 2 × 23.23 = 453.54pt, which relative gaps are measured
// against. The automatic height keeps a snippet from being split over pages, so reading the first
// page is enough.
Page compile_page(const std::string& body) {
    FacesHost host = math_host(
        "#set page(width: 500pt, height: auto, margin: (x: 23.23pt, y: 20pt))\n"
        "#set text(size: 11pt)\n" +
        body);
    WithWarnings<LaidOutDocument> result = compile(host);
    Page page;
    page.warnings = result.warnings;
    // The output must be tested before it is read. Of several errors only the first message is
    // kept.
    if (!result.output) {
        page.error = result.output.error().front().message.str();
        return page;
    }
    walk(result.output->pages.front().frame, Transform::identity(), page);
    return page;
}

double x_of(const PlacedText& t) {
    return t.at.x.to_pt();
}
double y_of(const PlacedText& t) {
    return t.at.y.to_pt();
}
double length_of(const PlacedLine& l) {
    return std::hypot((l.to.x - l.from.x).to_pt(), (l.to.y - l.from.y).to_pt());
}

// The glyph at a position in the font's list of vertical variants for a character, or 0 if the
// character has no construction or the list is too short.
uint16_t variant_of(char32_t c, std::size_t index) {
    const Font& font = new_cm_math();
    auto construction = MathTableView::of(font)->construction(glyph_of(font, c), Axis::Y);
    if (!construction || construction->variants.size() <= index) return 0;
    return construction->variants[index].glyph;
}

// In points. The expected lengths below are rounded to two decimals, so a tighter bound would fail
// on the rounding alone.
constexpr double kTol = 0.01;

// The digits' baselines are 1.91 + 2.20 + 5.76 = 9.87pt apart and their left edges 3.85 + 5.50 =
// 9.35pt.
TEST(MathMatrix, TwoByTwoDigits) {
    const Page page = compile_page("A $mat(1, 2; 3, 4)$");
    // The message is streamed only if the assertion fails, which is just when the optional holds a
    // value.
    ASSERT_FALSE(page.error) << *page.error;
    // Rows as tall as a parenthesis of the cells' size (ascent 5.76, descent
    // 1.91), 2.20pt apart; columns of 3.85pt digits 5.50pt apart.
    EXPECT_NEAR(y_of(page.text("3")) - y_of(page.text("1")), 1.91 + 2.20 + 5.76, kTol);
    EXPECT_NEAR(x_of(page.text("2")) - x_of(page.text("1")), 3.85 + 5.50, kTol);
    EXPECT_NEAR(page.text("1").size, 7.7, kTol);
    // The body (13.20 × 17.54) is centred on the axis, 2.75pt above the
    // baseline of the text around it.
    const double top = y_of(page.text("1")) - 5.76;
    // The edges are rebuilt from the baselines, as the page does not record row boxes: two rows of
    // 7.67pt and one gap of 2.20pt make the 17.54pt.
    const double bottom = y_of(page.text("3")) + 1.91;
    EXPECT_NEAR(bottom - top, 17.54, kTol);
    EXPECT_NEAR((top + bottom) / 2, y_of(page.text_starting("A")) - 2.75, kTol);
    // Stretched to 19.29pt less 1.1pt: the fourth variant.
    EXPECT_EQ(page.text("(").glyph, variant_of(U'(', 4));
    EXPECT_EQ(page.text(")").glyph, variant_of(U')', 4));
}

TEST(MathAxis, LinesOfTextCentreOnTheAxisOfTheirSize) {
    // Two lines of 11pt text centred on the axis, next to a glyph on the
    // baseline: in a superscript the axis is the face's axis height at the
    // 7.7pt script size, counted once.
    const auto rise = [](const char* source) {
        // This lambda returns a number, so only the non-fatal EXPECT macros can be used in it.
        const Page page = compile_page(source);
        EXPECT_FALSE(page.error) << source;
        // The mean of the two baselines differs from the block's middle by an amount that depends
        // on the text alone. It is the same in both snippets and drops out of the difference taken
        // below.
        const double middle = (y_of(page.text("p")) + y_of(page.text("q"))) / 2;
        return y_of(page.text("\U0001D45F")) - middle;
    };
    const double axis = math_constants(new_cm_math()).axis_height;
    // What remains is the axis height at 11pt less that at 7.7pt. With an axis of 0.25em this is
    // 0.25 × 3.3 = 0.825pt; counting the axis twice in the superscript would change it.
    EXPECT_NEAR(rise("$\"p\\nq\" r$") - rise("$x^(\"p\\nq\" r)$"), axis * (11 - 7.7), kTol);
}

TEST(MathMatrix, OffsetsOutsideTheMatrixFail) {
    // An offset may be as large as the number of rows or columns, in either sign, and fails beyond
    // that. The third case is the smallest 64-bit integer, which has no positive counterpart in 64
    // bits, so its size cannot be found by plain negation and the message has to print it whole.
    const std::pair<const char*, const char*> cases[] = {
        {"$mat(1, 2, 3; 4, 5, 6; augment: #4)$",
         "cannot draw a vertical line at offset 4 in a matrix with 3 columns"},
        {"$mat(1, 2; 3, 4; augment: #(hline: -5))$",
         "cannot draw a horizontal line at offset -5 in a matrix with 2 rows"},
        {"$mat(1, 2, 3; augment: #(-9223372036854775807 - 1))$",
         "cannot draw a vertical line at offset -9223372036854775808 in a matrix with 3 columns"},
        // Horizontal offsets are checked first.
        {"$mat(1, 2; augment: #(hline: 3, vline: 9))$",
         "cannot draw a horizontal line at offset 3 in a matrix with 1 rows"},
    };
    for (const auto& [source, message] : cases) {
        const Page page = compile_page(source);
        ASSERT_TRUE(page.error) << source;
        EXPECT_EQ(*page.error, message);
    }
    // The whole accepted range, both ends included.
    EXPECT_FALSE(
        compile_page("$mat(1, 2; 3, 4; augment: #(hline: (-2, 2), vline: (-2, 2)))$").error);
}

TEST(MathMatrix, VerticalLines) {
    // The default stroke and the place of the line are checked together for each offset.
    struct Case {
        const char* augment;
        const char* left_of;  // the digit the line stands 2.75pt before; none: after "3"
    };
    // Negative offsets count from the end: -1 in three columns is 3 - 1 = 2, the same gap as
    // offset 2. Offset 0 lies before the first column and 3 after the last, and both need a gap
    // that a matrix without lines does not have.
    const Case cases[] = {{"(-1)", "3"}, {"2", "3"}, {"0", "1"}, {"3", nullptr}};
    for (const Case& c : cases) {
        const Page page =
            compile_page(std::string("$mat(1, 2, 3; 4, 5, 6; augment: #") + c.augment + ")$");
        ASSERT_FALSE(page.error) << *page.error;
        ASSERT_EQ(page.lines.size(), 1u) << c.augment;
        const PlacedLine& line = page.lines.front();
        EXPECT_NEAR(line.from.x.to_pt(), line.to.x.to_pt(), kTol);
        // The line runs from the top of the first row to the bottom of the last, with nothing
        // added at either end.
        EXPECT_NEAR(length_of(line), y_of(page.text("4")) + 1.91 - (y_of(page.text("1")) - 5.76),
                    kTol);
        // The line stands in the middle of the 5.50pt column gap, hence 2.75pt from the digit on
        // either side.
        const double x =
            c.left_of ? x_of(page.text(c.left_of)) - 2.75 : x_of(page.text("3")) + 3.85 + 2.75;
        EXPECT_NEAR(line.from.x.to_pt(), x, kTol) << c.augment;
        // The default look: 0.05em in the text colour with square caps.
        EXPECT_NEAR(line.stroke.thickness.to_pt(), 0.55, kTol);
        EXPECT_EQ(line.stroke.cap, StrokeCap::Square);
        EXPECT_TRUE(paints_equal(line.stroke.paint, Paint(Color::luma(0.0f))));
    }
    // After the last column the trailing gap stays in the width.
    const Page plain = compile_page("$mat(1, 2, 3)$");
    // With one row and the same digits, the only difference is the gap that holds the line, so the
    // closing parenthesis moves by the full 5.50pt and not by half of it.
    const Page after = compile_page("$mat(1, 2, 3; augment: #3)$");
    EXPECT_NEAR(x_of(after.text(")")) - x_of(plain.text(")")), 5.50, kTol);
}

TEST(MathMatrix, HorizontalLinesAndStrokes) {
    const Page page = compile_page(
        "$mat(1, 2; 3, 4; augment: #(hline: (0, 1), vline: 1, stroke: rgb(255, 0, 0)))$");
    ASSERT_FALSE(page.error) << *page.error;
    ASSERT_EQ(page.lines.size(), 3u);
    // The vertical line after its column, then the horizontal ones in order.
    EXPECT_NEAR(page.lines[0].from.x.to_pt(), x_of(page.text("2")) - 2.75, kTol);
    // The top of the first row, without the gap that the line at offset 0 adds above it.
    const double top = y_of(page.text("1")) - 5.76;
    // The line at offset 0 lies on the row's upper edge, whereas the one at offset 1 lies in the
    // middle of its gap, 1.10pt below the row.
    EXPECT_NEAR(page.lines[1].from.y.to_pt(), top, kTol);
    EXPECT_NEAR(page.lines[2].from.y.to_pt(), y_of(page.text("1")) + 1.91 + 1.10, kTol);
    // The added gap above the first row.
    EXPECT_NEAR(page.lines[0].from.y.to_pt(), top - 2.20, kTol);
    for (const PlacedLine& line : page.lines) {
        EXPECT_TRUE(paints_equal(line.stroke.paint, Paint(Color::rgb(1.0f, 0.0f, 0.0f))));
        EXPECT_NEAR(line.stroke.thickness.to_pt(), 0.55, kTol);
        EXPECT_EQ(line.stroke.cap, StrokeCap::Square);
    }
    // Em thicknesses count the math size: 1em is 7.7pt in a superscript.
    const std::pair<const char*, double> thick[] = {
        {"$mat(1; augment: #(hline: 1, stroke: 1em))$", 11.0},
        {"$x^mat(1; augment: #(hline: 1, stroke: 1em))$", 7.7},
        {"$mat(1; augment: #(hline: 1, stroke: 2pt + 0.5em))$", 7.5},
    };
    for (const auto& [source, pt] : thick) {
        // Absolute and em parts add up: 2pt + 0.5 × 11pt = 7.5pt.
        const Page p = compile_page(source);
        ASSERT_EQ(p.lines.size(), 1u) << source;
        EXPECT_NEAR(p.lines.front().stroke.thickness.to_pt(), pt, kTol) << source;
    }
}

TEST(MathMatrix, ResolveAugmentKeepsUnsetParts) {
    // An empty style chain is enough here, as the function is called directly and no matrix is
    // laid out.
    const StyleChain none;
    Augment augment;
    augment.hline = {-7};
    ResolvedAugment plain = resolve_augment(augment, none);
    // A stroke left on auto stays auto after resolving, so the default look is still to be applied
    // later. The offset -7 passes unchanged: no number of rows is known at this point that it
    // could be checked against.
    EXPECT_TRUE(plain.stroke.is_auto());
    EXPECT_EQ(plain.hline, AugmentOffsets{-7});
    Stroke coloured;
    coloured.paint = Smart<Paint>::of(Paint(Color::rgb(1.0f, 0.0f, 0.0f)));
    augment.stroke = Smart<Stroke>::of(coloured);
    ResolvedAugment resolved = resolve_augment(augment, none);
    ASSERT_FALSE(resolved.stroke.is_auto());
    // Setting the paint alone must not fix the thickness, or a coloured line would lose the
    // default of 0.05em.
    EXPECT_TRUE(resolved.stroke.custom->thickness.is_auto());
    EXPECT_FALSE(resolved.stroke.custom->paint.is_auto());
}

TEST(MathMatrix, LinebreaksInCellsWarnOnce) {
    const std::pair<const char*, const char*> cases[] = {
        {"$mat(a \\ b, c)$", "linebreaks are ignored in cells"},
        {"$vec(a \\ b, c)$", "linebreaks are ignored in elements"},
        {"$cases(a \\ b \\ d, c)$", "linebreaks are ignored in branches"},
    };
    for (const auto& [source, message] : cases) {
        const Page page = compile_page(source);
        ASSERT_FALSE(page.error) << *page.error;
        // The third snippet has two breaks in one branch and still gives a single warning.
        ASSERT_EQ(page.warnings.size(), 1u) << source;
        EXPECT_EQ(page.warnings.front().message.str(), message);
        ASSERT_EQ(page.warnings.front().hints.size(), 1u);
        EXPECT_EQ(page.warnings.front().hints.front().str(),
                  "use commas instead to separate each line");
        // One line: the cell's pieces share a baseline.
        EXPECT_NEAR(y_of(page.text("𝑎")), y_of(page.text("𝑏")), kTol) << source;
    }
}

TEST(MathMatrix, CasesVectorsAndDelimiters) {
    const Page cases = compile_page("$cases(x, y)$");
    ASSERT_FALSE(cases.error) << *cases.error;
    // Letters and delimiters are judged by glyph id: an id other than the character's own glyph
    // means that the brace was stretched over the two branches.
    EXPECT_NE(cases.text("{").glyph, glyph_of(new_cm_math(), U'{'));
    EXPECT_FALSE(cases.has_text("}"));
    const Page reversed = compile_page("$cases(x, y, reverse: #true)$");
    EXPECT_FALSE(reversed.has_text("{"));
    EXPECT_NE(reversed.text("}").glyph, glyph_of(new_cm_math(), U'}'));
    EXPECT_GT(x_of(reversed.text("}")), x_of(reversed.text("𝑥")));

    // No children: parentheses of their own size around nothing.
    const Page empty = compile_page("$vec()$");
    // An empty vector compiles, and its delimiters keep the unstretched glyph.
    ASSERT_FALSE(empty.error) << *empty.error;
    EXPECT_EQ(empty.text("(").glyph, glyph_of(new_cm_math(), U'('));
    EXPECT_EQ(empty.text(")").glyph, glyph_of(new_cm_math(), U')'));

    const Page bracket = compile_page("$vec(1, 2, delim: \"[\")$");
    EXPECT_TRUE(bracket.has_text("[") && bracket.has_text("]"));
}

TEST(MathMatrix, RelativeGapsAndAlignment) {
    // 10% of the 453.54pt body.
    const Page gap = compile_page("$mat(1, 2, column-gap: #10%)$");
    ASSERT_FALSE(gap.error) << *gap.error;
    EXPECT_NEAR(x_of(gap.text("2")) - x_of(gap.text("1")), 3.85 + 45.354, kTol);

    // Numbers are set glyph by glyph: compare "1" with the last "2" of "22".
    const char* right_aligned[] = {
        "$mat(1; 22; align: #right)$",
        "#set text(dir: rtl)\n$mat(1; 22; align: #right)$",
        "#set text(dir: rtl)\n$mat(1; 22; align: #start)$",
    };
    // Digits are equally wide, so equal left edges of "1" and the last digit of "22" mean equal
    // right edges. In right-to-left text the start is the right side, which gives the third
    // snippet the same result as the first.
    for (const char* source : right_aligned) {
        const Page page = compile_page(source);
        ASSERT_FALSE(page.error) << *page.error;
        EXPECT_NEAR(x_of(page.text("1")), x_of(page.text("2", 1)), kTol) << source;
    }
    // In left-to-right text the start is the left side, so "1" lines up with the first digit
    // instead.
    const Page start = compile_page("$mat(1; 22; align: #start)$");
    EXPECT_NEAR(x_of(start.text("1")), x_of(start.text("2", 0)), kTol);
}

// The line's middle and angle from the vertical, clockwise.
struct LineShape {
    double mid_x, mid_y, length, angle_deg;
};
// Since y grows downwards, -dy is the rise. A line straight up gives 0 degrees, one to the right
// 90, and one from (0, 10) to (10, 0) gives atan2(10, 10) = 45.
LineShape shape_of(const PlacedLine& line) {
    const double dx = (line.to.x - line.from.x).to_pt();
    const double dy = (line.to.y - line.from.y).to_pt();
    // Drawn upwards from the lower end.
    return {(line.from.x + line.to.x).to_pt() / 2, (line.from.y + line.to.y).to_pt() / 2,
            std::hypot(dx, dy), std::atan2(dx, -dy) * 180.0 / M_PI};
}

TEST(MathCancel, Lines) {
    const Page page = compile_page("$cancel(x)$");
    ASSERT_FALSE(page.error) << *page.error;
    ASSERT_EQ(page.lines.size(), 1u);
    const LineShape line = shape_of(page.lines.front());
    // Diagonal 8.03pt of the glyph's box, 1.5pt past each end.
    EXPECT_NEAR(line.length, 11.03, kTol);
    EXPECT_GT(line.angle_deg, 0.0);
    EXPECT_LT(line.angle_deg, 90.0);
    EXPECT_NEAR(page.lines.front().stroke.thickness.to_pt(), 0.5, kTol);
    EXPECT_EQ(page.lines.front().stroke.cap, StrokeCap::Butt);
    EXPECT_TRUE(paints_equal(page.lines.front().stroke.paint, Paint(Color::luma(0.0f))));
    // The angle of the default line depends on the shape of the glyph's box, so it is measured
    // once and the cases below are written relative to it.
    const double rising = line.angle_deg;

    struct Case {
        const char* args;
        std::vector<double> angles;
        double length;
    };
    // A given length replaces the default as a whole, including the 3pt of overshoot: 200% is
    // twice the diagonal of about 8.025pt, or 16.05pt. An angle function receives the default
    // angle, and the second line of a cross mirrors its result.
    const Case cases[] = {
        {"cross: #true", {rising, -rising}, 11.03},
        {"inverted: #true", {-rising}, 11.03},
        {"inverted: #true, cross: #true", {rising, -rising}, 11.03},
        {"angle: #0deg", {0.0}, 11.03},
        {"angle: #90deg", {90.0}, 11.03},
        {"length: #200%", {rising}, 16.05},
        {"angle: #(a => a + 45deg), cross: #true", {rising + 45, -(rising + 45)}, 11.03},
    };
    for (const Case& c : cases) {
        const Page p = compile_page(std::string("$cancel(x, ") + c.args + ")$");
        ASSERT_FALSE(p.error) << *p.error;
        ASSERT_EQ(p.lines.size(), c.angles.size()) << c.args;
        for (std::size_t i = 0; i < c.angles.size(); ++i) {
            const LineShape s = shape_of(p.lines[i]);
            // A line's direction is the same either way round.
            double diff = std::fmod(std::abs(s.angle_deg - c.angles[i]), 180.0);
            // An angle of 100 degrees against an expected -80 differs by 180, which the remainder
            // turns into 0. Taking the smaller of the two distances also accepts a difference just
            // under 180.
            EXPECT_LT(std::min(diff, 180.0 - diff), 0.01) << c.args << " line " << i;
            EXPECT_NEAR(s.length, c.length, kTol) << c.args;
            // Every line goes through the body's centre.
            EXPECT_NEAR(s.mid_x, line.mid_x, kTol) << c.args;
            EXPECT_NEAR(s.mid_y, line.mid_y, kTol) << c.args;
        }
    }
    // The function's result is checked for its type, so a plain number is an error and not taken
    // as degrees.
    const Page failing = compile_page("$cancel(x, angle: #(a => 1))$");
    ASSERT_TRUE(failing.error);
    EXPECT_EQ(*failing.error, "expected angle, found integer");
}

TEST(MathCancel, KeepsTheClassOfItsBody) {
    const Page plain = compile_page("$a + b$");
    const Page cancelled = compile_page("$a cancel(+) b$");
    ASSERT_FALSE(cancelled.error) << *cancelled.error;
    // The spacing around the plus comes from its class. If the cancelled plus counted as an
    // ordinary symbol, the spaces beside it would go and the letter after it would move left.
    EXPECT_NEAR(x_of(cancelled.text("𝑏")), x_of(plain.text("𝑏")), kTol);
    EXPECT_NEAR(x_of(cancelled.text("+")), x_of(plain.text("+")), kTol);
}

}  // namespace
}  // namespace quorel::layout::test
