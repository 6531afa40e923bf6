#include "ui/tasks/process_jobs.h"

#include <span>
#include <utility>

namespace quellmark {

Result<ProcessListSnapshot, std::string> load_process_snapshot(
    ProcessSnapshotServices& services, std::unordered_set<std::string> known_icon_paths) {
  auto rows = snapshot_running_processes(services.processes);
  if (!rows) return Err<std::string>{rows.error().message};
  ProcessListSnapshot snapshot;
  snapshot.processes = std::move(rows).value();
  fill_process_details(services.processes, snapshot.processes);

  std::span<const ProcessSnapshotEntry> remaining(snapshot.processes);
  while (auto sample = sample_process_usage(services.processes, services.clock, remaining))
    snapshot.usage[sample->pid] = *sample;  // a later sample of the same id replaces the earlier

  // A sample counts only for the instance the snapshot row names: a process that exited, or an
  // id reused in between, leaves none.
  std::unordered_map<std::uint32_t, const ProcessSnapshotEntry*> by_pid;
  for (const ProcessSnapshotEntry& row : snapshot.processes)
    by_pid[row.pid] = &row;
  for (auto it = snapshot.usage.begin(); it != snapshot.usage.end();) {
    auto row = by_pid.find(it->first);
    const bool same = row != by_pid.end() && row->second->creation_time &&
                      *row->second->creation_time == it->second.creation_time;
    it = same ? std::next(it) : snapshot.usage.erase(it);
  }

  for (const ProcessSnapshotEntry& row : snapshot.processes) {
    if (!row.image_path) continue;
    const std::string& path = row.image_path->text;
    if (known_icon_paths.count(path) || snapshot.icons.count(path)) continue;
    snapshot.icons.emplace(path, services.extract_icon ? services.extract_icon(*row.image_path)
                                                       : SharedAppIcon());
  }

  if (auto memory = services.memory.memory_status())
    snapshot.total_physical_memory = memory->total_physical;
  return snapshot;
}

Result<std::vector<RunningApp>, std::string> load_running_apps(platform::Processes& processes,
                                                               std::vector<RunningApp> previous,
                                                               const IconExtractor& extract_icon) {
  auto apps = build_running_apps(processes, std::move(previous), extract_icon);
  if (!apps) return Err<std::string>{apps.error().message};
  return std::move(apps).value();
}

Result<std::vector<PowerPlanInfo>, std::string> load_power_plans(PowerApi& power) {
  auto plans = list_power_plans(power);
  if (!plans) return Err<std::string>{plans.error().message};
  return std::move(plans).value();
}

}  // namespace quellmark
