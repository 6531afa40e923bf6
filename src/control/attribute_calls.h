#pragma once

// The process attribute reads and writes, each failure turned into a ControlError with its fixed
// text. They take a handle opened and verified by open_process_for_control and never retry,
// except the I/O priority write once after enabling its privilege.

#include <atomic>
#include <cstdint>
#include <functional>

#include "control/control_error.h"
#include "core/result.h"
#include "platform/process_control.h"

namespace quellmark {

template <class T>
using ControlResult = Result<T, ControlError>;

// A failed call on a process that has ended or is ending is its exit, not a refusal: Windows
// answers a terminating process with access denied. Asked only after a failure.
ControlError settle_ended(platform::ProcessHandle& process, ControlError error);

ControlResult<void> set_priority_class(platform::ProcessControl& control,
                                       platform::ProcessHandle& process, std::uint32_t value);
ControlResult<std::uint32_t> get_priority_class(platform::ProcessControl& control,
                                                platform::ProcessHandle& process);
ControlResult<void> set_process_priority_boost(platform::ProcessControl& control,
                                               platform::ProcessHandle& process, bool disabled);
ControlResult<bool> get_process_priority_boost(platform::ProcessControl& control,
                                               platform::ProcessHandle& process);
ControlResult<void> set_memory_priority(platform::ProcessControl& control,
                                        platform::ProcessHandle& process, std::uint32_t value);
ControlResult<std::uint32_t> get_memory_priority(platform::ProcessControl& control,
                                                 platform::ProcessHandle& process);

// Remembers a successful privilege adjustment for the rest of the run; failures are not kept.
class PrivilegeOnce {
 public:
  bool done() const { return done_.load(std::memory_order_acquire); }
  void mark() { done_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> done_{false};
};

// The program's own flag.
PrivilegeOnce& base_priority_privilege_once();

// 0 on success, else the Win32 code of the step that failed.
std::uint32_t enable_base_priority_privilege(platform::ProcessControl& control,
                                             PrivilegeOnce& once = base_priority_privilege_once());

ControlResult<void> set_io_priority(platform::ProcessControl& control,
                                    platform::ProcessHandle& process, std::uint32_t value,
                                    PrivilegeOnce& once = base_priority_privilege_once());
// The same write for a caller that holds its own native calls (the watchdog's restore).
ControlResult<void> set_io_priority_with(
    const std::function<std::uint32_t(std::uint32_t value)>& write_status,
    const std::function<std::uint32_t()>& adjust_privilege, std::uint32_t value,
    PrivilegeOnce& once = base_priority_privilege_once());
// A native read's status and value as the control layer reports them.
ControlResult<std::uint32_t> io_priority_from_status(const platform::NtValue& read);

ControlResult<std::uint32_t> get_io_priority(platform::ProcessControl& control,
                                             platform::ProcessHandle& process);

}  // namespace quellmark
