// Starting a Linux program from a test under Wine: the handles CreateProcess hands back for it
// are not the child's, and closing them must not close any handle of the test's own.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/windows/handle.h"
#include "windows/support/gallery_runs.h"
#include "windows/support/unix_program.h"

namespace quellmark {
namespace {

using platform::windows::UniqueHandle;

// Leaves `value` in the stack below the caller, where the next call's uninitialised locals lie.
__attribute__((noinline)) void leave_in_stack(HANDLE value) {
  volatile HANDLE area[8192];
  for (auto& slot : area) slot = value;
}

bool still_open(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != FALSE;
}

TEST(UnixProgram, StartingOneClosesNoHandleOfTheCaller) {
  UniqueHandle ours(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(ours);
  for (int start = 0; start < 5; ++start) {
    leave_in_stack(ours.get());
    ASSERT_TRUE(testing::start_unix_program(L"Z:\\bin\\true"));
    if (!still_open(ours.get())) {
      ours.release();  // closed already: its value may belong to another owner by now
      FAIL() << "closed by start " << start;
    }
  }
}

TEST(UnixProgram, XdotoolClosesNoHandleOfTheCaller) {
  if (!testing::xdotool_available()) GTEST_SKIP() << "no xdotool or no X display";
  UniqueHandle ours(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(ours);
  for (int run = 0; run < 3; ++run) {
    leave_in_stack(ours.get());
    ASSERT_TRUE(testing::xdotool("getmouselocation > /dev/null"));
    if (!still_open(ours.get())) {
      ours.release();
      FAIL() << "closed by run " << run;
    }
  }
}

}  // namespace
}  // namespace quellmark
