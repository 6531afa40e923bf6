#include "features/app_suspension_activity.h"

#include <algorithm>
#include <iterator>

#include "core/windows_path.h"
#include "features/candidate_filters.h"
#include "observation/audio_activity.h"
#include "observation/network_connections.h"
#include "observation/process_path.h"

namespace quellmark {

namespace {

// The TCP states of a connection that can carry data: SYN-SENT, SYN-RECEIVED, ESTABLISHED.
bool is_live_tcp_state(std::uint32_t state) { return state >= 3 && state <= 5; }

void append_number(std::string& key, std::uint32_t value) {
  key += ':';
  key += std::to_string(value);
}

void append_address(std::string& key, const platform::Ipv6Address& address) {
  key += ":[";
  for (std::size_t i = 0; i < address.size(); ++i) {
    if (i > 0) key += ", ";
    key += std::to_string(address[i]);
  }
  key += ']';
}

std::string connection_key(const platform::TcpRow4& row) {
  std::string key = "tcp4";
  for (std::uint32_t field :
       {row.local_address, row.local_port, row.remote_address, row.remote_port}) {
    append_number(key, field);
  }
  return key;
}

std::string connection_key(const platform::TcpRow6& row) {
  std::string key = "tcp6";
  append_address(key, row.local_address);
  append_number(key, row.local_scope_id);
  append_address(key, row.remote_address);
  append_number(key, row.remote_scope_id);
  append_number(key, row.local_port);
  append_number(key, row.remote_port);
  return key;
}

std::string connection_key(const platform::UdpRow4& row) {
  std::string key = "udp4";
  append_number(key, row.local_address);
  append_number(key, row.local_port);
  return key;
}

std::string connection_key(const platform::UdpRow6& row) {
  std::string key = "udp6";
  append_address(key, row.local_address);
  append_number(key, row.local_scope_id);
  append_number(key, row.local_port);
  return key;
}

template <class Row>
void add_tcp_rows(platform::ConnectionTables& tables, const std::vector<Row>& rows,
                  const std::set<std::uint32_t>& watched_pids, ProcessConnections& connections) {
  for (const Row& row : rows) {
    // Unwatched rows go before any key is built or any statistics call is made.
    if (watched_pids.count(row.owning_pid) == 0 || !is_live_tcp_state(row.state)) continue;
    std::string key = connection_key(row);
    // Statistics collection is switched on for other processes' connections and never back off,
    // the one change the program leaves in place on purpose: the switch belongs to the
    // connection, ends with it, and costs the system little. It is asked again every time, and
    // its status does not matter: a failed read below only leaves the connection uncounted.
    (void)tables.enable_data_statistics(row);
    std::optional<ConnectionCounters> counters;
    if (auto read = tables.data_statistics(row)) counters = *read;
    connections[row.owning_pid].insert_or_assign(std::move(key), counters);
  }
}

template <class Row>
void add_udp_rows(const std::vector<Row>& rows, const std::set<std::uint32_t>& watched_pids,
                  ProcessConnections& connections) {
  for (const Row& row : rows) {
    if (watched_pids.count(row.owning_pid) == 0) continue;
    connections[row.owning_pid].insert_or_assign(connection_key(row), std::nullopt);
  }
}

// The first enabled rule, in list order, whose own wake switch is on and that covers the path.
template <class WakeSwitch>
const AppSuspensionRule* first_wake_rule(platform::PathResolver& paths,
                                         const AppSuspensionSettings& settings,
                                         std::string_view path, WakeSwitch wake) {
  for (const AppSuspensionRule& rule : settings.suspendable_apps) {
    if (rule.enabled && wake(rule) && paths_name_same_executable(paths, rule.executable_path, path))
      return &rule;
  }
  return nullptr;
}

template <class WakeSwitch>
WatchedProcesses watched_processes(platform::PathResolver& paths,
                                   const SuspendedProcesses& suspended,
                                   const AppSuspensionSettings& settings, WakeSwitch wake) {
  WatchedProcesses watched;
  for (const auto& [pid, entry] : suspended) {
    if (first_wake_rule(paths, settings, entry.path, wake))
      watched.emplace(pid, WatchedProcess{entry.name, entry.path});
  }
  return watched;
}

bool network_wake(const AppSuspensionRule& rule) { return rule.network_wake_enabled; }
bool audio_wake(const AppSuspensionRule& rule) { return rule.audio_wake_enabled; }

bool connection_shows_activity(const ConnectionCounters& previous,
                               const ConnectionCounters& current,
                               const NetworkThresholds& thresholds) {
  if (thresholds.download == 0 && thresholds.upload == 0) {
    return current.bytes_in > previous.bytes_in || current.bytes_out > previous.bytes_out;
  }
  const std::uint64_t received =
      current.bytes_in > previous.bytes_in ? current.bytes_in - previous.bytes_in : 0;
  const std::uint64_t sent =
      current.bytes_out > previous.bytes_out ? current.bytes_out - previous.bytes_out : 0;
  return (thresholds.download > 0 && received >= thresholds.download) ||
         (thresholds.upload > 0 && sent >= thresholds.upload);
}

// Counters are compared per connection: traffic spread over several connections is not summed.
bool app_shows_activity(const ConnectionSample& previous, const ConnectionSample& current,
                        const NetworkThresholds& thresholds) {
  for (const auto& [key, counters] : current) {
    if (!counters) continue;
    auto before = previous.find(key);
    if (before == previous.end() || !before->second) continue;
    if (connection_shows_activity(*before->second, *counters, thresholds)) return true;
  }
  return false;
}

std::chrono::seconds wake_duration(std::uint64_t seconds) {
  return std::chrono::seconds(std::min(seconds, kMaxWakeDurationSeconds));
}

}  // namespace

std::string app_key(std::string_view executable_path) {
  return normalize_process_path(executable_path);
}

WatchedProcesses next_network_watched_process(platform::PathResolver& paths,
                                              const SuspendedProcesses& suspended,
                                              const AppSuspensionSettings& settings) {
  if (!settings.network_wake_enabled) return {};
  return watched_processes(paths, suspended, settings, network_wake);
}

NetworkThresholdMap next_network_threshold_entry(platform::PathResolver& paths,
                                                 const WatchedProcesses& watched,
                                                 const AppSuspensionSettings& settings) {
  NetworkThresholdMap thresholds;
  for (const auto& [pid, process] : watched) {
    if (const AppSuspensionRule* rule =
            first_wake_rule(paths, settings, process.path, network_wake)) {
      thresholds.insert_or_assign(app_key(process.path),
                                  NetworkThresholds{rule->network_download_threshold_bytes,
                                                    rule->network_upload_threshold_bytes});
    }
  }
  return thresholds;
}

Result<void> collect_tcp_connections(platform::ConnectionTables& tables,
                                     const std::set<std::uint32_t>& watched_pids,
                                     ProcessConnections& connections, AddressFamily family) {
  if (family == AddressFamily::Ipv4) {
    auto rows = read_tcp4_connections(tables);
    if (!rows) return Err{rows.error()};
    add_tcp_rows(tables, *rows, watched_pids, connections);
  } else {
    auto rows = read_tcp6_connections(tables);
    if (!rows) return Err{rows.error()};
    add_tcp_rows(tables, *rows, watched_pids, connections);
  }
  return {};
}

Result<void> collect_udp_endpoints(platform::ConnectionTables& tables,
                                   const std::set<std::uint32_t>& watched_pids,
                                   ProcessConnections& connections, AddressFamily family) {
  if (family == AddressFamily::Ipv4) {
    auto rows = read_udp4_endpoints(tables);
    if (!rows) return Err{rows.error()};
    add_udp_rows(*rows, watched_pids, connections);
  } else {
    auto rows = read_udp6_endpoints(tables);
    if (!rows) return Err{rows.error()};
    add_udp_rows(*rows, watched_pids, connections);
  }
  return {};
}

Result<AppNetworkSample> collect_app_network_sample(platform::ConnectionTables& tables,
                                                    const WatchedProcesses& watched) {
  std::set<std::uint32_t> pids;
  for (const auto& entry : watched)
    pids.insert(pids.end(), entry.first);

  ProcessConnections connections;
  for (AddressFamily family : {AddressFamily::Ipv4, AddressFamily::Ipv6}) {
    if (auto read = collect_tcp_connections(tables, pids, connections, family); !read)
      return Err{read.error()};
  }
  for (AddressFamily family : {AddressFamily::Ipv4, AddressFamily::Ipv6}) {
    if (auto read = collect_udp_endpoints(tables, pids, connections, family); !read)
      return Err{read.error()};
  }

  AppNetworkSample sample;
  for (auto& [pid, process_connections] : connections) {
    auto process = watched.find(pid);
    if (process == watched.end()) continue;
    ConnectionSample& app = sample[app_key(process->second.path)];
    for (auto& [key, counters] : process_connections)
      app.insert_or_assign(key, counters);
  }
  return sample;
}

AppKeySet apps_with_network_activity(const AppNetworkSample& previous,
                                     const AppNetworkSample& current,
                                     const NetworkThresholdMap& thresholds) {
  AppKeySet active;
  for (const auto& [app, connections] : current) {
    auto threshold = thresholds.find(app);
    auto before = previous.find(app);
    if (threshold == thresholds.end() || before == previous.end()) continue;
    if (connections.empty() || before->second.empty()) continue;
    if (app_shows_activity(before->second, connections, threshold->second))
      active.insert(active.end(), app);
  }
  return active;
}

AppKeySet intersect_app_sets(const AppKeySet& a, const AppKeySet& b) {
  AppKeySet common;
  if (a.empty() || b.empty()) return common;
  if (*a.rbegin() < *b.begin() || *b.rbegin() < *a.begin()) return common;
  const AppKeySet& small = a.size() <= b.size() ? a : b;
  const AppKeySet& large = a.size() <= b.size() ? b : a;
  // A set much smaller than the other is cheaper to look up key by key than to walk in step.
  if (small.size() * 16 <= large.size()) {
    for (const std::string& key : small) {
      if (large.count(key) != 0) common.insert(common.end(), key);
    }
    return common;
  }
  std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                        std::inserter(common, common.end()));
  return common;
}

void record_network_activity(NetworkWakeWindows& windows, std::uint64_t duration_seconds,
                             bool network_wake_enabled, const AppKeySet& apps, Instant now) {
  if (!network_wake_enabled || duration_seconds == 0) return;
  const auto duration = wake_duration(duration_seconds);
  for (const std::string& app : apps) {
    auto [window, opened] = windows.try_emplace(
        app, NetworkWakeWindow{now + duration, now + 2 * duration, now + 3 * duration});
    if (opened || window->second.extend_until <= now) continue;
    NetworkWakeWindow& open = window->second;
    open.wake_until = std::max(open.wake_until, std::min(now + duration, open.extend_until));
  }
}

void record_audio_activity(AudioWakeWindows& windows, std::uint64_t duration_seconds,
                           const AppKeySet& apps, Instant now) {
  if (duration_seconds == 0) return;
  const auto duration = wake_duration(duration_seconds);
  for (const std::string& app : apps)
    windows.insert_or_assign(app, now + duration);
}

AppKeySet open_network_wake_paths(const NetworkWakeWindows& windows, Instant now) {
  AppKeySet open;
  for (const auto& [app, window] : windows) {
    if (window.wake_until > now) open.insert(open.end(), app);
  }
  return open;
}

AppKeySet open_audio_wake_paths(const AudioWakeWindows& windows, Instant now) {
  AppKeySet open;
  for (const auto& [app, wake_until] : windows) {
    if (wake_until > now) open.insert(open.end(), app);
  }
  return open;
}

void retain_network_wake_windows(NetworkWakeWindows& windows, const AppKeySet& keep, Instant now) {
  std::erase_if(windows, [&](const auto& entry) {
    return keep.count(entry.first) == 0 || entry.second.expires_at <= now;
  });
}

void retain_audio_wake_windows(AudioWakeWindows& windows, const AppKeySet& keep, Instant now) {
  std::erase_if(windows, [&](const auto& entry) {
    return keep.count(entry.first) == 0 || entry.second <= now;
  });
}

WatchedProcesses next_audio_watched_process(platform::PathResolver& paths,
                                            const SuspendedProcesses& suspended,
                                            const AppSuspensionSettings& settings) {
  if (!settings.audio_wake_enabled) return {};
  return watched_processes(paths, suspended, settings, audio_wake);
}

Result<AppKeySet> audio_active_apps(platform::AudioSessions& audio,
                                    const WatchedProcesses& watched) {
  if (watched.empty()) return AppKeySet{};
  auto playing = audio_session_process_ids(audio);
  if (!playing) return Err{playing.error()};
  AppKeySet apps;
  for (const auto& [pid, process] : watched) {
    if (playing->count(pid) != 0) apps.insert(app_key(process.path));
  }
  return apps;
}

std::vector<std::pair<std::uint32_t, SuspensionCandidate>> next_process_of_active_app(
    const SuspensionCandidates& candidates, const AppKeySet& apps) {
  std::vector<std::pair<std::uint32_t, SuspensionCandidate>> selected;
  if (apps.empty()) return selected;
  for (const auto& [pid, candidate] : candidates) {
    if (apps.count(app_key(candidate.path)) != 0) selected.emplace_back(pid, candidate);
  }
  return selected;
}

std::vector<std::uint32_t> next_changed_instance_pid(const SuspensionCandidates& candidates,
                                                     const SuspendedProcesses& suspended,
                                                     const ThawedProcesses& thawed,
                                                     const SuspensionRecordQueries& registry) {
  std::vector<std::uint32_t> changed;
  for (const auto& [pid, candidate] : candidates) {
    const bool tracked = suspended.count(pid) != 0 || thawed.count(pid) != 0 ||
                         registry.has_suspension_record_for_pid(pid);
    if (!tracked) continue;
    const ProcessTarget target{candidate.name, candidate.path, candidate.creation_time, pid};
    if (!registry.is_process_instance_suspended(target)) changed.push_back(pid);
  }
  return changed;
}

std::vector<std::uint32_t> next_app_process_pid(platform::PathResolver& paths,
                                                const SuspendedProcesses& suspended,
                                                const ThawedProcesses& thawed,
                                                std::string_view executable_path) {
  std::vector<std::uint32_t> pids;
  for (const auto& [pid, entry] : suspended) {
    if (process_paths_match(paths, entry.path, executable_path)) pids.push_back(pid);
  }
  for (const auto& [pid, entry] : thawed) {
    if (process_paths_match(paths, entry.path, executable_path)) pids.push_back(pid);
  }
  return pids;
}

}  // namespace quellmark
