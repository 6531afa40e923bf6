#pragma once

// Easing curves for the interface's small animations.

namespace quellmark::toolkit {

// A cubic Bezier timing curve from (0, 0) to (1, 1) with two control points, as in CSS.
class CubicBezier {
 public:
  CubicBezier(double x1, double y1, double x2, double y2) : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
  // The eased value at progress x in [0, 1] (clamped); the curve's x is solved to 1e-7.
  double at(double x) const;

 private:
  double x1_, y1_, x2_, y2_;
};

// Control points (0, 0) and (0.58, 1).
const CubicBezier& ease_out();

}  // namespace quellmark::toolkit
