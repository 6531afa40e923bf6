#pragma once

// How the process control layer reports failure. Callers branch on the kind: a process that is
// gone is forgotten, a refusal by Windows is a skip, everything else is a failure.

#include <cstdint>
#include <string>

namespace quellmark {

struct ControlError {
  enum class Kind : std::uint8_t {
    AccessDenied = 0,
    ProcessExited = 1,
    Unavailable = 2,
    Failed = 3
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

  // The text shown in logs and status lines.
  std::string text() const { return kind == Kind::ProcessExited ? "Process exited." : message; }

  friend bool operator==(const ControlError&, const ControlError&) = default;
};

// The open check's failure when the program cannot read its own Windows session.
inline ControlError current_session_unknown_error() {
  return ControlError::failed("Could not determine Quellmark's current Windows session.");
}

}  // namespace quellmark
