#include "toolkit/easing.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quellmark::toolkit {
namespace {

// The curve's own parametric form, evaluated independently at parameter t.
double coord(double t, double p1, double p2) {
  return 3 * (1 - t) * (1 - t) * t * p1 + 3 * (1 - t) * t * t * p2 + t * t * t;
}

TEST(ToolkitEasing, EaseOutMatchesTheCurveAtItsOwnPoints) {
  // For each parameter t, the curve passes through (x(t), y(t)); solving x back must give y.
  for (double t = 0.0; t <= 1.0; t += 0.05) {
    double x = coord(t, 0, 0.58), y = coord(t, 0, 1);
    EXPECT_NEAR(ease_out().at(x), y, 1e-6) << "t=" << t;
  }
}

TEST(ToolkitEasing, EaseOutEndsClampAndRisesMonotonically) {
  EXPECT_EQ(ease_out().at(0), 0);
  EXPECT_EQ(ease_out().at(1), 1);
  EXPECT_EQ(ease_out().at(-0.5), 0);
  EXPECT_EQ(ease_out().at(2), 1);
  double last = 0;
  for (int i = 1; i <= 1000; ++i) {
    double v = ease_out().at(i / 1000.0);
    EXPECT_GE(v, last);
    last = v;
  }
  // Ease-out runs ahead of linear time: at half time it is well past half way.
  EXPECT_GT(ease_out().at(0.5), 0.6);
  EXPECT_LT(ease_out().at(0.5), 0.75);
}

TEST(ToolkitEasing, SteepCurvesStillSolve) {
  // Control points with a flat start stress Newton's method; bisection must take over.
  CubicBezier steep(0.9, 0, 1, 0.1);
  for (double t = 0.0; t <= 1.0; t += 0.1) {
    EXPECT_NEAR(steep.at(coord(t, 0.9, 1)), coord(t, 0, 0.1), 1e-5) << "t=" << t;
  }
}

}  // namespace
}  // namespace quellmark::toolkit
