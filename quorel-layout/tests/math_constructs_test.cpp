// Fractions, binomials, roots, accents and the decorations over and under
// content, laid out in whole documents set in NewCMMath-Book at 11pt.
#include <gtest/gtest.h>
#include <hb.h>

#include <string>
#include <vector>

#include "math_support.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/font/math_table.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::layout::test {
namespace {

// The document's source with the real library and the math face alone.
FacesHost math_host(std::string source) {
    return FacesHost(std::move(source), {new_cm_math()});
}

// Returns the font's own name for a glyph, such as parenleft.v4, which is how the tests tell size
// variants apart. HarfBuzz writes at most 64 bytes including the terminator, so a longer name is
// cut.
std::string glyph_name(const Font& font, uint16_t id) {
    char name[64] = {};
    hb_font_get_glyph_name(font.shaping_font(), id, name, sizeof name);
    return name;
}

// One drawn piece of the page, at absolute coordinates in points.
struct Item {
    // The kind decides which fields below hold a value. Tags carry only a position, so their other
    // fields keep the defaults.
    enum Kind { text, line, equation_start, equation_end } kind = text;
    double x = 0;
    double y = 0;
    std::string content;     // text: the run's text
    std::string glyphs;      // text: the glyph names, space-separated
    double size = 0;         // text: font size; line: thickness
    double length = 0;       // line: its length
    double group_width = 0;  // the width of the innermost group holding it
    uint16_t first_glyph = 0;
};

// Walks the frame depth first. An item's position is relative to its frame, so each group passes
// its own absolute origin down as x0 and y0. Items are appended in frame order, and the lookups in
// Laid depend on that order. Called with group_width 0 for the page, which belongs to no group.
void collect(const Frame& frame, double x0, double y0, double group_width, std::vector<Item>& out) {
    for (const FrameItem& item : frame.items()) {
        const double x = x0 + item.first.x.to_pt();
        const double y = y0 + item.first.y.to_pt();
        const FrameEntry& entry = item.second;
        if (const GroupEntry* group = entry.group()) {
            collect(group->frame, x, y, group->frame.width().to_pt(), out);
        } else if (const TextRun* run = entry.text()) {
            Item it;
            it.x = x;
            it.y = y;
            it.content = std::string(run->text.view());
            for (const PlacedGlyph& g : run->glyphs) {
                if (!it.glyphs.empty()) it.glyphs += ' ';
                it.glyphs += glyph_name(run->font, g.id);
            }
            // A run without glyphs keeps first_glyph at 0, since front() needs a non-empty vector.
            if (!run->glyphs.empty()) it.first_glyph = run->glyphs.front().id;
            it.size = run->size.to_pt();
            it.group_width = group_width;
            out.push_back(it);
        } else if (const Tag* tag = entry.tag()) {
            Item it;
            const auto* start = tag->as_start();
            if (start && start->element.element().name != std::string_view("equation")) continue;
            it.kind = start ? Item::equation_start : Item::equation_end;
            it.x = x;
            it.y = y;
            out.push_back(it);
        } else if (const ShapeItem* shape = entry.shape()) {
            // Only a stroked straight line counts as a rule. Its geometry is the end point
            // relative to the start, and only the x part becomes the length, so the figure is
            // meaningful for horizontal rules.
            const Point* end = std::get_if<Point>(&shape->shape->geometry);
            if (!end || !shape->shape->stroke) continue;
            Item it;
            it.kind = Item::line;
            it.x = x;
            it.y = y;
            it.length = end->x.to_pt();
            it.size = shape->shape->stroke->thickness.to_pt();
            it.group_width = group_width;
            out.push_back(it);
        }
    }
}

// The result of lay(). Either error is empty and items holds the first page, or error holds a
// message and items is empty. Tests therefore assert on error before they look anything up.
struct Laid {
    std::vector<Item> items;
    std::string error;

    // Finds the nth run with exactly this text, counting from 0. The && chain decrements nth only
    // on a matching run, so text("𝑖", 1) skips the first 𝑖 and returns the second.
    const Item& text(std::string_view content, std::size_t nth = 0) const {
        for (const Item& it : items)
            if (it.kind == Item::text && it.content == content && nth-- == 0) return it;
        // A miss marks the test as failed but lets it run on. The static item gives the returned
        // reference something that outlives the call.
        ADD_FAILURE() << "no text " << content;
        static const Item none;
        return none;
    }
    // The baseline of the leading "x".
    double base() const {
        // Works because lay() puts a plain "x" before the formula, so it is the first text
        // collected. A display formula sits on its own line, and there this is not the formula's
        // baseline.
        for (const Item& it : items)
            if (it.kind == Item::text) return it.y;
        return 0;
    }
    double formula_start() const {
        for (const Item& it : items)
            if (it.kind == Item::equation_start) return it.x;
        return 0;
    }
    // The width of the first inline formula, between its tags.
    double formula_width() const {
        double start = 0;
        for (const Item& it : items) {
            if (it.kind == Item::equation_start) start = it.x;
            if (it.kind == Item::equation_end) return it.x - start;
        }
        return 0;
    }
    // The pointers lead into items, so they stay valid after the returned vector is gone, but only
    // as long as this Laid lives.
    std::vector<const Item*> lines() const {
        std::vector<const Item*> out;
        for (const Item& it : items)
            if (it.kind == Item::line) out.push_back(&it);
        return out;
    }
    // Joins the runs in frame order, the leading "x " included, so an expected string starts with
    // it.
    std::string texts() const {
        std::string out;
        for (const Item& it : items)
            if (it.kind == Item::text) out += it.content;
        return out;
    }
};

// Lays out a paragraph "x" followed by the formula; "x" gives the baseline.
Laid lay(const std::string& formula, const std::string& preamble = "") {
    // The preamble follows the font rule, so its set rules reach the formula. The caller's spacing
    // picks the form: " $a/b$" stays inline, while "\n$ a/b $" with inner spaces becomes a display
    // equation.
    FacesHost host = math_host("#set text(font: \"New Computer Modern Math\", size: 11pt)\n" +
                               preamble + "x" + formula + "\n");
    WithWarnings<LaidOutDocument> result = compile(host);
    Laid laid;
    if (!result.output) {
        // Only the first diagnostic is kept.
        laid.error = result.output.error().front().message.str();
        return laid;
    }
    // Only the first page is read, so a test formula has to fit on it.
    collect(result.output->pages.front().frame, 0, 0, 0, laid.items);
    return laid;
}

// Half a unit of the second decimal plus a little room, as most expected figures are rounded to
// two decimals: 4.33 accepts 4.324 to 4.336.
constexpr double tol = 0.006;

TEST(MathFraction, InlineAndDisplayShiftsAndRule) {
    Laid inline_frac = lay(" $a/b$");
    ASSERT_EQ(inline_frac.error, "");
    const double base = inline_frac.base();
    const Item& a = inline_frac.text("𝑎");
    const Item& b = inline_frac.text("𝑏");
    // y grows downwards, so the numerator's shift is base minus y and the denominator's is y minus
    // base. Both letters are set at 0.7 of the text size: 11 × 0.7 = 7.70.
    EXPECT_NEAR(base - a.y, 4.33, tol);
    EXPECT_NEAR(b.y - base, 3.795, 0.01);
    EXPECT_NEAR(a.size, 7.70, tol);
    EXPECT_NEAR(b.size, 7.70, tol);
    ASSERT_EQ(inline_frac.lines().size(), 1u);
    const Item& rule = *inline_frac.lines().front();
    EXPECT_NEAR(base - rule.y, 2.75, tol);
    EXPECT_NEAR(rule.length, 4.07, tol);
    EXPECT_NEAR(rule.size, 0.53, tol);
    // The formula is wider than its rule by 6.27 − 4.07 = 2.20pt, which is space the fraction adds
    // beside the rule.
    EXPECT_NEAR(inline_frac.formula_width(), 6.27, tol);

    Laid display = lay("\n$ a/b $");
    ASSERT_EQ(display.error, "");
    const Item& rule_d = *display.lines().front();
    const Item& ad = display.text("𝑎");
    const Item& bd = display.text("𝑏");
    // The rule sits on the axis, 2.75pt above the formula's baseline.
    const double axis_line = rule_d.y + 2.75;
    EXPECT_NEAR(axis_line - ad.y, 7.45, 0.01);
    EXPECT_NEAR(bd.y - axis_line, 7.55, 0.01);
    // In display form the parts keep the full 11pt, where the inline fraction above shrinks them
    // to 7.70.
    EXPECT_NEAR(ad.size, 11.0, tol);
}

TEST(MathFraction, BinomialSkewedAndHorizontal) {
    Laid binom = lay(" $binom(n, k)$");
    ASSERT_EQ(binom.error, "");
    EXPECT_TRUE(binom.lines().empty());
    const Item& open = binom.text("(");
    const Item& close = binom.text(")");
    EXPECT_LT(open.x, binom.text("𝑛").x);
    EXPECT_GT(close.x, binom.text("𝑘").x);
    EXPECT_LT(binom.text("𝑛").y, binom.text("𝑘").y);
    Laid tall = lay("\n$ binom(n, k) $");
    ASSERT_EQ(tall.error, "");
    // The display form needs taller parentheses, and the variant's glyph name shows which size was
    // picked. The run's text stays a plain parenthesis, so the lookup still works.
    EXPECT_EQ(tall.text("(").glyphs, "parenleft.v4");
    EXPECT_EQ(tall.text(")").glyphs, "parenright.v4");

    // Further lower arguments share one row, joined by a comma. The equal y of 𝑎 and the comma
    // proves they are not stacked.
    Laid several = lay(" $binom(n, a, b)$");
    ASSERT_EQ(several.error, "");
    EXPECT_EQ(several.texts(), "x (𝑛𝑎,𝑏)");
    EXPECT_NEAR(several.text("𝑎").y, several.text(",").y, tol);

    Laid skewed = lay(" $frac(a, b, style: \"skewed\")$");
    ASSERT_EQ(skewed.error, "");
    const Item& slash = skewed.text("⁄");
    EXPECT_LT(skewed.text("𝑎").x, slash.x);
    EXPECT_LT(slash.x, skewed.text("𝑏").x);
    EXPECT_LT(skewed.text("𝑎").y, skewed.text("𝑏").y);
    EXPECT_GE(skewed.text("𝑎").x, skewed.items.front().x);

    // The slash is a text run here, so texts() shows the whole fraction, parentheses included, and
    // no rule may be drawn.
    Laid horizontal = lay(" $(a+b)/c$ $a/b$", "#set math.frac(style: \"horizontal\")\n");
    ASSERT_EQ(horizontal.error, "");
    EXPECT_EQ(horizontal.texts(), "x (𝑎+𝑏)/𝑐 𝑎/𝑏");
    EXPECT_TRUE(horizontal.lines().empty());
}

TEST(MathRoot, SignRuleAndIndex) {
    Laid root = lay(" $sqrt(x)$");
    ASSERT_EQ(root.error, "");
    const double base = root.base();
    const Item& sign = root.text("√");
    ASSERT_EQ(root.lines().size(), 1u);
    const Item& rule = *root.lines().front();
    EXPECT_NEAR(rule.x - sign.x, 9.16, tol);
    EXPECT_NEAR(base - rule.y, 8.15, 0.01);
    EXPECT_NEAR(rule.length, 6.29, tol);
    EXPECT_NEAR(rule.size, 0.53, tol);

    Laid display = lay("\n$ sqrt(x) $");
    ASSERT_EQ(display.error, "");
    const Item& x = display.text("𝑥");
    // Measured from the radicand's own baseline, as the leading "x" is on another line. The rule
    // lies 8.68 − 8.15 = 0.53pt higher than in the inline root.
    EXPECT_NEAR(x.y - display.lines().front()->y, 8.68, 0.01);

    Laid index = lay(" $root(3, x)$");
    ASSERT_EQ(index.error, "");
    const Item& three = index.text("3");
    const Item& sign3 = index.text("√");
    // The index is set at half the text size, 11 × 0.5 = 5.50, smaller than the 7.70 of fraction
    // parts.
    EXPECT_NEAR(three.size, 5.50, tol);
    EXPECT_NEAR(index.base() - three.y, 3.93, 0.01);
    EXPECT_NEAR(three.x - sign3.x, 3.37, 0.01);
    // The index is placed 3.37pt right of the sign's origin, so it fits over the sign and the sign
    // still begins where the formula begins.
    EXPECT_NEAR(sign3.x, index.formula_start(), tol) << "the sign moved right";

    // A fraction is taller than a lone letter, so the sign moves on to a larger variant.
    Laid tall = lay(" $sqrt(a/b)$");
    ASSERT_EQ(tall.error, "");
    EXPECT_EQ(tall.text("√").glyphs, "radical.v1");
}

TEST(MathAccent, PlacementStretchAndDotless) {
    Laid hat = lay(" $hat(x)$");
    ASSERT_EQ(hat.error, "");
    const Item& x = hat.text("𝑥");
    const Item& mark = hat.text("\u0302");
    const MathTableView math = *MathTableView::of(new_cm_math());
    // Turns the table's attachment point from font units into points at the item's size. A glyph
    // without a record counts as 0. For the 𝑥 below, 3.62pt at 11pt is about 0.329 em.
    auto attach = [&](const Item& it) {
        const double upem = new_cm_math().metrics().units_per_em;
        return double(math.top_accent_attachment(it.first_glyph).value_or(0)) / upem * it.size;
    };
    EXPECT_NEAR(attach(x), 3.62, 0.01);
    // The two attachment points must meet at one x. The origins of mark and letter may differ, so
    // comparing them directly would prove nothing.
    EXPECT_NEAR(mark.x + attach(mark), x.x + attach(x), tol);

    Laid wide = lay(" $hat(x y z w)$");
    ASSERT_EQ(wide.error, "");
    EXPECT_EQ(wide.text("\u0302").glyphs, "circumflexcmb.h7");

    // Both runs still read 𝑖, so only the glyphs differ: the first formula swaps in another glyph,
    // the second keeps the one the font maps to the letter.
    Laid dotless = lay(" $hat(i)$ $accent(i, hat, dotless: #false)$");
    ASSERT_EQ(dotless.error, "");
    EXPECT_NE(dotless.text("𝑖", 0).glyphs, dotless.text("𝑖", 1).glyphs);
    EXPECT_EQ(dotless.text("𝑖", 1).first_glyph, glyph_of(new_cm_math(), U'𝑖'));

    Laid below = lay(" $accent(x, \"\\u{332}\")$");
    ASSERT_EQ(below.error, "");
    // Only the origins are compared, and the mark's may lie up to 0.5pt above the letter's.
    EXPECT_GT(below.text("\u0332").y, below.text("𝑥").y - 0.5);
}

TEST(MathUnderOver, LinesAndSpreaders) {
    Laid over = lay(" $overline(x)$");
    ASSERT_EQ(over.error, "");
    const Item& rule = *over.lines().front();
    EXPECT_NEAR(over.text("𝑥").y - rule.y, 6.45, 0.01);
    EXPECT_NEAR(rule.size, 0.53, tol);

    Laid script = lay(" $overline(x^2)$");
    ASSERT_EQ(script.error, "");
    EXPECT_NEAR(script.text("𝑥").y - script.text("2").y, 3.18, 0.01);

    Laid under = lay(" $underline(f)$");
    ASSERT_EQ(under.error, "");
    EXPECT_NEAR(under.lines().front()->length, 5.39, 0.01);
    EXPECT_GT(under.lines().front()->y, under.text("𝑓").y);

    // The annotation is set at script size, 11 × 0.7 = 7.70, and a smaller y puts it above the
    // brace.
    Laid brace = lay("\n$ overbrace(a + b, n) $");
    ASSERT_EQ(brace.error, "");
    const Item& glyph = brace.text("\u23DE");
    EXPECT_EQ(glyph.glyphs, "uni23DE.h4");
    const Item& n = brace.text("𝑛");
    EXPECT_NEAR(n.size, 7.70, tol);
    EXPECT_LT(n.y, glyph.y);

    // The annotation holds a line break, so 𝑏 and 𝑐 form two rows, both of which must end up below
    // the brace.
    Laid rows = lay(" $underbrace(a, b \\ c)$");
    ASSERT_EQ(rows.error, "");
    EXPECT_LT(rows.text("𝑏").y, rows.text("𝑐").y);
    EXPECT_GT(rows.text("𝑏").y, rows.text("\u23DF").y);

    // A large operator under a brace keeps its class: the thin space between
    // an ordinary letter and a large operator stays.
    Laid large = lay(" $x underbrace(∑) x$ $x sum x$");
    ASSERT_EQ(large.error, "");
    // Either the operator or the brace may reach further left, so the smaller x marks the left
    // edge of the construct. The first formula holds 𝑥 number 0 and 1, which makes number 2 the
    // letter before the plain ∑.
    const double braced =
        std::min(large.text("∑").x, large.text("\u23DF").x) - large.text("𝑥", 0).x;
    const double plain = large.text("∑", 1).x - large.text("𝑥", 2).x;
    EXPECT_NEAR(braced, plain, 0.05);
}

// Puts a failing part into a different slot of each construct. Since lay() reports the first
// diagnostic, an exact match shows that the part's own message comes through unchanged and that
// layout does not carry on with an empty part.
TEST(MathConstructs, AnErrorOfAPartEndsTheElement) {
    const char* cases[] = {
        " $frac(a, #context panic(\"part\"))$",
        " $frac(#context panic(\"part\"), b, style: \"skewed\")$",
        " $frac(a, #context panic(\"part\"), style: \"horizontal\")$",
        " $binom(n, #context panic(\"part\"))$",
        " $root(#context panic(\"part\"), x)$",
        " $sqrt(#context panic(\"part\"))$",
        " $hat(#context panic(\"part\"))$",
        " $overline(#context panic(\"part\"))$",
        " $overbrace(a, #context panic(\"part\"))$",
    };
    for (const char* formula : cases)
        EXPECT_EQ(lay(formula).error, "panicked with: \"part\"") << formula;
}

}  // namespace
}  // namespace quorel::layout::test
