#pragma once

// App Suspension's memory and the moves made on it: which processes it froze (automatically or
// for the Process List), which run again until a deadline and why, each app's background clock
// and wake windows, and the failure streaks. The freezes themselves are the suspension
// registry's; App Suspension reaches a record only through its own hold on it, so a group the CPU
// Limiter cycles is never thawed or dropped by a release here.
//
// The registry's lock is taken inside each operation, around its registry calls alone: path
// comparisons, session reads, the connection tables and the audio sessions all run before or
// after, so the CPU Limiter's worker is never held up by them.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "control/suspension.h"
#include "core/clock.h"
#include "features/action_log.h"
#include "features/app_suspension_activity.h"
#include "features/failure_suppression.h"
#include "features/gate_refusals.h"
#include "platform/path_resolver.h"
#include "settings/process_feature_settings.h"

namespace quellmark {

// What a manual freeze request of one executable came to in the call that ran it.
struct RequestOutcome {
  std::optional<std::string> error;  // the first one reported
  std::uint64_t processes = 0;
  std::uint64_t failures = 0;

  friend bool operator==(const RequestOutcome&, const RequestOutcome&) = default;
};

inline constexpr std::string_view kAudioDetectionKey = "audio-detection";
inline constexpr std::string_view kNetworkDetectionKey = "network-detection";

struct AppSuspensionState {
  // App key -> when its current stretch as a candidate began (the background delay's start).
  std::map<std::string, Instant> background_since;
  SuspendedProcesses suspended;
  ThawedProcesses thawed;
  FailureCountMap failure_counts;      // by app key
  GateRefusals refusals;
  FailureCountMap detection_failures;  // by detection key
  AppNetworkSample network_samples;
  NetworkWakeWindows network_wake;
  AudioWakeWindows audio_wake;
  std::set<std::string> matched_paths;
  // App key of a requested path -> its outcome; emptied when an evaluation starts.
  std::map<std::string, RequestOutcome> request_outcomes;
  // Windows refused the job freeze once; nothing clears it for the life of the runner.
  bool freeze_unsupported = false;
};

enum class AppSuspensionStatusKind : std::uint8_t {
  AutomationDisabled,
  Disabled,
  NoRules,
  Unavailable,
  ForegroundUnknown,
  SessionUnknown,
  Active,
  Message,  // `message` holds the text
};

struct AppSuspensionStatus {
  std::vector<std::uint32_t> suspended_pids;
  std::vector<std::string> waiting_paths;
  std::vector<std::string> suspended_paths;
  std::vector<std::string> thawed_paths;
  std::vector<std::string> network_thawed_paths;
  std::vector<std::string> audio_thawed_paths;
  std::vector<std::string> matched_paths;
  // Executables whose failures reached the threshold in this call.
  std::vector<std::string> suppressed_executables;
  std::optional<std::string> last_error;
  // The gate's most frequent refusal of a process a rule wanted this cycle.
  std::optional<std::string> refusal;
  // The executables of those processes, each with its reason; empty in a paused status.
  std::vector<RefusedExecutable> refused_paths;
  AppSuspensionStatusKind kind = AppSuspensionStatusKind::Disabled;
  std::string message;
  std::uint64_t waiting_count = 0;
  std::uint64_t suspended_count = 0;
  std::uint64_t thawed_count = 0;
  std::uint64_t network_thawed_count = 0;
  std::uint64_t audio_thawed_count = 0;
  std::uint64_t skipped_count = 0;
  std::uint64_t failed_count = 0;
  bool enabled = false;
  bool unsupported = false;
  bool paused = false;

  friend bool operator==(const AppSuspensionStatus&, const AppSuspensionStatus&) = default;
};

// "App Suspension active." and the other state lines; a Message status gives its own text.
std::string app_suspension_status_text(const AppSuspensionStatus& status);

AppSuspensionStatus build_app_suspension_status(const AppSuspensionState& state, bool enabled,
                                                bool unsupported, std::uint64_t skipped_count,
                                                std::uint64_t failed_count,
                                                AppSuspensionStatusKind kind,
                                                std::optional<std::string> last_error,
                                                std::string message = {});

// What the operations work on, lent for one call.
struct AppSuspensionScope {
  AppSuspensionState& state;
  SharedSuspensionRegistry& registry;
  platform::PathResolver& paths;
  ActionLog& log;
  const Clock& clock;
};

// Every duration taken from the settings is capped at an hour before it meets an instant.
inline constexpr std::uint64_t kMaxThawSeconds = 3600;
// The span a process runs after the user reached it.
inline constexpr std::chrono::seconds kUserInteractionThaw{10};

// Freezes the instance for App Suspension and tracks it; a failure after which the pid may still
// be frozen is tracked too, so a later release reaches it.
SuspensionResult<void> suspend_and_track_process(AppSuspensionScope& scope,
                                                 const SuspensionRequest& request,
                                                 SuspendedProcessEntry entry,
                                                 bool allow_other_session);

// Adds or extends a thawed entry; an entry of the same pid with another path is replaced.
void record_thawed_process(AppSuspensionState& state, platform::PathResolver& paths,
                           std::uint32_t pid, std::string name, std::string path,
                           Instant refreeze_at, ThawReason reason);

// The pids App Suspension tracks or holds in the registry, ascending.
std::set<std::uint32_t> tracked_suspension_pids(AppSuspensionScope& scope);

// Each returns the number of Fail entries it wrote.
std::uint64_t resume_suspended_processes(AppSuspensionScope& scope,
                                         const std::vector<std::uint32_t>& pids,
                                         std::string_view reason);
// Everything automatic is released; manual suspensions stay.
std::uint64_t release_automatic_suspensions(AppSuspensionScope& scope, std::string_view reason);
std::uint64_t release_unmatched_suspensions(AppSuspensionScope& scope,
                                            const std::set<std::uint32_t>& matching);

// Releases one pid and forgets it; a failure is logged with the reason in front.
SuspensionResult<void> release_tracked_pid(AppSuspensionScope& scope, std::uint32_t pid,
                                           std::string_view reason);

// The tracked pid is still the program at `path`: its entry and its live record say so.
bool tracked_instance_matches(AppSuspensionScope& scope, std::uint32_t pid, std::string_view path);

// The user reached these processes: each runs for 10 s.
AppSuspensionStatus thaw_on_user_interaction(AppSuspensionScope& scope,
                                             const std::vector<std::uint32_t>& pids);
// None while nothing is suspended.
std::optional<AppSuspensionStatus> thaw_all_on_user_interaction(AppSuspensionScope& scope);
// The app became interactive: every process of it is released for good. None when nothing of it
// is tracked.
std::optional<AppSuspensionStatus> release_interactive_app_suspension(
    AppSuspensionScope& scope, std::uint32_t pid, const std::optional<std::string>& path);

std::uint64_t thaw_for_audio_activity(AppSuspensionScope& scope,
                                      const SuspensionCandidates& candidates,
                                      const AppKeySet& open_paths, Instant now);
std::uint64_t thaw_for_network_activity(AppSuspensionScope& scope,
                                        const SuspensionCandidates& candidates,
                                        const AppKeySet& open_paths, Instant now);
std::uint64_t thaw_for_temporary_interval(AppSuspensionScope& scope,
                                          const AppSuspensionSettings& settings,
                                          const std::set<std::uint32_t>& eligible, Instant now);

// Whether a detection failed too often; logs its Skip once per streak.
bool check_detection_suppressed(AppSuspensionState& state, ActionLog& log, std::string_view key,
                                std::string_view detection_text);

void note_request_outcome(AppSuspensionState& state, std::string_view executable_path,
                          std::optional<std::string> error);

// Every app's background clock and the network sample start again; freezes and thaws stay.
AppSuspensionStatus pause_app_suspension(AppSuspensionState& state, AppSuspensionStatusKind kind,
                                         std::uint64_t failed_count,
                                         std::optional<std::string> last_error,
                                         std::string message = {});

// Whether App Suspension holds anything: a tracked suspension or a record of its own.
bool app_suspension_in_flight(const AppSuspensionState& state, SharedSuspensionRegistry* registry);

}  // namespace quellmark
