// The randomised episodes over the suspension layer alone, for more of its paths per step than
// the episodes over the whole control layer give it.

#include <gtest/gtest.h>

#include <cstdio>

#include "control/fault_injection.h"

namespace quellmark::testing {
namespace {

TEST(SuspensionFaultInjection, EveryFreezeAndSuspensionInPlaceIsJournaledAndUndoneByACrash) {
  constexpr int kSeeds = 12;
  constexpr int kStepsPerEpisode = 400;
  const EpisodeRuns runs = run_episodes(101, kSeeds, kStepsPerEpisode, suspension_modules);
  for (const Violation& violation : runs.violations)
    ADD_FAILURE() << "seed " << violation.seed << ", step " << violation.step << ": "
                  << violation.text;
  EXPECT_GE(runs.steps, kSeeds * kStepsPerEpisode * 2 / 3);
  std::printf("%d steps over %d seeds, %d ended by a lost journal reply\n", runs.steps, kSeeds,
              runs.lost_replies);
}

}  // namespace
}  // namespace quellmark::testing
