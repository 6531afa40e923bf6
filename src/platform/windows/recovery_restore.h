#pragma once

// The watchdog's restore seam on Win32.

#include "platform/recovery_restore.h"
#include "platform/suspension_control.h"

namespace quellmark::platform::windows {

class WindowsRecoveryRestore final : public RecoveryRestore {
 public:
  // The thread suspension restore goes through the given seam (the machine's own by default).
  WindowsRecoveryRestore();
  explicit WindowsRecoveryRestore(SuspensionControl& suspension) : suspension_(suspension) {}

  Result<std::unique_ptr<RestoreProcess>> open_process(std::uint32_t process_id,
                                                       std::uint32_t access) override;
  Result<std::unique_ptr<RestoreJob>> open_job(std::string_view name) override;
  Result<bool> resume_suspended_thread(RestoreProcess& process, std::uint32_t process_id,
                                       std::uint32_t thread_id, std::uint64_t thread_creation_time,
                                       std::uint16_t original_suspend_count,
                                       std::uint16_t expected_suspend_count) override;

 private:
  SuspensionControl& suspension_;
};

}  // namespace quellmark::platform::windows
