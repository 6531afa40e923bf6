// The test executable answers the watchdog launcher's switch before any test runs, as
// quellmark.exe does, so that the tests' programs can start their watchdogs outside their trees.
// It comes before the roles the environment chooses: a launcher inherits the variable of the
// watchdog role it starts.

#include "platform/windows/child_process.h"

namespace {

struct LauncherRole {
  LauncherRole() {
    if (quellmark::platform::windows::child_launcher_requested())
      quellmark::platform::windows::run_child_launcher();
  }
};

LauncherRole launcher_role __attribute__((init_priority(101)));

}  // namespace
