#pragma once

// Live figures of the process list's rows, and the stop target that still names the same process
// instance when the stop is carried out.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/clock.h"
#include "core/result.h"
#include "observation/process_snapshot.h"
#include "platform/processes.h"

namespace quellmark {

struct ProcessUsageSample {
  std::uint32_t pid = 0;
  bool memory_valid = false;
  std::uint64_t working_set_bytes = 0;
  std::uint64_t cpu_time = 0;  // kernel plus user, 100 ns, saturating
  Instant sampled_at{};
  std::uint64_t creation_time = 0;  // tells a reused process id apart
  std::uint8_t efficiency_mode = kMarkUnknown;
};

// The next sample of the remaining rows, which it advances past every row it reads; rows that
// cannot be opened or whose times cannot be read give no sample. None when the rows are used up.
std::optional<ProcessUsageSample> sample_process_usage(platform::Processes& processes,
                                                       const Clock& clock,
                                                       std::span<const ProcessSnapshotEntry>& rows);

struct ProcessStopTarget {
  std::string name;  // lower-case file name of the image path
  platform::NativePath executable_path;
  std::optional<std::uint32_t> session_id;
  std::uint64_t creation_time = 0;
  std::uint32_t pid = 0;
  std::uint8_t service_account = kMarkUnknown;
};

Result<ProcessStopTarget> process_stop_target(const ProcessSnapshotEntry& row);

}  // namespace quellmark
