/*
 * Turns drawing calls into PDF content operators, appended to the surface's content string, while
 * the objects they need are created in the shared document state. A drawing call typically opens a
 * q level, sets opacity, masks and paints, writes its path, text or object, and closes the level
 * again, so its settings do not leak into the next. Resources are named after their object ids and
 * listed with the surface, or, on a recording's surface, noted as uses for a later replay. Drawing
 * that needs document objects a recording cannot hold marks that recording unusable. Streams are
 * surfaces of their own: once finished they are kept in the document by index, to be drawn as
 * forms, tiles or masks.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "state.hpp"

namespace pdfw {

using detail::format_real;

namespace {

// Solves x' = sx·x + kx·y + tx and y' = ky·x + sy·y + ty for x and y, in double so that small
// determinants survive. A scale of 2 with tx 10 has determinant 4 and gives a scale of 0.5 with tx
// -5. A singular or non-finite matrix returns false and leaves `out` as it was.
bool inverse(const Transform& t, Transform& out) {
    double det = double(t.sx) * t.sy - double(t.kx) * t.ky;
    if (det == 0 || !std::isfinite(det)) return false;
    out.sx = float(t.sy / det);
    out.ky = float(-t.ky / det);
    out.kx = float(-t.kx / det);
    out.sy = float(t.sx / det);
    out.tx = float((double(t.kx) * t.ty - double(t.sy) * t.tx) / det);
    out.ty = float((double(t.ky) * t.tx - double(t.sx) * t.ty) / det);
    return true;
}

// The order is that of a PDF matrix, a b c d e f. Each number is followed by a space, and the last
// space becomes the closing bracket; concat() relies on the brackets being the first and last
// characters.
std::string matrix(const detail::Syntax& syn, const Transform& t) {
    std::string s = "[";
    for (float v : {t.sx, t.ky, t.kx, t.sy, t.tx, t.ty}) {
        syn.real(s, v);
        s += ' ';
    }
    s.back() = ']';
    return s;
}

Color to_rgb(const Color& c) {
    if (c.kind == Color::Kind::Luma) return Color::rgb(c.c[0], c.c[0], c.c[0]);
    if (c.kind == Color::Kind::Cmyk) {
        // Each channel is 255 · (1 - ink) · (1 - black): with no ink and a black of 51, that is
        // 255 · 0.8 = 204.
        auto ch = [&](int i) {
            return static_cast<std::uint8_t>(
                std::lround(255.0 * (1 - c.c[i] / 255.0) * (1 - c.c[3] / 255.0)));
        };
        return Color::rgb(ch(0), ch(1), ch(2));
    }
    return c;
}

}  // namespace

void put_resource(SurfaceState& s, detail::ResourceUse use) {
    using Kind = detail::ResourceUse::Kind;
    // A recording writes no name, since the object id is known only to the document that replays
    // it. The point keeps the content offset where the name belongs; the caller goes on to write
    // what follows the name.
    if (s.rec) {
        auto& r = *s.rec;
        // Pushed before the use itself, so that uses.size() is the index the use is about to get.
        r.points.push_back({static_cast<std::uint32_t>(s.content.size()),
                            static_cast<std::uint32_t>(s.doc->validation.errors().size()),
                            static_cast<std::uint32_t>(r.uses.size())});
        // Finds an equal entry or appends one, and returns its index; a linear search, as a page
        // uses few fonts and dictionaries.
        auto index_in = [](auto& table, auto&& value) {
            auto at = std::find(table.begin(), table.end(), value);
            if (at == table.end()) at = table.insert(at, std::move(value));
            return static_cast<std::uint32_t>(at - table.begin());
        };
        // What `arg` means depends on the kind: an index into the faces, into the bodies, or the
        // colour space's index. Hence the comparison below needs both the kind and `arg`.
        std::uint32_t arg = use.icc;
        if (use.font)
            arg = index_in(r.faces, std::move(*use.font));
        else if (use.kind == Kind::GState)
            arg = index_in(r.bodies, std::move(use.body));
        // Numbered among the distinct uses, so that a replay finds the name
        // it gave by index.
        auto same = std::find_if(r.distinct_uses.begin(), r.distinct_uses.end(),
                                 [&](const auto& u) { return u.kind == use.kind && u.arg == arg; });
        if (same == r.distinct_uses.end())
            same = r.distinct_uses.insert(
                same, {use.kind, arg, static_cast<std::uint32_t>(r.distinct_uses.size())});
        r.uses.push_back(*same);
        return;
    }
    auto& d = *s.doc;
    std::uint32_t id = 0;
    const char* prefix = "";
    std::map<std::string, std::uint32_t>* category = nullptr;
    switch (use.kind) {
        case Kind::FontFirstUse:
            // Registers the font at this point and writes nothing, so the checks tied to a first
            // use happen in the order of the drawing.
            d.font_for(*use.font);
            return;
        case Kind::Font:
            id = d.fonts[d.font_for(*use.font)].type0_id;
            prefix = "F";
            category = &s.resources.font;
            break;
        case Kind::GState:
            id = d.gstate(use.body);
            prefix = "G";
            category = &s.resources.extgstate;
            break;
        case Kind::Gray:
        case Kind::Srgb:
        case Kind::Cmyk:
        case Kind::Icc:
            // The CMYK id and the ICC index are not checked here: color_ops() asks for them only
            // when the profile exists and the index is in range.
            id = use.kind == Kind::Gray   ? d.gray_space()
                 : use.kind == Kind::Srgb ? d.srgb_space()
                 : use.kind == Kind::Cmyk ? d.cmyk_id
                                          : d.icc_spaces[use.icc].first;
            prefix = "CS";
            category = &s.resources.colorspace;
            break;
    }
    // As the name holds the object id, a resource has the same name wherever it is used, and
    // listing it again replaces an equal entry.
    std::string name = prefix + std::to_string(id);
    s.content += '/';
    s.content += name;
    (*category)[std::move(name)] = id;
}

Surface::Surface(std::unique_ptr<SurfaceState> s) : s_(std::move(s)) {}
Surface::Surface(Surface&&) noexcept = default;
Surface& Surface::operator=(Surface&&) noexcept = default;
Surface::~Surface() = default;

void Surface::set_location(std::optional<std::uint64_t> location) {
    s_->location = location;
}

// The nesting limit holds for a page's content as a whole: a form drawn at
// some depth nests its own q operators below that depth.
static void reach_q_depth(SurfaceState& s, std::uint32_t depth) {
    // The depth is kept in every profile, because finish_stream() stores it with the stream and
    // draw_stream() adds it to the depth at which the stream is drawn: a form 3 deep drawn at
    // depth 2 reaches 5. Only the limit check depends on the profile.
    s.max_q_depth = std::max(s.max_q_depth, depth);
    if (s.doc->profile.pdfa123 && depth > s.doc->profile.q_limit)
        s.doc->validation.limit(ValidationKind::NestingTooDeep);
}

// Saves the tracked matrix together with the graphics state, so `ctm_stack` holds one entry for
// each open q. Any q written without this function would put the two out of step.
static void open_q(SurfaceState& s) {
    s.content += "q\n";
    s.q_depth++;
    reach_q_depth(s, s.q_depth);
    s.ctm_stack.push_back(s.ctm);
}

static void close_q(SurfaceState& s) {
    // An unmatched call writes nothing, so the content gets no Q without its q and the matrix
    // stack is not popped while empty.
    if (s.q_depth == 0) return;
    s.content += "Q\n";
    s.q_depth--;
    s.ctm = s.ctm_stack.back();
    s.ctm_stack.pop_back();
}

static void concat(SurfaceState& s, const Transform& t) {
    // An identity writes no operator; push_transform() has still opened its q, so the matching
    // pop() has one to close.
    if (t.is_identity()) return;
    std::string m = matrix(s.doc->syn, t);
    // matrix() wraps the numbers in brackets, which the cm operator does not take; the substring
    // drops both.
    s.content += m.substr(1, m.size() - 2) + " cm\n";
    // Must follow each cm that is written: paint_ops() places patterns by this matrix, because a
    // pattern ignores the cm operators in force where it is used.
    s.ctm = s.ctm.then_before(t);
}

void Surface::push_transform(const Transform& t) {
    open_q(*s_);
    concat(*s_, t);
}

static void write_path(SurfaceState& s, const Path& path) {
    auto& syn = s.doc->syn;
    // Each coordinate ends in a space, so the operator can follow directly.
    auto pt = [&](Point p) {
        syn.real(s.content, p.x);
        s.content += ' ';
        syn.real(s.content, p.y);
        s.content += ' ';
    };
    for (const auto& seg : path.segments()) {
        switch (seg.op) {
            case Path::Op::Move:
                pt(seg.p[0]);
                s.content += "m\n";
                break;
            case Path::Op::Line:
                pt(seg.p[0]);
                s.content += "l\n";
                break;
            case Path::Op::Cubic:
                pt(seg.p[0]);
                pt(seg.p[1]);
                pt(seg.p[2]);
                s.content += "c\n";
                break;
            case Path::Op::Close:
                s.content += "h\n";
                break;
        }
    }
}

void Surface::push_clip(const Path& path, FillRule rule) {
    open_q(*s_);
    write_path(*s_, path);
    // W only marks the path as a clip; n then ends the path without painting it. The clip lasts
    // until pop() restores the state saved by open_q().
    s_->content += rule == FillRule::EvenOdd ? "W* n\n" : "W n\n";
}

static void transparency(SurfaceState& s) {
    // Only the PDF/A-1 profile reports transparency. The error carries the surface's current
    // location, so callers set the location before drawing.
    if (s.doc->profile.pdfa1)
        s.doc->validation.add({ValidationKind::Transparency, s.location, {}, {}, 0, {}});
}

void Surface::push_soft_mask(Stream mask) {
    auto& d = *s_->doc;
    needs_document(*s_);
    transparency(*s_);
    if (mask.index >= d.streams.size()) return;
    open_q(*s_);
    // A new form is written for each call, even when the same stream is used as a mask again.
    std::uint32_t form = d.alloc();
    auto& rec = d.streams[mask.index];
    std::string dict = "/Type /XObject /Subtype /Form /BBox ";
    d.syn.rect(dict, 0, 0, rec.bbox.width, rec.bbox.height);
    // The mask is a transparency group in DeviceGray and is read by luminosity: where it paints
    // white the content below shows fully, where it stays black the content is hidden.
    dict += " /Group << /Type /Group /S /Transparency /CS /DeviceGray >> /Resources " +
            rec.resources.dict(d.syn);
    d.set_stream(form, dict, rec.content, d.profile.compress);
    std::uint32_t gs = d.gstate("/Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " +
                                std::to_string(form) + " 0 R >>");
    // This name goes straight into the content rather than through put_resource(), so it has to be
    // listed among the resources by hand.
    s_->resources.extgstate["G" + std::to_string(gs)] = gs;
    s_->content += "/G" + std::to_string(gs) + " gs\n";
}

// Transform, clip and soft mask each open one q level, so one close undoes whichever was pushed
// last.
void Surface::pop() {
    close_q(*s_);
}

namespace {

// Writes the operators that select a colour for filling or stroking.
void color_ops(SurfaceState& s, const Color& c, bool stroke) {
    // There are two ways to select a colour: through a named colour space, when the profile wants
    // colours independent of the device or a CMYK or ICC space is given, and otherwise with the
    // short device operators (g, rg, k, and their capitals for strokes).
    auto& d = *s.doc;
    auto comp = [&](float v) {
        d.syn.real(s.content, v);
        s.content += ' ';
    };
    using Kind = detail::ResourceUse::Kind;
    // Writes the space's name, CS or cs, the components, then SCN or scn. put_resource() has to
    // come first, since it writes the name, or notes for a recording where the name goes.
    auto space = [&](detail::ResourceUse use, std::span<const float> vals) {
        put_resource(s, std::move(use));
        s.content += stroke ? " CS " : " cs ";
        for (float v : vals) comp(v);
        s.content += stroke ? "SCN\n" : "scn\n";
    };
    switch (c.kind) {
        case Color::Kind::Luma: {
            // Stored channels are bytes and PDF wants 0 to 1: a byte of 51 becomes 0.2.
            float v = c.c[0] / 255.f;
            if (d.profile.device_independent) {
                space({Kind::Gray, {}, {}, 0}, std::span(&v, 1));
            } else {
                comp(v);
                s.content += stroke ? "G\n" : "g\n";
            }
            break;
        }
        case Color::Kind::Rgb: {
            float v[3] = {c.c[0] / 255.f, c.c[1] / 255.f, c.c[2] / 255.f};
            if (d.profile.device_independent) {
                space({Kind::Srgb, {}, {}, 0}, v);
            } else {
                for (float x : v) comp(x);
                s.content += stroke ? "RG\n" : "rg\n";
            }
            break;
        }
        case Color::Kind::Cmyk: {
            float v[4] = {c.c[0] / 255.f, c.c[1] / 255.f, c.c[2] / 255.f, c.c[3] / 255.f};
            // A CMYK profile is used whenever the document has one, whether or not the profile
            // demands device-independent colour.
            if (d.cmyk_id) {
                space({Kind::Cmyk, {}, {}, 0}, v);
            } else {
                // Without a CMYK profile, PDF/A notes the missing one, and the colour is still
                // written with the device operator.
                if (d.profile.pdfa) d.validation.limit(ValidationKind::MissingCmykProfile);
                for (float x : v) comp(x);
                s.content += stroke ? "K\n" : "k\n";
            }
            break;
        }
        case Color::Kind::Icc: {
            // An index the document does not know writes nothing and leaves the current colour in
            // force.
            if (c.icc.index >= d.icc_spaces.size()) return;
            // The number of components comes from the registered space, not from the colour, so
            // the operator gets as many values as the space takes.
            const std::uint8_t n = d.icc_spaces[c.icc.index].second;
            space({Kind::Icc, {}, {}, c.icc.index}, std::span(c.icc_values.data(), n));
            break;
        }
    }
}

// The stops of a gradient in one colour model: `cmyk` holds only if every stop was CMYK, and
// otherwise the stops go through to_rgb(). components() and the function ranges depend on this
// flag to agree on the number of channels.
struct StopSet {
    bool cmyk = false;
    std::vector<GradientStop> stops;
    bool transparent = false;
};

StopSet normalise_stops(const std::vector<GradientStop>& in) {
    StopSet s;
    s.stops = in;
    // From here on there are at least two stops, which the function builders need to form a
    // segment. No stops give opaque black throughout; a single one is repeated at offset 1 with
    // the same colour and opacity.
    if (s.stops.empty()) s.stops.push_back({0, Color::luma(0), 1});
    if (s.stops.size() == 1) s.stops.push_back({1, s.stops[0].color, s.stops[0].opacity});
    s.cmyk = true;
    // One stop of another kind is enough to switch the whole gradient to RGB, since all stops feed
    // one function with a fixed number of outputs.
    for (const auto& st : s.stops) s.cmyk = s.cmyk && st.color.kind == Color::Kind::Cmyk;
    for (auto& st : s.stops) {
        if (!s.cmyk) st.color = to_rgb(st.color);
        // A NaN or infinite offset becomes 0 and others are clamped, so -0.5 gives 0 and 1.5 gives
        // 1. The stops are not sorted; their order is the caller's.
        st.offset = std::clamp(std::isfinite(st.offset) ? st.offset : 0.f, 0.f, 1.f);
        if (st.opacity < 1) s.transparent = true;
    }
    return s;
}

// Gives one value for opacity, else four or three colour channels; the colour space and /Range
// chosen in shading_pattern() must have the same count.
std::vector<float> components(const StopSet& s, const GradientStop& st, bool alpha) {
    if (alpha) return {st.opacity};
    std::vector<float> v;
    int n = s.cmyk ? 4 : 3;
    for (int i = 0; i < n; ++i) v.push_back(st.color.c[i] / 255.f);
    return v;
}

// A stitching function over the stops (colour or opacity).
std::string stop_function(const detail::Syntax& syn, const StopSet& s, bool alpha) {
    // Each pair of neighbouring stops becomes a linear function, and a stitching function joins
    // them. Stops at 0, 0.3 and 1 give two functions, the bounds [0.3] and the encoding [0 1 0 1].
    auto arr = [&](const std::vector<float>& v) {
        std::string out = "[";
        for (float x : v) {
            syn.real(out, x);
            out += ' ';
        }
        out.back() = ']';
        return out;
    };
    std::string fns, bounds, encode;
    for (std::size_t i = 0; i + 1 < s.stops.size(); ++i) {
        fns += "<< /FunctionType 2 /Domain [0 1] /N 1 /C0 " +
               arr(components(s, s.stops[i], alpha)) + " /C1 " +
               arr(components(s, s.stops[i + 1], alpha)) + " >> ";
        // Only inner stops give a bound, one fewer than there are functions; the domain 0 to 1
        // supplies the two ends.
        if (i > 0) {
            syn.real(bounds, s.stops[i].offset);
            bounds += ' ';
        }
        encode += "0 1 ";
    }
    // Two stops leave the bounds empty, which is valid for a single function. `encode` has at
    // least one pair, as normalise_stops() ensures two stops.
    if (!bounds.empty()) bounds.pop_back();
    encode.pop_back();
    std::string out = "<< /FunctionType 3 /Domain [0 1] /Functions [" + fns + "] /Bounds [" +
                      bounds + "] /Encode [" + encode + "] >>";
    return out;
}

// A PostScript calculator function mapping (x, y) to the colour of the angle.
std::string sweep_program(const SweepGradient& g, const StopSet& s, bool alpha) {
    auto r = [](double v) { return format_real(v); };
    // Angles are in degrees, as the atan operator returns them. Equal start and end angles are
    // taken as a full turn, which also avoids a division by zero.
    double span = g.end_angle - g.start_angle;
    if (span == 0) span = 360;
    // Turns (x, y) into a position t along the sweep. Starting at 90 and ending at 270, a point at
    // 180 gives 180 - 90 + 360 = 450, brought down to 90, and 90 / 180 = 0.5. A point at 45 gives
    // 315 / 180 = 1.75, which is cut to 1. The exch is needed because y lies on top of the stack
    // and atan takes the y distance first.
    std::string p = "{ " + r(g.center.y) + " sub exch " + r(g.center.x) + " sub atan " +
                    r(g.start_angle) + " sub 360 add dup 360 ge { 360 sub } if " + r(span) +
                    " div dup 1 gt { pop 1 } if ";
    std::size_t n = s.stops.size();
    std::string tail;
    for (std::size_t i = 1; i < n; ++i) {
        auto c0 = components(s, s.stops[i - 1], alpha), c1 = components(s, s.stops[i], alpha);
        double t0 = s.stops[i - 1].offset, dt = s.stops[i].offset - t0;
        std::string interp;
        // Stops at the same offset make a hard edge: t is dropped and the second stop's colour
        // pushed, as dividing by `dt` would fail.
        if (dt <= 0) {
            interp = "pop ";
            for (float c : c1) interp += r(c) + " ";
        } else {
            // t becomes the fraction between the two stops. For each channel a copy is scaled and
            // shifted, and exch puts the fraction back on top; the last pop removes it. Channels
            // 0.2 and 0.8 at fraction 0.5 give 0.5 · 0.6 + 0.2 = 0.5.
            interp = r(t0) + " sub " + r(dt) + " div ";
            for (std::size_t k = 0; k < c0.size(); ++k)
                interp += "dup " + r(c1[k] - c0[k]) + " mul " + r(c0[k]) + " add exch ";
            interp += "pop ";
        }
        // Every segment but the last tests t against its end and nests the rest in the else
        // branch, whose closing is collected in `tail`. Three stops give one test, two stops none.
        if (i + 1 < n) {
            p += "dup " + r(s.stops[i].offset) + " le { " + interp + "} { ";
            tail += "} ifelse ";
        } else {
            p += interp;
        }
    }
    return p + tail + "}";
}

// Creates a shading pattern object; returns its id.
std::uint32_t shading_pattern(SurfaceState& s, const Paint& paint, const Rect& area, bool alpha,
                              const Transform& base) {
    auto& d = *s.doc;
    // Only gradients fill these pointers. A flat colour or tiling pattern would leave `stops` null
    // and must not be passed: paint_ops() handles both beforehand, and gradient_mask() is called
    // only for paints with transparent stops.
    const Transform* gt = nullptr;
    const std::vector<GradientStop>* stops = nullptr;
    bool aa = true;
    std::visit(
        [&](const auto& g) {
            using T = std::decay_t<decltype(g)>;
            if constexpr (!std::is_same_v<T, Color> && !std::is_same_v<T, TilingPattern>) {
                gt = &g.transform;
                stops = &g.stops;
                aa = g.anti_alias;
            }
        },
        paint);
    StopSet set = normalise_stops(*stops);
    std::string cs;
    // For a mask the opacities are painted as grey levels: opacity 1 becomes white and shows the
    // content, opacity 0 becomes black and hides it.
    if (alpha)
        cs = "/DeviceGray";
    else if (set.cmyk)
        cs = d.cmyk_id ? std::to_string(d.cmyk_id) + " 0 R" : "/DeviceCMYK";
    else
        cs = d.profile.device_independent ? std::to_string(d.srgb_space()) + " 0 R" : "/DeviceRGB";
    if (!alpha && set.cmyk && !d.cmyk_id && d.profile.pdfa)
        d.validation.limit(ValidationKind::MissingCmykProfile);

    // The id is reserved before the body is built, and the pattern written at the end refers to
    // it.
    std::uint32_t shading = d.alloc();
    std::string sh = "/ColorSpace " + cs + (aa ? " /AntiAlias true" : "");
    if (const auto* lg = std::get_if<LinearGradient>(&paint)) {
        // Coordinates stay in the gradient's own space; the pattern's matrix carries them to the
        // page.
        sh = "<< /ShadingType 2 " + sh + " /Coords [";
        for (float v : {lg->start.x, lg->start.y, lg->end.x, lg->end.y}) sh += format_real(v) + " ";
        sh.back() = ']';
        sh += " /Extend [true true] /Function " + stop_function(d.syn, set, alpha) + " >>";
        d.set_object(shading, sh);
    } else if (const auto* rg = std::get_if<RadialGradient>(&paint)) {
        sh = "<< /ShadingType 3 " + sh + " /Coords [";
        // The focal circle comes first, so the first stop lies there and the last on the outer
        // circle.
        for (float v :
             {rg->focal.x, rg->focal.y, rg->focal_radius, rg->center.x, rg->center.y, rg->radius})
            sh += format_real(v) + " ";
        sh.back() = ']';
        sh += " /Extend [true true] /Function " + stop_function(d.syn, set, alpha) + " >>";
        d.set_object(shading, sh);
    } else if (const auto* sg = std::get_if<SweepGradient>(&paint)) {
        // Linear and radial gradients use sampled-free stitching functions; the sweep needs a
        // PostScript calculator function, which PDF/A-1 does not allow.
        if (d.profile.pdfa1)
            d.validation.add({ValidationKind::PostScript, s.location, {}, {}, 0, {}});
        // The function's domain must cover the painted area in gradient space.
        Transform inv;
        // This box serves when the gradient's transform has no inverse or the area is not valid.
        float l = -1000, t = -1000, r = 1000, b = 1000;
        if (inverse(*gt, inv) && area.valid()) {
            l = t = INFINITY;
            r = b = -INFINITY;
            // All four corners are mapped back, since a rotation can make any of them the
            // outermost. An area from 0 to 100 under a scale of 2 becomes 0 to 50, and -1 to 51
            // with the margin.
            for (Point p : {Point{area.left, area.top}, Point{area.right, area.top},
                            Point{area.left, area.bottom}, Point{area.right, area.bottom}}) {
                Point q = inv.apply(p);
                l = std::min(l, q.x), r = std::max(r, q.x), t = std::min(t, q.y),
                b = std::max(b, q.y);
            }
            l -= 1, t -= 1, r += 1, b += 1;
        }
        std::uint32_t fn = d.alloc();
        // One pair for each value the program leaves on the stack; this has to match components().
        std::string range = alpha ? "[0 1]" : set.cmyk ? "[0 1 0 1 0 1 0 1]" : "[0 1 0 1 0 1]";
        // PDF wants the limits as x min, x max, y min, y max. The shading and its function share
        // this domain, so the function is defined wherever the shading asks for it.
        std::string domain = "[" + format_real(l) + " " + format_real(r) + " " + format_real(t) +
                             " " + format_real(b) + "]";
        d.set_stream(fn, "/FunctionType 4 /Domain " + domain + " /Range " + range,
                     sweep_program(*sg, set, alpha), false);
        d.set_object(shading, "<< /ShadingType 1 " + sh + " /Domain " + domain + " /Function " +
                                  std::to_string(fn) + " 0 R >>");
    }
    std::uint32_t pat = d.alloc();
    // `base` goes in because a pattern's matrix is relative to the initial space of the page or
    // form, not to the current one. paint_ops() passes the current matrix; gradient_mask() passes
    // the identity, as its pattern is used inside a form that is itself placed by the current
    // matrix.
    d.set_object(pat, "<< /Type /Pattern /PatternType 2 /Shading " + std::to_string(shading) +
                          " 0 R /Matrix " + matrix(d.syn, base.then_before(*gt)) + " >>");
    return pat;
}

// False for flat colours and tiling patterns, which have no stops. A true result makes the callers
// mask the drawing with gradient_mask() before selecting the paint.
bool has_transparent_stops(const Paint& paint) {
    bool t = false;
    std::visit(
        [&](const auto& g) {
            using T = std::decay_t<decltype(g)>;
            if constexpr (!std::is_same_v<T, Color> && !std::is_same_v<T, TilingPattern>)
                for (const auto& st : g.stops) t = t || st.opacity < 1;
        },
        paint);
    return t;
}

// Selects a paint for filling or stroking; `area` bounds what is painted.
void paint_ops(SurfaceState& s, const Paint& paint, bool stroke, const Rect& area) {
    auto& d = *s.doc;
    if (const auto* c = std::get_if<Color>(&paint)) {
        color_ops(s, *c, stroke);
        return;
    }
    // A flat colour can be recorded and has returned above; tiles and gradients create objects,
    // which ties them to this document.
    needs_document(s);
    std::uint32_t pat = 0;
    if (const auto* tp = std::get_if<TilingPattern>(&paint)) {
        // An unknown tile writes no operator, so the colour in force stays selected.
        if (tp->content.index >= d.streams.size()) return;
        const auto& rec = d.streams[tp->content.index];
        pat = d.alloc();
        std::string dict = "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox ";
        d.syn.rect(dict, 0, 0, rec.bbox.width, rec.bbox.height);
        // The steps must not be zero in PDF, so a step that is zero, negative or NaN is replaced
        // by 1.
        dict += " /XStep " + format_real(tp->x_step > 0 ? tp->x_step : 1) + " /YStep " +
                format_real(tp->y_step > 0 ? tp->y_step : 1) + " /Matrix " +
                matrix(d.syn, s.ctm.then_before(tp->transform)) + " /Resources " +
                rec.resources.dict(d.syn);
        // The tile's content is copied into the pattern object, so each use of the tile writes
        // another stream.
        d.set_stream(pat, dict, rec.content, d.profile.compress);
    } else {
        pat = shading_pattern(s, paint, area, false, s.ctm);
    }
    std::string name = "P" + std::to_string(pat);
    s.resources.pattern[name] = pat;
    // A pattern is selected like a colour, but /Pattern has to be made the current colour space
    // first.
    s.content += stroke ? "/Pattern CS /" + name + " SCN\n" : "/Pattern cs /" + name + " scn\n";
}

// Masks what follows by the opacity stops of a gradient.
void gradient_mask(SurfaceState& s, const Paint& paint, const Rect& area) {
    auto& d = *s.doc;
    needs_document(s);
    transparency(s);
    // The gradient is drawn a second time with its opacities as grey. The identity serves as base
    // because the mask takes the matrix in force when gs is executed.
    std::uint32_t pat = shading_pattern(s, paint, area, true, Transform{});
    std::uint32_t form = d.alloc();
    std::string dict = "/Type /XObject /Subtype /Form /BBox ";
    d.syn.rect(dict, area.left - 1, area.top - 1, area.right + 1, area.bottom + 1);
    dict +=
        " /Group << /Type /Group /S /Transparency /CS /DeviceGray >> /Resources << /Pattern << /P" +
        std::to_string(pat) + " " + std::to_string(pat) + " 0 R >> >>";
    std::string content = "/Pattern cs /P" + std::to_string(pat) + " scn ";
    // re takes a width and height where the box above takes corners, so the margin of 1 on both
    // sides adds 2. An area from 10 to 50 has a box from 9 to 51 and a width of 42.
    d.syn.rect(content, area.left - 1, area.top - 1, area.right - area.left + 2,
               area.bottom - area.top + 2);
    content = content.substr(0, content.size());
    // rect() writes brackets; turn them into an re operator.
    auto lb = content.rfind('[');
    // Keeps what precedes the bracket and the four numbers, and drops the bracket on each side.
    content = content.substr(0, lb) + content.substr(lb + 1, content.size() - lb - 2) + " re f\n";
    d.set_stream(form, dict, content, d.profile.compress);
    std::uint32_t gs = d.gstate("/Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G " +
                                std::to_string(form) + " 0 R >>");
    s.resources.extgstate["G" + std::to_string(gs)] = gs;
    // A later soft mask in the same q level replaces this one instead of combining with it, which
    // is why draw_path() splits a fill and stroke.
    s.content += "/G" + std::to_string(gs) + " gs\n";
}

void opacity_ops(SurfaceState& s, float fill, float stroke) {
    // A NaN or infinite opacity counts as opaque; the rest is clamped to 0 to 1.
    fill = std::clamp(std::isfinite(fill) ? fill : 1.f, 0.f, 1.f);
    stroke = std::clamp(std::isfinite(stroke) ? stroke : 1.f, 0.f, 1.f);
    // Opaque drawing writes no graphics state and must not reach transparency(), which would
    // report an error under PDF/A-1.
    if (fill >= 1 && stroke >= 1) return;
    transparency(s);
    // The numbers are formatted into the dictionary body, and equal bodies share one object, so
    // drawings with the same opacities use the same graphics state.
    put_resource(s, {detail::ResourceUse::Kind::GState,
                     {},
                     "/Type /ExtGState /ca " + format_real(fill) + " /CA " + format_real(stroke),
                     0});
    s.content += " gs\n";
}

void stroke_ops(SurfaceState& s, const Stroke& st, const Rect& area) {
    auto& syn = s.doc->syn;
    syn.real(s.content, st.width);
    s.content += " w ";
    // The enum values are written as PDF's own numbers for caps and joins, so reordering either
    // enum would change the output.
    s.content += std::to_string(static_cast<int>(st.cap)) + " J " +
                 std::to_string(static_cast<int>(st.join)) + " j ";
    // PDF takes no miter limit below 1; with 1 as the first argument, std::max also turns a NaN
    // into 1.
    syn.real(s.content, std::max(1.f, st.miter_limit));
    s.content += " M\n";
    // Without a dash nothing has to be reset, because an earlier stroke's pattern ended with its
    // own Q.
    if (st.dash && !st.dash->lengths.empty()) {
        s.content += "[";
        for (float v : st.dash->lengths) {
            syn.real(s.content, v);
            s.content += ' ';
        }
        // The space after the last length becomes the closing bracket; the list is not empty here.
        s.content.back() = ']';
        s.content += ' ';
        syn.real(s.content, st.dash->offset);
        s.content += " d\n";
    }
    paint_ops(s, st.paint, true, area);
}

}  // namespace

void Surface::draw_path(const Path& path, const std::optional<Fill>& fill,
                        const std::optional<Stroke>& stroke) {
    if (!fill && !stroke) return;
    auto& s = *s_;
    Rect area = path.bounds();
    if (stroke) {
        // Half the line width lies outside the path, and the whole width is added to leave room: a
        // box from 10 to 50 with a width of 4 becomes 6 to 54. The area bounds masks and sweep
        // gradients and does not clip the drawing.
        float w = stroke->width;
        area = {area.left - w, area.top - w, area.right + w, area.bottom + w};
    }
    // A fill and a stroke with transparent gradient stops need separate masks.
    bool split = fill && stroke &&
                 (has_transparent_stops(fill->paint) || has_transparent_stops(stroke->paint));
    // The path is written after all state and colour operators, as PDF allows none of them between
    // building a path and painting it. A missing fill or stroke counts as opaque, so it does not
    // force a graphics state.
    auto one = [&](const std::optional<Fill>& f, const std::optional<Stroke>& st) {
        open_q(s);
        opacity_ops(s, f ? f->opacity : 1, st ? st->opacity : 1);
        if (f && has_transparent_stops(f->paint)) gradient_mask(s, f->paint, area);
        if (st && has_transparent_stops(st->paint)) gradient_mask(s, st->paint, area);
        if (f) paint_ops(s, f->paint, false, area);
        if (st) stroke_ops(s, *st, area);
        write_path(s, path);
        bool eo = f && f->rule == FillRule::EvenOdd;
        // B fills and strokes, f fills and S strokes; the star selects the even-odd rule, which
        // concerns the fill alone.
        s.content += f && st ? (eo ? "B*\n" : "B\n") : f ? (eo ? "f*\n" : "f\n") : "S\n";
        close_q(s);
    };
    if (split) {
        // The fill goes first so that the stroke lies on top of it, as with the combined operator.
        // Each call has its own q level and thus its own mask.
        one(fill, std::nullopt);
        one(std::nullopt, stroke);
    } else {
        one(fill, stroke);
    }
}

void Surface::draw_image(const Image& image, Size size) {
    auto& s = *s_;
    needs_document(s);
    // Written as a negated test so that a NaN size is refused too.
    if (!(size.width > 0 && size.height > 0 && std::isfinite(size.width) &&
          std::isfinite(size.height)))
        return;
    std::uint32_t id = s.doc->image_for(image, s.location);
    // An id of 0 means there is no image to draw, so nothing is written.
    if (!id) return;
    const auto& data = image.data();
    if (s.doc->profile.pdfa && data.interpolate)
        s.doc->validation.add({ValidationKind::SmoothScaling, s.location, {}, {}, 0, {}});
    std::string name = "Im" + std::to_string(id);
    s.resources.xobject[name] = id;
    open_q(s);
    // An image fills the unit square with its top at y = 1, while the surface's y grows downwards.
    // With a height of 20, y = 1 lands at 0 and y = 0 at 20, which puts the image upright with its
    // top left corner at the origin.
    concat(s, Transform{size.width, 0, 0, -size.height, 0, size.height});
    s.content += "/" + name + " Do\n";
    close_q(s);
}

void Surface::draw_stream(Stream stream) {
    auto& s = *s_;
    needs_document(s);
    // form_for() writes the stream as a form on its first use, and later draws refer to the same
    // object.
    std::uint32_t id = s.doc->form_for(stream);
    if (!id) return;
    // Comes after the check on the id, so the index is known to name a stream. The form's nesting
    // counts from the depth at which it is drawn.
    reach_q_depth(s, s.q_depth + s.doc->streams[stream.index].max_q_depth);
    std::string name = "X" + std::to_string(id);
    s.resources.xobject[name] = id;
    // No q is needed around it: Do saves and restores the graphics state itself when it draws a
    // form.
    s.content += "/" + name + " Do\n";
}

void Surface::draw_pdf_page(const PdfSource& source, std::uint32_t page, Size size,
                            PdfPageOrigin origin) {
    auto& s = *s_;
    needs_document(s);
    if (!(size.width > 0 && size.height > 0 && std::isfinite(size.width) &&
          std::isfinite(size.height)))
        return;
    // Only pages declared foreign are reported under PDF/A; for any other origin the caller
    // answers for the page.
    if (s.doc->profile.pdfa && origin == PdfPageOrigin::Foreign)
        s.doc->validation.add({ValidationKind::EmbeddedPdfPage, s.location, {}, {}, 0, {}});
    std::uint32_t id = s.doc->pdf_page_form(source, page, s.location);
    if (!id) return;
    std::string name = "X" + std::to_string(id);
    s.resources.xobject[name] = id;
    open_q(s);
    // The form's matrix maps its page box onto the unit square.
    concat(s, Transform{size.width, 0, 0, -size.height, 0, size.height});
    s.content += "/" + name + " Do\n";
    close_q(s);
}

MarkedContentId start_tagged(SurfaceState& s, const SpanProperties& properties) {
    needs_document(s);
    auto& d = *s.doc;
    // The returned id is the index into `mcs` and counts across the document, while the MCID
    // written into the content counts from 0 on each page.
    MarkedContentId id{static_cast<std::uint32_t>(d.mcs.size())};
    if (!s.is_page) {
        // Content of recorded streams is not part of the logical structure.
        s.marked.push_back(2);
        // The entry belongs to no page, but it has to exist so that the returned id stays an index
        // into `mcs`. The 2 pushed above tells end_marked_content() to write no EMC, since no
        // operator was opened here.
        d.mcs.push_back({UINT32_MAX, 0});
        return id;
    }
    auto& page = d.pages[s.page];
    std::uint32_t mcid = page.mcid_count++;
    d.mcs.push_back({s.page, mcid});
    // Written straight into the content: a tagged page has one per run.
    std::string& out = s.content;
    // The text is 15 characters long, and the number is written right behind it. With at most 10
    // digits and the 8 characters of the ending, 33 of the 40 bytes are used; a longer prefix
    // needs both figures changed.
    char head[40] = "/Span << /MCID ";
    char* end = std::to_chars(head + 15, head + sizeof head, mcid).ptr;
    const bool plain =
        !properties.lang && !properties.alt && !properties.expansion && !properties.actual_text;
    if (plain) {
        std::memcpy(end, " >> BDC\n", 8);
        out.append(head, std::size_t(end + 8 - head));
        s.marked.push_back(0);
        return id;
    }
    out.append(head, std::size_t(end - head));
    auto entry = [&](std::string_view key, const std::optional<std::string>& value) {
        // A property that is absent is left out; one that is set but empty is still written.
        if (!value) return;
        out += " /";
        out += key;
        out += ' ';
        d.syn.text(out, *value);
    };
    entry("Lang", properties.lang);
    entry("Alt", properties.alt);
    entry("E", properties.expansion);
    entry("ActualText", properties.actual_text);
    out.append(" >> BDC\n", 8);
    s.marked.push_back(0);
    return id;
}

void start_artifact(SurfaceState& s, ArtifactKind kind) {
    needs_document(s);
    if (kind == ArtifactKind::Header)
        s.content += "/Artifact << /Type /Pagination /Subtype /Header >> BDC\n";
    else if (kind == ArtifactKind::Footer)
        s.content += "/Artifact << /Type /Pagination /Subtype /Footer >> BDC\n";
    else if (kind == ArtifactKind::Page)
        s.content += "/Artifact << /Type /Page >> BDC\n";
    else
        s.content += "/Artifact BMC\n";
    // Pushed even on a surface that is not a page, because the operator was written there as well
    // and needs its EMC.
    s.marked.push_back(1);
}

void end_marked_content(SurfaceState& s) {
    // A call with nothing open is ignored, so no stray EMC gets into the content.
    if (s.marked.empty()) return;
    if (s.marked.back() != 2) s.content.append("EMC\n", 4);
    s.marked.pop_back();
}

MarkedContentId Surface::start_tagged(const SpanProperties& properties) {
    // The qualifier is needed: inside the class, the plain name would find this method instead of
    // the free function.
    return pdfw::start_tagged(*s_, properties);
}

void Surface::start_artifact(ArtifactKind kind) {
    pdfw::start_artifact(*s_, kind);
}

void Surface::end_marked_content() {
    pdfw::end_marked_content(*s_);
}

Surface Surface::start_stream(Size bbox) {
    needs_document(*s_);
    // The new surface starts with its own matrix, content and resources and shares only the
    // document. As `is_page` stays false, tags inside it are not entered into the structure.
    // Nothing reaches the parent until the finished stream is drawn or used as a paint or mask.
    auto st = std::make_unique<SurfaceState>();
    st->doc = s_->doc;
    st->keep = s_->keep;
    st->size = bbox;
    st->location = s_->location;
    return Surface(std::move(st));
}

Stream Surface::finish_stream() && {
    auto& s = *s_;
    while (s.q_depth) close_q(s);
    while (!s.marked.empty()) end_marked_content();
    // Any levels and marked content the caller left open are closed by now, so the stored content
    // is balanced wherever it is drawn.
    auto& d = *s.doc;
    Stream out{static_cast<std::uint32_t>(d.streams.size())};
    // The form id of 0 means not yet written as a form; draw_stream() reads the depth stored here.
    d.streams.push_back({std::move(s.content), std::move(s.resources), s.size, 0, s.max_q_depth});
    return out;
}

// Text ----------------------------------------------------------------------

namespace {

// The characters of a UTF-8 text in reverse order.
std::string reversed_characters(std::string_view text) {
    // Characters are copied from the front of the text to the back of the result. In a text of "a"
    // and a two-byte "é", "a" goes to byte 2 and "é" to bytes 0 and 1.
    std::string out(text.size(), '\0');
    std::size_t end = text.size();
    for (std::size_t i = 0; i < text.size();) {
        // Bytes of the form 10xxxxxx continue a character, so they stay with the byte before them
        // and keep their order.
        std::size_t n = 1;
        while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
        end -= n;
        out.replace(end, n, text.substr(i, n));
        i += n;
    }
    return out;
}

}  // namespace

void Surface::draw_glyphs(Point start, std::span<const Glyph> glyphs, const Font& font,
                          std::string_view text, float size, const Fill& fill,
                          const std::optional<Stroke>& stroke, bool right_to_left) {
    auto& s = *s_;
    auto& d = *s.doc;
    // A size of zero has to be refused, since advances are divided by it below.
    if (glyphs.empty() || !(std::isfinite(size)) || size == 0) return;
    std::uint32_t fi = d.font_for(font);
    auto& df = d.fonts[fi];
    const FontData& fd = font.data();
    bool type3 = d.as_type3(fd);
    // A colour font's glyph codes are handed out across the document.
    if (type3) needs_document(s);
    // Noted before any content of this run, so the replay checks the font ahead of the run's own
    // errors.
    if (s.rec) put_resource(s, {detail::ResourceUse::Kind::FontFirstUse, font, {}, 0});

    // Text clusters: consecutive glyphs sharing a text range.
    float width = 0;
    // The area is an estimate from the advances, with one font size added on every side; glyph
    // outlines are not measured.
    for (const auto& g : glyphs) width += g.x_advance;
    Rect area{start.x - size, start.y - size, start.x + width + size, start.y + size};

    open_q(s);
    opacity_ops(s, fill.opacity, stroke ? stroke->opacity : 1);
    if (has_transparent_stops(fill.paint)) gradient_mask(s, fill.paint, area);
    paint_ops(s, fill.paint, false, area);
    if (stroke) stroke_ops(s, *stroke, area);
    s.content += "BT\n";
    // Mode 2 fills and strokes each glyph. It is part of the graphics state, so close_q() ends it.
    if (stroke) s.content += "2 Tr\n";

    // The open `TJ` array is written straight into the content: whatever
    // else goes there closes it first.
    bool tj_open = false;
    // Counts strings and adjustments alike, as each is an element of the array whose size is
    // checked on closing.
    std::size_t tj_count = 0;
    auto tj_item = [&]() -> std::string& {
        if (!tj_open) {
            s.content += '[';
            tj_open = true;
        }
        return s.content;
    };
    auto flush = [&] {
        // Does nothing when no array is open, so it can be called ahead of any operator.
        if (!tj_open) return;
        d.syn.array_size(tj_count);
        s.content.append("] TJ\n", 5);
        tj_open = false;
        tj_count = 0;
    };
    std::uint32_t current_font = 0;
    auto select_font = [&](std::uint32_t id) {
        // Object numbers start at 1, so the initial 0 stands for no font and the first call gets
        // through.
        if (id == current_font) return;
        flush();
        // A colour font is spread over several Type 3 fonts, so the name comes from `id`;
        // put_resource() would pick the font's Type 0 object.
        if (type3) {
            std::string name = "F" + std::to_string(id);
            s.resources.font[name] = id;
            s.content += "/" + name;
        } else {
            put_resource(s, {detail::ResourceUse::Kind::Font, font, {}, 0});
        }
        s.content += ' ';
        d.syn.real(s.content, size);
        s.content += " Tf\n";
        current_font = id;
    };
    // Other fonts have one object for the whole run, selected once here; for Type 3 the font is
    // chosen glyph by glyph below.
    if (!type3) select_font(df.type0_id);
    auto set_pos = [&](float x, float y) {
        // Tm cannot stand inside an array, so the open one is closed first. It sets an absolute
        // position, and the -1 turns glyphs upright on a surface whose y grows downwards.
        flush();
        s.content += "1 0 0 -1 ";
        d.syn.real(s.content, x);
        s.content += ' ';
        d.syn.real(s.content, y);
        s.content += " Tm\n";
    };
    float x = start.x;
    bool positioned = false;
    const auto& prof = d.profile;
    // The tables by glyph id take the whole face at once; a recorded page
    // shows few glyphs, so its own tables only grow as far as they reach.
    const std::size_t by_glyph = s.rec ? 0 : fd.glyph_count;
    // A cluster's code points: on the stack for the few bytes of most.
    char32_t small[16];
    std::u32string large;
    std::size_t i = 0;
    while (i < glyphs.size()) {
        // Glyphs [i, j) share one text range and form a cluster, such as a base letter and a
        // separate accent that both carry the range 0 to 3.
        std::size_t j = i + 1;
        while (j < glyphs.size() && glyphs[j].text_start == glyphs[i].text_start &&
               glyphs[j].text_end == glyphs[i].text_end)
            ++j;
        const Glyph& first = glyphs[i];
        std::string_view cluster_text;
        // An empty or out-of-range span gives a cluster without text rather than an error here;
        // the profile check below reports it where code points are required.
        if (first.text_start < first.text_end && first.text_end <= text.size())
            cluster_text = text.substr(first.text_start, first.text_end - first.text_start);
        char32_t* points = small;
        // A character takes at least one byte, so the byte count is enough room for the code
        // points.
        if (cluster_text.size() > std::size(small)) {
            large.resize(cluster_text.size());
            points = large.data();
        }
        const std::size_t point_count = detail::utf8_to_u32(cluster_text, points);
        const std::u32string_view u(points, point_count);
        std::string reversed;
        if (right_to_left && u.size() > 1) {
            // Reverses in place, and `u` views the same array, so the map and the checks below see
            // the new order. The UTF-8 text is reversed to match, as it serves for ActualText and
            // error messages; `reversed` is declared outside this block because `cluster_text`
            // goes on viewing it.
            std::reverse(points, points + point_count);
            reversed = reversed_characters(cluster_text);
            cluster_text = reversed;
        }

        // Code point checks of the profile.
        if (prof.unicode_required && u.empty())
            d.validation.add({ValidationKind::MissingCodePoint, first.location, {}, {}, 0, {}});
        for (char32_t c : u) {
            // Zero, the byte order mark and the two noncharacters carry no text a reader could
            // extract.
            if (prof.unicode_required && (c == 0 || c == 0xFEFF || c == 0xFFFE || c == 0xFFFF))
                d.validation.add(
                    {ValidationKind::ForbiddenCodePoint, first.location, {}, {}, c, {}});
            // The private use area of the basic plane, and planes 15 and 16.
            bool pua = (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0x10FFFD);
            if (prof.accessible && pua)
                d.validation.add(
                    {ValidationKind::PrivateUseCodePoint, first.location, {}, {}, c, {}});
        }
        // A cluster whose text cannot be carried by the glyph-to-text map alone
        // (several glyphs, or a glyph already mapped to other text) gets ActualText.
        bool actual = j - i > 1;
        for (std::size_t k = i; k < j; ++k) {
            const Glyph& g = glyphs[k];
            // Glyph 0 is the font's sign for a missing character, so PDF/A refuses it even though
            // the font has it.
            if (g.id >= fd.glyph_count || (g.id == 0 && prof.pdfa)) {
                d.validation.add({ValidationKind::TextNotDisplayable,
                                  g.location,
                                  std::string(cluster_text),
                                  font,
                                  0,
                                  {}});
            }
            // Only the first glyph carries the cluster's text; mapping the others as well would
            // repeat it when text is extracted.
            if (k == i && !u.empty()) {
                if (df.unicode_of.size() <= g.id)
                    df.unicode_of.resize(std::max<std::size_t>(g.id + 1, by_glyph));
                std::u32string& mapped = df.unicode_of[g.id];
                // The first text given to a glyph stays. If glyph 7 is first shown for a Latin A
                // and later for a Greek Alpha, the map keeps the Latin letter and the later
                // cluster gets ActualText.
                if (mapped.empty()) {
                    mapped = u;
                    df.to_unicode.emplace(g.id, mapped);
                } else if (std::u32string_view(mapped) != u) {
                    actual = true;
                }
            }
        }
        // Without text there is nothing to put into ActualText, even for several glyphs.
        if (u.empty()) actual = false;
        if (actual) {
            // The marked content operator cannot stand inside an array; the flush before EMC below
            // has the same reason.
            flush();
            std::string at;
            d.syn.text(at, std::string(cluster_text));
            s.content += "/Span << /ActualText " + at + " >> BDC\n";
        }
        for (std::size_t k = i; k < j; ++k) {
            const Glyph& g = glyphs[k];
            if (df.glyph_seen.size() <= g.id)
                df.glyph_seen.resize(std::max<std::size_t>(g.id + 1, by_glyph));
            // The flag spares a search of the ordered set for glyphs shown before; both must be
            // updated together.
            if (!df.glyph_seen[g.id]) {
                df.glyph_seen[g.id] = true;
                df.glyphs.insert(g.id);
            }
            bool offset = g.x_offset != 0 || g.y_offset != 0;
            // A new position is needed at the start, for a glyph with an offset, and after such a
            // glyph. Otherwise the viewer's own advance, corrected below, leads to the next glyph.
            if (!positioned || offset) {
                // A positive y offset raises the glyph, hence the subtraction. `x` itself is left
                // alone, so the offset does not shift later glyphs.
                set_pos(x + g.x_offset, start.y - g.y_offset);
                positioned = true;
            }
            static constexpr char digits[] = "0123456789ABCDEF";
            if (type3 && g.id < fd.glyph_count) {
                auto [font_id, code] = d.type3_code(df, g.id);
                // Has to come before tj_item(), as a change of font closes the array. No new
                // position is needed then, because Tf leaves the text position where it was.
                select_font(font_id);
                const char hex[4] = {'<', digits[(code >> 4) & 15], digits[code & 15], '>'};
                tj_item().append(hex, sizeof hex);
            } else {
                if (type3) {  // nothing to show for a glyph the font lacks
                    // The gap is kept by moving the pen, and the next glyph gets a position of its
                    // own since nothing was shown to advance the viewer.
                    x += g.x_advance;
                    positioned = false;
                    continue;
                }
                // Other fonts take the glyph id itself as a two-byte code: glyph 300 is written as
                // <012C>. A Type 3 code above is a single byte.
                const char hex[6] = {'<',
                                     digits[g.id >> 12],
                                     digits[(g.id >> 8) & 15],
                                     digits[(g.id >> 4) & 15],
                                     digits[g.id & 15],
                                     '>'};
                tj_item().append(hex, sizeof hex);
            }
            ++tj_count;
            double natural =
                g.id < fd.glyph_count ? double(font.advance(g.id)) * 1000.0 / fd.units_per_em : 0;
            // Both advances are in thousandths of the font size, the unit of a number in a TJ
            // array.
            double wanted = double(g.x_advance) * 1000.0 / size;
            // A number in the array is subtracted from the position. A natural advance of 500 and
            // a wanted one of 5.2 at size 10, which is 520, give -20, and that moves the next
            // glyph 0.2 further.
            double adj = natural - wanted;
            x += g.x_advance;
            if (offset) {
                // No adjustment is written in this case, as the coming Tm sets the position
                // outright.
                positioned = false;  // the next glyph starts from the pen again
            } else if (std::fabs(adj) > 0.01) {
                // Differences of up to 0.01 thousandths are dropped, so a glyph with its natural
                // advance adds no number to the array.
                std::string& tj = tj_item();
                tj += ' ';
                detail::append_real(tj, adj);
                tj += ' ';
                ++tj_count;
            }
        }
        if (actual) {
            flush();
            s.content += "EMC\n";
        }
        i = j;
    }
    // The last array is still open unless ActualText closed it, and it must end before ET.
    flush();
    s.content += "ET\n";
    close_q(s);
}

}  // namespace pdfw
