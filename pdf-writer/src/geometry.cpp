/*
 * Affine transforms, rectangles and paths made of move, line, cubic and close segments.
 * PathBuilder gathers segments and notes whether their points are finite; finish uses the builder
 * up and gives a Path only if it can be drawn. Bounds are computed there and again after a
 * transform.
 */
#include "pdfw/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace pdfw {

// NaN and infinity fail; a rectangle of zero width or height passes.
bool Rect::valid() const {
    return std::isfinite(left) && std::isfinite(top) && std::isfinite(right) &&
           std::isfinite(bottom) && left <= right && top <= bottom;
}

// The angle is in radians: a quarter turn takes (1, 0) to (0, 1).
Transform Transform::rotate(float r) {
    float c = std::cos(r), s = std::sin(r);
    return {c, s, -s, c, 0, 0};
}

// The argument acts first: a shift by (10, 0) combined with a scale of 2 takes (1, 1) to (2, 2),
// then to (12, 2).
Transform Transform::then_before(const Transform& o) const {
    // (this ∘ o)(p) = this(o(p))
    return {sx * o.sx + kx * o.ky, ky * o.sx + sy * o.ky,      sx * o.kx + kx * o.sy,
            ky * o.kx + sy * o.sy, sx * o.tx + kx * o.ty + tx, ky * o.tx + sy * o.ty + ty};
}

Point Transform::apply(Point p) const {
    return {sx * p.x + kx * p.y + tx, ky * p.x + sy * p.y + ty};
}

bool Transform::is_identity() const {
    return sx == 1 && ky == 0 && kx == 0 && sy == 1 && tx == 0 && ty == 0;
}

static Rect bounds_of(const std::vector<Path::Segment>& segs) {
    float l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (const auto& s : segs) {
        // Control points count too, so the box encloses the curve but may be larger than it.
        int n = s.op == Path::Op::Cubic ? 3 : s.op == Path::Op::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) {
            l = std::min(l, s.p[i].x);
            r = std::max(r, s.p[i].x);
            t = std::min(t, s.p[i].y);
            b = std::max(b, s.p[i].y);
        }
    }
    // Without points the limits keep their infinite start values.
    if (l > r) return {};
    return {l, t, r, b};
}

static bool finite(Point p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

std::optional<Path> Path::transformed(const Transform& t) const {
    Path out;
    out.segments_ = segments_;
    for (auto& s : out.segments_) {
        for (auto& p : s.p) {
            p = t.apply(p);
            // Large finite values can overflow here. The points of a Close carry no meaning and
            // are not checked.
            if (s.op != Op::Close && !finite(p)) return std::nullopt;
        }
    }
    out.bounds_ = bounds_of(out.segments_);
    return out;
}

void PathBuilder::move_to(Point p) {
    finite_ = finite_ && finite(p);
    segments_.push_back({Path::Op::Move, {p, {}, {}}});
}
void PathBuilder::line_to(Point p) {
    finite_ = finite_ && finite(p);
    segments_.push_back({Path::Op::Line, {p, {}, {}}});
}
void PathBuilder::cubic_to(Point c1, Point c2, Point p) {
    finite_ = finite_ && finite(c1) && finite(c2) && finite(p);
    segments_.push_back({Path::Op::Cubic, {c1, c2, p}});
}
void PathBuilder::close() {
    segments_.push_back({Path::Op::Close, {}});
}

void PathBuilder::push_rect(Rect r) {
    // Skipped before move_to, so a bad rectangle does not spoil the rest of the path.
    if (!std::isfinite(r.left) || !std::isfinite(r.top) || !std::isfinite(r.right) ||
        !std::isfinite(r.bottom))
        return;
    move_to({r.left, r.top});
    line_to({r.right, r.top});
    line_to({r.right, r.bottom});
    line_to({r.left, r.bottom});
    close();
}

std::optional<Path> PathBuilder::finish() && {
    bool drawing = std::any_of(segments_.begin(), segments_.end(), [](const Path::Segment& s) {
        return s.op == Path::Op::Line || s.op == Path::Op::Cubic;
    });
    // An empty list has no drawing segment, so front() is not reached for it.
    if (!finite_ || !drawing || segments_.front().op != Path::Op::Move) return std::nullopt;
    Path p;
    p.segments_ = std::move(segments_);
    p.bounds_ = bounds_of(p.segments_);
    return p;
}

}  // namespace pdfw
