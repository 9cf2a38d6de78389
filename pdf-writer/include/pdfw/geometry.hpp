#pragma once
// Plain geometry of the writer. All lengths are points. Page coordinates have
// their origin at the top-left corner of the page and y grows downwards; the
// writer flips them into PDF's bottom-up space itself.

#include <cstdint>
#include <optional>
#include <vector>

namespace pdfw {

struct Point {
    float x = 0, y = 0;
};

struct Size {
    float width = 0, height = 0;
};

// left <= right and top <= bottom for a valid rectangle.
struct Rect {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool valid() const;
};

// Affine transform [sx ky kx sy tx ty]: x' = sx*x + kx*y + tx, y' = ky*x + sy*y + ty.
struct Transform {
    float sx = 1, ky = 0, kx = 0, sy = 1, tx = 0, ty = 0;

    static Transform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static Transform scale(float x, float y) { return {x, 0, 0, y, 0, 0}; }
    static Transform rotate(float radians);
    // this ∘ other: a point is mapped by `other` first, then by this.
    Transform then_before(const Transform& other) const;
    Point apply(Point p) const;
    bool is_identity() const;
};

enum class FillRule : std::uint8_t { NonZero, EvenOdd };

// A finished path: a list of segments plus its bounding box.
class Path {
  public:
    enum class Op : std::uint8_t { Move, Line, Cubic, Close };
    struct Segment {
        Op op;
        Point p[3];
    };
    const std::vector<Segment>& segments() const { return segments_; }
    Rect bounds() const { return bounds_; }
    // The path with every point mapped; nothing when the result is not finite.
    std::optional<Path> transformed(const Transform& t) const;

  private:
    friend class PathBuilder;
    std::vector<Segment> segments_;
    Rect bounds_;
};

class PathBuilder {
  public:
    void move_to(Point p);
    void line_to(Point p);
    void cubic_to(Point c1, Point c2, Point p);
    void close();
    // Adds a closed rectangle; a non-finite one adds nothing.
    void push_rect(Rect r);
    // The path, or nothing when it is empty, only moves, or is not finite.
    std::optional<Path> finish() &&;

  private:
    std::vector<Path::Segment> segments_;
    bool finite_ = true;
};

}  // namespace pdfw
