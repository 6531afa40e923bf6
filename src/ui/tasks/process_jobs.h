#pragma once

// The blocking reads of processes and power plans that the interface runs on query threads: the
// process list's snapshot with usage samples, icons and memory, the running apps for the
// pickers, and the power plan list.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "observation/process_snapshot.h"
#include "observation/process_usage.h"
#include "observation/running_apps.h"
#include "platform/system_metrics.h"
#include "platform/processes.h"
#include "recovery/power_plans.h"

namespace quellmark {

struct ProcessListSnapshot {
  std::optional<std::uint64_t> total_physical_memory;
  std::vector<ProcessSnapshotEntry> processes;
  // One entry per image path the requester did not know; null when extraction failed.
  std::unordered_map<std::string, SharedAppIcon> icons;
  // Only samples that provably belong to the row's process instance.
  std::map<std::uint32_t, ProcessUsageSample> usage;
};

struct ProcessSnapshotServices {
  platform::Processes& processes;
  platform::MemoryInformation& memory;
  const Clock& clock;
  IconExtractor extract_icon;
};

Result<ProcessListSnapshot, std::string> load_process_snapshot(
    ProcessSnapshotServices& services, std::unordered_set<std::string> known_icon_paths);

Result<std::vector<RunningApp>, std::string> load_running_apps(platform::Processes& processes,
                                                               std::vector<RunningApp> previous,
                                                               const IconExtractor& extract_icon);

Result<std::vector<PowerPlanInfo>, std::string> load_power_plans(PowerApi& power);

}  // namespace quellmark
