#include "power/power_plan_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quellmark {
namespace {

constexpr const char* kPlan = "a1841308-3541-4fab-bc81-f71556f20b4a";

TEST(PowerPlanRecordsTest, Builders) {
  struct Case {
    const char* name;
    PowerPlanDecision decision;
    PowerPlanDecision expected;
  };
  const std::vector<Case> cases = {
      {"time rule with a plan",
       rule_plan_decision(kPlan, "By Time rule 'Night' is active."),
       {std::nullopt, "By Time rule 'Night' is active.", kPlan, PowerPlanSource::ByTime}},
      {"time rule without a plan",
       rule_plan_decision(std::nullopt, "By Time rule 'Night' is active."),
       {std::nullopt, "By Time rule 'Night' is active. Select the required power plan first.",
        std::nullopt, PowerPlanSource::NoPlan}},
      {"idle plan",
       activity_plan_decision(kPlan, PowerPlanSource::IdlePlan,
                              "User input has been idle past the configured timeout."),
       {std::nullopt, "User input has been idle past the configured timeout.", kPlan,
        PowerPlanSource::IdlePlan}},
      {"idle plan missing",
       activity_plan_decision(std::nullopt, PowerPlanSource::IdlePlan,
                              "User input has been idle past the configured timeout."),
       {std::nullopt,
        "User input has been idle past the configured timeout. Select the required power plan "
        "first.",
        std::nullopt, PowerPlanSource::NoPlan}},
      {"active plan",
       activity_plan_decision(kPlan, PowerPlanSource::ActivePlan,
                              "Using the configured default Active plan."),
       {std::nullopt, "Using the configured default Active plan.", kPlan,
        PowerPlanSource::ActivePlan}},
      {"no plan keeps its source",
       no_plan_decision(PowerPlanSource::ActivePlan,
                        "Recent user input detected; Active plan switching is disabled."),
       {std::nullopt, "Recent user input detected; Active plan switching is disabled.",
        std::nullopt, PowerPlanSource::ActivePlan}},
      {"activity unknown",
       no_plan_decision(PowerPlanSource::NoPlan, "Input activity could not be detected."),
       {std::nullopt, "Input activity could not be detected.", std::nullopt,
        PowerPlanSource::NoPlan}},
      {"an empty plan text is still a plan",
       rule_plan_decision(std::string(), "r"),
       {std::nullopt, "r", std::string(), PowerPlanSource::ByTime}},
      {"foreground rule",
       plan_decision(kPlan, PowerPlanSource::ByForeground, "x"),
       {std::nullopt, "x", kPlan, PowerPlanSource::ByForeground}},
      {"foreground rule without a plan",
       plan_decision(std::nullopt, PowerPlanSource::ByForeground, "x"),
       {std::nullopt, "x Select the required power plan first.", std::nullopt,
        PowerPlanSource::NoPlan}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.decision, c.expected) << c.name << ": " << c.decision.reason;
  }
}

TEST(PowerPlanRecordsTest, SourcesAndTheirLogFeatures) {
  struct Case {
    PowerPlanSource source;
    std::uint8_t byte;
    std::optional<ActionLogFeature> feature;
  };
  const std::vector<Case> cases = {
      {PowerPlanSource::AutomationDisabled, 0, std::nullopt},
      {PowerPlanSource::PausedWhilePluggedIn, 1, std::nullopt},
      {PowerPlanSource::ByForeground, 2, ActionLogFeature::by_foreground},
      {PowerPlanSource::ByRunningApp, 3, ActionLogFeature::by_running_app},
      {PowerPlanSource::ByTime, 4, ActionLogFeature::by_time},
      {PowerPlanSource::ByCpuLoad, 5, ActionLogFeature::by_cpu_load},
      {PowerPlanSource::IdlePlan, 6, ActionLogFeature::by_activity},
      {PowerPlanSource::ActivePlan, 7, ActionLogFeature::by_activity},
      {PowerPlanSource::NoPlan, 8, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<std::uint8_t>(c.source), c.byte);
    EXPECT_EQ(power_plan_source_feature(c.source), c.feature) << int(c.byte);
  }
  // The log files plan switches under these ids.
  EXPECT_EQ(static_cast<int>(*power_plan_source_feature(PowerPlanSource::ByForeground)), 5);
  EXPECT_EQ(static_cast<int>(*power_plan_source_feature(PowerPlanSource::ByTime)), 9);
}

TEST(PowerPlanRecordsTest, StatusStartsBeforeAnyDecision) {
  const PowerPlanStatus status;
  EXPECT_EQ(status.source, 255);
  EXPECT_FALSE(status.reason.has_value());
  EXPECT_FALSE(status.rule_index.has_value());
  EXPECT_FALSE(status.target_plan_guid.has_value());
  EXPECT_FALSE(status.switch_failed);
  EXPECT_EQ(status.target_kind, PowerPlanTargetKind::None);
}

}  // namespace
}  // namespace quellmark
