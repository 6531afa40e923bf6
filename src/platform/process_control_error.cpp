/*
 * Renders a thread-level error as one line of text. The visitor picks a branch by the type the
 * variant holds, at compile time, and builds the field list there. Two helpers keep the shape
 * uniform, one for the braces and one for a number that may be absent.
 */
#include "platform/process_control_error.h"

namespace quellmark::platform {

namespace {

// Keeps an absent id apart from a zero one: none gives "None", 0 gives "Some(0)".
std::string optional_text(const std::optional<std::uint32_t>& value) {
  return value ? "Some(" + std::to_string(*value) + ")" : "None";
}

// The name "ThreadExited" with the body "thread_id: 12" gives "ThreadExited { thread_id: 12 }".
std::string fields(std::string_view name, std::string_view body) {
  return std::string(name) + " { " + std::string(body) + " }";
}

}  // namespace

std::string fmt_process_control_error_debug(const ProcessControlError& error) {
  using E = ProcessControlError;
  return std::visit(
      [](const auto& e) -> std::string {
        using V = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<V, E::AccessDenied>) {
          return fields("AccessDenied", "thread_id: " + optional_text(e.thread_id));
        } else if constexpr (std::is_same_v<V, E::ProcessExited>) {
          // Without fields the name stands alone, with no empty braces.
          return "ProcessExited";
        } else if constexpr (std::is_same_v<V, E::ThreadExited>) {
          return fields("ThreadExited", "thread_id: " + std::to_string(e.thread_id));
        } else if constexpr (std::is_same_v<V, E::IdentityChanged>) {
          return fields("IdentityChanged", "thread_id: " + std::to_string(e.thread_id));
        } else if constexpr (std::is_same_v<V, E::SuspendCountConflict>) {
          return fields("SuspendCountConflict", "thread_id: " + std::to_string(e.thread_id) +
                                                    ", expected: " + std::to_string(e.expected) +
                                                    ", actual: " + std::to_string(e.actual));
        } else {
          // This last branch takes whatever type is left, which is Failed. An alternative added to
          // the variant needs its own branch above, or it lands here.
          return fields("Failed", "operation: \"" + std::string(e.operation) +
                                      "\", thread_id: " + optional_text(e.thread_id) +
                                      ", code: " + std::to_string(e.code));
        }
      },
      error.value);
}

}  // namespace quellmark::platform
