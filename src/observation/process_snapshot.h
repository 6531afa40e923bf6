#pragma once

// The running processes with what the program needs to recognise, group and protect them. A
// snapshot is taken in two stages: the walk reads identity and protection marks cheaply, and
// fill_process_details adds paths and users for the callers that need them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/processes.h"

namespace quellmark {

// Marks that Windows may refuse to reveal: 0 no, 1 yes, 2 unknown. Readers test for the exact
// value they need.
inline constexpr std::uint8_t kMarkNo = 0;
inline constexpr std::uint8_t kMarkYes = 1;
inline constexpr std::uint8_t kMarkUnknown = 2;

// Why a row holds no creation time.
enum class TimesUnread : std::uint8_t {
  NotOpened,   // the process could not be opened at all
  ReadFailed,  // it was opened, and the read of its times failed
};

// FILETIME of the creation, or why it is not known. Every failed form means "unidentifiable".
using CreationTime = Result<std::uint64_t, TimesUnread>;

struct ProcessSnapshotEntry {
  CreationTime creation_time = Err<TimesUnread>{TimesUnread::NotOpened};
  // The tool-help file name, ASCII lower-cased.
  std::string name;
  // The token user's account name, without domain.
  std::optional<std::string> user_name;
  std::optional<platform::NativePath> image_path;
  std::optional<std::uint32_t> parent_pid;
  std::optional<std::uint32_t> session_id;
  std::uint32_t pid = 0;
  // Not protected, and a handle opened for PROCESS_SET_INFORMATION really holds that right.
  bool can_set_information = false;
  // kMarkYes: LocalSystem, LocalService or NetworkService.
  std::uint8_t service_account = kMarkUnknown;
  std::uint8_t critical = kMarkUnknown;
};

ProcessSnapshotEntry clone_process_entry(const ProcessSnapshotEntry& entry);

// The rows in tool-help order, or "Failed to read running process list." or the system text of a
// walk that ended in an error.
Result<std::vector<ProcessSnapshotEntry>> snapshot_running_processes(
    platform::Processes& processes);

// Completes rows in place with image path, creation time, token user and critical mark. A row
// whose process cannot be opened stays as it was.
void fill_process_details(platform::Processes& processes, std::vector<ProcessSnapshotEntry>& rows);

// The failure text of a tool-help walk that stopped early with `error`; none for a walk to its end.
std::optional<std::string> toolhelp_walk_error(const std::optional<platform::OsError>& error);

inline constexpr std::string_view kProcessGateCallsMissingMessage =
    "This system cannot tell critical or protected processes apart (IsProcessCritical or "
    "GetProcessInformation is missing), so no process will be changed.";

// Whether IsProcessCritical or GetProcessInformation was found missing: the gate then refuses
// every process. The first finding writes one diagnostics line.
bool process_gate_calls_missing();
// Notes the failure of a critical or protection query.
void note_process_gate_call_failure(const platform::OsError& error);
// Forgets the finding, for tests that want to see it made again.
void forget_process_gate_calls_missing();

// "1 process", otherwise "N processes".
std::string format_process_count(std::uint64_t count);

}  // namespace quellmark
