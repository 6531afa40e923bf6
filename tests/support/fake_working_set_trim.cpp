/*
 * Answers load queries and trims from scripted values, with each trim also checked against the
 * simulated process table.
 */
#include "support/fake_working_set_trim.h"

#include "support/fake_process_termination.h"
#include "support/win32_codes.h"

namespace quellmark::testing {

platform::OsResult<std::uint32_t> FakeWorkingSetTrim::memory_load() {
  ++load_queries;
  if (load_error) return fake_call_failure(*load_error);
  return load;
}

platform::OsResult<void> FakeWorkingSetTrim::empty_working_set(platform::ProcessHandle& process) {
  // One entry is used up per trim: with 5 then 0 queued, the first call fails with 5 and the
  // second goes on to the rights check.
  if (!failures.empty()) {
    const std::uint32_t code = failures.front();
    failures.pop_front();
    if (code != 0) return fake_call_failure(code);
  }
  auto granted = processes_.granted_access(process);
  if (!granted || (*granted & platform::process_access::kSetQuota) == 0)
    return fake_call_failure(win32::kAccessDenied);
  FakeProcess* running = processes_.find(process.pid());
  if (!running) return fake_call_failure(win32::kInvalidParameter);
  trimmed.push_back(process.pid());
  running->working_set = after_trim;
  return {};
}

}  // namespace quellmark::testing
