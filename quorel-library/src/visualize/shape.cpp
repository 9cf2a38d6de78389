/*
 * Measures, prints and hashes a shape, whose geometry is a line's end point, a rectangle's size or
 * a curve, and casts the fill rule to and from its string names. The measuring, printing and
 * hashing code tests for the point and the size and takes the curve as what is left, so a fourth
 * kind of geometry would need a branch in all three. The fill rule casts share one name table,
 * indexed by the enum's value.
 */
#include "quorel/visualize/shape.hpp"

#include <array>

#include "quorel/utils/hasher128.hpp"
#include "quorel/visualize/color_repr.hpp"

namespace quorel {

Dimensions geometry_bounding_size(const ShapeGeometry& geometry) {
    // The end point is taken with its sign, so a line to (-10, 5) has a width of -10.
    if (const Point* end = std::get_if<Point>(&geometry)) return {end->x, end->y};
    if (const Dimensions* size = std::get_if<Dimensions>(&geometry)) return *size;
    CurveBox box = curve_bbox(std::get<Curve>(geometry));
    // A minimum above the maximum marks a box that holds nothing. Without this test a min.x of 5
    // and a max.x of 3 would give a width of -2.
    if (box.min.x > box.max.x || box.min.y > box.max.y) return Dimensions::zero();
    return {box.max.x - box.min.x, box.max.y - box.min.y};
}

std::string debug_shape(const Shape& shape) {
    std::string out = "Shape { geometry: ";
    if (const Point* end = std::get_if<Point>(&shape.geometry)) {
        out += "Line(" + end->debug() + ")";
    } else if (const Dimensions* size = std::get_if<Dimensions>(&shape.geometry)) {
        out += "Rect(" + size->debug() + ")";
    } else {
        out += "Curve(" + debug_curve(std::get<Curve>(shape.geometry)) + ")";
    }
    out += ", fill: ";
    if (!shape.fill) {
        out += "None";
    } else if (const Color* color = std::get_if<Color>(&*shape.fill)) {
        out += "Some(" + debug_color(*color) + ")";
    } else {
        out += "Some(" + repr_paint(*shape.fill) + ")";
    }
    out += ", fill_rule: ";
    out += shape.fill_rule == FillRuleMode::NonZero ? "NonZero" : "EvenOdd";
    out += ", stroke: ";
    if (shape.stroke) {
        out += "Some(";
        debug_fixed_stroke(out, *shape.stroke);
        out += ")";
    } else {
        out += "None";
    }
    out += " }";
    return out;
}

namespace {

// The position in this table is the enum's value, in both directions of the cast, so names and
// docs must keep the order of FillRuleMode.
constexpr std::array<std::string_view, 2> kFillRuleNames{"non-zero", "even-odd"};
constexpr std::array<std::string_view, 2> kFillRuleDocs{
    "Specifies that \"inside\" is computed by a non-zero sum of signed edge crossings.",
    "Specifies that \"inside\" is computed by an odd number of edge crossings.",
};

std::optional<FillRuleMode> fill_rule_of(const Value& value) {
    const auto* text = value.get_if<SharedString>();
    if (!text) return std::nullopt;
    for (std::size_t i = 0; i < kFillRuleNames.size(); ++i)
        if (text->view() == kFillRuleNames[i]) return static_cast<FillRuleMode>(i);
    return std::nullopt;
}

}  // namespace

std::string_view fill_rule_name(FillRuleMode mode) {
    return kFillRuleNames[static_cast<std::size_t>(mode)];
}

AcceptedInput Castable<FillRuleMode>::input() {
    return union_of_accepted_inputs(AcceptedInput::of_string(kFillRuleNames[0], kFillRuleDocs[0]),
                                    AcceptedInput::of_string(kFillRuleNames[1], kFillRuleDocs[1]));
}
bool Castable<FillRuleMode>::can_cast(const Value& value) {
    return fill_rule_of(value).has_value();
}
HintedMessageResult<FillRuleMode> Castable<FillRuleMode>::cast_from_value(Value value) {
    if (auto mode = fill_rule_of(value)) return *mode;
    return std::unexpected(describe_cast_error(input(), value));
}
Value Castable<FillRuleMode>::into_value(FillRuleMode value) {
    return Value(SharedString(fill_rule_name(value)));
}

void hash(Hasher128& h, const Shape& shape) {
    // The kind goes in first, so that a line to (10, 5) and a rectangle of 10 by 5 feed different
    // data although their numbers agree.
    h.write_u64(shape.geometry.index());
    if (const auto* end = std::get_if<Point>(&shape.geometry)) {
        h.write_f64(end->x.to_raw());
        h.write_f64(end->y.to_raw());
    } else if (const auto* size = std::get_if<Dimensions>(&shape.geometry)) {
        h.write_f64(size->width.to_raw());
        h.write_f64(size->height.to_raw());
    } else {
        hash(h, std::get<Curve>(shape.geometry));
    }
    // The 0 or 1 keeps an absent fill apart from a present one, and so does the flag for the
    // stroke below.
    h.write_u64(shape.fill ? 1 : 0);
    if (shape.fill) hash_paint(*shape.fill, h);
    h.write_u64(static_cast<uint64_t>(shape.fill_rule));
    h.write_u64(shape.stroke ? 1 : 0);
    if (shape.stroke) hash_fixed_stroke(*shape.stroke, h);
}

}  // namespace quorel
