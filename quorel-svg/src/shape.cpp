// Shapes as `path` elements, path data, and the attributes of fills and
// strokes: solid colours as text, gradients and tilings as references to
// shared definitions.
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "quorel/foundations/hash.hpp"
#include "quorel/utils/memo.hpp"
#include "quorel/utils/no_destructor.hpp"
#include "quorel/visualize/color_methods.hpp"
#include "writer.hpp"

namespace quorel::svg {

namespace {

// Replaces NaN, such as 0 / 0 from an empty box, with 0. Infinities are passed on unchanged.
double finite_or_zero(double v) {
    return std::isnan(v) ? 0.0 : v;
}

// A size with each empty axis replaced by 1 pt, so that paints stay finite.
Dimensions paint_box(Dimensions size) {
    // A horizontal line of 100 pt has a box of 100 by 0. Made 100 by 1, it has the ratio 100
    // instead of a division by zero, and scale_pt yields a matrix that does not flatten the
    // gradient to nothing.
    if (size.width.is_zero()) size.width = AbsoluteLength::pt(1.0);
    if (size.height.is_zero()) size.height = AbsoluteLength::pt(1.0);
    return size;
}

// Stretches the unit square in which gradients are defined to a box in points: for 200 by 100 pt,
// the corner (1, 1) goes to (200, 100).
Transform scale_pt(Dimensions size) {
    return Transform::scale(Ratio::from(size.width.to_pt()), Ratio::from(size.height.to_pt()));
}

// Without an inverse (a transform squashed flat) the paint stays unplaced.
Transform inverse_or_identity(const Transform& transform) {
    return transform.invert().value_or(Transform::identity());
}

// False for either placement when the setting is automatic. The caller thereby picks the default
// through the placement it asks about: shapes ask for Parent and so default to themselves, text
// asks for Self_ and so defaults to the parent.
bool relative_to(const Smart<RelativePlacement>& relative, RelativePlacement placement) {
    return relative.custom && *relative.custom == placement;
}

// Gives the value of a fill or stroke attribute. A colour becomes text directly; a gradient or
// tiling is registered in the writer's tables as a side effect, and the result is the url of its
// entry. The width and height do not place the paint, which is the transform's task.
std::string paint_text(SvgPageWriter& writer, const Paint& paint, AbsoluteLength width,
                       AbsoluteLength height, const Transform& transform) {
    if (const Color* color = std::get_if<Color>(&paint)) return svg_color_text(*color);
    if (const Gradient* gradient = std::get_if<Gradient>(&paint))
        return gradient_reference(writer, *gradient, width, height, transform).url();
    return tiling_reference(writer, std::get<Tiling>(paint), width, height, transform).url();
}

// Feeds the six coefficients into the key of a reference, so that uses of one paint under the same
// transform share an entry. Leaving one out would merge uses that are placed differently.
void hash_transform(Hasher128& h, const Transform& t) {
    h.write_f64(t.sx.get());
    h.write_f64(t.ky.get());
    h.write_f64(t.kx.get());
    h.write_f64(t.sy.get());
    h.write_f64(t.tx.to_raw());
    h.write_f64(t.ty.to_raw());
}

// Brings a hue in degrees into the range above -180 up to and including 180. For 270 the ceil
// gives 1 and the result is -90; 180 stays 180, and -180 becomes 180.
float hue_text_value(float hue) {
    return hue - 360.0f * std::ceil((hue + 180.0f) / 360.0f - 1.0f);
}

// Builds the path data that geometry_to_path caches. The result may depend on nothing but the
// geometry, as it is reused for equal geometries wherever they stand; the position belongs in the
// transform attribute.
std::string geometry_to_path_uncached(const ShapeGeometry& geometry) {
    if (const Curve* curve = std::get_if<Curve>(&geometry)) return curve_to_path(Point{}, *curve);
    SvgPathBuilder builder = SvgPathBuilder::at(0, 0);
    // Prints nothing, since the offset is zero, but records the start of the subpath in the
    // builder.
    builder.move_to(0, 0);
    if (const Point* end = std::get_if<Point>(&geometry)) {
        builder.line_to(float(end->x.to_pt()), float(end->y.to_pt()));
        return builder.take();
    }
    const Dimensions& size = std::get<Dimensions>(geometry);
    const float w = float(size.width.to_pt()), h = float(size.height.to_pt());
    // Goes down, right and up, and lets Z draw the top edge. A rectangle 30 pt wide and 20 pt high
    // gives v 20, h 30, v -20 and Z after the opening M.
    builder.line_to(0, h);
    builder.line_to(w, h);
    builder.line_to(w, 0);
    return builder.take() + "Z ";
}

}  // namespace

// --- Path data ------------------------------------------------------------------

SvgPathBuilder SvgPathBuilder::at(double x, double y, double scale) {
    SvgPathBuilder builder;
    // The origin goes into the text but not into current_x_ and current_y_, so later points are
    // measured from it and the whole path moves with it. It is also not multiplied by the scale.
    builder.path_ = "M " + format_number(x) + " " + format_number(y);
    builder.scale_ = scale;
    return builder;
}

// Starts without an M, so the first move_to has to supply the opening command. SVG reads a
// relative m at the very start of path data as absolute, which makes that work.
SvgPathBuilder SvgPathBuilder::empty() {
    return SvgPathBuilder();
}

// Returns the scaled point together with its offset from the current point. The current point is
// already scaled, so the scale must not be applied to it again; it is held in raw length units and
// converted back to points here.
SvgPathBuilder::Target SvgPathBuilder::target(float x, float y) const {
    const float k = float(scale_);
    const float tx = x * k, ty = y * k;
    return {tx, ty, tx - float(current_x_ / AbsoluteLength::kRawPerPt),
            ty - float(current_y_ / AbsoluteLength::kRawPerPt)};
}

// Expects coordinates that target has already scaled. NaN is stored as 0, because one bad point
// would otherwise make the offset of each later point NaN too.
void SvgPathBuilder::set_current(float x, float y) {
    current_x_ = finite_or_zero(double(x) * AbsoluteLength::kRawPerPt);
    current_y_ = finite_or_zero(double(y) * AbsoluteLength::kRawPerPt);
}

// Prints an offset without moving the current point. Curves rely on this: SVG measures control
// points and end point alike from the start of the segment, so the callers move on with
// set_current after the last pair.
void SvgPathBuilder::relative(float x, float y) {
    const Target t = target(x, y);
    path_ += format_number(t.dx);
    path_ += ' ';
    path_ += format_number(t.dy);
    path_ += ' ';
}

void SvgPathBuilder::move_to(float x, float y) {
    const Target t = target(x, y);
    // A move of no length is left out, as the opening M already stands there.
    if (t.dx != 0 || t.dy != 0) {  // NaN is not zero
        path_ += "m ";
        relative(x, y);
    }
    set_current(t.x, t.y);
    // close returns to this point, so it is recorded even when no command was printed.
    start_x_ = current_x_;
    start_y_ = current_y_;
}

// Picks the shortest command: h or v when one offset is zero, l when neither is, and nothing for a
// line of no length. From (0, 0), a line to (5, 0) becomes h 5.
void SvgPathBuilder::line_to(float x, float y) {
    const Target t = target(x, y);
    if (t.dx != 0) {
        if (t.dy != 0) {
            path_ += "l ";
            relative(x, y);
        } else {
            path_ += "h " + format_number(t.dx) + " ";
        }
    } else if (t.dy != 0) {
        path_ += "v " + format_number(t.dy) + " ";
    }
    set_current(t.x, t.y);
}

void SvgPathBuilder::quad_to(float x1, float y1, float x, float y) {
    const Target end = target(x, y);
    path_ += "q ";
    relative(x1, y1);
    relative(x, y);
    set_current(end.x, end.y);
}

// From (10, 10), with controls (10, 20) and (20, 20) and end (20, 10), this prints the pairs 0 10,
// 10 10 and 10 0. The three are offsets from (10, 10), not from one another.
void SvgPathBuilder::curve_to(float x1, float y1, float x2, float y2, float x, float y) {
    const Target end = target(x, y);
    path_ += "c ";
    relative(x1, y1);
    relative(x2, y2);
    relative(x, y);
    set_current(end.x, end.y);
}

void SvgPathBuilder::arc(float rx, float ry, float rotation, unsigned large_arc, unsigned sweep,
                         float x, float y) {
    const float k = float(scale_);
    const Target end = target(x, y);
    path_ += "a ";
    // The radii are lengths and take the scale; the rotation is an angle and does not.
    for (float v : {rx * k, ry * k, rotation}) path_ += format_number(v) + " ";
    path_ += std::to_string(large_arc) + " " + std::to_string(sweep) + " ";
    relative(x, y);
    set_current(end.x, end.y);
}

void SvgPathBuilder::close() {
    path_ += "Z ";
    // After Z, SVG puts the pen back at the start of the subpath. The builder has to follow, or
    // the next relative command would be off by the distance between end and start.
    current_x_ = start_x_;
    current_y_ = start_y_;
}

// The origin becomes the opening M and the segments follow as relative commands, so the same curve
// at another origin differs in that first command alone. A curve that begins with a move to (0, 0)
// prints no extra m.
std::string curve_to_path(Point origin, const Curve& curve) {
    SvgPathBuilder builder = SvgPathBuilder::at(origin.x.to_pt(), origin.y.to_pt());
    auto pt = [](AbsoluteLength v) { return float(v.to_pt()); };
    for (const CurveSegment& segment : curve.segments) {
        if (const CurveMove* move = std::get_if<CurveMove>(&segment)) {
            builder.move_to(pt(move->to.x), pt(move->to.y));
        } else if (const CurveLine* line = std::get_if<CurveLine>(&segment)) {
            builder.line_to(pt(line->to.x), pt(line->to.y));
        } else if (const CurveCubic* cubic = std::get_if<CurveCubic>(&segment)) {
            builder.curve_to(pt(cubic->control1.x), pt(cubic->control1.y), pt(cubic->control2.x),
                             pt(cubic->control2.y), pt(cubic->end.x), pt(cubic->end.y));
        } else {
            builder.close();
        }
    }
    return builder.take();
}

SharedString geometry_to_path(const ShapeGeometry& geometry) {
    // Shared by the calls of the whole process, which works because the path text depends on the
    // geometry alone and not on the writer or the page.
    static NoDestructor<MemoCache<SharedString>> cache;
    const Hash128 key = key_hash([&](Hasher128& h) {
        // The variant index keeps kinds apart whose numbers agree: a line to (10, 20) and a
        // rectangle of 10 by 20 would otherwise share a key and a path.
        h.write_u64(geometry.index());
        if (const Point* end = std::get_if<Point>(&geometry)) {
            h.write_f64(end->x.to_raw());
            h.write_f64(end->y.to_raw());
        } else if (const Dimensions* size = std::get_if<Dimensions>(&geometry)) {
            h.write_f64(size->width.to_raw());
            h.write_f64(size->height.to_raw());
        } else {
            hash(h, std::get<Curve>(geometry));
        }
    });
    return cache->call(key, [&] { return SharedString(geometry_to_path_uncached(geometry)); });
}

// --- Shapes -----------------------------------------------------------------------

void write_shape(SvgPageWriter& writer, const SvgWriteState& state, const Shape& shape) {
    XmlWriter& xml = writer.xml;
    xml.start_element("path");
    xml.write_attribute("class", "quorel-shape");
    const Dimensions geometry_box = paint_box(geometry_bounding_size(shape.geometry));
    // Chooses the box whose ratio goes into the gradient's definition. It must follow the same
    // rule as shape_paint_transform, which scales the unit square to that very box; if the two
    // differed, the angle would be adjusted for the wrong shape.
    auto box_for = [&](const Paint& paint) {
        const Gradient* gradient = std::get_if<Gradient>(&paint);
        if (gradient && relative_to(gradient_relative(*gradient), RelativePlacement::Parent))
            return state.size;
        return geometry_box;
    };
    if (!shape.fill) {
        // Has to be written out, because SVG fills a path with black when the attribute is
        // missing.
        xml.write_attribute("fill", "none");
    } else {
        const Dimensions box = box_for(*shape.fill);
        write_fill(writer, *shape.fill, shape.fill_rule, box.width, box.height,
                   shape_paint_transform(state, *shape.fill, shape));
    }
    if (shape.stroke) {
        const Dimensions box = box_for(shape.stroke->paint);
        write_stroke(writer, *shape.stroke, box.width, box.height,
                     shape_paint_transform(state, shape.stroke->paint, shape));
    }
    if (!state.transform.is_identity())
        xml.write_attribute("transform", matrix_text(state.transform));
    // The string is a temporary that lives until the end of this statement, so its view must not
    // be kept beyond the call.
    xml.write_attribute("d", geometry_to_path(shape.geometry).view());
    xml.end_element();
}

void write_fill(SvgPageWriter& writer, const Paint& paint, FillRuleMode rule, AbsoluteLength width,
                AbsoluteLength height, const Transform& paint_transform) {
    // The text is made before the attribute is begun, because a tiling writes its body through
    // writer.xml, swapped for the moment, while the element here is still open.
    const std::string text = paint_text(writer, paint, width, height, paint_transform);
    writer.xml.write_attribute("fill", text);
    writer.xml.write_attribute("fill-rule", rule == FillRuleMode::EvenOdd ? "evenodd" : "nonzero");
}

void write_stroke(SvgPageWriter& writer, const FixedStroke& stroke, AbsoluteLength width,
                  AbsoluteLength height, const Transform& paint_transform) {
    const std::string text = paint_text(writer, stroke.paint, width, height, paint_transform);
    XmlWriter& xml = writer.xml;
    xml.write_attribute("stroke", text);
    xml.write_attribute("stroke-width", format_pt(stroke.thickness));
    xml.write_attribute("stroke-linecap", stroke.cap == StrokeCap::Round    ? "round"
                                          : stroke.cap == StrokeCap::Square ? "square"
                                                                            : "butt");
    xml.write_attribute("stroke-linejoin", stroke.join == StrokeJoin::Round   ? "round"
                                           : stroke.join == StrokeJoin::Bevel ? "bevel"
                                                                              : "miter");
    xml.write_attribute("stroke-miterlimit", format_number(stroke.miter_limit.get()));
    if (stroke.dash) {
        xml.write_attribute("stroke-dashoffset", format_pt(stroke.dash->phase));
        // Joins the dash lengths with single spaces, so 3 pt and 2 pt give 3 2. The separator is
        // added in front of each length but the first.
        std::string lengths;
        for (AbsoluteLength length : stroke.dash->array) {
            if (!lengths.empty()) lengths += ' ';
            lengths += format_pt(length);
        }
        xml.write_attribute("stroke-dasharray", lengths);
    }
}

// --- Paint placement ----------------------------------------------------------------

Transform shape_paint_transform(const SvgWriteState& state, const Paint& paint,
                                const Shape& shape) {
    if (const Gradient* gradient = std::get_if<Gradient>(&paint)) {
        // The path element carries state.transform, which would move its paint along with it. The
        // inverse cancels that. For a shape at (30, 40) in a parent of 200 by 100 pt, the unit
        // square is scaled to 200 by 100 and shifted by (-30, -40), which puts it back at the
        // parent's origin.
        if (relative_to(gradient_relative(*gradient), RelativePlacement::Parent))
            return transform_concat(inverse_or_identity(state.transform), scale_pt(state.size));
        // Relative to the shape itself, the gradient fills the bounding size from the shape's own
        // origin, and moves with the shape.
        return scale_pt(paint_box(geometry_bounding_size(shape.geometry)));
    }
    if (const Tiling* tiling = std::get_if<Tiling>(&paint)) {
        // Tilings are defined in points, not in a unit square, so they need no scale: the inverse
        // alone pins them to the parent.
        if (relative_to(tiling_relative(*tiling), RelativePlacement::Parent))
            return inverse_or_identity(state.transform);
    }
    return Transform::identity();
}

// The counterpart of shape_paint_transform for text, with the opposite default: unless the paint
// asks for Self_, it is laid out over the parent, so that neighbouring runs continue one gradient
// or tiling.
Transform text_paint_transform(const SvgWriteState& state, const Paint& paint) {
    if (const Gradient* gradient = std::get_if<Gradient>(&paint)) {
        if (relative_to(gradient_relative(*gradient), RelativePlacement::Self_))
            return Transform::identity();
        return transform_concat(inverse_or_identity(state.transform), scale_pt(state.size));
    }
    if (const Tiling* tiling = std::get_if<Tiling>(&paint)) {
        if (relative_to(tiling_relative(*tiling), RelativePlacement::Self_))
            return Transform::identity();
        return inverse_or_identity(state.transform);
    }
    return Transform::identity();
}

// Registers in two steps: a definition per gradient and ratio, then a reference per definition and
// transform. Squares of 50 and 100 pt with the same gradient both have ratio 1, so they share the
// definition, with its many stops, and get two small references.
DedupId gradient_reference(SvgPageWriter& writer, const Gradient& gradient, AbsoluteLength width,
                           AbsoluteLength height, const Transform& transform) {
    const double ratio = finite_or_zero(width / height);
    const DedupId id = writer.gradients.insert(key_hash([&](Hasher128& h) {
                                                   hash_gradient(gradient, h);
                                                   // Part of the key because linear and conic
                                                   // definitions adjust their angle by it, so the same
                                                   // gradient on boxes of different ratio gives
                                                   // different text.
                                                   h.write_f64(ratio);
                                               }),
                                               [&] {
                                                   return GradientEntry{gradient, ratio};
                                               });
    // Without a transform the definition can be used directly, and no reference is registered.
    if (transform.is_identity()) return id;
    return writer.gradient_refs.insert(
        key_hash([&](Hasher128& h) {
            hash(h, id);
            hash_transform(h, transform);
        }),
        [&] {
            return GradientReference{transform, id, gradient_kind(gradient)};
        });
}

DedupId tiling_reference(SvgPageWriter& writer, const Tiling& tiling, AbsoluteLength width,
                         AbsoluteLength height, const Transform& transform) {
    const Dimensions size = tiling_size(tiling), spacing = tiling_spacing(tiling);
    const Dimensions cell{size.width + spacing.width, size.height + spacing.height};
    // The body is written once here, into a writer of its own whose text is
    // dropped, so that everything it uses is registered before the tiling's
    // definition writes it again.
    {
        XmlWriter own;
        // Swapping exchanges the contents while writer.xml stays the same object, so the
        // references to it held by callers remain valid. The second swap brings back their
        // half-written element just as it was.
        std::swap(own, writer.xml);
        write_frame(writer, SvgWriteState{Transform::identity(), cell}, tiling_frame(tiling));
        std::swap(own, writer.xml);
    }
    // Inserted after the body has been written, so a tiling used inside this one is registered
    // before it.
    const DedupId id = writer.tilings.insert(
        key_hash([&](Hasher128& h) { hash_tiling(tiling, h); }), [&] { return tiling; });
    return writer.tiling_refs.insert(
        key_hash([&](Hasher128& h) {
            hash(h, id);
            hash_transform(h, transform);
        }),
        [&] {
            return TilingReference{transform, finite_or_zero(cell.width.to_pt() / width.to_pt()),
                                   finite_or_zero(cell.height.to_pt() / height.to_pt()), id};
        });
}

// --- Colours ------------------------------------------------------------------------

std::string svg_color_text(const Color& color) {
    // Reads the four stored components, the last being alpha. An alpha of exactly 1 is left out of
    // the text.
    const auto& c = color.c;
    const bool opaque = c[3] == 1.0f;
    auto f3 = [](float v) { return format_fixed(v, 3); };
    auto f5 = [](float v) { return format_fixed(v, 5); };
    switch (color.kind) {
        case ColorKind::Luma:
        case ColorKind::Rgb:
        case ColorKind::Cmyk:
        case ColorKind::Hsv:
            return color_to_hex(color);
        case ColorKind::Oklab: {
            // The first component is a fraction and is printed as a percentage: 0.5 becomes
            // 50.000%. The other two are printed as they are.
            std::string out = "oklab(" + f3(c[0] * 100.0f) + "% " + f5(c[1]) + " " + f5(c[2]);
            if (!opaque) out += " / " + f5(c[3]);
            return out + ")";
        }
        case ColorKind::Oklch: {
            // The hue is printed in the range that hue_text_value gives, so a stored 270 reads
            // -90.000deg. Alpha has three decimals here, and five in the other forms.
            std::string out = "oklch(" + f3(c[0] * 100.0f) + "% " + f5(c[1]) + " " +
                              f3(hue_text_value(c[2])) + "deg";
            if (!opaque) out += " / " + f3(c[3]);
            return out + ")";
        }
        case ColorKind::LinearRgb: {
            std::string out = "color(srgb-linear " + f5(c[0]) + " " + f5(c[1]) + " " + f5(c[2]);
            if (!opaque) out += " / " + f5(c[3]);
            return out + ")";
        }
        case ColorKind::Hsl: {
            // The hue comes first here and goes through the same wrapping; saturation and
            // lightness are fractions printed as percentages. The body is shared, and alpha
            // decides between hsl and hsla.
            std::string body = f3(hue_text_value(c[0])) + "deg " + f3(c[1] * 100.0f) + "% " +
                               f3(c[2] * 100.0f) + "%";
            if (opaque) return "hsl(" + body + ")";
            return "hsla(" + body + " / " + f5(c[3]) + ")";
        }
    }
    // The listed kinds have returned by now; this gives a value outside them a defined result.
    return color_to_hex(color);
}

}  // namespace quorel::svg
