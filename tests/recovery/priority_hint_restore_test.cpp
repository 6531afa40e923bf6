// The watchdog's restore of the I/O and GPU priority hints over scripted native answers: the
// privilege retry, the process-wide privilege flag and each failure's text.

#include "platform/native_priority.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace quellmark::platform {
namespace {

// Failure statuses that are expected to show up in the texts as eight hex digits.
constexpr std::uint32_t kInvalidInfoClass = 0xC0000003;
constexpr std::uint32_t kProcNotFound = 0xC000007A;

// Native calls that answer from a script and count what was asked of them.
struct ScriptedNative {
  // Passing a status here sets the answer by position: with one entry the first write gets it and
  // the second succeeds.
  std::vector<std::uint32_t> write_statuses;   // one per write; success when used up
  std::vector<std::uint32_t> privilege_codes;  // one per privilege step; success when used up
  // Wide enough for both the unsigned I/O hint and the signed GPU priority, so one script serves
  // both kinds of write.
  std::vector<std::int64_t> written;
  int privilege_calls = 0;

  // The value is logged before the answer is chosen, so refused writes count too and the size
  // after the push gives the position in the script.
  std::uint32_t write(std::int64_t value) {
    written.push_back(value);
    if (written.size() > write_statuses.size()) return 0;
    return write_statuses[written.size() - 1];
  }
  std::uint32_t enable_privilege() {
    ++privilege_calls;
    const auto at = static_cast<std::size_t>(privilege_calls - 1);
    return at < privilege_codes.size() ? privilege_codes[at] : 0;
  }
};

// Folds success and failure into one text, so a table needs a single expected column.
std::string text_of(const Result<void>& result) {
  return result ? std::string("ok") : result.error().message;
}

// The flag belongs to the caller, so a test can carry it from one restore to the next as the
// process does.
Result<void> write_io(ScriptedNative& native, std::uint32_t value, std::atomic<bool>& flag) {
  return restore_write_io_priority([&](std::uint32_t hint) { return native.write(hint); },
                                   [&] { return native.enable_privilege(); }, value, flag);
}

// The write is tried first, and only the status for a missing privilege leads to the privilege
// step and one more write. Other failures end the restore after a single write, without touching
// the privilege or the flag.
TEST(PriorityHintRestore, IoPriorityWriteTable) {
  struct Case {
    const char* name;
    bool privilege_already_enabled;
    std::vector<std::uint32_t> write_statuses;
    std::vector<std::uint32_t> privilege_codes;
    std::string expected;
    int writes;
    int privilege_calls;
    bool flag_after;
  };
  const std::string requires_privilege =
      "I/O Priority requires SeIncreaseBasePriorityPrivilege, which Windows did not grant.";
  // The flag follows the privilege step and not the write: when the step succeeds but the second
  // write is refused again, the flag is still true and no third write is made. When the flag is
  // true from the start, the step is skipped but the write is still repeated, giving two writes
  // and no privilege call.
  const std::vector<Case> cases = {
      {"first write succeeds", false, {0}, {}, "ok", 1, 0, false},
      {"privilege enabled, second write succeeds",
       false,
       {kNtStatusPrivilegeNotHeld, 0},
       {0},
       "ok",
       2,
       1,
       true},
      {"privilege known from before is not asked again",
       true,
       {kNtStatusPrivilegeNotHeld, 0},
       {},
       "ok",
       2,
       0,
       true},
      {"privilege not assigned",
       false,
       {kNtStatusPrivilegeNotHeld},
       {1300},
       requires_privilege,
       1,
       1,
       false},
      {"privilege step fails otherwise",
       false,
       {kNtStatusPrivilegeNotHeld},
       {5},
       "Could not enable SeIncreaseBasePriorityPrivilege: Windows error 5.",
       1,
       1,
       false},
      {"still not held after enabling",
       false,
       {kNtStatusPrivilegeNotHeld, kNtStatusPrivilegeNotHeld},
       {0},
       requires_privilege,
       2,
       1,
       true},
      {"terminating process",
       false,
       {kNtStatusProcessIsTerminating},
       {},
       "Process exited.",
       1,
       0,
       false},
      {"access denied",
       false,
       {kNtStatusAccessDenied},
       {},
       "Windows denied access to I/O Priority.",
       1,
       0,
       false},
      {"other status", false, {kInvalidInfoClass}, {}, "NTSTATUS 0xC0000003.", 1, 0, false},
      // A warning status is not a failure.
      {"informational status", false, {0x40000000}, {}, "ok", 1, 0, false},
  };
  for (const Case& c : cases) {
    ScriptedNative native{c.write_statuses, c.privilege_codes, {}, 0};
    std::atomic<bool> flag{c.privilege_already_enabled};
    EXPECT_EQ(text_of(write_io(native, 3, flag)), c.expected) << c.name;
    // The parentheses matter: this is c.writes copies of 3, so a repeated write must carry the
    // same value as the first.
    EXPECT_EQ(native.written, std::vector<std::int64_t>(c.writes, 3)) << c.name;
    EXPECT_EQ(native.privilege_calls, c.privilege_calls) << c.name;
    EXPECT_EQ(flag.load(), c.flag_after) << c.name;
  }
}

TEST(PriorityHintRestore, PrivilegeIsAskedForOnlyUntilItWasGranted) {
  // Shared by both scripts below, as it would be by successive restores in one process.
  std::atomic<bool> flag{false};
  ScriptedNative refused{{kNtStatusPrivilegeNotHeld}, {1300}, {}, 0};
  EXPECT_FALSE(write_io(refused, 0, flag));
  // A refusal is not remembered: the next restore asks again, and a grant is remembered.
  ScriptedNative granted{{kNtStatusPrivilegeNotHeld, 0, kNtStatusPrivilegeNotHeld, 0}, {0}, {}, 0};
  // Takes the first two statuses: refused, privilege granted, written on the second try. The next
  // call uses the other two and finds the flag set.
  EXPECT_TRUE(write_io(granted, 0, flag));
  EXPECT_TRUE(write_io(granted, 1, flag));
  // Two refusals but one privilege call, because the second restore relies on the flag.
  EXPECT_EQ(granted.privilege_calls, 1);
  EXPECT_EQ(granted.written, (std::vector<std::int64_t>{0, 0, 1, 1}));
}

// Feeds the same native answer to the I/O and the GPU reader. The status is looked at first: the 7
// that comes with a failed status is dropped. With status 0 the readers differ only on 0xFFFFFFFF,
// which the I/O reader returns as it is and the GPU reader takes as -1 and refuses.
TEST(PriorityHintRestore, ReadsNameTheNativeCallOnFailure) {
  struct Case {
    NtValue read;
    std::optional<std::uint32_t> io;
    std::string io_text;
    std::optional<std::uint32_t> gpu;
    std::string gpu_text;
  };
  const std::vector<Case> cases = {
      {{0, 2}, 2, "", 2, ""},
      {{0, 5}, 5, "", 5, ""},
      {{kInvalidInfoClass, 0},
       std::nullopt,
       "NtQueryInformationProcess failed with NTSTATUS 0xC0000003.",
       std::nullopt,
       "D3DKMTGetProcessSchedulingPriorityClass failed with NTSTATUS 0xC0000003."},
      {{kProcNotFound, 7},
       std::nullopt,
       "NtQueryInformationProcess failed with NTSTATUS 0xC000007A.",
       std::nullopt,
       "D3DKMTGetProcessSchedulingPriorityClass failed with NTSTATUS 0xC000007A."},
      // A negative class is no GPU priority; the I/O hint has no sign.
      {{0, 0xFFFFFFFFu}, 0xFFFFFFFFu, "", std::nullopt, "Invalid GPU priority -1."},
  };
  for (const Case& c : cases) {
    const auto io = restore_read_io_priority(c.read);
    const auto gpu = restore_read_gpu_priority(c.read);
    // An empty expectation means the read must fail, and then the text is compared instead of the
    // value.
    if (c.io) {
      ASSERT_TRUE(io) << io.error().message;
      EXPECT_EQ(*io, *c.io);
    } else {
      EXPECT_EQ(io.error().message, c.io_text);
    }
    if (c.gpu) {
      ASSERT_TRUE(gpu) << gpu.error().message;
      EXPECT_EQ(*gpu, *c.gpu);
    } else {
      EXPECT_EQ(gpu.error().message, c.gpu_text);
    }
  }
}

// GPU writes have no privilege step: one write, and its status decides. The value arrives unsigned
// and is read as signed, so 0xFFFFFFFE is -2 and is refused before the native call, which leaves
// the written list empty.
TEST(PriorityHintRestore, GpuPriorityWrite) {
  struct Case {
    std::uint32_t value;
    std::vector<std::uint32_t> statuses;
    std::string expected;
    std::vector<std::int64_t> written;
  };
  const std::vector<Case> cases = {
      {2, {0}, "ok", {2}},
      {0, {0}, "ok", {0}},
      {5,
       {kProcNotFound},
       "D3DKMTSetProcessSchedulingPriorityClass failed with NTSTATUS 0xC000007A.",
       {5}},
      // Never handed to Windows.
      {0xFFFFFFFEu, {}, "Invalid GPU priority -2.", {}},
  };
  for (const Case& c : cases) {
    ScriptedNative native{c.statuses, {}, {}, 0};
    EXPECT_EQ(text_of(restore_write_gpu_priority(
                  [&](std::int32_t priority) { return native.write(priority); }, c.value)),
              c.expected)
        << c.value;
    EXPECT_EQ(native.written, c.written) << c.value;
  }
}

// The source decides how a code is read. For an exited process the code is ignored, so 99 does not
// appear in the text.
TEST(PriorityHintRestore, FailureTextsOfEachSource) {
  EXPECT_EQ(io_priority_failure_text(IoPriorityFailureSource::ProcessExited, 99),
            "Process exited.");
  EXPECT_EQ(io_priority_failure_text(IoPriorityFailureSource::Win32, 1300),
            "I/O Priority requires SeIncreaseBasePriorityPrivilege, which Windows did not grant.");
  EXPECT_EQ(io_priority_failure_text(IoPriorityFailureSource::Win32, 1),
            "Could not enable SeIncreaseBasePriorityPrivilege: Windows error 1.");
  // The same codes mean other things as a status.
  EXPECT_EQ(io_priority_failure_text(IoPriorityFailureSource::NtStatus, 1300),
            "NTSTATUS 0x00000514.");
  // A missing privilege gives the same text whether it shows as Windows error 1300 in the
  // privilege step or as a status from the write.
  EXPECT_EQ(io_priority_failure_text(IoPriorityFailureSource::NtStatus, kNtStatusPrivilegeNotHeld),
            "I/O Priority requires SeIncreaseBasePriorityPrivilege, which Windows did not grant.");
}

}  // namespace
}  // namespace quellmark::platform
