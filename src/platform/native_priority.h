#pragma once

// The I/O and GPU priority hints are native calls that answer with NTSTATUS values. Both the
// control layer and the crash-recovery watchdog write them, so the privilege retry and the
// failure texts live here, below both.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/process_control.h"

namespace quellmark::platform {

inline constexpr std::uint32_t kNtStatusAccessDenied = 0xC0000022;
inline constexpr std::uint32_t kNtStatusPrivilegeNotHeld = 0xC0000061;
inline constexpr std::uint32_t kNtStatusProcessIsTerminating = 0xC000010A;
inline constexpr std::uint32_t kWin32NotAllAssigned = 1300;  // ERROR_NOT_ALL_ASSIGNED

// Where a failed I/O priority change came from: the process, the privilege step (a Win32 code)
// or the native call (an NTSTATUS).
enum class IoPriorityFailureSource : std::uint8_t { ProcessExited = 0, Win32 = 1, NtStatus = 2 };

std::string io_priority_failure_text(IoPriorityFailureSource source, std::uint32_t code);

// "NTSTATUS 0x{:08X}."
std::string nt_status_text(std::uint32_t status);

// What a failed native status says, for the callers that tell these apart.
enum class NtStatusKind : std::uint8_t {
  ProcessEnding,     // the process is being torn down
  AccessDenied,      // the caller was refused
  PrivilegeNotHeld,  // the call needs a privilege the caller's token has not enabled
  InvalidParameter,  // the call refused its arguments (a GPU class asked of a process without one)
  Failed,
};
NtStatusKind nt_status_kind(std::uint32_t status);

// The hint write as the caller's native call answers it, with one more try after enabling the
// base-priority privilege when Windows asks for it.
struct IoPriorityWrite {
  std::uint32_t status = 0;          // the last write's status
  std::uint32_t privilege_code = 0;  // non-zero: enabling the privilege failed with this code
  OsErrorKind privilege_kind = OsErrorKind::Failed;  // and what that code says
  bool privilege_enabled = false;    // this call enabled it; the caller remembers that
};

IoPriorityWrite write_io_priority_hint(const std::function<std::uint32_t(std::uint32_t)>& write,
                                       const std::function<std::uint32_t()>& enable_privilege,
                                       std::uint32_t value, bool privilege_already_enabled);

// The watchdog's restore of the two hints, each failure its final text. `privilege_enabled` is
// the process's flag: once set, the privilege is not asked for again.
Result<std::uint32_t> restore_read_io_priority(const NtValue& read);
Result<void> restore_write_io_priority(const std::function<std::uint32_t(std::uint32_t)>& write,
                                       const std::function<std::uint32_t()>& enable_privilege,
                                       std::uint32_t value, std::atomic<bool>& privilege_enabled);
Result<std::uint32_t> restore_read_gpu_priority(const NtValue& read);
Result<void> restore_write_gpu_priority(const std::function<std::uint32_t(std::int32_t)>& write,
                                        std::uint32_t value);

}  // namespace quellmark::platform
