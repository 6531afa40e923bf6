#pragma once

// What the adaptive engine's evaluation, its focus step and its gates share: logging what a
// release gave back, counting failures into a summary, stopping retries for an executable that
// keeps failing, and the small tests and selections of its candidate processes. Every entry goes
// to the log under adaptive_engine.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "control/priority_class_control.h"
#include "core/clock.h"
#include "features/action_log.h"
#include "features/failure_summary.h"
#include "features/failure_suppression.h"
#include "platform/processes.h"

namespace quellmark {

inline constexpr ActionLogFeature kAdaptiveFeature = ActionLogFeature::adaptive_engine;
// A foreground app this young is still launching.
inline constexpr std::chrono::seconds kLaunchWindow{8};

// One process that the control layer failed to give back, or a failed apply, counted into the
// summary ("{action} {name} ({pid}): {error}", "process" for an empty name) and logged as Fail.
void record_adaptive_engine_failure(FailureSummary& summary, std::string_view action,
                                    std::uint32_t pid, std::string_view name,
                                    std::string_view error, ActionLog& log);

// into.count += from.count; into keeps its first message when it has one.
void merge_failure_summary(FailureSummary& into, const FailureSummary& from);

// One Restore line for what came back, then one Fail entry and one more failure of the executable
// per failed restore.
void record_restore_batch(FailureCountMap& failures, const ClaimReleaseReport& report,
                          ActionLog& log, std::string_view reason, std::string_view label,
                          FailureSummary& summary);

// True when the executable is suppressed; the first time its path joins `newly_suppressed` and a
// Skip entry is written.
bool check_adaptive_engine_suppression(FailureCountMap& failures,
                                       std::set<std::string>& newly_suppressed, std::uint32_t pid,
                                       std::string_view name, std::string_view executable_path,
                                       ActionLog& log);

std::string background_limits_message(std::uint64_t count);

// Not pid 0 or the program's own, a non-empty name outside the default exclusions, and a session
// that can be read and is the program's.
bool is_adaptive_candidate(platform::Processes& processes, std::uint32_t pid, std::string_view name,
                           std::uint32_t own_pid, std::uint32_t own_session);
bool is_default_excluded_process(std::string_view name);

// FILETIME ticks of a wall time.
std::uint64_t filetime_of(WallTime time);
// Opened for limited query and created at most 8 s (inclusive) before `now`.
bool process_started_recently(platform::Processes& processes, std::uint32_t pid, WallTime now);

struct RestraintCandidate {
  std::string name;
  std::uint32_t pid = 0;
  std::uint32_t score = 0;
  bool limit = false;
  bool background = false;

  friend bool operator==(const RestraintCandidate&, const RestraintCandidate&) = default;
};

// Score: the load in tenths (0 when none), 50 more when the process is already restrained, so
// the restraint set does not flip between processes of nearly equal load.
RestraintCandidate make_restraint_candidate(std::string name, std::uint32_t pid,
                                            std::optional<std::uint16_t> load_tenths, bool applied,
                                            bool limit, bool background);
// Highest score first, equal scores by smaller pid; the first max(1, maximum) stay.
std::vector<RestraintCandidate> select_restraint_candidates(
    std::vector<RestraintCandidate> candidates, std::uint8_t maximum);

}  // namespace quellmark
