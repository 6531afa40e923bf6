#pragma once

// The simulated machine of the CPU allocation tests: eight logical processors of group 0 with
// CPU Set ids 256 to 263, a recording watchdog, a clock the test moves and the action log.

#include <chrono>
#include <string>
#include <vector>

#include "control/control_fixture.h"
#include "control/cpu_allocation_control.h"
#include "features/cpu_allocation_planner.h"
#include "features/pass_test_support.h"
#include "support/fake_system.h"

namespace quellmark::testing {

class CpuAllocationMachine : public ControlFixture {
 public:
  CpuAllocationMachine() {
    set_failure_suppression_threshold(3);
    CpuSetRecordsBuilder builder;
    for (std::uint8_t i = 0; i < 8; ++i)
      builder.cpu_set(256 + i, 0, i);
    system.cpu_set_records = builder.bytes;
  }

  CpuAllocationContext allocation() { return {context, system, clock.now()}; }

  std::uint64_t affinity(std::uint32_t pid) {
    return control.attributes(pid).affinity.value_or(control.system_affinity_mask);
  }
  const CpuSetIds& cpu_sets(std::uint32_t pid) { return control.attributes(pid).default_cpu_sets; }
  ProcessClaimKey key(std::uint32_t pid) { return process_claim_key(target_of(pid)); }

  // "feature result pid name: reason" of the entries since the previous call.
  std::vector<std::string> new_entries() {
    std::vector<std::string> texts;
    for (const ActionLogEntry& entry : entries_.take(log))
      texts.push_back(describe_entry(entry, true));
    return texts;
  }

  FakeSystemInfo system;
  PassClock clock;
  ActionLog log{clock};
  CpuAllocationState state;

 private:
  NewEntries entries_;
};

}  // namespace quellmark::testing
