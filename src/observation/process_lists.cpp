#include "observation/process_lists.h"

#include "core/text.h"
#include "observation/process_path.h"

namespace quellmark {

namespace access = platform::process_access;

std::uint32_t required_access_rights(RequiredProcessAccess required) {
  switch (required) {
    case RequiredProcessAccess::None:
      return 0;
    case RequiredProcessAccess::SetInformation:
      return access::kSetInformation;
    case RequiredProcessAccess::SetQuota:
      return access::kSetQuota;
    case RequiredProcessAccess::Terminate:
      return access::kTerminate;
    case RequiredProcessAccess::TerminateAndSetQuota:
      return access::kTerminate | access::kSetQuota;
  }
  return 0;
}

bool name_in_list(std::string_view candidate, std::span<const std::string_view> list) {
  for (std::string_view entry : list) {
    if (names_equal_trimmed(candidate, entry)) return true;
  }
  return false;
}

Result<void> check_process_modifiable(platform::Processes& processes, std::string_view file_name,
                                      RequiredProcessAccess required,
                                      platform::ProcessHandle& process) {
  if (name_in_list(file_name, BUILT_IN_PROTECTED_PROCESSES)) {
    return fail("Built-in Windows processes cannot be modified.");
  }
  // A state that cannot be read is a refusal: the gate never guesses.
  auto critical = processes.is_critical(process);
  if (!critical || *critical) return fail("Critical or unverifiable processes cannot be modified.");
  auto level = processes.protection_level(process);
  if (!level || *level != platform::kProtectionLevelNone) {
    return fail("Windows protected processes cannot be modified.");
  }
  if (required == RequiredProcessAccess::None) return {};
  const std::uint32_t rights = required_access_rights(required);
  auto granted = processes.granted_access(process);
  if (!granted || (*granted & rights) != rights) {
    return fail("Windows denied process control access.");
  }
  return {};
}

bool is_builtin_protected_process(const ProcessSnapshotEntry& row) {
  return row.critical == kMarkYes || name_in_list(row.name, BUILT_IN_PROTECTED_PROCESSES);
}

bool is_freeze_protected_process(std::string_view path_or_name) {
  const std::string_view name = executable_name_of(path_or_name);
  return name_in_list(name, DEFAULT_EXCLUDED_PROCESSES) ||
         name_in_list(name, FREEZE_PROTECTED_HOST_PROCESSES);
}

bool is_cpu_allocation_excluded(std::string_view path_or_name) {
  const std::string_view name = executable_name_of(path_or_name);
  return name_in_list(name, DEFAULT_EXCLUDED_PROCESSES) ||
         names_equal_trimmed(name, "rtkauduservice64.exe");
}

}  // namespace quellmark
