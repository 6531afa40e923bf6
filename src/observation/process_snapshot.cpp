/*
 * Lists the running processes in passes and records in each row how much could be learned. The
 * walk yields names, ids and sessions; each process is then opened for its creation time, critical
 * mark and set-information right, and fill_process_details opens it again to add path and user. A
 * failed read on one process leaves a mark or an empty field in its row, while a failed walk fails
 * the whole call. Failures of the critical and protection queries also feed one process-wide flag,
 * which reports missing system functions.
 */
#include "observation/process_snapshot.h"

#include <atomic>

#include "core/diagnostics_log.h"
#include "core/text.h"
#include "platform/thread_scratch.h"

namespace quellmark {

namespace access = platform::process_access;

namespace {

void read_creation_time(platform::Processes& processes, platform::ProcessHandle& process,
                        ProcessSnapshotEntry& row) {
  auto times = processes.times(process);
  if (times) {
    row.creation_time = times->creation;
  } else {
    // Replaces an earlier value too: a second pass whose read fails drops the time the first one
    // found.
    row.creation_time = Err<TimesUnread>{TimesUnread::ReadFailed};
  }
}

std::atomic<bool> g_gate_calls_missing{false};

std::uint8_t read_critical(platform::Processes& processes, platform::ProcessHandle& process) {
  auto critical = processes.is_critical(process);
  if (!critical) {
    note_process_gate_call_failure(critical.error());
    return kMarkUnknown;
  }
  return *critical ? kMarkYes : kMarkNo;
}

// The set-information probe runs only for processes known not to be protected.
bool probe_set_information(platform::Processes& processes, platform::ProcessHandle& process) {
  auto level = processes.protection_level(process);
  if (!level) note_process_gate_call_failure(level.error());
  // A level that could not be read counts like a protected process: the answer is false and the
  // probe is never opened.
  if (!level || *level != platform::kProtectionLevelNone) return false;
  auto probe = processes.open_process(process.pid(), access::kSetInformation);
  if (!probe) return false;
  auto granted = processes.granted_access(**probe);
  return granted && (*granted & access::kSetInformation) != 0;
}

bool is_idle_pseudo_process(std::string_view name) {
  return ascii_iequals(trim_unicode_white_space(name), "[system process]");
}

}  // namespace

bool process_gate_calls_missing() { return g_gate_calls_missing.load(std::memory_order_acquire); }

void note_process_gate_call_failure(const platform::OsError& error) {
  if (error.kind != platform::OsErrorKind::FunctionMissing) return;
  // exchange returns the earlier value, so when several threads find a function missing at once,
  // only the one that turned the flag from false to true writes the line.
  if (g_gate_calls_missing.exchange(true, std::memory_order_acq_rel)) return;
  write_diagnostics_line(log_level::info, kProcessGateCallsMissingMessage);
}

void forget_process_gate_calls_missing() {
  g_gate_calls_missing.store(false, std::memory_order_release);
}

ProcessSnapshotEntry clone_process_entry(const ProcessSnapshotEntry& entry) { return entry; }

std::optional<std::string> toolhelp_walk_error(const std::optional<platform::OsError>& error) {
  if (!error) return std::nullopt;
  // For example, the message "Access is denied." with code 5 becomes "Access is denied. (os error
  // 5)".
  return std::string(error->message) + " (os error " + std::to_string(error->code) + ")";
}

Result<std::vector<ProcessSnapshotEntry>> snapshot_running_processes(
    platform::Processes& processes) {
  // The walk is written over the thread's last one, whose names keep their room.
  platform::ToolhelpWalk own;
  platform::ThreadScratch* scratch = platform::thread_scratch();
  // The thread's scratch may be null; the walk then goes into the local object.
  platform::ToolhelpWalk& walk = scratch ? scratch->walk : own;
  processes.walk_processes_into(walk);
  if (!walk.created) return fail("Failed to read running process list.");

  std::vector<ProcessSnapshotEntry> rows;
  rows.reserve(walk.entries.size());
  for (const platform::ToolhelpProcess& entry : walk.entries) {
    if (entry.exe_file.empty()) continue;
    std::string name = ascii_lowercase(entry.exe_file);
    // Dropped by name and not by id, so a row with id 0 under another name stays in the list and
    // is merely passed over by the loops that open processes.
    if (is_idle_pseudo_process(name)) continue;
    ProcessSnapshotEntry& row = rows.emplace_back();
    row.name = std::move(name);
    row.pid = entry.pid;
    if (entry.parent_pid != 0) row.parent_pid = entry.parent_pid;
    if (auto session = processes.session_id(entry.pid)) row.session_id = *session;
  }
  // A walk that broke off part way discards the rows built so far: callers get the rows of a
  // complete walk or an error, never a shortened list.
  if (auto walk_error = toolhelp_walk_error(walk.error)) {
    return fail(std::move(*walk_error));
  }

  for (ProcessSnapshotEntry& row : rows) {
    if (row.pid == 0) continue;
    auto opened = processes.open_process(row.pid, access::kQueryLimitedInformation);
    // The row keeps its defaults: creation time NotOpened, critical unknown and
    // can_set_information false.
    if (!opened) continue;
    platform::ProcessHandle& process = **opened;
    read_creation_time(processes, process, row);
    row.critical = read_critical(processes, process);
    row.can_set_information = probe_set_information(processes, process);
  }
  return rows;
}

void fill_process_details(platform::Processes& processes, std::vector<ProcessSnapshotEntry>& rows) {
  for (ProcessSnapshotEntry& row : rows) {
    if (row.pid == 0) continue;
    auto opened = processes.open_process(row.pid, access::kQueryLimitedInformation);
    if (!opened) continue;
    platform::ProcessHandle& process = **opened;

    auto path = processes.image_path(process);
    if (path) {
      row.image_path = std::move(*path);
    } else {
      // Clears a path from an earlier pass, so the row does not pair a newly read creation time
      // with an old path.
      row.image_path.reset();
    }
    read_creation_time(processes, process, row);

    std::optional<platform::TokenUser> user = processes.token_user(process);
    if (!user) {
      row.user_name.reset();
      row.service_account = kMarkUnknown;
    } else {
      row.user_name = processes.account_name(*user);
      // Decided even when the name lookup failed.
      row.service_account = processes.well_known_account(*user) == platform::WellKnownAccount::None
                                ? kMarkNo
                                : kMarkYes;
    }
    row.critical = read_critical(processes, process);
  }
}

std::string format_process_count(std::uint64_t count) {
  if (count == 1) return "1 process";
  return std::to_string(count) + " processes";
}

}  // namespace quellmark
