#include "features/cpu_limiter_targets.h"

namespace quellmark {

std::string cpu_limiter_apply_text(std::uint8_t percent, bool thread_fallback) {
  std::string text =
      "Set the managed app group's Allowed CPU Time target to " + std::to_string(percent) + "%.";
  if (thread_fallback) {
    text +=
        " Automatic thread fallback was used because Windows kept the app in another Job "
        "Object.";
  }
  return text;
}

CpuLimiterLoggedTargets release_dropped_limiter_records(CpuLimiterLoggedTargets previous,
                                                        const ProcessClaimKeySet& still_limited,
                                                        const ProcessClaimKeySet& control_held,
                                                        ActionLog& log) {
  CpuLimiterLoggedTargets kept;
  while (!previous.empty()) {
    auto node = previous.extract(previous.begin());
    if (still_limited.count(node.key()) != 0) continue;
    if (control_held.count(node.key()) != 0) {
      kept.insert(std::move(node));
      continue;
    }
    CpuLimiterLoggedTarget& target = node.mapped();
    record_action(log, ActionLogFeature::cpu_limiter, target.pid, std::move(target.name),
                  ActionResult::Restore, "Released the CPU Limiter duty cycle.");
  }
  return kept;
}

ProcessRowIndex index_process_rows(std::span<const ProcessSnapshotEntry> rows) {
  ProcessRowIndex index;
  index.reserve(rows.size());
  for (const ProcessSnapshotEntry& row : rows)
    index.insert_or_assign(row.pid, &row);
  return index;
}

std::vector<std::uint32_t> ancestor_process_ids(const ProcessSnapshotEntry& row,
                                                const ProcessRowIndex& rows) {
  std::vector<std::uint32_t> ancestors;
  std::set<std::uint32_t> seen{row.pid};
  const ProcessSnapshotEntry* current = &row;
  while (current->parent_pid) {
    const std::uint32_t parent_pid = *current->parent_pid;
    if (!seen.insert(parent_pid).second) break;
    auto found = rows.find(parent_pid);
    if (found == rows.end()) break;
    const ProcessSnapshotEntry* parent = found->second;
    // A parent younger than the child holds a reused pid: it did not start the child.
    if (!current->creation_time || !parent->creation_time ||
        *parent->creation_time > *current->creation_time) {
      break;
    }
    ancestors.push_back(parent_pid);
    current = parent;
  }
  return ancestors;
}

}  // namespace quellmark
