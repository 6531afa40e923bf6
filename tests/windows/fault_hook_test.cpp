// A hardware fault on a thread must leave a PANIC record before the process ends.

#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "core/diagnostics_log.h"
#include "core/paths.h"
#include "platform/thread.h"
#include "support/temp_dir.h"

namespace quellmark {
namespace {

// The parent reads the log after the child has died, so whatever it finds there was written before
// the process ended.
TEST(FaultHookDeathTest, AccessViolationOnAThreadLeavesAPanicRecord) {
  // The threadsafe style starts the test program again, and that child runs this body from the
  // top. It makes its own dir and exe, so the log is found below only if both processes name the
  // same folder.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir dir("native-fault");
  const std::string exe = path_to_utf8(dir / "quellmark.exe");
  EXPECT_DEATH(
      {
        start_diagnostics_log(kDiagnosticsLogTag, exe, GetCurrentProcessId(),
                              platform::diagnostics_services());
        std::thread([] {
          // Volatile keeps the compiler from dropping the store through null, which raises access
          // violation 0xc0000005.
          volatile int* nowhere = nullptr;
          *nowhere = 1;
        }).join();
      },
      "");
  const std::string written = testing::read_file(dir / "quellmark-diagnostics.log");
  EXPECT_NE(written.find("[PANIC]"), std::string::npos) << written;
  EXPECT_NE(written.find("unhandled exception 0xc0000005"), std::string::npos) << written;
  EXPECT_NE(written.find("\nbacktrace:"), std::string::npos) << written;
}

}  // namespace
}  // namespace quellmark
