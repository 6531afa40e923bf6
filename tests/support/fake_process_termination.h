#pragma once

// The simulated machine's TerminateProcess: the handle must hold the terminate right and still
// name a running instance (Windows answers access denied once the process is gone); a success
// takes the process out of the table.

#include <cstdint>
#include <deque>
#include <vector>

#include "platform/process_termination.h"
#include "support/fake_system.h"

namespace quellmark::testing {

struct TerminatedProcess {
  std::uint32_t pid = 0;
  std::uint64_t creation_time = 0;
  std::uint32_t exit_code = 0;

  friend bool operator==(const TerminatedProcess&, const TerminatedProcess&) = default;
};

// A failed call with the kind Windows' code implies (5 refused, 87 gone).
Err<platform::OsError> fake_call_failure(std::uint32_t code);

class FakeProcessTermination final : public platform::ProcessTermination {
 public:
  explicit FakeProcessTermination(FakeProcesses& processes) : processes_(processes) {}

  platform::OsResult<void> terminate(platform::ProcessHandle& process,
                                     std::uint32_t exit_code) override;

  // Win32 codes consumed one per call before the natural answer; 0 lets the call go on.
  std::deque<std::uint32_t> failures;
  std::vector<TerminatedProcess> terminated;
  int calls = 0;

 private:
  FakeProcesses& processes_;
};

}  // namespace quellmark::testing
