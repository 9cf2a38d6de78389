// Attachments, limits, primes, scaled delimiters, classes, text operators and
// stretched glyphs, over documents compiled with the math face at 11pt. The
// stretching routine on its own is in math_stretch_test.cpp.
#include <gtest/gtest.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "layout_test_support.hpp"
#include "math_support.hpp"
#include "quorel/driver/layout_document.hpp"
#include "quorel/driver/library.hpp"
#include "quorel/eval/stand_in.hpp"
#include "quorel/foundations/content_elements.hpp"
#include "quorel/layout/regions.hpp"
#include "quorel/math/equation.hpp"
#include "quorel/text/font/font_book.hpp"
#include "quorel/text/font/math_constants.hpp"
#include "quorel/text/font/math_table.hpp"
#include "quorel/text/text_run.hpp"

namespace quorel::layout::test {
namespace {

// The math face with DejaVu Sans for text.
FacesHost math_host(std::string source) {
    return FacesHost(std::move(source), {new_cm_math(), dejavu_sans()});
}

// One text run as drawn: its origin on the page (on its baseline), its
// advance and its glyphs' outline box, in pt.
struct Drawn {
    std::string text;
    double x = 0;
    double y = 0;
    double width = 0;
    double top = 0;
    double bottom = 0;
    std::vector<uint16_t> glyphs;
    double right() const { return x + width; }
    double centre() const { return x + width / 2; }
};

void collect(const Frame& frame, Point origin, std::vector<Drawn>& out) {
    for (const FrameItem& item : frame.items()) {
        const Point at{origin.x + item.first.x, origin.y + item.first.y};
        if (const GroupEntry* group = item.second.group()) collect(group->frame, at, out);
        const TextRun* run = item.second.text();
        if (!run) continue;
        Drawn d;
        d.text = run->text.str();
        d.x = at.x.to_pt();
        d.y = at.y.to_pt();
        const double size = run->size.to_pt();
        const double u = run->font.metrics().units_per_em;
        double up = 0.0;
        d.top = INFINITY;
        d.bottom = -INFINITY;
        for (std::size_t i = 0; i < run->glyphs.size(); ++i) {
            const PlacedGlyph& g = run->glyphs[i];
            const GlyphShift shift = run->shift(i);
            d.glyphs.push_back(g.id);
            if (auto box = font_glyph_bounds(run->font, g.id)) {
                const double y0 = up + shift.y_offset * size;
                d.top = std::min(d.top, d.y - y0 - box->y_max / u * size);
                d.bottom = std::max(d.bottom, d.y - y0 - box->y_min / u * size);
            }
            d.width += g.x_advance * size;
            up += shift.y_advance * size;
        }
        out.push_back(std::move(d));
    }
}

struct Laid {
    std::vector<Drawn> runs;
    std::string error;
    const Drawn& at(const std::string& text, std::size_t nth = 0) const {
        for (const Drawn& d : runs)
            if (d.text == text && nth-- == 0) return d;
        throw std::runtime_error("no run " + text);
    }
};

Laid lay_out(const std::string& body) {
    FacesHost host = math_host(
        "#set page(width: 400pt, height: auto, margin: 10pt)\n#set text(size: 11pt)\n" + body);
    WithWarnings<LaidOutDocument> result = compile(host);
    Laid laid;
    if (!result.output) {
        laid.error = result.output.error().front().message.str();
        return laid;
    }
    for (const auto& page : result.output->pages) collect(page.frame, Point{}, laid.runs);
    return laid;
}

constexpr double kTol = 0.01;

TEST(MathAttach, ScriptsSitByTheScriptConstants) {
    const Laid sup = lay_out("$x^2$");
    EXPECT_NEAR(sup.at("𝑥").y - sup.at("2").y, 3.99, kTol);
    EXPECT_NEAR(sup.at("2").x - sup.at("𝑥").x, 6.29, kTol);
    const Laid sub = lay_out("$x_1$");
    EXPECT_NEAR(sub.at("1").y - sub.at("𝑥").y, 2.72, kTol);
    // An accented base places its scripts by the base's own ascent, not by
    // the accent above it.
    const Laid accented = lay_out("$hat(x)^2$");
    EXPECT_NEAR(accented.at("𝑥").y - accented.at("2").y, 3.99, kTol);
    // Both scripts: the subscript moves down until the gap between them is
    // the font's minimum.
    const Laid both = lay_out("$x_1^2$");
    const Drawn& two = both.at("2");
    const Drawn& one = both.at("1");
    EXPECT_NEAR(both.at("𝑥").y - two.y, 4.08, kTol);
    EXPECT_NEAR(one.y - both.at("𝑥").y, 2.81, kTol);
    EXPECT_NEAR(one.top - two.bottom, 0.16 * 11, kTol);

    // A superscript with a descender first rises until its bottom reaches
    // SuperscriptBottomMaxWithSubscript; the rest is split between the two.
    const Laid deep = lay_out("$x_1^y$");
    const Drawn& y = deep.at("𝑦");
    const Drawn& low = deep.at("1");
    const double rest = (low.y - deep.at("𝑥").y) - 2.72;
    EXPECT_GT(rest, 0.05);
    EXPECT_NEAR(low.top - y.bottom, 0.16 * 11, kTol);
    EXPECT_NEAR(deep.at("𝑥").y - y.bottom,
                math_constants(new_cm_math()).superscript_bottom_max_with_subscript * 11 + rest,
                kTol);

    // Only the subscript moves left by the base's italics correction.
    const double italics = fragment_of(new_cm_math(), U'𝑓', 11).italics_correction.to_pt();
    ASSERT_GT(italics, 0.5);
    const Laid f_sub = lay_out("$f_1$");
    const Laid f_sup = lay_out("$f^1$");
    EXPECT_NEAR((f_sup.at("1").x - f_sup.at("𝑓").x) - (f_sub.at("1").x - f_sub.at("𝑓").x), italics,
                kTol);
}

TEST(MathAttach, PreScriptsAndEveryCorner) {
    const Laid l = lay_out("$attach(Pi, t: alpha, b: beta, tl: 1, tr: 2, bl: 3, br: 4)$");
    const Drawn& base = l.at("Π");
    EXPECT_LT(l.at("1").right(), base.x + kTol);
    EXPECT_LT(l.at("3").right(), base.x + kTol);
    EXPECT_GT(l.at("2").x, base.right() - kTol);
    EXPECT_GT(l.at("4").x, base.right() - 1.0);
    EXPECT_NEAR(l.at("1").y, l.at("2").y, kTol);
    EXPECT_NEAR(l.at("3").y, l.at("4").y, kTol);
    // Π takes scripts, so t and b stay as limits only because tr and br
    // were already taken: above and below, centred.
    EXPECT_LT(l.at("𝛼").bottom, base.top);
    EXPECT_GT(l.at("𝛽").top, base.bottom);
    EXPECT_NEAR(l.at("𝛼").centre(), base.centre(), 0.3);
}

TEST(MathAttach, LimitsFollowTheBaseAndTheMathSize) {
    const Laid display = lay_out("$ sum_(i=0)^n $");
    const Drawn& sum = display.at("∑");
    EXPECT_NEAR(sum.y - display.at("𝑛").y, 12.73, kTol);
    EXPECT_NEAR(display.at("𝑖").y - sum.y, 11.92, kTol);
    EXPECT_NEAR(display.at("𝑛").centre(), sum.centre(), 0.05);
    const double below = display.at("0").right() - display.at("𝑖").x;
    EXPECT_NEAR(display.at("𝑖").x + below / 2, sum.centre(), 0.05);

    const Laid inline_ = lay_out("$sum_(i=0)^n$");
    EXPECT_GT(inline_.at("𝑛").x, inline_.at("∑").right() - kTol);
    EXPECT_GT(inline_.at("𝑖").x, inline_.at("∑").right() - 1.0);

    const Laid lim = lay_out("$ lim_(n -> oo) $");
    EXPECT_GT(lim.at("𝑛").top, lim.at("lim").y);
    EXPECT_LT(lim.at("𝑛").x, lim.at("lim").right());
    const Laid sin = lay_out("$ sin_x $");
    EXPECT_GT(sin.at("𝑥").x, sin.at("sin").right() - kTol);

    // (document, whether the "2" sits above the base rather than at its right)
    const std::vector<std::pair<std::string, bool>> cases = {
        {"$limits(A)_1^2$", true},
        {"$ limits(A)_1^2 $", true},
        {"$limits(A, inline: #false)_1^2$", false},
        {"$ limits(A, inline: #false)_1^2 $", true},
        {"$ scripts(sum)_1^2 $", false},
        {"$ A_1^2 $", false},
    };
    for (const auto& [source, above] : cases) {
        const Laid l = lay_out(source);
        ASSERT_TRUE(l.error.empty()) << source << ": " << l.error;
        const Drawn& base = l.runs.front();
        const Drawn& two = l.at("2");
        EXPECT_EQ(two.x < base.right() - kTol, above) << source;
        EXPECT_EQ(two.bottom < base.top + kTol, above) << source;
    }
}

TEST(MathAttach, Primes) {
    const Laid marked = lay_out("$f'^2$");
    EXPECT_NEAR(marked.at("′").y, marked.at("2").y, kTol);
    EXPECT_GT(marked.at("2").x, marked.at("′").x);

    const Laid five = lay_out("$f'''''$");
    const double first = five.at("′").x;
    const double expected[] = {0, 1.20, 2.39, 3.59, 4.79};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(five.at("′", i).x - first, expected[i], kTol) << i;

    // Grouped characters up to four primes.
    EXPECT_NO_THROW(lay_out("$f''''$").at("⁗"));
    // None: an empty frame half a prime wide.
    const Laid none = lay_out("$a #math.primes(0) b$");
    const Laid plain = lay_out("$a b$");
    const double prime = lay_out("$a #math.primes(1)$").at("′").width;
    EXPECT_NEAR((none.at("𝑏").x - none.at("𝑎").x) - (plain.at("𝑏").x - plain.at("𝑎").x), prime / 2,
                kTol);
    EXPECT_EQ(lay_out("#math.equation(math.primes(1001))").error, "too many primes (at most 1000)");
    EXPECT_TRUE(lay_out("#math.equation(math.primes(1000))").error.empty());
}

TEST(MathAttach, ScaledDelimiters) {
    const double axis = math_constants(new_cm_math()).axis_height * 11;
    const Laid fixed = lay_out("$lr((a), size: #20pt)$");
    for (const char* d : {"(", ")"}) {
        const Drawn& run = fixed.at(d);
        EXPECT_GE(run.bottom - run.top, 20 - 1.1 - kTol) << d;
        EXPECT_NEAR((run.top + run.bottom) / 2, run.y - axis, 0.3) << d;
    }
    // Around a fraction the parentheses take the font's second size, their
    // middles on the axis.
    const Laid around = lay_out("$(a/b)$");
    ASSERT_EQ(around.error, "");
    const Font font = new_cm_math();
    auto name_of = [&](const Drawn& run) {
        char name[64] = {};
        if (run.glyphs.size() == 1)
            hb_font_get_glyph_name(font.shaping_font(), run.glyphs.front(), name, sizeof name);
        return std::string(name);
    };
    EXPECT_NEAR(axis, 2.75, kTol);
    for (const auto& [d, name] : {std::pair{"(", "parenleft.v2"}, {")", "parenright.v2"}}) {
        const Drawn& run = around.at(d);
        EXPECT_EQ(name_of(run), name) << d;
        EXPECT_NEAR((run.top + run.bottom) / 2, run.y - axis, kTol) << d;
    }

    const Laid plain = lay_out("$(a)$");
    const Laid half = lay_out("$lr((a), size: #50%)$");
    EXPECT_EQ(half.at("(").glyphs, plain.at("(").glyphs);

    // A `mid` glyph grows like the delimiters and is a relation.
    const Laid mid = lay_out("$lr((a mid(|) b), size: #20pt)$");
    const Drawn& bar = mid.at("|");
    EXPECT_GE(bar.bottom - bar.top, 20 - 1.1 - kTol);
    EXPECT_NEAR(bar.x - mid.at("𝑎").right(), mid.at("𝑏").x - bar.right(), kTol);
    EXPECT_NEAR(bar.x - mid.at("𝑎").right(), 5.0 / 18 * 11, 0.05);
    // Outside an `lr` it keeps its size.
    EXPECT_EQ(lay_out("$a mid(|) b$").at("|").glyphs, lay_out("$a | b$").at("|").glyphs);

    // A weak spacing right after the opening delimiter goes; a strong one stays.
    const Laid weak = lay_out("$(#h(1em, weak: true) a)$");
    const Laid strong = lay_out("$(#h(1em) a)$");
    EXPECT_NEAR(weak.at("𝑎").x, plain.at("𝑎").x, kTol);
    EXPECT_NEAR(strong.at("𝑎").x - plain.at("𝑎").x, 11, kTol);
    const Laid weak_end = lay_out("$(a #h(1em, weak: true))$");
    EXPECT_NEAR(weak_end.at(")").x, plain.at(")").x, kTol);

    for (const char* lone : {"$lr(\\()$", "$lr(\\))$", "$lr()$", "$lr(#metadata(1))$"})
        EXPECT_TRUE(lay_out(lone).error.empty()) << lone;
}

TEST(MathAttach, ClassesAndOperators) {
    const double thick = 5.0 / 18 * 11;
    const double medium = 4.0 / 18 * 11;
    const Laid rel = lay_out("$a class(\"relation\", x) b$");
    EXPECT_NEAR(rel.at("𝑥").x - rel.at("𝑎").right(), thick, 0.05);
    const Laid bin = lay_out("$a class(\"binary\", x y) b$");
    EXPECT_NEAR(bin.at("𝑥").x - bin.at("𝑎").right(), medium, 0.05);
    EXPECT_NEAR(bin.at("𝑏").x - bin.at("𝑦").right(), medium, 0.3);

    // (document, whether the "1" sits below the base)
    const std::vector<std::pair<std::string, bool>> cases = {
        {"$class(\"relation\", x)_1$", true},
        {"$ class(\"large\", x)_1 $", true},
        {"$class(\"large\", x)_1$", false},
        {"$ class(\"normal\", x)_1 $", false},
        {"$ op(\"sin\", limits: #true)_1 $", true},
        {"$op(\"sin\", limits: #true)_1$", false},
        {"$ op(\"sin\")_1 $", false},
    };
    for (const auto& [source, below] : cases) {
        const Laid l = lay_out(source);
        ASSERT_TRUE(l.error.empty()) << source << ": " << l.error;
        EXPECT_EQ(l.at("1").x < l.runs.front().right() - kTol, below) << source;
    }
    // A text operator is a large operator: thin space before a letter.
    const Laid op = lay_out("$op(\"sin\") x$");
    EXPECT_NEAR(op.at("𝑥").x - op.at("sin").right(), 3.0 / 18 * 11, 0.05);
}

TEST(MathAttach, StretchedGlyphs) {
    EXPECT_EQ(lay_out("$stretch(=)$").at("=").glyphs, lay_out("$=$").at("=").glyphs);
    const double arrow = lay_out("$->$").at("→").width;
    EXPECT_GE(lay_out("$stretch(->, size: #150%)$").at("→").width, 1.5 * arrow - kTol);
    const Laid under = lay_out("$stretch(->)^\"some long text\"$");
    EXPECT_GE(under.at("→").width, under.at("some long text").width - kTol);
    EXPECT_LT(under.at("some long text").bottom, under.at("→").top);
    // Only a stretch element itself as the base is stretched to its attachments.
    const Laid scripted = lay_out("$scripts(stretch(->))^\"some long text\"$");
    EXPECT_NEAR(scripted.at("→").width, arrow, kTol);
    const Laid pair = lay_out("$stretch(x y)$");
    const Laid plain = lay_out("$x y$");
    EXPECT_NEAR(pair.at("𝑦").x - pair.at("𝑥").x, plain.at("𝑦").x - plain.at("𝑥").x, kTol);
}

}  // namespace
}  // namespace quorel::layout::test
