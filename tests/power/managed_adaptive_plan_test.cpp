/*
 * Runs the three steps that prepare a managed copy of a power plan against a simulated power API:
 * duplicating a plan, configuring the copy and writing processor values to it. The simulated API
 * records calls and can be scripted with error codes, so the tests check both the order of the
 * writes and the exact text of each failure. Each test gets its own fixture with a user plan,
 * which is active, and a copy that still has CPU idle states disabled.
 */
#include "power/managed_adaptive_plan.h"

#include <gtest/gtest.h>

#include "support/fake_power_api.h"

namespace quellmark {
namespace {

const std::string kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
const std::string kCopy = "11111111-2222-3333-4444-555555555555";
// The first eight hex digits of the idle setting's GUID. The simulated API keys values by this
// number together with a flag that is true for A/C and false for battery.
constexpr std::uint32_t kIdleDisable = 0x5d76a2ca;

class ManagedAdaptivePlanTest : public ::testing::Test {
 protected:
  ManagedAdaptivePlanTest() {
    api_.schemes = {{*parse_power_plan_guid(kBalanced), "Balanced", "Windows default", {}},
                    {*parse_power_plan_guid(kCopy), "Balanced", "Windows default", {}}};
    // Both values start at 1, idle states disabled, so the zeros written by a successful
    // configuration are a real change.
    api_.schemes[1].values[{true, kIdleDisable}] = 1;
    api_.schemes[1].values[{false, kIdleDisable}] = 1;
    api_.active = api_.schemes[0].guid;
  }
  testing::FakePowerScheme& copy() { return api_.schemes[1]; }

  testing::FakePowerApi api_;
};

TEST_F(ManagedAdaptivePlanTest, ConfiguringNamesDescribesAndEnablesIdleStates) {
  // The restore plan is passed in braces and capitals to show that its text goes into the
  // description unconverted.
  ASSERT_TRUE(configure_managed_adaptive_plan(api_, kCopy, "{381B4222-F694-41F0-9685-FF5BB260DF2E}"));
  EXPECT_EQ(copy().name, "Quellmark Adaptive");
  EXPECT_EQ(copy().description,
            "Quellmark managed adaptive plan; restore={381B4222-F694-41F0-9685-FF5BB260DF2E}")
      << "the restore text is kept as given";
  EXPECT_EQ(api_.calls,
            (std::vector<std::string>{
                "name 11111111=Quellmark Adaptive",
                "description 11111111=Quellmark managed adaptive plan; "
                "restore={381B4222-F694-41F0-9685-FF5BB260DF2E}",
                "write ac 5d76a2ca=0", "write dc 5d76a2ca=0"}));
}

// Each step runs only if the one before it succeeded, and the number of recorded calls shows how
// far the configuration came.
TEST_F(ManagedAdaptivePlanTest, ConfigurationStopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    std::function<void(testing::FakePowerApi&)> script;
    std::string plan;
    std::string expected;
    // Reads are not recorded, and neither is a value write that fails, while failed name and
    // description writes are. A failed battery write thus leaves 3 calls: name, description and
    // the A/C write.
    std::size_t calls;
  };
  const std::string idle = "5d76a2ca-e8c0-402f-a133-2158492d58ad";
  // The failed A/C read leaves 3 calls and not 4, which shows that the A/C value is verified
  // before the battery value is written. A write that succeeds is not enough: a value that still
  // reads back as 1 is a failure of its own.
  const Case cases[] = {
      {"not a GUID", [](auto&) {}, "copy", "Invalid power plan GUID.", 0},
      {"name", [](auto& a) { a.name_write_code = 5; }, kCopy,
       "PowerWriteFriendlyName failed with error code 5.", 1},
      {"description", [](auto& a) { a.description_write_code = 127; }, kCopy,
       "PowerWriteDescription failed with error code 127.", 2},
      {"A/C idle write", [](auto& a) { a.value_write_codes[{true, kIdleDisable}] = 1; }, kCopy,
       "Failed to enable A/C CPU idle states: PowerWriteACValueIndex(" + idle +
           ") failed with error code 1.",
       2},
      {"A/C idle read", [](auto& a) { a.value_read_codes[{true, kIdleDisable}] = 2; }, kCopy,
       "Failed to verify A/C CPU idle states: PowerReadACValueIndex(" + idle +
           ") failed with error code 2.",
       3},
      {"battery idle kept disabled", [](auto& a) { a.value_read_answers[{false, kIdleDisable}] = 1; },
       kCopy, "battery CPU idle states remain disabled (IdleDisable=1).", 4},
      {"battery idle write", [](auto& a) { a.value_write_codes[{false, kIdleDisable}] = 50; },
       kCopy,
       "Failed to enable battery CPU idle states: PowerWriteDCValueIndex(" + idle +
           ") failed with error code 50.",
       3},
  };
  for (const Case& c : cases) {
    // Every case scripts its own copy of the API, so error codes and recorded calls do not add up
    // across cases.
    testing::FakePowerApi api = api_;
    c.script(api);
    EXPECT_EQ(failure_text(configure_managed_adaptive_plan(api, c.plan, kBalanced)), c.expected)
        << c.name;
    EXPECT_EQ(api.calls.size(), c.calls) << c.name;
  }
}

TEST_F(ManagedAdaptivePlanTest, DuplicatingGivesTheCopysGuid) {
  auto copy = duplicate_power_plan(api_, "{381B4222-F694-41F0-9685-FF5BB260DF2E}");
  ASSERT_TRUE(copy) << failure_text(copy);
  // The simulated API forms this GUID by replacing the first group of the source plan's GUID.
  EXPECT_EQ(*copy, "ada00001-f694-41f0-9685-ff5bb260df2e");
  EXPECT_EQ(api_.schemes.size(), 3u);

  api_.duplicate_returns_nothing = true;
  EXPECT_EQ(failure_text(duplicate_power_plan(api_, kBalanced)),
            "PowerDuplicateScheme returned no power plan.");
  // The empty answer is still switched on here, so this also shows that an error code is reported
  // ahead of a missing plan.
  api_.duplicate_code = 127;
  EXPECT_EQ(failure_text(duplicate_power_plan(api_, kBalanced)),
            "PowerDuplicateScheme failed with error code 127.");
  // The error code 127 is still set; getting the GUID message instead means the text is refused
  // before Windows is asked.
  EXPECT_EQ(failure_text(duplicate_power_plan(api_, "balanced")), "Invalid power plan GUID.");
}

TEST_F(ManagedAdaptivePlanTest, WritingValuesReportsTheStep) {
  const ProcessorPowerPair values{{25, 10, 85, 45, BoostMode::EfficientEnabled},
                                  {10, 5, 70, 30, BoostMode::EfficientEnabled}};
  EXPECT_TRUE(write_processor_power_values_text(api_, kCopy, values));
  // The key with false selects the battery side, so the A/C writes still succeed and the message
  // must name the battery step.
  api_.value_write_codes[{false, 0x45bcc044}] = 5;
  EXPECT_EQ(failure_text(write_processor_power_values_text(api_, kCopy, values)),
            "Failed to write battery boost policy: PowerWriteDCValueIndex("
            "45bcc044-d885-43e2-8605-ee0ec6e96b59) failed with error code 5.");
}

}  // namespace
}  // namespace quellmark
