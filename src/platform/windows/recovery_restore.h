#pragma once

// The watchdog's restore seam on Win32.

#include "platform/recovery_restore.h"

namespace quellmark::platform::windows {

class WindowsRecoveryRestore final : public RecoveryRestore {
 public:
  Result<std::unique_ptr<RestoreProcess>> open_process(std::uint32_t process_id,
                                                       std::uint32_t access) override;
  Result<std::unique_ptr<RestoreJob>> open_job(std::string_view name) override;
  // Needs the suspend-count snapshot of the suspension layer; until that exists this refuses, so
  // a journaled suspension is reported instead of silently left in place.
  Result<void> resume_suspended_thread(RestoreProcess& process, std::uint32_t process_id,
                                       std::uint32_t thread_id, std::uint64_t thread_creation_time,
                                       std::uint16_t original_suspend_count,
                                       std::uint16_t expected_suspend_count) override;
};

}  // namespace quellmark::platform::windows
