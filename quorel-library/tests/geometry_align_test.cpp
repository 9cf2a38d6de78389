/*
 * Checks the small value types that say where content goes: alignments, text directions and sides.
 * Alignments are combined, inverted, hashed and narrowed to smaller sets, then directions and
 * sides are compared with the same alignment constants, which ties the three types together.
 * Failures are read from the error half of the returned value, so the exact wording of those
 * messages is fixed here too. The tests share only constants and can run in any order.
 */
#include <gtest/gtest.h>

#include "quorel/layout/align.hpp"
#include "quorel/layout/dir.hpp"
#include "quorel/layout/side.hpp"
#include "quorel/utils/hasher128.hpp"

namespace quorel {
namespace {

const Alignment kLeft = Alignment::h(HAlignment::Left);
const Alignment kRight = Alignment::h(HAlignment::Right);
const Alignment kCenter = Alignment::h(HAlignment::Center);
const Alignment kStart = Alignment::h(HAlignment::Start);
const Alignment kTop = Alignment::v(VAlignment::Top);
const Alignment kBottom = Alignment::v(VAlignment::Bottom);
const Alignment kHorizon = Alignment::v(VAlignment::Horizon);

// Folds both outcomes into one string, so a table row needs only the expected text. The "error: "
// prefix keeps a failure from being mistaken for the repr of a sum.
std::string add_text(Alignment a, Alignment b) {
    auto sum = add_alignments(a, b);
    return sum ? repr_alignment(*sum) : "error: " + sum.error().str();
}

TEST(Alignment, AdditionInEitherOrderAndItsErrors) {
    Alignment left_top = Alignment::both(HAlignment::Left, VAlignment::Top);
    // The operand order leaves no trace in the sum: top + left gives the same value as left + top,
    // and its repr puts the horizontal part first.
    EXPECT_EQ(add_alignments(kTop, kLeft), left_top);
    EXPECT_EQ(add_alignments(kLeft, kTop), left_top);
    EXPECT_EQ(repr_alignment(left_top), "left + top");
    EXPECT_EQ(left_top.debug(), "Both(Left, Top)");

    struct Case {
        Alignment a, b;
        const char* text;
    };
    // Mixed pairs appear in both orders because the message names the one-axis operand first
    // wherever it stands: right plus a 2D value and a 2D value plus right give the same text.
    const Case cases[] = {
        {kLeft, kRight, "error: cannot add two horizontal alignments"},
        {kTop, kBottom, "error: cannot add two vertical alignments"},
        {left_top, kRight, "error: cannot add a horizontal and a 2D alignment"},
        {kRight, left_top, "error: cannot add a horizontal and a 2D alignment"},
        {left_top, kHorizon, "error: cannot add a vertical and a 2D alignment"},
        {kHorizon, left_top, "error: cannot add a vertical and a 2D alignment"},
        {left_top, left_top, "error: cannot add two 2D alignments"},
    };
    for (const Case& c : cases) EXPECT_EQ(add_text(c.a, c.b), c.text) << c.a.debug() << c.b.debug();
}

TEST(Alignment, InverseAxisAndComponents) {
    // Center and horizon are their own inverses, while a 2D value flips both parts at once: left +
    // bottom becomes right + top.
    EXPECT_EQ(kCenter.inv(), kCenter);
    EXPECT_EQ(kStart.inv(), Alignment::h(HAlignment::End));
    EXPECT_EQ(kHorizon.inv(), kHorizon);
    EXPECT_EQ(Alignment::both(HAlignment::Left, VAlignment::Bottom).inv(),
              Alignment::both(HAlignment::Right, VAlignment::Top));

    Alignment left_top = Alignment::both(HAlignment::Left, VAlignment::Top);
    // A 2D value lies on both axes, so it has no single axis to report. The dereference below
    // relies on horizon having exactly one.
    EXPECT_EQ(left_top.axis(), std::nullopt);
    EXPECT_EQ(kHorizon.axis(), Axis::Y);
    EXPECT_STREQ(axis_name(*kHorizon.axis()), "vertical");
    EXPECT_EQ(left_top.x(), HAlignment::Left);
    EXPECT_EQ(kLeft.y(), std::nullopt);
    EXPECT_EQ(kTop.debug(), "V(Top)");
    // Components that a variant lacks never decide equality.
    EXPECT_NE(kLeft, left_top);
}

TEST(Alignment, HashFeedsVariantThenComponents) {
    // Each feed gets a fresh hasher, so two digests can differ only through what was written.
    auto digest = [](auto feed) {
        Hasher128 h;
        feed(h);
        return h.finish128();
    };
    auto both = digest(
        [](Hasher128& h) { hash(h, Alignment::both(HAlignment::Right, VAlignment::Bottom)); });
    // Spells out the expected stream as 64-bit words: 2 for the two-part variant, then 3 for right
    // and 2 for bottom. Renumbering the enumerators or changing the word width would change the
    // digest.
    auto manual = digest([](Hasher128& h) {
        h.write_u64(2);
        h.write_u64(3);
        h.write_u64(2);
    });
    EXPECT_EQ(both, manual);
    // Writing the variant first keeps a vertical and a horizontal value apart even where their
    // component numbers coincide.
    EXPECT_NE(digest([](Hasher128& h) { hash(h, kTop); }),
              digest([](Hasher128& h) { hash(h, Alignment::h(HAlignment::Start)); }));
}

TEST(Alignment, ComponentCastsNameTheRejectedAlignment) {
    EXPECT_EQ(cast_horizontal_alignment(kCenter), HAlignment::Center);
    EXPECT_EQ(cast_horizontal_alignment(kTop).error(),
              "expected `start`, `left`, `center`, `right`, or `end`, found top");
    // The outer casts leave out the middle value, and their message lists only the choices that
    // remain.
    EXPECT_EQ(cast_outer_horizontal_alignment(kCenter).error(),
              "expected `start`, `left`, `right`, or `end`, found center");
    // A 2D value is refused whole: its top part is not picked out, though top alone is a valid
    // vertical alignment.
    EXPECT_EQ(cast_vertical_alignment(Alignment::both(HAlignment::Left, VAlignment::Top)).error(),
              "expected `top`, `horizon`, or `bottom`, found left + top");
    EXPECT_EQ(cast_outer_vertical_alignment(kHorizon).error(),
              "expected `top` or `bottom`, found horizon");
    EXPECT_EQ(cast_outer_vertical_alignment(kBottom), OuterVAlignment::Bottom);

    // The number alignments: the page form takes center but not horizon.
    auto page = to_page_number_alignment(kCenter);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->x, HAlignment::Center);
    EXPECT_EQ(page->y, std::nullopt);
    // The horizontal part passes here, so the error comes from the vertical part and names only
    // that one.
    EXPECT_EQ(
        to_page_number_alignment(Alignment::both(HAlignment::Center, VAlignment::Horizon)).error(),
        "expected `top` or `bottom`, found horizon");
    // The equation form is the reverse of the page form: center is refused horizontally, but
    // horizon is accepted vertically.
    EXPECT_EQ(to_equation_number_alignment(kCenter).error(),
              "expected `start`, `left`, `right`, or `end`, found center");
    auto eq = to_equation_number_alignment(Alignment::both(HAlignment::End, VAlignment::Horizon));
    ASSERT_TRUE(eq.has_value());
    EXPECT_EQ(eq->x, OuterHAlignment::End);
    EXPECT_EQ(eq->y, VAlignment::Horizon);
}

TEST(Alignment, ConstantsInScopeOrder) {
    // Joining names and values into one string makes a missing, extra, reordered or wrongly bound
    // constant fail the same comparison.
    std::string names;
    for (const auto& c : kAlignmentConstants) {
        names += c.name;
        names += '=';
        names += repr_alignment(c.value);
        names += ' ';
    }
    EXPECT_EQ(names,
              "start=start left=left center=center right=right end=end top=top "
              "horizon=horizon bottom=bottom ");
}

TEST(Direction, Methods) {
    // The sign is negative for a direction running right to left and positive for one running
    // downwards.
    EXPECT_EQ(direction_sign(Direction::RTL), -1);
    EXPECT_EQ(direction_sign(Direction::TTB), 1);
    EXPECT_EQ(direction_axis(Direction::BTT), Axis::Y);
    EXPECT_EQ(direction_start(Direction::BTT), kBottom);
    EXPECT_EQ(direction_end(Direction::LTR), kRight);
    EXPECT_EQ(direction_end(Direction::TTB), kBottom);
    EXPECT_EQ(direction_inv(Direction::TTB), Direction::BTT);
    EXPECT_EQ(direction_name(Direction::RTL), "rtl");
    EXPECT_EQ(direction_debug_name(Direction::BTT), "BTT");

    struct Case {
        Side side;
        Direction from, to;
    };
    // The `from` direction starts at the side and the `to` direction ends there, so each row holds
    // a direction and its inverse: left gives LTR and RTL.
    const Case cases[] = {
        {Side::Left, Direction::LTR, Direction::RTL},
        {Side::Top, Direction::TTB, Direction::BTT},
        {Side::Right, Direction::RTL, Direction::LTR},
        {Side::Bottom, Direction::BTT, Direction::TTB},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(direction_from(c.side), c.from) << side_name(c.side);
        EXPECT_EQ(direction_to(c.side), c.to) << side_name(c.side);
    }
}

TEST(Side, OnlyTheFourEdgesConvert) {
    EXPECT_EQ(alignment_to_side(kLeft), Side::Left);
    EXPECT_EQ(alignment_to_side(kTop), Side::Top);
    EXPECT_EQ(alignment_to_side(kRight), Side::Right);
    EXPECT_EQ(alignment_to_side(kBottom), Side::Bottom);
    // Center and horizon name no edge, start alone does not say left or right, and a 2D value
    // names two edges.
    for (Alignment a :
         {kCenter, kStart, kHorizon, Alignment::both(HAlignment::Left, VAlignment::Top)}) {
        auto side = alignment_to_side(a);
        ASSERT_FALSE(side.has_value()) << a.debug();
        EXPECT_EQ(side.error(), "cannot convert this alignment to a side");
    }
    EXPECT_EQ(side_to_alignment(Side::Right), kRight);
    EXPECT_EQ(side_inv(Side::Top), Side::Bottom);
}

}  // namespace
}  // namespace quorel
