#pragma once

// How the process control layer reports failure. Callers branch on the kind: a process that is
// gone is forgotten, a refusal by Windows is a skip, a failure of the crash-recovery journal is
// the program's own and counts against no rule, everything else is a failure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/os_error.h"

namespace quellmark {

struct ControlError {
  enum class Kind : std::uint8_t {
    AccessDenied = 0,
    ProcessExited = 1,
    Unavailable = 2,
    Failed = 3,
    // The journal (the watchdog or its transport) could not take the change or its withdrawal.
    Journal = 4
  };

  Kind kind = Kind::Failed;
  std::string message;  // empty for ProcessExited

  static ControlError access_denied(std::string message = "Access denied.") {
    return {Kind::AccessDenied, std::move(message)};
  }
  static ControlError process_exited() { return {Kind::ProcessExited, {}}; }
  static ControlError unavailable(std::string message) {
    return {Kind::Unavailable, std::move(message)};
  }
  static ControlError failed(std::string message) { return {Kind::Failed, std::move(message)}; }
  static ControlError journal(std::string message) { return {Kind::Journal, std::move(message)}; }

  bool exited() const { return kind == Kind::ProcessExited; }
  bool journal_failed() const { return kind == Kind::Journal; }

  // The text shown in logs and status lines.
  std::string text() const { return kind == Kind::ProcessExited ? "Process exited." : message; }

  friend bool operator==(const ControlError&, const ControlError&) = default;
};

// The open check's failure when the program cannot read its own Windows session.
inline ControlError current_session_unknown_error() {
  return ControlError::failed("Could not determine Quellmark's current Windows session.");
}

inline std::string control_error_to_string(const ControlError& error) { return error.text(); }

// A failure of the crash-recovery journal, its text unchanged.
inline ControlError journal_error(const Failure& failure) {
  return ControlError::journal(failure.message);
}

// The journal did not confirm a change that was made.
inline ControlError journal_commit_error(const Failure& failure) {
  return ControlError::journal("Crash recovery commit failed: " + failure.message);
}

// `error`, and that withdrawing its journal entry failed as well. When `error` alone would count
// against no rule (a journal failure, an ended process), the two together are the journal's.
ControlError with_relinquish_failure(const ControlError& error, const Failure& forget);

// The feature that owns a claim or a change. ProcessList marks manual changes, which the release
// passes leave alone.
enum class ControlOwner : std::uint8_t {
  BackgroundEfficiency = 0,
  CpuSetsSoft = 1,
  DynamicPriorityBoost = 2,
  GpuPriority = 3,
  IoPriority = 4,
  MemoryPriority = 5,
  ProcessPriority = 6,
  ProcessorAffinityHard = 7,
  ThreadPriority = 8,
  AdaptiveEngine = 9,
  AdaptiveEngineProcessFocusPriority = 10,
  ProcessList = 11,
};

std::string_view control_owner_name(ControlOwner owner);

// The shared mapping of a failed system call: a refusal, a process that is gone, anything else
// "{op} failed with error {code}.".
ControlError control_error_from_os(std::string_view operation, const platform::OsError& error);

// A change failed and writing the earlier value back failed too.
ControlError combine_compensation_failure(const ControlError& apply_error,
                                          const ControlError& compensation_error,
                                          const std::optional<ControlError>& journal_commit_error);

// What went wrong with the I/O priority hint: a native status or a failed privilege adjustment.
struct IoPriorityError {
  enum class Kind : std::uint8_t { ProcessExited, Win32, NtStatus };
  Kind kind = Kind::NtStatus;
  std::uint32_t code = 0;
};

std::string io_priority_error_text(const IoPriorityError& error);

// A failed native I/O priority status as the control layer reports it.
ControlError io_priority_status_error(std::uint32_t status);

// GPU scheduling priority failures: 0 gone, 1 no scheduling context yet, 2 an invalid class read
// (signed), 3 a class out of range (unsigned), 4 another status.
ControlError gpu_priority_error(std::uint8_t kind, std::uint32_t value);
// A failed native GPU status as the control layer reports it.
ControlError gpu_priority_status_error(std::uint32_t status);

// "Enabled" or "Disabled", for the boost verification texts.
std::string_view fmt_priority_boost_state(bool boost_disabled);

}  // namespace quellmark
