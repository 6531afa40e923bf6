/*
 * Maps low-level failures onto ControlError, whose kind decides what callers do next, and builds
 * the texts shown in logs. System errors, I/O priority statuses and GPU statuses each have their
 * own mapping, and in all three a process that has gone becomes ProcessExited instead of a
 * failure. Two further functions merge a first error with one that followed while cleaning up
 * after it. Nothing here keeps state or depends on the order of calls.
 */
#include "control/control_error.h"

#include <array>

#include "platform/native_priority.h"

namespace quellmark {

// The array is indexed by the enum's number, so its order must follow ControlOwner: 7 gives
// ProcessorAffinityHard. A new owner needs its name at the same position; a number of 12 or above
// gives "Unknown".
std::string_view control_owner_name(ControlOwner owner) {
  static constexpr std::array<std::string_view, 12> kNames = {"BackgroundEfficiency",
                                                              "CpuSetsSoft",
                                                              "DynamicPriorityBoost",
                                                              "GpuPriority",
                                                              "IoPriority",
                                                              "MemoryPriority",
                                                              "ProcessPriority",
                                                              "ProcessorAffinityHard",
                                                              "ThreadPriority",
                                                              "AdaptiveEngine",
                                                              "AdaptiveEngineProcessFocusPriority",
                                                              "ProcessList"};
  const auto index = static_cast<std::size_t>(owner);
  return index < kNames.size() ? kNames[index] : std::string_view("Unknown");
}

ControlError control_error_from_os(std::string_view operation, const platform::OsError& error) {
  if (error.kind == platform::OsErrorKind::AccessDenied) return ControlError::access_denied();
  if (error.kind == platform::OsErrorKind::ProcessGone) return ControlError::process_exited();
  return ControlError::failed(std::string(operation) + " failed with error " +
                              std::to_string(error.code) + ".");
}

ControlError with_relinquish_failure(const ControlError& error, const Failure& forget) {
  // An AccessDenied or Unavailable error turns into Failed here. An ended process still
  // contributes its text: with a forget message of "pipe closed" the result reads "Process exited.
  // Recovery journal relinquish failed: pipe closed."
  const bool own = error.journal_failed() || error.exited();
  return {own ? ControlError::Kind::Journal : ControlError::Kind::Failed,
          error.text() + " Recovery journal relinquish failed: " + forget.message + "."};
}

ControlError combine_compensation_failure(const ControlError& apply_error,
                                          const ControlError& compensation_error,
                                          const std::optional<ControlError>& journal_commit_error) {
  // An exit on either side wins and drops the other texts, the commit error included, since a
  // process that is gone has no value left to put right. Otherwise the result is Failed, even when
  // apply_error was AccessDenied.
  if (apply_error.exited() || compensation_error.exited()) return ControlError::process_exited();
  std::string text =
      apply_error.text() + " Compensation failed: " + compensation_error.text() + ".";
  if (journal_commit_error) {
    text += " Recovery journal commit failed: " + journal_commit_error->text() + ".";
  }
  return ControlError::failed(std::move(text));
}

// The watchdog's restore shares these texts, so they live below both.
static_assert(static_cast<int>(IoPriorityError::Kind::Win32) ==
              static_cast<int>(platform::IoPriorityFailureSource::Win32));
static_assert(static_cast<int>(IoPriorityError::Kind::NtStatus) ==
              static_cast<int>(platform::IoPriorityFailureSource::NtStatus));

std::string io_priority_error_text(const IoPriorityError& error) {
  // The cast goes by number, which the assertions above pin for Win32 and NtStatus.
  return platform::io_priority_failure_text(
      static_cast<platform::IoPriorityFailureSource>(error.kind), error.code);
}

ControlError io_priority_status_error(std::uint32_t status) {
  using platform::NtStatusKind;
  const NtStatusKind kind = platform::nt_status_kind(status);
  if (kind == NtStatusKind::ProcessEnding) return ControlError::process_exited();
  std::string text = io_priority_error_text({IoPriorityError::Kind::NtStatus, status});
  // Both refusals become AccessDenied but keep the status text in place of the default message.
  if (kind == NtStatusKind::AccessDenied || kind == NtStatusKind::PrivilegeNotHeld) {
    return ControlError::access_denied(std::move(text));
  }
  return ControlError::failed(std::move(text));
}

ControlError gpu_priority_error(std::uint8_t kind, std::uint32_t value) {
  switch (kind) {
    case 0:
      return ControlError::process_exited();
    case 1:
      return ControlError::unavailable(
          "GPU scheduling priority is not available yet for this process.");
    case 2:
      // Shown signed: 0xFFFFFFFF prints as -1 here, while kind 3 prints it as 4294967295.
      return ControlError::failed("Windows returned invalid GPU priority " +
                                  std::to_string(static_cast<std::int32_t>(value)) + ".");
    case 3:
      return ControlError::failed("GPU priority " + std::to_string(value) + " is out of range.");
    default:
      return ControlError::failed(platform::nt_status_text(value));
  }
}

ControlError gpu_priority_status_error(std::uint32_t status) {
  using platform::NtStatusKind;
  const NtStatusKind kind = platform::nt_status_kind(status);
  // Kinds 0 and 1 have fixed results, so the status passed along does not show; with kind 4 it
  // supplies the text.
  if (kind == NtStatusKind::ProcessEnding) return gpu_priority_error(0, status);
  // The system has no scheduling context for the process yet.
  if (kind == NtStatusKind::InvalidParameter) return gpu_priority_error(1, status);
  return gpu_priority_error(4, status);
}

std::string_view fmt_priority_boost_state(bool boost_disabled) {
  return boost_disabled ? "Disabled" : "Enabled";
}

}  // namespace quellmark
