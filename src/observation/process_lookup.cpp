/*
 * Turns process ids and snapshot rows into image paths. A path the row already holds is reused;
 * otherwise the process is opened with the limited query right and asked for it, and a failed step
 * gives nullopt with no reason attached. The collector for visible windows runs the row lookup for
 * each row whose id is in the given set, leaving out rows without a readable path.
 */
#include "observation/process_lookup.h"

#include "core/text.h"
#include "observation/process_path.h"

namespace quellmark {

std::optional<platform::NativePath> process_image_path(platform::Processes& processes,
                                                       const ProcessSnapshotEntry& row) {
  if (row.image_path) return row.image_path;
  if (row.pid == 0) return std::nullopt;
  auto opened = processes.open_process(row.pid, platform::process_access::kQueryLimitedInformation);
  if (!opened) return std::nullopt;
  auto path = processes.image_path(**opened);
  if (!path) return std::nullopt;
  return std::move(*path);
}

std::optional<ProcessDescription> describe_process_by_pid(platform::Processes& processes,
                                                          std::uint32_t pid) {
  if (pid == 0) return std::nullopt;
  auto opened = processes.open_process(pid, platform::process_access::kQueryLimitedInformation);
  if (!opened) return std::nullopt;
  auto path = processes.image_path(**opened);
  // The handle is released as soon as the path is read, since the rest works on text alone.
  opened->reset();
  if (!path) return std::nullopt;
  auto file_name = last_path_component(path->text);
  if (!file_name) return std::nullopt;
  ProcessDescription description;
  description.name = ascii_lowercase(*file_name);
  description.image_path = std::move(*path);
  description.pid = pid;
  return description;
}

VisibleWindowApps collect_visible_window_app_paths(
    platform::Processes& processes, const std::vector<ProcessSnapshotEntry>& rows,
    std::shared_ptr<const ProcessIdSet> visible_ids) {
  VisibleWindowApps apps;
  if (visible_ids) {
    for (const ProcessSnapshotEntry& row : rows) {
      if (visible_ids->count(row.pid) == 0) continue;
      if (auto path = process_image_path(processes, row)) apps.paths.push_back(std::move(*path));
    }
  }
  // Moved only after the loop, which still reads the set through this pointer. A null set gives no
  // paths and a null process_ids.
  apps.process_ids = std::move(visible_ids);
  return apps;
}

}  // namespace quellmark
