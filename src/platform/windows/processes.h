#pragma once

// Process queries on Win32.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/processes.h"

namespace quellmark::platform::windows {

// UTF-16 units as a NativePath: lossy UTF-8 text, the validity mark and the units themselves.
NativePath native_path_from_units(std::wstring_view units);

// The Win32 handle inside a handle that WindowsProcesses opened (a HANDLE), for the other Win32
// calls on the same verified process; the owner keeps it.
void* native_process_handle(ProcessHandle& process);

// A path read whose buffer starts at 512 units and doubles while the path does not fit
// (ERROR_INSUFFICIENT_BUFFER), up to 32768; a read of nothing is ERROR_INVALID_DATA.
OsResult<NativePath> read_growing_path(
    const std::function<OsResult<NativePath>(std::uint32_t capacity_units)>& read);

class WindowsProcesses final : public Processes {
 public:
  ToolhelpWalk walk_processes() override;
  void walk_processes_into(ToolhelpWalk& walk) override;
  OsResult<std::uint32_t> session_id(std::uint32_t pid) override;
  OsResult<std::unique_ptr<ProcessHandle>> open_process(std::uint32_t pid,
                                                        std::uint32_t access) override;
  OsResult<ProcessTimes> times(ProcessHandle& process) override;
  OsResult<bool> is_critical(ProcessHandle& process) override;
  OsResult<std::uint32_t> protection_level(ProcessHandle& process) override;
  OsResult<std::uint32_t> granted_access(ProcessHandle& process) override;
  OsResult<NativePath> image_path(ProcessHandle& process) override;
  // One QueryFullProcessImageNameW call with a buffer of `capacity_units` UTF-16 units; a path
  // that does not fit fails with ERROR_INSUFFICIENT_BUFFER.
  OsResult<NativePath> image_name(ProcessHandle& process, std::uint32_t capacity_units);
  std::optional<TokenUser> token_user(ProcessHandle& process) override;
  std::optional<std::string> account_name(const TokenUser& user) override;
  WellKnownAccount well_known_account(const TokenUser& user) override;
  OsResult<std::uint64_t> working_set(ProcessHandle& process) override;
  OsResult<PowerThrottling> power_throttling(ProcessHandle& process) override;
  OsResult<std::uint32_t> priority_class(ProcessHandle& process) override;
  OsResult<IoTransferCounts> io_transfer_counts(ProcessHandle& process) override;
};

}  // namespace quellmark::platform::windows
