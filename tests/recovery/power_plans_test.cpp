/*
 * Runs the power plan functions against a fake power API that holds its schemes in memory. A test
 * fills the schemes and the active plan, sets error codes to make single native calls fail, and
 * compares results, failure texts and the log in api.calls. That log shows changes such as writes,
 * deletes and activations, while plain queries leave no entry, so an empty log means nothing was
 * altered. Error codes stay set until the test changes them, so the steps inside a test depend on
 * their order.
 */
#include "recovery/power_plans.h"

#include <gtest/gtest.h>

#include "support/fake_power_api.h"

namespace quellmark {
namespace {

// Lower case without braces is the canonical form, so these constants can be compared directly
// with what the functions return.
const std::string kBalanced = "381b4222-f694-41f0-9685-ff5bb260df2e";
const std::string kHigh = "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c";
const std::string kManaged = "11111111-2222-3333-4444-555555555555";
const std::string kManaged2 = "66666666-2222-3333-4444-555555555555";

// Settings are told apart by the first field of their GUID in the fake.
constexpr std::uint32_t kCoreParking = 0x0cc5b647, kMinimum = 0x893dee8e, kMaximum = 0xbc5038f7,
                        kBoostPolicy = 0x45bcc044, kBoostMode = 0xbe337238,
                        kPersonality = 0x245d8541;

// Builds a fake plan without any stored values. The parse result is dereferenced unchecked, so the
// GUID passed in must be valid.
testing::FakePowerScheme scheme(const std::string& guid, std::string name,
                                std::string description = "") {
  return {*parse_power_plan_guid(guid), std::move(name), std::move(description), {}};
}

// Parsing is lenient about what surrounds the GUID and strict about its five groups. The fourth
// and fifth group together fill data4, so 9685 gives data4[0] = 0x96 and the final 2e gives
// data4[7].
TEST(PowerPlanGuid, ParsingRules) {
  const auto expected = parse_power_plan_guid(kBalanced);
  ASSERT_TRUE(expected);
  EXPECT_EQ(expected->data1, 0x381b4222u);
  EXPECT_EQ(expected->data4[0], 0x96);
  EXPECT_EQ(expected->data4[7], 0x2e);
  // Upper case, doubled braces, a brace that is never closed and blanks or tabs around the text
  // are all accepted.
  for (const std::string good :
       {"{381B4222-F694-41F0-9685-FF5BB260DF2E}", "{{381b4222-f694-41f0-9685-ff5bb260df2e}}",
        "{381b4222-f694-41f0-9685-ff5bb260df2e", "  381b4222-f694-41f0-9685-ff5bb260df2e \t"}) {
    EXPECT_EQ(parse_power_plan_guid(good), expected) << good;
  }
  // A plus sign may stand in for the first digit of the first group: the group still has eight
  // characters, and its value is the remaining seven digits, 0x81b4222.
  const auto plus = parse_power_plan_guid("+81b4222-f694-41f0-9685-ff5bb260df2e");
  ASSERT_TRUE(plus);
  EXPECT_EQ(plus->data1, 0x81b4222u);
  // Group lengths are checked one by one: the second text has 36 characters in total like a valid
  // GUID, but its groups are 7 and 13 long where 8 and 12 are needed. A plus sign is refused in
  // the last two groups, unlike in the first.
  for (const std::string bad :
       {"381b4222-f694-41f0-9685-ff5bb260df2", "381b422-f694-41f0-9685-ff5bb260df2e0",
        "381b4222-f694-41f0-9685-ff5bb260df2g", "381b4222-f694-41f0-+685-ff5bb260df2e",
        "381b4222-f694-41f0-9685-+f5bb260df2e", "381b4222-f694-41f0-9685", "",
        "381b4222-f694-41f0-9685-ff5bb260df2e-00", "381b4222f69441f09685ff5bb260df2e"}) {
    EXPECT_FALSE(parse_power_plan_guid(bad)) << bad;
  }
  // Formatting gives lower case and no braces whatever the input looked like.
  EXPECT_EQ(
      format_power_plan_guid(*parse_power_plan_guid("{381B4222-F694-41F0-9685-FF5BB260DF2E}")),
      kBalanced);
}

// Two texts are equal when they parse to the same GUID, whatever their case, braces or blanks. A
// plan's name never equals its GUID, since no lookup is made.
TEST(PowerPlanGuid, PlansCompareByTheGuidTheyName) {
  struct Row {
    const char* a;
    const char* b;
    bool same;
  };
  const Row rows[] = {
      {"381b4222-f694-41f0-9685-ff5bb260df2e", "{381B4222-F694-41F0-9685-FF5BB260DF2E}", true},
      {"381b4222-f694-41f0-9685-ff5bb260df2e", "  381b4222-f694-41f0-9685-ff5bb260df2e\t", true},
      {"381b4222-f694-41f0-9685-ff5bb260df2e", "8c5e7fda-e8bf-4a96-9a85-a6e23a8c635c", false},
      // Texts that are no GUID fall back to a letter-case-blind comparison.
      {"Balanced", "BALANCED", true},
      {"Balanced", "381b4222-f694-41f0-9685-ff5bb260df2e", false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(power_plan_texts_equal(row.a, row.b), row.same) << row.a << " / " << row.b;
  EXPECT_EQ(canonical_power_plan_text(" {381B4222-F694-41F0-9685-FF5BB260DF2E}"),
            std::optional<std::string>(kBalanced));
  // No canonical form exists for a text that is no GUID, so callers have to handle the empty
  // result.
  EXPECT_EQ(canonical_power_plan_text("Balanced"), std::nullopt);
}

// An empty name is replaced by the GUID so that each entry has something to show.
TEST(PowerPlanOperations, ListingMarksTheActivePlanAndFallsBackToTheGuidForNames) {
  testing::FakePowerApi api;
  api.schemes = {scheme(kBalanced, "Balanced"), scheme(kHigh, "")};
  api.active = api.schemes[1].guid;
  auto list = list_power_plans(api);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list,
            (std::vector<PowerPlanInfo>{{kBalanced, "Balanced", false}, {kHigh, kHigh, true}}));

  // Neither failure ends the listing: without an active plan no entry is marked, and an unreadable
  // name is treated like an empty one.
  api.get_active_code = 5;
  api.name_code = 87;
  list = list_power_plans(api);
  ASSERT_TRUE(list);
  EXPECT_EQ(*list,
            (std::vector<PowerPlanInfo>{{kBalanced, kBalanced, false}, {kHigh, kHigh, false}}));
}

TEST(PowerPlanOperations, FailureTexts) {
  testing::FakePowerApi api;
  // The fake has no schemes yet, and an empty list is reported as a failure rather than returned.
  EXPECT_EQ(failure_text(list_power_plans(api)), "No Windows power plans were detected.");
  api.enumerate_code = 50;
  EXPECT_EQ(failure_text(enumerate_power_plans(api)),
            "PowerEnumerate failed at index 0 with error code 50.");
  // Here the call itself succeeds but yields no plan, which gets a different text from the error
  // code set below.
  EXPECT_EQ(failure_text(active_power_plan_guid(api)),
            "PowerGetActiveScheme returned no active plan.");
  api.get_active_code = 120;
  EXPECT_EQ(failure_text(active_power_plan_guid(api)),
            "PowerGetActiveScheme failed with error code 120.");
  EXPECT_EQ(failure_text(set_active_power_plan(api, "nope")), "Invalid power plan GUID.");
  EXPECT_EQ(failure_text(delete_power_plan(api, "nope")), "Invalid power plan GUID.");
  api.set_active_code = 5;
  EXPECT_EQ(failure_text(set_active_power_plan(api, kHigh)),
            "PowerSetActiveScheme failed with error code 5.");
  // Values are keyed by power source and setting, with true for AC and false for battery. The
  // failure text names the full setting GUID, so a log shows which value could not be read.
  api.value_read_codes[{true, kMinimum}] = 2;
  EXPECT_EQ(
      failure_text(read_ac_power_value(api, kHigh, ProcessorPowerSetting::ProcessorMinimumState)),
      "PowerReadACValueIndex(893dee8e-2bef-41e0-89c6-b55d0929964c) failed with error code 2.");
}

// Error code 2 alone does not decide the outcome of a delete: the plan counts as deleted if it is
// no longer listed.
TEST(PowerPlanOperations, DeletingANotFoundPlanChecksTheList) {
  testing::FakePowerApi api;
  api.schemes = {scheme(kBalanced, "Balanced"), scheme(kManaged, "Quellmark Adaptive")};
  api.delete_code = 2;
  api.delete_removes_anyway = true;
  EXPECT_TRUE(delete_power_plan(api, kManaged));

  // Balanced stays in the list this time, so the same code 2 is now passed on as a failure.
  api.delete_removes_anyway = false;
  EXPECT_EQ(failure_text(delete_power_plan(api, kBalanced)),
            "PowerDeleteScheme failed with error code 2.");
  api.delete_code = 5;
  EXPECT_EQ(failure_text(delete_power_plan(api, kBalanced)),
            "PowerDeleteScheme failed with error code 5.");
}

// Covers clamping, the fixed write order (each setting for AC, then for battery) and where a
// failure stops the sequence.
TEST(PowerPlanOperations, WritingValuesClampsInOrderAndRefreshesOnlyTheActivePlan) {
  testing::FakePowerApi api;
  api.schemes = {scheme(kBalanced, "Balanced"), scheme(kHigh, "High")};
  api.active = api.schemes[0].guid;
  ProcessorPowerPair values;
  // Percentages are capped at 100, and the maximum is raised to at least the minimum: 120 becomes
  // 100, so the maximum of 50 becomes 100 as well. The battery values are already in range and go
  // through unchanged.
  values.ac = {150, 120, 50, 101, BoostMode::Aggressive};
  values.battery = {5, 10, 90, 60, BoostMode::EfficientEnabled};
  ASSERT_TRUE(write_processor_power_values(api, kHigh, values));
  EXPECT_EQ(api.calls, (std::vector<std::string>{"write ac 0cc5b647=100", "write dc 0cc5b647=5",
                                                 "write ac 893dee8e=100", "write dc 893dee8e=10",
                                                 "write ac bc5038f7=100", "write dc bc5038f7=90",
                                                 "write ac 45bcc044=100", "write dc 45bcc044=60",
                                                 "write ac be337238=2", "write dc be337238=3"}));

  api.calls.clear();
  // This plan is active, although its GUID is spelled in upper case here. After the ten writes it
  // is activated again, which makes the eleventh call; the inactive plan above got no such call.
  ASSERT_TRUE(write_processor_power_values(api, "381B4222-F694-41F0-9685-FF5BB260DF2E", values));
  ASSERT_EQ(api.calls.size(), 11u);
  EXPECT_EQ(api.calls.back(), "set_active 381b4222");

  api.calls.clear();
  // The battery boost policy is the eighth write. Seven calls are logged before it, the failed one
  // is not, and nothing follows: the values already written stay as they are.
  api.value_write_codes[{false, kBoostPolicy}] = 5;
  auto failed = write_processor_power_values(api, kHigh, values);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().step, PowerValueWriteStep::BatteryBoostPolicy);
  EXPECT_EQ(failed.error().display(),
            "Failed to write battery boost policy: PowerWriteDCValueIndex("
            "45bcc044-d885-43e2-8605-ee0ec6e96b59) failed with error code 5.");
  EXPECT_EQ(api.calls.size(), 7u);

  auto invalid = write_processor_power_values(api, "x", values);
  ASSERT_FALSE(invalid);
  EXPECT_EQ(invalid.error().display(), "Failed to validate plan: Invalid power plan GUID.");

  api.value_write_codes.clear();
  // Listing tolerates a failed query of the active plan, but a write does not, because it could
  // not tell whether the plan needs activating again.
  api.get_active_code = 9;
  auto query = write_processor_power_values(api, kHigh, values);
  ASSERT_FALSE(query);
  EXPECT_EQ(query.error().step, PowerValueWriteStep::QueryActivePlan);
}

// Stored values may be out of range, so reading brings them into order: core parking 200 becomes
// 100, and a maximum of 40 below the minimum of 70 is raised to 70. The unknown boost mode 9 reads
// as Enabled and personality 7 as Other.
TEST(PowerPlanOperations, ReadingValuesNormalisesAndPersonalityClamps) {
  testing::FakePowerApi api;
  api.schemes = {scheme(kHigh, "High")};
  auto& v = api.schemes[0].values;
  v[{true, kCoreParking}] = 200;
  v[{true, kMinimum}] = 70;
  v[{true, kMaximum}] = 40;
  v[{true, kBoostPolicy}] = 30;
  v[{true, kBoostMode}] = 9;
  v[{false, kBoostMode}] = 4;
  v[{true, kPersonality}] = 7;
  SystemPowerPlanBackend backend(api);
  auto values = backend.read_processor_power_values(kHigh);
  ASSERT_TRUE(values);
  EXPECT_EQ(values->ac, (ProcessorPowerValues{100, 70, 70, 30, BoostMode::Enabled}));
  EXPECT_EQ(values->battery.boost_mode, BoostMode::EfficientAggressive);
  auto personality = backend.read_plan_personality(kHigh);
  ASSERT_TRUE(personality);
  EXPECT_EQ(*personality, PlanPersonality::Other);

  // One unreadable battery value fails the whole read, even though the AC values could be read.
  api.value_read_codes[{false, kMinimum}] = 1;
  auto failed = backend.read_processor_power_values(kHigh);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().display(),
            "Failed to read processor power values: PowerReadDCValueIndex("
            "893dee8e-2bef-41e0-89c6-b55d0929964c) failed with error code 1.");
  EXPECT_EQ(backend.read_plan_personality("bad").error().display(),
            "Failed to read power plan personality: Invalid power plan GUID.");
}

// Each UTF-16 unit is stored low byte first, a character beyond 16 bits takes two units, and a
// zero unit closes the buffer. Reading back stops at that zero, so the full buffer size can be
// passed.
TEST(PowerPlanOperations, Utf16Buffers) {
  const auto buffer = text_to_utf16_buffer("A\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(buffer, (std::vector<std::uint8_t>{'A', 0, 0xE9, 0, 0x3D, 0xD8, 0x00, 0xDE, 0, 0}));
  EXPECT_EQ(utf16_buffer_to_text(buffer.data(), buffer.size()), "A\xC3\xA9\xF0\x9F\x98\x80");
  // The first unit is half of a surrogate pair without its partner and turns into U+FFFD; the b
  // after it is kept. The c lies behind the zero unit and is not read.
  const std::uint8_t lone[] = {0x3D, 0xD8, 'b', 0, 0, 0, 'c', 0};
  EXPECT_EQ(utf16_buffer_to_text(lone, sizeof lone),
            "\xEF\xBF\xBD"
            "b");
  // A single byte is not a whole unit, so there is nothing to convert.
  EXPECT_EQ(utf16_buffer_to_text(lone, 1), "");
  const std::uint8_t leading_nul[] = {0, 0, 'x', 0};
  EXPECT_EQ(utf16_buffer_to_text(leading_nul, sizeof leading_nul), "");
}

// A plan is treated as managed only if its name matches exactly and its description holds the
// prefix followed by a valid GUID. An inactive one is deleted even if its restore plan is missing.
// An active one is left in place in that case, since there is nothing to switch back to.
TEST(ManagedPlanRecovery, SwitchesBackDeletesAndLeavesAlone) {
  // The GUID is in upper case to show that the restore plan is found by value and not by its
  // spelling.
  const std::string restore_high =
      std::string(kManagedPlanDescriptionPrefix) + "8C5E7FDA-E8BF-4A96-9A85-A6E23A8C635C";
  struct Case {
    const char* name;
    std::vector<testing::FakePowerScheme> schemes;
    std::string active;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"active managed plan with its restore plan",
       {scheme(kHigh, "High"), scheme(kManaged, "Quellmark Adaptive", restore_high)},
       kManaged,
       {"set_active 8c5e7fda", "delete 11111111"}},
      {"active managed plan without its restore plan",
       {scheme(kBalanced, "Balanced"), scheme(kManaged, "Quellmark Adaptive", restore_high)},
       kManaged,
       {}},
      {"inactive managed plans are deleted",
       {scheme(kBalanced, "Balanced"), scheme(kManaged, "Quellmark Adaptive", restore_high),
        scheme(kManaged2, "Quellmark Adaptive", restore_high)},
       kBalanced,
       {"delete 11111111", "delete 66666666"}},
      {"name differs in letter case",
       {scheme(kBalanced, "Balanced"), scheme(kManaged, "quellmark adaptive", restore_high)},
       kBalanced,
       {}},
      {"description without a GUID",
       {scheme(kBalanced, "Balanced"),
        scheme(kManaged, "Quellmark Adaptive",
               std::string(kManagedPlanDescriptionPrefix) + "not-a-guid")},
       kBalanced,
       {}},
      {"someone else's plan with the name",
       {scheme(kBalanced, "Balanced"), scheme(kManaged, "Quellmark Adaptive", "mine")},
       kBalanced,
       {}},
  };
  for (const Case& c : cases) {
    testing::FakePowerApi api;
    api.schemes = c.schemes;
    api.active = parse_power_plan_guid(c.active);
    // Called without owners, so no marks take part in these cases.
    EXPECT_TRUE(recover_managed_adaptive_plans(api)) << c.name;
    EXPECT_EQ(api.calls, c.calls) << c.name;
  }
}

// Two plans are due for deletion, and the error on the first must keep the second from being
// tried.
TEST(ManagedPlanRecovery, FirstFailureEndsIt) {
  testing::FakePowerApi api;
  api.schemes = {scheme(kBalanced, "Balanced"),
                 scheme(kManaged, "Quellmark Adaptive",
                        std::string(kManagedPlanDescriptionPrefix) + kBalanced),
                 scheme(kManaged2, "Quellmark Adaptive",
                        std::string(kManagedPlanDescriptionPrefix) + kBalanced)};
  api.active = api.schemes[0].guid;
  api.delete_code = 5;
  EXPECT_EQ(failure_text(recover_managed_adaptive_plans(api)),
            "PowerDeleteScheme failed with error code 5.");
  // The failed delete is logged, and there is no entry for 66666666.
  EXPECT_EQ(api.calls, std::vector<std::string>{"delete 11111111"});
  // A description is read in two steps, first its size and then its text, and each step has its
  // own failure text.
  api.description_code = 87;
  EXPECT_EQ(failure_text(recover_managed_adaptive_plans(api)),
            "PowerReadDescription failed to read buffer size with error code 87.");
  // The size was read, the text was not.
  api.description_code = 0;
  api.description_read_code = 31;
  EXPECT_EQ(failure_text(recover_managed_adaptive_plans(api)),
            "PowerReadDescription failed with error code 31.");
}

}  // namespace
}  // namespace quellmark
