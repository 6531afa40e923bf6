#pragma once

// The thread-level error of the thread-suspension and thread-priority operations. Its text is a
// structural form that names the kind and every field, so a log line says which thread and call.
// It lives at the seam because the watchdog reports the same errors as the control layer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quellmark::platform {

struct ProcessControlError {
  struct AccessDenied {
    std::optional<std::uint32_t> thread_id;
    friend bool operator==(const AccessDenied&, const AccessDenied&) = default;
  };
  struct ProcessExited {
    friend bool operator==(const ProcessExited&, const ProcessExited&) = default;
  };
  struct ThreadExited {
    std::uint32_t thread_id = 0;
    friend bool operator==(const ThreadExited&, const ThreadExited&) = default;
  };
  struct IdentityChanged {
    std::uint32_t thread_id = 0;
    friend bool operator==(const IdentityChanged&, const IdentityChanged&) = default;
  };
  struct SuspendCountConflict {
    std::uint32_t thread_id = 0;
    std::uint32_t expected = 0;
    std::uint32_t actual = 0;
    friend bool operator==(const SuspendCountConflict&, const SuspendCountConflict&) = default;
  };
  struct Failed {
    std::string_view operation;  // a Windows function name, static text
    std::optional<std::uint32_t> thread_id;
    std::uint32_t code = 0;
    friend bool operator==(const Failed&, const Failed&) = default;
  };

  // In the order of their numbers, 0 to 5.
  using Variant = std::variant<AccessDenied, ProcessExited, ThreadExited, IdentityChanged,
                               SuspendCountConflict, Failed>;
  Variant value;

  friend bool operator==(const ProcessControlError&, const ProcessControlError&) = default;
};

// "Failed { operation: \"OpenThread\", thread_id: Some(12), code: 5 }", "ProcessExited", ...
std::string fmt_process_control_error_debug(const ProcessControlError& error);

}  // namespace quellmark::platform
