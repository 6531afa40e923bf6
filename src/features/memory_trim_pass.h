#pragma once

// Memory Trim: under memory pressure, empties the working sets of large background processes
// that stayed idle long enough; the manual mode trims every large candidate at once. A trim is a
// one-off request, so nothing is journaled or restored.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "features/action_log.h"
#include "features/failure_suppression.h"
#include "features/gate_refusals.h"
#include "features/observations.h"
#include "features/pass_environment.h"
#include "settings/process_feature_settings.h"

namespace quellmark {

// A hair above 1 %: a process at or below it counts as idle.
inline constexpr double CPU_IDLE_PERCENT_LIMIT = 1.0000000596046448;

enum class MemoryTrimStatusKind : std::uint8_t {
  AutomationDisabled = 0,
  Disabled = 1,
  ForegroundUnknown = 2,
  Waiting = 3,  // `waiting_threshold` holds the percent
  Active = 4,
  ManualCompleted = 5,
  Message = 6,  // `message` holds the text
};

struct MemoryTrimStatus {
  std::vector<std::string> trimmed_names;
  std::vector<std::string> reported_executables;
  std::optional<std::string> first_failure;
  // The gate's most frequent refusal of a process the pass would trim this cycle.
  std::optional<std::string> refusal;
  MemoryTrimStatusKind kind = MemoryTrimStatusKind::Disabled;
  std::uint8_t waiting_threshold = 0;
  std::string message;
  std::uint64_t scanned_processes = 0;
  std::uint64_t candidate_processes = 0;
  std::uint64_t trimmed_processes = 0;
  std::uint64_t skipped_processes = 0;
  std::uint64_t failed_actions = 0;
  std::optional<std::uint8_t> memory_load;
  bool enabled = false;

  friend bool operator==(const MemoryTrimStatus&, const MemoryTrimStatus&) = default;
};

std::string memory_trim_status_line(const MemoryTrimStatus& status);

struct MemoryTrimSample {
  std::string executable_path;
  std::optional<Instant> idle_since;
  std::uint64_t last_cpu_time = 0;
  std::optional<Instant> last_sample_at;
  std::uint64_t creation_time = 0;
  bool trimmed = false;
};

// The runner's memory of the pass, shared by the automatic calls and the manual command.
struct MemoryTrimState {
  std::map<std::uint32_t, MemoryTrimSample> samples;
  FailureCountMap failures;
  GateRefusals refusals;
};

struct MemoryTrimCall {
  const MemoryTrimSettings& section;
  bool master_enabled = false;
  bool allow_other_session = false;
  std::optional<std::uint32_t> foreground_pid;
  bool manual = false;
};

MemoryTrimStatus evaluate_memory_trim(PassEnvironment& env, MemoryTrimState& state,
                                      const MemoryTrimCall& call,
                                      RuntimeObservations& observations, ActionLog& log);

struct PassCall;
// The runner's call and the trim-now command's: the runner's state, the settings in force and
// the cycle's foreground process.
MemoryTrimStatus run_memory_trim(PassCall& call, bool manual);

}  // namespace quellmark
