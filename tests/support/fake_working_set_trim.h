#pragma once

// The simulated machine's memory load and working-set trim: a trim needs the set-quota right on
// a live instance and leaves the process with `after_trim` bytes.

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/working_set_trim.h"
#include "support/fake_system.h"

namespace quellmark::testing {

class FakeWorkingSetTrim final : public platform::WorkingSetTrim {
 public:
  explicit FakeWorkingSetTrim(FakeProcesses& processes) : processes_(processes) {}

  platform::OsResult<std::uint32_t> memory_load() override;
  platform::OsResult<void> empty_working_set(platform::ProcessHandle& process) override;

  std::uint32_t load = 90;
  std::optional<std::uint32_t> load_error;  // the Win32 code of a failing query
  // Win32 codes consumed one per trim before the natural answer; 0 lets the call go on.
  std::deque<std::uint32_t> failures;
  // The working set a trimmed process keeps; absent: its working set can no longer be read.
  std::optional<std::uint64_t> after_trim = 4096;
  std::vector<std::uint32_t> trimmed;  // pids, in call order
  int load_queries = 0;

 private:
  FakeProcesses& processes_;
};

}  // namespace quellmark::testing
