// The randomised episodes over the suspension layer alone, for more of its paths per step than
// the episodes over the whole control layer give it.

#include <gtest/gtest.h>

#include "control/fault_injection.h"

namespace quellmark::testing {
namespace {

TEST(SuspensionFaultInjection, EveryFreezeAndSuspensionInPlaceIsJournaledAndUndoneByACrash) {
  expect_episodes_hold(101, 12, 400, suspension_modules);
}

}  // namespace
}  // namespace quellmark::testing
