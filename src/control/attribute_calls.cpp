/*
 * Wraps the platform's process attribute reads and writes so that a failure comes back as a
 * ControlError. Each wrapper that holds a process handle makes its call, translates the error and
 * passes it through settle_ended, which turns it into an exit if the process has ended. I/O
 * priority writes also share a PrivilegeOnce, which records that the privilege was enabled so
 * later writes can be told.
 */
#include "control/attribute_calls.h"

#include <string>

#include "platform/native_priority.h"

namespace quellmark {

namespace {

// Memory priority has its own access-denied text. A process already reported as gone becomes an
// exit here, which settle_ended then leaves alone. Other errors keep their code, as in
// "SetProcessInformation failed with Windows error 87."
ControlError memory_priority_error(std::string_view operation, const platform::OsError& error) {
  if (error.kind == platform::OsErrorKind::AccessDenied) {
    return ControlError::access_denied("Windows denied Memory Priority access during " +
                                       std::string(operation) + ".");
  }
  if (error.kind == platform::OsErrorKind::ProcessGone) return ControlError::process_exited();
  return ControlError::failed(std::string(operation) + " failed with Windows error " +
                              std::to_string(error.code) + ".");
}

}  // namespace

ControlError settle_ended(platform::ProcessHandle& process, ControlError error) {
  // An error that is already an exit skips the query. The process is asked after the failed call,
  // so one that ended during the call is still reported as exited.
  if (!error.exited() && process.ended()) return ControlError::process_exited();
  return error;
}

ControlResult<void> set_priority_class(platform::ProcessControl& control,
                                       platform::ProcessHandle& process, std::uint32_t value) {
  auto done = control.set_priority_class(process, value);
  if (!done)
    return err(settle_ended(process, control_error_from_os("SetPriorityClass", done.error())));
  return {};
}

ControlResult<std::uint32_t> get_priority_class(platform::ProcessControl& control,
                                                platform::ProcessHandle& process) {
  auto value = control.priority_class(process);
  if (!value)
    return err(settle_ended(process, control_error_from_os("GetPriorityClass", value.error())));
  return *value;
}

ControlResult<void> set_process_priority_boost(platform::ProcessControl& control,
                                               platform::ProcessHandle& process, bool disabled) {
  // The flag has the disabling sense throughout: true turns the boost off, and
  // get_process_priority_boost returns true when it is off.
  auto done = control.set_priority_boost_disabled(process, disabled);
  if (!done) {
    return err(
        settle_ended(process, control_error_from_os("SetProcessPriorityBoost", done.error())));
  }
  return {};
}

ControlResult<bool> get_process_priority_boost(platform::ProcessControl& control,
                                               platform::ProcessHandle& process) {
  auto value = control.priority_boost_disabled(process);
  if (!value) {
    return err(
        settle_ended(process, control_error_from_os("GetProcessPriorityBoost", value.error())));
  }
  return *value;
}

ControlResult<void> set_memory_priority(platform::ProcessControl& control,
                                        platform::ProcessHandle& process, std::uint32_t value) {
  auto done = control.set_memory_priority(process, value);
  if (!done)
    return err(settle_ended(process, memory_priority_error("SetProcessInformation", done.error())));
  return {};
}

ControlResult<std::uint32_t> get_memory_priority(platform::ProcessControl& control,
                                                 platform::ProcessHandle& process) {
  auto value = control.memory_priority(process);
  if (!value)
    return err(
        settle_ended(process, memory_priority_error("GetProcessInformation", value.error())));
  return *value;
}

PrivilegeOnce& base_priority_privilege_once() {
  // Created on first use, which C++ makes thread-safe, and shared by callers that pass no flag of
  // their own. Tests or other callers can pass a separate one to start unmarked.
  static PrivilegeOnce once;
  return once;
}

std::uint32_t enable_base_priority_privilege(platform::ProcessControl& control,
                                             PrivilegeOnce& once) {
  // Once marked, this returns 0 without a system call. Two threads may both get past the test
  // before either marks; each then adjusts the privilege, and the flag ends up set either way.
  if (once.done()) return 0;
  const std::uint32_t code = control.adjust_base_priority_privilege();
  if (code == 0) once.mark();
  return code;
}

ControlResult<void> set_io_priority_with(
    const std::function<std::uint32_t(std::uint32_t value)>& write_status,
    const std::function<std::uint32_t()>& adjust_privilege, std::uint32_t value,
    PrivilegeOnce& once) {
  const platform::IoPriorityWrite write =
      platform::write_io_priority_hint(write_status, adjust_privilege, value, once.done());
  // Marked before the results are examined, so an enabled privilege is remembered even if the
  // write itself still fails.
  if (write.privilege_enabled) once.mark();
  // A failed privilege step is reported ahead of the write's status, since it is the cause to
  // show. Its code is a Win32 code, while the status further down is an NTSTATUS, so the two need
  // different translations.
  if (write.privilege_code != 0) {
    std::string text = io_priority_error_text({IoPriorityError::Kind::Win32, write.privilege_code});
    if (write.privilege_kind == platform::OsErrorKind::AccessDenied) {
      return err(ControlError::access_denied(std::move(text)));
    }
    return err(ControlError::failed(std::move(text)));
  }
  if (platform::nt_success(write.status)) return {};
  return err(io_priority_status_error(write.status));
}

ControlResult<void> set_io_priority(platform::ProcessControl& control,
                                    platform::ProcessHandle& process, std::uint32_t value,
                                    PrivilegeOnce& once) {
  // The callback version has no process handle and cannot tell an exit from a refusal, so that
  // check is added here. The lambdas capture by reference, which is fine because they are used
  // within this call.
  auto done = set_io_priority_with(
      [&](std::uint32_t hint) { return control.set_io_priority(process, hint); },
      [&] { return control.adjust_base_priority_privilege(); }, value, once);
  if (!done) return err(settle_ended(process, std::move(done).error()));
  return {};
}

ControlResult<std::uint32_t> io_priority_from_status(const platform::NtValue& read) {
  // The value is passed on only with a successful status; otherwise the status alone decides the
  // error.
  if (!platform::nt_success(read.status)) return err(io_priority_status_error(read.status));
  return read.value;
}

ControlResult<std::uint32_t> get_io_priority(platform::ProcessControl& control,
                                             platform::ProcessHandle& process) {
  auto value = io_priority_from_status(control.io_priority(process));
  // The error is moved out just on the failing path, so the successful result is returned
  // untouched.
  if (!value) return err(settle_ended(process, std::move(value).error()));
  return value;
}

}  // namespace quellmark
