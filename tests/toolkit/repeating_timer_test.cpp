// The model of a repeating system timer the window keeps, so it sets the timer only when the
// running one would miss the next deadline.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "toolkit/repeating_timer.h"

namespace quellmark::toolkit {
namespace {

using namespace std::chrono_literals;

const Instant t0{std::chrono::seconds(100)};

TEST(RepeatingTimer, MeetsOnlyDeadlinesItFiresAtOrJustAfter) {
  RepeatingTimer timer;
  EXPECT_FALSE(timer.running());
  EXPECT_FALSE(timer.meets(t0));
  timer.armed(t0, 250ms);
  ASSERT_TRUE(timer.running());
  EXPECT_EQ(timer.next(), t0 + 250ms);
  struct Case {
    std::chrono::microseconds deadline;
    bool met;
  };
  const std::vector<Case> cases = {
      {250ms, true},    // fires right at it
      {249ms, true},    // a millisecond late, as a rounded-up wait would be
      {248ms, true},
      {247ms, false},   // too late
      {251ms, false},   // it would fire before the deadline
      {250001us, false},
      {100ms, false},
      {500ms, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(timer.meets(t0 + c.deadline), c.met) << c.deadline.count() << " us";
}

TEST(RepeatingTimer, FiringsStepOnAPeriodAndMergeThoseMissed) {
  RepeatingTimer timer;
  timer.armed(t0, 250ms);
  struct Step {
    std::chrono::microseconds fired_at;
    std::chrono::milliseconds next;
  };
  const std::vector<Step> steps = {
      {250300us, 500ms},  // a little late: the period counts from when it was due
      {499900us, 750ms},  // a little early: still the next period
      {1600ms, 1750ms},   // three periods missed: one firing, the next one ahead
      {1750ms, 2000ms},
  };
  for (const Step& step : steps) {
    timer.fired(t0 + step.fired_at);
    EXPECT_EQ(timer.next(), t0 + step.next) << step.fired_at.count() << " us";
  }
  // A tick that follows the same period is met at every step.
  EXPECT_TRUE(timer.meets(t0 + 2000ms));
  timer.armed(t0 + 1900ms, 10ms);
  EXPECT_EQ(timer.next(), t0 + 1910ms);
  EXPECT_FALSE(timer.meets(t0 + 2000ms));
  timer.stopped();
  EXPECT_FALSE(timer.running());
  EXPECT_FALSE(timer.meets(t0 + 1910ms));
  timer.fired(t0 + 3s);  // a firing already queued when it was stopped changes nothing
  EXPECT_FALSE(timer.running());
}

}  // namespace
}  // namespace quellmark::toolkit
