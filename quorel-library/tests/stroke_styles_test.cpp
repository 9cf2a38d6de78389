// Strokes, sides and corners read through style chains: inner settings fold
// into outer ones.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quorel/foundations/element_define.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/layout/layout_field_types.hpp"
#include "quorel/layout/sides_fields.hpp"
#include "quorel/text/field_types.hpp"
#include "quorel/text/text_elements.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/visualize/stroke.hpp"

namespace quorel {

using OptStroke = std::optional<Stroke>;              // none or a stroke
using SideStrokes = Sides<std::optional<OptStroke>>;  // each side not given, none or a stroke
using Inset = Sides<std::optional<Relative>>;
using Margin = Sides<std::optional<Smart<Relative>>>;
using Radius = Corners<std::optional<Relative>>;

// These values never cross into the language in these tests.
template <class T>
struct FoldTestOps {
    // The tests push and read the C++ values themselves, so an empty value is enough to complete
    // the field type.
    static Value into(const T&) { return Value(); }
    static MessageResult<T> from(const Value& v) {
        return std::unexpected(field_cast_error({}, v));
    }
    static std::span<const NativeTypeId> accepts() { return {}; }
    // Writes the same byte whatever the value, so two different values of one type hash alike
    // here. The tests below compare no hashes.
    static void hash(Hasher128& h, const T&) { h.write_u8(0); }
    // Reports even a value and itself as different. The tests therefore compare single parts, such
    // as a length or a paint, and not whole strokes or margins.
    static bool eq(const T&, const T&) { return false; }
    static void debug(std::string& out, const T&) { out += "T"; }
};
template <>
struct FieldOps<OptStroke> : FoldTestOps<OptStroke> {};
template <>
struct FieldOps<Margin> : FoldTestOps<Margin> {};

namespace {

// The fields are style fields, so the struct has no members and a value exists just in a style
// list or as a default. The defaults differ in kind: inset and margin fill their sides, while
// sides and radius leave theirs not given, so a folded read of those two can still hold an empty
// side or corner.
struct FrameElem {
    static constexpr ElementInfo info{"frame", "Frame", "A test frame.", "FrameElem"};
    static constexpr auto fields() {
        return std::tuple{
            style_field<OptStroke>("stroke", "None or a stroke.", [] { return OptStroke(); }),
            style_field<SideStrokes>("sides", "Per side.", [] { return SideStrokes(); }),
            style_field<Inset>("inset", "Per side.", [] { return Inset::splat(Relative{}); }),
            style_field<Margin>("margin", "Per side.",
                                [] { return Margin::splat(Smart<Relative>::automatic()); }),
            style_field<Radius>("radius", "Per corner.", [] { return Radius(); }),
            style_field<Alignment>("align", "Where.",
                                   [] { return Alignment::h(HAlignment::Start); }),
        };
    }
    static const ElementRecord& record();
};

}  // namespace

QUOREL_DEFINE_ELEMENT(FrameElem)

namespace {

// The ids are found from the names at compile time, so each string has to be spelled as in
// fields() above.
constexpr FieldId kStroke = element_field_id<FrameElem>("stroke");
constexpr FieldId kSides = element_field_id<FrameElem>("sides");
constexpr FieldId kInset = element_field_id<FrameElem>("inset");
constexpr FieldId kMargin = element_field_id<FrameElem>("margin");
constexpr FieldId kRadius = element_field_id<FrameElem>("radius");
constexpr FieldId kAlign = element_field_id<FrameElem>("align");

const Color kRed = Color::rgb(1.0f, 0.0f, 0.0f);

// Sets the paint alone and leaves the thickness auto, so a fold has a gap to fill. thick() below
// is its counterpart, with a thickness and no paint.
Stroke red() {
    Stroke s;
    s.paint = Smart<Paint>::of(kRed);
    return s;
}
Stroke thick() {
    Stroke s;
    s.thickness = Smart<Length>::of(Length::pt(2));
    return s;
}
// The ratio is zero, so the length is the whole amount and the tests can compare it directly.
Relative rel(Length length) {
    return Relative{Ratio::from(0.0), length};
}

TEST(StrokeStyles, InnerStrokeFoldsIntoOuterAndNoneWins) {
    StyleChain root;
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_FALSE((style_get<FrameElem, kStroke>(root)));

    Styles outer, inner, none;
    push_style<FrameElem, kStroke>(outer, OptStroke(thick()));
    push_style<FrameElem, kStroke>(inner, OptStroke(red()));
    push_style<FrameElem, kStroke>(none, OptStroke());
    StyleChain a = root.chain(outer);
    StyleChain b = a.chain(inner);
    // The inner stroke gives red and an auto thickness, the outer one 2pt and an auto paint.
    // Folded, they give a red stroke of 2pt.
    OptStroke got = style_get<FrameElem, kStroke>(b);
    ASSERT_TRUE(got);
    EXPECT_TRUE(paints_equal(*got->paint.custom, Paint(kRed)));
    EXPECT_EQ(got->thickness.custom, Length::pt(2));
    // The same none list now sits innermost, over both strokes, and cancels them instead of
    // letting them show through.
    StyleChain c = b.chain(none);
    EXPECT_FALSE((style_get<FrameElem, kStroke>(c)));
    // A stroke inside a none stays as it is.
    StyleChain d = root.chain(none);
    StyleChain e = d.chain(inner);
    // Neither the outer none nor the default has a thickness to give, so the red stroke's
    // thickness is still auto after the fold.
    EXPECT_TRUE((style_get<FrameElem, kStroke>(e)->thickness.is_auto()));
}

TEST(StrokeStyles, SidesFoldSideBySide) {
    StyleChain root;
    // Box-like strokes: red on every side outside, 2pt on the left and none
    // on top inside.
    Styles outer, inner;
    push_style<FrameElem, kSides>(outer, SideStrokes::splat(OptStroke(red())));
    // Right and bottom stay not given, which lets the outer stroke through. That differs from top,
    // which is given and holds none.
    SideStrokes given;
    given.left = OptStroke(thick());
    given.top = OptStroke();
    push_style<FrameElem, kSides>(inner, given);
    StyleChain a = root.chain(outer);
    StyleChain b = a.chain(inner);
    // Two folds are nested here: side by side first, then part by part within a side. Left becomes
    // 2pt over red, top becomes none, and right keeps the outer red stroke with its auto
    // thickness.
    SideStrokes sides = style_get<FrameElem, kSides>(b);
    ASSERT_TRUE(sides.left && *sides.left);
    EXPECT_EQ((*sides.left)->thickness.custom, Length::pt(2));
    EXPECT_TRUE(paints_equal(*(*sides.left)->paint.custom, Paint(kRed)));
    ASSERT_TRUE(sides.top);
    EXPECT_FALSE(*sides.top);  // none given inside wins over the outer stroke
    ASSERT_TRUE(sides.right && *sides.right);
    EXPECT_TRUE((*sides.right)->thickness.is_auto());

    // Inset: left 1pt inside, 5pt all round outside.
    Styles five, left;
    push_style<FrameElem, kInset>(five, Inset::splat(rel(Length::pt(5))));
    Inset one;
    one.left = rel(Length::pt(1));
    push_style<FrameElem, kInset>(left, one);
    StyleChain c = root.chain(five);
    StyleChain d = c.chain(left);
    Inset inset = style_get<FrameElem, kInset>(d);
    // The inner side replaces the outer one and is not added to it: 1pt over 5pt gives 1pt, not
    // 6pt.
    EXPECT_EQ(inset.left->length, Length::pt(1));
    EXPECT_EQ(inset.top->length, Length::pt(5));
    EXPECT_EQ(inset.right->length, Length::pt(5));
    EXPECT_EQ(inset.bottom->length, Length::pt(5));

    // Margin: top 1cm inside, 2cm on every side outside.
    Styles two, top;
    push_style<FrameElem, kMargin>(two, Margin::splat(Smart<Relative>::of(rel(Length::cm(2)))));
    Margin only_top;
    only_top.top = Smart<Relative>::of(rel(Length::cm(1)));
    push_style<FrameElem, kMargin>(top, only_top);
    StyleChain e = root.chain(two);
    StyleChain f = e.chain(top);
    Margin margin = style_get<FrameElem, kMargin>(f);
    // A margin side has one more layer than an inset side: not given, then auto or a custom
    // amount. The custom 1cm replaces the outer 2cm on top.
    EXPECT_EQ(margin.top->custom->length, Length::cm(1));
    EXPECT_EQ(margin.left->custom->length, Length::cm(2));
    EXPECT_EQ(margin.bottom->custom->length, Length::cm(2));

    // Corners the same way; the default fills what nobody gives.
    Styles corner;
    Radius tl;
    tl.top_left = rel(Length::pt(3));
    push_style<FrameElem, kRadius>(corner, tl);
    StyleChain g = root.chain(corner);
    Radius radius = style_get<FrameElem, kRadius>(g);
    EXPECT_EQ(radius.top_left->length, Length::pt(3));
    // The default Radius() gives no corner either, so a corner that no list sets stays empty after
    // the whole fold.
    EXPECT_FALSE(radius.bottom_right);

    // No match anywhere: the default as it is.
    EXPECT_TRUE((style_get<FrameElem, kMargin>(root).left->is_auto()));
}

TEST(StrokeStyles, AlignmentsCombineAxes) {
    StyleChain root;
    Styles outer, inner;
    // Each list sets one axis. The inner horizontal part and the outer vertical part do not
    // compete, so both survive the fold.
    push_style<FrameElem, kAlign>(outer, Alignment::v(VAlignment::Bottom));
    push_style<FrameElem, kAlign>(inner, Alignment::h(HAlignment::Left));
    StyleChain a = root.chain(outer);
    StyleChain b = a.chain(inner);
    EXPECT_EQ((style_get<FrameElem, kAlign>(b)),
              Alignment::both(HAlignment::Left, VAlignment::Bottom));
}

TEST(StrokeStyles, DashLengthsAtTheTextSize) {
    Styles ten;
    push_style_text_size(ten, TextSize{Length::pt(10)});
    StyleChain root;
    StyleChain styles = root.chain(ten);

    DashPattern<Length> pattern;
    pattern.array = {Length::pt(2), Length::ems(1), LineWidth{}};
    pattern.phase = Length::ems(0.5);
    // With text at 10pt, 1em becomes 10pt and the phase of 0.5em becomes 5pt, while 2pt stays 2pt.
    // The line width entry passes through as a marker, because the stroke's thickness is not among
    // the inputs here.
    auto resolved = resolve_dash_pattern(pattern, styles);
    ASSERT_TRUE(resolved);
    ASSERT_EQ(resolved->array.size(), 3u);
    EXPECT_EQ(std::get<AbsoluteLength>(resolved->array[0]), AbsoluteLength::pt(2));
    EXPECT_EQ(std::get<AbsoluteLength>(resolved->array[1]), AbsoluteLength::pt(10));
    EXPECT_TRUE(std::holds_alternative<LineWidth>(resolved->array[2]));
    EXPECT_EQ(resolved->phase, AbsoluteLength::pt(5));
    // No pattern in gives no pattern out, so a caller can pass an unset dash straight on.
    EXPECT_FALSE(resolve_dash_pattern(std::nullopt, styles));
}

}  // namespace
}  // namespace quorel
