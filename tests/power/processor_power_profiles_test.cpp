#include "power/processor_power_profiles.h"

#include <gtest/gtest.h>

namespace quellmark {
namespace {

using B = BoostMode;
using K = AdaptiveProfileKind;

const ProcessorPowerValues kQuietBase{0, 5, 45, 0, B::Disabled};
const AdaptivePowerBoostValues kBackground{80, B::EfficientAggressive, 60, B::EfficientEnabled};
const AdaptivePowerBoostValues kFocus{100, B::Aggressive, 80, B::EfficientAggressive};

TEST(ProcessorPowerProfiles, ValuesOfEachProfile) {
  struct Case {
    const char* name;
    K kind;
    ProcessorPowerValues base;
    bool efficiency_cores;
    AdaptivePowerBoostValues background, focus;
    ProcessorPowerPair expected;
  };
  const Case cases[] = {
      {"responsive", K::Responsive, kQuietBase, false, kBackground, kFocus,
       {{25, 10, 85, 45, B::EfficientEnabled}, {10, 5, 70, 30, B::EfficientEnabled}}},
      {"responsive ignores efficiency cores", K::Responsive, kQuietBase, true, kBackground, kFocus,
       {{25, 10, 85, 45, B::EfficientEnabled}, {10, 5, 70, 30, B::EfficientEnabled}}},
      {"focus and launch with efficiency cores", K::FocusAndLaunch, kQuietBase, true, kBackground,
       kFocus, {{50, 20, 100, 100, B::Aggressive}, {40, 15, 100, 80, B::EfficientAggressive}}},
      {"focus and launch without", K::FocusAndLaunch, kQuietBase, false, kBackground, kFocus,
       {{100, 35, 100, 100, B::Aggressive}, {60, 20, 100, 80, B::EfficientAggressive}}},
      {"background pressure without", K::BackgroundPressure, kQuietBase, false, kBackground,
       kFocus,
       {{60, 20, 100, 80, B::EfficientAggressive}, {30, 10, 90, 60, B::EfficientEnabled}}},
      {"background pressure with", K::BackgroundPressure, kQuietBase, true, kBackground, kFocus,
       {{40, 15, 100, 80, B::EfficientAggressive}, {30, 10, 90, 60, B::EfficientEnabled}}},
      {"a high base minimum lifts minimum and maximum", K::Responsive, {0, 90, 45, 0, B::Disabled},
       false, kBackground, kFocus,
       {{25, 90, 90, 45, B::EfficientEnabled}, {10, 90, 90, 30, B::EfficientEnabled}}},
      {"the base boost policy lifts a profile's policy; its mode never reaches one",
       K::BackgroundPressure, {0, 5, 45, 70, B::Aggressive}, false,
       {50, B::Enabled, 20, B::Disabled}, kFocus,
       {{60, 20, 100, 70, B::Enabled}, {30, 10, 90, 70, B::Disabled}}},
      {"idle is the base, clamped", K::Idle, {150, 200, 150, 300, B::AggressiveAtGuaranteed}, true,
       kBackground, kFocus,
       {{100, 100, 100, 100, B::AggressiveAtGuaranteed},
        {100, 100, 100, 100, B::AggressiveAtGuaranteed}}},
      {"a profile policy above 100 counts as 100", K::FocusAndLaunch, kQuietBase, false,
       kBackground, {250, B::Aggressive, 180, B::Enabled},
       {{100, 35, 100, 100, B::Aggressive}, {60, 20, 100, 100, B::Enabled}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(adaptive_profile_power_values(c.kind, c.base, c.efficiency_cores, c.background,
                                            c.focus),
              c.expected)
        << c.name;
  }
}

TEST(ProcessorPowerProfiles, NamesAndOrder) {
  EXPECT_EQ(adaptive_profile_name(K::Idle), "Idle");
  EXPECT_EQ(adaptive_profile_name(K::Responsive), "Responsive");
  EXPECT_EQ(adaptive_profile_name(K::BackgroundPressure), "Background Pressure");
  EXPECT_EQ(adaptive_profile_name(K::FocusAndLaunch), "Focus and Launch");
  EXPECT_LT(K::Idle, K::Responsive);
  EXPECT_LT(K::BackgroundPressure, K::FocusAndLaunch);
}

}  // namespace
}  // namespace quellmark
