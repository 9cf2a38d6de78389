// The closed shapes' fields read through style chains built by their set
// rules: per-side strokes, insets and radii fold side by side, single
// strokes part by part.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "call_support.hpp"
#include "quorel/foundations/dict.hpp"
#include "quorel/foundations/element.hpp"
#include "quorel/foundations/repr.hpp"
#include "quorel/foundations/style_chain.hpp"
#include "quorel/visualize/curve_elements.hpp"
#include "quorel/visualize/shape_elements.hpp"

namespace quorel {
namespace {

using testing::Arg;
using testing::Harness;
using testing::named;

Value pt(double n) {
    return Value(Length::pt(n));
}
Value color(float r, float g, float b) {
    return Value(Color::rgb(r, g, b));
}
// Builds a dictionary value from C string keys; the values are moved out of the entries, which
// were passed by value.
Value dict(std::vector<std::pair<const char*, Value>> entries) {
    Dictionary d = dictionary_new();
    for (auto& [key, value] : entries) dictionary_insert(d, SharedString(key), std::move(value));
    return Value(d);
}

// Creates elements and set rules through one harness, so both take the same argument parsing as a
// script call. Errors are thrown with their first message, which ends the test at the point where
// a setup step went wrong.
struct Shapes {
    Harness harness;

    // Calls the element's record as a function; the result is dereferenced as content, so only
    // records that construct an element fit here.
    Content make(const ElementRecord& record, std::vector<Arg> args) {
        auto value =
            harness.call(Function{FunctionRepr(&record), NodeSpan::detached()}, std::move(args));
        if (!value) throw std::runtime_error(value.error()[0].message.str());
        return *value->get_if<Content>();
    }
    // Returns the styles alone, without applying them; a test links them into a chain to give them
    // an effect.
    Styles rule(const ElementRecord& record, std::vector<Arg> args) {
        auto styles = element_set_rule(record, harness.engine, testing::call_args(std::move(args)));
        if (!styles) throw std::runtime_error(styles.error()[0].message.str());
        return *styles;
    }
};

// A repr on one line.
std::string flat(std::string text) {
    // The three patterns are the opening, the separator and the closing of a multi-line repr. For
    // example, "(\n  left: 1pt,\n  top: 2pt,\n)" becomes "(left: 1pt, top: 2pt)".
    for (auto [from, to] : {std::pair{"(\n  ", "("}, {",\n  ", ", "}, {",\n)", ")"}}) {
        // No replacement contains the pattern it replaces, so the search runs out of matches and
        // the loop ends.
        for (std::size_t at; (at = text.find(from)) != std::string::npos;)
            text.replace(at, std::string_view(from).size(), to);
    }
    return text;
}

// The field as the element reads it under the chain, as its repr.
std::string styled(const Content& content, std::string_view field, const StyleChain& chain) {
    const ElementRecord& record = *content.record();
    auto id = element_field_id(record, field);
    // A misspelled name shows up as a readable mismatch instead of an access through an empty id.
    if (!id) return "no field";
    // Combines the element's own value with those in the chain, so folding happens here and not
    // when the element is made.
    auto value = record.fields[*id].get_with_styles(content, chain);
    return value ? flat(repr_value(*value).str()) : "unset";
}

TEST(ShapeElements, FoldsOverSetRules) {
    const Value red = color(1, 0, 0), blue = color(0, 0, 1);
    const std::string red_repr = repr_value(red).str(), blue_repr = repr_value(blue).str();
    // The set arguments go into a set rule and the own arguments to the element itself; expected
    // is the field after both are combined.
    struct Case {
        const ElementRecord* record;
        std::vector<Arg> set;
        std::vector<Arg> own;
        const char* field;
        std::string expected;
    };
    // A red stroke from the rule and an own thickness of 2pt fold into one stroke, while none or
    // auto replaces the whole of it. In the other direction, a rule's none leaves nothing to fold,
    // so only 2pt remains. Per-side values fold by side: rest fills all four, then an own left of
    // none changes that one. The inset rows show the same over the default of 5pt, where the
    // rule's left of 0pt leaves three sides alone.
    const std::vector<Case> cases = {
        {&RectElem::record(),
         {named("stroke", red)},
         {named("stroke", pt(2))},
         "stroke",
         "2pt + " + red_repr},
        {&RectElem::record(),
         {named("stroke", red)},
         {named("stroke", Value(NoneValue{}))},
         "stroke",
         "none"},
        {&RectElem::record(),
         {named("stroke", red)},
         {named("stroke", Value(AutoValue{}))},
         "stroke",
         "auto"},
        {&RectElem::record(),
         {named("stroke", dict({{"top", pt(2)}}))},
         {named("stroke", dict({{"left", blue}}))},
         "stroke",
         "(left: " + blue_repr + ", top: 2pt)"},
        {&SquareElem::record(),
         {named("stroke", dict({{"rest", red}}))},
         {named("stroke", dict({{"left", Value(NoneValue{})}}))},
         "stroke",
         "(left: none, top: " + red_repr + ", right: " + red_repr + ", bottom: " + red_repr + ")"},
        {&RectElem::record(),
         {named("inset", dict({{"left", pt(0)}}))},
         {},
         "inset",
         "(left: 0% + 0pt, top: 0% + 5pt, right: 0% + 5pt, bottom: 0% + 5pt)"},
        {&EllipseElem::record(), {}, {}, "inset", "0% + 5pt"},
        {&RectElem::record(),
         {named("radius", pt(3))},
         {named("radius", dict({{"top-left", pt(1)}}))},
         "radius",
         "(top-left: 0% + 1pt, top-right: 0% + 3pt, bottom-right: 0% + 3pt, bottom-left: 0% + "
         "3pt)"},
        {&RectElem::record(), {}, {}, "radius", "(:)"},
        {&RectElem::record(), {}, {}, "outset", "(:)"},
        {&CircleElem::record(),
         {named("stroke", Value(NoneValue{}))},
         {named("stroke", pt(2))},
         "stroke",
         "2pt"},
        {&EllipseElem::record(),
         {named("stroke", red)},
         {named("stroke", pt(2))},
         "stroke",
         "2pt + " + red_repr},
        {&EllipseElem::record(), {named("stroke", red)}, {}, "stroke", red_repr},
        {&PolygonElem::record(), {named("fill", blue)}, {}, "fill", blue_repr},
        {&CircleElem::record(),
         {named("fill", blue)},
         {named("fill", Value(NoneValue{}))},
         "fill",
         "none"},
    };
    for (const Case& c : cases) {
        // Each case gets its own harness, so nothing carries over from one row to the next.
        Shapes shapes;
        Styles styles = shapes.rule(*c.record, c.set);
        StyleChain root;
        StyleChain chain = root.chain(styles);
        Content own = shapes.make(*c.record, c.own);
        EXPECT_EQ(styled(own, c.field, chain), c.expected) << c.record->name << "." << c.field;
    }
}

TEST(ShapeElements, SizeParametersSetBothSides) {
    Shapes shapes;
    // A set rule pushes width and height; a later own width overrides only it.
    Styles styles = shapes.rule(SquareElem::record(), {named("size", Value(Length::cm(1)))});
    // The size is stored as two style entries, one for each side, which is what lets an element
    // override only one of them.
    ASSERT_EQ(styles.entries.size(), 2u);
    StyleChain root;
    StyleChain chain = root.chain(styles);
    Content square = shapes.make(SquareElem::record(), {named("width", Value(Length::cm(2)))});
    // A centimetre is 72 / 2.54 = 28.346pt and prints with two decimals. The width comes from the
    // element and the height from the rule.
    EXPECT_EQ(styled(square, "width", chain), "0% + 56.69pt");   // 2cm
    EXPECT_EQ(styled(square, "height", chain), "0% + 28.35pt");  // 1cm

    // The radius is doubled into both sides: 3pt gives a width and a height of 6pt.
    Styles doubled = shapes.rule(CircleElem::record(), {named("radius", Value(Length::pt(3)))});
    StyleChain circle_chain = root.chain(doubled);
    Content circle = shapes.make(CircleElem::record(), {});
    EXPECT_EQ(styled(circle, "width", circle_chain), "0% + 6pt");
    EXPECT_EQ(styled(circle, "height", circle_chain), "0% + 6pt");

    // Neither parameter has a field id; both sit at slot 0 and describe what
    // they take and their default.
    EXPECT_FALSE(element_field_id(SquareElem::record(), "size"));
    EXPECT_FALSE(element_field_id(CircleElem::record(), "radius"));
    // Expected description of a parameter that only sets other fields.
    struct Row {
        const ElementRecord& record;
        std::string_view name;
        std::vector<NativeTypeId> accepts;
        const char* default_repr;
    };
    const Row rows[] = {
        {SquareElem::record(), "size", {NativeTypeId::length, NativeTypeId::auto_}, "auto"},
        {CircleElem::record(), "radius", {NativeTypeId::length}, "0pt"},
    };
    for (const Row& row : rows) {
        const ElementFieldEntry& f = row.record.fields[0];
        EXPECT_EQ(f.name, row.name);
        // No flag may be set, not even settable, although a set rule accepts the parameter and
        // turns it into width and height.
        EXPECT_FALSE(f.positional || f.variadic || f.required || f.settable || f.synthesized);
        std::span<const NativeTypeId> accepts = f.input_info();
        EXPECT_EQ(std::vector<NativeTypeId>(accepts.begin(), accepts.end()), row.accepts);
        // Must come before the next check, which calls this function pointer.
        ASSERT_NE(f.default_value, nullptr) << row.name;
        EXPECT_EQ(repr_value(f.default_value()).str(), row.default_repr);
    }
    // The circle's 0pt only describes: an unsized circle keeps width and height unset.
    Content plain = shapes.make(CircleElem::record(), {});
    EXPECT_FALSE(CircleElem::record().fields[1].has(plain));
    // Slot 0 is the radius parameter itself, which reports no value on an element either.
    EXPECT_FALSE(CircleElem::record().fields[0].has(plain));
    // Ids count the parameter's slot too, so width, the first real field, has id 1 and not 0.
    EXPECT_EQ(*element_field_id(SquareElem::record(), "width"), 1);
    EXPECT_EQ(*element_field_id(CircleElem::record(), "body"), 7);
}

TEST(ShapeElements, DefaultsThroughAnEmptyChain) {
    Shapes shapes;
    // An empty chain supplies no values, so what is read below are the fields' own defaults.
    StyleChain root;
    Content rect = shapes.make(RectElem::record(), {});
    EXPECT_EQ(styled(rect, "width", root), "auto");
    EXPECT_EQ(styled(rect, "height", root), "auto");
    EXPECT_EQ(styled(rect, "fill", root), "none");
    // Reading the field leaves auto as it is; it is not turned into a concrete stroke at this
    // point.
    EXPECT_EQ(styled(rect, "stroke", root), "auto");
    EXPECT_EQ(styled(rect, "body", root), "none");
    Content line = shapes.make(LineElem::record(), {});
    EXPECT_EQ(styled(line, "start", root), "(0% + 0pt, 0% + 0pt)");
    EXPECT_EQ(styled(line, "end", root), "none");
    EXPECT_EQ(styled(line, "length", root), "0% + 30pt");
    EXPECT_EQ(styled(line, "angle", root), "0deg");
    EXPECT_EQ(styled(line, "stroke", root), "1pt + black");
    Content polygon = shapes.make(PolygonElem::record(), {});
    // Fields are looked up by their script names, with a hyphen, and the repr of a string includes
    // its quotes.
    EXPECT_EQ(styled(polygon, "fill-rule", root), "\"non-zero\"");
    EXPECT_EQ(styled(polygon, "stroke", root), "auto");
}

TEST(ShapeElements, CopiesKeepTheirOwnVertices) {
    Shapes shapes;
    Content polygon =
        shapes.make(PolygonElem::record(), {Arg(Value(array_from_pair(pt(0), pt(0)))),
                                            Arg(Value(array_from_pair(pt(1), pt(0)))),
                                            Arg(Value(array_from_pair(pt(1), pt(1))))});
    Content copy = polygon;
    // The copy must have its own fields before the write, or the fourth vertex would appear in the
    // original as well.
    content_fields_mut<PolygonElem>(copy).vertices.push_back({});
    EXPECT_EQ(content_as<PolygonElem>(polygon)->vertices.size(), 3u);
    EXPECT_EQ(content_as<PolygonElem>(copy)->vertices.size(), 4u);
}

TEST(ShapeElements, CurvesAndPathsOwnWhatTheyHold) {
    Shapes shapes;
    Content piece =
        shapes.make(CurveLineElem::record(), {Arg(Value(array_from_pair(pt(5), pt(0))))});
    // Held in an optional so that the original can be destroyed before the copy is read. The same
    // piece is passed twice and must give two components.
    std::optional<Content> curve =
        shapes.make(CurveElem::record(), {Arg(Value(piece)), Arg(Value(piece))});
    Content copy = *curve;
    // From here on only the copy keeps the components alive, and the checks read down into a
    // nested element.
    curve.reset();
    const CurveElem& kept = *content_as<CurveElem>(copy);
    ASSERT_EQ(kept.components.size(), 2u);
    EXPECT_EQ(kept.components[1].kind, CurvePiece::Kind::Line);
    EXPECT_EQ(content_as<CurveLineElem>(kept.components[1].element)->end.x.length, Length::pt(5));

    // The same check as for polygons, on the path's list of vertices.
    Content path = shapes.make(PathElem::record(), {Arg(Value(array_from_pair(pt(0), pt(0))))});
    Content changed = path;
    content_fields_mut<PathElem>(changed).vertices.push_back({});
    EXPECT_EQ(content_as<PathElem>(path)->vertices.size(), 1u);
    EXPECT_EQ(content_as<PathElem>(changed)->vertices.size(), 2u);
}

TEST(ShapeElements, PathControlOffsets) {
    using Kind = PathVertexInput::Kind;
    // Mixes an absolute x with a ratio for y, so mirroring has to negate both parts of a relative
    // length.
    const CurvePoint control{Relative::from_length(Length::pt(5)),
                             Relative::from_ratio(Ratio::from(0.5))};
    const CurvePoint other{Relative::from_length(Length::pt(1)), Relative()};
    // After the kind come the vertex and two control points. A plain vertex uses neither point, so
    // its offsets are zero.
    PathVertexInput plain{Kind::Vertex, {}, {}, {}};
    // Only the first control point is given and the second stays zero. The outgoing offset must
    // therefore be computed from the first: 5pt becomes -5pt and 0.5 becomes -0.5.
    PathVertexInput mirrored{Kind::MirroredControlPoint, {}, control, {}};
    // With both points given, each is returned as it stands: an outgoing x of 1pt comes from other
    // and is not the mirrored -5pt.
    PathVertexInput both{Kind::AllControlPoints, {}, control, other};
    EXPECT_TRUE(plain.incoming().x.is_zero() && plain.outgoing().y.is_zero());
    EXPECT_EQ(mirrored.incoming().x.length, Length::pt(5));
    EXPECT_EQ(mirrored.outgoing().x.length, Length::pt(-5));
    EXPECT_EQ(mirrored.outgoing().y.ratio, Ratio::from(-0.5));
    EXPECT_EQ(both.incoming().x.length, Length::pt(5));
    EXPECT_EQ(both.outgoing().x.length, Length::pt(1));
}

}  // namespace
}  // namespace quorel
