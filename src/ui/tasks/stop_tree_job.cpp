#include "ui/tasks/stop_tree_job.h"

#include <set>
#include <utility>

#include "core/windows_path.h"
#include "observation/process_path.h"
#include "observation/process_snapshot.h"

namespace quellmark {

namespace {

constexpr const char* kNoTargets = "No process targets were available.";
constexpr const char* kSelectedExited = "A selected process exited before its tree could be stopped.";
constexpr const char* kSelectedChanged =
    "A selected process instance changed before its tree could be stopped.";
constexpr const char* kTreeExited = "A process exited before its tree could be stopped.";
constexpr const char* kRelationUnverified =
    "A process tree relationship could not be verified safely.";

const ProcessSnapshotEntry* first_row(const std::vector<ProcessSnapshotEntry>& rows,
                                      std::uint32_t pid) {
  for (const ProcessSnapshotEntry& row : rows)
    if (row.pid == pid) return &row;
  return nullptr;
}

}  // namespace

ProcessActionTarget action_target_of(const ProcessStopTarget& target) {
  ProcessInstanceTarget instance;
  instance.name = target.name;
  instance.executable_path = target.executable_path.text;
  instance.session_id = target.session_id;
  instance.creation_time = target.creation_time;
  instance.pid = target.pid;
  instance.service_account = service_account_of(target.service_account);
  return ProcessActionTarget::identified(std::move(instance));
}

Result<std::vector<ProcessActionTarget>, std::string> resolve_stop_tree_targets(
    platform::Processes& processes, platform::PathResolver& paths, StopTreeSelection selection) {
  using Answer = Result<std::vector<ProcessActionTarget>, std::string>;
  if (auto* refused = std::get_if<std::string>(&selection)) return Err<std::string>{*refused};
  const auto& selected = std::get<std::vector<ProcessActionTarget>>(selection);

  auto snapshot = snapshot_running_processes(processes);
  if (!snapshot) return Err<std::string>{snapshot.error().message};
  std::vector<ProcessSnapshotEntry>& rows = *snapshot;
  fill_process_details(processes, rows);
  if (selected.empty()) return Err<std::string>{kNoTargets};

  // Each selected process must still be the instance the user chose.
  for (const ProcessActionTarget& target : selected) {
    const ProcessInstanceTarget* instance = target.instance();
    if (instance == nullptr) return Err<std::string>{"A process could not be identified safely."};
    const ProcessSnapshotEntry* row = first_row(rows, instance->pid);
    if (row == nullptr) return Err<std::string>{kSelectedExited};
    auto fresh = process_stop_target(*row);
    if (!fresh) return Err<std::string>{fresh.error().message};
    if (fresh->creation_time != instance->creation_time ||
        !names_equal_trimmed(fresh->name, instance->name) ||
        !process_paths_match(paths, fresh->executable_path.text, instance->executable_path)) {
      return Err<std::string>{kSelectedChanged};
    }
  }

  // Depth first; a process is emitted once all of its descendants have been.
  struct Entry {
    std::uint32_t pid;
    bool expanded;
  };
  std::vector<Entry> stack;
  for (auto it = selected.rbegin(); it != selected.rend(); ++it)
    stack.push_back({it->instance()->pid, false});
  std::set<std::uint32_t> visited;
  std::vector<std::uint32_t> order;
  while (!stack.empty()) {
    Entry top = stack.back();
    if (top.expanded) {
      stack.pop_back();
      order.push_back(top.pid);
      continue;
    }
    if (!visited.insert(top.pid).second) {
      stack.pop_back();
      continue;
    }
    const ProcessSnapshotEntry* parent = first_row(rows, top.pid);
    if (parent == nullptr) return Err<std::string>{kTreeExited};
    if (!parent->creation_time) return Err<std::string>{kRelationUnverified};
    const std::uint64_t parent_created = *parent->creation_time;
    stack.back().expanded = true;
    for (const ProcessSnapshotEntry& row : rows) {
      if (!row.parent_pid || *row.parent_pid != top.pid) continue;
      if (!row.creation_time) return Err<std::string>{kRelationUnverified};
      // Older than its recorded parent: that parent exited and the id was reused.
      if (*row.creation_time < parent_created) continue;
      stack.push_back({row.pid, false});
    }
  }

  std::vector<ProcessActionTarget> targets;
  targets.reserve(order.size());
  for (std::uint32_t pid : order) {
    const ProcessSnapshotEntry* row = first_row(rows, pid);
    if (row == nullptr) return Err<std::string>{kTreeExited};
    auto target = process_stop_target(*row);
    if (!target) return Err<std::string>{target.error().message};
    targets.push_back(action_target_of(*target));
  }
  return Answer(std::move(targets));
}

}  // namespace quellmark
