#include "toolkit/easing.h"

#include <cmath>

namespace quellmark::toolkit {

namespace {
constexpr double kEpsilon = 1e-7;

// One coordinate of the curve with end points 0 and 1.
double bezier(double t, double p1, double p2) {
  double u = 1 - t;
  return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
}
double bezier_slope(double t, double p1, double p2) {
  double u = 1 - t;
  return 3 * u * u * p1 + 6 * u * t * (p2 - p1) + 3 * t * t * (1 - p2);
}
}  // namespace

double CubicBezier::at(double x) const {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // Newton's method converges fast where the slope is healthy; bisection always finishes.
  double t = x;
  for (int i = 0; i < 8; ++i) {
    double err = bezier(t, x1_, x2_) - x;
    if (std::abs(err) < kEpsilon) return bezier(t, y1_, y2_);
    double slope = bezier_slope(t, x1_, x2_);
    if (std::abs(slope) < 1e-6) break;
    t -= err / slope;
  }
  double lo = 0, hi = 1;
  t = x;
  while (hi - lo > kEpsilon) {
    double v = bezier(t, x1_, x2_);
    if (std::abs(v - x) < kEpsilon) break;
    (v < x ? lo : hi) = t;
    t = (lo + hi) / 2;
  }
  return bezier(t, y1_, y2_);
}

const CubicBezier& ease_out() {
  static const CubicBezier curve(0, 0, 0.58, 1);
  return curve;
}

}  // namespace quellmark::toolkit
