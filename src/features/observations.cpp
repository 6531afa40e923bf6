#include "features/observations.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <utility>

#include "observation/audio_activity.h"
#include "observation/window_observation.h"

namespace quellmark {

ObservationProviders system_observation_providers(platform::Processes& processes,
                                                  platform::WindowQueries& windows,
                                                  platform::AudioSessions* audio) {
  ObservationProviders providers;
  providers.process_list = [&processes] { return snapshot_running_processes(processes); };
  providers.foreground_process_id = [&windows] { return foreground_process_id(windows); };
  providers.visible_windows = [&windows] { return visible_window_process_ids(windows); };
  providers.top_level_windows = [&windows] { return top_level_window_process_ids(windows); };
  providers.describe_process = [&processes](std::uint32_t pid) {
    return describe_process_by_pid(processes, pid);
  };
  providers.fill_details = [&processes](std::vector<ProcessSnapshotEntry>& rows) {
    fill_process_details(processes, rows);
  };
  if (audio) {
    providers.audio_sessions = [audio]() -> std::optional<ProcessIdSet> {
      auto ids = audio_session_process_ids(*audio);
      if (!ids) return std::nullopt;
      return std::move(*ids);
    };
  }
  return providers;
}

RuntimeObservations::RuntimeObservations(ObservationProviders providers, InstanceFacts* facts)
    : providers_(std::move(providers)), facts_(facts) {}

RuntimeObservations::~RuntimeObservations() {
  if (facts_) facts_->close_handles();
}

void RuntimeObservations::collect_process_list() {
  if (!std::holds_alternative<std::monostate>(process_list_)) return;
  auto rows = providers_.process_list();
  if (rows) {
    if (facts_) facts_->refresh(*rows);
    process_list_ = std::make_shared<std::vector<ProcessSnapshotEntry>>(std::move(*rows));
  } else {
    process_list_ = std::move(rows).error().message;
  }
}

Result<RuntimeObservations::SharedRows> RuntimeObservations::observe_process_list() {
  collect_process_list();
  if (const auto* failed = std::get_if<std::string>(&process_list_)) return fail(*failed);
  return SharedRows(std::get<1>(process_list_));
}

namespace {

bool same_identity(const CreationTime& a, const CreationTime& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a.has_value() || *a == *b;
}

}  // namespace

Result<RuntimeObservations::SharedRows> RuntimeObservations::observe_process_list_with_details() {
  collect_process_list();
  if (const auto* failed = std::get_if<std::string>(&process_list_)) return fail(*failed);
  auto& rows = std::get<1>(process_list_);
  if (!details_filled_) {
    std::vector<CreationTime> identities;
    identities.reserve(rows->size());
    for (const ProcessSnapshotEntry& row : *rows)
      identities.push_back(row.creation_time);

    // Arrays already handed out keep their rows as they were.
    if (rows.use_count() > 1) {
      auto copy = std::make_shared<std::vector<ProcessSnapshotEntry>>();
      copy->reserve(rows->size());
      for (const ProcessSnapshotEntry& row : *rows)
        copy->push_back(clone_process_entry(row));
      rows = std::move(copy);
    }
    providers_.fill_details(*rows);

    // The pid may have passed to another process between the snapshot and the read; then
    // nothing read belongs to the row's process.
    const std::size_t count = std::min(identities.size(), rows->size());
    for (std::size_t i = 0; i < count; ++i) {
      ProcessSnapshotEntry& row = (*rows)[i];
      if (same_identity(row.creation_time, identities[i])) continue;
      row.creation_time = identities[i];
      row.user_name.reset();
      row.image_path.reset();
      row.can_set_information = false;
      row.service_account = kMarkUnknown;
      row.critical = kMarkUnknown;
    }
    details_filled_ = true;
  }
  return SharedRows(rows);
}

std::optional<std::uint32_t> RuntimeObservations::observe_foreground_process_id() {
  if (!foreground_pid_) foreground_pid_ = providers_.foreground_process_id();
  return *foreground_pid_;
}

Result<RuntimeObservations::SharedIds> RuntimeObservations::observe_visible_windows() {
  if (std::holds_alternative<std::monostate>(visible_windows_)) {
    auto ids = providers_.visible_windows();
    if (ids) {
      visible_windows_ = std::make_shared<const ProcessIdSet>(std::move(*ids));
    } else {
      visible_windows_ = std::string(kVisibleWindowsUnavailable);
    }
  }
  if (const auto* failed = std::get_if<std::string>(&visible_windows_)) return fail(*failed);
  return SharedIds(std::get<1>(visible_windows_));
}

RuntimeObservations::SharedIds RuntimeObservations::observe_top_level_windows() {
  if (!top_level_windows_) {
    top_level_windows_ = std::make_shared<const ProcessIdSet>(providers_.top_level_windows());
  }
  return top_level_windows_;
}

std::optional<ForegroundProcess> RuntimeObservations::observe_foreground_process() {
  if (!foreground_process_) {
    const auto pid = observe_foreground_process_id();
    foreground_process_ = pid ? providers_.describe_process(*pid) : std::nullopt;
  }
  return *foreground_process_;
}

std::shared_ptr<const ForegroundProcessTree> RuntimeObservations::foreground_process_tree(
    const std::vector<ProcessSnapshotEntry>& rows) {
  if (tree_) return tree_;
  auto tree = std::make_shared<ForegroundProcessTree>();
  const auto foreground = observe_foreground_process_id();

  // With a pid on several rows the last one in snapshot order stands for it.
  std::unordered_map<std::uint32_t, const ProcessSnapshotEntry*> index;
  for (const ProcessSnapshotEntry& row : rows)
    index[row.pid] = &row;

  std::set<std::uint32_t> visited;
  if (foreground) {
    const auto root = index.find(*foreground);
    if (root != index.end() && root->second->creation_time.has_value()) {
      // Each row under its parent's pid, in snapshot order, so that every visit looks at its
      // own children only: one pass over the rows, not one per process of the tree.
      std::vector<std::pair<std::uint32_t, const ProcessSnapshotEntry*>> children;
      children.reserve(rows.size());
      for (const ProcessSnapshotEntry& row : rows) {
        if (row.parent_pid && row.creation_time.has_value()) {
          children.emplace_back(*row.parent_pid, &row);
        }
      }
      std::stable_sort(children.begin(), children.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
      visited.insert(*foreground);
      std::vector<std::uint32_t> stack{*foreground};
      while (!stack.empty()) {
        const std::uint32_t parent_pid = stack.back();
        stack.pop_back();
        const ProcessSnapshotEntry& parent = *index.at(parent_pid);
        if (!parent.creation_time.has_value()) continue;
        auto child = std::lower_bound(
            children.begin(), children.end(), parent_pid,
            [](const auto& entry, std::uint32_t pid) { return entry.first < pid; });
        for (; child != children.end() && child->first == parent_pid; ++child) {
          const ProcessSnapshotEntry& row = *child->second;
          // A younger process that took over the parent's pid did not start this one.
          if (*parent.creation_time > *row.creation_time) continue;
          if (visited.insert(row.pid).second) stack.push_back(row.pid);
        }
      }
    }
  }
  for (const ProcessSnapshotEntry& row : rows) {
    if (visited.count(row.pid) != 0 && row.creation_time.has_value()) {
      (*tree)[row.pid] = *row.creation_time;
    }
  }
  tree_ = std::move(tree);
  return tree_;
}

RuntimeObservations::SharedIds RuntimeObservations::observe_audio_sessions() {
  if (!audio_) {
    std::optional<ProcessIdSet> ids;
    if (providers_.audio_sessions) ids = providers_.audio_sessions();
    audio_ = ids ? std::make_shared<const ProcessIdSet>(std::move(*ids)) : nullptr;
  }
  return *audio_;
}

}  // namespace quellmark
