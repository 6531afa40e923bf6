/*
 * Wraps the native I/O and GPU priority calls, which arrive as function arguments or as values
 * already read, and turns their status codes into results or final failure texts. An I/O priority
 * write may need a privilege, so it goes through a write, enable, write again sequence whose
 * outcome the restore function then turns into text. GPU priorities need no such step but are
 * checked for a negative value on both read and write. The only state that outlives a call is the
 * caller's privilege flag.
 */
#include "platform/native_priority.h"

#include <cstdio>

namespace quellmark::platform {

namespace {

std::string failed_call_text(std::string_view call, std::uint32_t status) {
  return std::string(call) + " failed with " + nt_status_text(status);
}

std::string invalid_gpu_priority_text(std::uint32_t value) {
  // Shown as signed, so 0xFFFFFFFF reads as -1.
  return "Invalid GPU priority " + std::to_string(static_cast<std::int32_t>(value)) + ".";
}

}  // namespace

std::string nt_status_text(std::uint32_t status) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "NTSTATUS 0x%08X.", static_cast<unsigned>(status));
  return buffer;
}

NtStatusKind nt_status_kind(std::uint32_t status) {
  switch (status) {
    case kNtStatusProcessIsTerminating:
      return NtStatusKind::ProcessEnding;
    case kNtStatusAccessDenied:
      return NtStatusKind::AccessDenied;
    case kNtStatusPrivilegeNotHeld:
      return NtStatusKind::PrivilegeNotHeld;
    case 0xC000000D:  // STATUS_INVALID_PARAMETER
      return NtStatusKind::InvalidParameter;
    default:
      return NtStatusKind::Failed;
  }
}

std::string io_priority_failure_text(IoPriorityFailureSource source, std::uint32_t code) {
  constexpr std::string_view kPrivilege =
      "I/O Priority requires SeIncreaseBasePriorityPrivilege, which Windows did not grant.";
  switch (source) {
    case IoPriorityFailureSource::ProcessExited:
      return "Process exited.";
    case IoPriorityFailureSource::Win32:
      // The enabling call's 1300 and the native call's privilege status describe the same refusal,
      // so both give the same sentence.
      if (code == kWin32NotAllAssigned) return std::string(kPrivilege);
      return "Could not enable SeIncreaseBasePriorityPrivilege: Windows error " +
             std::to_string(code) + ".";
    case IoPriorityFailureSource::NtStatus:
      break;
  }
  if (code == kNtStatusAccessDenied) return "Windows denied access to I/O Priority.";
  if (code == kNtStatusPrivilegeNotHeld) return std::string(kPrivilege);
  return nt_status_text(code);
}

IoPriorityWrite write_io_priority_hint(const std::function<std::uint32_t(std::uint32_t)>& write,
                                       const std::function<std::uint32_t()>& enable_privilege,
                                       std::uint32_t value, bool privilege_already_enabled) {
  IoPriorityWrite outcome;
  outcome.status = write(value);
  // Any other status is final, success as well as failure; only a missing privilege is worth a
  // second try.
  if (outcome.status != kNtStatusPrivilegeNotHeld) return outcome;
  if (!privilege_already_enabled) {
    outcome.privilege_code = enable_privilege();
    // On this path the status still holds the first write's privilege refusal, so a caller has to
    // look at the privilege code before the status.
    if (outcome.privilege_code != 0) {
      outcome.privilege_kind = win32_error_kind(outcome.privilege_code);
      return outcome;
    }
    outcome.privilege_enabled = true;
  }
  // Also reached without enabling anything when the caller says the privilege is already on. There
  // is no third try: a second refusal is returned as it is.
  outcome.status = write(value);
  return outcome;
}

Result<std::uint32_t> restore_read_io_priority(const NtValue& read) {
  if (!nt_success(read.status))
    return fail(failed_call_text("NtQueryInformationProcess", read.status));
  return read.value;
}

Result<void> restore_write_io_priority(const std::function<std::uint32_t(std::uint32_t)>& write,
                                       const std::function<std::uint32_t()>& enable_privilege,
                                       std::uint32_t value, std::atomic<bool>& privilege_enabled) {
  const IoPriorityWrite outcome =
      write_io_priority_hint(write, enable_privilege, value, privilege_enabled.load());
  // Stored before the outcome is judged, so the privilege is remembered even when the second write
  // fails, and later calls skip enabling it.
  if (outcome.privilege_enabled) privilege_enabled.store(true);
  if (outcome.privilege_code != 0)
    return fail(io_priority_failure_text(IoPriorityFailureSource::Win32, outcome.privilege_code));
  if (nt_success(outcome.status)) return {};
  if (outcome.status == kNtStatusProcessIsTerminating)
    return fail(io_priority_failure_text(IoPriorityFailureSource::ProcessExited, 0));
  return fail(io_priority_failure_text(IoPriorityFailureSource::NtStatus, outcome.status));
}

Result<std::uint32_t> restore_read_gpu_priority(const NtValue& read) {
  if (!nt_success(read.status))
    return fail(failed_call_text("D3DKMTGetProcessSchedulingPriorityClass", read.status));
  if (static_cast<std::int32_t>(read.value) < 0) return fail(invalid_gpu_priority_text(read.value));
  return read.value;
}

Result<void> restore_write_gpu_priority(const std::function<std::uint32_t(std::int32_t)>& write,
                                        std::uint32_t value) {
  const auto priority = static_cast<std::int32_t>(value);
  // Checked before the native call, so a negative priority changes nothing; 0 passes.
  if (priority < 0) return fail(invalid_gpu_priority_text(value));
  const std::uint32_t status = write(priority);
  if (!nt_success(status))
    return fail(failed_call_text("D3DKMTSetProcessSchedulingPriorityClass", status));
  return {};
}

}  // namespace quellmark::platform
