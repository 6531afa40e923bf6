#include "features/memory_trim_support.h"

#include "observation/process_lists.h"

namespace quellmark {

std::string memory_trim_result_text(bool manual, std::optional<std::uint64_t> freed_bytes) {
  std::string text = manual ? "Manually trimmed working set" : "Trimmed working set";
  if (!freed_bytes) return text + "; freed-memory estimate unavailable.";
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const std::string size = *freed_bytes < kMiB ? std::to_string(*freed_bytes / 1024) + " KiB"
                                               : std::to_string(*freed_bytes / kMiB) + " MiB";
  return text + "; estimated freed " + size + ".";
}

ControlResult<std::uint64_t> process_working_set_bytes(platform::Processes& processes,
                                                       platform::ProcessHandle& process) {
  auto bytes = processes.working_set(process);
  if (!bytes) return err(control_error_from_os("K32GetProcessMemoryInfo", bytes.error()));
  return *bytes;
}

ControlResult<OpenedProcessTarget> open_memory_trim_target(ControlContext& context,
                                                           const ProcessTarget& target,
                                                           bool allow_other_session) {
  if (name_in_list(target.name, DEFAULT_EXCLUDED_PROCESSES))
    return err(ControlError::access_denied("Built-in Windows processes cannot be modified."));
  return open_process_for_control(context, target, allow_other_session, AccessProfile::MemoryTrim);
}

}  // namespace quellmark
