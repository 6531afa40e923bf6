/*
 * Ends processes in the simulated process table. A call first uses up a scripted code, then checks
 * the handle's right and instance, and only then records and removes the process. A refused call
 * changes neither the table nor `terminated`, though `calls` still counts it.
 */
#include "support/fake_process_termination.h"

#include <string>

#include "support/win32_codes.h"

namespace quellmark::testing {

Err<platform::OsError> fake_call_failure(std::uint32_t code) {
  return Err<platform::OsError>{process_seam_error(code, "Fake error " + std::to_string(code))};
}

platform::OsResult<void> FakeProcessTermination::terminate(platform::ProcessHandle& process,
                                                           std::uint32_t exit_code) {
  ++calls;
  // The front code is popped before it is examined, so {0, 5} sends the first call on to the
  // checks and fails the second with 5.
  if (!failures.empty()) {
    const std::uint32_t code = failures.front();
    failures.pop_front();
    if (code != 0) return fake_call_failure(code);
  }
  auto granted = processes_.granted_access(process);
  if (!granted || (*granted & platform::process_access::kTerminate) == 0) {
    return fake_call_failure(win32::kAccessDenied);
  }
  // The handle keeps its instance; a pid now held by a newer instance is not that process.
  auto times = processes_.times(process);
  FakeProcess* running = processes_.find(process.pid());
  if (!times || !running || running->creation_time != times->creation) {
    return fake_call_failure(win32::kAccessDenied);
  }
  terminated.push_back({process.pid(), times->creation, exit_code});
  processes_.exit(process.pid());
  return {};
}

}  // namespace quellmark::testing
