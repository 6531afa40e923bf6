#pragma once

// Process queries: the tool-help walk, handles opened with limited rights and the questions asked
// on them. Shaped after the Win32 calls so that the observation code above decides every step
// and can be tested against exact states; failures are classified here and keep the system's
// code for the texts that quote it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/os_error.h"

namespace quellmark::platform {

// Process access rights, with the values Windows gives them.
namespace process_access {
inline constexpr std::uint32_t kTerminate = 0x0001;
inline constexpr std::uint32_t kSetQuota = 0x0100;
inline constexpr std::uint32_t kSetInformation = 0x0200;
inline constexpr std::uint32_t kQueryInformation = 0x0400;
inline constexpr std::uint32_t kQueryLimitedInformation = 0x1000;
inline constexpr std::uint32_t kSynchronize = 0x00100000;
}  // namespace process_access

inline constexpr std::uint32_t kProtectionLevelNone = 0xFFFFFFFE;
inline constexpr std::uint32_t kIdlePriorityClass = 0x40;
inline constexpr std::uint32_t kPowerThrottlingExecutionSpeed = 0x1;

// A path as the system reported it. `text` is UTF-8 with U+FFFD for unpaired surrogates; `units`
// keeps the exact UTF-16 units so a name that is not valid Unicode can be handed back unchanged.
struct NativePath {
  std::string text;
  bool valid_unicode = true;
  std::u16string units;

  friend bool operator==(const NativePath&, const NativePath&) = default;
};

// One entry of the tool-help process walk; the name is decoded like NativePath::text.
struct ToolhelpProcess {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::string exe_file;
};

// The result of one walk. `created` false: the snapshot could not be made at all. Otherwise
// `error` says why the walk stopped before the last entry; none for a walk to its end.
struct ToolhelpWalk {
  bool created = false;
  std::vector<ToolhelpProcess> entries;
  std::optional<OsError> error;
};

// FILETIME values as 64-bit counts of 100 ns.
struct ProcessTimes {
  std::uint64_t creation = 0;
  std::uint64_t exit = 0;
  std::uint64_t kernel = 0;
  std::uint64_t user = 0;
};

// The security identifier of a token's user, as its binary form.
struct TokenUser {
  std::vector<std::uint8_t> sid;
};

enum class WellKnownAccount { None, LocalSystem, LocalService, NetworkService };

struct PowerThrottling {
  std::uint32_t control_mask = 0;
  std::uint32_t state_mask = 0;
};

// GetProcessIoCounters' transfer counts, in bytes since the process started.
struct IoTransferCounts {
  std::uint64_t read = 0;
  std::uint64_t write = 0;
};

// An open process handle, closed by the destructor.
class ProcessHandle {
 public:
  virtual ~ProcessHandle() = default;
  // The id the handle was opened for.
  virtual std::uint32_t pid() const = 0;
  // The process has ended or is being torn down. Windows refuses a write to such a process as
  // access denied, which only this tells apart from a refusal of a live one.
  virtual bool ended() = 0;
};

class Processes {
 public:
  virtual ~Processes() = default;

  virtual ToolhelpWalk walk_processes() = 0;
  // The same walk written over `walk`, whose entries keep the room of their names for the next
  // walk; a caller that walks every cycle keeps one and allocates nothing for the names again.
  virtual void walk_processes_into(ToolhelpWalk& walk) { walk = walk_processes(); }

  virtual OsResult<std::uint32_t> session_id(std::uint32_t pid) = 0;
  virtual OsResult<std::unique_ptr<ProcessHandle>> open_process(std::uint32_t pid,
                                                                std::uint32_t access) = 0;

  virtual OsResult<ProcessTimes> times(ProcessHandle& process) = 0;
  // IsProcessCritical; fails as FunctionMissing where the system lacks it.
  virtual OsResult<bool> is_critical(ProcessHandle& process) = 0;
  // GetProcessInformation(ProcessProtectionLevelInfo).
  virtual OsResult<std::uint32_t> protection_level(ProcessHandle& process) = 0;
  // The access the handle really holds (NtQueryObject, ObjectBasicInformation).
  virtual OsResult<std::uint32_t> granted_access(ProcessHandle& process) = 0;
  // QueryFullProcessImageNameW with a buffer grown until the path fits, up to the longest path
  // the system has (32767 units and the terminator); a longer one fails with the code of a
  // buffer too small, an empty one with the code of invalid data.
  virtual OsResult<NativePath> image_path(ProcessHandle& process) = 0;
  // The token user, absent on any failure.
  virtual std::optional<TokenUser> token_user(ProcessHandle& process) = 0;
  // The account name without domain (LookupAccountSidW); absent when it cannot be read or is
  // empty.
  virtual std::optional<std::string> account_name(const TokenUser& user) = 0;
  virtual WellKnownAccount well_known_account(const TokenUser& user) = 0;

  // K32GetProcessMemoryInfo's WorkingSetSize.
  virtual OsResult<std::uint64_t> working_set(ProcessHandle& process) = 0;
  // GetProcessInformation(ProcessPowerThrottling), version 1.
  virtual OsResult<PowerThrottling> power_throttling(ProcessHandle& process) = 0;
  // GetPriorityClass.
  virtual OsResult<std::uint32_t> priority_class(ProcessHandle& process) = 0;
  // GetProcessIoCounters' ReadTransferCount and WriteTransferCount.
  virtual OsResult<IoTransferCounts> io_transfer_counts(ProcessHandle& process) = 0;
};

}  // namespace quellmark::platform
