#pragma once

// Settings transforms used by the settings store: the snapshot the runtime works from, and the
// merge of executables the runtime reports as failing again and again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings.h"

namespace quellmark {

// The snapshot for the runtime: the saved settings with the draft's interface preferences
// (every `general` key but the master switch) and advanced options, no CPU allocation presets,
// and the battery profile's shared sections in step.
Settings compose_runtime_settings(const Settings& draft, const Settings& persisted);

// The twelve lists of reported executables, in this order.
enum class ReportedExecutableList : std::uint8_t {
  AppSuspension,
  CpuSetsSoft,
  ProcessorAffinityHard,
  CpuLimiter,
  AdaptiveEngine,
  IoPriority,
  ProcessPriority,
  ThreadPriority,
  DynamicPriorityBoost,
  GpuPriority,
  MemoryPriority,
  MemoryTrim,
};
inline constexpr std::size_t kReportedExecutableListCount = 12;
using ReportedExecutables = std::array<std::vector<std::string>, kReportedExecutableListCount>;

// Whether two executable paths name the same app: process_paths_match bound to a path resolver.
using ExecutablePathsMatch = std::function<bool(std::string_view, std::string_view)>;

struct ReportedExecutableMerge {
  // Every logical processor of the machine, for new CPU allocation rules. Bit 63 is dropped.
  std::uint64_t every_processor_mask = 1;
  ExecutablePathsMatch paths_match;
};

// Lists that make a feature act on an app get the app's rule switched off (added switched off
// when missing); exclusion lists get an enabled exclusion. Paths that are not absolute are
// skipped. Returns true when anything changed. Touches only `settings`, not its battery profile.
bool merge_reported_executables(Settings& settings, const ReportedExecutables& reported,
                                const ReportedExecutableMerge& merge);

}  // namespace quellmark
