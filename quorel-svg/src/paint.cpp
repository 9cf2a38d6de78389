// The definitions of gradients and tilings: linear and radial gradients with
// their stops, conic gradients as 360 wedges of two-stop subgradients,
// tilings as patterns of their body, and the references that place them.
#include <cmath>
#include <numbers>
#include <vector>

#include "quorel/foundations/hash.hpp"
#include "quorel/visualize/color_methods.hpp"
#include "quorel/visualize/gradient_support.hpp"
#include "writer.hpp"

namespace quorel::svg {

namespace {

// Turns NaN into 0 and passes other values through, infinities included. The stop and wedge
// arithmetic below goes through it so that NaN from an undefined operation, such as infinity minus
// infinity, does not reach the written text.
double nan_to_zero(double v) {
    return std::isnan(v) ? 0.0 : v;
}

// Writes one complete stop element. The gradient element around it must still be open, since SVG
// reads stops as children of the gradient.
void write_stop(XmlWriter& xml, double offset, const Color& color) {
    xml.start_element("stop");
    xml.write_attribute("offset", repr_ratio(Ratio::from(offset)));
    xml.write_attribute("stop-color", color_to_hex(color));
    xml.end_element();
}

// Anti-aliased gradients get sampled stops between the given ones, so that
// the viewer's interpolation follows the gradient's own colour space.
void write_gradient_stops(XmlWriter& xml, const Gradient& gradient) {
    // Works pair by pair: the first stop of a pair, the samples between, then the second. An inner
    // stop is thus written twice, as the end of one pair and the start of the next, with the same
    // offset and colour, which leaves the picture unchanged.
    const auto& stops = gradient_stops(gradient);
    const std::size_t n = stops.size();
    // Guards the division by n below. A single stop passes this test but forms no pair, so nothing
    // is written for it either.
    if (n == 0) return;
    // m counts the stops written per pair, both ends included, so that a gradient totals about
    // 256. Two stops give m = 128, three give 85 for each of the two pairs. The lower bound of 2
    // means no samples between; it applies without anti-aliasing and also above 128 stops, where
    // 256 / n falls to 1.
    const std::size_t m = gradient_anti_alias(gradient) ? std::max<std::size_t>(256 / n, 2) : 2;
    // Testing k + 1 < n rather than k < n - 1 keeps the unsigned arithmetic from wrapping.
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const GradientStop& first = stops[k];
        const GradientStop& second = stops[k + 1];
        write_stop(xml, first.offset.get(), first.color);
        const double o1 = first.offset.get(), o2 = second.offset.get();
        // Runs over the inner positions, since the two ends are written outside the loop. With m =
        // 128 that is i = 1 to 126, and the sample lies at o1 + (o2 - o1) * i / 127. As m is at
        // least 2, the divisor m - 1 is never zero.
        for (std::size_t i = 1; i + 1 < m; ++i) {
            const double spread = nan_to_zero(nan_to_zero(o2 - o1) * double(i));
            const double t = nan_to_zero(o1 + nan_to_zero(spread / double(m - 1)));
            write_stop(xml, t, gradient_sample_at(gradient, SamplePosition{Ratio::from(t)}));
        }
        write_stop(xml, second.offset.get(), second.color);
    }
}

// Writes the gradient line in the coordinates of a unit square. The scale to the real box comes
// later, through the transform of a reference, so boxes of different size but equal ratio can
// share this definition.
void write_linear(SvgPageWriter& writer, const DedupId& id, const LinearGradient& linear,
                  const Gradient& gradient, double ratio) {
    XmlWriter& xml = writer.xml;
    xml.start_element("linearGradient");
    xml.write_attribute("id", id.text());
    xml.write_attribute("spreadMethod", "pad");
    xml.write_attribute("gradientUnits", "userSpaceOnUse");
    // The box is squeezed into the unit square here and stretched again by the reference, which
    // would turn a slanted line. The angle is therefore adjusted for the ratio of width to height
    // first.
    const double theta = gradient_angle_for_aspect(linear.angle.to_rad(), ratio);
    const double s = std::sin(theta), c = std::cos(theta);
    // This is the extent of the unit square along the direction (c, s), so the line spans the
    // square from corner to corner. At 45 degrees len is about 1.414 and the end lands on (1, 1);
    // at 0 degrees len is 1 and the end is (1, 0).
    const double len = std::fabs(s) + std::fabs(c);
    // fmod keeps the sign of its first operand, so a negative angle needs a turn added before the
    // quadrant tests below.
    double d = std::fmod(theta / Angle::kRadPerDeg, 360.0);
    if (d < 0) d += 360.0;
    double x1 = 0, y1 = 0, x2 = c * len, y2 = s * len;
    // The line starts at the corner its direction points away from, and start and end shift
    // together. Up to 90 degrees that is (0, 0) and nothing moves. At 135 degrees the start is (1,
    // 0), and the end moves from (-1, 1) to (0, 1).
    if (d <= 90) {
    } else if (d <= 180) {
        x1 = 1, x2 += 1;
    } else if (d <= 270) {
        x1 = 1, y1 = 1, x2 += 1, y2 += 1;
    } else {
        y1 = 1, y2 += 1;
    }
    xml.write_attribute("x1", format_number(x1));
    xml.write_attribute("y1", format_number(y1));
    xml.write_attribute("x2", format_number(x2));
    xml.write_attribute("y2", format_number(y2));
    write_gradient_stops(xml, gradient);
    xml.end_element();
}

// Centre, focus and radii are fractions of the unit square, as in the linear case. No ratio is
// needed: the reference's transform stretches the circle with the box.
void write_radial(SvgPageWriter& writer, const DedupId& id, const RadialGradient& radial,
                  const Gradient& gradient) {
    XmlWriter& xml = writer.xml;
    xml.start_element("radialGradient");
    xml.write_attribute("id", id.text());
    xml.write_attribute("spreadMethod", "pad");
    xml.write_attribute("gradientUnits", "userSpaceOnUse");
    xml.write_attribute("cx", format_number(radial.center.x.get()));
    xml.write_attribute("cy", format_number(radial.center.y.get()));
    xml.write_attribute("r", format_number(radial.radius.get()));
    xml.write_attribute("fx", format_number(radial.focal_center.x.get()));
    xml.write_attribute("fy", format_number(radial.focal_center.y.get()));
    xml.write_attribute("fr", format_number(radial.focal_radius.get()));
    write_gradient_stops(xml, gradient);
    xml.end_element();
}

// A conic gradient has no SVG form of its own: a pattern of one-degree
// wedges round the centre, each a linear gradient between the colours at its
// two edges.
void write_conic_pattern(SvgPageWriter& writer, const DedupId& id, const ConicGradient& conic,
                         const Gradient& gradient, double ratio) {
    // Opens the pattern and returns with it still open; write_gradient_defs closes it. The wedges
    // are registered in writer.subgradients, so that table has to be written after this has run.
    XmlWriter& xml = writer.xml;
    xml.start_element("pattern");
    xml.write_attribute("id", id.text());
    // One tile covers -0.5 to 1.5 on both axes of the gradient's unit square, while its content is
    // drawn in a viewBox of side 1. The place lambda below converts between the two, and must
    // change along with these numbers.
    xml.write_attribute("viewBox", "0 0 1 1");
    xml.write_attribute("preserveAspectRatio", "none");
    xml.write_attribute("patternUnits", "userSpaceOnUse");
    xml.write_attribute("width", "2");
    xml.write_attribute("height", "2");
    xml.write_attribute("x", "-0.5");
    xml.write_attribute("y", "-0.5");

    constexpr float kTurn = 6.2831855f;
    // Brings the angle into one turn, adding a turn when fmod returns a negative remainder.
    float a = std::fmod(float(gradient_angle_for_aspect(conic.angle.to_rad(), ratio)), kTurn);
    if (a < 0) a += kTurn;
    const float cx = float(conic.center.x.get()), cy = float(conic.center.y.get());
    // Maps a unit-square coordinate to the tile's viewBox: -0.5 becomes 0, 0.5 stays 0.5 and 1.5
    // becomes 1.
    auto place = [](float v) { return (v + 0.5f) * 0.5f; };
    const float delta = float(std::numbers::pi / 180.0);
    for (int i = 0; i < 360; ++i) {
        // Neighbouring wedges share an edge, since theta2 of one is computed just as theta1 of the
        // next. With a = 0, wedge 0 begins at the left of the centre, and wedge 90 begins straight
        // below it, because y grows downwards.
        const float theta1 = float(i) * delta - a;
        const float theta2 = float(i + 1) * delta - a;
        SvgPathBuilder path = SvgPathBuilder::empty();
        path.move_to(place(cx), place(cy));
        // The outer points lie two units from the centre. The farthest corner of the unit square
        // is at most about 1.414 from a centre inside it, so the wedges reach past the square.
        path.line_to(place(cx - 2.0f * std::cos(theta1)), place(cy + 2.0f * std::sin(theta1)));
        path.arc(2, 2, 0, 0, 1, place(cx - 2.0f * std::cos(theta2)),
                 place(cy + 2.0f * std::sin(theta2)));
        path.close();

        Subgradient wedge;
        wedge.center_x = conic.center.x.get();
        wedge.center_y = conic.center.y.get();
        wedge.start_angle = nan_to_zero(double(theta1));
        wedge.end_angle = nan_to_zero(double(theta2));
        // The colours are taken at the wedge's two edges, as i / 360 and (i + 1) / 360 of the
        // gradient. Wedge 0 runs from 0 to 1/360, wedge 359 from 359/360 to 1.
        wedge.start_color =
            gradient_sample_at(gradient, SamplePosition{Ratio::from(double(float(i) / 360.0f))});
        wedge.end_color = gradient_sample_at(
            gradient, SamplePosition{Ratio::from(double(float(i + 1) / 360.0f))});
        // The key covers the values that write_subgradient_defs prints, so equal wedges share one
        // definition. A new field that affects the output has to be hashed here as well.
        const DedupId wedge_id = writer.subgradients.insert(key_hash([&](Hasher128& h) {
                                                                h.write_f64(wedge.center_x);
                                                                h.write_f64(wedge.center_y);
                                                                h.write_f64(wedge.start_angle);
                                                                h.write_f64(wedge.end_angle);
                                                                hash_color(wedge.start_color, h);
                                                                hash_color(wedge.end_color, h);
                                                            }),
                                                            [&] { return wedge; });

        const std::string paint = wedge_id.url();
        xml.start_element("path");
        xml.write_attribute("d", path.text());
        xml.write_attribute("fill", paint);
        xml.write_attribute("stroke", paint);
        xml.write_attribute("stroke-width", "0");
        xml.write_attribute("shape-rendering", "optimizeSpeed");
        xml.end_element();
    }
}

}  // namespace

void write_gradient_defs(SvgPageWriter& writer) {
    XmlWriter& xml = writer.xml;
    xml.start_element("defs");
    xml.write_attribute("id", "gradients");
    // Conic gradients add subgradients, a table of their own, while this
    // one is walked.
    for (const auto& [id, entry] : writer.gradients.entries()) {
        // Gradients are stored once per ratio, which is why the ratio travels with the entry. The
        // radial form has no use for it.
        const Gradient& gradient = entry.gradient;
        if (const auto* linear = std::get_if<Rc<LinearGradient>>(&gradient.record)) {
            write_linear(writer, id, **linear, gradient, entry.ratio);
        } else if (const auto* radial = std::get_if<Rc<RadialGradient>>(&gradient.record)) {
            write_radial(writer, id, **radial, gradient);
        } else {
            write_conic_pattern(writer, id, *std::get<Rc<ConicGradient>>(gradient.record), gradient,
                                entry.ratio);
            // Closes the pattern that write_conic_pattern leaves open. The linear and radial
            // writers close their own elements, so this call belongs to this branch alone.
            xml.end_element();
        }
    }
    xml.end_element();
}

// Writes the placed uses of gradients. Such an element has no stops or coordinates of its own:
// through href it inherits them from the shared definition and adds just the transform.
void write_gradient_ref_defs(SvgPageWriter& writer) {
    XmlWriter& xml = writer.xml;
    xml.start_element("defs");
    xml.write_attribute("id", "gradient-refs");
    for (const auto& [id, reference] : writer.gradient_refs.entries()) {
        // The element has to be of the kind that the definition used, and a pattern names its
        // transform attribute differently. Conic gradients are defined as patterns, hence the
        // third case.
        switch (reference.kind) {
            case GradientKind::linear:
                xml.start_element("linearGradient");
                xml.write_attribute("gradientTransform", matrix_text(reference.transform));
                break;
            case GradientKind::radial:
                xml.start_element("radialGradient");
                xml.write_attribute("gradientTransform", matrix_text(reference.transform));
                break;
            case GradientKind::conic:
                xml.start_element("pattern");
                xml.write_attribute("patternTransform", matrix_text(reference.transform));
                break;
        }
        xml.write_attribute("id", id.text());
        // Both spellings are written because SVG 2 viewers read href while SVG 1.1 viewers know
        // xlink:href.
        xml.write_attribute("href", reference.gradient.href());
        xml.write_attribute("xlink:href", reference.gradient.href());
        xml.end_element();
    }
    xml.end_element();
}

void write_subgradient_defs(SvgPageWriter& writer) {
    XmlWriter& xml = writer.xml;
    xml.start_element("defs");
    xml.write_attribute("id", "subgradients");
    // This table is filled while conic gradients are written, so the loop must run after
    // write_gradient_defs. The colour space was already dealt with when the edges were sampled,
    // which is why two stops are enough here.
    for (const auto& [id, wedge] : writer.subgradients.entries()) {
        const float cx = float(wedge.center_x), cy = float(wedge.center_y);
        const float x1 = (2.0f - float(std::cos(wedge.start_angle))) + cx;
        const float y1 = float(std::sin(wedge.start_angle)) + cy;
        const float x2 = (2.0f - float(std::cos(wedge.end_angle))) + cx;
        const float y2 = float(std::sin(wedge.end_angle)) + cy;
        xml.start_element("linearGradient");
        xml.write_attribute("id", id.text());
        xml.write_attribute("gradientUnits", "objectBoundingBox");
        xml.write_attribute("x1", format_number(x1));
        xml.write_attribute("y1", format_number(y1));
        xml.write_attribute("x2", format_number(x2));
        xml.write_attribute("y2", format_number(y2));
        xml.start_element("stop");
        xml.write_attribute("offset", "0%");
        xml.write_attribute("stop-color", color_to_hex(wedge.start_color));
        xml.end_element();
        xml.start_element("stop");
        xml.write_attribute("offset", "100%");
        xml.write_attribute("stop-color", color_to_hex(wedge.end_color));
        xml.end_element();
        xml.end_element();
    }
    xml.end_element();
}

void write_tiling_defs(SvgPageWriter& writer) {
    XmlWriter& xml = writer.xml;
    xml.start_element("defs");
    xml.write_attribute("id", "tilings");
    // The bodies find their definitions registered already (they were
    // written once when the tilings were used); the list is taken first all
    // the same.
    const std::vector<std::pair<DedupId, Tiling>> tilings = writer.tilings.entries();
    for (const auto& [id, tiling] : tilings) {
        const Dimensions size = tiling_size(tiling), spacing = tiling_spacing(tiling);
        // The spacing belongs to the repeated cell, which leaves the gap at the right and bottom
        // of the body. A 10 pt square body with 2 pt spacing repeats every 12 pt.
        const Dimensions cell{size.width + spacing.width, size.height + spacing.height};
        const double w = cell.width.to_pt(), h = cell.height.to_pt();
        xml.start_element("pattern");
        xml.write_attribute("id", id.text());
        xml.write_attribute("width", format_number(w));
        xml.write_attribute("height", format_number(h));
        xml.write_attribute("patternUnits", "userSpaceOnUse");
        // The viewBox has the same extent as the pattern, up to rounding to three decimals, so the
        // body is drawn at its natural size in points.
        xml.write_attribute("viewBox", "0 0 " + format_fixed(w, 3) + " " + format_fixed(h, 3));
        // The state must match the one in tiling_reference, where the body was first written.
        // Equal state gives equal keys and so finds the existing ids; glyphs, clip paths and
        // gradients have been written out by now, and an entry new at this point would be missing
        // from the output.
        write_frame(writer, SvgWriteState{Transform::identity(), cell}, tiling_frame(tiling));
        xml.end_element();
    }
    xml.end_element();
}

void write_tiling_ref_defs(SvgPageWriter& writer) {
    XmlWriter& xml = writer.xml;
    xml.start_element("defs");
    xml.write_attribute("id", "tilings-refs");
    // Tiling uses get a reference even under an identity transform, unlike gradients, so this
    // table is the one that fills and strokes point at.
    for (const auto& [id, reference] : writer.tiling_refs.entries()) {
        xml.start_element("pattern");
        xml.write_attribute("patternTransform", matrix_text(reference.transform));
        xml.write_attribute("id", id.text());
        xml.write_attribute("href", reference.tiling.href());
        xml.write_attribute("xlink:href", reference.tiling.href());
        xml.end_element();
    }
    xml.end_element();
}

}  // namespace quorel::svg
