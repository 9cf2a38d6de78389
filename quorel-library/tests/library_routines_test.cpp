/*
 * Checks free routines that turn library values into narrower ones, such as an alignment into a
 * vertical edge, two relative lengths into a quotient, or a supplement into content. The cases
 * call a routine directly and compare its value or its exact error text, so rewording a message
 * breaks them. The supplement case instead hands over a native function whose entry point notes
 * its arguments and context in file-level variables. Every call overwrites these, so they have to
 * be read before the function runs again.
 */
#include "quorel/foundations/library_routines.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "quorel/foundations/args.hpp"
#include "quorel/foundations/content_ops.hpp"
#include "quorel/foundations/pass_context.hpp"
#include "quorel/visualize/color.hpp"

namespace quorel {
namespace {

TEST(LibraryRoutines, AlignmentToTopOrBottom) {
    struct Case {
        Alignment alignment;
        std::optional<TopOrBottom> expected;
        const char* message;
    };
    // Being vertical is not enough: horizon is refused. Left + bottom is refused too, although it
    // contains an accepted edge, so the horizontal part is not silently dropped.
    const Case cases[] = {
        {Alignment::v(VAlignment::Top), TopOrBottom::top, nullptr},
        {Alignment::v(VAlignment::Bottom), TopOrBottom::bottom, nullptr},
        {Alignment::v(VAlignment::Horizon), {}, "expected `top` or `bottom`, found horizon"},
        {Alignment::both(HAlignment::Left, VAlignment::Bottom),
         {},
         "expected `top` or `bottom`, found left + bottom"},
        {Alignment::h(HAlignment::Center), {}, "expected `top` or `bottom`, found center"},
    };
    for (const auto& c : cases) {
        auto result = alignment_to_top_or_bottom(c.alignment);
        // The presence of an expected edge picks the branch, so the null message of the accepted
        // rows is never read.
        if (c.expected) {
            EXPECT_EQ(result.value(), *c.expected);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().view(), c.message);
        }
    }
}

TEST(LibraryRoutines, LanguageVersion) {
    Version v = language_version();
    // The size is asserted first because the lines below index all three components.
    ASSERT_EQ(v.components.size(), 3u);
    EXPECT_EQ(v.components[0], 0u);
    EXPECT_EQ(v.components[1], 14u);
    EXPECT_EQ(v.components[2], 2u);
}

// Builds a relative length from its three independent parts, so rel(2, 3, 0) is 2em + 3pt with a
// zero ratio.
Relative rel(double em, double pt, double percent) {
    Relative r;
    r.length = Length::ems(em) + Length::pt(pt);
    r.ratio = Ratio::percent(percent);
    return r;
}

TEST(LibraryRoutines, RelativeQuotient) {
    struct Case {
        Relative left, right;
        std::optional<double> quotient;
    };
    // In the accepted rows both sides use the same single part, as in 10pt / 5pt = 2. The fourth
    // row is refused although 2em / 1em and 10% / 5% both give 2: agreement between parts does not
    // help once a length and a ratio are mixed.
    const Case cases[] = {
        {rel(2, 0, 0), rel(1, 0, 0), 2.0},          {rel(0, 10, 0), rel(0, 5, 0), 2.0},
        {rel(0, 0, 50), rel(0, 0, 25), 2.0},        {rel(2, 0, 10), rel(1, 0, 5), std::nullopt},
        {rel(2, 3, 0), rel(1, 0, 0), std::nullopt}, {rel(0, 3, 10), rel(0, 0, 5), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(relative_try_div(c.left, c.right), c.quotient);
    // The same operands that give an empty optional above give an error with a message here.
    auto refused = relative_div(rel(2, 0, 10), rel(1, 0, 5));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().view(), "cannot divide these two relative lengths");
}

TEST(LibraryRoutines, OwnedTextAndOutlineIndent) {
    SharedString shared("a text longer than the inline bytes");
    std::string owned = cast_value_to_owned_text(Value(shared)).value();
    EXPECT_EQ(owned, shared.view());
    // Equal text at different addresses shows that the string has its own bytes. The casts make a
    // failure print the addresses instead of the characters.
    EXPECT_NE(static_cast<const void*>(owned.data()),
              static_cast<const void*>(shared.view().data()));
    auto refused = cast_value_to_owned_text(Value(int64_t{1}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error()[0].view(), "expected string, found integer");

    // A plain length is widened to a relative one with a zero ratio, so 12pt compares equal to
    // rel(0, 12, 0). The ratio below is widened the same way, with a zero length.
    auto length = cast_outline_indent(Value(Length::pt(12)));
    ASSERT_TRUE(length);
    EXPECT_EQ(std::get<Relative>(*length), rel(0, 12, 0));
    auto ratio = cast_outline_indent(Value(Ratio::percent(50)));
    EXPECT_EQ(std::get<Relative>(ratio.value()), rel(0, 0, 50));
    // The function value stores a pointer to this record, so the record has static storage, and
    // the check below compares addresses rather than names.
    static constexpr NativeFuncRecord indent_record{
        .name = "indent", .title = "Indent", .docs = "", .keywords = {}};
    auto function = cast_outline_indent(Value(Function{FunctionRepr(&indent_record)}));
    EXPECT_EQ(std::get<const NativeFuncRecord*>(std::get<Function>(function.value()).repr),
              &indent_record);
    auto wrong = cast_outline_indent(Value(true));
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error()[0].view(), "expected relative length or function, found boolean");
}

// What the supplement function saw.
std::size_t positional_seen = 0;
std::size_t named_seen = 0;
std::optional<Location> location_seen;
bool styles_seen = false;
// Acts as the function given as a supplement: it records how it was called and returns none, which
// the test then expects to see as empty content.
DiagResult<Value> supplement_entry(PassContext&, const Context& context, Arguments& args) {
    // The counters are reset first, so they describe the latest call and not a running total.
    positional_seen = named_seen = 0;
    for (const auto& item : args.items()) (item.name ? named_seen : positional_seen) += 1;
    location_seen = context.location;
    styles_seen = context.styles.has_value();
    // Leaves an empty argument list with the same span, so that everything passed in counts as
    // consumed.
    args = Arguments::from_items(args.span, {});
    return Value(NoneValue{});
}
constexpr NativeFuncRecord supplement_record{.name = "supplement",
                                             .title = "Supplement",
                                             .docs = "",
                                             .keywords = {},
                                             .call = &supplement_entry};

TEST(LibraryRoutines, ResolveSupplement) {
    PassContext engine;
    StyleChain styles;
    Content argument = space_shared();
    Content given = linebreak_shared();

    Content same = resolve_content_or_func(Supplement(given), engine, styles, argument).value();
    // Comparing headers tests identity, not equality: content given as a supplement comes back as
    // the same object.
    EXPECT_EQ(same.header(), given.header());

    Content shown = resolve_content_or_func(Supplement(Function{FunctionRepr(&supplement_record)}),
                                            engine, styles, argument)
                        .value();
    EXPECT_TRUE(shown.is_empty());
    // The single positional argument is the content passed as the last parameter. The function's
    // context carries the styles but no location.
    EXPECT_EQ(positional_seen, 1u);
    EXPECT_EQ(named_seen, 0u);
    EXPECT_FALSE(location_seen);
    EXPECT_TRUE(styles_seen);
}

TEST(LibraryRoutines, ColourTriplesAreTheColourCode) {
    // A negative chroma is a grey of the given lightness.
    auto negative = oklch_to_srgb({0.6f, -0.2f, 40.0f});
    auto grey = oklch_to_srgb({0.6f, 0.0f, 40.0f});
    EXPECT_EQ(negative, grey);
    EXPECT_NEAR(grey[0], grey[1], 1e-5);
    EXPECT_NEAR(grey[1], grey[2], 1e-5);
    // Inside the gamut, the same numbers as converting a colour value.
    Color converted = color_to_rgb(Color::oklch(0.7f, 0.1f, 200.0f));
    auto triple = oklch_to_srgb({0.7f, 0.1f, 200.0f});
    // Compared without a tolerance, so both routes must do the same arithmetic, down to the last
    // bit.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(triple[i], converted.c[i]);
    auto lab = srgb_to_oklab({0.2f, 0.4f, 0.6f});
    Color oklab = color_to_oklab(Color::rgb(0.2f, 0.4f, 0.6f));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lab[i], oklab.c[i]);
    // Nothing is clamped: out of gamut stays out.
    auto vivid = oklch_to_srgb({0.9f, 0.4f, 30.0f});
    // One channel above 1 is enough to show that the result is passed on unclipped; a caller that
    // needs displayable values has to clamp them itself.
    EXPECT_GT(vivid[0], 1.0f);
}

}  // namespace
}  // namespace quorel
