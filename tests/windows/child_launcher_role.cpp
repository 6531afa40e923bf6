// The test executable answers the watchdog launcher's switch before any test runs, as
// quellmark.exe does, so that the tests' programs can start their watchdogs outside their trees.
// It comes before the roles the environment chooses: a launcher inherits the variable of the
// watchdog role it starts.
//
// A test makes one launcher stall and fail: while the file that QUELLMARK_TEST_LAUNCHER_STALL
// names exists, the launcher that removes it waits 3 s and ends without starting anything, as a
// launcher held up and then lost does.

#include <windows.h>

#include "platform/windows/child_process.h"

namespace {

struct LauncherRole {
  LauncherRole() {
    if (!quellmark::platform::windows::child_launcher_requested()) return;
    wchar_t stall[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"QUELLMARK_TEST_LAUNCHER_STALL", stall, MAX_PATH);
    if (length > 0 && length < MAX_PATH && DeleteFileW(stall)) {
      Sleep(3000);
      ExitProcess(0);
    }
    quellmark::platform::windows::run_child_launcher();
  }
};

LauncherRole launcher_role __attribute__((init_priority(101)));

}  // namespace
