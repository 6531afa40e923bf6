#include "platform/thread_suspension.h"

#include <algorithm>

namespace quellmark::platform {

namespace {

using E = ProcessControlError;

// The thread the watchdog meant is gone: nothing to restore.
bool thread_gone(const ProcessControlError& error) {
  return std::holds_alternative<E::ProcessExited>(error.value) ||
         std::holds_alternative<E::ThreadExited>(error.value) ||
         std::holds_alternative<E::IdentityChanged>(error.value) ||
         std::holds_alternative<E::SuspendCountConflict>(error.value);
}

Err<Failure> recovery_failure(std::uint32_t thread_id, const ProcessControlError& error) {
  return fail("Thread suspension recovery for thread " + std::to_string(thread_id) +
              " failed: " + fmt_process_control_error_debug(error) + ".");
}

}  // namespace

ProcessControlError thread_call_error(std::string_view operation, std::uint32_t thread_id,
                                      const OsError& error) {
  if (error.kind == OsErrorKind::AccessDenied) return {E::AccessDenied{thread_id}};
  if (error.kind == OsErrorKind::ProcessGone) return {E::ThreadExited{thread_id}};
  return {E::Failed{operation, thread_id, error.code}};
}

Result<std::unique_ptr<SuspendThreadHandle>, ProcessControlError> open_thread_verified(
    SuspensionControl& suspension, std::uint32_t process_id, std::uint64_t thread_creation_time,
    std::uint32_t thread_id) {
  auto opened = suspension.open_thread(thread_id);
  if (!opened) return err(thread_call_error("OpenThread", thread_id, opened.error()));
  std::unique_ptr<SuspendThreadHandle> thread = std::move(*opened);
  auto owner = suspension.thread_process_id(*thread);
  if (!owner) return err(thread_call_error("GetProcessIdOfThread", thread_id, owner.error()));
  if (*owner != process_id) return err(E{E::IdentityChanged{thread_id}});
  auto created = suspension.thread_creation_time(*thread);
  if (!created) return err(thread_call_error("GetThreadTimes", thread_id, created.error()));
  if (*created != thread_creation_time) return err(E{E::IdentityChanged{thread_id}});
  return thread;
}

Result<std::vector<ThreadSuspendCount>, ProcessControlError> snapshot_thread_suspend_counts(
    SuspensionControl& suspension, ProcessHandle& process) {
  auto counts = suspension.suspend_counts(process);
  if (counts) return std::move(*counts);
  const SuspendCountFailure& failure = counts.error();
  if (failure.error.kind == OsErrorKind::AccessDenied) return err(E{E::AccessDenied{}});
  using Call = SuspendCountFailure::Call;
  if (failure.call == Call::Capture && failure.error.kind == OsErrorKind::ProcessGone)
    return err(E{E::ProcessExited{}});
  static constexpr std::string_view kNames[] = {"PssCaptureSnapshot", "PssWalkMarkerCreate",
                                                "PssWalkSnapshot"};
  return err(E{
      E::Failed{kNames[static_cast<std::size_t>(failure.call)], std::nullopt, failure.error.code}});
}

Result<bool> restore_thread_suspension(SuspensionControl& suspension, ProcessHandle& process,
                                       std::uint32_t process_id, std::uint32_t thread_id,
                                       std::uint64_t thread_creation_time,
                                       std::uint16_t original_suspend_count,
                                       std::uint16_t expected_suspend_count) {
  auto thread = open_thread_verified(suspension, process_id, thread_creation_time, thread_id);
  if (!thread) {
    if (thread_gone(thread.error())) return false;
    return recovery_failure(thread_id, thread.error());
  }
  auto counts = snapshot_thread_suspend_counts(suspension, process);
  if (!counts) {
    if (thread_gone(counts.error())) return false;
    return recovery_failure(thread_id, counts.error());
  }
  const auto row = std::find_if(counts->begin(), counts->end(), [&](const ThreadSuspendCount& c) {
    return c.thread_id == thread_id;
  });
  if (row == counts->end() || row->thread_creation_time != thread_creation_time) return false;
  // Any other count means someone else suspended or resumed the thread since: leave it.
  if (original_suspend_count >= 65535 || expected_suspend_count != original_suspend_count + 1 ||
      row->suspend_count != expected_suspend_count)
    return false;
  auto resumed = suspension.resume_thread(**thread);
  if (!resumed) {
    const ProcessControlError error = thread_call_error("ResumeThread", thread_id, resumed.error());
    if (std::holds_alternative<E::ThreadExited>(error.value)) return false;
    return recovery_failure(thread_id, error);
  }
  return true;
}

}  // namespace quellmark::platform
