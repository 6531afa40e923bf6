#pragma once

// What a CPU allocation mode (CPU Sets (Soft) or Processor Affinity (Hard)) reports after each
// call; the runner publishes it for the mode's page.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "features/gate_refusals.h"

namespace quellmark {

struct CpuAllocationStatus {
  // Executables whose failures reached the threshold in this call.
  std::vector<std::string> suppressed_executables;
  std::string status_text;
  std::optional<std::string> first_failure;
  std::uint64_t scanned_processes = 0;  // 0 when the mode did not run
  // Distinct processes whose applied record belongs to the mode's owner after the call.
  std::uint64_t applied_processes = 0;
  std::uint64_t skipped_processes = 0;
  // The gate's refusals of processes a rule names: the most frequent reason, and each executable.
  std::optional<std::string> refusal;
  std::vector<RefusedExecutable> refused_paths;
  // Failed applies, or failed restores of the owner's records when the mode was released.
  std::uint64_t failed_actions = 0;
  // On while active or paused; off when automation or the mode is off.
  bool enabled = false;

  friend bool operator==(const CpuAllocationStatus&, const CpuAllocationStatus&) = default;
};

}  // namespace quellmark
