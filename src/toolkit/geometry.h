/*
 * Value types shared by layout, input and drawing, where y grows downward and right and bottom are
 * derived from position and size. Point and Vector are kept apart so that moving a point yields a
 * point and the difference of two points yields an offset, while adding two points does not
 * compile. Operations return new values and leave their operands unchanged.
 */
#pragma once

// Plain geometry in logical pixels.

#include <algorithm>
#include <cstdint>

namespace quellmark::toolkit {

struct Vector {
  float x = 0;
  float y = 0;

  friend Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y}; }
  friend bool operator==(const Vector&, const Vector&) = default;
};

struct Point {
  float x = 0;
  float y = 0;

  friend Point operator+(Point p, Vector v) { return {p.x + v.x, p.y + v.y}; }
  friend Point operator-(Point p, Vector v) { return {p.x - v.x, p.y - v.y}; }
  friend Vector operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  float width = 0;
  float height = 0;

  friend bool operator==(const Size&, const Size&) = default;
};

struct Padding {
  float top = 0;
  float right = 0;
  float bottom = 0;
  float left = 0;

  static Padding all(float p) { return {p, p, p, p}; }
  // Vertical comes first: symmetric(4, 8) puts 4 on top and bottom and 8 on left and right.
  static Padding symmetric(float vertical, float horizontal) {
    return {vertical, horizontal, vertical, horizontal};
  }
  float horizontal() const { return left + right; }
  float vertical() const { return top + bottom; }
  friend bool operator==(const Padding&, const Padding&) = default;
};

struct Rectangle {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  static Rectangle from(Point p, Size s) { return {p.x, p.y, s.width, s.height}; }
  Point position() const { return {x, y}; }
  Size size() const { return {width, height}; }
  Point center() const { return {x + width / 2, y + height / 2}; }
  float right() const { return x + width; }
  float bottom() const { return y + height; }

  // Left and top edges belong to the rectangle, right and bottom edges do not, so two
  // rectangles that touch never both claim a point.
  bool contains(Point p) const {
    return x <= p.x && p.x < x + width && y <= p.y && p.y < y + height;
  }

  // The comparisons are strict, so rectangles spanning 0..10 and 10..20 do not intersect.
  bool intersects(const Rectangle& o) const {
    return x < o.right() && o.x < right() && y < o.bottom() && o.y < bottom();
  }
  // Disjoint rectangles give a zero width or height, not a negative one: spans 0..10 and 15..20
  // give x = 15 and width 0.
  Rectangle intersection(const Rectangle& o) const {
    float l = std::max(x, o.x), t = std::max(y, o.y);
    float r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    return {l, t, std::max(r - l, 0.0f), std::max(b - t, 0.0f)};
  }
  Rectangle translated(Vector v) const { return {x + v.x, y + v.y, width, height}; }
  // Only the size stops at zero; the corner moves by the full left and top padding even when
  // nothing is left.
  Rectangle shrunk(const Padding& p) const {
    return {x + p.left, y + p.top, std::max(width - p.horizontal(), 0.0f),
            std::max(height - p.vertical(), 0.0f)};
  }
  friend bool operator==(const Rectangle&, const Rectangle&) = default;
};

// Straight (not premultiplied) RGBA, 0..1 each.
struct Color {
  float r = 0;
  float g = 0;
  float b = 0;
  float a = 1;

  static Color transparent() { return {0, 0, 0, 0}; }
  // The alpha is already in 0..1, unlike the three channels, which are divided by 255.
  static Color from_rgb8(std::uint8_t r, std::uint8_t g, std::uint8_t b, float a = 1) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a};
  }
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace quellmark::toolkit
