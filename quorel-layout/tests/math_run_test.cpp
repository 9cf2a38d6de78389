/*
 * Checks how a list of math fragments becomes laid-out content: which spacing goes between two
 * classes, how a run splits into rows and alignment columns, and how rows are stacked or cut into
 * inline pieces. Small helpers build frames and glyphs whose class and size are set by hand, so
 * the expected numbers follow from the arguments. Results are mostly turned into short strings and
 * compared as a whole. Only the spacing and inline tests pass fragments through
 * math_run_with_spacing; the others hand a raw run straight to the function under test, so no
 * class spacing enters their widths.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "flow/fields.hpp"
#include "math_support.hpp"
#include "quorel/layout/math/run.hpp"
#include "quorel/math/style.hpp"

namespace quorel::layout {
namespace {

using namespace test;

// In points, for results that differ from the expected value by floating-point rounding at most.
constexpr double kEps = 1e-9;

AbsoluteLength pt(double v) {
    return AbsoluteLength::pt(v);
}

// A frame fragment of an empty frame.
MathFrameFragment frame_of(MathClass math_class, double width = 2, double ascent = 3,
                           double descent = 1, double font_size = 10,
                           MathSize size = MathSize::Text) {
    // The height is the sum of ascent and descent and the baseline lies at the ascent, so the
    // defaults give a frame 4pt tall with its baseline 3pt from the top.
    Frame frame = frame_new_soft({pt(width), pt(ascent + descent)});
    frame.set_baseline(pt(ascent));
    MathFrameFragment f(std::move(frame));
    f.math_class = math_class;
    f.font_size = pt(font_size);
    f.math_size = size;
    return f;
}

// A glyph of the committed face with its class overwritten.
MathFragment glyph(char32_t c, MathClass math_class, double size = 10) {
    // Width and shape come from the font; only the class is replaced, so the spacing does not hang
    // on the class the character would get by itself.
    MathGlyphFragment g = fragment_of(new_cm_math(), c, size);
    g.math_class = math_class;
    return g;
}

// Weak spacing gives way: it is dropped at the ends of a run, and of two in a row one is left.
// Strong spacing stays where it is put.
MathFragment weak(double amount) {
    return MathSpacing{pt(amount), true};
}
MathFragment strong(double amount) {
    return MathSpacing{pt(amount), false};
}

// The run as text: glyphs by class initial and width-less markers by name,
// spacing as its amount in points ("~" marks weak spacing).
std::string describe(const std::vector<MathFragment>& fragments) {
    std::ostringstream out;
    for (const MathFragment& f : fragments) {
        // The separator goes in front of each entry but the first, so an empty run gives an empty
        // string.
        if (!out.str().empty()) out << ' ';
        switch (f.kind()) {
            case MathFragment::Kind::glyph:
            case MathFragment::Kind::frame:
                // The class is written as its number, so a frame of class 0 reads "f0". The
                // expected strings are built from the same numbers.
                out << (f.kind() == MathFragment::Kind::glyph ? "g" : "f") << int(f.math_class());
                break;
            case MathFragment::Kind::spacing: {
                const MathSpacing& s = std::get<MathSpacing>(f.repr());
                out << (s.weak ? "~" : "") << s.amount.to_pt();
                break;
            }
            case MathFragment::Kind::space:
                out << "space" << f.width().to_pt();
                break;
            case MathFragment::Kind::linebreak:
                out << "br";
                break;
            case MathFragment::Kind::alignment_point:
                out << "&";
                break;
            case MathFragment::Kind::tag:
                out << "tag";
                break;
        }
    }
    return out.str();
}

// Left class in rows, right class in columns, in the classes' order.
constexpr const char* kSpacingTable[15] = {
    "s s Mr – s S s Tr s – Kr s s s s",             // normal
    "s s Mr – s S s Tr s – Kr s s s s",             // alphabetic
    "Ml Ml Ml – Ml Ml Ml Ml Ml – Kr Ml Ml Ml Ml",   // binary
    "s s Mr – – S – Tr – – Kr – – – –",             // closing
    "s s Mr – – S – Tr – – Kr – – – –",             // diacritic
    "S S Mr – S S S Tr S – Kr S S S S",             // fence
    "s s Mr – – S – Tr – – Kr – – – –",             // glyph-part
    "Tl Tl Mr – Tl – Tl Tl – – Kr Tl Tl Tl Tl",     // large
    "– – – – – – – – – – – – – – –",                // opening
    "Tl Tl Tl Tl Tl Tl Tl Tl Tl – Tl Tl Tl Tl Tl",  // punctuation
    "Kl Kl Kl – Kl Kl Kl Kl Kl – – Kl Kl Kl Kl",    // relation
    "s s Mr – – S – Tr – – Kr – – – –",             // space
    "s s Mr – – S – Tr – – Kr – – – –",             // unary
    "s s Mr – – S – Tr – – Kr – – – –",             // vary
    "s s Mr – – S – Tr – – Kr – – – –",             // special
};

// In the table the first letter gives the amount: T is a sixth of an em, M two ninths, K five
// eighteenths, and a dash is none. The second letter tells whose em counts, l for the left
// fragment and r for the right. S keeps the typed space in any case, s only between fragments
// marked as word-spaced.
TEST(MathRun, ClassSpacingFollowsTheTable) {
    // The left side at 10 pt, the right at 20 pt, so that the em each cell
    // counts in shows.
    for (bool spaced : {false, true}) {
        // Rows and columns are turned into classes by their number, so the table has to follow the
        // order of the enumeration.
        for (int l = 0; l < 15; ++l) {
            std::istringstream row(kSpacingTable[l]);
            for (int r = 0; r < 15; ++r) {
                std::string code;
                row >> code;
                MathFrameFragment left = frame_of(MathClass(l), 2, 3, 1, 10);
                MathFrameFragment right = frame_of(MathClass(r), 2, 3, 1, 20);
                left.word_spaced = right.word_spaced = spaced;
                std::optional<MathFragment> got =
                    math_class_spacing(left, MathFragment(MathSpace{pt(3)}), right);
                std::string expected;
                // Only codes of two bytes name a side. The dash takes three bytes in UTF-8 and
                // matches none of the letters, so its expected text stays empty. For "Mr" the em
                // is the right side's 20pt, giving 20 × 2/9 = 4.444444; for "Kl" it is the left
                // side's 10pt, giving 2.777778.
                double em = code.size() == 2 ? (code[1] == 'l' ? 10 : 20) : 0;
                if (code[0] == 'T') expected = std::to_string(em / 6);
                if (code[0] == 'M') expected = std::to_string(em * 2 / 9);
                if (code[0] == 'K') expected = std::to_string(em * 5 / 18);
                if (code == "S" || (code == "s" && spaced)) expected = "space";
                // Stays empty when no spacing is returned, which is what a dash, or an s without
                // word spacing, expects.
                std::string actual;
                if (got && got->kind() == MathFragment::Kind::space)
                    actual = "space";
                else if (got) {
                    const MathSpacing& s = std::get<MathSpacing>(got->repr());
                    // Class spacing is strong, so it does not collapse with weak spacing next to
                    // it.
                    EXPECT_FALSE(s.weak);
                    actual = std::to_string(s.amount.to_pt());
                }
                EXPECT_EQ(actual, expected) << l << " " << r << " " << code << " spaced " << spaced;
            }
        }
    }
}

TEST(MathRun, ClassSpacingAtScriptSizes) {
    auto at = [](MathClass c, MathSize size) { return frame_of(c, 2, 3, 1, 10, size); };
    // Around relations and binary operators the space disappears when the operator itself is set
    // at script size or smaller.
    EXPECT_FALSE(math_class_spacing(at(MathClass::Relation, MathSize::Script), std::nullopt,
                                    at(MathClass::Normal, MathSize::Script)));
    EXPECT_FALSE(math_class_spacing(at(MathClass::Binary, MathSize::ScriptScript), std::nullopt,
                                    at(MathClass::Normal, MathSize::ScriptScript)));
    // The text-size side still counts.
    auto thick = math_class_spacing(at(MathClass::Normal, MathSize::Script), std::nullopt,
                                    at(MathClass::Relation, MathSize::Text));
    // What counts is the size of the relation, not that of its neighbour: the left side is at
    // script size here and the thick space remains.
    ASSERT_TRUE(thick);
    EXPECT_NEAR(thick->width().to_pt(), 10 * 5.0 / 18, kEps);
    auto thin = math_class_spacing(at(MathClass::Large, MathSize::Script), std::nullopt,
                                   at(MathClass::Normal, MathSize::Script));
    // Thin space after a large operator is not tied to the size and stays at script size.
    ASSERT_TRUE(thin);
    EXPECT_NEAR(thin->width().to_pt(), 10.0 / 6, kEps);
    // A font size that makes the amount infinite: zero-width spacing.
    MathFrameFragment huge = frame_of(MathClass::Relation);
    // Five eighteenths of an infinite em is infinite too, and such a width would spoil any sum it
    // enters. The result is still a spacing fragment, only with no width.
    huge.font_size = AbsoluteLength::inf();
    auto zero = math_class_spacing(huge, std::nullopt, frame_of(MathClass::Normal));
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->kind(), MathFragment::Kind::spacing);
    EXPECT_EQ(zero->width(), AbsoluteLength());
}

// Lets a braced list mix frames, glyphs, spacing and markers, each converted to a fragment on the
// way.
std::vector<MathFragment> fragments(std::initializer_list<MathFragment> list) {
    return std::vector<MathFragment>(list);
}

TEST(MathRun, SpacingBetweenFragments) {
    const MathClass A = MathClass::Alphabetic;
    // The plus is set at 12pt and the letters at 10pt, so a medium space of 12 × 2/9 on both sides
    // shows that the operator's em is used and not the letters'.
    const double med = 12 * 2.0 / 9;
    const double thick = 10 * 5.0 / 18;
    auto alpha = [&] { return glyph(U'a', A); };
    auto plus = [] { return glyph(U'+', MathClass::Vary, 12); };
    auto eq = [] { return glyph(U'=', MathClass::Relation); };
    auto transparent = [] {
        MathFrameFragment f = frame_of(MathClass::Normal);
        f.transparent = true;
        return MathFragment(std::move(f));
    };
    auto spaced = [] {
        MathFrameFragment f = frame_of(MathClass::Normal);
        f.word_spaced = true;
        return MathFragment(std::move(f));
    };
    auto n = [](MathClass c) { return std::to_string(int(c)); };
    // Formats through a stream with its default precision, as describe does. With std::to_string
    // the digits would not match.
    auto num = [](double v) {
        std::ostringstream s;
        s << v;
        return s.str();
    };
    const std::string a = "g" + n(A);
    const std::string bin = "g" + n(MathClass::Binary);
    const std::string rel = "g" + n(MathClass::Relation);
    const std::string f0 = "f" + n(MathClass::Normal);
    struct Case {
        std::vector<MathFragment> in;
        std::string out;
    };
    std::vector<Case> cases;
    // A plus between two operands turns from Vary into Binary, and only then does it get medium
    // space.
    cases.push_back({fragments({alpha(), plus(), alpha()}),
                     a + " " + num(med) + " " + bin + " " + num(med) + " " + a});
    // Without an operand before it the plus keeps its class and gets no space, as for a sign.
    cases.push_back({fragments({plus(), alpha()}), "g" + n(MathClass::Vary) + " " + a});
    // The thick space goes before the alignment point, so that the relation itself starts at the
    // column's edge.
    cases.push_back({fragments({alpha(), MathAlignmentPoint{}, eq(), alpha()}),
                     a + " " + num(thick) + " & " + rel + " " + num(thick) + " " + a});
    cases.push_back(
        {fragments({eq(), transparent(), alpha()}), rel + " " + num(thick) + " " + f0 + " " + a});
    // A typed space between two plain letters vanishes; the next case keeps it because one
    // neighbour is word-spaced.
    cases.push_back({fragments({alpha(), MathSpace{pt(3)}, alpha()}), a + " " + a});
    cases.push_back({fragments({alpha(), MathSpace{pt(3)}, spaced()}), a + " space3 " + f0});
    // Weak spacing at the start is dropped, and of the adjacent 2 and 3 the 3 remains.
    cases.push_back({fragments({weak(1), alpha(), weak(2), weak(3), alpha()}), a + " ~3 " + a});
    // Weak spacing after strong spacing is not merged into it; both stay.
    cases.push_back({fragments({alpha(), strong(2), weak(1), alpha()}), a + " 2 ~1 " + a});
    cases.push_back({fragments({alpha(), weak(2)}), a});
    cases.push_back({fragments({alpha(), strong(2)}), a + " 2"});
    // Explicit spacing and breaks cut the class spacing and typed spaces.
    cases.push_back({fragments({alpha(), MathSpace{pt(3)}, strong(1), spaced()}), a + " 1 " + f0});
    // The relation starts a new row, so it has no left neighbour to be spaced from.
    cases.push_back({fragments({alpha(), MathLinebreak{}, eq()}), a + " br " + rel});
    cases.push_back({fragments({}), ""});
    for (Case& c : cases) {
        // The input is described first because the next line moves the fragments out of the case.
        std::string in = describe(c.in);
        EXPECT_EQ(describe(math_run_with_spacing(std::move(c.in)).fragments), c.out) << in;
    }
}

TEST(MathRun, AscentDescentAndRows) {
    MathRun markers{fragments(
        {MathLinebreak{}, MathAlignmentPoint{}, Tag::end(Location{}, Hash128{}, TagFlags{})})};
    // Breaks, alignment points and tags have no extent, and a run of nothing else measures 0.
    EXPECT_EQ(math_run_ascent(markers), AbsoluteLength());
    EXPECT_EQ(math_run_descent(markers), AbsoluteLength());
    MathRun run{
        fragments({frame_of(MathClass::Normal, 2, 3, 1), frame_of(MathClass::Normal, 2, 1, 4)})};
    // The two extremes are taken separately: the ascent comes from the first frame and the descent
    // from the second.
    EXPECT_EQ(math_run_ascent(run), pt(3));
    EXPECT_EQ(math_run_descent(run), pt(4));
    // A frame whose baseline lies below its bottom descends less than 0.
    Frame low = frame_new_soft({pt(1), pt(2)});
    // The frame is 2pt tall with its baseline at 3pt, so it descends 2 - 3 = -1. The break beside
    // it must be left out of the maximum, or its 0 would win.
    low.set_baseline(pt(3));
    MathRun negative{fragments({MathFrameFragment(low), MathLinebreak{}})};
    EXPECT_EQ(math_run_descent(negative), pt(-1));

    // The run is cut at each break and the break is dropped, so n breaks give n + 1 rows. Empty
    // rows at either end are kept, and an empty run is one empty row.
    auto rows = [](std::vector<MathFragment> f) {
        std::string out;
        for (const MathRun& row : math_run_rows(MathRun{std::move(f)}))
            out += "(" + describe(row.fragments) + ")";
        return out;
    };
    MathFragment a = frame_of(MathClass::Normal);
    const std::string f = "f0";
    EXPECT_EQ(rows(fragments({a, MathLinebreak{}, a, a})), "(" + f + ")(" + f + " " + f + ")");
    EXPECT_EQ(rows(fragments({MathLinebreak{}, a})), "()(" + f + ")");
    EXPECT_EQ(rows(fragments({a, MathLinebreak{}})), "(" + f + ")()");
    EXPECT_EQ(rows(fragments({})), "()");

    // Likewise n alignment points give n + 1 widths. A point at the very start opens with a
    // segment of width 0, and spacing counts towards its segment: 2 + 1 = 3.
    auto widths = [](std::vector<MathFragment> f) {
        std::string out;
        for (AbsoluteLength w : math_run_segment_widths(MathRun{std::move(f)}))
            out += std::to_string(int(w.to_pt())) + " ";
        return out;
    };
    auto w = [](double width) { return MathFragment(frame_of(MathClass::Normal, width)); };
    EXPECT_EQ(widths(fragments({w(2), w(3), MathAlignmentPoint{}, w(5)})), "5 5 ");
    EXPECT_EQ(widths(fragments({MathAlignmentPoint{}, w(2)})), "0 2 ");
    EXPECT_EQ(widths(fragments({w(2), MathSpacing{pt(1), false}})), "3 ");
}

// Only the width varies. The rows built from these are 4pt tall with the baseline at 3pt, which
// the sums in the tests below count on.
MathFragment w(double width) {
    return frame_of(MathClass::Normal, width);
}

// A point is the right edge of a column, the running sum of the column widths: segments 3|1 and
// 5|2 give widths 5 and 2, hence points 5 and 7. When a lone 7 comes first, both columns opened by
// 3|1 start at 7, so the points are 7 and 14 and the later 5|2 changes neither.
TEST(MathRun, AlignmentsShareColumnsAcrossRows) {
    auto points = [](std::vector<std::vector<MathFragment>> rows) {
        std::vector<MathRun> runs;
        for (auto& r : rows) runs.push_back(MathRun{std::move(r)});
        MathAlignments a = math_alignments(runs);
        std::string out;
        for (AbsoluteLength p : a.points) out += std::to_string(int(p.to_pt())) + " ";
        return out + "| " + std::to_string(int(a.width.to_pt()));
    };
    const MathFragment amp = MathAlignmentPoint{};
    EXPECT_EQ(points({fragments({w(3), amp, w(1)}), fragments({w(5), amp, w(2)})}), "5 7 | 7");
    // A wider row without points before them is the least width of the
    // columns the first row with points opens.
    EXPECT_EQ(
        points({fragments({w(7)}), fragments({w(3), amp, w(1)}), fragments({w(5), amp, w(2)})}),
        "7 14 | 14");
    // After them it widens the first column directly.
    EXPECT_EQ(points({fragments({w(3), amp, w(1)}), fragments({w(8)})}), "8 9 | 9");
    // Without alignment points there are no columns, and the width is that of the widest row.
    EXPECT_EQ(points({fragments({w(4)}), fragments({w(6)})}), "| 6");
}

TEST(MathRun, LineFramePlacesSegmentsInColumns) {
    // Right, then left: the first segment ends at the first point, the
    // second starts there, the third ends at the third point.
    const MathFragment amp = MathAlignmentPoint{};
    // The third point is far to the right, so that a segment ending there can be told from one
    // that merely follows the second: 4pt of content starts at 16, not at 9.
    std::vector<AbsoluteLength> points{pt(5), pt(9), pt(20)};
    Frame frame = math_run_line_frame(MathRun{fragments({w(2), amp, w(3), amp, w(4)})}, points,
                                      AlignmentAlternation::Right);
    ASSERT_EQ(frame.item_count(), 0u);  // empty frames leave no items
    EXPECT_EQ(frame.width(), pt(20));
    EXPECT_EQ(frame.baseline(), pt(3));
    EXPECT_EQ(frame.height(), pt(4));

    // Items show where each piece went: one glyph per segment.
    auto x_of = [](const Frame& f) {
        std::string out;
        for (const FrameItem& item : f.items())
            out += std::to_string(item.first.x.to_pt()).substr(0, 4) + " ";
        return out;
    };
    MathFragment x = glyph(U'x', MathClass::Alphabetic);
    const double xw = x.width().to_pt();
    Frame glyphs = math_run_line_frame(MathRun{fragments({x, amp, x, amp, x})}, points,
                                       AlignmentAlternation::Right);
    EXPECT_EQ(x_of(glyphs), std::to_string(5 - xw).substr(0, 4) + " 5.00 " +
                                std::to_string(20 - xw).substr(0, 4) + " ");
    // Surplus points leave x where it is; without points they are dropped.
    Frame surplus = math_run_line_frame(MathRun{fragments({x, amp, x, amp, x})},
                                        std::span(points).first(1), AlignmentAlternation::Right);
    // Only the first glyph has a point to end at, 5pt; the other two follow it one after the
    // other, which adds twice the glyph's width.
    EXPECT_NEAR(surplus.width().to_pt(), 5 + 2 * xw, kEps);
    Frame plain =
        math_run_line_frame(MathRun{fragments({x, amp, x})}, {}, AlignmentAlternation::Right);
    // With no points given, the pieces stand side by side from 0.
    EXPECT_NEAR(plain.width().to_pt(), 2 * xw, kEps);
    EXPECT_EQ(x_of(plain), "0.00 " + std::to_string(xw).substr(0, 4) + " ");
}

TEST(MathRun, RunToFragment) {
    StyleChain base;
    // A run of one fragment comes back as that fragment. It is not wrapped in a frame, so spacing
    // is still seen as spacing by what comes next.
    MathFragment single = math_run_to_fragment(MathRun{fragments({strong(2)})}, base);
    EXPECT_EQ(single.kind(), MathFragment::Kind::spacing);

    MathFragment line =
        math_run_to_fragment(MathRun{fragments({glyph(U'a', MathClass::Alphabetic), w(2)})}, base);
    ASSERT_NE(line.frame(), nullptr);
    // A line counts as text-like only if its parts do: one plain frame or one large operator among
    // letters is enough to lose it, as the cases here show.
    EXPECT_FALSE(line.frame()->text_like);  // the plain frame is not text-like
    MathFragment text = math_run_to_fragment(
        MathRun{
            fragments({glyph(U'a', MathClass::Alphabetic), glyph(U'b', MathClass::Alphabetic)})},
        base);
    EXPECT_TRUE(text.frame()->text_like);
    MathFragment integral = math_run_to_fragment(
        MathRun{fragments({glyph(U'∫', MathClass::Large), glyph(U'b', MathClass::Alphabetic)})},
        base);
    EXPECT_FALSE(integral.frame()->text_like);
}

TEST(MathRun, RowsOneLeadingApart) {
    StyleChain base;
    // 0.65 em of 11 pt.
    const double leading = 0.65 * 11;
    // A break at the very end adds no row here, unlike in math_run_rows, which returns an empty
    // last row for the same input.
    MathRowsBuilder trailing = math_layout_rows(MathRun{fragments({w(2), MathLinebreak{}})}, base);
    EXPECT_EQ(trailing.rows.size(), 1u);
    EXPECT_EQ(trailing.size, (Dimensions{pt(2), pt(4)}));

    // Two breaks in a row leave an empty row of height 0 that still takes its leading. The third
    // row starts at 4 + 2 × 7.15 = 18.3pt and the whole is 22.3pt tall.
    MathRowsBuilder gap =
        math_layout_rows(MathRun{fragments({w(2), MathLinebreak{}, MathLinebreak{}, w(3)})}, base);
    ASSERT_EQ(gap.rows.size(), 3u);
    EXPECT_EQ(gap.rows[1].first.height(), AbsoluteLength());
    EXPECT_NEAR(gap.rows[2].second.y.to_pt(), 4 + 2 * leading, 1e-6);
    EXPECT_NEAR(gap.size.height.to_pt(), 8 + 2 * leading, 1e-6);

    // Script sizes: a quarter em of the scaled size.
    Styles script;
    // The size style alone switches to the tighter leading: the second row starts at 4 + 0.25 ×
    // 7.7 = 5.925pt.
    push_style_equation_math_size(script, MathSize::Script);
    StyleChain small = base.chain(script);
    MathRowsBuilder scripted =
        math_layout_rows(MathRun{fragments({w(2), MathLinebreak{}, w(3)})}, small);
    EXPECT_NEAR(scripted.rows[1].second.y.to_pt(), 4 + 0.25 * 7.7, 1e-6);

    // Centred rows without points move by half the difference; with points
    // none moves.
    Styles centred = fields::align_styles(Alignment::h(HAlignment::Center));
    StyleChain center = base.chain(centred);
    MathRowsBuilder rows =
        math_layout_rows(MathRun{fragments({w(2), MathLinebreak{}, w(6)})}, center);
    // The narrow row moves by (6 - 2) / 2 = 2pt and the widest not at all.
    EXPECT_EQ(rows.rows[0].second.x, pt(2));
    EXPECT_EQ(rows.rows[1].second.x, AbsoluteLength());
    MathRowsBuilder aligned = math_layout_rows(
        MathRun{fragments({w(2), MathAlignmentPoint{}, w(1), MathLinebreak{}, w(6)})}, center);
    // The first row is 3pt wide against 6pt and would move by 1.5pt if it were centred, but that
    // would pull it out of the shared columns.
    EXPECT_EQ(aligned.rows[0].second.x, AbsoluteLength());
    EXPECT_EQ(aligned.rows[1].second.x, AbsoluteLength());
    Frame stacked = math_stack_rows(std::move(rows));
    // Stacking rows sets no baseline, in contrast to stack_math_runs, which is told the row to
    // take it from.
    EXPECT_FALSE(stacked.baseline());
    EXPECT_EQ(stacked.width(), pt(6));
}

TEST(MathRun, StackedRuns) {
    std::vector<MathRun> rows;
    rows.push_back(MathRun{fragments({w(2)})});
    rows.push_back(MathRun{fragments({frame_of(MathClass::Normal, 6, 2, 2)})});
    Frame frame = stack_math_runs(std::move(rows), FixedAlignment::End, pt(1), 1,
                                  AlignmentAlternation::Right);
    // Two rows of 4pt and a gap of 1pt make 9pt. The baseline is that of the row at index 1: past
    // the first row and the gap, then down by its own ascent of 2pt.
    EXPECT_EQ(frame.size(), (Dimensions{pt(6), pt(9)}));
    EXPECT_EQ(frame.baseline(), pt(4 + 1 + 2));

    // With points, the alignment is ignored.
    MathGlyphFragment x = fragment_of(new_cm_math(), U'x', 10);
    std::vector<MathRun> aligned;
    aligned.push_back(MathRun{fragments({x, MathAlignmentPoint{}, w(1)})});
    aligned.push_back(MathRun{fragments({w(6), MathAlignmentPoint{}, x})});
    Frame columns = stack_math_runs(std::move(aligned), FixedAlignment::End, pt(1), 0,
                                    AlignmentAlternation::Right);
    // The plain frames are empty and leave no items, so what is left is the glyph of each row.
    ASSERT_EQ(columns.item_count(), 2u);
    // The first column is 6pt wide from the second row. The glyph before the point ends at 6pt and
    // the one after it starts there.
    EXPECT_NEAR(columns.items()[0].first.x.to_pt(), 6 - x.width.to_pt(), kEps);
    EXPECT_NEAR(columns.items()[1].first.x.to_pt(), 6, kEps);
}

TEST(MathRun, InlineItemsBreakAfterOperators) {
    // Class spacing is added before the run is split, since it is the space after an operator that
    // turns into the spacing between two pieces. A piece is shown as the number of its items, so
    // space inside a piece does not appear.
    auto items_of = [](std::vector<MathFragment> f) {
        std::string out;
        for (const InlineItem& item : math_run_inline_items(math_run_with_spacing(std::move(f)))) {
            if (const InlineFrameItem* frame = item.frame())
                out += "[" + std::to_string(frame->frame.item_count()) + "]";
            else if (const SpacingItem* s = item.spacing())
                out += std::string(s->weak ? "~" : "") +
                       std::to_string(s->amount.to_pt()).substr(0, 4);
        }
        return out;
    };
    auto g = [](char32_t c, MathClass k) { return glyph(c, k); };
    const MathClass A = MathClass::Alphabetic;
    std::string med = std::to_string(10 * 2.0 / 9).substr(0, 4);
    std::string thick = std::to_string(10 * 5.0 / 18).substr(0, 4);
    // The pieces are "a +", "b =" and "c". The operator stays at the end of its piece, with the
    // space before it inside the frame, and the space after it becomes weak.
    EXPECT_EQ(items_of(fragments({g(U'a', A), g(U'+', MathClass::Vary), g(U'b', A),
                                  g(U'=', MathClass::Relation), g(U'c', A)})),
              "[2]~" + med + "[2]~" + thick + "[1]");
    // No break is allowed before a closing delimiter, so the run stays in one piece.
    EXPECT_EQ(
        items_of(fragments({g(U'a', A), g(U'+', MathClass::Vary), g(U')', MathClass::Closing)})),
        "[3]");
    // An operator at the end has nothing after it to break from, and no spacing item follows.
    EXPECT_EQ(items_of(fragments({g(U'a', A), g(U'=', MathClass::Relation)})), "[2]");
    // A break before a fragment that is no spacing leaves a zero-width item.
    EXPECT_EQ(items_of(fragments({g(U'=', MathClass::Relation), g(U',', MathClass::Punctuation)})),
              "[1]~0.00[1]");

    // The piece's baseline ends at its ascent.
    std::vector<InlineItem> items =
        math_run_inline_items(MathRun{fragments({frame_of(MathClass::Normal, 2, 3, 1)})});
    // Checked before the item is read by index. The run goes in without the spacing step here,
    // since a single frame has no neighbours.
    ASSERT_EQ(items.size(), 1u);
    const Frame& piece = items[0].frame()->frame;
    EXPECT_EQ(piece.baseline(), pt(3));
    EXPECT_EQ(piece.size(), (Dimensions{pt(2), pt(4)}));
}

}  // namespace
}  // namespace quorel::layout
