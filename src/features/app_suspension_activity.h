#pragma once

// What App Suspension asks of its own maps and of the machine between freezes: which held apps
// moved data over the network or play sound, which candidates belong to an active app, which
// tracked pids now name another process instance, and which pids belong to an app. Apps are
// grouped by app key, the normalized executable path, compared byte for byte.
//
// Nothing here takes the suspension registry's lock: the table and audio reads run before the
// caller locks, and the registry is asked only through the queries the caller hands in.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "control/process_target.h"
#include "core/clock.h"
#include "core/result.h"
#include "platform/audio_sessions.h"
#include "platform/connection_tables.h"
#include "platform/path_resolver.h"
#include "settings/process_feature_settings.h"

namespace quellmark {

// A process App Suspension froze, automatically or through the Process List.
struct SuspendedProcessEntry {
  std::string name;
  std::string path;  // as observed
  Instant suspended_at{};
  std::uint64_t creation_time = 0;
  bool manual = false;

  friend bool operator==(const SuspendedProcessEntry&, const SuspendedProcessEntry&) = default;
};

enum class ThawReason : std::uint8_t {
  TemporaryThaw = 0,
  NetworkActivity = 1,
  AudioActivity = 2,
  UserInteraction = 3,
};

// A process that runs until `refreeze_at`.
struct ThawedProcessEntry {
  std::string name;
  std::string path;  // as observed
  Instant refreeze_at{};
  ThawReason reason = ThawReason::TemporaryThaw;

  friend bool operator==(const ThawedProcessEntry&, const ThawedProcessEntry&) = default;
};

using SuspendedProcesses = std::map<std::uint32_t, SuspendedProcessEntry>;
using ThawedProcesses = std::map<std::uint32_t, ThawedProcessEntry>;

// A running process that an App Suspension rule covers, rebuilt every evaluation.
struct SuspensionCandidate {
  std::string name;
  std::string path;
  std::uint64_t creation_time = 0;
  std::uint8_t flag = 0;

  friend bool operator==(const SuspensionCandidate&, const SuspensionCandidate&) = default;
};

using SuspensionCandidates = std::map<std::uint32_t, SuspensionCandidate>;

// A held process whose app may wake it.
struct WatchedProcess {
  std::string name;
  std::string path;

  friend bool operator==(const WatchedProcess&, const WatchedProcess&) = default;
};

using WatchedProcesses = std::map<std::uint32_t, WatchedProcess>;
using AppKeySet = std::set<std::string>;

// The app key of an executable path.
std::string app_key(std::string_view executable_path);

// Network activity.

// A TCP connection's data counters; UDP endpoints and connections whose statistics could not be
// read have none.
using ConnectionCounters = platform::TcpDataCounters;
using ConnectionSample = std::map<std::string, std::optional<ConnectionCounters>>;
// App key -> connection key -> counters.
using AppNetworkSample = std::map<std::string, ConnectionSample>;
// Process id -> connection key -> counters, while the tables are read.
using ProcessConnections = std::map<std::uint32_t, ConnectionSample>;

struct NetworkThresholds {
  std::uint64_t download = 0;
  std::uint64_t upload = 0;

  friend bool operator==(const NetworkThresholds&, const NetworkThresholds&) = default;
};

using NetworkThresholdMap = std::map<std::string, NetworkThresholds>;

// The suspended processes that a network-wake rule covers, while the section's network wake is
// on; empty otherwise.
WatchedProcesses next_network_watched_process(platform::PathResolver& paths,
                                              const SuspendedProcesses& suspended,
                                              const AppSuspensionSettings& settings);
// Each watched app's thresholds, from the first enabled network-wake rule that covers it.
NetworkThresholdMap next_network_threshold_entry(platform::PathResolver& paths,
                                                 const WatchedProcesses& watched,
                                                 const AppSuspensionSettings& settings);

enum class AddressFamily : std::uint8_t { Ipv4 = 2, Ipv6 = 23 };

// The live connections (SYN-SENT, SYN-RECEIVED, ESTABLISHED) of the watched pids, keyed per
// process. Turns statistics collection on for each and reads its counters.
Result<void> collect_tcp_connections(platform::ConnectionTables& tables,
                                     const std::set<std::uint32_t>& watched_pids,
                                     ProcessConnections& connections, AddressFamily family);
// The UDP endpoints of the watched pids, without counters.
Result<void> collect_udp_endpoints(platform::ConnectionTables& tables,
                                   const std::set<std::uint32_t>& watched_pids,
                                   ProcessConnections& connections, AddressFamily family);

// The four tables (TCP then UDP, IPv4 then IPv6) grouped by app; the first failing table's text.
Result<AppNetworkSample> collect_app_network_sample(platform::ConnectionTables& tables,
                                                    const WatchedProcesses& watched);

// Apps with a connection present in both samples, with counters in both, whose traffic since
// the previous sample reached a threshold (a zero threshold switches its direction off; both
// zero: any growth counts). Apps without thresholds or without a previous sample never count.
AppKeySet apps_with_network_activity(const AppNetworkSample& previous,
                                     const AppNetworkSample& current,
                                     const NetworkThresholdMap& thresholds);

AppKeySet intersect_app_sets(const AppKeySet& a, const AppKeySet& b);

// Wake windows, per app key. A network window opens for one duration at the first activity,
// can be pushed on by later activity up to two durations after its opening, and is dropped after
// three, so activity after that opens a new one. An audio window restarts at every detection.
// Durations are capped at an hour.

struct NetworkWakeWindow {
  Instant wake_until{};
  Instant extend_until{};
  Instant expires_at{};

  friend bool operator==(const NetworkWakeWindow&, const NetworkWakeWindow&) = default;
};

using NetworkWakeWindows = std::map<std::string, NetworkWakeWindow>;
using AudioWakeWindows = std::map<std::string, Instant>;  // app key -> wake_until

inline constexpr std::uint64_t kMaxWakeDurationSeconds = 3600;

void record_network_activity(NetworkWakeWindows& windows, std::uint64_t duration_seconds,
                             bool network_wake_enabled, const AppKeySet& apps, Instant now);
void record_audio_activity(AudioWakeWindows& windows, std::uint64_t duration_seconds,
                           const AppKeySet& apps, Instant now);
// The apps whose window keeps them awake after `now`.
AppKeySet open_network_wake_paths(const NetworkWakeWindows& windows, Instant now);
AppKeySet open_audio_wake_paths(const AudioWakeWindows& windows, Instant now);
// Drops the windows of apps not in `keep`, and those past their end (network: `expires_at`).
void retain_network_wake_windows(NetworkWakeWindows& windows, const AppKeySet& keep, Instant now);
void retain_audio_wake_windows(AudioWakeWindows& windows, const AppKeySet& keep, Instant now);

// Audio activity and the other questions.

// The suspended processes that an audio-wake rule covers, while the section's audio wake is on.
WatchedProcesses next_audio_watched_process(platform::PathResolver& paths,
                                            const SuspendedProcesses& suspended,
                                            const AppSuspensionSettings& settings);

// The app keys of watched processes with an active audio render session. An empty map asks the
// audio system nothing; its failure text is passed on unchanged.
Result<AppKeySet> audio_active_apps(platform::AudioSessions& audio,
                                    const WatchedProcesses& watched);

// The candidates whose app is in `apps`, in pid order.
std::vector<std::pair<std::uint32_t, SuspensionCandidate>> next_process_of_active_app(
    const SuspensionCandidates& candidates, const AppKeySet& apps);

// The suspension registry's answers, asked under its lock by the caller.
struct SuspensionRecordQueries {
  // A record for the pid that is not released.
  std::function<bool(std::uint32_t pid)> has_suspension_record_for_pid;
  // A record for exactly this instance that is not released.
  std::function<bool(const ProcessTarget& target)> is_process_instance_suspended;
};

// Tracked pids (suspended, thawed, or held in the registry) whose candidate is not the instance
// the registry holds frozen.
std::vector<std::uint32_t> next_changed_instance_pid(const SuspensionCandidates& candidates,
                                                     const SuspendedProcesses& suspended,
                                                     const ThawedProcesses& thawed,
                                                     const SuspensionRecordQueries& registry);

// The pids of the app's processes: the suspended ones first, then the thawed ones.
std::vector<std::uint32_t> next_app_process_pid(platform::PathResolver& paths,
                                                const SuspendedProcesses& suspended,
                                                const ThawedProcesses& thawed,
                                                std::string_view executable_path);

}  // namespace quellmark
