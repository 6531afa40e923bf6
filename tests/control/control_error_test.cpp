/*
 * Pins how codes from process calls and I/O priority statuses become ControlError values and
 * texts, and how priority classes convert, rank and compare. The first tests call the mapping
 * functions directly. The AttributeCalls tests go through a fake process control: codes are queued
 * per call name, each call takes the next one, and the wrapper's result shows the mapping. The
 * last tests are plain tables over the six priority classes, with no process involved.
 */
#include "control/control_error.h"

#include <gtest/gtest.h>

#include "control/attribute_calls.h"
#include "control/priority_class_control.h"
#include "platform/native_priority.h"
#include "support/fake_process_control.h"
#include "support/fake_system.h"
#include "support/win32_codes.h"

namespace quellmark {
namespace {

using testing::FakeProcessControl;
using testing::FakeProcesses;

constexpr std::uint32_t kStatusPrivilegeNotHeld = platform::kNtStatusPrivilegeNotHeld;
constexpr std::uint32_t kStatusProcessIsTerminating = platform::kNtStatusProcessIsTerminating;

TEST(ControlError, KindsAndTheirTexts) {
  EXPECT_EQ(ControlError::access_denied().text(), "Access denied.");
  EXPECT_EQ(ControlError::access_denied().kind, ControlError::Kind::AccessDenied);
  EXPECT_EQ(ControlError::process_exited().text(), "Process exited.");
  // The numeric values of the kinds are pinned as well as the texts, so inserting a kind ahead of
  // these two makes the test fail.
  EXPECT_EQ(static_cast<int>(ControlError::unavailable("x").kind), 2);
  const ControlError session = current_session_unknown_error();
  EXPECT_EQ(static_cast<int>(session.kind), 3);
  EXPECT_EQ(session.text(), "Could not determine Quellmark's current Windows session.");
}

TEST(ControlError, Win32MappingAndOwnerNames) {
  // The "text" passed in shows up in none of the results below: 5 and 87 map to fixed errors, and
  // 31 gets a message built from the call name and the number.
  const auto from = [](std::uint32_t code) {
    // A process call's failure, as the process seam classifies it.
    return control_error_from_os("SetPriorityClass", testing::process_seam_error(code, "text"));
  };
  EXPECT_EQ(from(5), ControlError::access_denied());
  EXPECT_EQ(from(87), ControlError::process_exited());
  EXPECT_EQ(from(31), ControlError::failed("SetPriorityClass failed with error 31."));
  EXPECT_EQ(control_owner_name(ControlOwner::BackgroundEfficiency), "BackgroundEfficiency");
  EXPECT_EQ(control_owner_name(ControlOwner::AdaptiveEngineProcessFocusPriority),
            "AdaptiveEngineProcessFocusPriority");
  EXPECT_EQ(control_owner_name(ControlOwner::ProcessList), "ProcessList");
  EXPECT_EQ(static_cast<int>(ControlOwner::ProcessList), 11);
  // The flag says that boost is disabled, so true reads "Disabled".
  EXPECT_EQ(fmt_priority_boost_state(true), "Disabled");
  EXPECT_EQ(fmt_priority_boost_state(false), "Enabled");
}

TEST(ControlError, CompensationFailureCombinesTexts) {
  const ControlError apply = ControlError::failed("SetPriorityClass failed with error 31.");
  const ControlError undo = ControlError::access_denied();
  // The double full stop is expected. The undo's text keeps its own and the combined sentence adds
  // another.
  EXPECT_EQ(combine_compensation_failure(apply, undo, std::nullopt).text(),
            "SetPriorityClass failed with error 31. Compensation failed: Access denied..");
  EXPECT_EQ(combine_compensation_failure(apply, undo, ControlError::failed("busy")).text(),
            "SetPriorityClass failed with error 31. Compensation failed: Access denied.. "
            "Recovery journal commit failed: busy.");
  // An undo that finds the process gone replaces the whole result, and the apply failure is
  // dropped from it.
  EXPECT_EQ(combine_compensation_failure(apply, ControlError::process_exited(), std::nullopt),
            ControlError::process_exited());
}

TEST(ControlError, IoPriorityTexts) {
  using K = IoPriorityError::Kind;
  const std::string privilege =
      "I/O Priority requires SeIncreaseBasePriorityPrivilege, which Windows did not grant.";
  struct Case {
    // The Win32 codes concern enabling the privilege, the NtStatus codes the I/O priority call
    // itself. That is why Win32 1300 and status 0xC0000061 share one text, and why a status
    // without wording of its own is shown as eight hex digits.
    IoPriorityError error;
    std::string text;
  } cases[] = {
      {{K::ProcessExited, 0}, "Process exited."},
      {{K::Win32, 1300}, privilege},
      {{K::Win32, 5}, "Could not enable SeIncreaseBasePriorityPrivilege: Windows error 5."},
      {{K::NtStatus, 0xC0000022}, "Windows denied access to I/O Priority."},
      {{K::NtStatus, 0xC0000061}, privilege},
      {{K::NtStatus, 0xC0000008}, "NTSTATUS 0xC0000008."},
      {{K::NtStatus, 0xC00000BB}, "NTSTATUS 0xC00000BB."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(io_priority_error_text(c.error), c.text) << c.error.code;
  // A terminating process counts as an exited one here, not as a failed status with a number in
  // its text.
  EXPECT_EQ(io_priority_status_error(0xC000010A), ControlError::process_exited());
  EXPECT_EQ(io_priority_status_error(0xC0000022).kind, ControlError::Kind::AccessDenied);
  EXPECT_EQ(io_priority_status_error(0xC0000008).kind, ControlError::Kind::Failed);
}

// control refers to processes, so processes has to stay declared before it. The constructor body
// runs once all members exist; it adds the process first, because the handle is opened by its id.
// Each test gets a fresh fixture, and so a PrivilegeOnce that is not yet done.
class AttributeCalls : public ::testing::Test {
 protected:
  AttributeCalls() {
    processes.add(4312, "game.exe", "C:\\Games\\game.exe");
    handle = std::move(*processes.open_process(4312, 0x1200));
  }
  FakeProcesses processes;
  FakeProcessControl control{processes};
  std::unique_ptr<platform::ProcessHandle> handle;
  PrivilegeOnce once;
};

TEST_F(AttributeCalls, SharedMappingAndMemoryTexts) {
  // One code is used up per call: 5, then 87, then 6. The fourth call finds the queue empty, goes
  // through and reads the normal class, 0x20.
  control.failures["GetPriorityClass"] = {5, 87, 6};
  EXPECT_EQ(get_priority_class(control, *handle).error(), ControlError::access_denied());
  EXPECT_EQ(get_priority_class(control, *handle).error(), ControlError::process_exited());
  EXPECT_EQ(get_priority_class(control, *handle).error().text(),
            "GetPriorityClass failed with error 6.");
  EXPECT_EQ(*get_priority_class(control, *handle), 0x20u);

  control.failures["SetProcessPriorityBoost"] = {31};
  EXPECT_EQ(set_process_priority_boost(control, *handle, true).error().text(),
            "SetProcessPriorityBoost failed with error 31.");

  control.failures["SetMemoryPriority"] = {5, 87, 1};
  // The fake's queue is keyed SetMemoryPriority, but the text names SetProcessInformation, the
  // Windows call behind it. The wording also differs from the priority class calls: "Windows error
  // 1" here, plain "error 6" there.
  EXPECT_EQ(set_memory_priority(control, *handle, 2).error(),
            ControlError::access_denied(
                "Windows denied Memory Priority access during SetProcessInformation."));
  EXPECT_EQ(set_memory_priority(control, *handle, 2).error(), ControlError::process_exited());
  EXPECT_EQ(set_memory_priority(control, *handle, 2).error(),
            ControlError::failed("SetProcessInformation failed with Windows error 1."));
  control.failures["GetMemoryPriority"] = {50};
  EXPECT_EQ(get_memory_priority(control, *handle).error().text(),
            "GetProcessInformation failed with Windows error 50.");
}

TEST_F(AttributeCalls, IoPriorityEnablesThePrivilegeOnceAndRetriesOnce) {
  // The first status makes the wrapper enable the privilege and the second answers its retry.
  // After that it gives up, so the count below is 2 and not 3.
  control.failures["SetIoPriority"] = {kStatusPrivilegeNotHeld, kStatusPrivilegeNotHeld};
  auto denied = set_io_priority(control, *handle, 1, once);
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error(), ControlError::access_denied("I/O Priority requires "
                                                        "SeIncreaseBasePriorityPrivilege, which "
                                                        "Windows did not grant."));
  EXPECT_EQ(control.calls["SetIoPriority"], 2);
  EXPECT_EQ(control.privilege_calls, 1);
  // Enabling succeeded even though the write was still refused, and only the enabling is
  // remembered.
  EXPECT_TRUE(once.done());

  // Already enabled: the token is not opened again.
  control.failures["SetIoPriority"] = {kStatusPrivilegeNotHeld, 0};
  // A queued 0 lets that call through. The first attempt is refused again and the retry succeeds,
  // so a retry still happens when the privilege was enabled earlier.
  EXPECT_TRUE(set_io_priority(control, *handle, 1, once));
  EXPECT_EQ(control.privilege_calls, 1);
  EXPECT_EQ(*get_io_priority(control, *handle), 1u);
}

TEST_F(AttributeCalls, PrivilegeFailuresAreNotRemembered) {
  control.privilege_results = {1300, 1314};
  // Each of the two calls below uses up one status, because no retry follows when enabling fails.
  // A retry in the first call would take the second status and leave nothing to refuse the second
  // call.
  control.failures["SetIoPriority"] = {kStatusPrivilegeNotHeld, kStatusPrivilegeNotHeld};
  EXPECT_EQ(set_io_priority(control, *handle, 0, once).error().kind,
            ControlError::Kind::AccessDenied);
  EXPECT_FALSE(once.done());
  auto other = set_io_priority(control, *handle, 0, once);
  EXPECT_EQ(other.error(), ControlError::failed("Could not enable SeIncreaseBasePriorityPrivilege: "
                                                "Windows error 1314."));
  // Both calls tried to enable the privilege, since a failure leaves once not done. The two codes
  // differ in kind: 1300 is a denial, 1314 an ordinary failure.
  EXPECT_EQ(control.privilege_calls, 2);
  control.failures["SetIoPriority"] = {0xC0000008};
  EXPECT_EQ(set_io_priority(control, *handle, 0, once).error().text(), "NTSTATUS 0xC0000008.");
  control.failures["GetIoPriority"] = {kStatusProcessIsTerminating};
  EXPECT_EQ(get_io_priority(control, *handle).error(), ControlError::process_exited());
}

TEST(PriorityClassNumbering, SettingsAndRanksConvertBothWays) {
  struct Case {
    PriorityClass setting;
    PriorityClassIndex index;
    std::uint32_t value;
  } cases[] = {
      {PriorityClass::Realtime, PriorityClassIndex::Realtime, 0x100},
      {PriorityClass::High, PriorityClassIndex::High, 0x80},
      {PriorityClass::AboveNormal, PriorityClassIndex::AboveNormal, 0x8000},
      {PriorityClass::Normal, PriorityClassIndex::Normal, 0x20},
      {PriorityClass::BelowNormal, PriorityClassIndex::BelowNormal, 0x4000},
      {PriorityClass::Idle, PriorityClassIndex::Idle, 0x40},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(priority_class_index_from_setting(c.setting), c.index);
    EXPECT_EQ(priority_class_setting_from_index(c.index), c.setting);
    EXPECT_EQ(priority_class_value(c.index), c.value);
    EXPECT_EQ(priority_class_rank(c.value), c.index);
  }
  EXPECT_FALSE(priority_class_index_from_setting(PriorityClass::Default));
  EXPECT_FALSE(priority_class_rank(0));
  // 0x60 is 0x40 and 0x20 together. It has to match a class exactly, so a mix of two has no rank.
  EXPECT_FALSE(priority_class_rank(0x60));
}

TEST(PriorityClassNumbering, BoundModesOnRanks) {
  using B = BoundMode;
  // The raw values do not follow the ranks: idle (0x40) is numerically above normal (0x20).
  // Comparing them directly would call an idle process already raised to normal, where the
  // RaiseOnly row expects a write.
  const std::uint32_t idle = 0x40, normal = 0x20, above = 0x8000, high = 0x80;
  struct Case {
    B mode;
    std::uint32_t original, wanted;
    // True means that the process's own class already meets the bound and nothing need be written.
    // Exact is false even for equal classes. The UnlessHigh modes are true for an original of high
    // or realtime whatever is wanted, as with high against a wanted idle.
    bool satisfied;
  } cases[] = {
      {B::Exact, normal, normal, false},
      {B::RaiseOnly, above, normal, true},
      {B::RaiseOnly, idle, normal, false},
      {B::RaiseOnly, 0x60, normal, false},  // unknown original: always write
      {B::LowerOnly, idle, normal, true},
      {B::LowerOnly, above, normal, false},
      {B::ExactUnlessHigh, high, idle, true},
      {B::ExactUnlessHigh, above, idle, false},
      {B::LowerOnlyUnlessHigh, 0x100, above, true},
      {B::LowerOnlyUnlessHigh, above, normal, false},
      {B::RaiseOnlyUnlessHigh, high, 0x100, true},
      {B::RaiseOnlyUnlessHigh, idle, normal, false},
      // An own class equal to the wanted one already satisfies each one-sided bound.
      {B::RaiseOnly, normal, normal, true},
      {B::LowerOnly, normal, normal, true},
      {B::LowerOnlyUnlessHigh, idle, idle, true},
      {B::RaiseOnlyUnlessHigh, above, above, true},
      // An own class none of the six never stops the write.
      {B::LowerOnlyUnlessHigh, 0x60, normal, false},
      {B::RaiseOnlyUnlessHigh, 0x60, normal, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(priority_class_bound_satisfied(c.mode, c.original, c.wanted), c.satisfied)
        << static_cast<int>(c.mode) << " " << c.original << " " << c.wanted;
  }
}

}  // namespace
}  // namespace quellmark
