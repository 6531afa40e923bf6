// Recovery of managed adaptive plans leaves a plan alone while its owner lives: plans and the
// active plan are machine-wide, the program runs per session.

#include <gtest/gtest.h>

#include "recovery/power_plans.h"
#include "support/fake_machine_marks.h"
#include "support/fake_power_api.h"

namespace quellmark {
namespace {

using namespace std::chrono_literals;
using Other = testing::FakeMachineMarks::Other;

// The plan recovery should switch back to. Its GUID follows the prefix in the managed plan's
// description below.
const std::string kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
const std::string kManaged = "11111111-2222-3333-4444-555555555555";

// Braces, leading blanks and letter case must not change the name: two programs meet on a plan's
// mark only if both derive the same text from it.
TEST(ManagedPlanOwners, MarkNameIsTheCanonicalGuid) {
  EXPECT_EQ(managed_plan_mark_name("{11111111-2222-3333-4444-555555555555}"),
            "Global\\QuellmarkAdaptivePlan-11111111-2222-3333-4444-555555555555");
  EXPECT_EQ(managed_plan_mark_name(" 11111111-2222-3333-4444-555555555555"),
            managed_plan_mark_name("11111111-2222-3333-4444-555555555555"));
}

// Each row sets how the mark looks to the prober and expects two things: the power calls made and
// the timeout handed to the probe. Only a plan listed in own_plans gets the 3000ms wait, so an
// owner ending after 100ms is outlasted and its plan recovered, while one needing 5000ms is not.
// For a foreign plan the timeout is 0ms, so the same 100ms owner still counts as alive.
TEST(ManagedPlanOwners, OnlyPlansWhoseOwnerIsGoneAreRecovered) {
  const std::string mark = managed_plan_mark_name(kManaged);
  const std::vector<std::string> recovered = {"set_active 381b4222", "delete 11111111"};
  struct Case {
    const char* name;
    std::optional<Other> other;
    std::optional<std::chrono::milliseconds> ends_after;
    bool own;
    std::vector<std::string> calls;
    std::chrono::milliseconds waited;
  };
  const Case cases[] = {
      {"no mark", std::nullopt, std::nullopt, false, recovered, 0ms},
      {"abandoned by an ended owner", Other::Abandoned, std::nullopt, false, recovered, 0ms},
      {"another session's live plan", Other::Held, std::nullopt, false, {}, 0ms},
      {"another's owner ending is not waited for", Other::Held, 100ms, false, {}, 0ms},
      {"own program still ending", Other::Held, 100ms, true, recovered, 3000ms},
      {"own program that does not end in time", Other::Held, 5000ms, true, {}, 3000ms},
  };
  for (const Case& c : cases) {
    testing::FakePowerApi api;
    api.schemes = {{*parse_power_plan_guid(kBalanced), "Balanced", "", {}},
                   {*parse_power_plan_guid(kManaged), std::string(kManagedPlanName),
                    std::string(kManagedPlanDescriptionPrefix) + kBalanced, {}}};
    // The managed plan is the active one, so recovery has to activate Balanced before it deletes.
    api.active = api.schemes[1].guid;
    testing::FakeMachineMarks marks;
    if (c.other) marks.others[mark] = *c.other;
    if (c.ends_after) marks.ends_after[mark] = *c.ends_after;
    ManagedPlanOwners owners{&marks, {}, 3000ms};
    // Written with braces on purpose: own plans must match by GUID, not by text.
    if (c.own) owners.own_plans = {"{11111111-2222-3333-4444-555555555555}"};
    // Leaving a live owner's plan alone is a success too, not an error.
    EXPECT_TRUE(recover_managed_adaptive_plans(api, owners)) << c.name;
    EXPECT_EQ(api.calls, c.calls) << c.name;
    // Balanced is not managed and must not be probed. The check is an ASSERT because the next
    // lines index the first probe.
    ASSERT_EQ(marks.probes.size(), 1u) << c.name;
    EXPECT_EQ(marks.probes[0].first, mark) << c.name;
    EXPECT_EQ(marks.probes[0].second, c.waited) << c.name;
  }
}

}  // namespace
}  // namespace quellmark
