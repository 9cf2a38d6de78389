// The small helpers that several subsystems share: positions in data files,
// lenient and Mac Roman text, value casts, dictionary merging, hints, file
// error texts, sizes, polygon corners and repeated gradient stops.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "quorel/diag/diagnostic_hint.hpp"
#include "quorel/diag/file_error.hpp"
#include "quorel/foundations/bytes_ops.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/hash.hpp"
#include "quorel/foundations/line_column.hpp"
#include "quorel/foundations/mac_roman.hpp"
#include "quorel/foundations/source_span.hpp"
#include "quorel/foundations/utf8_lenient.hpp"
#include "quorel/foundations/value_casts.hpp"
#include "quorel/layout/geometry_ops.hpp"
#include "quorel/layout/page_ranges.hpp"
#include "quorel/layout/regular_polygon.hpp"
#include "quorel/layout/size_fits.hpp"
#include "quorel/visualize/gradient.hpp"
#include "quorel/visualize/gradient_repeat.hpp"
#include "quorel/visualize/gradient_support.hpp"
#include "quorel/visualize/page_fill.hpp"

namespace quorel {
namespace {

// Pins down the results of small helpers that mostly have nothing to do with each other, often
// through a table of inputs and expected outputs walked in one loop. Beside plain results the
// tests fix the edge cases: ill-formed text, NaN and infinite numbers, counts too large to serve,
// and error messages word for word. Several also keep a second holder of a value while the first
// is edited or consumed, to show that the second does not change. The tests do not build on one
// another; dict_of, pt and OneSourceHost are their fixtures.
TEST(LineColumn, CountsLineFeedsAndCharacters) {
    struct Case {
        std::string_view bytes;
        std::size_t offset;
        LineColumn expected;
    };
    const Case cases[] = {
        {"abcdef", 4, {0, 4}},    {"ab\ncd", 3, {1, 0}},
        {"ab\r\ncd", 4, {1, 0}},  {"ab\r\ncd", 3, {0, 3}},  // the carriage return belongs to line 0
        {"\xC3\xA9x", 3, {0, 2}},                           // é is one column
        {"\xFFx", 2, {0, 2}},                               // an invalid byte is one column
        {"\xE2\x82x", 3, {0, 2}},                           // a truncated sequence is one column
        {"a\nb\nc", 99, {2, 1}},                            // past the end reads as the end
    };
    for (const auto& c : cases)
        EXPECT_EQ(line_column_of_offset(c.bytes, c.offset), c.expected)
            << c.bytes << " @" << c.offset;
}

TEST(LenientUtf8, ReplacesMaximalIllFormedSequences) {
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    // The first literal is split because a hex escape would otherwise take the following b as one
    // more digit. E2 82 is a proper start of a three-byte sequence, so it is replaced as one unit.
    // ED may not be followed by A0, so in the surrogate row each byte is replaced by itself.
    const Case cases[] = {
        {"plain", "plain"},
        {"a\xFF"
         "b",
         "a\uFFFD"
         "b"},
        {"\xE2\x82", "\uFFFD"},                  // one truncated sequence
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},  // a surrogate: three units
        {"\xF0\x9F\x98\x80", "\U0001F600"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out);
}

TEST(TextLinesOfBytes, DecodesOnceAndRemembersFailures) {
    auto good = text_lines_of_bytes(bytes_from_string("a\nb"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->text(), "a\nb");
    // The lines start at offsets 0 and 2.
    EXPECT_EQ(good->line_starts().size(), 2u);
    // An equal buffer is answered from the cache with the same text record.
    auto again = text_lines_of_bytes(bytes_from_string("a\nb"));
    ASSERT_TRUE(again);
    // Compares addresses, not characters: the second call must hand out the very same stored text.
    EXPECT_EQ(again->text().data(), good->text().data());

    // The second round repeats the request, so a failure that was kept must report the same
    // position as a fresh one.
    for (int round = 0; round < 2; ++round) {
        auto bad = text_lines_of_bytes(bytes_from_string("ok\xFF"));
        ASSERT_FALSE(bad);
        // Counts the bytes before the first invalid one, here the two of "ok".
        EXPECT_EQ(bad.error().valid_up_to, 2u);
    }
}

TEST(MacRoman, DecodesTheHighHalf) {
    // Starts out filled to show that decoding appends and does not clear the string.
    std::string out = "x";
    const std::vector<uint8_t> bytes = {'A', 0x8E, 0x8F, 0xA5, 0x80, 0xDB, 0xF0, 0xFF};
    decode_mac_roman(bytes, out);
    EXPECT_EQ(out, "xA\u00E9\u00E8\u2022\u00C4\u20AC\uF8FF\u02C7");
}

// The casts do not convert between kinds: 1 is not a boolean, and 2.0 is not an integer although
// it is whole. The messages name both the expected and the found kind.
TEST(ValueCasts, ExactKindsOnly) {
    EXPECT_EQ(cast_bool(Value(true)).value(), true);
    EXPECT_EQ(cast_bool(Value(int64_t{1})).error()[0], "expected boolean, found integer");
    EXPECT_EQ(cast_smart_int(Value(int64_t{-5})).value().custom, -5);
    EXPECT_TRUE(cast_smart_int(Value(AutoValue{})).value().is_auto());
    EXPECT_EQ(cast_smart_int(Value(2.0)).error()[0], "expected integer or auto, found float");
    EXPECT_EQ(cast_value_to_integer(Value(int64_t{3})).value(), 3);
    EXPECT_EQ(cast_value_to_integer(Value(1.0)).error()[0], "expected integer, found float");
    EXPECT_EQ(cast_value_to_dictionary(Value(int64_t{1})).error()[0],
              "expected dictionary, found integer");
    EXPECT_EQ(std::string(data_value_expectation), "a Quorel value");
}

TEST(ValueCasts, ClosureFunctionIsDetached) {
    Function function = function_from_closure(ClosureBody{});
    EXPECT_EQ(function.kind(), FunctionKind::closure);
    EXPECT_EQ(function.span, NodeSpan::detached());
    const auto& closure = std::get<Rc<Closure>>(function.repr);
    // The function holds the only reference to its closure; no other holder is left behind by the
    // construction.
    EXPECT_TRUE(closure.is_unique());
    // Wrapping the body does not fill in its cached value, which is still zero.
    EXPECT_TRUE(closure->body.cached().is_zero());
}

// Inserts the pairs in the order given, which is also the order repr_dictionary prints them in.
Dictionary dict_of(std::vector<std::pair<std::string, int64_t>> pairs) {
    Dictionary dict = dictionary_new();
    for (auto& [key, value] : pairs) dictionary_insert(dict, SharedString(key), Value(value));
    return dict;
}

TEST(Dictionaries, MergeKeepsFirstPositions) {
    Dictionary left = dict_of({{"a", 1}, {"b", 2}});
    // Taken before the merge, so it would show a change that leaked through shared storage.
    Dictionary kept = left;
    // The key b exists already, so it stays second and only its value changes from 2 to 3; c is
    // new and goes to the end.
    dictionary_extend(left, dict_of({{"b", 3}, {"c", 4}}));
    EXPECT_EQ(repr_dictionary(left), "(a: 1, b: 3, c: 4)");
    EXPECT_EQ(repr_dictionary(kept), "(a: 1, b: 2)");

    // A shared right-hand side is copied from, not emptied.
    Dictionary right = dict_of({{"c", 5}});
    // This second holder is what makes the right-hand side shared. Moving the entries out of it
    // would leave right_too empty.
    Dictionary right_too = right;
    dictionary_extend(left, right);
    EXPECT_EQ(repr_dictionary(left), "(a: 1, b: 3, c: 5)");
    EXPECT_EQ(repr_dictionary(right_too), "(c: 5)");
}

TEST(Dictionaries, IntoEntriesLeavesOtherHoldersIntact) {
    Dictionary shared = dict_of({{"x", 1}, {"y", 2}});
    Dictionary other = shared;
    DictionaryEntries entries = dict_into_entries(shared);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries.keys[1].view(), "y");
    EXPECT_EQ(entries.values[1].get<int64_t>(), 2);
    // Writes to the extracted values, since reading alone would not reveal storage still shared
    // with other.
    entries.values.mut(1) = Value(int64_t{9});
    EXPECT_EQ(repr_dictionary(other), "(x: 1, y: 2)");

    // Here the dictionary is a temporary with no other holder, and the result must be the same as
    // in the shared case.
    DictionaryEntries owned = dict_into_entries(dict_of({{"z", 3}}));
    EXPECT_EQ(owned.keys[0].view(), "z");
    // A default-constructed dictionary, not made by dictionary_new, must work too and gives no
    // entries.
    EXPECT_EQ(dict_into_entries(Dictionary{}).size(), 0u);
}

TEST(DiagnosticHint, AppendsWithoutTouchingCopies) {
    Diagnostic original;
    original.message = SharedString("failed");
    original.hints.push_back(SharedString("first"));
    Diagnostic copy = original;
    // The inner call gives a temporary that the outer one extends, so the hints end up in call
    // order after the existing one.
    Diagnostic hinted = diagnostic_with_hint(diagnostic_with_hint(original, SharedString("second")),
                                             SharedString("third"));
    ASSERT_EQ(hinted.hints.size(), 3u);
    EXPECT_EQ(hinted.hints[1].view(), "second");
    EXPECT_EQ(hinted.hints[2].view(), "third");
    EXPECT_EQ(hinted.message.view(), "failed");
    // Both earlier diagnostics must still have their single hint, whichever of them shared storage
    // with the result.
    EXPECT_EQ(copy.hints.size(), 1u);
    EXPECT_EQ(original.hints.size(), 1u);
}

TEST(FileLoadTexts, MessagesAndProjectRootHints) {
    const NodeSpan span = NodeSpan::from_range(syntax::FileId{1}, 3, 4);
    // The call passes only a span and the message for the error, yet the diagnostic carries two
    // hints. They come with the access-denied case; the not-found case below must have none.
    auto denied = error_at_span(span, file_error_message({FileLoadError::AccessDenied{}}));
    const Diagnostic& d = denied.error()[0];
    EXPECT_EQ(d.message.view(), "failed to load file (access denied)");
    ASSERT_EQ(d.hints.size(), 2u);
    EXPECT_EQ(d.hints[0].view(), "cannot read file outside of project root");
    EXPECT_EQ(d.hints[1].view(), "you can adjust the project root with the --root argument");

    auto missing = error_at_span(
        span, file_error_message({FileLoadError::NotFound{SharedString("media/a.png")}}));
    EXPECT_EQ(missing.error()[0].message.view(), "file not found (searched at media/a.png)");
    EXPECT_TRUE(missing.error()[0].hints.empty());

    EXPECT_EQ(file_error_message({FileLoadError::NotSource{}}).view(), "not a Quorel source file");
    EXPECT_EQ(file_error_message({FileLoadError::Other{SharedString("disk full")}}).view(),
              "failed to load file (disk full)");
    // A path that is not UTF-8 still gives a valid message.
    EXPECT_EQ(file_error_message({FileLoadError::NotFound{SharedString("a\xFF.png")}}).view(),
              "file not found (searched at a\uFFFD.png)");
}

// A host that knows one source, under file id 2, and denies access to the rest. A span in another
// file can therefore only give a range if the helper gets by without loading.
class OneSourceHost : public CompileHost {
  public:
    const StandardLibrary& library() const override {
        // Throws so that a helper reaching for the library fails the test and does not get a
        // made-up answer.
        throw std::logic_error("no library in this test");
    }
    FileId main_file() const override { return FileId{2}; }
    FileLoadResult<syntax::SourceFile> source(FileId id) const override {
        if (id == FileId{2}) return file_;
        return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
    }
    FileLoadResult<Bytes> file(FileId) const override {
        return std::unexpected(FileLoadError{FileLoadError::AccessDenied{}});
    }
    std::optional<HostDate> today(std::optional<int64_t>) const override { return std::nullopt; }

    // Public so that the test can take the span of the root node. The text is 13 bytes long, which
    // is the end expected for that span.
    syntax::SourceFile file_{FileId{2}, SharedString("hello *world*")};
};

TEST(SpanByteRange, RawRangesNodesAndFailures) {
    OneSourceHost host;
    // A raw range needs no file, not even a loadable one.
    EXPECT_EQ(span_byte_range(host, NodeSpan::from_range(FileId{0}, 3, 7)),
              (std::pair<std::size_t, std::size_t>(3, 7)));
    EXPECT_EQ(span_byte_range(host, NodeSpan::from_range(FileId{9}, 1, 2)),
              (std::pair<std::size_t, std::size_t>(1, 2)));
    // A detached span points into no file, so there is no range to give.
    EXPECT_EQ(span_byte_range(host, NodeSpan::detached()), std::nullopt);
    // The span of a node has to be looked up in its source, which the host can supply for file 2.
    EXPECT_EQ(span_byte_range(host, host.file_.root().span()),
              (std::pair<std::size_t, std::size_t>(0, 13)));
    // A numbered span, unlike a raw range, needs its file. The host refuses file 3, and the failed
    // load must come back as no range.
    auto elsewhere = NodeSpan::from_number(FileId{3}, 5);
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(span_byte_range(host, *elsewhere), std::nullopt);
}

TEST(SizeFits, AllowsTheTolerance) {
    auto size = [](double w, double h) {
        return Dimensions{AbsoluteLength::raw(w), AbsoluteLength::raw(h)};
    };
    // The first size is the space, the second what has to fit in it. An excess of 0.00005 is
    // tolerated, while 0.001 below is not.
    EXPECT_TRUE(size_fits(size(10, 10), size(10.00005, 9.99995)));
    EXPECT_TRUE(size_fits(size(10.00005, 9.99995), size(10, 10)));
    // This line and the next exceed the space on one axis only, so that width and height are each
    // tested alone.
    EXPECT_FALSE(size_fits(size(10, 10), size(10.001, 5)));
    EXPECT_FALSE(size_fits(size(10, 10), size(5, 10.001)));
    // Infinite space takes even a huge finite width.
    EXPECT_TRUE(size_fits(size(INFINITY, 1), size(1e300, 1)));
}

TEST(RegularPolygon, CornersOnTheCircle) {
    const Length one = Length::from_abs(AbsoluteLength::raw(1));
    struct Case {
        uint64_t n;
        std::vector<std::pair<double, double>> points;
    };
    // The first corner is repeated at the end, so n corners give n + 1 points. With radius 1 the
    // centre is at (1, 1). For n = 3 the corners lie at 30, 150 and 270 degrees: the first is (1 +
    // cos 30, 1 + sin 30) = (1.866, 1.5). With n = 0 only the closing point remains, and it falls
    // on the centre.
    const Case cases[] = {
        {3, {{1.866, 1.5}, {0.134, 1.5}, {1, 0}, {1.866, 1.5}}},
        {4, {{1.707, 1.707}, {0.293, 1.707}, {0.293, 0.293}, {1.707, 0.293}, {1.707, 1.707}}},
        {0, {{1, 1}}},  // NaN angle: cosine and sine count as 0
    };
    for (const auto& c : cases) {
        auto points = regular_polygon_vertices(one, c.n, Length(), Length()).value();
        ASSERT_EQ(points.size(), c.points.size()) << c.n;
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x.length.abs.to_raw(), c.points[i].first, 1e-3);
            EXPECT_NEAR(points[i].y.length.abs.to_raw(), c.points[i].second, 1e-3);
            EXPECT_TRUE(points[i].x.ratio.is_zero());
        }
    }
}

TEST(RegularPolygon, SeparatePartsShiftsAndLimit) {
    // Mixes an absolute and an em part to show that the two are carried through separately and not
    // added up.
    Length r = Length::from_abs(AbsoluteLength::raw(2)) + Length::ems(1);
    Length h = Length::from_abs(AbsoluteLength::raw(0.5));
    auto points = regular_polygon_vertices(r, 0, h, Length::ems(0.25)).value();
    ASSERT_EQ(points.size(), 1u);
    // The shifts are subtracted from the centre: x is 2 - 0.5 = 1.5 with 1em left, y keeps its 2
    // and has 1em - 0.25em = 0.75em.
    EXPECT_EQ(points[0].x.length, Length::from_abs(AbsoluteLength::raw(1.5)) + Length::ems(1));
    EXPECT_EQ(points[0].y.length, Length::from_abs(AbsoluteLength::raw(2)) + Length::ems(0.75));

    // A count above the limit comes back as an error. The limit in the message is 2 to the 24th,
    // and 2 to the 40th is far beyond it.
    auto huge = regular_polygon_vertices(r, uint64_t(1) << 40, h, h);
    EXPECT_EQ(huge.error().view(), "a regular polygon can have at most 16777216 vertices");
}

TEST(GradientRepeat, PlainAndMirrored) {
    const Color red = Color::rgb(1, 0, 0), blue = Color::rgb(0, 0, 1);
    const GradientStop stops[] = {{red, Ratio::zero()}, {blue, Ratio::one()}};
    struct Case {
        uint64_t count;
        bool mirror;
        std::vector<double> offsets;
        std::vector<bool> is_red;
    };
    // Each copy of the stops is squeezed into an equal share of the range, so with two copies the
    // offsets 0 and 1 become 0 and 0.5, then 0.5 and 1. Mirroring runs the second copy backwards,
    // so blue meets blue in the middle.
    const Case cases[] = {
        {1, false, {0, 1}, {true, false}},
        {2, false, {0, 0.5, 0.5, 1}, {true, false, true, false}},
        {2, true, {0, 0.5, 0.5, 1}, {true, false, false, true}},
    };
    for (const auto& c : cases) {
        auto out = repeat_gradient_stops(stops, c.count, c.mirror).value();
        ASSERT_EQ(out.size(), c.offsets.size());
        for (std::size_t i = 0; i < out.size(); ++i) {
            EXPECT_DOUBLE_EQ(out[i].offset.get(), c.offsets[i]) << i;
            EXPECT_EQ(out[i].color.c == red.c, c.is_red[i]) << i;
        }
    }
    // With two stops, 2 to the 62nd copies would need 2 to the 63rd entries, so the request is
    // refused with a message giving the count.
    EXPECT_EQ(repeat_gradient_stops(stops, uint64_t(1) << 62, false).error().view(),
              "cannot repeat this gradient 4611686018427387904 times");
}

Point pt(double x, double y) {
    return {AbsoluteLength::pt(x), AbsoluteLength::pt(y)};
}

TEST(Geometry, PointsVectorsAndRuns) {
    EXPECT_EQ(point_max(pt(1, 5), pt(3, 2)), pt(3, 5));
    EXPECT_EQ(point_min(pt(1, 5), pt(3, 2)), pt(1, 2));
    // Ties: the maximum takes the second operand, the minimum the first.
    Point neg_zero{AbsoluteLength::raw(-0.0), AbsoluteLength::raw(-0.0)};
    // The two zeros compare equal, so only the sign bit tells which operand was returned.
    EXPECT_TRUE(std::signbit(point_max(Point{}, neg_zero).x.to_raw()));
    EXPECT_FALSE(std::signbit(point_min(Point{}, neg_zero).x.to_raw()));
    EXPECT_EQ(point_max(Dimensions{AbsoluteLength::pt(1), AbsoluteLength::pt(5)},
                        Dimensions{AbsoluteLength::pt(3), AbsoluteLength::pt(2)}),
              (Dimensions{AbsoluteLength::pt(3), AbsoluteLength::pt(5)}));

    EXPECT_DOUBLE_EQ(vector_length(pt(3, 4)).to_pt(), 5.0);
    // No overflow in between: the squares alone would be infinite.
    Point huge{AbsoluteLength::raw(1e200), AbsoluteLength::raw(1e200)};
    EXPECT_DOUBLE_EQ(vector_length(huge).to_raw(), std::hypot(1e200, 1e200));

    Transform t{Ratio::from(2), Ratio::from(0.5),       Ratio::from(1),
                Ratio::from(3), AbsoluteLength::pt(10), AbsoluteLength::pt(20)};
    // The first and third factors make up x: 2 * 1 + 1 * 2 + 10 = 14. The second and fourth make
    // up y: 0.5 * 1 + 3 * 2 + 20 = 26.5.
    EXPECT_EQ(transform_vector(pt(1, 2), t), pt(2 + 2 + 10, 0.5 + 6 + 20));
    Transform infinite = Transform::scale(Ratio::from(INFINITY), Ratio::one());
    // Scaling x by infinity gives a product that is not finite. It counts as 0, so x becomes 0
    // while y passes through unchanged.
    Point moved = transform_vector(pt(1, 2), infinite);
    EXPECT_TRUE(moved.x.is_finite());
    EXPECT_EQ(moved, pt(0, 2));
    // An infinite translation against an infinite product: the product is 0.
    Transform both{Ratio::from(-INFINITY), Ratio(),         Ratio(), Ratio::one(),
                   AbsoluteLength::inf(),  AbsoluteLength()};
    // Without that rule the sum would be minus infinity plus infinity, which is NaN.
    EXPECT_EQ(transform_vector(pt(1, 0), both).x, AbsoluteLength::inf());

    EXPECT_TRUE(scalar_is_one(1.0));
    // The comparison is exact and allows no tolerance.
    EXPECT_FALSE(scalar_is_one(1.0000001));
    EXPECT_TRUE(scalar_is_zero(-0.0));

    EXPECT_EQ(glyph_run_width({}, AbsoluteLength::pt(12)), AbsoluteLength::zero());
    const EmLength advances[] = {EmLength::from(0.5), EmLength::from(0.25)};
    // The advances add up to 0.75em, and 0.75 * 12pt = 9pt.
    EXPECT_DOUBLE_EQ(glyph_run_width(advances, AbsoluteLength::pt(12)).to_pt(), 9.0);
    // An infinite font size gives a width of zero, not an infinite one.
    EXPECT_EQ(glyph_run_width(advances, AbsoluteLength::inf()), AbsoluteLength::zero());

    struct Scale {
        Point in;
        double factor;
        Point out;
    };
    // Infinity times 0 is NaN, as is anything times NaN; both must come out as zero. The last row
    // is an ordinary scaling that keeps the sign.
    const Scale scales[] = {
        {Point{AbsoluteLength::inf(), AbsoluteLength::pt(1)}, 0.0, Point{}},
        {pt(1, 2), NAN, Point{}},
        {pt(1, -2), 1.5, pt(1.5, -3)},
    };
    for (const auto& c : scales) EXPECT_EQ(vector_scale(c.in, c.factor), c.out) << c.factor;

    struct Text {
        double ratio;
        const char* text;
    };
    // Percentages are rounded to two decimals and lose trailing zeros, hence "12.5%" and not
    // "12.50%".
    const Text texts[] = {{1.0 / 3, "33.33%"}, {0.5, "50%"}, {0.125, "12.5%"}, {1.0, "100%"}};
    for (const auto& c : texts) EXPECT_EQ(ratio_to_text(Ratio::from(c.ratio)), c.text);

    std::string path = "M 0 0 L 1 1 ";
    // Appends the command with a trailing space, so the next one can follow directly.
    svg_path_close(path);
    EXPECT_EQ(path, "M 0 0 L 1 1 Z ");
}

TEST(GradientSupport, StopsAndAngleForAspect) {
    const Color colors[] = {Color::luma(0), Color::luma(0.5f), Color::luma(1)};
    const double offsets[] = {NAN, 0.75};
    auto stops = zip_gradient_stops(colors, offsets);
    // The shorter input sets the length: three colors and two offsets give two stops. The NaN
    // offset is read as 0.
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0].offset.get(), 0.0);
    EXPECT_EQ(stops[1].offset.get(), 0.75);
    EXPECT_EQ(stops[1].color.c, colors[1].c);
    EXPECT_TRUE(zip_gradient_stops({}, offsets).empty());

    const double deg = std::numbers::pi / 180;
    // The tangent is divided by the aspect: tan 135 = -1 becomes -0.5. The arctangent of that is
    // negative, so pi is added to return to the second quadrant, at about 153.4 degrees.
    EXPECT_NEAR(gradient_angle_for_aspect(135 * deg, 2), std::numbers::pi + std::atan(-0.5), 1e-12);
    struct Case {
        double degrees;
        double expected;
    };
    // For a square the angle keeps its direction but is brought into one full turn: -30 becomes
    // 330, and 390 becomes 30.
    const Case square[] = {{30, 30}, {200, 200}, {-30, 330}, {390, 30}, {0, 0}, {315, 315}};
    for (const auto& c : square)
        EXPECT_NEAR(gradient_angle_for_aspect(c.degrees * deg, 1), c.expected * deg, 1e-12)
            << c.degrees;
    // A zero aspect, like the NaN angle below, must give 0 and not let NaN through.
    EXPECT_EQ(gradient_angle_for_aspect(0, 0), 0.0);
    EXPECT_EQ(gradient_angle_for_aspect(NAN, 1), 0.0);
}

TEST(PageExport, FillAndRanges) {
    Color red = Color::rgb(1, 0, 0);
    // The two exports differ on an automatic fill: SVG gets white, PDF gets no fill. A fill set to
    // none gives nothing in either.
    auto svg_auto = page_fill_for_svg(PageFill::automatic());
    ASSERT_TRUE(svg_auto);
    EXPECT_EQ(std::get<Color>(*svg_auto).kind, ColorKind::Luma);
    EXPECT_EQ(std::get<Color>(*svg_auto).c, (std::array<float, 4>{1, 1, 0, 0}));
    EXPECT_FALSE(page_fill_for_pdf(PageFill::automatic()));
    EXPECT_FALSE(page_fill_for_svg(PageFill::of(std::nullopt)));
    EXPECT_FALSE(page_fill_for_pdf(PageFill::of(std::nullopt)));
    EXPECT_EQ(std::get<Color>(*page_fill_for_pdf(PageFill::of(Paint(red)))).c, red.c);
    // A gradient comes back sharing the page's record.
    Gradient gradient{Rc<LinearGradient>::make(LinearGradient{})};
    PageFill fill = PageFill::of(Paint(gradient));
    auto shared = page_fill_for_svg(fill);
    const auto& record = std::get<Rc<LinearGradient>>(std::get<Gradient>(*shared).record);
    EXPECT_EQ(record.get(), std::get<Rc<LinearGradient>>(gradient.record).get());
    // The three holders are gradient, fill and shared; record is only a reference and adds none.
    EXPECT_EQ(record.use_count(), 3u);

    const PageRange every[] = {{std::nullopt, std::nullopt}};
    const PageRange two[] = {{2, 2}};
    const PageRange from_three[] = {{3, std::nullopt}};
    const PageRange split[] = {{std::nullopt, 1}, {4, 5}};
    struct Case {
        std::span<const PageRange> ranges;
        uint64_t page;
        bool included;
    };
    // Pages count from 1, both bounds are inclusive, and a missing bound is open on that side. The
    // last row shows that an empty list includes no page.
    const Case cases[] = {
        {every, 1, true}, {every, 99999, true},   {two, 1, false},       {two, 2, true},
        {two, 3, false},  {from_three, 2, false}, {from_three, 3, true}, {from_three, 1000, true},
        {split, 1, true}, {split, 3, false},      {split, 5, true},      {{}, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page_ranges_include(c.ranges, c.page), c.included) << c.page;
    // The index counts from 0, so index 1 is page 2.
    EXPECT_TRUE(page_ranges_include_index(two, 1));
    EXPECT_FALSE(page_ranges_include_index(two, 2));
    const PageRange first[] = {{1, 1}};
    EXPECT_TRUE(page_ranges_include_index(first, 0));
    // The page number for this index, one higher, does not fit in 64 bits, yet an unbounded range
    // must still include it.
    EXPECT_TRUE(page_ranges_include_index(every, UINT64_MAX));
}

}  // namespace
}  // namespace quorel
