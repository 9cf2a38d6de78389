// A line, or a cross of two, struck through the centre of a piece of math.
// The struck piece keeps its class, italics correction, accent attachments
// and text-likeness, so spacing, scripts and accents treat it as before.
#include <cmath>

#include "context.hpp"
#include "quorel/foundations/func.hpp"
#include "quorel/layout/math/size.hpp"
#include "quorel/layout/transform.hpp"
#include "quorel/layout/value_conversions.hpp"
#include "quorel/math/cancel.hpp"
#include "quorel/text/text_props.hpp"
#include "quorel/utils/timing.hpp"
#include "quorel/visualize/shape.hpp"

namespace quorel::layout {

namespace {

// The settings of one stroke. A cross draws twice from the same value, so whatever differs between
// its two lines is passed to draw_cancel_line separately.
struct CancelLine {
    Relative length;
    FixedStroke stroke;
    Smart<CancelLineAngle> angle;
    NodeSpan span;
};

// An automatic angle gives the fallback and a fixed one is returned as it is. Otherwise the custom
// value is a function, called with the fallback as its one positional argument; a result that does
// not cast to an angle is an error at the element's span.
DiagResult<Angle> line_angle(PassContext& engine, const CancelLine& line, Angle fallback,
                             const StyleChain& styles) {
    if (line.angle.is_auto()) return fallback;
    if (const Angle* angle = std::get_if<Angle>(&*line.angle.custom)) return *angle;
    const Function& f = std::get<Function>(*line.angle.custom);
    Context context{std::nullopt, styles};
    SharedVector<ArgumentItem> items;
    items.push_back(ArgumentItem{std::nullopt, Value(fallback), f.span, f.span});
    Value value =
        QTRY(call_function(f, engine, context, Arguments::from_items(f.span, std::move(items))));
    return hinted_result_at_span(Castable<Angle>::cast_from_value(std::move(value)), line.span);
}

// A line through the origin of a frame of the body's size, turned clockwise
// from the vertical.
DiagResult<Frame> draw_cancel_line(PassContext& engine, const CancelLine& line, bool invert,
                                   Dimensions body, const StyleChain& styles) {
    const double w = body.width.to_raw();
    const double h = body.height.to_raw();
    // The diagonal's angle from the vertical: 45 degrees for a square body, about 18.4 for one 10
    // wide and 30 high. A zero height under a positive width divides to infinity and gives 90
    // degrees.
    double rising = std::atan(w / h);
    // A body with neither width nor height divides zero by zero, and the line then stays upright.
    if (std::isnan(rising)) rising = 0.0;
    Angle angle = QTRY(line_angle(engine, line, Angle::rad(rising), styles));
    // Negating mirrors the line about the vertical. It happens after the custom angle is resolved,
    // so an angle function is given the same default for both lines of a cross.
    if (invert) angle = Angle::rad(-angle.to_rad());

    const AbsoluteLength diagonal = AbsoluteLength::raw(std::hypot(w, h));
    // The ratio is taken of the diagonal: a 3 by 4 body has diagonal 5, so 100% plus 3 gives a
    // line of 8.
    const AbsoluteLength abs =
        resolve_em_in_math(line.length.length.abs, line.length.length.em, styles);
    const AbsoluteLength length = line.length.ratio.of(diagonal) + abs;

    Frame frame = frame_new_soft(body);
    Shape shape;
    shape.geometry = Point{AbsoluteLength(), -length};
    shape.stroke = line.stroke;
    // Starting half a length below the origin puts the line's middle on it, from 4 to -4 for a
    // length of 8, so the rotation turns the line about its middle.
    frame_push_item(frame, Point{AbsoluteLength(), length * 0.5},
                    FrameEntry(ShapeItem{make_rc<Shape>(std::move(shape)), line.span}));
    frame_transform(frame, Transform::rotate(angle));
    return frame;
}

}  // namespace

MathStep layout_math_cancel(const Content& element, MathContext& ctx, StyleChain styles) {
    TimingScope timing("math.cancel", element.span().bits);
    const CancelElem& cancel = *content_as<CancelElem>(element);
    MathFragment body =
        math_run_to_fragment(QTRY(math_collect_run(ctx, cancel.body, styles)), styles);
    // These properties must be read before the body is moved into a frame; they are set again on
    // the new fragment below.
    const MathClass math_class = body.math_class();
    const AbsoluteLength italics = body.italics_correction();
    const auto [attach_top, attach_bottom] = body.accent_attach();
    const bool text_like = body.is_text_like().value_or(false);
    Frame frame = math_fragment_into_frame(std::move(body));
    const Dimensions size = frame.size();

    FixedStroke fallback;
    fallback.paint = paint_relative_to_parent(text_fill_in(styles));
    fallback.cap = StrokeCap::Butt;
    fallback.join = StrokeJoin::Miter;
    fallback.dash = std::nullopt;
    fallback.miter_limit = 4.0;
    CancelLine line{cancel_length(cancel, styles),
                    stroke_or(resolve_stroke(cancel_stroke(cancel, styles), styles), fallback),
                    cancel_angle(cancel, styles), element.span()};
    const bool cross = cancel_cross(cancel, styles);
    // A cross draws both directions, so inversion has no effect on it.
    const bool inverted = cancel_inverted(cancel, styles) && !cross;

    const Point centre{size.width * 0.5, size.height * 0.5};
    // The line's frame is drawn around its own origin, so placing that origin at the centre
    // strikes the body through the middle.
    frame_push_frame(frame, centre,
                     QTRY(draw_cancel_line(ctx.engine, line, inverted, size, styles)));
    if (cross)
        frame_push_frame(frame, centre,
                         QTRY(draw_cancel_line(ctx.engine, line, true, size, styles)));

    MathFrameFragment fragment = frame_fragment_new(styles, std::move(frame));
    fragment.math_class = math_class;
    fragment.italics_correction = italics;
    fragment.accent_attach_top = attach_top;
    fragment.accent_attach_bottom = attach_bottom;
    fragment.text_like = text_like;
    ctx.push(std::move(fragment));
    return std::monostate{};
}

}  // namespace quorel::layout
