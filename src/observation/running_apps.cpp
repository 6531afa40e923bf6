#include "observation/running_apps.h"

#include <map>
#include <unordered_map>

#include "observation/process_lists.h"
#include "observation/process_path.h"
#include "observation/process_snapshot.h"

namespace quellmark {

namespace {

// The exact path, units included, so two paths that read alike but differ in their UTF-16 form
// keep their own icons.
std::string exact_key(const platform::NativePath& path) {
  std::string key = path.text;
  key.push_back('\0');
  for (char16_t unit : path.units) {
    key.push_back(static_cast<char>(unit & 0xFF));
    key.push_back(static_cast<char>(unit >> 8));
  }
  return key;
}

}  // namespace

Result<std::vector<RunningApp>> build_running_apps(platform::Processes& processes,
                                                   std::vector<RunningApp> previous,
                                                   const IconExtractor& extract_icon) {
  auto snapshot = snapshot_running_processes(processes);
  if (!snapshot) return Err<Failure>{std::move(snapshot).error()};
  std::vector<ProcessSnapshotEntry>& rows = *snapshot;
  fill_process_details(processes, rows);

  std::map<std::string, RunningApp> by_path;
  // The refused rows by path, with the first such row; told only when no row of the same
  // executable is offered.
  std::map<std::string, std::pair<RunningApp, const ProcessSnapshotEntry*>> refused;
  for (ProcessSnapshotEntry& row : rows) {
    if (!row.image_path) continue;
    std::string key = normalize_process_path(row.image_path->text);
    if (snapshot_row_refusal(row)) {
      if (!refused.contains(key)) {
        RunningApp app;
        app.name = row.name;
        app.executable_path = *row.image_path;
        refused.emplace(std::move(key), std::pair(std::move(app), &row));
      }
      continue;
    }
    const bool interactive =
        row.session_id && *row.session_id != 0 && row.service_account == kMarkNo;
    auto found = by_path.find(key);
    if (found != by_path.end()) {
      found->second.interactive = found->second.interactive || interactive;
      continue;
    }
    RunningApp app;
    app.name = row.name;
    app.executable_path = std::move(*row.image_path);
    app.interactive = interactive;
    by_path.emplace(std::move(key), std::move(app));
  }

  std::unordered_map<std::string, SharedAppIcon> icons;
  // A refused app was given no icon, which is not an answer to keep.
  for (RunningApp& app : previous)
    if (!app.refused()) icons.emplace(exact_key(app.executable_path), std::move(app.icon));
  previous.clear();

  std::vector<RunningApp> apps;
  apps.reserve(by_path.size() + refused.size());
  for (auto& [key, app] : by_path) {
    auto cached = icons.find(exact_key(app.executable_path));
    if (cached != icons.end()) {
      app.icon = cached->second;
    } else if (extract_icon) {
      app.icon = extract_icon(app.executable_path);
    }
    apps.push_back(std::move(app));
  }
  for (auto& [key, entry] : refused) {
    if (by_path.contains(key)) continue;
    // Asked of the gate only once per executable: a denied handle may be a protected process.
    const ProcessSnapshotEntry& row = *entry.second;
    entry.first.refusal = std::string(gate_row_refusal(processes, row, *snapshot_row_refusal(row)));
    apps.push_back(std::move(entry.first));
  }
  return apps;
}

}  // namespace quellmark
